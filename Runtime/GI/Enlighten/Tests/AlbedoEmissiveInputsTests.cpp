// The post-processing of the meta renders (dilation and downsampling, against values worked out
// from the texels here), the errors of the albedo work, and the fast emissive path.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/GI/Enlighten/AlbedoEmissiveInputs.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/Enlighten/Tests/AlbedoTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Lightmap/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Math/FloatConversion.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

using namespace host::gi;

namespace
{
struct Texel
{
    uint8_t r, g, b, a;
};

// One pass over a 4 x 2 image: X0 red covered, X2 blue at half alpha, the rest uncovered.
std::vector<uint8_t> SmallImage()
{
    const Texel texels[8] = {{255, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 255, 128}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {9, 9, 9, 0}};
    std::vector<uint8_t> bytes(32);
    std::memcpy(bytes.data(), texels, 32);
    return bytes;
}

// The dilated value of an uncovered texel from its covered neighbours, worked out by the rule.
Texel Blend(std::initializer_list<Texel> neighbours)
{
    float alpha = 0, colour[3] = {0, 0, 0};
    for (const Texel& t : neighbours)
    {
        const float a = t.a / 255.0f;
        alpha += a;
        colour[0] += t.r / 255.0f * a;
        colour[1] += t.g / 255.0f * a;
        colour[2] += t.b / 255.0f * a;
    }
    const float n = float(neighbours.size());
    return Texel{uint8_t(colour[0] / alpha * 255.0f), uint8_t(colour[1] / alpha * 255.0f), uint8_t(colour[2] / alpha * 255.0f), uint8_t(alpha / n * 255.0f)};
}

void ExpectTexel(const std::vector<uint8_t>& image, int index, const Texel& want, const char* label)
{
    const uint8_t* t = image.data() + index * 4;
    EXPECT_EQ(t[0], want.r) << label << " texel " << index;
    EXPECT_EQ(t[1], want.g) << label << " texel " << index;
    EXPECT_EQ(t[2], want.b) << label << " texel " << index;
    EXPECT_EQ(t[3], want.a) << label << " texel " << index;
}
} // namespace

TEST(MetaPostProcessTest, DilationTakesCoveredNeighboursOfTheSameGridValue)
{
    const Texel red{255, 0, 0, 255}, blue{0, 0, 255, 128}, clear{0, 0, 0, 0};
    uint32_t sameSide[8] = {1, 1, 2, 2, 1, 1, 2, 2};
    uint32_t apart[8] = {1, 3, 2, 2, 1, 1, 2, 2};
    EcmGrid sides{sameSide, 4, 2}, isolated{apart, 4, 2};
    struct Case
    {
        const char* label;
        const EcmGrid* grid;
        Texel want[8];
    } cases[] = {
        // Without a grid: texel 1 blends red and blue; 3 and 7 see only blue; 4 and 5 see red
        // (and 5 blue); 6 sees blue.
        {"no grid", nullptr, {red, Blend({red, blue}), blue, Blend({blue}), Blend({red}), Blend({red, blue}), Blend({blue}), Blend({blue})}},
        // Grid halves: the left side takes only red, the right only blue.
        {"halves", &sides, {red, Blend({red}), blue, Blend({blue}), Blend({red}), Blend({red}), Blend({blue}), Blend({blue})}},
        // Texel 1 alone in its grid value has no neighbour to take: it stays as it was.
        {"isolated", &isolated, {red, clear, blue, Blend({blue}), Blend({red}), Blend({red}), Blend({blue}), Blend({blue})}},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> in = SmallImage();
        std::vector<uint8_t> out(32, 0xEE);
        DilateRGBA32(in.data(), out.data(), 4, 2, 4, c.grid);
        for (int i = 0; i < 8; ++i)
            ExpectTexel(out, i, c.want[i], c.label);
    }
}

TEST(MetaPostProcessTest, HalfFloatDilationWeighsByAlphaAndAveragesIt)
{
    // Two covered neighbours of alpha 1.0 and 0.5: alpha 0.75, colour weighted 2 : 1.
    const float in[4][4] = {{1.0f, 0, 0, 1.0f}, {0, 0, 0, 0}, {0.25f, 0, 1.0f, 0.5f}, {0, 0, 0, 0}};
    uint16_t halves[16], out[16];
    for (int i = 0; i < 16; ++i)
        halves[i] = FloatToHalf(in[i / 4][i % 4]);
    // A 2 x 2 image: texel 1 sees texels 0 and 2; texel 3 sees them too.
    DilateRGBAHalf(halves, out, 2, 2, 2, nullptr);
    EXPECT_EQ(HalfToFloat(out[4 + 3]), 0.75f);
    // Colours are stored as half floats of the single-precision result.
    EXPECT_EQ(out[4 + 0], FloatToHalf((1.0f * 1.0f + 0.25f * 0.5f) / 1.5f));
    EXPECT_EQ(out[4 + 2], FloatToHalf((1.0f * 0.5f) / 1.5f));
    // Covered texels are copied unchanged.
    EXPECT_EQ(std::memcmp(out, halves, 8), 0);
    EXPECT_EQ(std::memcmp(out + 8, halves + 8, 8), 0);
}

