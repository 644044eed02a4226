#include <cmath>
#include "Host/Tween/TweenKit.h"

namespace host::tween
{
namespace
{
bool IsReturnLoop(const TweenClock& clock, int32_t loop) { return clock.loopType == LoopType::Yoyo && loop % 2 == 1; }

ClockPosition Finish(TweenClock& clock)
{
    clock.finished = true;
    if (clock.loops > 0)
        clock.completedLoops = clock.loops;
    clock.elapsed = clock.duration;
    return EndPosition(clock);
}
} // namespace

ClockPosition EndPosition(const TweenClock& clock)
{
    // For ever looping tweens end where a forward loop ends.
    const bool back = clock.loops > 0 && IsReturnLoop(clock, clock.loops - 1);
    return {back ? 0.0f : 1.0f, true};
}

ClockPosition Advance(TweenClock& clock, float seconds)
{
    if (clock.finished)
        return EndPosition(clock);
    clock.started = true;
    if (clock.duration <= 0.0f)
        return Finish(clock);
    clock.elapsed += seconds > 0.0f ? double(seconds) : 0.0;
    const double duration = clock.duration;
    if (clock.elapsed >= duration)
    {
        const double whole = std::floor(clock.elapsed / duration);
        if (clock.loops >= 0 && double(clock.completedLoops) + whole >= double(clock.loops))
            return Finish(clock);
        // Only for ever looping tweens get here with many loops: the count stays even or odd.
        const double kept = clock.loops < 0 ? std::fmod(double(clock.completedLoops) + whole, 2.0) : double(clock.completedLoops) + whole;
        clock.completedLoops = int32_t(kept);
        clock.elapsed -= whole * duration;
    }
    float t = float(clock.elapsed / duration);
    if (IsReturnLoop(clock, clock.completedLoops))
        t = 1.0f - t;
    return {t, false};
}
} // namespace host::tween
