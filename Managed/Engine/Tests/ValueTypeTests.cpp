#include <cmath>
#include <cstring>
#include <vector>
#include <gtest/gtest.h>
#include "Managed/Engine/ValueTypes.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

using namespace managedtests;
using namespace VexalEngine;

namespace
{
const float kNaN = std::nanf("");

void ExpectVector(Vector3 v, float x, float y, float z, const char* what)
{
    EXPECT_EQ(v.x, x) << what;
    EXPECT_EQ(v.y, y) << what;
    EXPECT_EQ(v.z, z) << what;
}
void ExpectColor(Color c, float r, float g, float b, float a, const char* what)
{
    EXPECT_EQ(c.r, r) << what;
    EXPECT_EQ(c.g, g) << what;
    EXPECT_EQ(c.b, b) << what;
    EXPECT_EQ(c.a, a) << what;
}

TEST(BoundsTest, CentreAndSizeGiveExtentsMinAndMax)
{
    Bounds b = Bounds::Make({1, 2, 3}, {2, 4, 6});
    ExpectVector(b.get_extents(), 1, 2, 3, "extents");
    ExpectVector(b.get_min(), 0, 0, 0, "min");
    ExpectVector(b.get_max(), 2, 4, 6, "max");
    ExpectVector(b.get_size(), 2, 4, 6, "size");
    b.set_size({1, 1, 1});
    ExpectVector(b.get_extents(), 0.5f, 0.5f, 0.5f, "after set_size");
    b.SetMinMax({-1, 0, 2}, {3, 1, 2});
    ExpectVector(b.get_center(), 1, 0.5f, 2, "SetMinMax centre");
    ExpectVector(b.get_extents(), 2, 0.5f, 0, "SetMinMax extents");
}

TEST(BoundsTest, GrowingToIncludeInsidePointsAndContainingBoxes)
{
    Bounds b = Bounds::Make({1, 2, 3}, {2, 4, 6});
    b.GrowToInclude(Vector3{1, 1, 1});
    EXPECT_TRUE(b.Equals(Bounds::Make({1, 2, 3}, {2, 4, 6})));
    b.GrowToInclude(Vector3{-2, 2, 7});
    ExpectVector(b.get_min(), -2, 0, 0, "grown min");
    ExpectVector(b.get_max(), 2, 4, 7, "grown max");

    Bounds big = Bounds::Make({0, 0, 0}, {20, 20, 20});
    b.GrowToInclude(big);
    EXPECT_TRUE(b.Equals(big));

    // A NaN point wins every comparison it takes part in.
    b.GrowToInclude(Vector3{kNaN, 0, 0});
    EXPECT_TRUE(std::isnan(b.get_center().x));
    EXPECT_EQ(b.get_extents().y, 10.0f);
}

TEST(BoundsTest, OperatorEqualityIsApproximateAndEqualsIsExact)
{
    Bounds a = Bounds::Make({1, 2, 3}, {2, 4, 6});
    Bounds b = Bounds::Make({1, 2.000001f, 3}, {2, 4, 6});
    EXPECT_TRUE(Bounds::op_Equality(a, b));
    EXPECT_FALSE(a.Equals(b));
    EXPECT_TRUE(Bounds::op_Inequality(a, Bounds::Make({1, 2.1f, 3}, {2, 4, 6})));
    Bounds n = Bounds::Make({kNaN, 0, 0}, {0, 0, 0});
    EXPECT_TRUE(n.Equals(n));
}

TEST(BoundsTest, HashesCombineTheVectorHashes)
{
    // hash(1.0f) = 0x3F800000; y is shifted left by 2, z right by 2, extents left by 2.
    EXPECT_EQ(Bounds::Make({1, 0, 0}, {0, 0, 0}).GetHashCode(), 0x3F800000);
    EXPECT_EQ(Bounds::Make({0, 1, 0}, {0, 0, 4}).GetHashCode(), int32_t(0xFE000000u ^ 0x40000000u));
    EXPECT_EQ(Bounds::Make({-0.0f, 0, 0}, {0, 0, 0}).GetHashCode(), 0);
    EXPECT_EQ(Color::Make(0, 0, 0, 1).GetHashCode(), 0x1FC00000);
}

TEST(ColorTest, ArithmeticWorksOnAllFourChannels)
{
    Color x = Color::Make(0.5f, 0.25f, 1, 0.5f), y = Color::Make(0.25f, 0.25f, 0.5f, 0.25f);
    ExpectColor(x + y, 0.75f, 0.5f, 1.5f, 0.75f, "sum");
    ExpectColor(x - y, 0.25f, 0, 0.5f, 0.25f, "difference");
    ExpectColor(x * y, 0.125f, 0.0625f, 0.5f, 0.125f, "product");
    ExpectColor(x * 2.0f, 1, 0.5f, 2, 1, "scaled");
    ExpectColor(Color::Make(0.1f, 0.2f, 0.3f), 0.1f, 0.2f, 0.3f, 1, "three-channel constructor");
}

TEST(ColorTest, LerpClampsItsParameter)
{
    Color a = Color::Make(0, 0, 0, 0), b = Color::Make(1, 0.5f, 0.25f, 1);
    ExpectColor(Color::Lerp(a, b, -1), 0, 0, 0, 0, "t=-1");
    ExpectColor(Color::Lerp(a, b, 2), 1, 0.5f, 0.25f, 1, "t=2");
    ExpectColor(Color::Lerp(a, b, 0.5f), 0.5f, 0.25f, 0.125f, 0.5f, "t=0.5");
}

TEST(ColorTest, EqualityConversionsAndComponents)
{
    Color a = Color::Make(0, 0, 0, 0), b = Color::Make(0, 0, 0, 0.000001f);
    EXPECT_TRUE(Color::op_Equality(a, b));
    EXPECT_FALSE(a.Equals(b));
    EXPECT_TRUE(Color::op_Inequality(a, Color::Make(0, 0, 0.1f, 0)));
    Color round = Color::FromVector4(Color::ToVector4(Color::Make(0.1f, -2, 7, kNaN)));
    EXPECT_EQ(round.r, 0.1f);
    EXPECT_EQ(round.g, -2.0f);
    EXPECT_EQ(round.b, 7.0f);
    EXPECT_TRUE(std::isnan(round.a));
    EXPECT_EQ(Color::Make(0.2f, 0.4f, 0.3f, 0.9f).get_maxColorComponent(), 0.4f);
    ExpectColor(Color::get_yellow(), 1, 0.921568632f, 0.0156862754f, 1, "yellow");
    ExpectColor(Color::get_grey(), 0.5f, 0.5f, 0.5f, 1, "grey");
    ExpectColor(Color::get_clear(), 0, 0, 0, 0, "clear");
}

TEST(ColorTest, ColourSpaceConversionsLeaveAlphaAlone)
{
    InstallFakeNatives(); // the fakes square for linear and halve for gamma
    ExpectColor(Color::Make(0.5f, 1, 0, 0.3f).get_linear(), 0.25f, 1, 0, 0.3f, "linear");
    ExpectColor(Color::Make(0.5f, 1, 0, 0.3f).get_gamma(), 0.25f, 0.5f, 0, 0.3f, "gamma");
    Journal().clear();
}

TEST(ColorTest, ByteColoursTruncateAndConvertBack)
{
    Color32 c = Color32::FromColor(Color::Make(1.0f, 0.5f, -0.2f, 2.0f));
    EXPECT_EQ(int(c.r), 255);
    EXPECT_EQ(int(c.g), 127);
    EXPECT_EQ(int(c.b), 0);
    EXPECT_EQ(int(c.a), 255);
    Color32 d = Color32::FromColor(Color::Make(0.999f, kNaN, 0.0039f, 0.004f));
    EXPECT_EQ(int(d.r), 254);
    EXPECT_EQ(int(d.g), 0);
    EXPECT_EQ(int(d.b), 0);
    EXPECT_EQ(int(d.a), 1);
    ExpectColor(Color32::ToColor(Color32{255, 0, 51, 128}), 1, 0, 0.2f, 0.50196078431f, "from bytes");
}

TEST(ColorTest, TextForms)
{
    EXPECT_EQ(Utf8(Color::get_red().ToString()), "RGBA(1.000, 0.000, 0.000, 1.000)");
    EXPECT_EQ(Utf8((Color32{1, 2, 3, 255}).ToString()), "RGBA(1, 2, 3, 255)");
    EXPECT_EQ(Utf8(Bounds::Make({1, 2, 3}, {2, 4, 6}).ToString()), "Center: (1.0, 2.0, 3.0), Extents: (1.0, 2.0, 3.0)");
}

// Reflection finds each operation under its managed name and signature, wired to the right code.
TEST(ValueTypeReflectionTest, OperationsAreDescribedUnderTheirManagedNames)
{
    using vexrt::ClassOf;
    vexrt::Class* const f = ClassOf<float>();
    vexrt::Class* const v3 = ClassOf<Vector3>();
    vexrt::Class* const v4 = ClassOf<Vector4>();
    vexrt::Class* const col = ClassOf<Color>();
    vexrt::Class* const c32 = ClassOf<Color32>();
    vexrt::Class* const box = ClassOf<Bounds>();
    vexrt::Class* const u8 = ClassOf<uint8_t>();
    vexrt::Class* const obj = ClassOf<vexrt::Object*>();
    vexrt::Class* const none = ClassOf<void>();
    vexrt::Class* const yes = ClassOf<bool>();
    struct Row
    {
        vexrt::Class* klass;
        const char* name;
        std::vector<vexrt::Class*> params;
        vexrt::Class* result;
    };
    const Row rows[] = {
        {col, ".ctor", {f, f, f, f}, none},
        {col, ".ctor", {f, f, f}, none},
        {col, "op_Addition", {col, col}, col},
        {col, "op_Subtraction", {col, col}, col},
        {col, "op_Multiply", {col, col}, col},
        {col, "op_Multiply", {col, f}, col},
        {col, "op_Implicit", {col}, v4},
        {col, "op_Implicit", {v4}, col},
        {col, "Equals", {obj}, yes},
        {col, "Equals", {col}, yes},
        {col, "get_red", {}, col},
        {col, "get_clear", {}, col},
        {c32, ".ctor", {u8, u8, u8, u8}, none},
        {c32, "op_Implicit", {col}, c32},
        {c32, "op_Implicit", {c32}, col},
        {box, ".ctor", {v3, v3}, none},
        {box, "get_center", {}, v3},
        {box, "set_center", {v3}, none},
        {box, "get_extents", {}, v3},
        {box, "get_size", {}, v3},
        {box, "set_size", {v3}, none},
        {box, "get_min", {}, v3},
        {box, "get_max", {}, v3},
        {box, "SetMinMax", {v3, v3}, none},
        {box, "GrowToInclude", {v3}, none},
        {box, "GrowToInclude", {box}, none},
        {box, "Equals", {obj}, yes},
        {box, "Equals", {box}, yes},
    };
    auto find = [](const Row& row) -> const vexrt::MethodInfo* {
        for (uint32_t i = 0; i < row.klass->methodCount; ++i)
        {
            const vexrt::MethodInfo& m = row.klass->methods[i];
            if (std::strcmp(m.name, row.name) != 0 || m.paramCount != row.params.size() || m.returnType.klass != row.result)
                continue;
            bool same = true;
            for (size_t p = 0; p < row.params.size(); ++p)
                same = same && m.params[p].klass == row.params[p];
            if (same)
                return &m;
        }
        return nullptr;
    };
    for (const Row& row : rows)
        EXPECT_NE(find(row), nullptr) << row.klass->name << "." << row.name << " with " << row.params.size() << " parameters";

    vexrt::Exception* raised = nullptr;
    Color x = Color::Make(0.5f, 0.25f, 1, 0.5f), y = Color::Make(0.25f, 0.25f, 0.5f, 0.25f), sum{};
    void* sumArgs[] = {&x, &y};
    vexrt::InvokeMethod(find(rows[2]), nullptr, sumArgs, &raised, &sum);
    ExpectColor(sum, 0.75f, 0.5f, 1.5f, 0.75f, "op_Addition through reflection");

    Color half = Color::Make(1.0f, 0.5f, -0.2f, 2.0f);
    Color32 bytes{};
    void* toBytesArgs[] = {&half};
    vexrt::InvokeMethod(find(rows[13]), nullptr, toBytesArgs, &raised, &bytes);
    EXPECT_EQ(int(bytes.g), 127);
    EXPECT_EQ(int(bytes.a), 255);

    Bounds b{};
    Vector3 centre{1, 2, 3}, size{2, 4, 6}, low{};
    void* ctorArgs[] = {&centre, &size};
    vexrt::InvokeMethod(find(rows[15]), &b, ctorArgs, &raised);
    vexrt::InvokeMethod(find(rows[21]), &b, nullptr, &raised, &low);
    ExpectVector(low, 0, 0, 0, "get_min through reflection");
    EXPECT_EQ(raised, nullptr);

    vexrt::Object* boxed = vexrt::Box(b);
    EXPECT_TRUE(b.Equals(boxed));
    EXPECT_FALSE(b.Equals(vexrt::Box(Bounds::Make({1, 2, 3}, {2, 4, 7}))));
    EXPECT_FALSE(Color::get_red().Equals(boxed)); // a box of another type
    EXPECT_TRUE(Color::get_red().Equals(vexrt::Box(Color::Make(1, 0, 0))));
}

TEST(KeyframeTest, ConstructorsZeroWhatTheyDoNotSet)
{
    VexalEngine::Keyframe a = VexalEngine::Keyframe::Make(1, 2);
    EXPECT_EQ(a.m_Time, 1.0f);
    EXPECT_EQ(a.m_Value, 2.0f);
    EXPECT_EQ(a.m_InTangent, 0.0f);
    EXPECT_EQ(a.m_OutTangent, 0.0f);
    EXPECT_EQ(a.m_WeightedMode, 0);
    EXPECT_EQ(a.m_InWeight, 0.0f);
    EXPECT_EQ(a.m_OutWeight, 0.0f);
    VexalEngine::Keyframe b = VexalEngine::Keyframe::Make(1, 2, 3, 4);
    EXPECT_EQ(b.m_InTangent, 3.0f);
    EXPECT_EQ(b.m_OutTangent, 4.0f);
    EXPECT_EQ(b.m_InWeight, 0.0f);
}

TEST(KeyframeTest, ScriptsReachEveryPropertyAndTheOldTangentModeReadsZero)
{
    for (const char* name : {".ctor", "get_time", "set_time", "get_value", "set_value", "get_inTangent", "set_inTangent", "get_outTangent", "set_outTangent",
                             "get_weightedMode", "set_weightedMode", "get_tangentMode", "set_tangentMode"})
        EXPECT_NE(vexrt::FindMethod(vexrt::ClassOf<VexalEngine::Keyframe>(), name), nullptr) << name;
    VexalEngine::Keyframe key{};
    key.Ctor(1, 2, 3, 4);
    key.set_time(5);
    key.set_outTangent(6);
    key.set_weightedMode(3);
    key.set_tangentMode(7);
    EXPECT_EQ(key.get_time(), 5.0f);
    EXPECT_EQ(key.get_value(), 2.0f);
    EXPECT_EQ(key.get_inTangent(), 3.0f);
    EXPECT_EQ(key.get_outTangent(), 6.0f);
    EXPECT_EQ(key.get_weightedMode(), 3);
    EXPECT_EQ(key.get_tangentMode(), 0);
    EXPECT_EQ(key.m_InWeight, 0.0f); // the ignored write lands nowhere
    EXPECT_EQ(key.m_OutWeight, 0.0f);
}

TEST(MathfTest, ClampAndMaxWithNaN)
{
    EXPECT_EQ(Mathf::Clamp01(-0.5f), 0.0f);
    EXPECT_EQ(Mathf::Clamp01(1.5f), 1.0f);
    EXPECT_EQ(Mathf::Clamp01(0.25f), 0.25f);
    EXPECT_TRUE(std::isnan(Mathf::Clamp01(kNaN)));
    EXPECT_EQ(Mathf::Max(kNaN, 1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(Mathf::Max(1.0f, kNaN)));
}
} // namespace
