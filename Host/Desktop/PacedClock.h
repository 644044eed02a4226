#pragma once
// The run loop's clock for a window run: the virtual frame clock of a scripted run paced to the
// real one (or, asked for, the real monotonic clock itself), its waits spent handling the
// window's events.
#include <cstdint>
#include <functional>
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
    PacedClock(bool followsRealTime, RealTime realTime, Pump pump);

    // Virtual: the deadline last waited for, so a frame lasts one interval however long it
    // took. Real: seconds since the clock was made.
    double Now() const override;
    // Pumps until the real time the deadline stands for. A virtual deadline that has passed
    // already is late: it is counted, and the time line moves so the frame runs now and the
    // next one a whole interval later; no frame is skipped to catch up.
    void WaitUntil(double time) override;
    uint64_t GetLateWaits() const { return m_Late; }
    uint64_t GetWaits() const { return m_Waits; }

private:
    bool m_FollowsRealTime;
    RealTime m_RealTime;
    Pump m_Pump;
    double m_Origin;  // the real time of virtual time 0, moved on by each late wait
    double m_Now = 0; // virtual
    uint64_t m_Late = 0, m_Waits = 0;
};
} // namespace host::desktop
