#pragma once
// The epoch that moves whenever any behaviour becomes active and enabled or stops being so, and
// whenever any game object becomes active in the hierarchy or stops being so: an answer drawn
// from isActiveAndEnabled or activeInHierarchy holds while it stays the same.
#include "Runtime/BaseClasses/ChangeEpoch.h"

inline ChangeEpoch gActivityEpoch;
inline uint32_t GetActivityEpoch() { return gActivityEpoch.Get(); }
