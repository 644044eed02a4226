#include <functional>
#include "Runtime/GfxDevice/ScaledSurfaceRegistry.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/TextureClasses/Tests/RenderTextureTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Tests/Fixtures/HandLaidBytes.h"

namespace
{
// Surface rows: {texture, width, height, samples, depth, dimension, format, flags}.
std::string Color(const std::string& tex, int w, int h, int samples, int format, uint32_t flags)
{
    return "CreateRenderColorSurface(" + tex + ", " + std::to_string(w) + ", " + std::to_string(h) + ", " + std::to_string(samples) + ", 1, 2, " +
           std::to_string(format) + ", " + std::to_string(flags) + ")";
}
std::string Depth(const std::string& tex, int w, int h, int samples, int format, uint32_t flags)
{
    return "CreateRenderDepthSurface(" + tex + ", " + std::to_string(w) + ", " + std::to_string(h) + ", " + std::to_string(samples) + ", 1, 2, " +
           std::to_string(format) + ", " + std::to_string(flags) + ")";
}
// A setter call and the one message it must log while leaving the descriptor as it was.
struct SetterCase
{
    std::function<void(RenderTexture&)> set;
    const char* message;
};
template <size_t N>
void ExpectRefusedKeepingTheDescriptor(RenderTexture& t, const SetterCase (&cases)[N])
{
    const RenderTextureDescriptor before = t.GetDescriptor();
    for (const SetterCase& c : cases)
    {
        ScopedLogCapture log;
        c.set(t);
        EXPECT_EQ(log.Count(c.message), 1) << c.message;
        EXPECT_TRUE(t.GetDescriptor() == before) << c.message;
    }
}
// The device takes a depth surface's graphics format: with every format renderable, the first
// candidate of each depth size.
constexpr int kDepth16 = 90, kDepth24 = 92;
const std::initializer_list<const char*> kSurfaceCalls = {"CreateRenderColorSurface", "CreateRenderDepthSurface"};
} // namespace

TEST_F(RenderTextureTest, SurfacesEachDescriptorCreates)
{
    // Default flags: automatic mips (surface flag 0x80) and flippable.
    RenderTexture* plain = Make();
    ASSERT_TRUE(plain->Create());
    const std::string main = Tex(plain->GetTextureID());
    EXPECT_EQ(device.Table(kSurfaceCalls), (std::vector<std::string>{Color(main, 256, 256, 1, 0, 0x80), Depth("tex0", 256, 256, 1, kDepth24, 0)}));
    EXPECT_TRUE(plain->IsCreated());
    EXPECT_EQ(plain->GetResolveSurface(), nullptr);

    // Multisampled without automatic resolve: the resolve surface carries the main ID.
    device.ClearLog();
    RenderTexture* msaa = Make(256, 256, 4);
    ASSERT_TRUE(msaa->Create());
    EXPECT_EQ(device.Table(kSurfaceCalls), (std::vector<std::string>{Color("tex0", 256, 256, 4, 0, 0x80), Color(Tex(msaa->GetTextureID()), 256, 256, 1, 0, 0x80),
                                                                     Depth("tex0", 256, 256, 4, kDepth24, 0)}));

    // No-resolve flag: no resolve surface, and the colour surface carries no texture either.
    device.ClearLog();
    RenderTexture* noResolve = Make(256, 256, 4);
    noResolve->SetFlagBits(kRTFlagNoResolve, true);
    ASSERT_TRUE(noResolve->Create());
    EXPECT_EQ(device.Table(kSurfaceCalls), (std::vector<std::string>{Color("tex0", 256, 256, 4, 0, 0x80), Depth("tex0", 256, 256, 4, kDepth24, 0)}));
    EXPECT_EQ(noResolve->GetResolveSurface(), nullptr);

    // A depth texture beside the colour: the depth surface is sampled through the second ID.
    device.ClearLog();
    device.Caps().hasDepthTextures = true;
    RenderTexture* sampledDepth = Make(64, 64);
    ASSERT_TRUE(sampledDepth->Create());
    EXPECT_EQ(device.Table(kSurfaceCalls), (std::vector<std::string>{Color(Tex(sampledDepth->GetTextureID()), 64, 64, 1, 0, 0x80),
                                                                     Depth(Tex(sampledDepth->GetSecondaryTextureID()), 64, 64, 1, kDepth24, 0)}));
    EXPECT_TRUE(sampledDepth->HasDepthTexture());
}

