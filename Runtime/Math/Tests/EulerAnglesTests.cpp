#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/Rotation.h"

namespace
{
const float kHalfPi = 1.5707964f;

Quaternionf AxisTurn(int axis, float angle)
{
    Vector3f a = Vector3f::zero;
    a[axis] = 1.0f;
    return AxisAngleToQuaternion(a, angle);
}

Vector3f ToVector3(const Vector4f& v) { return Vector3f(v.x, v.y, v.z); }
} // namespace

TEST(EulerAngles, QuaternionFollowsTheOrderTable)
{
    const Vector3f angles(0.3f, 0.2f, 0.1f);
    const Quaternionf qx = AxisTurn(0, 0.3f), qy = AxisTurn(1, 0.2f), qz = AxisTurn(2, 0.1f);
    const Quaternionf expected[6] = {qz * qy * qx, qy * qz * qx, qx * qz * qy, qz * qx * qy, qy * qx * qz, qx * qy * qz};
    for (int order = 0; order < 6; ++order)
        EXPECT_TRUE(CompareApproximately(EulerToQuaternion(angles, RotationOrder(order)), expected[order], 1e-7f)) << order;
    EXPECT_EQ(EulerToQuaternion(angles, RotationOrder(6)), Quaternionf(0, 0, 0, 0));
}

TEST(EulerAngles, RoundTripInEveryOrder)
{
    const float values[] = {-1.19f, -0.7f, -0.2f, 0.0f, 0.35f, 0.9f, 1.19f};
    for (int order = 0; order < 6; ++order)
        for (float x : values)
            for (float y : values)
                for (float z : values)
                {
                    const Vector3f angles(x, y, z);
                    const Quaternionf q = EulerToQuaternion(angles, RotationOrder(order));
                    const Vector3f scalar = QuaternionToEulerByOrder(q, RotationOrder(order));
                    const Vector3f simd = ToVector3(QuaternionToEulerByOrderSimd(Vector4f(q.x, q.y, q.z, q.w), RotationOrder(order)));
                    // A few float ulps: the arcsine near its ends magnifies the rounding of the quaternion.
                    ASSERT_TRUE(CompareApproximately(scalar, angles, 6e-7f))
                        << "order " << order << " " << x << "," << y << "," << z << " -> " << scalar.x << "," << scalar.y << "," << scalar.z;
                    ASSERT_TRUE(CompareApproximately(simd, angles, 1.2e-6f))
                        << "order " << order << " " << x << "," << y << "," << z << " -> " << simd.x << "," << simd.y << "," << simd.z;
                }
}

TEST(EulerAngles, GimbalLockConventions)
{
    const Quaternionf up = EulerToQuaternion(Vector3f(0.3f, kHalfPi, 0.5f), kOrderXYZ);
    const Quaternionf down = EulerToQuaternion(Vector3f(0.3f, -kHalfPi, 0.5f), kOrderXYZ);
    // Scalar form: the first-applied angle is zeroed.
    EXPECT_TRUE(CompareApproximately(QuaternionToEulerByOrder(up, kOrderXYZ), Vector3f(0, kHalfPi, 0.2f), 1e-4f));
    EXPECT_TRUE(CompareApproximately(QuaternionToEulerByOrder(down, kOrderXYZ), Vector3f(0, -1.5703f, 0.8f), 1e-3f));
    EXPECT_EQ(QuaternionToEulerByOrder(up, kOrderXYZ).x, 0.0f);
    // Vector form: the last-applied angle is zeroed.
    const Vector4f upSimd = QuaternionToEulerByOrderSimd(Vector4f(up.x, up.y, up.z, up.w), kOrderXYZ);
    const Vector4f downSimd = QuaternionToEulerByOrderSimd(Vector4f(down.x, down.y, down.z, down.w), kOrderXYZ);
    EXPECT_TRUE(CompareApproximately(ToVector3(upSimd), Vector3f(-0.2f, kHalfPi, 0), 1e-4f));
    EXPECT_TRUE(CompareApproximately(ToVector3(downSimd), Vector3f(0.8f, -1.5703f, 0), 1e-3f));
    EXPECT_EQ(upSimd.z, 0.0f);

    // Every order in gimbal lock: the zeroed angle of each form, and the same rotation back.
    for (int order = 0; order < 6; ++order)
    {
        // The middle axis of each order: y, z, z, x, x, y.
        const int middle[6] = {1, 2, 2, 0, 0, 1};
        const int first[6] = {0, 0, 1, 1, 2, 2};
        const int last[6] = {2, 1, 0, 2, 1, 0};
        Vector3f angles(0.4f, 0.4f, 0.4f);
        angles[middle[order]] = order % 2 ? -kHalfPi : kHalfPi;
        const Quaternionf q = EulerToQuaternion(angles, RotationOrder(order));

        const Vector3f scalar = QuaternionToEulerByOrder(q, RotationOrder(order));
        const Vector4f simd = QuaternionToEulerByOrderSimd(Vector4f(q.x, q.y, q.z, q.w), RotationOrder(order));
        EXPECT_EQ(scalar[first[order]], 0.0f) << order;
        EXPECT_EQ(simd[last[order]], 0.0f) << order;
        for (const Vector3f& back : {scalar, ToVector3(simd)})
        {
            const Quaternionf again = EulerToQuaternion(back, RotationOrder(order));
            EXPECT_NEAR(std::fabs(Dot(again, q)), 1.0f, 1e-5f) << order;
        }
    }
}

