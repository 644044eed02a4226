#pragma once
// Improved gradient noise at four points at a time, of which the particle noise uses only the
// analytic partial derivatives along the first two coordinates: one, two or three dimensions,
// one octave or a weighted sum of several. The lattice repeats every 256 cells.
#include <emmintrin.h>
#include <cstdint>
#include "Runtime/Math/PerlinNoise.h"

struct NoiseDerivatives4
{
    __m128 d0, d1;
};

namespace noise_field
{
constexpr float kS = 0.70710677f;
inline constexpr float kG2[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {kS, kS}, {-kS, kS}, {kS, -kS}, {-kS, -kS}};
// The cube's twelve edge directions, then the paper's four extra ones in its order.
inline constexpr float kG3[16][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};

// The cell (masked to 0..255, negative cells wrap), the offset in it, its fade and fade slope.
struct Lattice4
{
    alignas(16) int32_t cell[4];
    __m128 f, u, du;
};

inline Lattice4 MakeLattice(__m128 c)
{
    Lattice4 l;
    const __m128i t = _mm_cvttps_epi32(c);
    // Truncation minus one where it lies above the coordinate: the floor.
    const __m128i i = _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), c)));
    _mm_store_si128(reinterpret_cast<__m128i*>(l.cell), _mm_and_si128(i, _mm_set1_epi32(255)));
    const __m128 f = _mm_sub_ps(c, _mm_cvtepi32_ps(i));
    const __m128 f2 = _mm_mul_ps(f, f);
    const __m128 f3 = _mm_mul_ps(f2, f);
    l.f = f;
    l.u = _mm_mul_ps(f3, _mm_add_ps(_mm_mul_ps(f, _mm_sub_ps(_mm_mul_ps(f, _mm_set1_ps(6.0f)), _mm_set1_ps(15.0f))), _mm_set1_ps(10.0f)));
    l.du = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(30.0f), f2), _mm_add_ps(_mm_mul_ps(f, _mm_sub_ps(f, _mm_set1_ps(2.0f))), _mm_set1_ps(1.0f)));
    return l;
}

inline __m128 Add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
inline __m128 Sub(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
inline __m128 Mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
} // namespace noise_field

inline NoiseDerivatives4 GradientNoiseDerivatives1D(const __m128 c[3], __m128 frequency)
{
    using namespace noise_field;
    const Lattice4 l = MakeLattice(Mul(c[0], frequency));
    const int* p = kPerlinPermutation;
    alignas(16) float g0[4], g1[4];
    for (int k = 0; k < 4; ++k)
    {
        g0[k] = (p[l.cell[k]] & 1) ? -1.0f : 1.0f;
        g1[k] = (p[l.cell[k] + 1] & 1) ? -1.0f : 1.0f;
    }
    const __m128 a0 = _mm_load_ps(g0), a1 = _mm_load_ps(g1);
    const __m128 a = Mul(a0, l.f), b = Mul(a1, Sub(l.f, _mm_set1_ps(1.0f)));
    const __m128 slope = Add(Add(a0, Mul(l.du, Sub(b, a))), Mul(l.u, Sub(a1, a0)));
    return {Mul(Mul(_mm_set1_ps(2.0f), frequency), slope), _mm_setzero_ps()};
}

