#pragma once
// Two-dimensional gradient noise, mirrored about both axes.

class PerlinNoise
{
public:
    // Roughly -1..1; 0 at every lattice point.
    static float Noise(float x, float y);
    // Roughly 0..1: what scripts receive.
    static float NoiseNormalized(float x, float y);
};
