#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/Export/MathBindings.h"
#include "Tests/Fixtures/BindingsTestAssembly.h"
#include "Tests/Fixtures/BindingsTestSupport.h"
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Utilities/Crc32.h"

namespace
{
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// v rotated by the unit quaternion q.
Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    Vector3f u(q.x, q.y, q.z);
    Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

TEST(MathBindings, ColourSpaceConversionsByRange)
{
    struct Case
    {
        float in, toLinear, toGamma;
    };
    const Case cases[] = {
        {-0.5f, -0.5f / 12.92f, 0.0f},
        {0.0f, 0.0f, 0.0f},
        {0.002f, 0.002f / 12.92f, 0.002f * 12.92f},
        {0.5f, std::pow((0.5f + 0.055f) / 1.055f, 2.4f), 1.055f * std::pow(0.5f, 0.4166667f) - 0.055f},
        {1.0f, 1.0f, 1.0f},
        {2.0f, std::pow(2.0f, 2.2f), std::pow(2.0f, 0.45454547f)},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(SameBits(MathfBindings::GammaToLinearSpace(c.in), c.toLinear)) << c.in;
        EXPECT_TRUE(SameBits(MathfBindings::LinearToGammaSpace(c.in), c.toGamma)) << c.in;
    }
    EXPECT_TRUE(std::isnan(MathfBindings::GammaToLinearSpace(NAN)));
    EXPECT_TRUE(std::isnan(MathfBindings::LinearToGammaSpace(NAN)));
}

TEST(MathBindings, RotationsAtTheirThresholds)
{
    Quaternionf q(1, 2, 3, 4), r;
    QuaternionBindings::Inverse_Injected(&q, &r); // the conjugate, not divided by the squared length
    EXPECT_EQ(r.x, -1.0f);
    EXPECT_EQ(r.y, -2.0f);
    EXPECT_EQ(r.z, -3.0f);
    EXPECT_EQ(r.w, 4.0f);

    Vector3f zero(0, 0, 0), up(0, 1, 0);
    QuaternionBindings::AngleAxis_Injected(90.0f, &zero, &r);
    EXPECT_EQ(r.w, 1.0f);
    EXPECT_EQ(r.x, 0.0f);
    Vector3f longY(0, 5, 0);
    QuaternionBindings::AngleAxis_Injected(180.0f, &longY, &r);
    EXPECT_NEAR(r.y, 1.0f, 1e-6f); // the axis is normalised
    EXPECT_NEAR(r.w, 0.0f, 1e-6f);

    {
        CapturedBindingLog log;
        r = Quaternionf(0.5f, 0.5f, 0.5f, 0.5f);
        QuaternionBindings::LookRotation_Injected(&zero, &up, &r);
        EXPECT_EQ(log.Count("Look rotation viewing vector is zero"), 1);
        EXPECT_EQ(r.w, 1.0f);
    }
    // Forward parallel to up: no look rotation, so the from-to rotation of z onto forward.
    QuaternionBindings::LookRotation_Injected(&longY, &up, &r);
    Vector3f z(0, 0, 1), expectedForward = Rotate(r, z);
    EXPECT_NEAR(expectedForward.y, 1.0f, 1e-5f);

    Quaternionf nothing(0, 0, 0, 0);
    Vector3f euler(9, 9, 9);
    QuaternionBindings::Internal_ToEulerRad_Injected(&nothing, &euler);
    EXPECT_EQ(euler.x, 0.0f);
    EXPECT_EQ(euler.y, 0.0f);
    EXPECT_EQ(euler.z, 0.0f);

    // Slerp parameters outside [0, 1] are clamped.
    Quaternionf a, b(0, 0.70710677f, 0, 0.70710677f), at2, at1, atMinus1;
    QuaternionBindings::Slerp_Injected(&a, &b, 2.0f, &at2);
    QuaternionBindings::Slerp_Injected(&a, &b, 1.0f, &at1);
    QuaternionBindings::Slerp_Injected(&a, &b, -1.0f, &atMinus1);
    EXPECT_EQ(std::memcmp(&at2, &at1, sizeof(Quaternionf)), 0);
    EXPECT_EQ(atMinus1.w, 1.0f);
    Vector3f va(1, 0, 0), vb(0, 1, 0), v2, v1;
    Vector3Bindings::Slerp_Injected(&va, &vb, 2.0f, &v2);
    Vector3Bindings::Slerp_Injected(&va, &vb, 1.0f, &v1);
    EXPECT_EQ(std::memcmp(&v2, &v1, sizeof(Vector3f)), 0);
}

TEST(MathBindings, SingularMatrixIsCopiedOutAnyway)
{
    Matrix4x4f singular;
    std::memset(&singular, 0, sizeof(singular));
    Matrix4x4f out;
    std::memset(&out, 0x7f, sizeof(out));
    Matrix4x4Bindings::Inverse_Injected(&singular, &out);
    Matrix4x4f expected = singular;
    InvertMatrixGeneral(singular, expected);
    EXPECT_EQ(std::memcmp(&out, &expected, sizeof(out)), 0);
}

TEST(MathBindings, RandomCallsStepTheGlobalGeneratorAsSpecified)
{
    if (!GetGlobalRand())
        CreateGlobalRand(); // the player creates it at start-up
    Rand& global = *GetGlobalRand();
    Rand saved = global;
    global.x = 1;
    global.y = 2;
    global.z = 3;
    global.w = 4;
    // One step by hand: t = x ^ (x << 11) = 2049; t ^= t >> 8 -> 2057; w = t ^ w ^ (w >> 19) = 2061.
    float f = float(2061u & 0x7FFFFFu) * 1.1920930e-07f;
    EXPECT_TRUE(SameBits(RandomBindings::Range(0.0f, 1.0f), 1.0f - f));
    EXPECT_EQ(global.w, 2061u);

    global.x = 0x7FFFFFFF;
    global.y = global.z = global.w = 0x7FFFFF;
    for (int i = 0; i < 1000; ++i)
    {
        float value = RandomBindings::get_value();
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 1.0f);
    }
    Vector2f circle;
    RandomBindings::GetRandomUnitCircle(&circle);
    EXPECT_LE(circle.x * circle.x + circle.y * circle.y, 1.0f + 1e-6f);
    int32_t n = RandomBindings::RandomRangeInt(10, 3);
    EXPECT_GE(n, 3);
    EXPECT_LT(n, 10);
    global = saved;
}

