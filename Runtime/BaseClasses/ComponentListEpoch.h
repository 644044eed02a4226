#pragma once
// The epoch that moves whenever any game object's component list changes, and whenever a
// component or game object is freed (before its memory can be handed out again). An answer
// remembered from a game object's components holds while it stays the same: the object's list
// is as it was seen, and no pointer seen can have come to name another object since.
#include "Runtime/BaseClasses/ChangeEpoch.h"

inline ChangeEpoch gComponentListEpoch;
inline uint32_t GetComponentListEpoch() { return gComponentListEpoch.Get(); }
inline void AdvanceComponentListEpoch() { gComponentListEpoch.Advance(); }
