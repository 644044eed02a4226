#pragma once
// The epoch that moves whenever any behaviour becomes active and enabled or stops being so: an
// answer drawn from behaviours' isActiveAndEnabled holds while it stays the same.
#include "Runtime/BaseClasses/ChangeEpoch.h"

inline ChangeEpoch gBehaviourActivityEpoch;
inline uint32_t GetBehaviourActivityEpoch() { return gBehaviourActivityEpoch.Get(); }
