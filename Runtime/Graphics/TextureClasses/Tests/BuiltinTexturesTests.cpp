#include <cstring>
#include <string>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/TextureClasses/ArrayTextures.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Graphics/TextureClasses/Cubemap.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include "Runtime/Graphics/TextureClasses/Tests/TextureTestSupport.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Shaders/Base/ShaderPropertyLookup.h"

namespace
{
class BuiltinTexturesTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        ResetBuiltinTextureStartState();
        device.Caps().has3DTextures = true;
        device.Caps().textureArraySupport = 3;
        device.Caps().maxTextureSize = 4096;
        device.Caps().maxTextureArraySlices = 256;
        device.Caps().attenuationTextureFormat = -1;
        SupportSampling(kTexFormatR16, true);
    }
    void TearDown() override
    {
        DestroyAll();
        TextureDeviceTest::TearDown();
    }
    void SupportSampling(TextureFormat format, bool supported) { device.SetFormatSupported(GetGraphicsFormat(format, false), kUsageSample, supported); }
    // The object model would destroy them at shut-down.
    void DestroyAll()
    {
        const BuiltinTextureSet& t = GetBuiltinTextures();
        Texture* all[] = {t.white, t.black, t.red, t.grey, t.linearGrey, t.grayscaleRamp, t.normalMap,
                          t.randomRotation, t.halo, t.attenuation, t.nhRoughness, t.blackCube, t.ditherMask2D, t.ditherMask3D,
                          t.defaults[2], t.defaults[3], t.defaults[4], t.defaults[5], t.defaults[6]};
        for (Texture* texture : all)
            if (texture != nullptr)
                DeleteObjectInternal(texture);
        CleanupBuiltinTextures();
    }
    static const uint8_t* Pixels(const Texture2D* texture) { return texture->GetImageData()->bytes.data(); }
    static uint16_t Pixel16(const Texture2D* texture, int index)
    {
        uint16_t v;
        std::memcpy(&v, Pixels(texture) + index * 2, 2);
        return v;
    }
};

const int32_t kAnyDimension = 1;
} // namespace

