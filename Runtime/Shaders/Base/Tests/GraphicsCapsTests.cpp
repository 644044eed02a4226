#include <gtest/gtest.h>
#include <string>
#include "Runtime/Graphics/Texture/GfxDeviceQueries.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"

namespace
{
GraphicsFormat GF(int f) { return GraphicsFormat(f); }
FormatUsage FU(int u) { return FormatUsage(u); }

// What the caps ask of the layers above them, set per case.
struct World
{
    static inline int32_t renderer = kGfxRendererNull;
    static inline uint64_t memoryMB = 0;
    static inline int colorSpace = 0;
};

class GraphicsCapsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        World::renderer = kGfxRendererNull;
        World::memoryMB = 0;
        World::colorSpace = 0;
    }

    ScopedTableEdit<GfxDeviceQueries> renderer{gGfxDeviceQueries, [](GfxDeviceQueries& q) { q.renderer = [] { return World::renderer; }; }};
    static constexpr PlatformDeviceFacts kFacts{[] { return World::memoryMB; }};
    ScopedSlotInstall<const PlatformDeviceFacts> memory{gPlatformDeviceFacts, &kFacts};
    ScopedSlotInstall<ActiveColorSpaceQuery> colorSpace{gActiveColorSpaceQuery, [] { return World::colorSpace; }};
    GraphicsCaps caps;
};

TEST_F(GraphicsCapsTest, AFreshRecordFiltersBlendsAndWritesEveryFormatAndTheAutomaticFormatsDoAll)
{
    for (int f = 0; f < kGraphicsFormatCount; ++f)
        for (int u = 0; u < 32; ++u)
        {
            const bool expected = f == 142 || f == 143 || u == 1 || u == 4 || u == 8;
            ASSERT_EQ(caps.IsFormatSupported(GF(f), FU(u), 0), expected) << f << " usage " << u;
        }
    EXPECT_EQ(&GetGraphicsCaps(), &GetGraphicsCaps());
}

TEST_F(GraphicsCapsTest, FallbackModesAndChains)
{
    // R8 UNorm (5) falls back to RGBA8 UNorm (8).
    caps.formatUsage[8] |= 1u << kUsageSample;
    EXPECT_FALSE(caps.IsFormatSupported(GF(5), kUsageSample, 0));
    EXPECT_TRUE(caps.IsFormatSupported(GF(5), kUsageSample, 1));
    EXPECT_FALSE(caps.IsFormatSupported(GF(5), kUsageSample, 2));
    EXPECT_TRUE(caps.IsFormatSupported(GF(8), kUsageSample, 2)); // a direct answer in every mode
    EXPECT_EQ(caps.FindFallbackFormat(GF(5), kUsageSample), 8);
    EXPECT_EQ(caps.FindFallbackFormat(GF(8), kUsageSample), 8);
    // R8 sRGB (1) goes to RGBA8 sRGB (4), then to None: nothing has the usage, the walk ends.
    EXPECT_EQ(caps.FindFallbackFormat(GF(1), kUsageSample), kFormatNone);
    EXPECT_FALSE(caps.IsFormatSupported(GF(1), kUsageSample, 1));
    EXPECT_EQ(caps.FindFallbackFormat(kFormatNone, FU(1)), kFormatNone);
}

// Scripts pass any number: nothing outside the table is read or shifted out of range.
TEST_F(GraphicsCapsTest, FormatsAndUsagesOutsideTheTableAnswerNo)
{
    const struct
    {
        int format, usage;
    } cases[] = {{147, 0}, {-1, 1}, {100000, 4}, {142, 32}, {142, -1}, {143, 200}};
    for (const auto& c : cases)
    {
        for (int mode : {0, 1, 2})
            EXPECT_FALSE(caps.IsFormatSupported(GF(c.format), FU(c.usage), mode)) << c.format << " " << c.usage;
        EXPECT_EQ(caps.FindFallbackFormat(GF(c.format), FU(c.usage)), kFormatNone);
        EXPECT_FALSE(caps.IsFormatSupportedForScripts(c.format, c.usage));
    }
    EXPECT_TRUE(caps.IsFormatSupported(GF(142), FU(31), 0)); // the last bit is still asked
}

TEST_F(GraphicsCapsTest, FormatUsageFromTextureAndRenderTextureBytes)
{
    uint8_t textureUsage[66] = {};
    uint8_t renderable[29] = {};
    textureUsage[4] = 0x01; // RGBA32: RGBA8 UNorm (8) and its sRGB twin (4)
    textureUsage[9] = 0x03; // R16: R16 UNorm (21), no twin
    renderable[0] = 1;      // ARGB32: 8 and its second format 4
    renderable[16] = 1;     // R8: R8 UNorm (5)
    renderable[20] = 1;     // ARGB2101010-like pair 59 and 57
    caps.InitFormatUsage(0x200, textureUsage, renderable);

    const struct
    {
        int format;
        uint32_t usage;
    } expected[] = {{8, 0x31B}, {4, 0x31B}, {21, 0x313}, {5, 0x31A}, {59, 0x31A}, {57, 0x31A}, {7, 0x312}, {0, 0x312}, {142, 0x312}, {143, 0x312}, {146, 0x312}};
    for (const auto& e : expected)
        EXPECT_EQ(caps.formatUsage[e.format], e.usage) << e.format;
}

