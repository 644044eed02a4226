#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/CurvePreparation.h"
#include "Runtime/Math/Gradient.h"

namespace
{
Gradient RedToBlue(int32_t mode)
{
    Gradient g;
    const GradientColorKey keys[] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    g.SetColorKeys(keys, 2);
    g.m_Mode = mode;
    return g;
}
} // namespace

TEST(Color, ConversionsBetweenFloatAndBytes)
{
    const ColorRGBA32 c = ColorRGBA::FromColorRGBAf(ColorRGBAf(-1.0f, 0.5f, 2.0f, 0.2f));
    EXPECT_EQ(c, ColorRGBA32(0, 128, 255, 51));
    EXPECT_EQ(c.GetUInt32(), 0x33FF8000u);
    EXPECT_EQ(ColorRGBA32::FromUInt32(0x33FF8000u), c);
    EXPECT_FLOAT_EQ(ColorRGBA::ToColorRGBAf(ColorRGBA32(255, 0, 51, 255)).b, 0.2f);
    EXPECT_EQ(ColorRGBA::FromColorRGBAf(ColorRGBAf(1.2f, -0.3f, 0.5f, std::nanf(""))), ColorRGBA32(255, 0, 128, 0));
}

TEST(Color, TemperatureToRGB)
{
    const struct
    {
        float kelvin, r, g, b;
    } cases[] = {{6500, 1.0f, 0.9434f, 0.9828f}, {10000, 0.6029f, 0.7101f, 1.0f}, {1000, 1.0f, 0.0416f, 0.0033f}, {200, 1.0f, 0.0416f, 0.0033f}};
    for (const auto& c : cases)
    {
        const ColorRGBAf color = ColorTemperatureToRGB(c.kelvin);
        EXPECT_NEAR(color.r, c.r, 1e-3f) << c.kelvin;
        EXPECT_NEAR(color.g, c.g, 1e-3f) << c.kelvin;
        EXPECT_NEAR(color.b, c.b, 1e-3f) << c.kelvin;
        EXPECT_EQ(color.a, 1.0f);
    }
    const ColorRGBAf hot = ColorTemperatureToRGB(90000);
    const ColorRGBAf cap = ColorTemperatureToRGB(40000);
    EXPECT_EQ(hot, cap);

    // 6570 K is the boundary: green takes its upper formula there, blue still its lower one.
    const double x = 6.57, x2 = x * x;
    const ColorRGBAf edge = ColorTemperatureToRGB(6570);
    EXPECT_NEAR(edge.g, (734.616 * x + 1370.38 + 0.689955 * x2) / (1699.87 * x - 4625.69), 1e-4);
    EXPECT_NEAR(edge.b, (-523.53 * x + 348.963 + 183.62 * x2) / (-214.52 * x + 2848.82 + 78.8614 * x2), 1e-4);
}

TEST(Color, ParseHtmlColor)
{
    const struct
    {
        const char* text;
        bool ok;
        ColorRGBA32 color;
    } cases[] = {
        {"#FFF", true, {255, 255, 255, 255}},
        {"White", true, {255, 255, 255, 255}},
        {"#1a2", true, {0x11, 0xaa, 0x22, 255}},
        {"#1a2b", true, {0x11, 0xaa, 0x22, 0xbb}},
        {"#12345678", true, {0x12, 0x34, 0x56, 0x78}},
        {"#123456", true, {0x12, 0x34, 0x56, 255}},
        {"transparent", true, {0, 0, 0, 0}},
        {"DarkBlue", true, {0, 0, 160, 255}},
        {"#FFFF0", false, {255, 255, 255, 255}},
        {"#GG0000", false, {255, 255, 255, 255}},
        {"whitee", false, {255, 255, 255, 255}},
        {"#1234567890", false, {255, 255, 255, 255}},
        {"", false, {255, 255, 255, 255}},
    };
    for (const auto& c : cases)
    {
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_EQ(ParseHtmlColor(core::string(c.text), out), c.ok) << c.text;
        EXPECT_EQ(out, c.color) << c.text;
    }
}

TEST(Color, ActiveColorSpaceSlot)
{
    ScopedSlotInstall<ActiveColorSpaceQuery> none(gActiveColorSpaceQuery, nullptr);
    EXPECT_EQ(GetActiveColorSpace(), -1);
    ScopedSlotInstall<ActiveColorSpaceQuery> linear(gActiveColorSpaceQuery, [] { return 1; });
    EXPECT_EQ(GetActiveColorSpace(), 1);
}

TEST(Gradient, DefaultAndStoredTimes)
{
    Gradient g;
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_AlphaTimes[1], 65535);
    EXPECT_EQ(g.Evaluate(0.3f), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(Gradient::TimeToStored(0.99999f), 65534);
    EXPECT_EQ(Gradient::TimeToStored(1.0f), 65535);
    EXPECT_EQ(Gradient::TimeToStored(-3.0f), 0);
}

