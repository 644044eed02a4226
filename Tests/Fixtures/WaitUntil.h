#pragma once
// Tests that wait for another thread or process poll the condition they mean,
// never a count of turns or a fixed sleep, and give up at a deadline, so a
// fault fails the test instead of hanging it or a loaded machine failing it.
#include <chrono>
#include <thread>

// Generous enough for a machine ten times slower than a busy shared one.
constexpr double kWaitSeconds = 60.0;

// True once done() holds; false if it still does not at the deadline. done()
// may do a frame's work of its own (pump a queue, advance a clock) each turn.
template <typename Done>
bool WaitUntil(Done&& done, double seconds = kWaitSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
