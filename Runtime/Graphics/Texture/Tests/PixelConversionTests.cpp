#include <gtest/gtest.h>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Graphics/Texture/PixelFormats.h"
#include "Runtime/Graphics/Texture/RowConverters.h"

namespace
{
TextureFormat TF(int v) { return TextureFormat(v); }

// Converts count pixels through the same path a blit takes.
std::vector<uint8_t> Convert(int from, int to, const void* pixels, int count)
{
    std::vector<uint8_t> out(size_t(count) * GetBytesFromTextureFormat(TF(to)) + 16, 0xCD);
    RowConversion conversion = BuildRowConversion(TF(from), TF(to));
    EXPECT_TRUE(conversion.IsUsable()) << from << " -> " << to;
    RowJob job;
    job.source = static_cast<const uint8_t*>(pixels);
    job.destination = out.data();
    job.sourceBytes = uint8_t(GetBytesFromTextureFormat(TF(from)));
    job.destinationBytes = uint8_t(GetBytesFromTextureFormat(TF(to)));
    job.count = uint64_t(count);
    RunRowConversion(conversion, job);
    out.resize(size_t(count) * job.destinationBytes);
    return out;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> b) { return std::vector<uint8_t>(b.begin(), b.end()); }
uint16_t Word16(const std::vector<uint8_t>& v, int i = 0) { return uint16_t(v[i * 2] | v[i * 2 + 1] << 8); }
} // namespace

TEST(PixelNumberTest, HalfConversionsAtTheBoundaries)
{
    EXPECT_EQ(FloatToHalf(65519.0f), 0x7BFF);
    EXPECT_EQ(FloatToHalf(65520.0f), 0x7C00);
    EXPECT_EQ(FloatToHalf(std::ldexp(1.0f, -25)), 0x0001);
    EXPECT_EQ(FloatToHalf(std::ldexp(1.0f, -26)), 0x0000);
    EXPECT_EQ(FloatToHalf(-0.0f), 0x8000);
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    const uint32_t nan = std::bit_cast<uint32_t>(HalfToFloat(0x7E01));
    EXPECT_EQ(nan, 0x7FC02000u);
}

