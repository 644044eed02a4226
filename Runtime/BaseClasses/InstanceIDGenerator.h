#pragma once
// The run-time instance-ID sequence behind GenerateInstanceID, apart from Object.h so that
// the object header stays free of <atomic>.
#include <atomic>
#include <cstdint>

// One run-time instance-ID sequence: -12, -14, ... (atomic).
class InstanceIDGenerator
{
public:
    int32_t Next() { return int32_t(m_Counter.fetch_sub(2, std::memory_order_relaxed) - 2); }
    // What Next will hand out unless another thread takes it first.
    int32_t Peek() const { return int32_t(m_Counter.load(std::memory_order_relaxed) - 2); }

private:
    std::atomic<int64_t> m_Counter{-10};
};
