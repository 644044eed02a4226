#pragma once
// The particle random of a seed worked the long way, as the tests' independent reference: an
// xorshift128 state seeded s, then each word the previous x 1812433253 + 1, one step, 23 bits.
#include <cstdint>

inline float SeededParticleRandom(uint32_t s)
{
    const uint32_t x = s, y = x * 1812433253u + 1u, z = y * 1812433253u + 1u, w = z * 1812433253u + 1u;
    const uint32_t t = x ^ (x << 11);
    return float((w ^ (w >> 19) ^ t ^ (t >> 8)) & 0x7FFFFFu) * 0x1.000002p-23f;
}
