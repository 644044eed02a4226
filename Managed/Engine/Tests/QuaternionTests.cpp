#include <cmath>
#include <gtest/gtest.h>
#include "Managed/Engine/Quaternion.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Runtime/Export/MathBindings.h"
#include "Runtime/Logging/LogHooks.h"

using namespace managedtests;
using namespace VexalEngine;

namespace
{
const float kNaN = std::nanf("");
const float kHalfSqrt2 = 0.707106769f;

// The engine's own natives, so the managed halves are checked against what the player runs.
void InstallQuaternionNatives()
{
    InstallFakeNatives();
    vexrt::RegisterInternalCall("VexalEngine.Quaternion::FromToRotation_Injected", &QuaternionBindings::FromToRotation_Injected);
    vexrt::RegisterInternalCall("VexalEngine.Quaternion::Inverse_Injected", &QuaternionBindings::Inverse_Injected);
    vexrt::RegisterInternalCall("VexalEngine.Quaternion::Slerp_Injected", &QuaternionBindings::Slerp_Injected);
    vexrt::RegisterInternalCall("VexalEngine.Quaternion::Internal_FromEulerRad_Injected", &QuaternionBindings::Internal_FromEulerRad_Injected);
    vexrt::RegisterInternalCall("VexalEngine.Quaternion::Internal_ToEulerRad_Injected", &QuaternionBindings::Internal_ToEulerRad_Injected);
    vexrt::RegisterInternalCall("VexalEngine.Quaternion::AngleAxis_Injected", &QuaternionBindings::AngleAxis_Injected);
    vexrt::RegisterInternalCall("VexalEngine.Quaternion::LookRotation_Injected", &QuaternionBindings::LookRotation_Injected);
}

std::vector<std::string> s_Logged;
void Listen(const LogEntry& e, LogType, bool) { s_Logged.push_back(e.message ? e.message : ""); }

class ManagedQuaternion : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InstallQuaternionNatives(); }
};

void ExpectExactly(Quaternion q, float x, float y, float z, float w, const char* what)
{
    EXPECT_EQ(q.x, x) << what;
    EXPECT_EQ(q.y, y) << what;
    EXPECT_EQ(q.z, z) << what;
    EXPECT_EQ(q.w, w) << what;
}
void ExpectNear(Quaternion q, float x, float y, float z, float w, const char* what)
{
    EXPECT_NEAR(q.x, x, 1e-6f) << what;
    EXPECT_NEAR(q.y, y, 1e-6f) << what;
    EXPECT_NEAR(q.z, z, 1e-6f) << what;
    EXPECT_NEAR(q.w, w, 1e-6f) << what;
}

TEST_F(ManagedQuaternion, IdentityLeavesEveryPointExactlyWhereItWas)
{
    Quaternion id = Quaternion::get_identity();
    ExpectExactly(id, 0, 0, 0, 1, "identity");
    // Reflection finds the static by name, holding the same value.
    const vexrt::FieldInfo* field = vexrt::FindField(vexrt::ClassOf<Quaternion>(), "identityQuaternion");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->staticAddress, nullptr);
    EXPECT_TRUE(static_cast<const Quaternion*>(field->staticAddress)->Equals(id));
    for (Vector3 p : {Vector3{1.25f, -3e7f, 1e-30f}, Vector3{0.0f, -0.0f, 7.0f}, Vector3{0.1f, 0.2f, 0.3f}})
    {
        Vector3 r = id * p;
        EXPECT_TRUE(r.Equals(p));
    }
}

TEST_F(ManagedQuaternion, ProductAndPointRotationFollowTheWrittenGrouping)
{
    // Worked by hand: l = (1, 2, 3, 4), r = (5, 6, 7, 8).
    ExpectExactly(Quaternion{1, 2, 3, 4} * Quaternion{5, 6, 7, 8}, 24, 48, 48, -6, "lhs * rhs");
    ExpectExactly(Quaternion{5, 6, 7, 8} * Quaternion{1, 2, 3, 4}, 32, 32, 56, -6, "rhs * lhs");

    // Half a turn about x flips y and z; a non-unit quaternion also scales: (2,0,0,0) gives 1 - 8 = -7.
    Vector3 half = Quaternion{1, 0, 0, 0} * Vector3{1, 2, 3};
    EXPECT_TRUE(half.Equals(Vector3{1, -2, -3}));
    Vector3 scaled = Quaternion{2, 0, 0, 0} * Vector3{1, 2, 3};
    EXPECT_TRUE(scaled.Equals(Vector3{1, -14, -21}));

    // A quarter turn about z takes x to y, within rounding.
    Vector3 quarter = Quaternion{0, 0, kHalfSqrt2, kHalfSqrt2} * Vector3{1, 0, 0};
    EXPECT_NEAR(quarter.x, 0.0f, 1e-6f);
    EXPECT_NEAR(quarter.y, 1.0f, 1e-6f);
    EXPECT_EQ(quarter.z, 0.0f);
}