TEST_F(GraphicsCapsTest, TheGPUCheckNamesWhatTheDriverLacks)
{
    const struct
    {
        int32_t renderer;
        int featureLevel, major, minor;
        const char* expected;
    } cases[] = {
        {kGfxRendererOpenGLES20, 1, 2, 0, ""},
        {kGfxRendererOpenGLES20, 1, 1, 1, "OpenGL ES 2.0 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 1.1"},
        {kGfxRendererOpenGLES3x, 2, 3, 0, ""},
        {kGfxRendererOpenGLES3x, 2, 2, 0, "OpenGL ES 3.0 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 2.0"},
        {kGfxRendererOpenGLES3x, 2, 0, 0, "Your GPU (Test GPU) or driver doesn't support OpenGL ES 3"},
        {kGfxRendererOpenGLES3x, 3, 3, 1, ""},
        {kGfxRendererOpenGLES3x, 4, 3, 0, "OpenGL ES 3.1 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {kGfxRendererOpenGLES3x, 7, 1, 0, ""}, // an unknown level passes
        {kGfxRendererOpenGLCore, 0, 3, 1, "OpenGL 3.2 is required. Your GPU (Test GPU) or OpenGL drivers only supports OpenGL 3.1"},
        {kGfxRendererOpenGLCore, 0, 3, 2, ""},
        {kGfxRendererMetal, 0, 0, 0, ""},
        {kGfxRendererNull, 2, 0, 0, ""},
    };
    caps.rendererName = "Test GPU";
    for (const auto& c : cases)
    {
        World::renderer = c.renderer;
        caps.gles.featureLevel = c.featureLevel;
        caps.gles.glMajorVersion = c.major;
        caps.gles.glMinorVersion = c.minor;
        EXPECT_EQ(std::string(caps.CheckGPUSupported().c_str()), c.expected) << c.renderer << " level " << c.featureLevel;
    }
}

TEST_F(GraphicsCapsTest, ALinearProjectNeedsLinearRenderingExceptWithoutGraphics)
{
    caps.rendererName = "Test GPU";
    World::colorSpace = 1;
    caps.gles.featureLevel = 2;
    caps.gles.glMajorVersion = 3;
    for (int32_t renderer : {kGfxRendererMetal, kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore})
    {
        World::renderer = renderer;
        EXPECT_EQ(std::string(caps.CheckGPUSupported().c_str()), "Your GPU (Test GPU) or driver doesn't support linear rendering") << renderer;
    }
    World::renderer = kGfxRendererNull;
    EXPECT_TRUE(caps.CheckGPUSupported().empty());
    World::renderer = kGfxRendererMetal;
    caps.supportsLinearRendering = true;
    EXPECT_TRUE(caps.CheckGPUSupported().empty());
    caps.supportsLinearRendering = false;
    World::colorSpace = 0;
    EXPECT_TRUE(caps.CheckGPUSupported().empty());
}

TEST_F(GraphicsCapsTest, DeferredPathsNeedTheShaderBitADepthTargetMemoryAndTargets)
{
    const struct
    {
        bool shaderBit, depthRenders;
        uint64_t memoryMB;
        int32_t targets;
        int32_t renderer;
        bool isFamily2;
        bool lighting, shading;
    } cases[] = {
        {true, true, 449, 4, kGfxRendererOpenGLES3x, false, false, false},
        {true, true, 450, 4, kGfxRendererOpenGLES3x, false, true, true},
        {true, true, 0, 4, kGfxRendererOpenGLES3x, false, true, true}, // not reported
        {true, true, 450, 3, kGfxRendererOpenGLES3x, false, true, false},
        {false, true, 450, 4, kGfxRendererOpenGLES3x, false, false, false},
        {true, false, 450, 4, kGfxRendererOpenGLES3x, false, false, false},
        {true, true, 2048, 8, kGfxRendererMetal, false, true, false},
        {true, true, 2048, 8, kGfxRendererMetal, true, true, true},
    };
    for (const auto& c : cases)
    {
        GraphicsCaps fresh;
        fresh.shaderCaps = c.shaderBit ? 1u | (1u << 7) : 1u;
        if (c.depthRenders)
            fresh.formatUsage[kFormatDepthAuto] |= 1u << kUsageRender;
        fresh.supportedRenderTargetCount = c.targets;
        fresh.metal.isFamily2 = c.isFamily2;
        World::memoryMB = c.memoryMB;
        World::renderer = c.renderer;
        fresh.InitDeferredSupport();
        EXPECT_EQ(fresh.supportsDeferredLighting, c.lighting) << c.memoryMB << " MB, " << c.targets << " targets";
        EXPECT_EQ(fresh.supportsDeferredShading, c.shading) << c.memoryMB << " MB, " << c.targets << " targets";
    }
}

TEST_F(GraphicsCapsTest, WithoutTheMemoryServiceTheMemoryCountsAsUnreported)
{
    ScopedSlotInstall<const PlatformDeviceFacts> none(gPlatformDeviceFacts, nullptr);
    caps.shaderCaps = 1u << 7;
    caps.formatUsage[kFormatDepthAuto] |= 1u << kUsageRender;
    caps.InitDeferredSupport();
    EXPECT_TRUE(caps.supportsDeferredLighting);
}

TEST_F(GraphicsCapsTest, ScriptFormatQueriesAlsoAskForARenderOrTextureForm)
{
    caps.formatUsage[8] |= 1u << kUsageRender;  // RGBA8 UNorm: render-texture format 0
    caps.formatUsage[7] |= 1u << kUsageRender;  // RGB8 UNorm: no render-texture format
    caps.formatUsage[9] |= 1u << kUsageSample;  // R8 SNorm: no texture format
    caps.formatUsage[21] |= 1u << kUsageSample; // R16 UNorm: texture format 9
    const struct
    {
        int format, usage;
        bool expected;
    } cases[] = {
        {8, 8, true},  // random write on a renderable format
        {5, 8, false}, // the bit alone is not enough without render
        {7, 8, false}, // render without a render-texture format
        {8, 4, true},
        {8, 3, true},
        {21, 1, true}, // filtering a sampled format that has a texture form
        {9, 1, false}, // sampled, but no texture format
        {5, 1, false}, // filterable, not sampled
        {5, 2, false},
        {142, 2, true},
        {142, 13, true}, // other usages: the bit itself
        {0, 1, false},   // None is never supported
    };
    for (const auto& c : cases)
        EXPECT_EQ(caps.IsFormatSupportedForScripts(c.format, c.usage), c.expected) << c.format << " usage " << c.usage;
}

TEST_F(GraphicsCapsTest, ScriptTextureAndRenderTextureQueries)
{
    caps.formatUsage[8] |= (1u << kUsageRender) | (1u << kUsageSample);
    EXPECT_TRUE(caps.HasRenderTextureNative(0)); // ARGB32 renders to RGBA8 UNorm
    EXPECT_FALSE(caps.HasRenderTextureNative(2));
    for (int outside : {-1, 29, 1000})
    {
        EXPECT_FALSE(caps.HasRenderTextureNative(outside)) << outside;
        EXPECT_FALSE(caps.SupportsTextureFormatNative(outside)) << outside;
    }
    // R8 (63) is R8 UNorm (5), which falls back to the sampled RGBA8 UNorm.
    EXPECT_TRUE(caps.SupportsTextureFormatNative(63));
    // DXT1 (10) is compressed and RHalf (15) floating point: their substitutes do not count.
    caps.formatUsage[8] = 0xFFFFFFFFu;
    caps.formatUsage[4] = 0xFFFFFFFFu;
    caps.formatUsage[48] = 0xFFFFFFFFu;
    EXPECT_FALSE(caps.SupportsTextureFormatNative(10));
    EXPECT_FALSE(caps.SupportsTextureFormatNative(15));
    caps.formatUsage[97] |= 1u << kUsageSample;
    EXPECT_TRUE(caps.SupportsTextureFormatNative(10));
    // Codes without a graphics format are not supported, whatever row None holds.
    caps.formatUsage[kFormatNone] = 0xFFFFFFFFu;
    EXPECT_FALSE(caps.SupportsTextureFormatNative(0));
    EXPECT_FALSE(caps.SupportsTextureFormatNative(35));
}

TEST_F(GraphicsCapsTest, ShaderLevelComesFromTheDeviceLayersTable)
{
    EXPECT_EQ(caps.GetGraphicsShaderLevel(), 0); // no table installed
    static uint32_t asked = 0;
    GfxDeviceQueries queries;
    queries.shaderModelForRequirements = [](uint32_t bits) {
        asked = bits;
        return int32_t(35);
    };
    ScopedSlotInstall<const GfxDeviceQueries> table(gGfxDeviceQueries, &queries);
    caps.shaderCaps = 0x1EEB;
    EXPECT_EQ(caps.GetGraphicsShaderLevel(), 35);
    EXPECT_EQ(asked, 0x1EEBu);
    EXPECT_FALSE(caps.SupportsComputeShaders());
    caps.shaderCaps |= 1u << 14;
    EXPECT_TRUE(caps.SupportsComputeShaders());
}

TEST_F(GraphicsCapsTest, ReleasedStringsAreEmpty)
{
    caps.rendererName = "A renderer name longer than the inline buffer";
    caps.driverVersion = "OpenGL ES 3.0 driver 42";
    caps.ReleaseStrings();
    EXPECT_TRUE(caps.rendererName.empty());
    EXPECT_TRUE(caps.driverVersion.empty());
    caps.rendererName = "again";
    EXPECT_EQ(std::string(caps.rendererName.c_str()), "again");
}
} // namespace
