#include <functional>
#include "Runtime/Graphics/Helpers/CopyTexture.h"
#include "Runtime/Graphics/Helpers/GraphicsBlitServices.h"
#include "Runtime/Graphics/Mesh/Tests/MeshDeviceTestSupport.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/TextureClasses/ArrayTextures.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/TextureClasses/Cubemap.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
class CopyTextureTest : public MeshDeviceTest
{
protected:
    std::vector<Object*> objects;
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        device.Caps().maxTextureSize = 4096;
        device.Caps().has3DTextures = true;
        device.Caps().textureArraySupport = 3;
        device.Caps().maxTextureArraySlices = 64;
    }
    void TearDown() override
    {
        for (Object* o : objects)
            DeleteObjectInternal(o);
        MeshDeviceTest::TearDown();
    }
    template <class T>
    T* Make()
    {
        T* t = CreateObjectFromCode<T>(kInitAfterLoadInstantiate, kMemTexture);
        objects.push_back(t);
        return t;
    }
    // A readable 2D texture whose byte i is (seed + i) mod 256.
    Texture2D* Make2D(int32_t width, int32_t height, TextureFormat format, int32_t mips = 1, uint8_t seed = 0)
    {
        Texture2D* t = Make<Texture2D>();
        EXPECT_TRUE(t->InitTexture(width, height, format, mips > 1 ? uint32_t(kTextureCreateMipmaps) : 0u, 1, mips, nullptr, 2));
        dynamic_array<uint8_t>& bytes = const_cast<TextureImageData*>(t->GetImageData())->bytes;
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(seed + i);
        return t;
    }
    Cubemap* MakeCube(int32_t size)
    {
        Cubemap* c = Make<Cubemap>();
        EXPECT_TRUE(c->InitTexture(size, size, kTexFormatRGBA32, 0, 6, 1, nullptr, 4));
        return c;
    }
    const uint8_t* Pixels(const Texture2D* t) { return t->GetImageData()->bytes.data(); }
};
} // namespace

TEST_F(CopyTextureTest, WholeCopiesAreRefusedInOrderAndLeaveBothTexturesAlone)
{
    Texture2D* a = Make2D(256, 256, kTexFormatRGBA32, 9, 1);
    Texture2D* nineMips = Make2D(256, 256, kTexFormatRGBA32, 9, 7);
    Texture2D* oneMip = Make2D(256, 256, kTexFormatRGBA32, 1);
    Texture2D* rgb = Make2D(8, 8, kTexFormatRGB24);
    Texture2D* rgba = Make2D(8, 8, kTexFormatRGBA32, 1, 3);
    Texture2D* wide = Make2D(16, 8, kTexFormatRGBA32);
    Cubemap* cube = MakeCube(8);
    struct Case
    {
        Texture* source;
        Texture* destination;
        std::string message;
    };
    const Case cases[] = {
        {nullptr, a, "Graphics.CopyTexture called with null source texture"},
        {a, nullptr, "Graphics.CopyTexture called with null destination texture"},
        {cube, rgba, "Graphics.CopyTexture called with mismatching texture types (src=4 dst=2)"},
        {wide, rgba, "Graphics.CopyTexture called with mismatching texture sizes (src 16x8x1 dst 8x8x1)"},
        {a, oneMip, "Graphics.CopyTexture called with mismatching mip counts (src 9 dst 1)"},
        {a, a, "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture."},
        {rgb, rgba, "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are incompatible? (srcsize=192 dstsize=256)"},
    };
    const std::vector<uint8_t> before(Pixels(rgba), Pixels(rgba) + 256);
    for (const Case& c : cases)
    {
        ScopedLogCapture log;
        EXPECT_FALSE(CopyTextureFull(c.source, c.destination)) << c.message;
        EXPECT_EQ(log.Count(c.message), 1) << c.message;
        EXPECT_EQ(log.Count("Graphics.CopyTexture"), 1) << "only the first failure is reported";
    }
    EXPECT_EQ(device.Count("CopyTexture"), 0);
    EXPECT_EQ(std::vector<uint8_t>(Pixels(rgba), Pixels(rgba) + 256), before);

    // Mip 0 of element 0 of the same pair copies.
    EXPECT_TRUE(CopyTextureElementMip(a, 0, 0, oneMip, 0, 0));
    EXPECT_EQ(std::memcmp(Pixels(oneMip), Pixels(a), 256 * 256 * 4), 0);

    ASSERT_TRUE(CopyTextureFull(a, nineMips));
    EXPECT_EQ(std::memcmp(Pixels(nineMips), Pixels(a), a->GetImageData()->imageSize), 0) << "every mip of the CPU copy";
    EXPECT_EQ(device.Table({"CopyTexture"}), (std::vector<std::string>{"CopyTexture(tex" + std::to_string(a->GetTextureID().m_ID) + ", tex" +
                                                                       std::to_string(nineMips->GetTextureID().m_ID) + ")"}));
}

