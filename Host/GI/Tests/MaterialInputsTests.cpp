// The surface buffers filled from albedo-space textures through the material data's texel map,
// and the dynamic emission of one instance, against values worked out from the texels here.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Host/GI/GIKit.h"

using namespace host::gi;
using namespace host::gi::Enlighten;

namespace
{
// Buffers as KitData makes them: u32 count, 12 zero bytes, RGBA floats per point.
std::vector<float> Buffer(uint32_t points)
{
    std::vector<float> b(4 + size_t(points) * 4, 0.0f);
    std::memcpy(b.data(), &points, 4);
    return b;
}

uint16_t Half(float v)
{
    // Exact for the few values used here: 0, 0.5, 1, 2.
    if (v == 0.0f)
        return 0;
    int exponent = 0;
    const float m = std::frexp(v, &exponent); // v = m x 2^e, m in [0.5, 1)
    return uint16_t(((exponent - 1 + 15) << 10) | uint16_t((m * 2.0f - 1.0f) * 1024.0f));
}

// A 2 x 2 albedo space: texels 0 and 1 feed point 0, texel 2 point 1, texel 3 nothing;
// instance 9 owns point 1.
class MaterialInputsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        block = BuildMaterialMapBlock(2, 2, {0, 0, 1, 0xFFFFFFFFu}, {{Geo::GeoGuid{9, 9}, 1, 1}});
        material.m_Blocks[1].m_DataStart = block.data();
        material.m_Blocks[1].m_Length = int32_t(block.size());
    }
    void TearDown() override { material.m_Blocks[1] = DataBlock(); }

    std::vector<uint8_t> block;
    ClusterAlbedoWorkspaceMaterialData material;
    std::vector<float> workspace = Buffer(2);
};
} // namespace

TEST_F(MaterialInputsTest, TheMapBlockLaysOutSizeTexelsAndInstances)
{
    // Worked by hand: w, h, four points, one instance (guid A, B; first 1; count 1).
    const uint32_t expected[] = {2, 2, 0, 0, 1, 0xFFFFFFFFu, 1, 9, 0, 9, 0, 1, 1};
    ASSERT_EQ(block.size(), sizeof(expected));
    EXPECT_EQ(std::memcmp(block.data(), expected, sizeof(expected)), 0);
}

TEST_F(MaterialInputsTest, EachPointTakesTheMeanOfItsCoveredTexels)
{
    // Texel 1 is uncovered (alpha 0) and does not count; texel 3 feeds no point.
    const uint8_t texels[16] = {200, 100, 50, 255, 9, 9, 9, 0, 10, 20, 30, 255, 255, 255, 255, 255};
    std::vector<float> albedo = Buffer(2);
    ASSERT_TRUE(InitialiseAlbedoBufferFromTexture(workspace.data(), &material, TextureParameters{texels, 2, 2, 8}, kTextureRGBA8, albedo.data()));
    const std::vector<float> rgb = ReadBufferRGB(albedo.data());
    const std::vector<float> want = {200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 10 / 255.0f, 20 / 255.0f, 30 / 255.0f};
    ASSERT_EQ(rgb.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_FLOAT_EQ(rgb[i], want[i]) << i;
    // Covered by no texel at all, a point takes black.
    const uint8_t bare[16] = {};
    ASSERT_TRUE(InitialiseAlbedoBufferFromTexture(workspace.data(), &material, TextureParameters{bare, 2, 2, 8}, kTextureRGBA8, albedo.data()));
    EXPECT_EQ(ReadBufferRGB(albedo.data()), std::vector<float>(6, 0.0f));
}

TEST_F(MaterialInputsTest, ATextureOfAnotherSizeOrAMapTooShortIsRefused)
{
    const uint8_t texels[36] = {};
    std::vector<float> albedo = Buffer(2);
    EXPECT_FALSE(InitialiseAlbedoBufferFromTexture(workspace.data(), &material, TextureParameters{texels, 3, 3, 12}, kTextureRGBA8, albedo.data()));
    EXPECT_FALSE(InitialiseAlbedoBufferFromTexture(workspace.data(), &material, TextureParameters{texels, 2, 2, 4}, kTextureRGBA8, albedo.data()));
    // A map whose instance count runs past the block's end.
    material.m_Blocks[1].m_Length = int32_t(block.size()) - 1;
    EXPECT_FALSE(InitialiseAlbedoBufferFromTexture(workspace.data(), &material, TextureParameters{texels, 2, 2, 8}, kTextureRGBA8, albedo.data()));
    EXPECT_EQ(CalcMaterialGuidsLookupWorkspaceSize(nullptr), 0u);
}

TEST_F(MaterialInputsTest, EmissionComesFromHalfFloatsAndADynamicInstanceKeepsItsColour)
{
    uint16_t texels[16] = {};
    const float values[4][4] = {{1, 0.5f, 0, 1}, {2, 2, 2, 1}, {0.5f, 0.5f, 0.5f, 1}, {1, 1, 1, 1}};
    for (int t = 0; t < 4; ++t)
        for (int c = 0; c < 4; ++c)
            texels[t * 4 + c] = Half(values[t][c]);
    std::vector<float> emission = Buffer(2);
    const TextureParameters texture{texels, 2, 2, 16};
    ASSERT_TRUE(InitialiseEmissiveBufferFromTexture(workspace.data(), &material, texture, kTextureRGBAHalf, emission.data()));
    EXPECT_EQ(ReadBufferRGB(emission.data()), (std::vector<float>{1.5f, 1.25f, 1.0f, 0.5f, 0.5f, 0.5f}));

    uint8_t lookup[8];
    const float red[3] = {3, 0, 0};
    // Not dynamic yet: the colour is refused; an unlisted instance is refused.
    EXPECT_FALSE(SetMaterialEmissiveColour(workspace.data(), &material, Geo::GeoGuid{9, 9}, {}, {}, red, lookup));
    EXPECT_FALSE(InitialiseMaterialEmissiveAsDynamic(workspace.data(), &material, Geo::GeoGuid{8, 8}, {}, {}, lookup));
    ASSERT_TRUE(InitialiseMaterialEmissiveAsDynamic(workspace.data(), &material, Geo::GeoGuid{9, 9}, {}, {}, lookup));
    ASSERT_TRUE(SetMaterialEmissiveColour(workspace.data(), &material, Geo::GeoGuid{9, 9}, {}, {}, red, lookup));
    // The texture is read again; point 1 keeps the instance's colour, point 0 the texture's.
    ASSERT_TRUE(InitialiseEmissiveBufferFromTexture(workspace.data(), &material, texture, kTextureRGBAHalf, emission.data()));
    EXPECT_EQ(ReadBufferRGB(emission.data()), (std::vector<float>{1.5f, 1.25f, 1.0f, 3, 0, 0}));
    // Marking it dynamic again keeps the colour it was given.
    ASSERT_TRUE(InitialiseMaterialEmissiveAsDynamic(workspace.data(), &material, Geo::GeoGuid{9, 9}, {}, {}, lookup));
    ASSERT_TRUE(UpdateEmissiveBuffer(workspace.data(), &material, emission.data()));
    EXPECT_EQ(ReadBufferRGB(emission.data())[3], 3.0f);
}