TEST(PixelNumberTest, ByteRulesAndSharedExponent)
{
    EXPECT_EQ(ByteToNormalized(255), 1.0f);
    EXPECT_EQ(NormalizedToByte(0.5f), 128);
    EXPECT_EQ(NormalizedToByte(-1.0f), 0);
    EXPECT_EQ(NormalizedToByte(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(NormalizedToByte(2.0f), 255);

    EXPECT_EQ(PackRGB9E5(1, 1, 1), (16u << 27) | 256u | (256u << 9) | (256u << 18));
    EXPECT_EQ(PackRGB9E5(65408, 0, 0), (31u << 27) | 511u);
    EXPECT_EQ(PackRGB9E5(-3, std::numeric_limits<float>::quiet_NaN(), 0) & 0x7FFFFFF, 0u);
    EXPECT_EQ(PackRGB9E5(1e9f, 0, 0), PackRGB9E5(65408, 0, 0));
    float r, g, b;
    UnpackRGB9E5((16u << 27) | 256u | (128u << 9), r, g, b);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 0.5f);
    EXPECT_EQ(b, 0.0f);

    EXPECT_EQ(PackRGB9E5(0, 0, 0), 0u); // exponent field 0, zero mantissas
    // 511.9 rounds to a mantissa of 512 at exponent 8, so the exponent goes up by one.
    EXPECT_EQ(PackRGB9E5(511.9f, 0, 0), (25u << 27) | 256u);
    const ColorRGBAf c = UnpackRGB9E5((25u << 27) | 256u | (1u << 18));
    EXPECT_EQ(c, ColorRGBAf(512.0f, 0.0f, 2.0f, 1.0f));
}

TEST(PixelNumberTest, DescriptorsFallBackToAlpha8)
{
    for (int f : {10, 1001, -4, 70000})
    {
        const PixelFormatDesc& d = GetPixelFormatDesc(TF(f));
        EXPECT_EQ(d.bytesPerPixel, 1) << f;
        EXPECT_EQ(d.alphaMask, 0xFFu);
    }
    EXPECT_EQ(GetPixelFormatDesc(TF(1002)).redMask, 0x7C00u);
    EXPECT_EQ(GetPixelFormatDesc(TF(17)).kind, kPixelKindHalf);
    EXPECT_TRUE(IsFloatImageFormat(TF(22)));
    EXPECT_FALSE(IsFloatImageFormat(TF(9)));
}

TEST(RowConverterTest, IntegerPairsGiveHandWorkedPixels)
{
    struct Case
    {
        int from, to;
        std::vector<uint8_t> in, out;
    } cases[] = {
        {5, 7, Bytes({255, 255, 128, 7}), Bytes({0x00, 0xFC})},
        {7, 5, Bytes({0xFF, 0xFF}), Bytes({255, 255, 255, 255})},
        {7, 5, Bytes({0x41, 0x08}), Bytes({255, 8, 8, 8})},
        {2, 5, Bytes({0x0A, 0x8F}), Bytes({136, 255, 0, 170})},
        {63, 5, Bytes({10}), Bytes({255, 10, 255, 255})},
        {1, 5, Bytes({10}), Bytes({10, 0, 0, 0})},
        {1002, 4, Bytes({0x1F, 0x80}), Bytes({0, 0, 255, 255})},
        {9, 5, Bytes({0x34, 0x12}), Bytes({255, 0x12, 255, 255})},
        {5, 9, Bytes({0, 200, 0, 0}), Bytes({0xC8, 0xC8})},
        {5, 1000, Bytes({1, 2, 3, 4}), Bytes({1, 4, 3, 2})},
        {1000, 5, Bytes({1, 4, 3, 2}), Bytes({1, 2, 3, 4})},
        {14, 5, Bytes({3, 2, 1, 4}), Bytes({4, 1, 2, 3})},
        {5, 13, Bytes({0xA0, 0x10, 0x20, 0x30}), Bytes({0x3A, 0x12})},
        {3, 2, Bytes({0x10, 0x20, 0x30}), Bytes({0x23, 0xF1})},
        {4, 7, Bytes({255, 128, 7, 9}), Bytes({0x00, 0xFC})}, // two steps through ARGB32
    };
    for (const Case& c : cases)
        EXPECT_EQ(Convert(c.from, c.to, c.in.data(), 1), c.out) << c.from << " -> " << c.to;
}

TEST(RowConverterTest, FloatPairs)
{
    const float r[4] = {-1.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 2.0f};
    EXPECT_EQ(Convert(18, 63, r, 4), Bytes({0, 0, 128, 255}));

    const float argb[4] = {0.25f, 0.5f, 0.75f, 1.0f}; // format 6 is alpha first
    std::vector<uint8_t> rgba = Convert(6, 20, argb, 1);
    float out[4];
    std::memcpy(out, rgba.data(), 16);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[3], 0.25f);

    const uint16_t half = 0x3800; // 0.5
    EXPECT_EQ(Convert(15, 4, &half, 1), Bytes({128, 255, 255, 255}));

    const uint8_t byteArgb[4] = {255, 255, 0, 51};
    std::vector<uint8_t> h = Convert(5, 17, byteArgb, 1);
    EXPECT_EQ(Word16(h, 0), 0x3C00);
    EXPECT_EQ(Word16(h, 1), 0x0000);
    EXPECT_EQ(Word16(h, 2), FloatToHalf(51 * kInv255));

    const uint32_t e5 = (16u << 27) | 256u | (128u << 9);
    std::vector<uint8_t> f = Convert(22, 18, &e5, 1); // both floating: through RGBAFloat
    float red;
    std::memcpy(&red, f.data(), 4);
    EXPECT_EQ(red, 1.0f);

    const uint16_t r16 = 65535;
    std::vector<uint8_t> wide = Convert(9, 6, &r16, 1);
    float all[4];
    std::memcpy(all, wide.data(), 16);
    for (float v : all)
        EXPECT_EQ(v, 1.0f);
}

TEST(RowConverterTest, FloatToSixteenBitIsClampedToTheFormatRange)
{
    const float argb[4][4] = {{1, 2.0f, 0, 0}, {1, -0.5f, 0, 0}, {1, std::numeric_limits<float>::quiet_NaN(), 0, 0}, {1, 0.5f, 0, 0}};
    std::vector<uint8_t> out = Convert(6, 9, argb, 4);
    EXPECT_EQ(Word16(out, 0), 65535);
    EXPECT_EQ(Word16(out, 1), 0);
    EXPECT_EQ(Word16(out, 2), 0);
    EXPECT_EQ(Word16(out, 3), 32767);
}

