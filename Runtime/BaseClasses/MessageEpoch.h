#pragma once
// The epoch that moves whenever an engine message reaches a handler: an answer that only script
// code could change holds while it stays the same and no other script code has run.
#include "Runtime/BaseClasses/ChangeEpoch.h"

inline ChangeEpoch gMessageEpoch;
inline uint32_t GetMessageEpoch() { return gMessageEpoch.Get(); }
