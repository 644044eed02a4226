#include <algorithm>
#include <cmath>
#include <numbers>
#include "Host/Tween/TweenKit.h"

namespace host::tween
{
XorShift::XorShift(uint32_t seed) : state(seed ? seed : 2463534242u) {}

uint32_t XorShift::Next()
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

float XorShift::Unit() { return float(Next() >> 8) * (1.0f / 16777216.0f); }

float XorShift::Range(float low, float high) { return low + (high - low) * Unit(); }

uint32_t SeedFor(uint32_t n)
{
    // A bijective mix of n + 1 (Weyl step, then the murmur finaliser): distinct and never 0.
    uint32_t x = (n + 1u) * 0x9E3779B9u;
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return x ? x : 1u;
}

int32_t ShakeCount(const ShakeSettings& settings)
{
    const float perSecond = std::max(1.0f, settings.vibrato);
    const float count = std::round(perSecond * std::max(0.0f, settings.duration));
    return count < 1.0f ? 1 : count > 100000.0f ? 100000
                                                : int32_t(count);
}

Offset3 ShakeOffset(const ShakeSettings& settings, uint32_t seed, float t)
{
    const int32_t shakes = ShakeCount(settings);
    if (!(t > 0.0f) || t >= 1.0f)
        return {};
    // shakes + 1 equal legs: out to each point in turn, then back to the start.
    const float along = t * float(shakes + 1);
    const int32_t leg = std::min(int32_t(along), shakes);
    const float within = along - float(leg);
    constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;
    XorShift random(seed);
    float angle = random.Range(0.0f, 360.0f);
    Offset3 from, to;
    for (int32_t k = 0; k <= leg; ++k)
    {
        from = to;
        if (k == shakes)
        {
            to = {};
            break;
        }
        if (k > 0)
            angle += 180.0f + random.Range(-settings.randomness, settings.randomness);
        const float scale = settings.fadeOut ? float(shakes - k) / float(shakes) : 1.0f;
        const float depth = random.Range(-1.0f, 1.0f);
        to = {std::cos(angle * kDegrees) * settings.strength.x * scale, std::sin(angle * kDegrees) * settings.strength.y * scale, depth * settings.strength.z * scale};
    }
    Offset3 at{from.x + (to.x - from.x) * within, from.y + (to.y - from.y) * within, from.z + (to.z - from.z) * within};
    if (settings.snapping)
        at = {std::round(at.x), std::round(at.y), std::round(at.z)};
    return at;
}
} // namespace host::tween