TEST(RowConverterTest, GroupPathsMatchThePerPixelRule)
{
    // Pixel-by-pixel reference: one pixel per call never takes a group path.
    auto reference = [](int from, int to, const uint8_t* in, int count) {
        std::vector<uint8_t> all;
        const int sb = GetBytesFromTextureFormat(TF(from));
        for (int i = 0; i < count; ++i)
        {
            std::vector<uint8_t> one = Convert(from, to, in + i * sb, 1);
            all.insert(all.end(), one.begin(), one.end());
        }
        return all;
    };
    std::vector<uint8_t> source(64 * 16);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 37 + 11);
    const float floats[] = {0.1f, -2.0f, 0.9f, 1.5f, 0.33f, 0.0f, 1.0f, 0.5f};
    std::vector<float> floatSource(64 * 4);
    for (size_t i = 0; i < floatSource.size(); ++i)
        floatSource[i] = floats[i % 8];
    const std::pair<int, int> bytePairs[] = {{5, 1}, {5, 3}, {5, 4}, {5, 7}, {5, 8}, {5, 14}, {5, 63}, {5, 1000}, {3, 5}, {4, 5}, {4, 1000}, {8, 5}, {14, 4}, {14, 5}, {14, 1000}, {63, 5}, {63, 18}, {1000, 5}, {62, 19}};
    for (auto [from, to] : bytePairs)
        for (int count : {9, 11, 33})
            EXPECT_EQ(Convert(from, to, source.data(), count), reference(from, to, source.data(), count)) << from << "->" << to << " x" << count;
    const std::pair<int, int> floatPairs[] = {{18, 5}, {18, 63}, {19, 5}, {20, 5}, {23, 5}};
    for (auto [from, to] : floatPairs)
        for (int count : {9, 10, 11, 17})
            EXPECT_EQ(Convert(from, to, floatSource.data(), count), reference(from, to, reinterpret_cast<uint8_t*>(floatSource.data()), count))
                << from << "->" << to << " x" << count;
}

TEST(RowConverterTest, SlackReservationDecidesHowManyPixelsTheGroupTakes)
{
    static int groupPixels, perPixelPixels;
    RowConverter probe;
    probe.perPixel = [](const RowJob& j) { perPixelPixels += int(j.count); };
    probe.group = [](const RowJob& j) { groupPixels += int(j.count); };
    probe.groupSize = 4;
    probe.slack = 8;
    RowJob job;
    job.sourceBytes = 8; // RGFloat
    job.destinationBytes = 4;
    struct Case
    {
        int count, group, perPixel;
    } cases[] = {{11, 8, 3}, {10, 8, 2}, {9, 0, 9}, {4, 0, 4}};
    for (const Case& c : cases)
    {
        groupPixels = perPixelPixels = 0;
        job.count = uint64_t(c.count);
        InvokeRowConverter(probe, job);
        EXPECT_EQ(groupPixels, c.group) << c.count;
        EXPECT_EQ(perPixelPixels, c.perPixel) << c.count;
    }
}

TEST(RowConverterTest, TableShapeAndUnusablePairs)
{
    EXPECT_NE(GetRowConverter(TF(5), TF(22)), nullptr);
    EXPECT_EQ(GetRowConverter(TF(15), TF(4)), nullptr);
    EXPECT_EQ(GetRowConverter(TF(5), TF(5)), nullptr);
    EXPECT_EQ(GetRowConverter(TF(10), TF(5)), nullptr);
    RowConversion twoStep = BuildRowConversion(TF(15), TF(4));
    EXPECT_TRUE(twoStep.IsTwoStep());
    EXPECT_TRUE(twoStep.IsUsable());
    EXPECT_FALSE(BuildRowConversion(TF(21), TF(5)).IsUsable());
    EXPECT_FALSE(BuildRowConversion(TF(5), TF(21)).IsUsable());
    EXPECT_FALSE(BuildRowConversion(TF(21), TF(17)).IsUsable());
}