TEST(MetaPostProcessTest, DownsamplingAveragesEachBlockAndPacksTheRows)
{
    // 4 x 4 texels, every channel of texel (x, y) = 10 y + x + 1; a 2 x 2 result in the first four.
    std::vector<uint8_t> bytes(64);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            std::memset(bytes.data() + (y * 4 + x) * 4, 10 * y + x + 1, 4);
    DownsampleRGBA32(bytes.data(), 4, 4, 4);
    for (int oy = 0; oy < 2; ++oy)
        for (int ox = 0; ox < 2; ++ox)
        {
            int sum = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    sum += 10 * (2 * oy + dy) + (2 * ox + dx) + 1;
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(bytes[size_t((oy * 2 + ox) * 4 + c)], uint8_t(sum >> 2)) << ox << "," << oy;
        }
    // Half floats: 1, 2, 0.5 and 0.5 average to 1.
    const float values[4] = {1.0f, 2.0f, 0.5f, 0.5f};
    uint16_t halves[16];
    for (int t = 0; t < 4; ++t)
        for (int c = 0; c < 4; ++c)
            halves[t * 4 + c] = FloatToHalf(values[t]);
    DownsampleRGBAHalf(halves, 2, 2, 2);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(HalfToFloat(halves[c]), 1.0f);
}

TEST(MetaPostProcessTest, AGridNotOfTheRenderSizeIsNotUsed)
{
    // The isolating grid at the right size keeps texel 1 clear; the same values as a grid of
    // another size are ignored, so texel 1 blends as without one.
    uint32_t apart[8] = {1, 3, 2, 2, 1, 1, 2, 2};
    // A grid of the right width but one row (its values would be read past their end).
    const EcmGrid right{apart, 4, 2}, wrong{apart, 2, 4}, shortGrid{apart, 4, 1};
    const std::vector<uint8_t> in = SmallImage();
    std::vector<uint8_t> withGrid(32), withWrong(32), withShort(32), without(32);
    PostProcessAlbedo(in.data(), 4, 2, 0, 1, withGrid.data(), &right);
    PostProcessAlbedo(in.data(), 4, 2, 0, 1, withWrong.data(), &wrong);
    PostProcessAlbedo(in.data(), 4, 2, 0, 1, withShort.data(), &shortGrid);
    PostProcessAlbedo(in.data(), 4, 2, 0, 1, without.data(), nullptr);
    ExpectTexel(withGrid, 1, Texel{0, 0, 0, 0}, "right size");
    EXPECT_EQ(withWrong, without);
    EXPECT_EQ(withShort, without);
    // One pass then one downsample: a 2 x 1 result from the dilated image.
    std::vector<uint8_t> dilated(32), reduced(8);
    DilateRGBA32(in.data(), dilated.data(), 4, 2, 4, nullptr);
    PostProcessAlbedo(in.data(), 4, 2, 1, 1, reduced.data(), nullptr);
    for (int ox = 0; ox < 2; ++ox)
        for (int c = 0; c < 4; ++c)
        {
            const int sum = dilated[size_t(2 * ox * 4 + c)] + dilated[size_t((2 * ox + 1) * 4 + c)] + dilated[size_t((4 + 2 * ox) * 4 + c)] + dilated[size_t((5 + 2 * ox) * 4 + c)];
            EXPECT_EQ(reduced[size_t(ox * 4 + c)], uint8_t(sum >> 2)) << ox << " " << c;
        }
}

namespace
{
class AlbedoWorkTest : public LogCaptureTest
{
protected:
    static void SetUpTestSuite()
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
    static int Count(const std::string& text)
    {
        int n = 0;
        for (const CapturedWrite& w : writes)
            n += w.text.find(text) != std::string::npos;
        return n;
    }
};
} // namespace

TEST_F(AlbedoWorkTest, WithoutARenderingDeviceAlbedoIsNotRendered)
{
    NullGfxDevice null;
    GfxDevice* saved = GetUncheckedGfxDevice();
    SetGfxDevice(&null);
    dynamic_array<MetaPassInstance> instances(kMemTempAlloc);
    std::vector<uint8_t> out(16, 0xEE);
    EXPECT_FALSE(RenderAlbedo(2, 2, instances, out.data(), 0, 0, kMetaPassAlbedo, false, nullptr));
    SetGfxDevice(saved);
    EXPECT_EQ(Count("Error: Global Illumination requires a graphics device to render albedo."), 1);
    EXPECT_EQ(out, std::vector<uint8_t>(16, 0xEE));
}

TEST_F(AlbedoWorkTest, ApplyingAlbedoOfASystemWithoutDataFails)
{
    EnlightenRuntimeManager manager;
    EXPECT_FALSE(manager.ApplyAlbedo(GIGuid{5, 5}));
    EXPECT_EQ(Count("Failed to apply albedo. SystemCoreData 00000000000000000000000000000000 not found."), 1);
    // Queued without data, it stays out of the apply queue.
    EXPECT_FALSE(manager.UpdateSystemAlbedo(GIGuid{5, 5}));
}

