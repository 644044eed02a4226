#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Managed/Engine/Vector.h"
#include "Runtime/Export/MathBindings.h"

using namespace managedtests;
using namespace VexalEngine;

namespace
{
const float kNaN = std::nanf("");

void ExpectExactly(Vector3 v, float x, float y, float z, const char* what = "")
{
    EXPECT_EQ(v.x, x) << what;
    EXPECT_EQ(v.y, y) << what;
    EXPECT_EQ(v.z, z) << what;
}

Vector2 V2(float x, float y) { return {x, y}; }
Vector3 V3(float x, float y, float z) { return {x, y, z}; }
Vector4 V4(float x, float y, float z, float w) { return {x, y, z, w}; }

std::string ExceptionClass(vexrt::Exception* e) { return ClassNameOf(e); }

TEST(ManagedVector, LayoutsMatchTheEngineVectors)
{
    EXPECT_EQ(sizeof(Vector2), 8u);
    EXPECT_EQ(sizeof(Vector3), 12u);
    EXPECT_EQ(sizeof(Vector4), 16u);
    EXPECT_EQ(offsetof(Vector4, w), 12u);
    // Boxed, the fields sit behind the 16-byte object header.
    const vexrt::FieldInfo* z = vexrt::FindField(vexrt::ClassOf<Vector3>(), "z");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->offset, 24u);
}

TEST(ManagedVector, ArithmeticIsPerComponentInSinglePrecision)
{
    Vector3 a{1, 2, 3}, b{4, -5, 0.5f};
    ExpectExactly(Vector3::op_Addition(a, b), 5, -3, 3.5f);
    ExpectExactly(Vector3::op_Subtraction(a, b), -3, 7, 2.5f);
    ExpectExactly(Vector3::op_UnaryNegation(a), -1, -2, -3);
    ExpectExactly(Vector3::op_Multiply(a, 2.0f), 2, 4, 6);
    ExpectExactly(Vector3::op_Multiply(2.0f, a), 2, 4, 6);
    ExpectExactly(Vector3::op_Division(a, 4.0f), 0.25f, 0.5f, 0.75f);
    ExpectExactly(Vector3::Scale(a, b), 4, -10, 1.5f);
    ExpectExactly(Vector3::Min(a, b), 1, -5, 0.5f);
    ExpectExactly(Vector3::Max(a, b), 4, 2, 3);
    ExpectExactly(Vector3::Cross(V3(2, 3, 4), V3(5, 6, 7)), -3, 6, -3);
    ExpectExactly(Vector3::Cross(Vector3::get_right(), Vector3::get_up()), 0, 0, 1);

    Vector2 p{6, -8}, q{2, 4};
    Vector2 r = Vector2::op_Division(p, q);
    EXPECT_EQ(r.x, 3.0f);
    EXPECT_EQ(r.y, -2.0f);
    r = Vector2::op_Multiply(p, q);
    EXPECT_EQ(r.x, 12.0f);
    EXPECT_EQ(r.y, -32.0f);
    r = Vector2::op_UnaryNegation(p) / 2.0f;
    EXPECT_EQ(r.x, -3.0f);
    EXPECT_EQ(r.y, 4.0f);

    Vector4 v = Vector4::op_Subtraction(V4(1, 2, 3, 4), V4(1, 1, 1, 1)) * 2.0f;
    EXPECT_TRUE(v.Equals(V4(0, 2, 4, 6)));
}

TEST(ManagedVector, SumsRunInComponentOrder)
{
    // ((1 + 1e8) - 1e8) is 0 in single precision; any other order would give 1.
    Vector3 v{1, 1e8f, -1e8f};
    EXPECT_EQ(Vector3::Dot(v, Vector3::get_one()), 0.0f);
    EXPECT_EQ(Vector4::Dot(V4(1, 1e8f, -1e8f, 0), Vector4::get_one()), 0.0f);
    EXPECT_EQ(Vector2::Dot(V2(3, 4), V2(2, 0.5f)), 8.0f);
    EXPECT_EQ(V3(3, 4, 12).get_magnitude(), 13.0f);
    EXPECT_EQ(Vector3::Distance(V3(1, 1, 1), V3(4, 5, 13)), 13.0f);
    EXPECT_EQ(V2(6, 8).get_magnitude(), 10.0f);
    EXPECT_EQ(Vector4::Magnitude(V4(1, 1, 1, 1)), 2.0f);
    EXPECT_EQ(Vector2::SqrMagnitude(V2(3, 4)), 25.0f);
}

