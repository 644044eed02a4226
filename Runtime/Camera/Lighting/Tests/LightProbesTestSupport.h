#pragma once
// A small baked probe cloud laid by hand for the light-probe tests: five probes, the corner
// tetrahedron A = (1, 2, 3 | 0), the tetrahedron B = (1, 2, 3 | 4) across A's slanted face, and
// the outer cell O on A's x = 0 face, whose hull rays point along -x (a quadratic cell: the
// triangle moves with t = -x). Tetrahedron 5 repeats B so that a search can start there.
#include "Runtime/Camera/Lighting/LightProbes.h"

namespace probe_fixture
{
inline const Vector3f kProbes[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
enum : int32_t
{
    kA = 0,
    kB = 1,
    kO = 2,
    kCopyOfB = 5,
};

// The matrix of an inner tetrahedron: the inverse of the columns (v0 - v3, v1 - v3, v2 - v3),
// so that it maps p - v3 to the weights of v0, v1, v2.
inline Matrix3x4f InnerMatrix(const int32_t indices[4])
{
    const Vector3f& v3 = kProbes[indices[3]];
    const Vector3f c[3] = {kProbes[indices[0]] - v3, kProbes[indices[1]] - v3, kProbes[indices[2]] - v3};
    // m[row][column] = c[column][row]; the inverse by cofactors.
    auto m = [&](int r, int k) { return (&c[k].x)[r]; };
    const float det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                      m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
    Matrix3x4f out;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
        {
            // inverse[r][k] = cofactor[k][r] / det
            const int r1 = (k + 1) % 3, r2 = (k + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            out.Get(r, k) = (m(r1, c1) * m(r2, c2) - m(r1, c2) * m(r2, c1)) / det;
        }
    return out;
}

inline Tetrahedron Inner(int32_t i0, int32_t i1, int32_t i2, int32_t i3, int32_t n0, int32_t n1, int32_t n2, int32_t n3)
{
    Tetrahedron t;
    const int32_t indices[4] = {i0, i1, i2, i3};
    const int32_t neighbors[4] = {n0, n1, n2, n3};
    for (int k = 0; k < 4; ++k)
    {
        t.indices[k] = indices[k];
        t.neighbors[k] = neighbors[k];
    }
    t.matrix = InnerMatrix(indices);
    return t;
}

// The outer cell over probes 0, 2, 3 (the x = 0 face) with A across its hull triangle;
// `kind` -1 is a cubic cell, -2 a quadratic one.
inline Tetrahedron OuterCell(int32_t kind)
{
    Tetrahedron t;
    const int32_t indices[4] = {0, 2, 3, kind};
    const int32_t neighbors[4] = {kO, kO, kO, kA};
    for (int k = 0; k < 4; ++k)
    {
        t.indices[k] = indices[k];
        t.neighbors[k] = neighbors[k];
    }
    // Quadratic: 0 t^2 + 1 t + x = 0.
    t.matrix.Get(1, 3) = 1.0f;
    t.matrix.Get(2, 0) = 1.0f;
    return t;
}

inline LightProbeData MakeData()
{
    LightProbeData data;
    data.m_Positions.assign(kProbes, kProbes + 5);
    dynamic_array<Tetrahedron>& t = data.m_Tetrahedralization.m_Tetrahedra;
    const Tetrahedron b = Inner(1, 2, 3, 4, kO, kO, kO, kA);
    t.push_back(Inner(1, 2, 3, 0, kO, kO, kO, kB));
    t.push_back(b);
    t.push_back(OuterCell(-2));
    t.push_back(b);
    t.push_back(b);
    t.push_back(b);
    data.m_Tetrahedralization.m_HullRays.resize_initialized(5, Vector3f(-1, 0, 0));
    return data;
}

// Distinct coefficients per probe: probe p has p + 1 in every red coefficient, 10 (p + 1) in
// every green one and nothing in blue.
inline dynamic_array<SphericalHarmonicsL2> MakeCoefficients(int32_t count = 5)
{
    dynamic_array<SphericalHarmonicsL2> out(kMemTempAlloc);
    out.resize_initialized(size_t(count));
    for (int32_t p = 0; p < count; ++p)
    {
        out[size_t(p)].SetZero();
        for (int k = 0; k < 9; ++k)
        {
            out[size_t(p)].Get(0, k) = float(p + 1);
            out[size_t(p)].Get(1, k) = 10.0f * float(p + 1);
        }
    }
    return out;
}
} // namespace probe_fixture