TEST_F(RenderTextureTest, SampleCountsFollowTheFormatsWithADepthBuffer)
{
    for (uint32_t& usage : device.Caps().formatUsage)
        usage &= ~(1u << kUsageMSAA8x);
    struct Case
    {
        int32_t antiAliasing, depthFormat, samples;
    };
    // 8 falls to 4 when the formats stop at 4; without a depth buffer nothing is tested; 3 is
    // tested against the plain render usage and kept.
    for (const Case& c : {Case{8, 2, 4}, Case{8, 0, 8}, Case{3, 2, 3}, Case{1, 2, 1}})
    {
        RenderTexture* t = Make(32, 32, c.antiAliasing, c.depthFormat);
        ASSERT_TRUE(t->Create());
        EXPECT_EQ(t->GetColorSurface()->samples, c.samples) << c.antiAliasing << " " << c.depthFormat;
        EXPECT_EQ(t->GetDepthSurface()->samples, c.samples);
    }
    // A dimension other than 2D multisamples nothing.
    RenderTexture* cube = Make(32, 32, 4);
    cube->SetDimension(4);
    ASSERT_TRUE(cube->Create());
    EXPECT_EQ(cube->GetColorSurface()->samples, 1);
}

TEST_F(RenderTextureTest, NativeDepthGetsASixteenBitBufferAndTheMainID)
{
    device.Caps().hasDepthTextures = true;
    RenderTexture* t = Make(128, 128, 1, 0);
    t->SetColorFormat(kRTFormatDepth);
    ScopedLogCapture log;
    ASSERT_TRUE(t->Create());
    EXPECT_EQ(log.Count("Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit depth buffer."), 1);
    EXPECT_EQ(t->GetDescriptor().depthFormat, 1);
    // The colour surface is a placeholder (0x40) without a texture.
    EXPECT_EQ(device.Table(kSurfaceCalls),
              (std::vector<std::string>{Color("tex0", 128, 128, 1, 1, 0x80 | 0x40), Depth(Tex(t->GetTextureID()), 128, 128, 1, kDepth16, 0)}));

    // The same on a volume fails.
    RenderTexture* volume = Make(16, 16, 1, 0);
    volume->SetColorFormat(kRTFormatDepth);
    volume->SetDimension(3);
    EXPECT_FALSE(volume->Create());
    EXPECT_EQ(log.Count("RenderTexture.Create failed: 3D textures with depth are not supported."), 1);
    EXPECT_FALSE(volume->IsCreated());
}