TEST_F(BuiltinTexturesTest, MakesTheTexturesInOrderWithTheirShapes)
{
    InitializeBuiltinTextures();
    const BuiltinTextureSet& t = GetBuiltinTextures();
    struct Row
    {
        const Texture* texture;
        const char* name;
        int32_t width, height, dimension;
        uint32_t hideFlags;
        int32_t colorSpace, mips;
    } rows[] = {
        {t.normalMap, "VexalNormalMap", 4, 4, 2, 125, 0, 1},
        {t.white, "VexalWhite", 4, 4, 2, 125, 1, 1},
        {t.black, "VexalBlack", 4, 4, 2, 125, 1, 1},
        {t.randomRotation, "VexalRandomRotation", 16, 16, 2, 125, 0, 1},
        {t.red, "VexalRed", 4, 4, 2, 125, 1, 3},
        {t.grey, "VexalGrey", 4, 4, 2, 125, 1, 1},
        {t.linearGrey, "VexalLinearGrey", 4, 4, 2, 125, 0, 1},
        {t.grayscaleRamp, "VexalGrayscaleRamp", 256, 2, 2, 125, 0, 1},
        {t.halo, "VexalHalo", 64, 64, 2, 125, 0, 1},
        {t.attenuation, "VexalAttenuation", 1024, 1, 2, 125, 0, 1},
        {t.blackCube, "VexalBlackCube", 1, 1, 4, 61, 1, 1},
        {t.defaults[2], "VexalDefault2D", 16, 16, 2, 125, 1, 1},
        {t.defaults[3], "VexalDefault3D", 1, 1, 3, 61, 1, 1},
        {t.defaults[5], "VexalDefault2DArray", 1, 1, 5, 61, 1, 1},
        {t.defaults[6], "VexalDefaultCubeArray", 1, 1, 6, 61, 1, 1},
        {t.defaults[4], "VexalDefaultCube", 1, 1, 4, 61, 1, 1},
        {t.ditherMask2D, "VexalDitherMask2D", 4, 64, 2, 61, 0, 1},
        {t.ditherMask3D, "VexalDitherMask3D", 4, 4, 3, 61, 0, 1},
        {t.nhRoughness, "VexalNHxRoughness", 256, 64, 2, 125, 0, 1},
    };
    int32_t previousID = 0;
    for (const Row& row : rows)
    {
        ASSERT_NE(row.texture, nullptr) << row.name;
        EXPECT_EQ(std::string(row.texture->GetName()), row.name);
        EXPECT_EQ(row.texture->GetDataWidth(), row.width) << row.name;
        EXPECT_EQ(row.texture->GetDataHeight(), row.height) << row.name;
        EXPECT_EQ(row.texture->GetDimension(), row.dimension) << row.name;
        EXPECT_EQ(row.texture->GetHideFlags(), row.hideFlags) << row.name;
        EXPECT_EQ(row.texture->GetStoredColorSpace(), row.colorSpace) << row.name;
        EXPECT_EQ(row.texture->GetMipmapCount(), row.mips) << row.name;
        EXPECT_NE(row.texture->GetTextureID().m_ID, 0) << row.name;
        // Instance IDs of run-time objects grow away from zero in creation order.
        if (previousID != 0)
        {
            EXPECT_GT(std::abs(row.texture->GetInstanceID()), std::abs(previousID)) << row.name;
        }
        previousID = row.texture->GetInstanceID();
    }
    EXPECT_EQ(t.defaults[1], t.defaults[2]);
    EXPECT_EQ(t.white->GetSettings().m_Aniso, 0);
    EXPECT_EQ(t.grayscaleRamp->GetSettings().m_WrapU, kTexWrapClamp);
    EXPECT_EQ(t.halo->GetSettings().m_WrapV, kTexWrapClamp);
    EXPECT_EQ(t.blackCube->GetSettings().m_WrapW, kTexWrapClamp);
    EXPECT_EQ(t.nhRoughness->GetSettings().m_WrapU, kTexWrapClamp);
    EXPECT_EQ(t.white->GetSettings().m_WrapU, kTexWrapRepeat);
    EXPECT_EQ(t.ditherMask2D->GetSettings().m_FilterMode, kTexFilterNearest);
    EXPECT_EQ(t.ditherMask3D->GetSettings().m_Aniso, 0);
    EXPECT_TRUE(t.white->IsUploaded());
    EXPECT_TRUE(t.ditherMask2D->IsUploaded());
    EXPECT_TRUE(AreBuiltinTexturesInitialized());
    EXPECT_EQ(GetWhiteTexture(), t.white);
    EXPECT_EQ(GetHaloTexture(), t.halo);
    EXPECT_EQ(GetAttenuationTexture(), t.attenuation);
    EXPECT_EQ(GetBlackTextureID(), t.black->GetTextureID());
    EXPECT_EQ(GetBlackCubeTextureID(), t.blackCube->GetTextureID());
}

