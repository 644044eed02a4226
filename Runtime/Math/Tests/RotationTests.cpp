#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Math/Rotation.h"

namespace
{
const float kPi = 3.1415927f;

bool IsRotation(const Matrix3x3f& m, float tolerance)
{
    Matrix3x3f product = m;
    Matrix3x3f transposed = m;
    transposed.Transpose();
    product.MultiplyInPlace(transposed);
    Matrix3x3f id;
    id.MakeIdentity();
    for (int i = 0; i < 9; ++i)
        if (std::fabs(product[i] - id[i]) > tolerance)
            return false;
    return std::fabs(m.GetDeterminant() - 1.0f) <= tolerance;
}
} // namespace

TEST(Rotation, QuaternionProductsApplyTheRightmostFirst)
{
    const Quaternionf qx = AxisAngleToQuaternion(Vector3f::xAxis, kPi / 2);
    const Quaternionf qz = AxisAngleToQuaternion(Vector3f::zAxis, kPi / 2);
    Matrix3x3f m;
    QuaternionToMatrix3x3(qz * qx, m); // x turn, then z turn
    // y -> z under the x turn, and z stays under the z turn.
    EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(Vector3f::yAxis), Vector3f::zAxis, 1e-6f));
    // x stays under the x turn, then becomes y.
    EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(Vector3f::xAxis), Vector3f::yAxis, 1e-6f));

    Quaternionf triple;
    const Quaternionf qy = AxisAngleToQuaternion(Vector3f::yAxis, 0.4f);
    QuaternionMultiply3(qz, qy, qx, triple);
    EXPECT_EQ(triple, qz * (qy * qx));
}

TEST(Rotation, MatrixToQuaternionBranches)
{
    struct Case
    {
        Vector3f axis;
        float angle;
    } cases[] = {
        {Vector3f(0, 0, 1), 0.5f},             // positive trace
        {Normalize(Vector3f(1, 2, 3)), kPi},   // half turn: trace -1, largest diagonal z
        {Normalize(Vector3f(3, 1, 1)), kPi},   // largest diagonal x
        {Normalize(Vector3f(1, -3, 1)), 3.0f}, // largest diagonal y
        {Normalize(Vector3f(-1, 0.5f, 0.25f)), 2.5f},
    };
    for (const Case& c : cases)
    {
        Matrix3x3f m;
        m.SetAxisAngle(c.axis, c.angle);
        Quaternionf q;
        MatrixToQuaternion(m, q);
        EXPECT_NEAR(Magnitude(q), 1.0f, 1e-6f);
        Matrix3x3f back;
        QuaternionToMatrix3x3(q, back);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(back[i], m[i], 2e-6f) << c.angle;
    }
    Matrix3x3f halfTurn;
    halfTurn.SetAxisAngle(Normalize(Vector3f(1, 2, 3)), kPi);
    Quaternionf q;
    MatrixToQuaternion(halfTurn, q);
    EXPECT_NEAR(q.w, 0.0f, 1e-6f);

    Matrix4x4f wide;
    wide.MakeTranslationRotation(Vector3f(5, 5, 5), q);
    Quaternionf fromWide;
    Matrix4x4ToQuaternion(wide, fromWide);
    EXPECT_TRUE(CompareApproximately(fromWide, q, 1e-6f) || CompareApproximately(fromWide, -q, 1e-6f));
}

TEST(Rotation, QuaternionSlerp)
{
    const Quaternionf a = AxisAngleToQuaternion(Vector3f::yAxis, 0.0f);
    const Quaternionf b = AxisAngleToQuaternion(Vector3f::yAxis, 2.0f);
    // Wide angle: spherical branch, halfway is the half angle.
    EXPECT_TRUE(CompareApproximately(QuaternionSlerp(a, b, 0.5f), AxisAngleToQuaternion(Vector3f::yAxis, 1.0f), 1e-6f));
    // t is not clamped.
    EXPECT_TRUE(CompareApproximately(QuaternionSlerp(a, b, 1.5f), AxisAngleToQuaternion(Vector3f::yAxis, 3.0f), 1e-5f));
    // b = -a: the shorter arc through the negated b returns a.
    const Quaternionf c = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    EXPECT_TRUE(CompareApproximately(QuaternionSlerp(c, -c, 0.5f), c, 1e-7f));
    // Close rotations take the normalised linear branch: exactly nlerp.
    const Quaternionf near = AxisAngleToQuaternion(Vector3f::yAxis, 0.5f);
    EXPECT_EQ(QuaternionSlerp(a, near, 0.25f), Normalize(a + (near - a) * 0.25f));
}

