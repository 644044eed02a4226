#pragma once
// The particle random of a seed worked the long way, as the tests' independent reference: an
// xorshift128 state seeded s, then each word the previous x 1812433253 + 1; draw k (from 1) is
// the 23 low bits of w after k steps.
#include <cstdint>

inline float SeededParticleRandomDraw(uint32_t s, int k)
{
    uint32_t x = s, y = x * 1812433253u + 1u, z = y * 1812433253u + 1u, w = z * 1812433253u + 1u;
    for (int step = 0; step < k; ++step)
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
    }
    return float(w & 0x7FFFFFu) * 0x1.000002p-23f;
}

inline float SeededParticleRandom(uint32_t s) { return SeededParticleRandomDraw(s, 1); }
