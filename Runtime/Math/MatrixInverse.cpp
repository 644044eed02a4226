#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

float Matrix4x4f::GetDeterminant() const
{
    // Sum over all 24 permutations of the columns, in double so that cancellation does not bite.
    int perm[4] = {0, 1, 2, 3};
    double sum = 0.0;
    do
    {
        int inversions = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                inversions += perm[i] > perm[j];
        double product = 1.0;
        for (int r = 0; r < 4; ++r)
            product *= static_cast<double>(Get(r, perm[r]));
        sum += (inversions & 1) ? -product : product;
    } while (std::next_permutation(perm, perm + 4));
    return static_cast<float>(sum);
}

Vector3f Matrix4x4f::GetAxisScales() const
{
    Vector3f scales(Magnitude(GetAxisX()), Magnitude(GetAxisY()), Magnitude(GetAxisZ()));
    Matrix3x3f basis;
    basis.FromMatrix4x4(*this);
    if (basis.GetDeterminant() < 0.0f)
        scales.x = -scales.x;
    return scales;
}

bool InvertMatrixGeneral(const Matrix4x4f& in, Matrix4x4f& out)
{
    float rows[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            rows[r][c] = in.Get(r, c);
            rows[r][c + 4] = r == c ? 1.0f : 0.0f;
        }
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];

    auto singular = [&out]() {
        std::memset(out.m_Data, 0, sizeof(out.m_Data));
        return false;
    };

    // Column 0: partial pivoting by bubbling the largest magnitude upward; ties keep the upper row.
    if (std::fabs(r3[0]) > std::fabs(r2[0])) std::swap(r3, r2);
    if (std::fabs(r2[0]) > std::fabs(r1[0])) std::swap(r2, r1);
    if (std::fabs(r1[0]) > std::fabs(r0[0])) std::swap(r1, r0);
    if (r0[0] == 0.0f)
        return singular();
    {
        const float m1 = r1[0] / r0[0], m2 = r2[0] / r0[0], m3 = r3[0] / r0[0];
        for (int c = 1; c < 4; ++c)
        {
            const float s = r0[c];
            r1[c] -= m1 * s;
            r2[c] -= m2 * s;
            r3[c] -= m3 * s;
        }
        for (int c = 4; c < 8; ++c)
        {
            const float s = r0[c];
            if (s != 0.0f)
            {
                r1[c] -= m1 * s;
                r2[c] -= m2 * s;
                r3[c] -= m3 * s;
            }
        }
    }

    // Column 1.
    if (std::fabs(r3[1]) > std::fabs(r2[1])) std::swap(r3, r2);
    if (std::fabs(r2[1]) > std::fabs(r1[1])) std::swap(r2, r1);
    if (r1[1] == 0.0f)
        return singular();
    {
        const float m2 = r2[1] / r1[1], m3 = r3[1] / r1[1];
        for (int c = 2; c < 4; ++c)
        {
            r2[c] -= m2 * r1[c];
            r3[c] -= m3 * r1[c];
        }
        for (int c = 4; c < 8; ++c)
        {
            const float s = r1[c];
            if (s != 0.0f)
            {
                r2[c] -= m2 * s;
                r3[c] -= m3 * s;
            }
        }
    }

    // Column 2.
    if (std::fabs(r3[2]) > std::fabs(r2[2])) std::swap(r3, r2);
    if (r2[2] == 0.0f)
        return singular();
    {
        const float m3 = r3[2] / r2[2];
        for (int c = 3; c < 8; ++c)
            r3[c] -= m3 * r2[c];
    }
    if (r3[3] == 0.0f)
        return singular();

    // Back substitution on the right half.
    const float s3 = 1.0f / r3[3];
    for (int c = 4; c < 8; ++c)
        r3[c] *= s3;
    {
        const float m2 = r2[3];
        for (int c = 4; c < 8; ++c)
            r2[c] = (r2[c] - m2 * r3[c]) / r2[2];
        const float m1 = r1[3], m0 = r0[3];
        for (int c = 4; c < 8; ++c)
        {
            r1[c] -= m1 * r3[c];
            r0[c] -= m0 * r3[c];
        }
    }
    {
        const float m1 = r1[2];
        for (int c = 4; c < 8; ++c)
            r1[c] = (r1[c] - m1 * r2[c]) / r1[1];
        const float m0 = r0[2];
        for (int c = 4; c < 8; ++c)
            r0[c] -= m0 * r2[c];
    }
    {
        const float m0 = r0[1];
        for (int c = 4; c < 8; ++c)
            r0[c] = (r0[c] - m0 * r1[c]) / r0[0];
    }

    const float* finalRows[4] = {r0, r1, r2, r3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.Get(r, c) = finalRows[r][c + 4];
    return true;
}