TEST_F(BuiltinTexturesTest, PlainColoursAndRamps)
{
    InitializeBuiltinTextures();
    const BuiltinTextureSet& t = GetBuiltinTextures();
    struct Colour
    {
        const Texture2D* texture;
        uint8_t rgba[4];
    } colours[] = {
        {t.normalMap, {127, 127, 255, 255}},
        {t.white, {255, 255, 255, 255}},
        {t.black, {0, 0, 0, 0}},
        {t.red, {255, 0, 0, 0}},
        {t.grey, {127, 127, 127, 127}},
        {t.linearGrey, {127, 127, 127, 127}},
        {t.defaults[2] == nullptr ? nullptr : static_cast<const Texture2D*>(t.defaults[2]), {128, 128, 128, 128}},
    };
    for (const Colour& c : colours)
    {
        const int pixels = c.texture->GetDataWidth() * c.texture->GetDataHeight();
        for (int p = 0; p < pixels; ++p)
            ASSERT_EQ(std::memcmp(Pixels(c.texture) + p * 4, c.rgba, 4), 0) << c.texture->GetName() << " pixel " << p;
    }
    // Red's mips are rebuilt from the same colour.
    EXPECT_EQ(std::memcmp(Pixels(t.red) + 64, colours[3].rgba, 4), 0);
    for (int x : {0, 1, 128, 255})
        for (int y : {0, 1})
            EXPECT_EQ(Pixels(t.grayscaleRamp)[(y * 256 + x) * 4 + 3], x);
    // Halo: u = (x - 32 + 0.5) / 32, likewise v, value (1 - min(u^2 + v^2, 1)) * 255 + 0.5.
    struct HaloSample
    {
        int x, y, value;
    } halo[] = {{0, 0, 0}, {32, 32, 255}, {31, 31, 255}, {40, 32, 237}, {20, 50, 137}};
    for (const HaloSample& s : halo)
        EXPECT_EQ(Pixels(t.halo)[s.y * 64 + s.x], s.value) << s.x << "," << s.y;
    for (int face = 0; face < 6; ++face)
    {
        EXPECT_EQ(t.blackCube->GetImageData()->GetImage(face)[0], 0);
        const uint8_t* grey = static_cast<const Cubemap*>(t.defaults[4])->GetImageData()->GetImage(face);
        EXPECT_EQ(grey[0], 128);
        EXPECT_EQ(grey[3], 128);
    }
    const uint8_t* array = static_cast<const CubemapArray*>(t.defaults[6])->GetPixelData();
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(array[i], 128) << i;
    EXPECT_EQ(static_cast<const Texture3D*>(t.defaults[3])->GetPixelData()[2], 128);
    EXPECT_EQ(static_cast<const Texture2DArray*>(t.defaults[5])->GetPixelData()[1], 128);
}

TEST_F(BuiltinTexturesTest, DitherPatternsLightOneMorePixelEachSkippingEight)
{
    InitializeBuiltinTextures();
    const BuiltinTextureSet& t = GetBuiltinTextures();
    const int expected[16] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint8_t* mask = Pixels(t.ditherMask2D);
    for (int k = 0; k < 16; ++k)
    {
        int lit = 0;
        for (int j = 0; j < 16; ++j)
        {
            ASSERT_TRUE(mask[k * 16 + j] == 0 || mask[k * 16 + j] == 255);
            lit += mask[k * 16 + j] == 255;
        }
        EXPECT_EQ(lit, expected[k]) << "pattern " << k;
    }
    // Pattern 8 lights the threshold-9 pixels and the 7: rows 32-35 of the mask.
    const uint8_t pattern8[16] = {0, 255, 0, 255, 255, 0, 255, 255, 0, 255, 0, 255, 255, 0, 255, 0};
    EXPECT_EQ(std::memcmp(mask + 8 * 16, pattern8, 16), 0);
    EXPECT_EQ(std::memcmp(static_cast<const Texture3D*>(t.ditherMask3D)->GetPixelData(), mask, 256), 0);
}

TEST_F(BuiltinTexturesTest, RandomRotationStartsFromTheSeededGeneratorAndRepeats)
{
    const BuiltinRandomState start = GetBuiltinRandomStartState();
    EXPECT_EQ(start.words[0], 0u);
    EXPECT_EQ(start.words[1], 1u);
    EXPECT_EQ(start.words[2], 0x6C078966u);
    EXPECT_EQ(start.words[3], 0x714ACB3Fu);
    InitializeBuiltinTextures();
    // First step: t = 0, r = s3 ^ (s3 >> 19) = 0x714AC516; angle = 0x4AC516 / 2^23 * 2 pi,
    // cos -0.86 and sin -0.51: bytes 17, 192, 63 and alpha = red.
    const uint8_t first[4] = {17, 192, 63, 17};
    const Texture2D* rotation = GetBuiltinTextures().randomRotation;
    EXPECT_EQ(std::memcmp(Pixels(rotation), first, 4), 0);
    std::vector<uint8_t> once(Pixels(rotation), Pixels(rotation) + 16 * 16 * 4);
    for (size_t p = 0; p < 256; ++p)
        EXPECT_EQ(once[p * 4 + 3], once[p * 4]) << p;

    DestroyAll();
    ResetBuiltinTextureStartState();
    InitializeBuiltinTextures();
    EXPECT_EQ(std::memcmp(Pixels(GetBuiltinTextures().randomRotation), once.data(), once.size()), 0);
}

