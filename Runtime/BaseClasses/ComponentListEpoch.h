#pragma once
// A count that moves whenever any game object's component list changes, and whenever a component
// or game object is freed (before its memory can be handed out again). An answer remembered from
// a game object's components holds while it stays the same: the object's list is as it was seen,
// and no pointer seen can have come to name another object since.
#include <atomic>
#include <cstdint>

inline std::atomic<uint32_t> gComponentListEpoch{1};
inline uint32_t GetComponentListEpoch() { return gComponentListEpoch.load(std::memory_order_acquire); }
inline void AdvanceComponentListEpoch() { gComponentListEpoch.fetch_add(1, std::memory_order_acq_rel); }