TEST(ManagedVector, ConversionsCopyTheSharedComponents)
{
    Vector2 a = Vector2::op_Implicit(V3(1, 2, 3));
    EXPECT_EQ(a.x, 1.0f);
    EXPECT_EQ(a.y, 2.0f);
    ExpectExactly(Vector2::op_Implicit(V2(4, 5)), 4, 5, 0);
    EXPECT_TRUE(Vector4::op_Implicit(V3(1, 2, 3)).Equals(V4(1, 2, 3, 0)));
    ExpectExactly(Vector4::op_Implicit(V4(1, 2, 3, 4)), 1, 2, 3);
    EXPECT_TRUE(Vector4::op_Implicit(V2(7, 8)).Equals(V4(7, 8, 0, 0)));
}

TEST(ManagedVector, IndexersReadWriteAndRejectOtherIndices)
{
    Vector3 v{1, 2, 3};
    v.set_Item(2, 9.0f);
    EXPECT_EQ(v.get_Item(0), 1.0f);
    EXPECT_EQ(v.get_Item(2), 9.0f);
    Vector2 two{5, 6};
    EXPECT_EQ(two.get_Item(1), 6.0f);
    Vector4 four{1, 2, 3, 4};
    EXPECT_EQ(four.get_Item(3), 4.0f);

    EXPECT_EQ(ExceptionClass(RaisedBy([&] { two.get_Item(2); })), "System.IndexOutOfRangeException");
    EXPECT_EQ(ExceptionClass(RaisedBy([&] { two.get_Item(-1); })), "System.IndexOutOfRangeException");
    EXPECT_EQ(ExceptionClass(RaisedBy([&] { v.get_Item(3); })), "System.IndexOutOfRangeException");
    EXPECT_EQ(ExceptionClass(RaisedBy([&] { four.set_Item(4, 100.0f); })), "System.IndexOutOfRangeException");
    EXPECT_TRUE(four.Equals(V4(1, 2, 3, 4))) << "a rejected store changes nothing";
}

TEST(ManagedVector, NormalisingNearZeroGivesZero)
{
    ExpectExactly(Vector3::Normalize(V3(1e-6f, 0, 0)), 0, 0, 0);
    // Exactly at the threshold: the test is strictly greater.
    Vector3 atThreshold{kVectorNormalizeEpsilon, 0, 0};
    ASSERT_EQ(atThreshold.get_magnitude(), kVectorNormalizeEpsilon);
    ExpectExactly(atThreshold.get_normalized(), 0, 0, 0);
    ExpectExactly(V3(std::nextafter(kVectorNormalizeEpsilon, 1.0f), 0, 0).get_normalized(), 1, 0, 0);

    ExpectExactly(Vector3::Normalize(V3(3, 4, 0)), 0.6f, 0.8f, 0);
    Vector3 inPlace{0, -5, 0};
    inPlace.Normalize();
    ExpectExactly(inPlace, 0, -1, 0);

    EXPECT_TRUE(Vector4::Normalize(V4(0, 0, 3, 4)).Equals(V4(0, 0, 0.6f, 0.8f)));
    EXPECT_TRUE(V4(1e-6f, 0, 0, 1e-6f).get_normalized().Equals(Vector4::get_zero()));
}

