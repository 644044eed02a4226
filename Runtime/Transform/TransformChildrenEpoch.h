#pragma once
// The epoch that moves whenever any transform's list of children changes: an answer drawn from
// child counts and children holds while it stays the same.
#include "Runtime/BaseClasses/ChangeEpoch.h"

inline ChangeEpoch gTransformChildrenEpoch;
inline uint32_t GetTransformChildrenEpoch() { return gTransformChildrenEpoch.Get(); }
