#include "Host/Desktop/PacedClock.h"
#include <chrono>

namespace host::desktop
{
double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

PacedClock::PacedClock(bool followsRealTime, RealTime realTime, Pump pump)
    : m_FollowsRealTime(followsRealTime), m_RealTime(std::move(realTime)), m_Pump(std::move(pump)), m_Origin(m_RealTime())
{
}

double PacedClock::Now() const { return m_FollowsRealTime ? m_RealTime() - m_Origin : m_Now; }

void PacedClock::WaitUntil(double time)
{
    if (m_FollowsRealTime)
        return m_Pump(m_Origin + time);
    if (time <= m_Now)
        return m_Pump(m_RealTime()); // due already: the events so far, no wait
    ++m_Waits;
    const double now = m_RealTime();
    if (now > m_Origin + time)
    {
        ++m_Late;
        m_Origin = now - time;
    }
    m_Pump(m_Origin + time);
    m_Now = time;
}
} // namespace host::desktop