TEST_F(CopyTextureTest, ElementAndRegionChecksRunInOrder)
{
    Texture2D* a = Make2D(64, 64, kTexFormatRGBA32, 7);
    Texture2D* b = Make2D(64, 64, kTexFormatRGBA32, 7);
    Cubemap* cube = MakeCube(16);
    using Call = std::function<bool()>;
    struct Case
    {
        Call call;
        std::string message;
    };
    const Case cases[] = {
        {[&] { return CopyTextureElementMip(a, 0, 7, b, 0, 0); }, "Graphics.CopyTexture called with invalid source mip level (got 7, have 7 mips)"},
        {[&] { return CopyTextureElementMip(a, 0, 0, b, 0, -1); }, "Graphics.CopyTexture called with invalid destination mip level (got -1, have 7 mips)"},
        {[&] { return CopyTextureElementMip(a, 1, 0, b, 0, 0); },
         "Graphics.CopyTexture called with invalid source element index (got 1, have 1 elements/layers)"},
        {[&] { return CopyTextureElementMip(a, 0, 0, cube, 6, 0); },
         "Graphics.CopyTexture called with invalid destination element index (got 6, have 6 elements/layers)"},
        {[&] { return CopyTextureElementMip(cube, 2, 0, cube, 2, 0); },
         "Graphics.CopyTexture called with identical source and destination element (srcElement 2, srcMip 0, dstElement 2, dstMip 0)."},
        {[&] { return CopyTextureElementMip(a, 0, 0, b, 0, 1); }, "Graphics.CopyTexture called with mismatching sizes (src 64x64 dst 32x32)"},
        {[&] { return CopyTextureElementAllMips(a, 0, cube, 0); }, "Graphics.CopyTexture called with mismatching mip counts (src 7 dst 1)"},
        {[&] { return CopyTextureRect(a, 0, 0, 0, -1, 4, 4, b, 0, 0, 0, 0); },
         "Graphics.CopyTexture called with negative region coordinate or size (srcX 0, srcY -1, srcWidth 4, srcHeight 4, dstX 0, dstY 0)"},
        {[&] { return CopyTextureRect(a, 0, 1, 30, 0, 4, 4, b, 0, 0, 0, 0); },
         "Graphics.CopyTexture called with region not fitting in source element (srcX 30, srcY 0, srcWidth 4, srcHeight 4, srcMip 1)"},
        {[&] { return CopyTextureRect(a, 0, 0, 0, 0, 8, 8, b, 0, 3, 1, 0); },
         "Graphics.CopyTexture called with region not fitting in destination element (dstX 1, dstY 0, srcWidth 8, srcHeight 8, dstMip 3)"},
    };
    for (const Case& c : cases)
    {
        ScopedLogCapture log;
        EXPECT_FALSE(c.call()) << c.message;
        EXPECT_EQ(log.Count(c.message), 1) << c.message;
    }
    EXPECT_EQ(device.Count("CopyTextureElement") + device.Count("CopyTextureRegion"), 0);

    // A face of a cubemap onto another face of itself is allowed.
    EXPECT_TRUE(CopyTextureElementMip(cube, 0, 0, cube, 1, 0));
    // An empty region at the right edge fits.
    EXPECT_TRUE(CopyTextureRect(a, 0, 0, 64, 0, 0, 4, b, 0, 0, 64, 0));
    // Mip 2 of a 64x64 texture is 16x16, the size of a 16x16 texture's level 0.
    Texture2D* small = Make2D(16, 16, kTexFormatRGBA32);
    ASSERT_TRUE(CopyTextureElementMip(a, 0, 2, small, 0, 0));
    const int mip2 = (64 * 64 + 32 * 32) * 4;
    EXPECT_EQ(std::memcmp(Pixels(small), Pixels(a) + mip2, 16 * 16 * 4), 0);
    EXPECT_EQ(device.Table({"CopyTextureElement", "CopyTextureRegion"}).size(), 3u);
}

