// The tweening kit's engine-free core: the numbered eases, a tween's clock with its loops, and
// the shake path. The managed tween classes (Managed/Packages/Tween) are built over it.
//
// What the game relies on, fixed here once:
//
// Eases, by number (`EaseNumber`). t runs from 0 to 1 over a tween's duration.
//   0 the kit default: out-quad (the same curve as 6).
//   1 linear.
//   2-31 the standard closed-form easing equations, each as in, out and in-out, in this order:
//   2-4 sine, 5-7 quadratic, 8-10 cubic, 11-13 quartic, 14-16 quintic, 17-19 exponential,
//   20-22 circular, 23-25 elastic, 26-28 back, 29-31 bounce. Exponential in is 0 at t = 0 and
//   out is 1 at t = 1 exactly. Elastic: amplitude 1, period 0.3 (in-out, over its two halves,
//   uses 0.3 x 1.5, as the standard in-out equation does). Back: overshoot 1.70158 (in-out
//   scales it by 1.525). Bounce out: 7.5625 and 2.75 with the offsets 1.5, 2.25 and 2.625 (so
//   0.75, 0.9375 and 0.984375 at the bounces); bounce in is 1 - out(1 - t).
//   32-35 the flash family, ours: the progress of linear (32), in-quad (33), out-quad (34) or
//   in-out-quad (35) times a flash wave 0.5 + 0.5 cos(2 pi k t) with k = 2 flashes, so the value
//   blinks back to the start twice (at t = 0.25 and 0.75) and ends at 1.
//   A number outside 0-35 eases as the default.
//   An ease may also come from an animation curve: the curve is evaluated at t instead.
//
// Timing (`TweenClock`): a tween plays from its creation. Its first step comes in the frame after
// the one it was made in; that step reads the start value, then advances. After k steps its
// elapsed time is the sum of the k frame times (summed in double precision). A duration of 0 ends
// at the first step. The end value is written exactly at the end, then the completion callback
// runs. Tweens step in creation order, so of two tweens of one property the later one wins.
// Loops: a count (1 the default, -1 for ever) and a kind, restart (each loop from the start
// value again) or yoyo (every second loop back to the start); time past a loop's end carries
// into the next.
//
// Update types: 0 normal, advanced in the kit behaviour's Update; 1 in its LateUpdate; 2 in its
// FixedUpdate. The behaviour sits hidden on a persistent game object made on first use.
//
// Time scale: by default tweens ignore it (the kit's global `followTimeScaleByDefault`, false),
// so they advance at time scale 0, as the pause screen's animations need. A tween can be set to
// follow it.
//
// Safety: a tween whose target engine object has been destroyed is killed at its next step,
// without callbacks and without a log line (scene loads destroy objects mid-tween).
//
// Shake: vibrato in shakes per second (at least one), randomness in degrees; the path comes from
// the kit's own xorshift, seeded per tween from a counter of the kit, and ends exactly at the
// start. A shake of duration 0 or less is refused with a warning and makes no tween.
//
// Storage: tweens and their delegates live in managed memory held by the kit's behaviour, never
// in std:: containers; this core holds no state of its own.
#pragma once
#include <cstdint>

namespace host::tween
{
enum class EaseNumber : int32_t
{
    Default = 0,
    Linear = 1,
    InSine = 2,
    OutSine = 3,
    InOutSine = 4,
    InQuad = 5,
    OutQuad = 6,
    InOutQuad = 7,
    InCubic = 8,
    OutCubic = 9,
    InOutCubic = 10,
    InQuart = 11,
    OutQuart = 12,
    InOutQuart = 13,
    InQuint = 14,
    OutQuint = 15,
    InOutQuint = 16,
    InExpo = 17,
    OutExpo = 18,
    InOutExpo = 19,
    InCirc = 20,
    OutCirc = 21,
    InOutCirc = 22,
    InElastic = 23,
    OutElastic = 24,
    InOutElastic = 25,
    InBack = 26,
    OutBack = 27,
    InOutBack = 28,
    InBounce = 29,
    OutBounce = 30,
    InOutBounce = 31,
    Flash = 32,
    InFlash = 33,
    OutFlash = 34,
    InOutFlash = 35,
};
constexpr int32_t kEaseCount = 36;

constexpr float kBackOvershoot = 1.70158f;
constexpr float kElasticAmplitude = 1.0f;
constexpr float kElasticPeriod = 0.3f;
constexpr int32_t kFlashes = 2;

// The eased progress of t in [0, 1] for an ease number (outside 0-35: the default).
float Ease(int32_t number, float t);

enum class LoopType : int32_t
{
    Restart = 0,
    Yoyo = 1,
};

// Where a tween is in its time. Plain data: the managed tween embeds it.
struct TweenClock
{
    float duration = 0.0f;
    int32_t loops = 1; // -1: for ever
    LoopType loopType = LoopType::Restart;
    double elapsed = 0.0; // within the current loop
    int32_t completedLoops = 0;
    bool started = false;
    bool finished = false;
};

// The position of a clock after a step: t of the current loop, already turned back on a yoyo's
// return loop, and whether the tween has now ended (t is then the last loop's end, 0 or 1).
struct ClockPosition
{
    float t = 0.0f;
    bool finished = false;
};

// Advances by `seconds` (negative counts as 0); the first advance also marks the clock started.
ClockPosition Advance(TweenClock& clock, float seconds);
// The position at the end of the last loop, without changing the clock.
ClockPosition EndPosition(const TweenClock& clock);

// The kit's xorshift (32-bit, Marsaglia's 13/17/5). A state is never 0.
struct XorShift
{
    uint32_t state = 2463534242u;
    explicit XorShift(uint32_t seed);
    uint32_t Next();
    float Unit();                       // in [0, 1)
    float Range(float low, float high); // in [low, high)
};

// The seed of the n-th tween the kit makes: distinct for every n, never 0.
uint32_t SeedFor(uint32_t n);

struct Offset3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct ShakeSettings
{
    float duration = 0.0f;
    Offset3 strength;
    float vibrato = 10.0f;    // shakes per second, at least 1
    float randomness = 90.0f; // degrees
    bool snapping = false;    // offsets rounded to whole units
    bool fadeOut = true;      // each shake smaller than the one before
};

// The number of shakes: round(max(1, vibrato) x duration), at least 1.
int32_t ShakeCount(const ShakeSettings& settings);
// The offset from the start at t in [0, 1] of a shake seeded with `seed`. The path visits
// ShakeCount points, each `strength` away in a direction turned about 180 degrees from the last
// (plus or minus `randomness`), the k-th of n scaled by (n - k) / n when fading out, moving
// linearly between them in equal times, and comes back to exactly (0, 0, 0) at t = 1. The xy
// direction is an angle; z moves by the z strength times a random factor in [-1, 1).
Offset3 ShakeOffset(const ShakeSettings& settings, uint32_t seed, float t);
} // namespace host::tween
