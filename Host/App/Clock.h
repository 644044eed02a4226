#pragma once
// The time source of the run loop: a virtual clock that jumps straight to the next
// deadline (frames run as fast as they can, tests need no waiting) or the real
// monotonic clock that sleeps until it.
#include <chrono>
#include <memory>

namespace host::app
{
class Clock
{
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary origin.
    virtual double Now() const = 0;
    // Returns once Now() has reached the time.
    virtual void WaitUntil(double time) = 0;
};

class VirtualClock final : public Clock
{
public:
    double Now() const override { return m_Now; }
    void WaitUntil(double time) override
    {
        if (time > m_Now)
            m_Now = time;
    }
    void Advance(double seconds) { m_Now += seconds; }

private:
    double m_Now = 0;
};

// Counts from its creation, as the virtual clock does from 0: the engine's time since start
// is this clock's time, not the machine's uptime.
class MonotonicClock final : public Clock
{
public:
    double Now() const override;
    void WaitUntil(double time) override;

private:
    std::chrono::steady_clock::time_point m_Origin = std::chrono::steady_clock::now();
};
} // namespace host::app
