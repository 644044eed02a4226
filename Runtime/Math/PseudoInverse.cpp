#include "Runtime/Math/PseudoInverse.h"
#include <cmath>
#include <utility>
#include "Runtime/Math/Matrix3x3.h"

namespace
{
const float kGamma = 5.8284273f; // 3 + 2 sqrt 2
const float kCosPiOver8 = 0.9238795f;
const float kSinPiOver8 = 0.38268343f;
const float kHalfSqrt2 = 0.70710677f;

Matrix3x3f Multiply(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f r = a;
    r.MultiplyInPlace(b);
    return r;
}

Matrix3x3f Transposed(const Matrix3x3f& a)
{
    Matrix3x3f r = a;
    r.Transpose();
    return r;
}

// Approximate Jacobi rotation for the pair (p, q), about the remaining axis.
void JacobiConjugate(int p, int q, Matrix3x3f& s, Quaternionf& v)
{
    float ch = 2.0f * (s.Get(p, p) - s.Get(q, q));
    float sh = s.Get(p, q);
    if (kGamma * sh * sh < ch * ch)
    {
        const float w = 1.0f / std::sqrt(ch * ch + sh * sh);
        ch *= w;
        sh *= w;
    }
    else
    {
        ch = kCosPiOver8;
        sh = kSinPiOver8;
    }
    const int axis = 3 - p - q;
    Quaternionf rotation(0.0f, 0.0f, 0.0f, ch);
    rotation[axis] = sh;
    Matrix3x3f r;
    QuaternionToMatrix3x3(rotation, r);
    s = Multiply(Multiply(Transposed(r), s), r);
    v = v * rotation;
}

// Keeps A = B V^T while moving the longer column forward (the shorter one back, negated).
void SortColumns(Matrix3x3f& b, Quaternionf& v, int i, int j, const Quaternionf& turn)
{
    const Vector3f ci = b.GetColumn(i), cj = b.GetColumn(j);
    if (SqrMagnitude(cj) > SqrMagnitude(ci))
    {
        b.SetColumn(i, cj);
        b.SetColumn(j, -ci);
        v = v * turn;
    }
}

// Givens rotation zeroing row j of column `column` against row i: B = Q^T B, U = U Q.
void QRGivens(int i, int j, int column, Matrix3x3f& b, Matrix3x3f& u)
{
    const float a1 = b.Get(i, column), a2 = b.Get(j, column);
    const float epsilon = 1e-15f;
    const float rho = std::sqrt(a1 * a1 + a2 * a2);
    float sh = rho > epsilon ? a2 : 0.0f;
    float ch = std::fabs(a1) + std::fmax(rho, epsilon);
    if (a1 < 0.0f)
        std::swap(sh, ch);
    const float w = 1.0f / std::sqrt(ch * ch + sh * sh);
    ch *= w;
    sh *= w;
    const float c = ch * ch - sh * sh, s = 2.0f * ch * sh;
    Matrix3x3f q;
    q.MakeIdentity();
    q.Get(i, i) = c;
    q.Get(j, j) = c;
    q.Get(j, i) = s;
    q.Get(i, j) = -s;
    b = Multiply(Transposed(q), b);
    u = Multiply(u, q);
}
} // namespace

void PseudoInverse3x3Svd(const Vector4f columns[3], Vector4f out[3])
{
    Matrix3x3f a;
    for (int c = 0; c < 3; ++c)
        a.SetColumn(c, Vector3f(columns[c].x, columns[c].y, columns[c].z));

    // Eigenvectors of A^T A by five sweeps of approximate Jacobi rotations.
    Matrix3x3f s = Multiply(Transposed(a), a);
    Quaternionf v(0.0f, 0.0f, 0.0f, 1.0f);
    for (int sweep = 0; sweep < 5; ++sweep)
    {
        JacobiConjugate(0, 1, s, v);
        JacobiConjugate(1, 2, s, v);
        JacobiConjugate(2, 0, s, v);
    }

    Matrix3x3f vm;
    QuaternionToMatrix3x3(Normalize(v), vm);
    Matrix3x3f b = Multiply(a, vm);
    SortColumns(b, v, 0, 1, Quaternionf(0.0f, 0.0f, kHalfSqrt2, kHalfSqrt2));
    SortColumns(b, v, 0, 2, Quaternionf(0.0f, -kHalfSqrt2, 0.0f, kHalfSqrt2));
    SortColumns(b, v, 1, 2, Quaternionf(kHalfSqrt2, 0.0f, 0.0f, kHalfSqrt2));
    QuaternionToMatrix3x3(Normalize(v), vm);

    // B = U R; R's diagonal holds the signed singular values.
    Matrix3x3f u;
    u.MakeIdentity();
    QRGivens(0, 1, 0, b, u);
    QRGivens(0, 2, 0, b, u);
    QRGivens(1, 2, 1, b, u);

    Matrix3x3f inverseSigma;
    inverseSigma.MakeIdentity();
    for (int k = 0; k < 3; ++k)
    {
        const float r = b.Get(k, k);
        inverseSigma.Get(k, k) = std::fabs(r) < 1e-6f ? 0.0f : 1.0f / r;
    }
    const Matrix3x3f result = Multiply(Multiply(vm, inverseSigma), Transposed(u));
    for (int c = 0; c < 3; ++c)
    {
        const Vector3f col = result.GetColumn(c);
        out[c] = Vector4f(col.x, col.y, col.z, 0.0f);
    }
}
