#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <set>
#include <vector>
#include "Host/Tween/TweenKit.h"
#include "Host/Tween/Tests/PublishedBounce.h"

namespace
{
using namespace host::tween;

// The easing equations written out in double precision, as the published forms give them with
// start 0, change 1 and duration 1.
const double kPi = 3.14159265358979323846;
using tweentests::OutBounce;
double InBounce(double t) { return 1 - OutBounce(1 - t); }
double InQuad(double t) { return t * t; }
double OutQuad(double t) { return 1 - (1 - t) * (1 - t); }
double InOutQuad(double t) { return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t); }
double Wave(double t) { return 0.5 + 0.5 * std::cos(4 * kPi * t); }
double Elastic(double t, double p, double sign) { return std::pow(2, sign * 10 * t) * std::sin((t - p / 4) * 2 * kPi / p); }
double InOutPow(double t, int n) { return t < 0.5 ? std::pow(2 * t, n) / 2 : 1 - std::pow(2 - 2 * t, n) / 2; }

const std::vector<std::function<double(double)>>& Formulas()
{
    static const double s = 1.70158, s2 = 1.70158 * 1.525;
    static const std::vector<std::function<double(double)>> formulas = {
        OutQuad,
        [](double t) { return t; },
        [](double t) { return 1 - std::cos(t * kPi / 2); },
        [](double t) { return std::sin(t * kPi / 2); },
        [](double t) { return (1 - std::cos(kPi * t)) / 2; },
        InQuad,
        OutQuad,
        InOutQuad,
        [](double t) { return t * t * t; },
        [](double t) { return 1 - std::pow(1 - t, 3); },
        [](double t) { return InOutPow(t, 3); },
        [](double t) { return std::pow(t, 4); },
        [](double t) { return 1 - std::pow(1 - t, 4); },
        [](double t) { return InOutPow(t, 4); },
        [](double t) { return std::pow(t, 5); },
        [](double t) { return 1 - std::pow(1 - t, 5); },
        [](double t) { return InOutPow(t, 5); },
        [](double t) { return t == 0 ? 0 : std::pow(2, 10 * (t - 1)); },
        [](double t) { return t == 1 ? 1 : 1 - std::pow(2, -10 * t); },
        [](double t) { return t == 0 || t == 1 ? t : t < 0.5 ? std::pow(2, 20 * t - 10) / 2
                                                             : (2 - std::pow(2, -20 * t + 10)) / 2; },
        [](double t) { return 1 - std::sqrt(1 - t * t); },
        [](double t) { return std::sqrt(1 - (t - 1) * (t - 1)); },
        [](double t) { return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - (2 * t - 2) * (2 * t - 2)) + 1) / 2; },
        [](double t) { return t == 0 || t == 1 ? t : -Elastic(t - 1, 0.3, 1); },
        [](double t) { return t == 0 || t == 1 ? t : Elastic(t, 0.3, -1) + 1; },
        [](double t) { return t == 0 || t == 1 ? t : t < 0.5 ? -Elastic(2 * t - 1, 0.45, 1) / 2
                                                             : Elastic(2 * t - 1, 0.45, -1) / 2 + 1; },
        [](double t) { return t * t * ((s + 1) * t - s); },
        [](double t) { return (t - 1) * (t - 1) * ((s + 1) * (t - 1) + s) + 1; },
        [](double t) {
            const double u = 2 * t, v = u - 2;
            return u < 1 ? u * u * ((s2 + 1) * u - s2) / 2 : (v * v * ((s2 + 1) * v + s2) + 2) / 2;
        },
        InBounce,
        OutBounce,
        [](double t) { return t < 0.5 ? InBounce(2 * t) / 2 : OutBounce(2 * t - 1) / 2 + 0.5; },
        [](double t) { return t * Wave(t); },
        [](double t) { return InQuad(t) * Wave(t); },
        [](double t) { return OutQuad(t) * Wave(t); },
        [](double t) { return InOutQuad(t) * Wave(t); },
    };
    return formulas;
}

