#include "Runtime/Math/PerlinNoise.h"
#include <algorithm>
#include <cmath>

const int kPerlinPermutation[512] = {
#define VX_PERMUTATION \
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, 37, 240, 21, 10, \
        23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57, 177, 33, 88, 237, 149, 56, \
        87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122, \
        60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63, 161, 1, 216, 80, 73, 209, 76, \
        132, 187, 208, 89, 18, 169, 200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64, 52, 217, 226, \
        250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, \
        183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9, 129, 22, 39, 253, 19, 98, \
        108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218, 246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, \
        162, 241, 81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157, 184, 84, 204, 176, 115, 121, 50, \
        45, 127, 4, 150, 254, 138, 236, 205, 93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180
    VX_PERMUTATION, VX_PERMUTATION
#undef VX_PERMUTATION
};

namespace
{
float Fade(float t)
{
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

float Grad(int hash, float x, float y)
{
    const int h = hash & 15;
    const float a = h < 8 ? x : y;
    const float b = h < 4 ? y : (h == 12 || h == 14 ? x : 0.0f);
    return ((h & 1) ? -a : a) + ((h & 2) ? -b : b);
}

// Lattice cell and offset of a non-negative coordinate. The cell is taken modulo 256 in float,
// so coordinates past the int range stay defined; NaN and infinity fall into cell 0.
void Split(float v, int& cell, float& offset)
{
    const float whole = std::trunc(v);
    offset = v - whole;
    const float wrapped = std::fmod(whole, 256.0f);
    cell = wrapped == wrapped ? static_cast<int>(wrapped) : 0;
}
} // namespace

float PerlinNoise::Noise(float x, float y)
{
    x = std::fabs(x);
    y = std::fabs(y);
    int X, Y;
    float xf, yf;
    Split(x, X, xf);
    Split(y, Y, yf);
    const float u = Fade(std::min(xf, 1.0f));
    const float v = Fade(std::min(yf, 1.0f));

    const int* p = kPerlinPermutation;
    const int A = p[X] + Y, AA = p[A], AB = p[A + 1];
    const int B = p[X + 1] + Y, BA = p[B], BB = p[B + 1];

    const float g1 = Grad(p[AA], xf, yf), g2 = Grad(p[BA], xf - 1.0f, yf);
    const float g3 = Grad(p[AB], xf, yf - 1.0f), g4 = Grad(p[BB], xf - 1.0f, yf - 1.0f);
    const float lower = g1 + u * (g2 - g1);
    const float upper = g3 + u * (g4 - g3);
    return lower + v * (upper - lower);
}

float PerlinNoise::NoiseNormalized(float x, float y)
{
    return (Noise(x, y) + 0.69f) / 1.483f;
}