inline NoiseDerivatives4 GradientNoiseDerivatives2D(const __m128 c[3], __m128 frequency)
{
    using namespace noise_field;
    const Lattice4 l0 = MakeLattice(Mul(c[0], frequency)), l1 = MakeLattice(Mul(c[1], frequency));
    const int* p = kPerlinPermutation;
    // Corner order 00, 10, 01, 11 (first index along the first coordinate).
    alignas(16) float gx[4][4], gy[4][4];
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 2; ++i)
        {
            const int row = p[l0.cell[k] + i] + l1.cell[k];
            for (int j = 0; j < 2; ++j)
            {
                const float* g = kG2[p[row + j] & 7];
                gx[i + 2 * j][k] = g[0];
                gy[i + 2 * j][k] = g[1];
            }
        }
    __m128 x[4], y[4];
    for (int n = 0; n < 4; ++n)
    {
        x[n] = _mm_load_ps(gx[n]);
        y[n] = _mm_load_ps(gy[n]);
    }
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 f0 = l0.f, f1 = l1.f, e0 = Sub(f0, one), e1 = Sub(f1, one);
    const __m128 h00 = Add(Mul(x[0], f0), Mul(y[0], f1));
    const __m128 h10 = Add(Mul(x[1], e0), Mul(y[1], f1));
    const __m128 h01 = Add(Mul(x[2], f0), Mul(y[2], e1));
    const __m128 h11 = Add(Mul(x[3], e0), Mul(y[3], e1));
    const __m128 k = Add(Sub(Sub(h00, h10), h01), h11);
    const __m128 u0 = l0.u, u1 = l1.u, u01 = Mul(l0.u, l1.u);
    auto interpolate = [&](const __m128 g[4]) {
        return Add(Add(Add(g[0], Mul(u0, Sub(g[1], g[0]))), Mul(u1, Sub(g[2], g[0]))), Mul(u01, Add(Sub(Sub(g[0], g[1]), g[2]), g[3])));
    };
    const __m128 first = Add(interpolate(x), Mul(l0.du, Add(Sub(h10, h00), Mul(u1, k))));
    const __m128 second = Add(interpolate(y), Mul(l1.du, Add(Sub(h01, h00), Mul(u0, k))));
    const __m128 scale = Mul(_mm_set1_ps(1.4142135f), frequency);
    return {Mul(scale, first), Mul(scale, second)};
}

inline NoiseDerivatives4 GradientNoiseDerivatives3D(const __m128 c[3], __m128 frequency)
{
    using namespace noise_field;
    const Lattice4 l0 = MakeLattice(Mul(c[0], frequency)), l1 = MakeLattice(Mul(c[1], frequency)), l2 = MakeLattice(Mul(c[2], frequency));
    const int* p = kPerlinPermutation;
    // Corner n = i + 2j + 4l.
    alignas(16) float gx[8][4], gy[8][4], gz[8][4];
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 2; ++i)
        {
            const int a = p[l0.cell[k] + i] + l1.cell[k];
            for (int j = 0; j < 2; ++j)
            {
                const int b = p[a + j] + l2.cell[k];
                for (int m = 0; m < 2; ++m)
                {
                    const float* g = kG3[p[b + m] & 15];
                    const int n = i + 2 * j + 4 * m;
                    gx[n][k] = g[0];
                    gy[n][k] = g[1];
                    gz[n][k] = g[2];
                }
            }
        }
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 f[3] = {l0.f, l1.f, l2.f};
    const __m128 e[3] = {Sub(l0.f, one), Sub(l1.f, one), Sub(l2.f, one)};
    __m128 h[8], x[8], y[8];
    for (int n = 0; n < 8; ++n)
    {
        x[n] = _mm_load_ps(gx[n]);
        y[n] = _mm_load_ps(gy[n]);
        const __m128 z = _mm_load_ps(gz[n]);
        h[n] = Add(Add(Mul(x[n], (n & 1) ? e[0] : f[0]), Mul(y[n], (n & 2) ? e[1] : f[1])), Mul(z, (n & 4) ? e[2] : f[2]));
    }
    const __m128 u0 = l0.u, u1 = l1.u, u2 = l2.u;
    // The trilinear blend as k0 + k1 u0 + k2 u1 + k3 u2 + k4 u0 u1 + k5 u1 u2 + k6 u2 u0 + k7 u0 u1 u2.
    struct Terms
    {
        __m128 k[8];
    };
    auto terms = [](const __m128 v[8]) {
        Terms t;
        t.k[0] = v[0];
        t.k[1] = Sub(v[1], v[0]);
        t.k[2] = Sub(v[2], v[0]);
        t.k[3] = Sub(v[4], v[0]);
        t.k[4] = Add(Sub(Sub(v[0], v[1]), v[2]), v[3]);
        t.k[5] = Add(Sub(Sub(v[0], v[2]), v[4]), v[6]);
        t.k[6] = Add(Sub(Sub(v[0], v[1]), v[4]), v[5]);
        t.k[7] = Add(Sub(Sub(Add(Sub(Add(Sub(v[1], v[0]), v[2]), v[3]), v[4]), v[5]), v[6]), v[7]);
        return t;
    };
    auto blend = [&](const Terms& t) {
        const __m128 a = Add(Add(Add(t.k[0], Mul(t.k[1], u0)), Mul(t.k[2], u1)), Mul(t.k[3], u2));
        const __m128 b = Add(Add(Mul(t.k[4], Mul(u0, u1)), Mul(t.k[5], Mul(u1, u2))), Mul(t.k[6], Mul(u2, u0)));
        return Add(Add(a, b), Mul(t.k[7], Mul(Mul(u0, u1), u2)));
    };
    const Terms th = terms(h);
    const __m128 first = Add(blend(terms(x)), Mul(l0.du, Add(Add(Add(th.k[1], Mul(th.k[4], u1)), Mul(th.k[6], u2)), Mul(th.k[7], Mul(u1, u2)))));
    const __m128 second = Add(blend(terms(y)), Mul(l1.du, Add(Add(Add(th.k[2], Mul(th.k[4], u0)), Mul(th.k[5], u2)), Mul(th.k[7], Mul(u0, u2)))));
    return {Mul(frequency, first), Mul(frequency, second)};
}