TEST(ManagedVector, LerpClampsAndMoveTowardsStopsAtTheTarget)
{
    Vector3 a{0, 10, -4}, b{10, 20, 4};
    ExpectExactly(Vector3::Lerp(a, b, 2.0f), 10, 20, 4);
    ExpectExactly(Vector3::Lerp(a, b, -1.0f), 0, 10, -4);
    ExpectExactly(Vector3::Lerp(a, b, 0.25f), 2.5f, 12.5f, -2);
    Vector2 l = Vector2::Lerp(V2(0, 0), V2(4, -8), 0.5f);
    EXPECT_EQ(l.x, 2.0f);
    EXPECT_EQ(l.y, -4.0f);
    EXPECT_TRUE(Vector4::Lerp(Vector4::get_zero(), Vector4::get_one(), 3.0f).Equals(Vector4::get_one()));

    Vector3 target{0.1f, 0.2f, 0.3f};
    ExpectExactly(Vector3::MoveTowards(Vector3::get_zero(), target, 100.0f), 0.1f, 0.2f, 0.3f, "within reach");
    ExpectExactly(Vector3::MoveTowards(target, target, 0.0f), 0.1f, 0.2f, 0.3f, "already there");
    ExpectExactly(Vector3::MoveTowards(Vector3::get_zero(), V3(10, 0, 0), 3.0f), 3, 0, 0);
    ExpectExactly(Vector3::MoveTowards(Vector3::get_zero(), V3(0, 0, 10), -1.0f), 0, 0, -1, "negative step");
}

TEST(ManagedVector, ClampMagnitudeAndProjections)
{
    ExpectExactly(Vector3::ClampMagnitude(V3(3, 4, 0), 10.0f), 3, 4, 0);
    ExpectExactly(Vector3::ClampMagnitude(V3(3, 4, 0), 2.5f), 1.5f, 2, 0);
    ExpectExactly(Vector3::ClampMagnitude(V3(1e-3f, 0, 0), 0.0f), 0, 0, 0);

    ExpectExactly(Vector3::Project(V3(1, 2, 3), Vector3::get_zero()), 0, 0, 0);
    ExpectExactly(Vector3::Project(V3(1, 2, 3), V3(0, 2, 0)), 0, 2, 0);
    ExpectExactly(Vector3::ProjectOnPlane(V3(1, 2, 3), V3(0, 2, 0)), 1, 0, 3);
    // A normal whose squared length is below the smallest normal float counts as none.
    ExpectExactly(Vector3::Project(V3(1, 2, 3), V3(1e-20f, 0, 0)), 0, 0, 0);
}

TEST(ManagedVector, AnglesStayWithinZeroTo180)
{
    EXPECT_EQ(Vector3::Angle(Vector3::get_zero(), V3(1, 2, 3)), 0.0f);
    EXPECT_EQ(Vector3::Angle(V3(1, 0, 0), V3(-1, 0, 0)), 180.0f);
    EXPECT_EQ(Vector3::Angle(V3(1, 0, 0), V3(0, 0, 5)), 90.0f);
    // Rounding pushes these cosines to 1.00000012 and -1.00000012; the clamp keeps the angle exact, never NaN.
    Vector3 parallel = V3(0x1.c0ebeep-5f, -0x1.47ae2p-3f, 0x1.333334p-2f);
    EXPECT_GT(Vector3::Dot(parallel, parallel * 2.5f) / Mathf::Sqrt(parallel.get_sqrMagnitude() * (parallel * 2.5f).get_sqrMagnitude()), 1.0f);
    EXPECT_EQ(Vector3::Angle(parallel, parallel * 2.5f), 0.0f);
    Vector3 opposite = V3(0x1.189374p-3f, 0x1.066666p+2f, 0x1.333334p-2f);
    EXPECT_LT(Vector3::Dot(opposite, opposite * -3.0f) / Mathf::Sqrt(opposite.get_sqrMagnitude() * (opposite * -3.0f).get_sqrMagnitude()), -1.0f);
    EXPECT_EQ(Vector3::Angle(opposite, opposite * -3.0f), 180.0f);
    EXPECT_EQ(Vector2::Angle(V2(2, 0), V2(0, 3)), 90.0f);

    EXPECT_EQ(Vector2::SignedAngle(V2(1, 0), V2(0, 1)), 90.0f);
    EXPECT_EQ(Vector2::SignedAngle(V2(0, 1), V2(1, 0)), -90.0f);
    EXPECT_EQ(Vector2::SignedAngle(V2(1, 0), V2(-1, 0)), 180.0f);
    EXPECT_EQ(Vector2::SignedAngle(V2(1, 0), V2(4, 0)), 0.0f);
}