TEST(MathBindings, PropertyNamesAndLowLevelUtilities)
{
    GetBindingsTestMonoManager();
    int32_t id = 99;
    PropertyNameUtilsBindings::PropertyNameFromString_Injected(nullptr, &id);
    EXPECT_EQ(id, 0);
    PropertyNameUtilsBindings::PropertyNameFromString_Injected(ScriptingStringFromUTF8(""), &id);
    EXPECT_EQ(id, 0);
    // Standard CRC-32 of "123456789".
    PropertyNameUtilsBindings::PropertyNameFromString_Injected(ScriptingStringFromUTF8("123456789"), &id);
    EXPECT_EQ(uint32_t(id), 0xCBF43926u);
    // Not ASCII: the UTF-8 bytes C3 A9 of "é" are hashed.
    PropertyNameUtilsBindings::PropertyNameFromString_Injected(ScriptingStringFromUTF8("\xC3\xA9"), &id);
    const uint8_t utf8[] = {0xC3, 0xA9};
    EXPECT_EQ(uint32_t(id), ComputeCrc32(utf8, 2));

    auto keyframeType = reinterpret_cast<ScriptingObjectPtr>(vexrt::TypeObjectOf(vexrt::ClassOf<bindingtests::Keyframe>()));
    EXPECT_EQ(UnsafeUtilityBindings::SizeOf(keyframeType), 28);
    auto intType = reinterpret_cast<ScriptingObjectPtr>(vexrt::TypeObjectOf(vexrt::ClassOf<int32_t>()));
    EXPECT_EQ(UnsafeUtilityBindings::SizeOf(intType), 4);
    EXPECT_EQ(UnsafeUtilityBindings::IsBlittable(intType), 1);
    auto stringType = reinterpret_cast<ScriptingObjectPtr>(vexrt::TypeObjectOf(vexrt::ClassOf<vexrt::String>()));
    EXPECT_EQ(UnsafeUtilityBindings::IsBlittable(stringType), 0);
    EXPECT_EQ(UnsafeUtilityBindings::SizeOf(nullptr), 0);

    auto* list = vexrt::List<int32_t>::Create(4);
    list->Add(5);
    ScriptingArrayPtr items = NoAllocHelpersBindings::ExtractArrayFromList(list);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(ScriptingArrayElementPtr(items, 0, 4)), 5);
    EXPECT_EQ(NoAllocHelpersBindings::ExtractArrayFromList(nullptr), nullptr);
}
} // namespace
