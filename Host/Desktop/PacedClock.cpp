#include "Host/Desktop/PacedClock.h"
#include <chrono>

namespace host::desktop
{
double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

PacedClock::PacedClock(bool followsRealTime, RealTime realTime, Pump pump, FrameCount frames)
    : m_FollowsRealTime(followsRealTime), m_RealTime(std::move(realTime)), m_Pump(std::move(pump)), m_Frames(std::move(frames)),
      m_Origin(m_RealTime()), m_WokeAt(m_Origin)
{
}

double PacedClock::Now() const { return m_FollowsRealTime ? m_RealTime() - m_Origin : m_Now; }

void PacedClock::WaitUntil(double time)
{
    const double now = m_RealTime();
    const uint64_t frames = m_Frames();
    if (frames != m_FramesAtWake)
    {
        m_FrameTimes.push_back(static_cast<float>(now - m_WokeAt));
        m_Late += m_TurnLateness > kOnTime ? 1 : 0;
    }
    const double scheduled = m_Origin; // a hitch's frame is late, though the schedule moves past it
    if (m_FollowsRealTime)
        m_Pump(m_Origin + time);
    else if (time <= m_Now)
        m_Pump(now); // due already: the events so far, no wait
    else
    {
        if (now - (m_Origin + time) > kMaxLag)
            m_Origin = now - time;
        m_Pump(m_Origin + time);
        m_Now = time;
    }
    m_WokeAt = m_RealTime();
    m_FramesAtWake = frames;
    m_TurnLateness = m_FollowsRealTime ? 0 : m_WokeAt - (scheduled + m_Now);
}
} // namespace host::desktop