TEST_F(CopyTextureTest, RegionsBlitBetweenUncompressedFormatsIntoTheRightPlace)
{
    Texture2D* source = Make2D(8, 8, kTexFormatRGB24, 1, 10);
    Texture2D* destination = Make2D(8, 8, kTexFormatRGBA32);
    std::memset(const_cast<uint8_t*>(Pixels(destination)), 0, 8 * 8 * 4);
    ASSERT_TRUE(CopyTextureRect(source, 0, 0, 2, 1, 3, 2, destination, 0, 0, 4, 5));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint8_t* got = Pixels(destination) + (y * 8 + x) * 4;
            const bool inside = x >= 4 && x < 7 && y >= 5 && y < 7;
            // Source pixel (x - 2, y - 4) of the 3-byte rows, alpha filled in as opaque.
            const int at = ((y - 5 + 1) * 8 + (x - 4 + 2)) * 3;
            const uint8_t expected[4] = {inside ? uint8_t(10 + at) : uint8_t(0), inside ? uint8_t(10 + at + 1) : uint8_t(0),
                                         inside ? uint8_t(10 + at + 2) : uint8_t(0), inside ? uint8_t(255) : uint8_t(0)};
            ASSERT_EQ(std::memcmp(got, expected, 4), 0) << x << "," << y;
        }
    const GfxCall& call = device.Calls().back();
    EXPECT_EQ(call.name, "CopyTextureRegion");
}

TEST_F(CopyTextureTest, CompressedFormatsOfDifferentSizesWarnWithoutCopyingTheElement)
{
    Texture2D* compressed = Make2D(8, 8, kTexFormatDXT1, 1, 5);
    Texture2D* plain = Make2D(8, 8, kTexFormatRGBA32);
    const std::vector<uint8_t> before(Pixels(plain), Pixels(plain) + 256);
    {
        ScopedLogCapture log;
        EXPECT_FALSE(CopyTextureElementMip(compressed, 0, 0, plain, 0, 0));
        EXPECT_EQ(log.Count("Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (source texture format 10)"), 1);
        EXPECT_EQ(device.Count("CopyTextureElement"), 0);
    }
    {
        ScopedLogCapture log;
        EXPECT_FALSE(CopyTextureElementMip(plain, 0, 0, compressed, 0, 0));
        EXPECT_EQ(log.Count("(destination texture format 10)"), 1);
    }
    {
        // A region copy warns, leaves the CPU data and still copies on the device.
        ScopedLogCapture log;
        EXPECT_TRUE(CopyTextureRect(compressed, 0, 0, 0, 0, 4, 4, plain, 0, 0, 0, 0));
        EXPECT_EQ(log.Count("(source texture format 10)"), 1);
        EXPECT_EQ(device.Count("CopyTextureRegion"), 1);
    }
    EXPECT_EQ(std::vector<uint8_t>(Pixels(plain), Pixels(plain) + 256), before);

    // Equal byte sizes copy whatever the formats.
    Texture2D* sameSize = Make2D(8, 8, kTexFormatDXT1);
    EXPECT_TRUE(CopyTextureElementMip(compressed, 0, 0, sameSize, 0, 0));
    EXPECT_EQ(std::memcmp(Pixels(sameSize), Pixels(compressed), 32), 0);
}

TEST_F(CopyTextureTest, ElementCopiesOfArraysLandInTheirSlices)
{
    Texture2DArray* array = Make<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(4, 4, 3, kTexFormatRGBA32, false));
    Texture2D* source = Make2D(4, 4, kTexFormatRGBA32, 1, 40);
    ASSERT_TRUE(CopyTextureElementAllMips(source, 0, array, 2));
    EXPECT_EQ(std::memcmp(array->GetPixelData() + 2 * array->GetElementSize(), Pixels(source), 64), 0);
    EXPECT_EQ(device.Table({"CopyTextureElement"}),
              (std::vector<std::string>{"CopyTextureElement(tex" + std::to_string(source->GetTextureID().m_ID) + ", 0, tex" +
                                        std::to_string(array->GetTextureID().m_ID) + ", 2)"}));
}