TEST_F(ManagedQuaternion, EqualityUsesTheSignedDotWhileAngleIgnoresTheSign)
{
    Quaternion q{0, 1, 0, 0}; // half a turn about y
    Quaternion minus{-q.x, -q.y, -q.z, -q.w};
    EXPECT_TRUE(Quaternion::op_Equality(q, q));
    EXPECT_FALSE(Quaternion::op_Equality(q, minus)); // the same rotation, yet unequal
    EXPECT_TRUE(Quaternion::op_Inequality(q, minus));
    EXPECT_EQ(Quaternion::Angle(q, minus), 0.0f);

    // Dot just above the threshold: equal, and no angle at all.
    Quaternion nearly{0, 0, 0, 0.9999995f};
    EXPECT_TRUE(Quaternion::op_Equality(Quaternion::get_identity(), nearly));
    EXPECT_EQ(Quaternion::Angle(Quaternion::get_identity(), nearly), 0.0f);

    EXPECT_NEAR(Quaternion::Angle(Quaternion::get_identity(), Quaternion{0, kHalfSqrt2, 0, kHalfSqrt2}), 90.0f, 1e-4f);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::get_identity(), Quaternion{1, 0, 0, 0}), 180.0f, 1e-4f);
    // A non-unit product whose dot exceeds 1 is clamped before the arc cosine.
    EXPECT_EQ(Quaternion::Angle(Quaternion{0, 0, 0, -2}, Quaternion{0, 0, 0, 1}), 0.0f);
    EXPECT_EQ(Quaternion::Dot(Quaternion{1, 2, 3, 4}, Quaternion{5, 6, 7, 8}), 70.0f);
}

TEST_F(ManagedQuaternion, EulerNormalisationKeepsTheMarginsOnBothSides)
{
    struct Case
    {
        float in, out;
    } cases[] = {{-0.005f, -0.005f}, {-0.006f, -0.006f + 360.0f}, {359.995f, 359.995f - 360.0f}, {359.99f, 359.99f}, {-90.0f, 270.0f}, {10.0f, 10.0f}, {720.0f, 360.0f}};
    for (const Case& c : cases)
    {
        Vector3 r = Quaternion::Internal_MakePositive(Vector3{c.in, c.in, c.in});
        EXPECT_EQ(r.x, c.out) << c.in;
        EXPECT_EQ(r.y, c.out) << c.in;
        EXPECT_EQ(r.z, c.out) << c.in;
    }
}

TEST_F(ManagedQuaternion, EulerAnglesGoToTheEngineInRadiansAndComeBackPositive)
{
    // A quarter turn about y, each axis rotation built from the half angle.
    ExpectNear(Quaternion::Euler(0, 90, 0), 0, kHalfSqrt2, 0, kHalfSqrt2, "Euler(0, 90, 0)");
    ExpectNear(Quaternion::Euler(Vector3{90, 0, 0}), kHalfSqrt2, 0, 0, kHalfSqrt2, "Euler(Vector3)");

    // -90 about y reads back as 270, never -90.
    Vector3 e = Quaternion::Euler(0, -90, 0).get_eulerAngles();
    EXPECT_NEAR(e.x, 0.0f, 1e-3f);
    EXPECT_NEAR(e.y, 270.0f, 1e-3f);
    EXPECT_NEAR(e.z, 0.0f, 1e-3f);
    EXPECT_GE(e.x, -0.005729578f);

    // Order z, then x, then y: qy * qx * qz.
    Quaternion composed = Quaternion::Euler(0, 30, 0) * Quaternion::Euler(20, 0, 0) * Quaternion::Euler(0, 0, 10);
    Quaternion direct = Quaternion::Euler(20, 30, 10);
    ExpectNear(direct, composed.x, composed.y, composed.z, composed.w, "z-x-y order");
    Vector3 back = direct.get_eulerAngles();
    EXPECT_NEAR(back.x, 20.0f, 1e-3f);
    EXPECT_NEAR(back.y, 30.0f, 1e-3f);
    EXPECT_NEAR(back.z, 10.0f, 1e-3f);
}

