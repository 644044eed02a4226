#pragma once
// A count that moves whenever any game object takes its handled-message bits afresh or drops
// them. With the handler table's generation it dates an answer drawn from game objects' bits
// (MayHandleAnyMessage): the answer holds while both stay the same.
#include <atomic>
#include <cstdint>

inline std::atomic<uint32_t> gHandledMessagesEpoch{1}; // 0 dates no answer
inline uint32_t GetHandledMessagesEpoch() { return gHandledMessagesEpoch.load(std::memory_order_relaxed); }
inline void AdvanceHandledMessagesEpoch()
{
    if (gHandledMessagesEpoch.fetch_add(1, std::memory_order_relaxed) + 1 == 0)
        gHandledMessagesEpoch.store(1, std::memory_order_relaxed);
}
