#include <gtest/gtest.h>
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/PseudoInverse.h"
#include "Runtime/Math/Rotation.h"

namespace
{
Matrix3x3f RotationOf(const Vector3f& axis, float angle)
{
    Matrix3x3f m;
    m.SetAxisAngle(Normalize(axis), angle);
    return m;
}

Matrix3x3f Diagonal(float a, float b, float c)
{
    return Matrix3x3f(a, 0, 0, 0, b, 0, 0, 0, c);
}

Matrix3x3f Product(Matrix3x3f a, const Matrix3x3f& b, const Matrix3x3f& c)
{
    a.MultiplyInPlace(b);
    a.MultiplyInPlace(c);
    return a;
}

Matrix3x3f PseudoInverse(const Matrix3x3f& a)
{
    Vector4f in[3], out[3];
    for (int c = 0; c < 3; ++c)
    {
        const Vector3f col = a.GetColumn(c);
        in[c] = Vector4f(col.x, col.y, col.z, 99.0f); // fourth components are ignored
    }
    PseudoInverse3x3Svd(in, out);
    Matrix3x3f r;
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_EQ(out[c].w, 0.0f);
        r.SetColumn(c, Vector3f(out[c].x, out[c].y, out[c].z));
    }
    return r;
}

void ExpectNear(const Matrix3x3f& a, const Matrix3x3f& b, float tolerance)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}
} // namespace

TEST(PseudoInverse, InvertibleMatrixGivesTheInverse)
{
    const Matrix3x3f a(2, 1, 0.5f, -1, 3, 0.25f, 0.5f, 0, 1.5f);
    Matrix3x3f inverse = a;
    ASSERT_TRUE(inverse.Invert());
    ExpectNear(PseudoInverse(a), inverse, 2e-5f);
    ExpectNear(PseudoInverse(Matrix3x3f(0, 1, 0, 1, 0, 0, 0, 0, 1)), Matrix3x3f(0, 1, 0, 1, 0, 0, 0, 0, 1), 1e-5f);
}

TEST(PseudoInverse, SmallSingularValuesAreDiscarded)
{
    const Matrix3x3f u = RotationOf(Vector3f(1, 2, 3), 0.7f);
    const Matrix3x3f v = RotationOf(Vector3f(-2, 1, 0.5f), 1.9f);
    Matrix3x3f ut = u, vt = v;
    ut.Transpose();
    vt.Transpose();

    const Matrix3x3f expected = Product(v, Diagonal(0.5f, 2.0f, 0.0f), ut);
    ExpectNear(PseudoInverse(Product(u, Diagonal(2.0f, 0.5f, 0.0f), vt)), expected, 1e-5f);
    ExpectNear(PseudoInverse(Product(u, Diagonal(2.0f, 0.5f, 5e-7f), vt)), expected, 1e-5f);

    // Just above the cut-off the third value is inverted: about 5e5 along that direction.
    const Matrix3x3f kept = PseudoInverse(Product(u, Diagonal(2.0f, 0.5f, 2e-6f), vt));
    const Vector3f third = v.GetColumn(2);
    const Vector3f image = kept.MultiplyVector3(u.GetColumn(2));
    EXPECT_NEAR(Dot(image, third), 5e5f, 5e4f);
}

TEST(PseudoInverse, ZeroMatrixGivesZero)
{
    ExpectNear(PseudoInverse(Diagonal(0, 0, 0)), Diagonal(0, 0, 0), 0.0f);
}
