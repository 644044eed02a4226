#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Animation/Human/MuscleSpace.h"

namespace
{
float4 AxisAngle(float x, float y, float z, float angle)
{
    return float4(x * std::sin(angle / 2), y * std::sin(angle / 2), z * std::sin(angle / 2), std::cos(angle / 2));
}

void ExpectNear(const float4& a, const float4& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

// Same rotation up to the sign of the quaternion.
void ExpectSameRotation(const float4& a, const float4& b, float tolerance = 1e-5f) { ExpectNear(a, dot(a, b) < 0 ? -b : b, tolerance); }

Axes MakeAxes(int32_t type, float4 lo, float4 hi, float4 pre = AxisAngle(0, 0, 1, 0.3f), float4 post = AxisAngle(1, 0, 0, -0.4f))
{
    Axes a;
    a.m_Type = type;
    a.m_Limit_Min = lo;
    a.m_Limit_Max = hi;
    a.m_PreQ = pre;
    a.m_PostQ = post;
    return a;
}

// A one-node skeleton whose node has the given axes (or none).
struct OneNode
{
    SkeletonNode node;
    Axes axes;
    Skeleton skeleton;
    xform x;
    SkeletonPose pose;

    explicit OneNode(const Axes* a)
    {
        node.m_AxesId = a ? 0 : -1;
        if (a)
            axes = *a;
        skeleton.m_Count = 1;
        skeleton.m_Node.Set(&node);
        skeleton.m_AxesCount = a ? 1 : 0;
        skeleton.m_AxesArray.Set(&axes);
        pose.m_Count = 1;
        pose.m_X.Set(&x);
    }
};
} // namespace

TEST(HumanFastMath, SineCosineArcCosineAndPowerFollowTheLibrary)
{
    for (float a = -7.0f; a <= 7.0f; a += 0.37f)
    {
        EXPECT_NEAR(humanmath::Cos(a), std::cos(a), 2e-6f) << a;
        EXPECT_NEAR(humanmath::Sin(a), std::sin(a), 2e-6f) << a;
    }
    for (float z = -1.0f; z <= 1.0f; z += 0.125f)
        EXPECT_NEAR(humanmath::Acos(z), std::acos(z), 2e-6f) << z;
    EXPECT_EQ(humanmath::Acos(1.0f), 0.0f);
    EXPECT_EQ(humanmath::Acos(-1.0f), 3.14159274f);
    EXPECT_EQ(humanmath::Acos(0.0f), 1.57079637f);
    EXPECT_EQ(humanmath::Acos(-0.0f), 3.14159274f - 1.57079637f);
    // (1 - w)^4 of the limb blend; the fast form is exact on powers of two.
    EXPECT_EQ(humanmath::PowFourOfComplement(0.5f), 0.0625f);
    EXPECT_NEAR(humanmath::PowFourOfComplement(0.3f), std::pow(0.7f, 4.0f), 2e-3f);
    EXPECT_EQ(humanmath::PowFourOfComplement(1.0f), 0.0f);
}

TEST(MuscleSpace, LimitMappingScalesEachSideAndZeroLimitsPinToZero)
{
    const Axes a = MakeAxes(1, float4(-0.5f, 0.0f, 0.2f, 0), float4(1.0f, -0.3f, 0.0f, 0));
    const float4 angle = MuscleToAngle(a, float4(-1.0f, -0.7f, -0.4f, 0));
    // lo < 0 scales; lo = 0 pins to 0; lo > 0 passes through.
    ExpectNear(angle, float4(-0.5f, 0.0f, -0.4f, 0));
    ExpectNear(MuscleToAngle(a, float4(1.0f, 0.6f, 0.9f, 0)), float4(1.0f, 0.6f, 0.0f, 0));
    ExpectNear(AngleToMuscle(a, float4(-0.5f, -0.2f, 0.7f, 0)), float4(-1.0f, 0.0f, 0.0f, 0));
    ExpectNear(AngleToMuscle(a, float4(0.5f, 0.4f, -0.3f, 0)), float4(0.5f, 0.4f, -0.3f, 0));
}

TEST(MuscleSpace, ZeroMusclesGivePreRotationTimesConjugatePostRotationForEveryKind)
{
    for (int32_t type : {0, 1, 2, 3})
    {
        const Axes a = MakeAxes(type, float4(-1, -1, -1, 0), float4(1, 1, 1, 0));
        const float4 expected = normalize(quatMul(a.m_PreQ, quatConj(a.m_PostQ)));
        ExpectSameRotation(AxesMusclesToRotation(&a, float4()), expected);
        ExpectSameRotation(AxesZeroRotation(&a), expected);
    }
}

TEST(MuscleSpace, TwistOfKindOneIsTheLimitAngleAboutTheBoneAxisAndReadsBack)
{
    // Identity frames: the rotation is the twist about x alone.
    const Axes a = MakeAxes(1, float4(-0.5f, -1, -1, 0), float4(1.0f, 1, 1, 0), kQuatIdentity, kQuatIdentity);
    ExpectSameRotation(AxesMusclesToRotation(&a, float4(-1, 0, 0, 0)), AxisAngle(1, 0, 0, -0.5f));
    ExpectSameRotation(AxesMusclesToRotation(&a, float4(1, 0, 0, 0)), AxisAngle(1, 0, 0, 1.0f));
    EXPECT_NEAR(AxesRotationToMuscles(&a, AxisAngle(1, 0, 0, -0.5f)).x, -1.0f, 1e-5f);
    EXPECT_NEAR(AxesRotationToMuscles(&a, AxisAngle(1, 0, 0, 1.0f)).x, 1.0f, 1e-5f);
}

TEST(MuscleSpace, ANegativeAxisSignTurnsTheOtherWay)
{
    Axes a = MakeAxes(0, float4(-1, -1, -1, 0), float4(1, 1, 1, 0), kQuatIdentity, kQuatIdentity);
    a.m_Sgn = float4(1, -1, 1, 1);
    ExpectSameRotation(AxesMusclesToRotation(&a, float4(0, 0.5f, 0, 0)), AxisAngle(0, 1, 0, -0.5f));
    EXPECT_NEAR(AxesRotationToMuscles(&a, AxisAngle(0, 1, 0, -0.5f)).y, 0.5f, 1e-5f);
}

TEST(MuscleSpace, MusclesRoundTripPerJointKindThroughFramesAndSigns)
{
    struct Case
    {
        int32_t type;
        float4 sign;
        float4 muscles;
    };
    const Case cases[] = {
        {1, float4(1, 1, 1, 1), float4(0.3f, -0.6f, 0.8f, 0)},
        {1, float4(-1, 1, -1, 1), float4(-0.9f, 0.2f, -0.4f, 0)},
        {2, float4(1, -1, 1, 1), float4(0.5f, 0.7f, -0.2f, 0)},
        {0, float4(1, 1, -1, 1), float4(-0.4f, 0.3f, 0.6f, 0)},
    };
    for (const Case& c : cases)
    {
        Axes a = MakeAxes(c.type, float4(-0.8f, -1.2f, -0.6f, 0), float4(1.1f, 0.7f, 1.3f, 0));
        a.m_Sgn = c.sign;
        OneNode n(&a);
        SkeletonSetMuscles(n.skeleton, n.pose, c.muscles, 0);
        const float4 back = SkeletonGetMuscles(n.skeleton, n.pose, 0);
        EXPECT_NEAR(back.x, c.muscles.x, 2e-5f) << c.type;
        EXPECT_NEAR(back.y, c.muscles.y, 2e-5f) << c.type;
        EXPECT_NEAR(back.z, c.muscles.z, 2e-5f) << c.type;
    }
}

TEST(MuscleSpace, KindOneIsSwingTimesTwistAndKindTwoTwistTimesSwing)
{
    const float4 lo(-1, -1, -1, 0), hi(1, 1, 1, 0);
    const float twist = 0.6f, swing = 0.5f;
    // Swing about z alone (y muscle 0): tangent (tx, 0, tz) composed as in each kind.
    const float4 twistQ = AxisAngle(1, 0, 0, twist), swingQ = AxisAngle(0, 0, 1, swing);
    const Axes kind1 = MakeAxes(1, lo, hi, kQuatIdentity, kQuatIdentity), kind2 = MakeAxes(2, lo, hi, kQuatIdentity, kQuatIdentity);
    ExpectSameRotation(AxesMusclesToRotation(&kind1, float4(twist, 0, swing, 0)), quatMul(swingQ, twistQ));
    ExpectSameRotation(AxesMusclesToRotation(&kind2, float4(twist, 0, swing, 0)), quatMul(twistQ, swingQ));
}

TEST(MuscleSpace, KindThreeTakesEulerRadiansAndReadsBackThroughTheLimits)
{
    const Axes unit = MakeAxes(3, float4(-1, -1, -1, 0), float4(1, 1, 1, 0), kQuatIdentity, kQuatIdentity);
    const float4 e(0.2f, -0.3f, 0.4f, 0);
    const float4 expected = quatMul(quatMul(AxisAngle(0, 0, 1, e.z), AxisAngle(0, 1, 0, e.y)), AxisAngle(1, 0, 0, e.x));
    ExpectSameRotation(AxesMusclesToRotation(&unit, e), expected);
    const float4 back = AxesRotationToMuscles(&unit, expected);
    ExpectNear(float4(back.x, back.y, back.z, 0), e, 2e-5f);

    const Axes half = MakeAxes(3, float4(-0.5f, -0.5f, -0.5f, 0), float4(0.5f, 0.5f, 0.5f, 0), kQuatIdentity, kQuatIdentity);
    EXPECT_NEAR(AxesRotationToMuscles(&half, AxisAngle(1, 0, 0, 0.25f)).x, 0.5f, 1e-5f);
    ExpectSameRotation(AxesMusclesToRotation(&half, float4(0.5f, 0, 0, 0)), AxisAngle(1, 0, 0, 0.5f));
}

TEST(MuscleSpace, NodeWithoutAxesUsesTheTangentsDirectly)
{
    OneNode n(nullptr);
    const float4 m(0.2f, -0.4f, 0.1f, 0);
    SkeletonSetMuscles(n.skeleton, n.pose, m, 0);
    ExpectNear(n.x.q, normalize(float4(m.x, m.y, m.z, 1)));
    const float4 back = SkeletonGetMuscles(n.skeleton, n.pose, 0);
    ExpectNear(float4(back.x, back.y, back.z, 0), m);
}

TEST(MuscleSpace, FarMusclesWrapAndHalfTurnsStayFinite)
{
    const Axes a = MakeAxes(0, float4(-3.14159274f, -1, -1, 0), float4(3.14159274f, 1, 1, 0), kQuatIdentity, kQuatIdentity);
    // 10 pi wraps to (nearly) no rotation.
    const float4 q = AxesMusclesToRotation(&a, float4(10, 0, 0, 0));
    EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-4f);
    // A half turn clamps just inside the tangent's pole.
    const float4 h = AxesMusclesToRotation(&a, float4(0.999999f, 0, 0, 0));
    EXPECT_TRUE(std::isfinite(h.x) && std::isfinite(h.w));
    // A rotation of w = 0 reads back large but finite.
    const float4 m = AxesRotationToMuscles(&a, float4(1, 0, 0, 0));
    EXPECT_TRUE(std::isfinite(m.x));
}

TEST(MuscleSpace, AlignBoneAxisSwingsOntoTheReferenceAxisAndKeepsAnAlignedRotation)
{
    Axes a = MakeAxes(1, float4(-1, -1, -1, 0), float4(1, 1, 1, 0));
    OneNode n(&a);
    const float4 reference = AxisAngle(0, 1, 0, 0.7f);
    float4 same = reference;
    SkeletonAlignBoneAxis(n.skeleton, reference, same, 0);
    ExpectNear(same, reference);

    float4 rotated = quatMul(reference, AxisAngle(0, 0, 1, 0.5f));
    SkeletonAlignBoneAxis(n.skeleton, reference, rotated, 0);
    const float4 x(1, 0, 0, 0);
    ExpectNear(quatMulVec(normalize(quatMul(rotated, a.m_PostQ)), x), quatMulVec(normalize(quatMul(reference, a.m_PostQ)), x));

    OneNode bare(nullptr);
    float4 untouched = AxisAngle(0, 0, 1, 1.0f);
    SkeletonAlignBoneAxis(bare.skeleton, reference, untouched, 0);
    ExpectNear(untouched, AxisAngle(0, 0, 1, 1.0f), 0.0f);
}
