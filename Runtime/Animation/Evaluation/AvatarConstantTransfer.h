#pragma once
// The stored form of an avatar constant (skeletons, poses, the human and its hands as blob
// records) and the check that makes a read constant safe to evaluate.
#include "Runtime/Animation/Evaluation/AvatarConstant.h"
#include "Runtime/Utilities/CoreString.h"

template <class TransferFunction>
void TransferAvatarConstant(TransferFunction& transfer, AvatarConstant*& constant, uint32_t& size, tessik::memory::ChainedAllocator& allocator);

// Empty when every index of the constant stays inside what it indexes (parents before their
// children, axes, poses and index tables matching their skeletons, the human's required bones
// present); otherwise what is wrong.
core::string ValidateAvatarConstant(const AvatarConstant& constant);