TEST(FastEmissiveTest, AColourReachesTheInstancesPointsLinearisedWithoutRendering)
{
    // Albedo space 2 x 1: texel 0 feeds point 0, texel 1 point 1 (instance 9).
    RadiosityData data = albedotest::MakeSystemData(2, 1, 2, [](int32_t x, int32_t) { return uint32_t(x); });
    ASSERT_TRUE(data.AllocateDynamicBuffers());
    // The texture data last rendered: point 0 emits 0.5 everywhere.
    uint16_t* texels = reinterpret_cast<uint16_t*>(data.emissiveTextureData);
    for (int c = 0; c < 4; ++c)
        texels[c] = FloatToHalf(0.5f);
    std::vector<uint8_t> before(data.emissiveTextureData, data.emissiveTextureData + 16);
    struct Case
    {
        Vector4f colour;
        float linear[3];
    } cases[] = {
        {Vector4f(1.0f, 2.0f, 0.04f, 1), {1.0f, std::pow(2.0f, 2.2f), 0.04f / 12.92f}},
        {Vector4f(0.5f, 0.0f, 0.25f, 1), {std::pow((0.5f + 0.055f) / 1.055f, 2.4f), 0.0f, std::pow((0.25f + 0.055f) / 1.055f, 2.4f)}},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(UpdateEmissiveColourFast(Geo::GeoGuid{9, 9}, &data, c.colour));
        const std::vector<float> rgb = Enlighten::ReadBufferRGB(data.emissiveBuffer);
        ASSERT_EQ(rgb.size(), 6u);
        EXPECT_EQ(rgb[0], 0.5f);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(rgb[3 + size_t(i)], c.linear[i]) << i;
    }
    // The texture data itself stays as rendered; an unlisted instance is refused.
    EXPECT_EQ(std::vector<uint8_t>(data.emissiveTextureData, data.emissiveTextureData + 16), before);
    EXPECT_FALSE(UpdateEmissiveColourFast(Geo::GeoGuid{8, 8}, &data, Vector4f(1, 1, 1, 1)));
    EXPECT_FALSE(UpdateEmissiveColourFast(Geo::GeoGuid{9, 9}, nullptr, Vector4f(1, 1, 1, 1)));
    data.Release();
}

TEST_F(AlbedoWorkTest, ARenderersAnimatedEmissionReachesItsSystemsBufferAndQueuesTheApply)
{
    LightmapSettings* settings = CreateObjectFromCode<LightmapSettings>();
    SetGlobalManager(kLightmapSettingsSlot, settings);
    MeshRenderer* renderer = CreateObjectFromCode<MeshRenderer>();
    // The renderer is instance 9 of system (3, 4), whose data is held under key (7, 7).
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    EnlightenRendererInformation entry;
    entry.renderer.SetInstanceID(renderer->GetInstanceID());
    entry.systemId = 0;
    entry.instanceHash = Hash128(9, 9);
    mapping.m_Renderers.push_back(entry);
    EnlightenSystemInformation system;
    system.rendererSize = 1;
    system.inputSystemHash = Hash128(3, 4);
    system.radiositySystemHash = Hash128(7, 7);
    mapping.m_Systems.push_back(system);
    mapping.RebuildRendererLookup();
    {
        EnlightenRuntimeManager manager;
        // Unknown data first: refused, nothing queued.
        EXPECT_FALSE(manager.SetRendererEmissive(*renderer, Vector4f(1, 1, 1, 1)));
        RadiosityData data = albedotest::MakeSystemData(2, 1, 2, [](int32_t x, int32_t) { return uint32_t(x); });
        data.key = Hash128(7, 7);
        ASSERT_TRUE(data.AllocateDynamicBuffers());
        manager.GetDataStore().AddPendingSystem(1, data);
        manager.GetDataStore().ClaimSceneData(1);
        ASSERT_TRUE(manager.SetRendererEmissive(*renderer, Vector4f(2, 0, 0, 1)));
        const RadiosityData* held = manager.GetDataStore().FindSystem(Hash128(7, 7));
        ASSERT_NE(held, nullptr);
        const std::vector<float> rgb = Enlighten::ReadBufferRGB(held->emissiveBuffer);
        ASSERT_EQ(rgb.size(), 6u);
        EXPECT_FLOAT_EQ(rgb[3], std::pow(2.0f, 2.2f));
        ASSERT_EQ(manager.GetPendingAlbedoApply().size(), 1u);
        EXPECT_EQ(manager.GetPendingAlbedoApply()[0], (GIGuid{3, 4}));
        // A renderer the mapping does not list is refused.
        MeshRenderer* other = CreateObjectFromCode<MeshRenderer>();
        EXPECT_FALSE(manager.SetRendererEmissive(*other, Vector4f(1, 1, 1, 1)));
        DeleteObjectInternal(other);
    }
    DeleteObjectInternal(renderer);
    SetGlobalManager(kLightmapSettingsSlot, nullptr);
    DeleteObjectInternal(settings);
}