TEST_F(CopyTextureTest, ConvertTextureRefusals)
{
    Texture2D* source = Make2D(8, 8, kTexFormatRGBA32);
    Texture2D* alpha = Make2D(8, 8, kTexFormatAlpha8);
    Texture2D* rgba = Make2D(8, 8, kTexFormatRGBA32);
    Texture3D* volume = Make<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(8, 8, 2, kTexFormatRGBA32, false));
    RenderTexture* target = Make<RenderTexture>();
    device.Caps().copyTextureSupport = 0x0f;
    {
        ScopedLogCapture log;
        EXPECT_FALSE(ConvertTexture(source, 0, rgba, 0));
        EXPECT_EQ(log.Count("Graphics.ConvertTexture is not supported on the target device."), 1);
    }
    device.Caps().copyTextureSupport = 0x1f;
    device.SetFormatSupported(GetGraphicsFormatFromRenderTextureFormat(kRTFormatARGB32, false), kUsageRender, true);
    const struct
    {
        Texture* source;
        Texture* destination;
        const char* message;
    } cases[] = {
        {source, target, "Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead."},
        {nullptr, rgba, "Graphics.CopyTexture called with null source texture"},
        {source, alpha,
         "Unsupported destination format in Graphics.ConvertTexture (1). This is likely because the device does not support this format as a rendertarget "
         "format."},
        {volume, rgba, "Graphics.ConvertTexture called with unsupported source and destination texture types (src=3 dst=2)"},
    };
    for (const auto& c : cases)
    {
        ScopedLogCapture log;
        EXPECT_FALSE(ConvertTexture(c.source, 0, c.destination, 0)) << c.message;
        EXPECT_EQ(log.Count(c.message), 1) << c.message;
    }
    EXPECT_EQ(device.Count("CopyTextureElement") + device.Count("CopyTextureRegion"), 0);
}

namespace
{
// Draws nothing; records what each blit was asked for and makes the target's surfaces as
// activating it would.
struct RecordingBlit : IGraphicsBlit
{
    struct Call
    {
        int32_t face;
        float faceIndex;
        int32_t colorFormat;
    };
    std::vector<Call> calls;
    bool srgbWriteDuringBlit = false;
    int material = 0;
    float FaceIndex() const
    {
        const ShaderPropertySheet& sheet = ShaderStateContext::GetGlobal()->properties;
        const int offset = sheet.FindFloatPropertyOffset(ResolveFastPropertyName("_faceIndex"));
        return offset >= 0 ? sheet.GetFloat(offset) : -1.0f;
    }
    void Record(RenderTexture* destination, int32_t face)
    {
        destination->Create();
        srgbWriteDuringBlit = GetGfxDevice().GetSRGBWrite();
        calls.push_back(Call{face, FaceIndex(), destination->GetDescriptor().colorFormat});
    }
    void Blit(Texture*, RenderTexture* destination, int32_t, Vector2f, Vector2f, uint32_t) override { Record(destination, -1); }
    void BlitWithMaterial(Texture*, RenderTexture* destination, int32_t, Material*, int32_t, uint32_t, int32_t face, Vector2f, Vector2f) override
    {
        Record(destination, face);
    }
    Material* GetBlitMaterial(int32_t) override { return reinterpret_cast<Material*>(&material); } // never dereferenced
    void DrawGUITexture(const GUITextureDraw&) override {}
};

class ConvertTextureTest : public CopyTextureTest
{
protected:
    RecordingBlit blit;
    ScopedSlotInstall<IGraphicsBlit> installBlit{gGraphicsBlit, &blit};
    bool madeContext = false;
    void SetUp() override
    {
        CopyTextureTest::SetUp();
        RenderBufferManager::Initialize();
        madeContext = ShaderStateContext::GetGlobal() == nullptr;
        if (madeContext)
            ShaderStateContext::CreateGlobal();
        device.Caps().copyTextureSupport = 0x1f;
        for (int32_t format : {0, 28})
            device.SetFormatSupported(GetGraphicsFormatFromRenderTextureFormat(RenderTextureFormat(format), false), kUsageRender, true);
    }
    void TearDown() override
    {
        GetRenderBufferManager()->CleanupTemporaries();
        RenderBufferManager::Destroy();
        if (madeContext)
            ShaderStateContext::DestroyGlobal();
        CopyTextureTest::TearDown();
    }
};
} // namespace