bool InvertMatrixAffine(const Matrix4x4f& in, Matrix4x4f& out)
{
    const float e00 = in.Get(0, 0), e01 = in.Get(0, 1), e02 = in.Get(0, 2);
    const float e10 = in.Get(1, 0), e11 = in.Get(1, 1), e12 = in.Get(1, 2);
    const float e20 = in.Get(2, 0), e21 = in.Get(2, 1), e22 = in.Get(2, 2);

    // Positive and negative terms summed apart, which loses less to cancellation.
    float pos = 0.0f, neg = 0.0f;
    auto accumulate = [&pos, &neg](float t) {
        if (t >= 0.0f)
            pos += t;
        else
            neg += t;
    };
    accumulate(e00 * e11 * e22);
    accumulate(e10 * e21 * e02);
    accumulate(e20 * e01 * e12);
    accumulate(-(e20 * e11 * e02));
    accumulate(-(e10 * e01 * e22));
    accumulate(-(e00 * e21 * e12));
    const float det = pos + neg;

    const float detSquared = det * det;
    if (static_cast<double>(detSquared) < 1e-25)
    {
        std::memset(out.m_Data, 0, sizeof(out.m_Data));
        return false;
    }

    const float invDet = 1.0f / det;
    out.Get(0, 0) = (e11 * e22 - e21 * e12) * invDet;
    out.Get(0, 1) = -(e01 * e22 - e21 * e02) * invDet;
    out.Get(0, 2) = (e01 * e12 - e11 * e02) * invDet;
    out.Get(1, 0) = -(e10 * e22 - e20 * e12) * invDet;
    out.Get(1, 1) = (e00 * e22 - e20 * e02) * invDet;
    out.Get(1, 2) = -(e00 * e12 - e10 * e02) * invDet;
    out.Get(2, 0) = (e10 * e21 - e20 * e11) * invDet;
    out.Get(2, 1) = -(e00 * e21 - e20 * e01) * invDet;
    out.Get(2, 2) = (e00 * e11 - e10 * e01) * invDet;

    const float tx = in.Get(0, 3), ty = in.Get(1, 3), tz = in.Get(2, 3);
    for (int r = 0; r < 3; ++r)
        out.Get(r, 3) = -(out.Get(r, 0) * tx + out.Get(r, 1) * ty + out.Get(r, 2) * tz);
    out.Get(3, 0) = 0.0f;
    out.Get(3, 1) = 0.0f;
    out.Get(3, 2) = 0.0f;
    out.Get(3, 3) = 1.0f;
    return true;
}

int ClassifyMatrixScale(const Matrix4x4f& m, float tolerance)
{
    const float a = SqrMagnitude(m.GetAxisX());
    const float b = SqrMagnitude(m.GetAxisY());
    const float c = SqrMagnitude(m.GetAxisZ());
    const float lo = std::min(a, std::min(b, c));
    const float hi = std::max(a, std::max(b, c));
    if (lo >= 1.0f - tolerance && hi <= 1.0f + tolerance)
        return kNoScaleTransform;
    if (lo != 0.0f && std::sqrt(hi) / std::sqrt(lo) < 1.0f + tolerance)
        return kUniformScaleTransform;
    return kNonUniformScaleTransform;
}