TEST(EulerAngles, GimbalThreshold)
{
    for (int order = 0; order < 6; ++order)
    {
        const int middle[6] = {1, 2, 2, 0, 0, 1};
        const int first[6] = {0, 0, 1, 1, 2, 2};
        const int last[6] = {2, 1, 0, 2, 1, 0};
        for (float margin : {0.001f, 0.003f})
        {
            Vector3f angles(0.25f, 0.25f, 0.25f);
            angles[middle[order]] = kHalfPi - margin;
            const Quaternionf q = EulerToQuaternion(angles, RotationOrder(order));
            const bool gimbal = margin < 0.002f;
            const Vector3f scalar = QuaternionToEulerByOrder(q, RotationOrder(order));
            const Vector4f simd = QuaternionToEulerByOrderSimd(Vector4f(q.x, q.y, q.z, q.w), RotationOrder(order));
            EXPECT_EQ(scalar[first[order]] == 0.0f, gimbal) << order << " " << margin;
            EXPECT_EQ(simd[last[order]] == 0.0f, gimbal) << order << " " << margin;
        }
    }
}

TEST(EulerAngles, DegenerateInputs)
{
    for (int order = 0; order < 6; ++order)
    {
        EXPECT_EQ(QuaternionToEulerByOrder(Quaternionf(0, 0, 0, 1), RotationOrder(order)), Vector3f(0, 0, 0));
        EXPECT_EQ(ToVector3(QuaternionToEulerByOrderSimd(Vector4f(0, 0, 0, 1), RotationOrder(order))), Vector3f(0, 0, 0));
    }
    const Vector3f zero = QuaternionToEulerByOrder(Quaternionf(0, 0, 0, 0), kOrderXYZ);
    EXPECT_EQ(zero, Vector3f(0, 0, 0));
    EXPECT_TRUE(std::signbit(zero.y));
    const Vector4f zeroSimd = QuaternionToEulerByOrderSimd(Vector4f(0, 0, 0, 0), kOrderXYZ);
    EXPECT_TRUE(std::isnan(zeroSimd.x));
    EXPECT_TRUE(std::isnan(zeroSimd.z));

    EXPECT_EQ(QuaternionToEulerByOrder(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f), RotationOrder(6)), Vector3f(0, 0, 0));
    EXPECT_EQ(QuaternionToEulerByOrderSimd(Vector4f(0.1f, 0.2f, 0.3f, 0.9f), RotationOrder(7)), Vector4f(0, 0, 0, 0));
    EXPECT_EQ(kRotationOrderSigns[5][1][3], -1.0f);
    EXPECT_EQ(kRotationOrderSigns[2][0][1], -1.0f);
}
