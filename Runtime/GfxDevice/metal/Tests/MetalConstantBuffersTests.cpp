#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/GfxDevice/GpuProgramParamTable.h"
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"

using namespace host::metal;

namespace
{
TEST(MetalConstantValues, HalvesRoundHalfTheLastBitUpAndKeepInfinitiesAndNaNs)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    const Case cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},
        {65520.0f, 0x7C00},              // half of the last bit past the largest half
        {1.0f + 1.0f / 2048.0f, 0x3C01}, // exactly half a bit: up
        {1.0f + 1.0f / 4096.0f, 0x3C00}, // less than half: cut
        {std::ldexp(1.0f, -24), 0x0001}, // the smallest subnormal
        {std::ldexp(1.0f, -25), 0x0001}, // half of it rounds up
        {std::ldexp(1.0f, -26), 0x0000}, // a quarter is lost
        {std::ldexp(3.0f, -16), 0x0300}, // a subnormal: 3 x 2^-16 = 768 x 2^-24
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MetalFloatToHalf(c.value), c.half) << c.value;
    const uint16_t nan = MetalFloatToHalf(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x100, 0);
}

TEST(MetalConstantValues, TypesConvertAsTheShaderReadsThem)
{
    const float values[3] = {2.5f, -3.7f, 0.0f};
    struct Case
    {
        int32_t type;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {2, {1, 1, 0}},                                              // bool
        {4, {2, 0, 0xFD, 0xFF, 0, 0}},                               // 16-bit, truncated toward zero
        {1, {2, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},       // 32-bit
        {3, {0x00, 0x41, 0x66, 0xC3, 0, 0}},                         // half: 2.5 = 0x4100, -3.7 ~ 0xC366
        {0, {0, 0, 0x20, 0x40, 0xCD, 0xCC, 0x6C, 0xC0, 0, 0, 0, 0}}, // float as it is
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> out;
        ConvertMetalConstantValues(c.type, values, 3, out);
        EXPECT_EQ(out, c.bytes) << c.type;
    }
}

TEST_F(MetalDeviceTest, ConstantGroupsLayOutOn64ByteStepsAndCopyBeforeAWriteAfterABind)
{
    ScopedPropertyNames names;
    ASSERT_TRUE(MakeDevice());
    GpuProgramParamTable vertex, fragment;
    vertex.constantBuffers = {NamedConstantBuffer("A", 100, 0), NamedConstantBuffer("B", 32, 1), NamedConstantBuffer("I", 64, 2, kConstantBufferInstancing), NamedConstantBuffer("VexalDrawCallInfo", 16, 3)};
    fragment.constantBuffers = {NamedConstantBuffer("A", 100, 4)};
    MetalConstantBufferSet set;
    MetalScratchBuffer& scratch = metal->GetConstantScratch();
    set.BeginRegistration();
    set.Register(vertex, 0);
    set.Register(fragment, 1);
    ASSERT_EQ(set.Entries().size(), 4u) << "the fragment stage shares A";
    EXPECT_EQ(set.Entries()[0].bindIndex[1], 4);
    EXPECT_EQ(set.Entries()[1].group, 0);
    EXPECT_EQ(set.Entries()[2].group, 1);
    EXPECT_EQ(set.Entries()[3].group, 4);
    EXPECT_EQ(set.drawCallInfoEntry, 3);

    const uint8_t red[4] = {255, 0, 0, 255};
    ASSERT_TRUE(set.Write(scratch, set.Find(NamedConstantBufferKey("B", 32)), 0, red, 4));
    EXPECT_EQ(set.Entries()[1].offset, 128u) << "100 bytes take two 64-byte steps";
    EXPECT_EQ(set.Group(0).totalSize, 192u);
    EXPECT_FALSE(set.Write(scratch, 1, 30, red, 4)) << "past the 32 bytes of B";
    EXPECT_FALSE(set.WriteKey(scratch, NamedConstantBufferKey("Nope", 4), red, 4));

    set.Bind(*metal, false);
    EXPECT_EQ(set.Group(0).state, kMetalGroupBound);
    const uint8_t* bound = set.EntryData(1);
    EXPECT_FALSE(set.Write(scratch, 1, 0, red, 4)) << "the same small bytes again";
    const uint8_t green[4] = {0, 255, 0, 255};
    ASSERT_TRUE(set.Write(scratch, 1, 0, green, 4));
    // The bound copy keeps red for the draws given it; the new copy has green and the rest.
    EXPECT_EQ(std::vector<uint8_t>(bound, bound + 4), std::vector<uint8_t>(red, red + 4));
    EXPECT_EQ(set.EntryData(1), bound + 192);
    EXPECT_EQ(std::vector<uint8_t>(set.EntryData(1), set.EntryData(1) + 4), std::vector<uint8_t>(green, green + 4));
    EXPECT_EQ(set.Group(0).state, kMetalGroupWritable);

    set.Bind(*metal, false);
    set.Invalidate();
    EXPECT_EQ(set.Group(0).state, kMetalGroupBoundBeforeInvalidate);
    set.Resize(NamedConstantBufferKey("B", 32), NamedConstantBufferKey("B", 48));
    EXPECT_EQ(set.Entries()[1].size, 48u);
    EXPECT_EQ(set.Group(0).state, kMetalGroupLayoutNeeded);
}

} // namespace