TEST(Gradient, BlendAndFixedEvaluation)
{
    const ColorRGBAf mid = RedToBlue(kGradientModeBlend).Evaluate(0.5f);
    EXPECT_NEAR(mid.r, 0.5f, 1e-4f);
    EXPECT_EQ(mid.g, 0.0f);
    EXPECT_NEAR(mid.b, 0.5f, 1e-4f);

    Gradient fixed = RedToBlue(kGradientModeFixed);
    EXPECT_EQ(fixed.Evaluate(0.0f), ColorRGBAf(1, 0, 0, 1));
    for (float t : {0.0001f, 0.5f, 1.0f})
        EXPECT_EQ(fixed.Evaluate(t), ColorRGBAf(0, 0, 1, 1)) << t;

    ColorRGBA32 packed[4];
    const float times[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    RedToBlue(kGradientModeBlend).EvaluateColor32x4(times, packed);
    EXPECT_EQ(packed[0], ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(packed[1], ColorRGBA32(191, 0, 64, 255));
    EXPECT_EQ(packed[3], ColorRGBA32(0, 0, 255, 255));
}

TEST(Gradient, EqualTimesTakeTheSecondKey)
{
    Gradient g;
    const GradientColorKey keys[] = {{ColorRGBAf(1, 0, 0), 0.0f}, {ColorRGBAf(0, 1, 0), 0.5f}, {ColorRGBAf(0, 0, 1), 0.5f}, {ColorRGBAf(1, 1, 1), 1.0f}};
    g.SetColorKeys(keys, 4);
    EXPECT_EQ(g.Evaluate(32768.0f / 65535.0f).g, 1.0f) << "reaching the first of the pair";
    const ColorRGBAf after = g.Evaluate(0.5001f);
    EXPECT_TRUE(std::isfinite(after.b));
    EXPECT_GT(after.b, 0.99f);
}

TEST(Gradient, KeySettersSortRepairAndCut)
{
    Gradient g;
    g.m_Keys[0].a = 0.25f;
    const GradientColorKey descending[] = {{ColorRGBAf(0, 0, 1, 0.7f), 1.0f}, {ColorRGBAf(0, 1, 0), 0.5f}, {ColorRGBAf(1, 0, 0), 0.0f}};
    g.SetColorKeys(descending, 3);
    EXPECT_EQ(g.m_ColorTimes[0], 0);
    EXPECT_EQ(g.m_ColorTimes[1], 32768);
    EXPECT_EQ(g.m_Keys[0].r, 1.0f);
    EXPECT_EQ(g.m_Keys[2].b, 1.0f);
    EXPECT_EQ(g.m_Keys[0].a, 0.25f) << "alpha channel untouched by the colour setter";

    const GradientColorKey one[] = {{ColorRGBAf(0.2f, 0.3f, 0.4f), 0.6f}};
    g.m_Keys[1].a = 0.9f;
    g.SetColorKeys(one, 1);
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_Keys[1].r, 0.2f);
    EXPECT_EQ(g.m_Keys[1].g, 0.3f);
    EXPECT_EQ(g.m_Keys[1].b, 0.4f);
    EXPECT_EQ(g.m_Keys[1].a, 0.9f) << "the repair copies the colour only: entry 1's alpha is alpha key 1";
    EXPECT_EQ(g.m_ColorTimes[0], 0);
    EXPECT_EQ(g.m_ColorTimes[1], 65535);

    GradientAlphaKey many[10];
    for (int i = 0; i < 10; ++i)
        many[i] = {float(i) / 10.0f, 1.0f - float(i) / 10.0f};
    g.SetAlphaKeys(many, 10);
    EXPECT_EQ(g.m_NumAlphaKeys, 8);
    EXPECT_EQ(g.m_Keys[0].a, 0.7f) << "first eight kept, then sorted ascending";
    g.SetAlphaKeys(nullptr, 0);
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
}

TEST(Gradient, Equality)
{
    Gradient a = RedToBlue(kGradientModeBlend), b = a;
    b.m_Keys[5].r = 9.0f; // unused entry
    EXPECT_TRUE(a == b);
    b.m_Keys[1].a = 0.5f;
    EXPECT_FALSE(a == b);
}

TEST(GradientStopTable, Build)
{
    GradientStopTable table;
    GradientStopTable::Build(Gradient(), table);
    EXPECT_EQ(table.count, 3);
    EXPECT_EQ(table.times[0], 0.0f);
    EXPECT_EQ(table.times[1], 1.0f);
    EXPECT_EQ(table.times[2], 1.0f);
    EXPECT_EQ(table.times[3], 1.0f);
    EXPECT_EQ(table.inverseIntervals[0], 0.0f);
    EXPECT_EQ(table.inverseIntervals[2], 1e6f);
    EXPECT_EQ(table.colors[3], ColorRGBA32(255, 255, 255, 255));

    Gradient alphas;
    const GradientAlphaKey keys[] = {{1.0f, 0.25f}, {0.0f, 0.75f}};
    alphas.SetAlphaKeys(keys, 2);
    GradientStopTable::Build(alphas, table);
    ASSERT_EQ(table.count, 5);
    const float expected[] = {0.0f, 0.25f, 0.75f, 1.0f, 1.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(table.times[i], expected[i], 1e-5f) << i;
    EXPECT_NEAR(table.inverseIntervals[2], 2.0f, 1e-3f);
    EXPECT_EQ(table.colors[0].a, 255);
    EXPECT_EQ(table.colors[3].a, 0);

    Gradient full;
    GradientColorKey ck[8];
    GradientAlphaKey ak[8];
    for (int i = 0; i < 8; ++i)
    {
        ck[i] = {ColorRGBAf(1, 1, 1), float(2 * i) / 16.0f};
        ak[i] = {1.0f, float(2 * i + 1) / 16.0f};
    }
    full.SetColorKeys(ck, 8);
    full.SetAlphaKeys(ak, 8);
    GradientStopTable::Build(full, table);
    EXPECT_EQ(table.count, 16);
    EXPECT_EQ(table.times[15], 1.0f);

    Gradient fixed;
    fixed.m_Mode = kGradientModeFixed;
    GradientStopTable::Build(fixed, table);
    EXPECT_EQ(table.count, 3);
    EXPECT_EQ(table.times[0], -1.5259022e-05f);
    EXPECT_EQ(table.times[1], 1.0f - 1.5259022e-05f);
    EXPECT_EQ(table.times[2], 1.0f);
}
