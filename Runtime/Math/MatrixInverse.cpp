#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <xmmintrin.h>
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

namespace
{
// A working row of the elimination: the matrix half and the identity half, four floats each.
struct EliminationRow
{
    __m128 left, right;
};

float Lane(__m128 v, int lane)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return lanes[lane];
}

// Upper row keeps its place on ties.
void PivotUp(EliminationRow& upper, EliminationRow& lower, int column)
{
    if (std::fabs(Lane(lower.left, column)) > std::fabs(Lane(upper.left, column)))
        std::swap(upper, lower);
}

// row -= m * pivot; on the identity half only where the pivot row's element is not zero, so a
// sparse right half costs nothing and its zeros stay exact.
void Eliminate(EliminationRow& row, const EliminationRow& pivot, float m, bool skipZeros)
{
    const __m128 factor = _mm_set1_ps(m);
    row.left = _mm_sub_ps(row.left, _mm_mul_ps(factor, pivot.left));
    __m128 step = _mm_mul_ps(factor, pivot.right);
    if (skipZeros)
        step = _mm_and_ps(step, _mm_cmpneq_ps(pivot.right, _mm_setzero_ps()));
    row.right = _mm_sub_ps(row.right, step);
}

__m128 SubtractScaled(__m128 value, float m, __m128 other) { return _mm_sub_ps(value, _mm_mul_ps(_mm_set1_ps(m), other)); }
} // namespace

bool InvertMatrixGeneral(const Matrix4x4f& in, Matrix4x4f& out)
{
    // Columns in, rows out of the transpose; the identity's rows beside them.
    __m128 c0 = _mm_loadu_ps(in.m_Data), c1 = _mm_loadu_ps(in.m_Data + 4), c2 = _mm_loadu_ps(in.m_Data + 8), c3 = _mm_loadu_ps(in.m_Data + 12);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    EliminationRow r0{c0, _mm_setr_ps(1, 0, 0, 0)}, r1{c1, _mm_setr_ps(0, 1, 0, 0)}, r2{c2, _mm_setr_ps(0, 0, 1, 0)}, r3{c3, _mm_setr_ps(0, 0, 0, 1)};

    auto singular = [&out]() {
        std::memset(out.m_Data, 0, sizeof(out.m_Data));
        return false;
    };

    // Column 0: partial pivoting by bubbling the largest magnitude upward. Only the columns right
    // of the pivot column are read afterwards, so the whole left half is updated.
    PivotUp(r2, r3, 0);
    PivotUp(r1, r2, 0);
    PivotUp(r0, r1, 0);
    const float p0 = Lane(r0.left, 0);
    if (p0 == 0.0f)
        return singular();
    {
        const float m1 = Lane(r1.left, 0) / p0, m2 = Lane(r2.left, 0) / p0, m3 = Lane(r3.left, 0) / p0;
        Eliminate(r1, r0, m1, true);
        Eliminate(r2, r0, m2, true);
        Eliminate(r3, r0, m3, true);
    }

    // Column 1.
    PivotUp(r2, r3, 1);
    PivotUp(r1, r2, 1);
    const float p1 = Lane(r1.left, 1);
    if (p1 == 0.0f)
        return singular();
    {
        const float m2 = Lane(r2.left, 1) / p1, m3 = Lane(r3.left, 1) / p1;
        Eliminate(r2, r1, m2, true);
        Eliminate(r3, r1, m3, true);
    }

    // Column 2.
    PivotUp(r2, r3, 2);
    const float p2 = Lane(r2.left, 2);
    if (p2 == 0.0f)
        return singular();
    Eliminate(r3, r2, Lane(r3.left, 2) / p2, false);
    const float p3 = Lane(r3.left, 3);
    if (p3 == 0.0f)
        return singular();

    // Back substitution on the right half.
    r3.right = _mm_mul_ps(r3.right, _mm_set1_ps(1.0f / p3));
    r2.right = _mm_div_ps(SubtractScaled(r2.right, Lane(r2.left, 3), r3.right), _mm_set1_ps(p2));
    r1.right = SubtractScaled(r1.right, Lane(r1.left, 3), r3.right);
    r0.right = SubtractScaled(r0.right, Lane(r0.left, 3), r3.right);
    r1.right = _mm_div_ps(SubtractScaled(r1.right, Lane(r1.left, 2), r2.right), _mm_set1_ps(p1));
    r0.right = SubtractScaled(r0.right, Lane(r0.left, 2), r2.right);
    r0.right = _mm_div_ps(SubtractScaled(r0.right, Lane(r0.left, 1), r1.right), _mm_set1_ps(p0));

    // Row i of the right half is row i of out.
    _MM_TRANSPOSE4_PS(r0.right, r1.right, r2.right, r3.right);
    _mm_storeu_ps(out.m_Data, r0.right);
    _mm_storeu_ps(out.m_Data + 4, r1.right);
    _mm_storeu_ps(out.m_Data + 8, r2.right);
    _mm_storeu_ps(out.m_Data + 12, r3.right);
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
