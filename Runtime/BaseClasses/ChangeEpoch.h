#pragma once
// A count that moves whenever what it dates changes: an answer remembered with its value holds
// while the count stays the same. 0 dates no answer, so the count steps over it when it wraps.
#include <atomic>
#include <cstdint>

struct ChangeEpoch
{
    std::atomic<uint32_t> value{1};

    uint32_t Get() const { return value.load(std::memory_order_acquire); }
    void Advance()
    {
        if (value.fetch_add(1, std::memory_order_acq_rel) + 1 == 0)
            value.store(1, std::memory_order_release);
    }
};
