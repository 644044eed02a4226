#pragma once
// The epoch that moves whenever any game object takes its handled-message bits afresh or drops
// them. With the handler table's generation it dates an answer drawn from game objects' bits
// (MayHandleAnyMessage): the answer holds while both stay the same.
#include "Runtime/BaseClasses/ChangeEpoch.h"

inline ChangeEpoch gHandledMessagesEpoch;
inline uint32_t GetHandledMessagesEpoch() { return gHandledMessagesEpoch.Get(); }
inline void AdvanceHandledMessagesEpoch() { gHandledMessagesEpoch.Advance(); }