TEST(ManagedVector, ToleranceEqualityAgainstExactEquality)
{
    Vector3 a{1, 2, 3}, b{1, 2, 3.000005f};
    EXPECT_TRUE(Vector3::op_Equality(a, b));
    EXPECT_FALSE(Vector3::op_Inequality(a, b));
    EXPECT_FALSE(a.Equals(b));
    EXPECT_FALSE(Vector3::op_Equality(a, V3(1, 2, 3.00002f)));
    EXPECT_TRUE(Vector2::op_Equality(V2(1, 2), V2(1.000005f, 2)));
    EXPECT_TRUE(Vector4::op_Inequality(V4(1, 2, 3, 4), V4(1, 2, 3, 4.0001f)));

    Vector3 nan{kNaN, 0, 0};
    EXPECT_FALSE(Vector3::op_Equality(nan, nan));
    EXPECT_TRUE(Vector3::op_Inequality(nan, nan));
    EXPECT_TRUE(nan.Equals(nan));
    EXPECT_TRUE(V2(kNaN, 1).Equals(V2(kNaN, 1)));
    EXPECT_TRUE(V3(0, 0, 0).Equals(V3(-0.0f, -0.0f, -0.0f)));
}

TEST(ManagedVector, HashesFromComponentBits)
{
    // h(1) = 0x3F800000, h(2) << 2 = 0 (shifted out), h(3) >> 2 = 0x10100000.
    EXPECT_EQ(V3(1, 2, 3).GetHashCode(), int32_t(0x2F900000));
    // h(1.5) << 2 = 0xFF000000.
    EXPECT_EQ(V2(1, 1.5f).GetHashCode(), int32_t(0xC0800000));
    // h(-1) = 0xBF800000, shifted right arithmetically: 0xDFC00000.
    EXPECT_EQ(V4(1, 2, 3, -1).GetHashCode(), int32_t(0xF0500000));
    EXPECT_EQ(V3(0, 0, 0).GetHashCode(), V3(-0.0f, -0.0f, -0.0f).GetHashCode());
}

TEST(ManagedVector, BoxedVectorsCompareHashAndPrintAsTheirType)
{
    Vector2 two{1, -2.5f};
    vexrt::Object* boxedTwo = vexrt::Box(two);
    EXPECT_TRUE(two.Equals(boxedTwo));
    EXPECT_FALSE(two.Equals(static_cast<vexrt::Object*>(nullptr)));
    EXPECT_FALSE(two.Equals(vexrt::Box(V3(1, -2.5f, 0))));
    EXPECT_FALSE(V3(1, 2, 3).Equals(vexrt::Box(V4(1, 2, 3, 0))));
    EXPECT_FALSE(V4(1, 2, 3, 0).Equals(vexrt::Box(1.0f)));

    vexrt::Object* nan1 = vexrt::Box(V3(kNaN, 1, 2));
    vexrt::Object* nan2 = vexrt::Box(V3(kNaN, 1, 2));
    EXPECT_TRUE(nan1->Equals(nan2));
    EXPECT_TRUE(vexrt::Box(V3(0, 0, 0))->Equals(vexrt::Box(V3(-0.0f, 0, 0))));
    EXPECT_EQ(vexrt::Box(V3(1, 2, 3))->GetHashCode(), int32_t(0x2F900000));

    EXPECT_EQ(Utf8(two.ToString()), "(1.0, -2.5)");
    EXPECT_EQ(Utf8(boxedTwo->ToString()), "(1.0, -2.5)");
    EXPECT_EQ(Utf8(V3(0.25f, 100, -3).ToString()), "(0.3, 100.0, -3.0)");
    EXPECT_EQ(Utf8(V4(1, 2, 3, 4).ToString()), "(1.0, 2.0, 3.0, 4.0)");
}