TEST(Rotation, FromToRotation)
{
    Matrix3x3f m;
    const Vector3f v = Normalize(Vector3f(1, 2, 3));
    FromToRotationMatrix(m, v, v);
    Matrix3x3f id;
    id.MakeIdentity();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], id[i]);

    const Vector3f opposites[] = {Normalize(Vector3f(1, 0, 0.0005f)), Normalize(Vector3f(0, 1, 1)), Vector3f(0, 0, -1)};
    for (const Vector3f& from : opposites)
    {
        FromToRotationMatrix(m, from, -from);
        EXPECT_TRUE(IsRotation(m, 1e-5f));
        EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(from), -from, 1e-6f));
    }

    const Vector3f from = Normalize(Vector3f(1, 0.5f, 0)), to = Normalize(Vector3f(-0.2f, 1, 0.7f));
    FromToRotationMatrix(m, from, to);
    EXPECT_TRUE(IsRotation(m, 1e-5f));
    EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(from), to, 1e-6f));
    Matrix3x3f fromQuat;
    QuaternionToMatrix3x3(FromToQuaternion(from, to), fromQuat);
    EXPECT_TRUE(CompareApproximately(fromQuat.MultiplyVector3(from), to, 1e-6f));

    EXPECT_EQ(FromToQuaternionSafe(Vector3f(1e-6f, 0, 0), Vector3f(0, 1, 0)), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(FromToQuaternionSafe(Vector3f(1, 0, 0), Vector3f::zero), Quaternionf(0, 0, 0, 1));
    QuaternionToMatrix3x3(FromToQuaternionSafe(Vector3f(5, 0, 0), Vector3f(0, 0, 0.5f)), fromQuat);
    EXPECT_TRUE(CompareApproximately(fromQuat.MultiplyVector3(Vector3f::xAxis), Vector3f::zAxis, 1e-6f));
}

TEST(Rotation, LookDirection)
{
    Matrix3x3f m;
    ASSERT_TRUE(MatrixFromLookDirection(Vector3f(0, 0, 5), Vector3f(0, 1, 0), m));
    EXPECT_EQ(m.GetColumn(0), Vector3f(1, 0, 0));
    EXPECT_EQ(m.GetColumn(1), Vector3f(0, 1, 0));
    EXPECT_EQ(m.GetColumn(2), Vector3f(0, 0, 1));

    ASSERT_TRUE(MatrixFromLookDirection(Vector3f(1, 0, 0), Vector3f(0, 1, 0), m));
    EXPECT_TRUE(CompareApproximately(m.GetColumn(0), Vector3f(0, 0, -1), 1e-7f)); // right = up x forward

    struct Degenerate
    {
        Vector3f forward, up;
    } cases[] = {{Vector3f(0, 2, 0), Vector3f(0, 1, 0)}, {Vector3f::zero, Vector3f(0, 1, 0)}, {Vector3f(1, 0, 0), Vector3f::zero}};
    for (const Degenerate& c : cases)
    {
        m.SetAxisAngle(Vector3f::xAxis, 1.0f);
        EXPECT_FALSE(MatrixFromLookDirection(c.forward, c.up, m));
        Matrix3x3f id;
        id.MakeIdentity();
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(m[i], id[i]);

        Quaternionf q(1, 2, 3, 4);
        EXPECT_FALSE(QuaternionFromLookDirection(c.forward, c.up, q));
        EXPECT_EQ(q, Quaternionf(1, 2, 3, 4));
    }

    Quaternionf q;
    ASSERT_TRUE(QuaternionFromLookDirection(Vector3f(0, -1, 1), Vector3f(0, 1, 0), q));
    Matrix3x3f back;
    QuaternionToMatrix3x3(q, back);
    EXPECT_TRUE(CompareApproximately(back.MultiplyVector3(Vector3f::zAxis), Normalize(Vector3f(0, -1, 1)), 1e-6f));
}

TEST(Rotation, OrthoNormalVector)
{
    EXPECT_EQ(OrthoNormalVector(Vector3f(0, 0, 1)), Vector3f(0, -1, 0));
    EXPECT_EQ(OrthoNormalVector(Vector3f(1, 0, 0)), Vector3f(0, 1, 0));
    const Vector3f n = Normalize(Vector3f(0.3f, -0.5f, 0.6f));
    const Vector3f o = OrthoNormalVector(n);
    EXPECT_NEAR(Dot(o, n), 0.0f, 1e-7f);
    EXPECT_NEAR(Magnitude(o), 1.0f, 1e-6f);
}

TEST(Rotation, SlerpVector3)
{
    struct Case
    {
        Vector3f from, to;
        float t;
        Vector3f expected;
    } cases[] = {
        {Vector3f(1, 0, 0), Vector3f(0, 2, 0), 0.5f, Vector3f(1.5f * 0.70710678f, 1.5f * 0.70710678f, 0)},
        {Vector3f(1, 0, 0), Vector3f(-3, 0, 0), 0.5f, Vector3f(0, 0, -2)}, // opposite: about (0, 1, 0)
        // Cosine -0.9999955, still below -0.99999: turned about (0, 1, 0) too, not about from x to.
        {Vector3f(1, 0, 0), Vector3f(-1, 0.003f, 0), 0.5f, Vector3f(0, 0, -0.5f - 0.5f * std::sqrt(1.0f + 0.003f * 0.003f))},
        {Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.25f, Vector3f(0.25f, 0.25f, 0.25f)}, // zero length: linear
        {Vector3f(2, 0, 0), Vector3f(4, 0, 0), 0.5f, Vector3f(3, 0, 0)},              // parallel: linear
        {Vector3f(1, 0, 0), Vector3f(0, 1, 0), 2.0f, Vector3f(-1, 0, 0)},             // t not clamped
    };
    for (const Case& c : cases)
        EXPECT_TRUE(CompareApproximately(SlerpVector3(c.from, c.to, c.t), c.expected, 1e-6f))
            << c.to.x << "," << c.to.y << "," << c.to.z << " t " << c.t;
}