TEST_F(BuiltinTexturesTest, AttenuationFirstAndLastTexelInEachFormat)
{
    struct Case
    {
        int32_t capsFormat;
        bool samplesR16;
        TextureFormat made;
        uint32_t first, texel100; // the 100th texel: 1 / (1 + 25 * 100 / 1024)
        bool warns;
    } cases[] = {
        {-1, true, kTexFormatR16, 65535, 19043, false},
        {-1, false, kTexFormatR8, 255, 74, false},
        {kTexFormatR16, false, kTexFormatR16, 65535, 19043, false},
        {kTexFormatRHalf, true, kTexFormatRHalf, 0x3C00, FloatToHalf(1.0f / (1.0f + 25.0f * 100.0f / 1024.0f)), false},
        {kTexFormatRGBAHalf, true, kTexFormatRGBAHalf, 0x3C00, FloatToHalf(1.0f / (1.0f + 25.0f * 100.0f / 1024.0f)), false},
        {kTexFormatAlpha8, true, kTexFormatAlpha8, 255, 74, false},
        {kTexFormatR8, true, kTexFormatR8, 255, 74, false},
        {kTexFormatRGBA32, true, kTexFormatAlpha8, 255, 74, true},
    };
    SupportSampling(kTexFormatRHalf, true);
    SupportSampling(kTexFormatRGBAHalf, true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.capsFormat);
        device.Caps().attenuationTextureFormat = c.capsFormat;
        SupportSampling(kTexFormatR16, c.samplesR16);
        ResetBuiltinTextureStartState();
        ScopedLogCapture log;
        InitializeBuiltinTextures();
        EXPECT_EQ(log.Count("TextureFormat 4 is not supported as attenuation texture, falling back to Alpha8"), c.warns ? 1 : 0);
        const Texture2D* attenuation = GetAttenuationTexture();
        ASSERT_NE(attenuation, nullptr);
        ASSERT_EQ(attenuation->GetTextureFormat(), c.made);
        const int bytes = GetBytesFromTextureFormat(c.made);
        auto texel = [&](int x) -> uint32_t {
            const uint8_t* p = Pixels(attenuation) + x * bytes;
            if (bytes == 1)
                return p[0];
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        };
        EXPECT_EQ(texel(0), c.first);
        EXPECT_EQ(texel(100), c.texel100);
        EXPECT_EQ(texel(1023), 0u);
        if (c.made == kTexFormatRGBAHalf)
        {
            for (int channel = 1; channel < 4; ++channel)
                EXPECT_EQ(Pixel16(attenuation, 100 * 4 + channel), c.texel100);
        }
        DestroyAll();
    }
}

TEST_F(BuiltinTexturesTest, NHxRoughnessSamples)
{
    // Worked out from b = (x / 255)^0.25, r = y / 63.5, n = (10 / log2((1 - r) 0.968 + 0.03))^2 / 4,
    // b^n (n + 2) / 2 pi / 445.72195 in sRGB, the last column faded below r = 0.05.
    struct Sample
    {
        int x, y;
        int value16, value8;
    } samples[] = {{255, 0, 0, 0}, {255, 32, 6621, 26}, {200, 40, 2063, 8}, {255, 2, 41282, 161}, {0, 5, 0, 0}, {128, 10, 0, 0}};
    for (bool r16 : {true, false})
    {
        SupportSampling(kTexFormatR16, r16);
        ResetBuiltinTextureStartState();
        InitializeBuiltinTextures();
        const Texture2D* nh = GetBuiltinTextures().nhRoughness;
        ASSERT_EQ(nh->GetTextureFormat(), r16 ? kTexFormatR16 : kTexFormatR8);
        for (const Sample& s : samples)
        {
            const int index = s.y * 256 + s.x;
            if (r16)
                EXPECT_NEAR(Pixel16(nh, index), s.value16, 2) << s.x << "," << s.y;
            else
                EXPECT_NEAR(Pixels(nh)[index], s.value8, 1) << s.x << "," << s.y;
        }
        DestroyAll();
    }
}