TEST(ManagedVector, StaticValues)
{
    ExpectExactly(Vector3::get_forward(), 0, 0, 1);
    ExpectExactly(Vector3::get_back(), 0, 0, -1);
    ExpectExactly(Vector3::get_left(), -1, 0, 0);
    ExpectExactly(Vector3::get_down(), 0, -1, 0);
    EXPECT_TRUE(Vector2::get_up().Equals(V2(0, 1)));
    EXPECT_TRUE(Vector2::get_right().Equals(V2(1, 0)));
    EXPECT_TRUE(Vector2::get_left().Equals(V2(-1, 0)));
    EXPECT_TRUE(Vector4::get_one().Equals(V4(1, 1, 1, 1)));
    EXPECT_EQ(Vector3::positiveInfinityVector.y, INFINITY);
    EXPECT_EQ(Vector2::negativeInfinityVector.x, -INFINITY);

    // The statics are fields of the managed type, found by name as reflection finds them.
    const vexrt::FieldInfo* forward = vexrt::FindField(vexrt::ClassOf<Vector3>(), "forwardVector");
    ASSERT_NE(forward, nullptr);
    ASSERT_NE(forward->staticAddress, nullptr);
    ExpectExactly(*static_cast<const Vector3*>(forward->staticAddress), 0, 0, 1);
    EXPECT_EQ(forward->type.klass, vexrt::ClassOf<Vector3>());
    EXPECT_NE(vexrt::FindField(vexrt::ClassOf<Vector4>(), "negativeInfinityVector"), nullptr);
}

TEST(ManagedVector, SlerpGoesThroughTheEngineWithTClamped)
{
    vexrt::RegisterInternalCall("VexalEngine.Vector3::Slerp_Injected", &Vector3Bindings::Slerp_Injected);
    Vector3 half = Vector3::Slerp(V3(1, 0, 0), V3(0, 1, 0), 0.5f);
    EXPECT_NEAR(half.x, 0.70710678f, 1e-6f);
    EXPECT_NEAR(half.y, 0.70710678f, 1e-6f);
    EXPECT_NEAR(half.z, 0.0f, 1e-6f);
    Vector3 past = Vector3::Slerp(V3(2, 0, 0), V3(0, 2, 0), 3.0f);
    EXPECT_NEAR(past.x, 0.0f, 1e-6f);
    EXPECT_NEAR(past.y, 2.0f, 1e-6f);
}

TEST(ManagedVector, ManagedCallsReachTheMembers)
{
    // Through the metadata as scripts call them: statics take their arguments by address.
    const vexrt::MethodInfo* cross = vexrt::FindMethod(vexrt::ClassOf<Vector3>(), "Cross", 2);
    ASSERT_NE(cross, nullptr);
    Vector3 a{1, 0, 0}, b{0, 1, 0};
    void* args[] = {&a, &b};
    vexrt::Exception* exc = nullptr;
    vexrt::Object* result = vexrt::InvokeMethod(cross, nullptr, args, &exc);
    ASSERT_EQ(exc, nullptr);
    ExpectExactly(vexrt::UnboxAs<Vector3>(result), 0, 0, 1);

    const vexrt::MethodInfo* getItem = vexrt::FindMethod(vexrt::ClassOf<Vector2>(), "get_Item", 1);
    ASSERT_NE(getItem, nullptr);
    vexrt::Object* boxed = vexrt::Box(V2(3, 4));
    int32_t index = 1;
    void* indexArgs[] = {&index};
    EXPECT_EQ(vexrt::UnboxAs<float>(vexrt::InvokeMethod(getItem, boxed, indexArgs, &exc)), 4.0f);
    index = 5;
    vexrt::InvokeMethod(getItem, boxed, indexArgs, &exc);
    EXPECT_EQ(ExceptionClass(exc), "System.IndexOutOfRangeException");
}
} // namespace