TEST_F(ConvertTextureTest, ATwoDimensionalSourceIsDrawnInTheDestinationsFormatAndCopied)
{
    // An R16 destination draws into a render texture of format 28; the device's sRGB write
    // state is linear while drawing into a linear destination and comes back afterwards.
    Texture2D* source = Make2D(8, 8, kTexFormatRGBA32);
    Texture2D* destination = Make2D(8, 8, kTexFormatR16);
    device.SetSRGBWrite(true);
    device.ClearLog();
    ASSERT_TRUE(ConvertTexture(source, 0, destination, 0));
    ASSERT_EQ(blit.calls.size(), 1u);
    EXPECT_EQ(blit.calls[0].colorFormat, 28);
    EXPECT_FALSE(blit.srgbWriteDuringBlit);
    EXPECT_TRUE(device.GetSRGBWrite());
    const std::vector<std::string> copies = device.Table({"CopyTextureElement", "CopyTextureRegion"});
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].rfind("CopyTextureElement(", 0), 0u) << copies[0];
    EXPECT_NE(copies[0].find(", 0, tex" + std::to_string(destination->GetTextureID().m_ID) + ", 0)"), std::string::npos) << copies[0];

    // A destination with mips gets the temporary's generated mips, level by level.
    Texture2D* mipped = Make2D(8, 8, kTexFormatRGBA32, 4);
    device.ClearLog();
    ASSERT_TRUE(ConvertTexture(source, 0, mipped, 0));
    EXPECT_EQ(device.Count("GenerateMips"), 1);
    EXPECT_EQ(device.Count("CopyTextureElement") + device.Count("CopyTextureRegion"), 4);
}

TEST_F(ConvertTextureTest, ACubeIsDrawnFaceByFaceWithItsFaceIndex)
{
    Cubemap* source = MakeCube(4);
    Cubemap* destination = MakeCube(4);
    ASSERT_TRUE(ConvertTexture(source, 2, destination, 3));
    ASSERT_EQ(blit.calls.size(), 6u);
    for (int32_t face = 0; face < 6; ++face)
    {
        EXPECT_EQ(blit.calls[face].face, face);
        EXPECT_EQ(blit.calls[face].faceIndex, float(face));
    }
    // Without mips the temporary's first element goes to the destination element.
    const std::vector<std::string> copies = device.Table({"CopyTextureElement"});
    ASSERT_FALSE(copies.empty());
    EXPECT_NE(copies.back().find(", 0, tex" + std::to_string(destination->GetTextureID().m_ID) + ", 3)"), std::string::npos) << copies.back();
}

TEST_F(ConvertTextureTest, ALinearProjectWritesSRGBOnlyIntoAnSRGBDestination)
{
    PlayerSettings* player = CreateObjectFromCode<PlayerSettings>(kInitAfterLoadDefault, kMemTexture);
    player->m_ActiveColorSpace = 1;
    SetGlobalManager(kPlayerSettingsSlot, player);
    Texture2D* source = Make2D(8, 8, kTexFormatRGBA32);
    for (int32_t colorSpace : {0, 1})
    {
        Texture2D* destination = Make2D(8, 8, kTexFormatRGBA32);
        destination->SetStoredColorSpaceNoApply(colorSpace);
        blit.calls.clear();
        ASSERT_TRUE(ConvertTexture(source, 0, destination, 0));
        ASSERT_EQ(blit.calls.size(), 1u);
        EXPECT_EQ(blit.srgbWriteDuringBlit, colorSpace == 1);
    }
    SetGlobalManager(kPlayerSettingsSlot, nullptr);
    DeleteObjectInternal(player);
}

TEST_F(CopyTextureTest, ADepthRegionMustBeTheWholeMip)
{
    device.SetFormatSupported(GetGraphicsFormatFromRenderTextureFormat(kRTFormatDepth, false), kUsageRender, true);
    RenderTexture* depth = Make<RenderTexture>();
    depth->SetWidth(16);
    depth->SetHeight(16);
    depth->SetColorFormat(kRTFormatDepth);
    RenderTexture* target = Make<RenderTexture>();
    target->SetWidth(32);
    target->SetHeight(32);
    target->SetColorFormat(kRTFormatDepth);
    ScopedLogCapture log;
    EXPECT_FALSE(CopyTextureRect(depth, 0, 0, 0, 0, 16, 16, target, 0, 0, 8, 0));
    EXPECT_EQ(log.Count("Graphics.CopyTexture called with depth resource with region not fitting whole subresource"), 1);
    EXPECT_TRUE(CopyTextureRect(depth, 0, 0, 0, 0, 16, 16, target, 0, 0, 0, 0));
}
