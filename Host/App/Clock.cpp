#include "Host/App/Clock.h"
#include <chrono>
#include <thread>

namespace host::app
{
double MonotonicClock::Now() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Origin).count();
}

void MonotonicClock::WaitUntil(double time)
{
    const double wait = time - Now();
    if (wait > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}
} // namespace host::app