// Octave k at frequency R octaveScale^k weighs octaveMultiplier^k; the sum over the weights.
template <NoiseDerivatives4 (*Single)(const __m128*, __m128)>
inline NoiseDerivatives4 FractalNoiseDerivatives(const __m128 c[3], __m128 frequency, int octaves, float octaveScale, float octaveMultiplier)
{
    NoiseDerivatives4 s = Single(c, frequency);
    float weight = 1.0f, amplitude = 1.0f;
    __m128 f = frequency;
    for (int o = 1; o < octaves; ++o)
    {
        f = _mm_mul_ps(f, _mm_set1_ps(octaveScale));
        amplitude *= octaveMultiplier;
        const NoiseDerivatives4 d = Single(c, f);
        const __m128 a = _mm_set1_ps(amplitude);
        s.d0 = _mm_add_ps(s.d0, _mm_mul_ps(a, d.d0));
        s.d1 = _mm_add_ps(s.d1, _mm_mul_ps(a, d.d1));
        weight += amplitude;
    }
    const __m128 w = _mm_set1_ps(weight);
    return {_mm_div_ps(s.d0, w), _mm_div_ps(s.d1, w)};
}

inline NoiseDerivatives4 FractalNoiseDerivatives1D(const __m128 c[3], __m128 frequency, int octaves, float octaveScale, float octaveMultiplier)
{
    return FractalNoiseDerivatives<GradientNoiseDerivatives1D>(c, frequency, octaves, octaveScale, octaveMultiplier);
}
inline NoiseDerivatives4 FractalNoiseDerivatives2D(const __m128 c[3], __m128 frequency, int octaves, float octaveScale, float octaveMultiplier)
{
    return FractalNoiseDerivatives<GradientNoiseDerivatives2D>(c, frequency, octaves, octaveScale, octaveMultiplier);
}
inline NoiseDerivatives4 FractalNoiseDerivatives3D(const __m128 c[3], __m128 frequency, int octaves, float octaveScale, float octaveMultiplier)
{
    return FractalNoiseDerivatives<GradientNoiseDerivatives3D>(c, frequency, octaves, octaveScale, octaveMultiplier);
}