TEST_F(ManagedQuaternion, ConstructionsReachTheirNativesWithTheArgumentsInOrder)
{
    ExpectExactly(Quaternion::Inverse(Quaternion{1, 2, 3, 4}), -1, -2, -3, 4, "Inverse is the conjugate");
    ExpectNear(Quaternion::AngleAxis(90, Vector3{0, 2, 0}), 0, kHalfSqrt2, 0, kHalfSqrt2, "AngleAxis normalises the axis");
    ExpectExactly(Quaternion::AngleAxis(90, Vector3{0, 0, 0}), 0, 0, 0, 1, "AngleAxis with no axis");
    ExpectNear(Quaternion::FromToRotation(Vector3{1, 0, 0}, Vector3{0, 1, 0}), 0, 0, kHalfSqrt2, kHalfSqrt2, "FromToRotation x to y");
    ExpectExactly(Quaternion::FromToRotation(Vector3{0, 0, 0}, Vector3{0, 1, 0}), 0, 0, 0, 1, "FromToRotation from nothing");

    Quaternion quarter{0, kHalfSqrt2, 0, kHalfSqrt2};
    ExpectExactly(Quaternion::Slerp(Quaternion::get_identity(), quarter, 0.0f), 0, 0, 0, 1, "Slerp at 0");
    ExpectNear(Quaternion::Slerp(Quaternion::get_identity(), quarter, 7.0f), 0, kHalfSqrt2, 0, kHalfSqrt2, "Slerp clamps t");
    ExpectNear(Quaternion::Slerp(Quaternion::get_identity(), quarter, 0.5f), 0, 0.382683426f, 0, 0.923879504f, "Slerp halfway");

    // Looking along +x with y up: a quarter turn about y.
    ExpectNear(Quaternion::LookRotation(Vector3{1, 0, 0}, Vector3{0, 1, 0}), 0, kHalfSqrt2, 0, kHalfSqrt2, "LookRotation");
    s_Logged.clear();
    GetLogListeners().Register(&Listen);
    ExpectExactly(Quaternion::LookRotation(Vector3{0, 0, 0}, Vector3{0, 1, 0}), 0, 0, 0, 1, "LookRotation with no forward");
    GetLogListeners().Unregister(&Listen);
    EXPECT_EQ(s_Logged, std::vector<std::string>{"Look rotation viewing vector is zero"});
}

TEST_F(ManagedQuaternion, ExactEqualsAndHashFollowTheCoreLibraryRules)
{
    Quaternion q{1, 2, 3, 4};
    EXPECT_TRUE(q.Equals(vexrt::Box(q)));
    EXPECT_FALSE(q.Equals(vexrt::Box(Quaternion{1, 2, 3, 5})));
    EXPECT_FALSE(q.Equals(vexrt::Box(Vector4{1, 2, 3, 4}))); // same numbers, other type
    EXPECT_FALSE(q.Equals(static_cast<vexrt::Object*>(nullptr)));

    Quaternion withNaN{kNaN, 0, 0, 1};
    EXPECT_TRUE(withNaN.Equals(withNaN));
    EXPECT_FALSE(Quaternion::op_Equality(withNaN, withNaN));
    EXPECT_TRUE((Quaternion{-0.0f, 0, 0, 1}).Equals(Quaternion{0.0f, 0, 0, 1}));

    // Zeros of either sign hash as 0; the right shifts keep the sign.
    EXPECT_EQ((Quaternion{-0.0f, 0.0f, -0.0f, -1.0f}).GetHashCode(), int32_t(0xDFC00000u));
    EXPECT_EQ((Quaternion{1, 1, 1, 0}).GetHashCode(), int32_t(0x3F800000u ^ 0xFE000000u ^ 0x0FE00000u));
}

TEST_F(ManagedQuaternion, TextListsTheFourComponents)
{
    EXPECT_EQ(Utf8((Quaternion{0.5f, -1, 0, 1}).ToString()), "(0.50000, -1.00000, 0.00000, 1.00000)");
}

TEST_F(ManagedQuaternion, BoxedCopiesCompareHashAndPrintAsTheValue)
{
    vexrt::Object* boxed = vexrt::Box(Quaternion{kNaN, -0.0f, 2, 1});
    EXPECT_TRUE(boxed->Equals(vexrt::Box(Quaternion{kNaN, 0.0f, 2, 1}))); // not by bytes
    EXPECT_FALSE(boxed->Equals(vexrt::Box(Quaternion{kNaN, 0.0f, 2, -1})));
    EXPECT_EQ(boxed->GetHashCode(), (Quaternion{kNaN, 0.0f, 2, 1}).GetHashCode());
    EXPECT_EQ(Utf8(vexrt::Box(Quaternion{0.5f, -1, 0, 1})->ToString()), "(0.50000, -1.00000, 0.00000, 1.00000)");
}
} // namespace
