#pragma once
// The epoch that moves whenever SetGlobalManager fills or empties a slot: an answer that
// depends on which managers are installed holds while it stays the same.
#include "Runtime/BaseClasses/ChangeEpoch.h"

inline ChangeEpoch gGlobalManagerEpoch;
inline uint32_t GetGlobalManagerEpoch() { return gGlobalManagerEpoch.Get(); }