TEST(TweenEases, EveryNumberedEaseFollowsItsEquationAtTheQuarterPoints)
{
    ASSERT_EQ(Formulas().size(), size_t(kEaseCount));
    for (int32_t number = 0; number < kEaseCount; ++number)
        for (double t : {0.0, 0.25, 0.5, 0.75, 1.0})
            EXPECT_NEAR(Ease(number, float(t)), Formulas()[size_t(number)](t), 2e-6) << "ease " << number << " at " << t;
}

TEST(TweenEases, KnownValuesAndEndsHoldExactly)
{
    EXPECT_FLOAT_EQ(Ease(int32_t(EaseNumber::OutBounce), 0.5f), 0.765625f);
    EXPECT_FLOAT_EQ(Ease(int32_t(EaseNumber::OutExpo), 0.1f), 0.5f); // 1 - 2^-1
    for (int32_t number = 0; number < kEaseCount; ++number)
    {
        EXPECT_EQ(Ease(number, 0.0f), 0.0f) << number;
        EXPECT_NEAR(Ease(number, 1.0f), 1.0f, 1e-6f) << number;
    }
    // The back ease overshoots below 0 on the way in, the flashes blink back to the start.
    EXPECT_LT(Ease(int32_t(EaseNumber::InBack), 0.3f), 0.0f);
    EXPECT_NEAR(Ease(int32_t(EaseNumber::Flash), 0.25f), 0.0f, 1e-6f);
    EXPECT_NEAR(Ease(int32_t(EaseNumber::Flash), 0.5f), 0.5f, 1e-6f);
    // Unknown numbers fall back to the default, out-quad.
    for (int32_t number : {-1, 36, 1000})
        EXPECT_EQ(Ease(number, 0.3f), Ease(0, 0.3f)) << number;
}

TEST(TweenClockTest, ElapsedTimeIsTheSumOfTheStepsAndTheEndComesExactly)
{
    TweenClock clock;
    clock.duration = 1.0f;
    const float frame = 1.0f / 60.0f;
    double sum = 0;
    for (int step = 1; step < 60; ++step)
    {
        const ClockPosition at = Advance(clock, frame);
        sum += double(frame);
        ASSERT_FALSE(at.finished) << step;
        EXPECT_FLOAT_EQ(at.t, float(sum)) << step;
    }
    EXPECT_TRUE(clock.started);
    const ClockPosition last = Advance(clock, frame);
    EXPECT_TRUE(last.finished);
    EXPECT_EQ(last.t, 1.0f);
    EXPECT_TRUE(Advance(clock, frame).finished); // stays ended
}

TEST(TweenClockTest, ZeroDurationEndsAtTheFirstStepAndNegativeStepsStandStill)
{
    TweenClock instant;
    EXPECT_TRUE(Advance(instant, 0.0f).finished);
    TweenClock clock;
    clock.duration = 2.0f;
    EXPECT_EQ(Advance(clock, -5.0f).t, 0.0f);
    EXPECT_FLOAT_EQ(Advance(clock, 0.5f).t, 0.25f);
}

TEST(TweenClockTest, LoopsRestartOrGoBackAndCarryTheTimePastTheirEnd)
{
    struct Case
    {
        LoopType type;
        int32_t loops;
        std::vector<float> steps, expectedT;
        bool finishes;
    };
    const Case cases[] = {
        {LoopType::Restart, 3, {0.5f, 0.75f, 1.0f, 0.75f}, {0.5f, 0.25f, 0.25f, 1.0f}, true},
        {LoopType::Yoyo, 2, {0.5f, 0.75f, 0.75f}, {0.5f, 0.75f, 0.0f}, true},
        {LoopType::Yoyo, 3, {1.25f, 1.0f, 1.0f}, {0.75f, 0.25f, 1.0f}, true},
        {LoopType::Yoyo, -1, {0.5f, 1.0f, 1.0f, 100.25f}, {0.5f, 0.5f, 0.5f, 0.75f}, false},
    };
    for (const Case& c : cases)
    {
        TweenClock clock;
        clock.duration = 1.0f;
        clock.loops = c.loops;
        clock.loopType = c.type;
        ClockPosition at;
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            at = Advance(clock, c.steps[i]);
            EXPECT_FLOAT_EQ(at.t, c.expectedT[i]) << int(c.type) << " loops " << c.loops << " step " << i;
        }
        EXPECT_EQ(at.finished, c.finishes) << c.loops;
    }
    TweenClock yoyo;
    yoyo.loops = 2;
    yoyo.loopType = LoopType::Yoyo;
    EXPECT_EQ(EndPosition(yoyo).t, 0.0f); // an even yoyo ends back at the start
}