TEST_F(BuiltinTexturesTest, DefaultBindingsAndTheDeviceProperties)
{
    InitializeBuiltinTextures();
    const BuiltinTextureSet& t = GetBuiltinTextures();
    const uint32_t default2D = uint32_t(t.defaults[2]->GetTextureID().m_ID);
    // The binding of "any" was made before slot 1 was filled.
    EXPECT_EQ(GetDefaultTextureIDForDimension(kAnyDimension, 0)->textureID, 0u);
    EXPECT_EQ(GetBuiltinDefaultTextureID(kAnyDimension), default2D);
    EXPECT_EQ(GetBuiltinDefaultTextureID(0), 0u);
    for (int d = 2; d <= 6; ++d)
    {
        const TextureBinding* binding = GetDefaultTextureIDForDimension(d, 0);
        EXPECT_EQ(binding->textureID, uint32_t(t.defaults[d]->GetTextureID().m_ID)) << d;
        EXPECT_EQ(binding->dimension, d);
        EXPECT_EQ(binding->expectedDimension, 1);
        EXPECT_FALSE(binding->flag);
        EXPECT_EQ(GetDefaultTextureForDimension(d), binding->textureID) << d;
    }
    const TextureBinding* special = GetDefaultTextureIDForDimension(3, 1);
    EXPECT_EQ(special->textureID, default2D);
    EXPECT_EQ(special->dimension, 2);
    EXPECT_TRUE(special->flag);
    EXPECT_EQ(GetDefaultTextureIDForDimension(99, 0), GetDefaultTextureIDForDimension(0, 0));

    const BuiltinParamValues& values = device.GetBuiltinParamValues();
    EXPECT_EQ(values.changed, 1);
    struct Property
    {
        int index;
        const Texture* texture;
    } properties[] = {{0, t.white}, {1, t.black}, {2, t.red}, {4, t.grey}, {6, t.linearGrey}, {8, t.grayscaleRamp}, {9, t.normalMap}, {10, t.blackCube}, {12, t.black}, {14, t.white}, {17, t.black}, {18, t.ditherMask3D}, {19, t.ditherMask2D}, {20, t.randomRotation}, {21, t.nhRoughness}, {22, t.blackCube}};
    for (const Property& p : properties)
    {
        EXPECT_EQ(values.textures[p.index].words[0], p.texture->GetTextureID().m_ID) << p.index;
        EXPECT_EQ(values.textures[p.index].words[1], p.texture->GetDimension()) << p.index;
    }
    EXPECT_EQ(values.textures[23].words[0], 0);
}

TEST_F(BuiltinTexturesTest, WithoutVolumeAndArraySupportThoseSlotsStayEmpty)
{
    device.Caps().has3DTextures = false;
    device.Caps().textureArraySupport = 0;
    InitializeBuiltinTextures();
    const BuiltinTextureSet& t = GetBuiltinTextures();
    for (int d : {3, 5, 6})
    {
        EXPECT_EQ(t.defaults[d], nullptr) << d;
        EXPECT_EQ(GetBuiltinDefaultTextureID(d), 0u) << d;
        EXPECT_EQ(GetDefaultTextureIDForDimension(d, 0)->textureID, 0u) << d;
    }
    EXPECT_EQ(t.ditherMask3D, nullptr);
    EXPECT_NE(t.ditherMask2D, nullptr);
    const BuiltinTextureEntry& ditherLOD = device.GetBuiltinParamValues().textures[18];
    EXPECT_EQ(ditherLOD.words[0], 0);
    EXPECT_EQ(ditherLOD.words[1], 0);
}

