#pragma once
// The run loop's clock for a window run: the virtual frame clock of a scripted run paced to the
// real one (or, asked for, the real monotonic clock itself), its waits spent handling the
// window's events.
#include <cstdint>
#include <functional>
#include <vector>
#include "Host/App/Clock.h"

namespace host::desktop
{
// Seconds of the machine's monotonic clock.
double SteadySeconds();

class PacedClock final : public host::app::Clock
{
public:
    // Handles the window's events until the real clock reads `deadline`, and at least once.
    using Pump = std::function<void(double deadline)>;
    using RealTime = std::function<double()>;
    // The frames run so far: a turn that ran one is a frame, the others only waited or timed.
    using FrameCount = std::function<uint64_t()>;
    PacedClock(bool followsRealTime, RealTime realTime, Pump pump, FrameCount frames);

    // Virtual: the deadline last waited for, so a frame lasts one interval however long it
    // took. Real: seconds since the clock was made.
    double Now() const override;
    // Pumps until the real time the deadline stands for; one that has passed is not waited for.
    // A turn is late when it starts after its deadline: a little late, the turns after catch up
    // by waiting less; more than kMaxLag late (a hitch, a load), the time line moves on so the
    // game does not race to catch up. No frame is skipped either way.
    void WaitUntil(double time) override;
    static constexpr double kMaxLag = 0.1;
    // A frame that starts later than this after its deadline counts as late.
    static constexpr double kOnTime = 0.002;
    uint64_t GetLateFrames() const { return m_Late; }
    // Each frame's work: real seconds from the wait before it to the wait after it.
    const std::vector<float>& GetFrameTimes() const { return m_FrameTimes; }

private:
    bool m_FollowsRealTime;
    RealTime m_RealTime;
    Pump m_Pump;
    FrameCount m_Frames;
    double m_Origin;           // the real time of virtual time 0, moved on by each late wait
    double m_Now = 0;          // virtual
    double m_WokeAt;           // real, when the last wait ended
    double m_TurnLateness = 0; // how long after its deadline the turn since then started
    uint64_t m_FramesAtWake = 0;
    uint64_t m_Late = 0;
    std::vector<float> m_FrameTimes;
};
} // namespace host::desktop