TEST(TweenShake, TheSameSeedRepeatsThePathExactlyAndItEndsAtTheStart)
{
    ShakeSettings settings;
    settings.duration = 0.5f;
    settings.strength = {2.0f, 3.0f, 0.0f};
    settings.vibrato = 10.0f;
    settings.randomness = 90.0f;
    ASSERT_EQ(ShakeCount(settings), 5);
    std::vector<float> first, again, other;
    for (int i = 0; i <= 60; ++i)
    {
        const float t = float(i) / 60.0f;
        const Offset3 a = ShakeOffset(settings, SeedFor(7), t), b = ShakeOffset(settings, SeedFor(7), t), c = ShakeOffset(settings, SeedFor(8), t);
        first.insert(first.end(), {a.x, a.y, a.z});
        again.insert(again.end(), {b.x, b.y, b.z});
        other.insert(other.end(), {c.x, c.y, c.z});
        EXPECT_EQ(a.z, 0.0f);
    }
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    const Offset3 end = ShakeOffset(settings, SeedFor(7), 1.0f);
    EXPECT_EQ(end.x, 0.0f);
    EXPECT_EQ(end.y, 0.0f);
    // The first point lies on the strength's ellipse (no fading yet); with fading the k-th is
    // (n - k) / n of it: the fourth of five is a fifth as far.
    const float legs = 6.0f;
    const Offset3 p1 = ShakeOffset(settings, SeedFor(7), 1.0f / legs), p5 = ShakeOffset(settings, SeedFor(7), 5.0f / legs);
    EXPECT_NEAR(p1.x * p1.x / 4.0f + p1.y * p1.y / 9.0f, 1.0f, 1e-4f);
    EXPECT_NEAR(p5.x * p5.x / 4.0f + p5.y * p5.y / 9.0f, 1.0f / 25.0f, 1e-4f);
}

TEST(TweenShake, CountHasAFloorOfOneShakeAndSnappingGivesWholeUnits)
{
    ShakeSettings settings;
    settings.duration = 0.2f;
    settings.vibrato = 0.0f; // below one a second counts as one
    EXPECT_EQ(ShakeCount(settings), 1);
    settings.strength = {10.0f, 10.0f, 10.0f};
    settings.snapping = true;
    for (int i = 1; i < 20; ++i)
    {
        const Offset3 at = ShakeOffset(settings, SeedFor(1), float(i) / 20.0f);
        EXPECT_EQ(at.x, std::round(at.x));
        EXPECT_EQ(at.y, std::round(at.y));
        EXPECT_EQ(at.z, std::round(at.z));
    }
}

TEST(TweenShake, TheKitsSeedsAreDistinctAndTheGeneratorStaysInRange)
{
    std::set<uint32_t> seeds;
    for (uint32_t n = 0; n < 10000; ++n)
        seeds.insert(SeedFor(n));
    EXPECT_EQ(seeds.size(), 10000u);
    EXPECT_EQ(seeds.count(0u), 0u);
    XorShift random(0); // a zero seed would stay zero for ever
    EXPECT_NE(random.Next(), 0u);
    XorShift known(1);
    EXPECT_EQ(known.Next(), 270369u); // 1 ^ 1<<13 = 8193; ^ >>17 = 8193; ^ <<5 = 8193 ^ 262176
    for (int i = 0; i < 1000; ++i)
    {
        const float u = random.Unit();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
}
} // namespace
