#pragma once
// Two-dimensional gradient noise, mirrored about both axes.

// The improved-noise reference permutation of 0..255, twice in a row, so that p[i + 256] = p[i]
// and a hash of two cells plus one never needs a wrap.
extern const int kPerlinPermutation[512];

class PerlinNoise
{
public:
    // Roughly -1..1; 0 at every lattice point.
    static float Noise(float x, float y);
    // Roughly 0..1: what scripts receive.
    static float NoiseNormalized(float x, float y);
};
