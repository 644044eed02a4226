#pragma once
// A count that moves whenever a component's memory is given back. An answer remembered from the
// component pointers of a game object holds while it stays the same: no pointer it saw can have
// come to name another component since.
#include <atomic>
#include <cstdint>

inline std::atomic<uint32_t> gComponentFreeEpoch{1};
inline uint32_t GetComponentFreeEpoch() { return gComponentFreeEpoch.load(std::memory_order_acquire); }
inline void AdvanceComponentFreeEpoch() { gComponentFreeEpoch.fetch_add(1, std::memory_order_acq_rel); }