TEST_F(BuiltinTexturesTest, ASecondCallMakesNothingAndCleanupForgets)
{
    InitializeBuiltinTextures();
    const BuiltinTextureSet before = GetBuiltinTextures();
    dynamic_array<Object*> textures(kMemTempAlloc);
    FindObjectsOfType(Texture::GetTypeStatic(), textures, false);
    const size_t count = textures.size();
    InitializeBuiltinTextures();
    textures.clear();
    FindObjectsOfType(Texture::GetTypeStatic(), textures, false);
    EXPECT_EQ(textures.size(), count);
    EXPECT_EQ(GetBuiltinTextures().white, before.white);

    const TextureBinding special = *GetDefaultTextureIDForDimension(0, 1);
    DestroyAll();
    EXPECT_FALSE(AreBuiltinTexturesInitialized());
    EXPECT_EQ(GetWhiteTexture(), nullptr);
    EXPECT_EQ(GetBlackCubeTexture(), nullptr);
    EXPECT_EQ(GetBuiltinDefaultTextureID(2), 0u);
    EXPECT_EQ(GetDefaultTextureIDForDimension(4, 0)->textureID, 0u);
    EXPECT_EQ(GetDefaultTextureIDForDimension(4, 0)->dimension, 0);
    EXPECT_EQ(GetDefaultTextureForDimension(2), 0u);
    // The special binding keeps its values.
    EXPECT_EQ(GetDefaultTextureIDForDimension(0, 1)->textureID, special.textureID);
    EXPECT_TRUE(GetDefaultTextureIDForDimension(0, 1)->flag);
}

// Graphics start-up makes the textures on a drawing device; on one that draws nothing the first
// read of a texture or a default binding makes them.
TEST_F(BuiltinTexturesTest, OnADeviceThatDrawsNothingTheFirstReadMakesTheTextures)
{
    const struct
    {
        int32_t renderer;
        bool madeAtStart;
    } cases[] = {{kGfxRendererNull, false}, {kGfxRendererOpenGLES3x, true}};
    auto textureCount = [] {
        dynamic_array<Object*> textures(kMemTempAlloc);
        FindObjectsOfType(Texture::GetTypeStatic(), textures, false);
        return textures.size();
    };
    SetRealGfxDevice(&device);
    for (const auto& c : cases)
    {
        device.SetRenderer(c.renderer);
        const size_t before = textureCount();
        PrepareBuiltinTextures();
        EXPECT_EQ(AreBuiltinTexturesInitialized(), c.madeAtStart) << c.renderer;
        EXPECT_EQ(textureCount() > before, c.madeAtStart) << c.renderer;
        EXPECT_NE(GetDefaultTextureIDForDimension(2, 0)->textureID, 0u) << c.renderer;
        EXPECT_TRUE(AreBuiltinTexturesInitialized()) << c.renderer;
        EXPECT_GT(textureCount(), before) << c.renderer;
        DestroyAll();
        ResetBuiltinTextureStartState();
    }
    SetRealGfxDevice(nullptr);
}

TEST(TextureBinding, AMismatchedDimensionIsReportedAndStillStored)
{
    TextureBinding binding;
    binding.expectedDimension = 2;
    static FastPropertyName property; // the registry may write the id later
    property.Init("_MainTex");
    ScopedLogCapture log;
    SetTexturePropertyChecked(binding, 7, 4, 3, 1, property);
    const std::string message = std::string("Error assigning cubemap texture to 2D texture property '") + property.GetName() + "': Dimensions must match";
    EXPECT_EQ(log.Count(message.c_str()), 1);
    EXPECT_EQ(binding.textureID, 7u);
    EXPECT_EQ(binding.dimension, 4);
    EXPECT_EQ(binding.value, 3);
    EXPECT_TRUE(binding.flag);
    SetTexturePropertyChecked(binding, 0, 0, 0, 2, property); // clearing is never a mismatch; only 1 sets the flag
    EXPECT_EQ(log.Count("Dimensions must match"), 1);
    EXPECT_FALSE(binding.flag);
}

// Where the device filters one-channel textures, the dither masks still sample points.
TEST_F(BuiltinTexturesTest, DitherMasksSamplePointsWhereAlpha8Filters)
{
    SupportSampling(kTexFormatAlpha8, true);
    device.SetFormatSupported(GetGraphicsFormat(kTexFormatAlpha8, false), kUsageLinear, true);
    InitializeBuiltinTextures();
    const BuiltinTextureSet& t = GetBuiltinTextures();
    EXPECT_EQ(t.halo->GetSettings().m_FilterMode, kTexFilterBilinear) << "the halo, also Alpha8, filters";
    EXPECT_EQ(t.ditherMask2D->GetSettings().m_FilterMode, kTexFilterNearest);
    EXPECT_EQ(t.ditherMask3D->GetSettings().m_FilterMode, kTexFilterNearest);
}