TEST_F(RenderTextureTest, ValidationChecksInOrder)
{
    const GraphicsFormat argb = GetGraphicsFormatFromRenderTextureFormat(kRTFormatARGB32, false);
    const std::string argbName = GetFormatString(argb).c_str();
    struct Case
    {
        std::function<void(RenderTextureDescriptor&, GraphicsCaps&)> setUp;
        std::string message;
    };
    const Case cases[] = {
        {[](RenderTextureDescriptor& d, GraphicsCaps&) { d.width = 0; }, "RenderTexture.Create failed: width & height must be larger than 0"},
        // The cube rule comes before any capability is consulted.
        {[](RenderTextureDescriptor& d, GraphicsCaps& c) { d.dimension = 4, d.width = 128, d.height = 64, c.hasRenderToCubemap = false; },
         "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {[](RenderTextureDescriptor& d, GraphicsCaps&) { d.width = 5000, d.height = 4096; }, "RenderTexture.Create failed: requested size is too large."},
        {[](RenderTextureDescriptor& d, GraphicsCaps& c) { d.width = d.height = 8, c.maxRenderTextureSize = 2; },
         "RenderTexture.Create failed: maxRenderTextureSize(2) is too small"},
        {[argb](RenderTextureDescriptor&, GraphicsCaps& c) { c.formatUsage[argb] &= ~(1u << kUsageRender); },
         "RenderTexture.Create failed: format unsupported - " + argbName + " (0)."},
        {[argb](RenderTextureDescriptor& d, GraphicsCaps& c) { d.flags |= kRTFlagRandomWrite, c.formatUsage[argb] &= ~(1u << kUsageLoadStore); },
         "RenderTexture.Create failed: format unsupported for random writes - " + argbName + " (0)."},
        {[](RenderTextureDescriptor& d, GraphicsCaps& c) { d.width = 100, c.renderTextureSupport = 0; },
         "RenderTexture.Create failed: non-power-of-two sizes not supported."},
        {[](RenderTextureDescriptor& d, GraphicsCaps& c) { d.dimension = 4, c.hasRenderToCubemap = false; }, "RenderTexture.Create failed: cubemap not supported."},
        {[](RenderTextureDescriptor& d, GraphicsCaps& c) { d.dimension = 4, d.colorFormat = 1, c.hasRenderToDepthCubemap = false; },
         "RenderTexture.Create failed: cubemap not supported."},
        {[](RenderTextureDescriptor& d, GraphicsCaps& c) { d.dimension = 6, c.textureArraySupport = 1; },
         "RenderTexture.Create failed: CubeArray textures are not supported."},
        {[](RenderTextureDescriptor& d, GraphicsCaps& c) { d.dimension = 5, c.textureArraySupport = 2; },
         "RenderTexture.Create failed: 2DArray textures are not supported."},
        {[](RenderTextureDescriptor& d, GraphicsCaps& c) { d.dimension = 3, d.depthFormat = 0, c.hasRenderTo3D = false; },
         "RenderTexture.Create failed: volume texture not supported."},
        {[](RenderTextureDescriptor& d, GraphicsCaps&) { d.dimension = 3; }, "RenderTexture.Create failed: 3D textures with depth are not supported."},
    };
    const GraphicsCaps saved = device.Caps();
    for (const Case& c : cases)
    {
        RenderTextureDescriptor d;
        device.Caps() = saved;
        c.setUp(d, device.Caps());
        ScopedLogCapture log;
        EXPECT_FALSE(RenderTexture::ValidateDescriptor(d, 0)) << c.message;
        EXPECT_EQ(log.Count(c.message), 1) << c.message;
        EXPECT_EQ(log.lines.size(), 1u) << c.message;
    }
    device.Caps() = saved;

    // An oversized power of two is halved on both sides until it fits.
    RenderTextureDescriptor wide;
    wide.width = 8192, wide.height = 256;
    EXPECT_TRUE(RenderTexture::ValidateDescriptor(wide, 0));
    EXPECT_EQ(wide.width, 4096);
    EXPECT_EQ(wide.height, 128);
    // Random writes drop the memoryless colour; a shadow map's sampling mode becomes 0.
    RenderTextureDescriptor rw;
    rw.flags |= kRTFlagRandomWrite, rw.memoryless = kRTMemorylessColor | kRTMemorylessDepth, rw.colorFormat = kRTFormatShadowMap;
    ScopedLogCapture log;
    EXPECT_TRUE(RenderTexture::ValidateDescriptor(rw, 0));
    EXPECT_EQ(log.Count("enableRandomWrite and RenderTextureMemoryless.Color are not compatible"), 1);
    EXPECT_EQ(rw.memoryless, uint32_t(kRTMemorylessDepth));
    EXPECT_EQ(rw.shadowSamplingMode, 0);
}

TEST_F(RenderTextureTest, ADeviceRefusingEverySizeEndsTheHalving)
{
    device.Caps().maxRenderTextureSize = 4;
    RenderTextureDescriptor d;
    d.width = d.height = 64;
    // 4 x 4 fits; a refusal of that too would halve for ever.
    EXPECT_TRUE(RenderTexture::ValidateDescriptor(d, 0));
    EXPECT_EQ(d.width, 4);
    class RefusingDevice : public RecordingGfxDevice
    {
        bool IsRenderTargetSizeSupported(int32_t, int32_t, int32_t, int32_t) override { return false; }
    } refusing;
    SetGfxDevice(&refusing);
    d.width = d.height = 64;
    ScopedLogCapture log;
    EXPECT_FALSE(RenderTexture::ValidateDescriptor(d, 0));
    EXPECT_EQ(log.Count("RenderTexture.Create failed: requested size is too large."), 1);
    SetGfxDevice(&device);
}

TEST_F(RenderTextureTest, MemoryFigureIsCountedOnTheDevice)
{
    RenderTexture* t = Make(256, 256, 1, 2);
    t->SetMipMap(true);
    ASSERT_TRUE(t->Create());
    // Colour 256 x 256 x 4, a third more for mips, depth 256 x 256 x 4.
    EXPECT_EQ(t->GetMemoryUsage(), 262144u + 87381u + 262144u);
    EXPECT_EQ(device.GetRenderTextureMemory(), 611669);
    EXPECT_EQ(t->GetMipmapCount(), 9);
    t->Release();
    EXPECT_EQ(device.GetRenderTextureMemory(), 0);
    EXPECT_EQ(t->GetMemoryUsage(), 0u);

    // Multisampled: everything times the samples, plus the single-sample resolve surface.
    RenderTexture* msaa = Make(16, 16, 2, 1);
    ASSERT_TRUE(msaa->Create());
    EXPECT_EQ(msaa->GetMemoryUsage(), size_t((16 * 16 * 4 + 16 * 16 * 2) * 2 + 16 * 16 * 4));
}

TEST_F(RenderTextureTest, SettersRefuseChangesOnceCreated)
{
    using Case = SetterCase;
    RenderTextureDescriptor other;
    other.width = 8;
    const Case cases[] = {
        {[](RenderTexture& t) { t.SetWidth(8); }, "Setting width of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetHeight(8); }, "Setting height of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetAntiAliasing(2); }, "Setting anti-aliasing of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetVolumeDepth(3); }, "Setting volume depth of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetColorFormat(2); }, "Setting color format of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetDepthFormat(0); }, "Setting depth format of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetDimension(4); }, "Setting dimension of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetMipMap(true); }, "Setting mipmap mode of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetAutoGenerateMips(false); }, "Setting mipmap generation of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetSRGB(true); }, "Setting sRGB mode of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetUseDynamicScale(true); }, "Setting dynamic scaling of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetBindTextureMS(true); }, "Setting bind as Texture2DMS of already created render texture is not supported!"},
        {[other](RenderTexture& t) { t.SetDescriptor(other); }, "Setting render texture desc of already created render texture is not supported!"},
    };
    RenderTexture* t = Make(32, 32);
    ASSERT_TRUE(t->Create());
    const RenderTextureDescriptor before = t->GetDescriptor();
    ExpectRefusedKeepingTheDescriptor(*t, cases);
    // Unchanged values are no-ops and log nothing.
    ScopedLogCapture log;
    t->SetWidth(32);
    t->SetDescriptor(before);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(RenderTextureTest, ValueChecksAndTheirSideEffects)
{
    RenderTexture* t = Make(64, 32);
    using Case = SetterCase;
    const Case cases[] = {
        {[](RenderTexture& x) { x.SetColorFormat(29); }, "Invalid RenderTextureFormat!"},
        {[](RenderTexture& x) { x.SetColorFormat(-1); }, "Invalid RenderTextureFormat!"},
        {[](RenderTexture& x) { x.SetDepthFormat(3); }, "Invalid DepthBufferFormat!"},
        {[](RenderTexture& x) { x.SetAntiAliasing(0); }, "Invalid antiAliasing value (must be at least 1)"},
        {[](RenderTexture& x) { x.SetDimension(7); },
         "Setting unsupported RenderTexture dimension 7 (only 2D, Cube, 3D, 2DArray, CubeArray are supported)"},
    };
    ExpectRefusedKeepingTheDescriptor(*t, cases);
    t->SetDimension(3);
    ScopedLogCapture log;
    t->SetBindTextureMS(true);
    EXPECT_EQ(log.Count("Invalid operation for this texture type"), 1);
    EXPECT_FALSE(t->GetBindTextureMS());

    // Texel size follows the size; mips need the capability.
    EXPECT_FLOAT_EQ(t->GetTexelSize().x, 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(t->GetTexelSize().y, 1.0f / 32.0f);
    device.Caps().hasRenderTextureMipMaps = false;
    t->SetMipMap(true);
    EXPECT_EQ(t->GetDescriptor().flags & kRTFlagMipMap, 0u);
    device.Caps().hasRenderTextureMipMaps = true;
    t->SetMipMap(true);
    EXPECT_EQ(t->GetMipmapCount(), 7);
    // Scripts' depth bits.
    t->SetDepthBits(24);
    EXPECT_EQ(t->GetDescriptor().depthFormat, 2);
    EXPECT_EQ(t->GetDepthBits(), 24);
    t->SetDepthBits(-5);
    EXPECT_EQ(t->GetDescriptor().depthFormat, 0);
    t->SetDepthBits(9);
    EXPECT_EQ(t->GetDepthBits(), 16);
    // The default format resolves to the device's default colour format.
    t->SetColorFormat(kRTFormatDefault);
    EXPECT_EQ(t->GetResolvedColorFormat(), device.GetDefaultRenderTextureFormat());
}

TEST_F(RenderTextureTest, ADescriptorsOutOfRangeValuesKeepThePreviousOnes)
{
    RenderTexture* t = Make(16, 16);
    RenderTextureDescriptor d = t->GetDescriptor();
    d.width = 48;
    d.colorFormat = 40; // past the 29-entry tables
    d.depthFormat = 9;
    d.volumeDepth = 4;
    ScopedLogCapture log;
    t->SetDescriptor(d);
    EXPECT_EQ(log.Count("Invalid RenderTextureFormat!"), 1);
    EXPECT_EQ(log.Count("Invalid DepthBufferFormat!"), 1);
    EXPECT_EQ(t->GetDescriptor().width, 48);
    EXPECT_EQ(t->GetDescriptor().volumeDepth, 4);
    EXPECT_EQ(t->GetDescriptor().colorFormat, 0);
    EXPECT_EQ(t->GetDescriptor().depthFormat, 2);
    EXPECT_FLOAT_EQ(t->GetTexelSize().x, 1.0f / 48.0f);
    ASSERT_TRUE(t->Create());
    EXPECT_EQ(t->GetMemoryUsage(), size_t(48 * 16 * 4 + 48 * 16 * 4));
}

TEST_F(RenderTextureTest, ReleasingTheActiveTextureWarnsOnceAndActivatesTheBackBuffer)
{
    RenderTexture* t = Make(32, 32);
    SetActiveRenderTexture(t, 0, -1, 0, 0);
    ASSERT_EQ(device.GetActiveRenderColorSurface(0), t->GetColorSurface());
    {
        ScopedLogCapture log;
        t->Release();
        EXPECT_EQ(log.Count("Releasing render texture that is set to be RenderTexture.active!"), 1);
        EXPECT_EQ(log.lines.size(), 1u);
    }
    EXPECT_EQ(device.GetActiveRenderColorSurface(0), device.GetBackBufferColorSurface());
    EXPECT_FALSE(t->IsCreated());
    EXPECT_EQ(GetRenderSurfaceOwners()->size(), 0u);

    // Only its depth bound beside the back buffer's colour.
    ASSERT_TRUE(t->Create());
    RenderSurfaceBase* back = nullptr;
    SetActiveRenderTextureMRT(1, &back, t->GetDepthSurface(), nullptr, 0, -1, 0, 0);
    // An owner the registry no longer knows still has its surfaces checked.
    GetRenderSurfaceOwners()->Unregister(t->GetColorSurface());
    GetRenderSurfaceOwners()->Unregister(t->GetDepthSurface());
    ScopedLogCapture depthLog;
    t->Release();
    EXPECT_EQ(depthLog.Count("Releasing render texture that has a target bound as an active depth surface!"), 1);
}

TEST_F(RenderTextureTest, StoredForm)
{
    HandLaidBytes b;
    b.Text("rt");
    b.U32(4).U8(0).Align();                      // m_ForcedFallbackFormat, m_DownscaleFallback
    b.U32(64).U32(32).U32(2).U32(1).U32(2);      // width, height, anti-aliasing, depth format, colour format
    b.U8(1).U8(0).U8(1).U8(0).U8(1).Align();     // mips, generate mips, sRGB, dynamic scale, bind MS
    b.U32(1).U32(1).F32(0).U32(1).U32(1).U32(0); // m_TextureSettings
    b.U32(5).U32(3);                             // dimension, volume depth
    RenderTexture* t = Make();
    ASSERT_EQ(ReadDirectBytes(*t, b.data.data(), b.data.size()), b.data.size());
    const RenderTextureDescriptor& d = t->GetDescriptor();
    EXPECT_STREQ(t->GetName(), "rt");
    EXPECT_EQ(d.width, 64);
    EXPECT_EQ(d.height, 32);
    EXPECT_EQ(d.antiAliasing, 2);
    EXPECT_EQ(d.depthFormat, 1);
    EXPECT_EQ(d.colorFormat, 2);
    EXPECT_EQ(d.dimension, 5);
    EXPECT_EQ(d.volumeDepth, 3);
    // Exactly the five stored bits change; the flip bit stays.
    EXPECT_EQ(d.flags, uint32_t(kRTFlagMipMap | kRTFlagSRGB | kRTFlagBindMS | kRTFlagAllowVerticalFlip));
    EXPECT_EQ(t->GetSettings().m_WrapU, kTexWrapClamp);

    const dynamic_array<uint8_t> written = WriteDirectBytes(*t);
    ASSERT_EQ(written.size(), b.data.size());
    EXPECT_TRUE(std::equal(b.data.begin(), b.data.end(), written.begin()));
}

// A device that reloads its resources (a lost context) makes the render textures release
// every surface; they are made again when next used.
TEST_F(RenderTextureTest, ADeviceReloadTakesEverySurfaceAway)
{
    InitializeRenderTargetServices(); // as the class's start-up does
    RenderTexture* a = Make(8, 8);
    RenderTexture* b = Make(16, 16);
    ASSERT_TRUE(a->Create());
    ASSERT_TRUE(b->Create());
    SetActiveRenderTexture(b, 0, -1, 0, 0);
    device.ReloadGraphicsResources(4); // textures only: the render textures stay
    EXPECT_TRUE(a->IsCreated());
    device.ReloadGraphicsResources(1);
    EXPECT_FALSE(a->IsCreated());
    EXPECT_FALSE(b->IsCreated());
    EXPECT_EQ(device.GetActiveRenderColorSurface(0), device.GetBackBufferColorSurface());
    EXPECT_EQ(device.GetRenderTextureMemory(), 0);
}

TEST_F(RenderTextureTest, SurfaceFlagsFollowTheDescriptorAndTheCaps)
{
    device.Caps().supportsDynamicResolution = true;
    struct Case
    {
        const char* what;
        std::function<void(RenderTextureDescriptor&, GraphicsCaps&)> setUp;
        uint32_t color, depth;
    };
    // Defaults: automatic mips (0x80) on the colour surface only.
    const Case cases[] = {
        {"not flippable", [](RenderTextureDescriptor& d, GraphicsCaps&) { d.flags &= ~uint32_t(kRTFlagAllowVerticalFlip); }, 0x80 | 0x8000, 0x8000},
        {"memoryless colour", [](RenderTextureDescriptor& d, GraphicsCaps&) { d.memoryless = kRTMemorylessColor; }, 0x80 | 0x2000, 0},
        {"memoryless depth", [](RenderTextureDescriptor& d, GraphicsCaps&) { d.memoryless = kRTMemorylessDepth; }, 0x80, 0x2000},
        {"no depth buffer and no depth texture", [](RenderTextureDescriptor& d, GraphicsCaps&) { d.depthFormat = 0; }, 0x80, 0x1000 | 0x40},
        {"usage mode", [](RenderTextureDescriptor& d, GraphicsCaps&) { d.usageMode = 1; }, 0x80 | 0x200, 0x200},
        {"bound multisampled", [](RenderTextureDescriptor& d, GraphicsCaps&) { d.flags |= kRTFlagBindMS; }, 0x80 | 0x4000, 0x4000},
        {"dynamically scaled", [](RenderTextureDescriptor& d, GraphicsCaps&) { d.flags |= kRTFlagDynamicallyScaled; }, 0x80 | 0x100, 0x100},
        {"flag bit 6 reaches the depth surface", [](RenderTextureDescriptor& d, GraphicsCaps&) { d.flags |= kRTFlagDepthSurfaceFlag; }, 0x80, 0x20},
        {"mips of a power of two", [](RenderTextureDescriptor& d, GraphicsCaps&) { d.flags |= kRTFlagMipMap; }, 0x80 | 0x2, 0},
        // A non-power-of-two size has mips only where such render textures are fully supported.
        {"mips of 48 x 32, full support", [](RenderTextureDescriptor& d, GraphicsCaps&) { d.flags |= kRTFlagMipMap, d.width = 48; }, 0x80 | 0x2, 0},
        {"mips of 48 x 32, partial support",
         [](RenderTextureDescriptor& d, GraphicsCaps& c) { d.flags |= kRTFlagMipMap, d.width = 48, c.renderTextureSupport = 1; }, 0x80, 0},
    };
    const GraphicsCaps saved = device.Caps();
    for (const Case& c : cases)
    {
        device.Caps() = saved;
        RenderTexture* t = Make(32, 32);
        RenderTextureDescriptor d = t->GetDescriptor();
        c.setUp(d, device.Caps());
        t->SetDescriptor(d);
        ASSERT_TRUE(t->Create()) << c.what;
        EXPECT_EQ(t->GetColorSurface()->flags, c.color) << c.what;
        EXPECT_EQ(t->GetDepthSurface()->flags, c.depth) << c.what;
    }
    device.Caps() = saved;
}

TEST_F(RenderTextureTest, CubesAndArraysCountTheirImages)
{
    // Loading sanitises: a cube takes its width as height, samples stop at 32.
    RenderTexture* cube = Make(16, 8, 1, 0);
    RenderTextureDescriptor d = cube->GetDescriptor();
    d.dimension = 4, d.antiAliasing = 64;
    cube->SetDescriptor(d);
    cube->InitAfterLoad(kInitAfterLoadInstantiate);
    EXPECT_EQ(cube->GetDescriptor().height, 16);
    EXPECT_EQ(cube->GetDescriptor().antiAliasing, 32);
    EXPECT_EQ(cube->GetImageCount(), 6);
    cube->SetAntiAliasing(1);
    ASSERT_TRUE(cube->Create());
    EXPECT_EQ(cube->GetMemoryUsage(), size_t(16 * 16 * 4 * 6));

    // A multisampled array needs the capability; without it the surfaces have one sample.
    for (bool arrays : {true, false})
    {
        device.Caps().hasMultiviewMultiSample = arrays;
        RenderTexture* array = Make(16, 16, 4);
        array->SetDimension(5);
        array->SetVolumeDepth(3);
        EXPECT_EQ(array->GetImageCount(), 3);
        ASSERT_TRUE(array->Create());
        EXPECT_EQ(array->GetColorSurface()->samples, arrays ? 4 : 1);
    }
}

TEST_F(RenderTextureTest, ADepthTextureSamplesClampedWithoutAnisotropy)
{
    device.Caps().hasDepthTextures = true;
    RenderTexture* t = Make(64, 64);
    GLTextureSettings& s = t->GetSettingsForWriting();
    s.m_WrapU = s.m_WrapV = s.m_WrapW = kTexWrapRepeat;
    s.m_Aniso = 4;
    device.ClearLog();
    ASSERT_TRUE(t->Create());
    ASSERT_TRUE(t->HasDepthTexture());
    const std::vector<std::string> rows = device.Table({"SetTextureParams"});
    ASSERT_EQ(rows.size(), 2u) << "the main and the depth texture";
    for (const std::string& row : rows)
    {
        EXPECT_NE(row.find("wrap 1/1/1 aniso 1 "), std::string::npos) << row;
    }
}

TEST_F(RenderTextureTest, ScaledSizesRoundUp)
{
    RenderTexture* t = Make(33, 17);
    t->SetUseDynamicScale(true);
    GetScaledSurfaceRegistry().SetScalesForTests(0.5f, 0.5f);
    EXPECT_EQ(t->GetScaledWidth(), 33) << "no dynamic resolution on this device";
    device.Caps().supportsDynamicResolution = true;
    EXPECT_EQ(t->GetScaledWidth(), 17);
    EXPECT_EQ(t->GetScaledHeight(), 9);
    GetScaledSurfaceRegistry().SetScalesForTests(1.0f, 1.0f);
}

TEST_F(RenderTextureTest, SRGBSurfacesInALinearProjectExceptTheDefaultHDRFormat)
{
    const ScopedLinearProject linear;
    struct Case
    {
        int32_t format;
        bool srgb;
    };
    for (const Case& c : {Case{kRTFormatARGB32, true}, Case{device.GetDefaultHDRRenderTextureFormat(), false}})
    {
        RenderTexture* t = Make(8, 8);
        t->SetColorFormat(c.format);
        t->SetSRGB(true);
        ASSERT_TRUE(t->Create());
        EXPECT_EQ((t->GetColorSurface()->flags & 0x4u) != 0, c.srgb) << c.format;
        EXPECT_EQ(t->GetActiveColorSpaceSRGB(), c.srgb) << c.format;
    }
}

TEST_F(RenderTextureTest, ASurfaceTheDeviceCannotMakeFailsTheCreate)
{
    class NoColorDevice : public RecordingGfxDevice
    {
        RenderSurfaceBase* CreateRenderColorSurface(TextureID, int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t, uint32_t) override { return nullptr; }
    } noColor;
    SetGfxDevice(&noColor);
    RenderTexture* t = Make(16, 16);
    ScopedLogCapture log;
    EXPECT_FALSE(t->Create());
    EXPECT_EQ(log.Count("RenderTexture.Create failed"), 1);
    EXPECT_FALSE(t->IsCreated());
    EXPECT_EQ(t->GetDepthSurface(), nullptr) << "the depth surface made goes again";
    EXPECT_EQ(noColor.GetRenderTextureMemory(), 0);
    SetGfxDevice(&device);
}

TEST_F(RenderTextureTest, ShadowSamplingModeChangesOnlyOnShadowMaps)
{
    RenderTexture* t = Make(16, 16);
    t->SetShadowSamplingMode(0);
    EXPECT_EQ(t->GetDescriptor().shadowSamplingMode, 2);
    t->SetColorFormat(kRTFormatShadowMap);
    t->SetShadowSamplingMode(0);
    EXPECT_EQ(t->GetDescriptor().shadowSamplingMode, 0);
}

TEST_F(RenderTextureTest, ReleasingATextureBoundAsASecondColourTargetWarns)
{
    RenderTexture* t = Make(32, 32);
    ASSERT_TRUE(t->Create());
    RenderSurfaceBase* colors[2] = {nullptr, t->GetColorSurface()};
    SetActiveRenderTextureMRT(2, colors, nullptr, nullptr, 0, -1, 0, 0);
    ScopedLogCapture log;
    t->Release();
    EXPECT_EQ(log.Count("Releasing render texture that has a target bound as an active color surface!"), 1);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(device.GetActiveRenderColorSurface(0), device.GetBackBufferColorSurface());
}
