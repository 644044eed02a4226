#include <gtest/gtest.h>
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverTest.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESOnMesaTest.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
// Detection on the scriptable driver, filling the process-wide record (the GL layer reads its
// switches from there), which is put back afterwards.
class DetectCapabilitiesGLESTest : public GLESDriverTest
{
protected:
    FunctionTableGLES gl;

    void SetUp() override
    {
        GLESDriverTest::SetUp();
        driver.strings[GL_VENDOR] = "Mesa";
        driver.strings[GL_RENDERER] = "llvmpipe (LLVM 15.0.6, 256 bits)";
        driver.SetVersion("OpenGL ES 3.2 Mesa 22.3.6", 3, 2);
        driver.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
        driver.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 48;
        driver.integers[GL_MAX_COLOR_ATTACHMENTS] = 8;
        driver.integers[GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS] = 32;
        driver.integers[GL_MAX_IMAGE_UNITS] = 16;
        driver.integers[GL_MAX_UNIFORM_BUFFER_BINDINGS] = 84;
        driver.integers[GL_MAX_UNIFORM_BLOCK_SIZE] = 65536;
        driver.integers[GL_MAX_SAMPLES] = 4;
        gl.Load(kGLContextLevelES31, FakeGLES::Resolve);
    }
    GraphicsCaps& DetectSettling(int32_t& level, std::initializer_list<const char*> extensions = {})
    {
        GetGraphicsCaps() = GraphicsCaps();
        static std::vector<std::string> names;
        names.assign(extensions.begin(), extensions.end());
        GLExtensionList list;
        for (const std::string& name : names)
            list.push_back(name);
        ParseExtensions(list);
        DetectCapabilitiesGLES(gl, GetGraphicsCaps(), level, list);
        return GetGraphicsCaps();
    }
    GraphicsCaps& Detect(int32_t level, std::initializer_list<const char*> extensions = {})
    {
        int32_t inOut = level;
        return DetectSettling(inOut, extensions);
    }
};

TEST_F(DetectCapabilitiesGLESTest, TheLevelSettlesToTheDriversVersion)
{
    struct Case
    {
        int32_t requested, major, minor, settled;
    };
    for (const Case& c : {Case{kGLContextLevelES30, 3, 2, kGLContextLevelES30}, Case{kGLContextLevelES31AEP, 3, 0, kGLContextLevelES30},
                          Case{kGLContextLevelES31, 3, 1, kGLContextLevelES31}, Case{kGLContextLevelES31, 2, 0, kGLContextLevelES20},
                          Case{kGLContextLevelGL45, 4, 1, kGLContextLevelGL41}, Case{kGLContextLevelGL45, 3, 2, kGLContextLevelGL32},
                          Case{kGLContextLevelGL45, 3, 3, kGLContextLevelGL33}, Case{kGLContextLevelGL33, 4, 5, kGLContextLevelGL33}})
    {
        driver.SetVersion("OpenGL ES", c.major, c.minor);
        int32_t level = c.requested;
        GraphicsCaps& caps = DetectSettling(level);
        EXPECT_EQ(level, c.settled) << c.requested << " on " << c.major << "." << c.minor;
        EXPECT_EQ(caps.gles.featureLevel, c.settled);
        // The low bits other than the render-target count come from the level's row.
        EXPECT_EQ(caps.shaderCaps & 0xE7u, GetContextLevelInfo(c.settled)->featureMask & 0xE7u);
    }
    // ES 2.0 does not ask the driver.
    driver.calls.clear();
    GraphicsCaps& caps = Detect(kGLContextLevelES20);
    EXPECT_EQ(caps.gles.glMajorVersion, 2);
    EXPECT_FALSE(driver.Called("glGetIntegerv(" + std::to_string(GL_MAJOR_VERSION) + ")"));
}

TEST_F(DetectCapabilitiesGLESTest, TheVersionStringGivesTheESMajorAndTheDriverText)
{
    struct Case
    {
        const char* version;
        int gles;
        const char* driverVersion;
        const char* fullVersion;
    };
    for (const Case& c : {Case{"OpenGL ES 3.2 Mesa 22.3.6", 3, "Mesa 22.3.6", "OpenGL ES 3.2 Mesa 22.3.6"},
                          Case{"OpenGL  ES 2.0", 2, "n/a", "OpenGL  ES 2.0"},
                          Case{"OpenGL ESx 3.0 build", 0, "n/a", "OpenGL ESx 3.0 build"},
                          Case{"4.1 Vendor", 0, "n/a", "OpenGL 4.1 Vendor"}})
    {
        driver.strings[GL_VERSION] = c.version;
        GraphicsCaps& caps = Detect(kGLContextLevelES30);
        EXPECT_EQ(caps.gles.glesVersion, c.gles) << c.version;
        EXPECT_STREQ(caps.driverVersion.c_str(), c.driverVersion) << c.version;
        EXPECT_STREQ(caps.fullVersion.c_str(), c.fullVersion) << c.version;
    }
}

TEST_F(DetectCapabilitiesGLESTest, TheBannerNamesTheDriverAndItsExtensions)
{
    Detect(kGLContextLevelES30, {"GL_KHR_debug", "GL_EXT_sRGB"});
    std::string all;
    for (const CapturedLine& line : console)
        all += line.text;
    EXPECT_NE(all.find("Renderer: llvmpipe (LLVM 15.0.6, 256 bits)\n"), std::string::npos) << all;
    EXPECT_NE(all.find("Vendor:   Mesa\n"), std::string::npos);
    EXPECT_NE(all.find("Version:  OpenGL ES 3.2 Mesa 22.3.6\n"), std::string::npos);
    EXPECT_NE(all.find("GLES:     3\n"), std::string::npos);
    EXPECT_NE(all.find(" GL_KHR_debug GL_EXT_sRGB"), std::string::npos);

    console.clear();
    Detect(kGLContextLevelES30);
    all.clear();
    for (const CapturedLine& line : console)
        all += line.text;
    EXPECT_NE(all.find("glGetString(GL_EXTENSIONS) - failure"), std::string::npos) << all;
}

TEST_F(DetectCapabilitiesGLESTest, RendererFamiliesAndTheLegacyES2List)
{
    driver.strings[GL_RENDERER] = "ARM Mali-400 MP";
    GraphicsCaps& es2 = Detect(kGLContextLevelES20);
    EXPECT_TRUE(es2.gles.isMali);
    EXPECT_TRUE(es2.gles.isLegacyES2Renderer);
    EXPECT_TRUE(es2.gles.useRequestedBufferTarget);
    // Every renderer counts as PowerVR here, so invalidation is never used.
    EXPECT_TRUE(es2.gles.isPowerVR);
    EXPECT_TRUE(es2.gles.noFramebufferInvalidate);
    EXPECT_FALSE(es2.gles.useFramebufferInvalidate);

    GraphicsCaps& es3 = Detect(kGLContextLevelES30);
    EXPECT_FALSE(es3.gles.isLegacyES2Renderer);

    driver.strings[GL_RENDERER] = "Adreno (TM) 330";
    GraphicsCaps& adreno = Detect(kGLContextLevelES30);
    EXPECT_TRUE(adreno.gles.isAdreno);
    EXPECT_EQ(adreno.gles.instancingArraySizeLimit, 128);
    EXPECT_EQ(adreno.gles.runtimeInstancingArraySize, 128);
    driver.strings[GL_RENDERER] = "Radeon Vega 8";
    driver.strings[GL_VENDOR] = "Vivante Corporation";
    GraphicsCaps& vega = Detect(kGLContextLevelES30);
    EXPECT_TRUE(vega.gles.isVega);
    EXPECT_TRUE(vega.gles.isVivante);
    EXPECT_FALSE(vega.gles.isAdreno);
    EXPECT_EQ(vega.gles.instancingArraySizeLimit, -1);
    EXPECT_EQ(vega.gles.runtimeInstancingArraySize, 2);
    // Vivante has no 2D arrays.
    EXPECT_EQ(vega.shaderCaps & 0x400u, 0u);
}

TEST_F(DetectCapabilitiesGLESTest, LimitsAreReadAndClamped)
{
    GraphicsCaps& caps = Detect(kGLContextLevelES31);
    EXPECT_EQ(caps.gles.maxVertexAttributes, 15);
    EXPECT_EQ(caps.maxTexUnits, 32);
    EXPECT_EQ(caps.supportedRenderTargetCount, 8);
    EXPECT_EQ(caps.shaderCaps & 0x18u, 0x18u);
    EXPECT_EQ(caps.gles.maxStorageBufferBindings, 24);
    EXPECT_EQ(caps.maxRandomWriteTargetCount, 16);
    EXPECT_NE(caps.shaderCaps & 0x8000u, 0u);
    EXPECT_EQ(caps.gles.maxUniformBufferBindings, 64);
    EXPECT_EQ(caps.maxConstantBufferSize, 65536);
    EXPECT_EQ(caps.gles.maxSamples, 4);
    EXPECT_EQ(caps.gles.minPooledBufferSize, 64);
    EXPECT_EQ(caps.gles.defaultBufferTarget, 2);
    EXPECT_FALSE(caps.hasMipLevelBias); // ES takes no LOD bias

    driver.integers[GL_MAX_VERTEX_ATTRIBS] = 12;
    driver.integers[GL_MAX_SAMPLES] = 0;
    GraphicsCaps& fewer = Detect(kGLContextLevelES31);
    EXPECT_EQ(fewer.gles.maxVertexAttributes, 12);
    // No samples: no multisampling at all.
    EXPECT_EQ(fewer.gles.maxSamples, 1);
    EXPECT_FALSE(fewer.hasMultiSampleRenderTargets);
}

// Switches that hang on a renderer family, a second extension or a level boundary.
TEST_F(DetectCapabilitiesGLESTest, SwitchesFollowTheirRendererExtensionsAndLevels)
{
    struct Case
    {
        const char* renderer;
        const char* vendor;
        int32_t level;
        std::initializer_list<const char*> extensions;
        int (*read)(const GraphicsCaps&);
        int expected;
        const char* what;
    };
#define GLES_CAP(expression) [](const GraphicsCaps& c) { return int(expression); }
    const char* const llvmpipe = "llvmpipe";
    const Case cases[] = {
        {"NVIDIA Tegra 3", "NVIDIA", kGLContextLevelES20, {}, GLES_CAP(c.dynamicIndexingES2), 0, "no dynamic indexing on ES 2 Tegra"},
        {"NVIDIA Tegra 3", "NVIDIA", kGLContextLevelES30, {}, GLES_CAP(c.dynamicIndexingES2), 1, "dynamic indexing above ES 2"},
        {llvmpipe, "Mesa", kGLContextLevelES30, {}, GLES_CAP(c.hasStereo), 0, "stereo is a desktop query"},
        {llvmpipe, "Mesa", kGLContextLevelGL45, {}, GLES_CAP(c.hasStereo), 1, "GL_STEREO on desktop"},
        {"VideoCore IV HW", "Broadcom", kGLContextLevelES20, {"GL_OES_texture_npot"}, GLES_CAP(c.npotSupport), 1, "VideoCore keeps restricted NPOT"},
        {"Mali-400 MP", "ARM", kGLContextLevelES20, {"GL_OES_texture_npot"}, GLES_CAP(c.npotSupport), 2, "full NPOT by extension"},
        {"AMD Radeon HD 4850", "ATI", kGLContextLevelGL45, {}, GLES_CAP(c.gles.hasTextureSwizzle), 0, "old Radeons swizzle wrongly"},
        {llvmpipe, "Mesa", kGLContextLevelGL45, {}, GLES_CAP(c.gles.hasTextureSwizzle), 1, "swizzle from 3.3"},
        {llvmpipe, "Mesa", kGLContextLevelES30, {"GL_OES_copy_image"}, GLES_CAP(c.copyTextureSupport), 31, "every copy kind"},
        {llvmpipe, "Mesa", kGLContextLevelES30, {}, GLES_CAP(c.copyTextureSupport), 0, "no copies on plain ES 3.0"},
        {"Adreno (TM) 205", "Qualcomm", kGLContextLevelES20, {"GL_OES_depth_texture", "GL_OES_packed_depth_stencil"}, GLES_CAP(c.hasDepthStencilTextures), 0, "legacy ES 2 Adreno"},
        {"Mali-400 MP", "ARM", kGLContextLevelES20, {"GL_OES_depth_texture", "GL_OES_packed_depth_stencil"}, GLES_CAP(c.hasDepthStencilTextures), 1, "depth-stencil textures"},
        {llvmpipe, "Mesa", kGLContextLevelES20, {"GL_NV_framebuffer_blit"}, GLES_CAP(c.gles.hasBlitFramebuffer), 0, "NV blit needs NV read buffer"},
        {llvmpipe, "Mesa", kGLContextLevelES20, {"GL_NV_framebuffer_blit", "GL_NV_read_buffer"}, GLES_CAP(c.gles.hasBlitFramebuffer), 1, "NV blit"},
        {"GC2000", "Vivante Corporation", kGLContextLevelES30, {}, GLES_CAP(c.gles.framebufferDrawTarget), GL_DRAW_FRAMEBUFFER, "Vivante draws through the draw target"},
        {llvmpipe, "Mesa", kGLContextLevelES30, {}, GLES_CAP(c.gles.framebufferDrawTarget), GL_FRAMEBUFFER, "others bind both"},
        {llvmpipe, "Mesa", kGLContextLevelGL40, {"GL_ARB_ES2_compatibility"}, GLES_CAP(c.gles.hasClearDepthf), 1, "glClearDepthf by extension"},
        {llvmpipe, "Mesa", kGLContextLevelGL40, {}, GLES_CAP(c.gles.hasClearDepthf), 0, "glClearDepth before 4.1"},
        {"Adreno (TM) 530", "Qualcomm", kGLContextLevelES30, {"GL_EXT_disjoint_timer_query"}, GLES_CAP(c.gles.hasDisjointTimerQuery), 0, "no disjoint timers on Adreno"},
        {llvmpipe, "Mesa", kGLContextLevelES30, {"GL_EXT_disjoint_timer_query"}, GLES_CAP(c.gles.hasDisjointTimerQuery), 1, "disjoint timers"},
        {llvmpipe, "Mesa", kGLContextLevelGL45, {}, GLES_CAP(c.gles.maxTransformFeedbackBuffers), 4, "at most four feedback buffers"},
        {llvmpipe, "Mesa", kGLContextLevelES30, {}, GLES_CAP(c.gles.maxTransformFeedbackBuffers), 1, "one feedback buffer on ES 3"},
        {llvmpipe, "Mesa", kGLContextLevelES20, {"GL_NV_framebuffer_multisample"}, GLES_CAP(c.hasMultiSampleRenderTargets), 0, "NV multisample needs NV blit"},
        {llvmpipe, "Mesa", kGLContextLevelES20, {"GL_NV_framebuffer_multisample", "GL_NV_framebuffer_blit"}, GLES_CAP(c.hasMultiSampleRenderTargets), 1, "NV multisample"},
        {llvmpipe, "Mesa", kGLContextLevelGL33, {}, GLES_CAP(c.hasTimerQuery), 1, "timer queries from 3.3"},
        {llvmpipe, "Mesa", kGLContextLevelGL32, {}, GLES_CAP(c.hasSeparateMRTBlend), 0, "per-target blend on 3.2 needs its extension"},
        {llvmpipe, "Mesa", kGLContextLevelGL32, {"GL_ARB_draw_buffers_blend"}, GLES_CAP(c.hasSeparateMRTBlend), 1, "per-target blend by extension"},
        {"AMD Radeon RX", "ATI", kGLContextLevelGL45, {"GL_ARB_ES2_compatibility"}, GLES_CAP(c.gles.desktopWithoutES2Compatibility), 1, "AMD counts as without"},
        {llvmpipe, "Mesa", kGLContextLevelGL45, {"GL_ARB_ES2_compatibility"}, GLES_CAP(c.gles.desktopWithoutES2Compatibility), 0, "ES 2 compatible desktop"},
        {llvmpipe, "Mesa", kGLContextLevelES31, {}, GLES_CAP(c.supportedRenderTargetCount), 8, "at most eight targets"},
    };
#undef GLES_CAP
    driver.SetVersion("OpenGL 4.5", 4, 5);
    driver.integers[0x0C33] = 1; // GL_STEREO
    driver.integers[0x8E70] = 6; // GL_MAX_TRANSFORM_FEEDBACK_BUFFERS
    driver.integers[GL_MAX_COLOR_ATTACHMENTS] = 12;
    driver.integers[GL_MAX_SAMPLES] = 4;
    for (const Case& c : cases)
    {
        driver.strings[GL_RENDERER] = c.renderer;
        driver.strings[GL_VENDOR] = c.vendor;
        EXPECT_EQ(c.read(Detect(c.level, c.extensions)), c.expected) << c.what;
    }
}

// ES 2 texture storage by extension needs the max-level extension or an ES 3 driver.
TEST_F(DetectCapabilitiesGLESTest, ES2TextureStorageByExtensionNeedsAnES3DriverOrMaxLevel)
{
    struct Case
    {
        const char* version;
        std::initializer_list<const char*> extensions;
        bool expected;
    };
    for (const Case& c : {Case{"OpenGL ES 2.0 driver", {"GL_EXT_texture_storage"}, false},
                          Case{"OpenGL ES 3.0 driver", {"GL_EXT_texture_storage"}, true},
                          Case{"OpenGL ES 2.0 driver", {"GL_EXT_texture_storage", "GL_APPLE_texture_max_level"}, true}})
    {
        driver.SetVersion(c.version, 2, 0);
        GraphicsCaps& caps = Detect(kGLContextLevelES20, c.extensions);
        EXPECT_EQ(caps.gles.hasTextureStorage, c.expected) << c.version;
        EXPECT_EQ(caps.gles.hasES2TextureStorage, c.expected) << c.version;
    }
}

TEST_F(DetectCapabilitiesGLESTest, ProgramTypesFollowTheLevel)
{
    struct Case
    {
        int32_t level;
        std::vector<int32_t> types;
    };
    driver.SetVersion("OpenGL 4.5", 4, 5);
    for (const Case& c : {Case{kGLContextLevelES20, {5}}, Case{kGLContextLevelES30, {4}}, Case{kGLContextLevelES31, {4, 3}},
                          Case{kGLContextLevelES31AEP, {4, 3, 2}}, Case{kGLContextLevelGL40, {6}},
                          Case{kGLContextLevelGL41, {6, 7}}, Case{kGLContextLevelGL45, {6, 7, 8}}})
    {
        GraphicsCaps& caps = Detect(c.level);
        EXPECT_EQ(std::vector<int32_t>(caps.gles.gpuProgramTypes, caps.gles.gpuProgramTypes + caps.gles.gpuProgramTypeCount), c.types)
            << c.level;
    }
}

TEST_F(DetectCapabilitiesGLESTest, ForceClampedKeepsTheLevelsBaselineOnly)
{
    const std::initializer_list<const char*> extensions = {"GL_EXT_geometry_shader", "GL_EXT_tessellation_shader", "GL_ARB_compute_shader",
                                                           "GL_ARB_shader_image_load_store", "GL_ARB_shader_storage_buffer_object",
                                                           "GL_EXT_texture_filter_anisotropic", "GL_EXT_texture_sRGB_decode",
                                                           "GL_EXT_debug_label", "GL_OES_texture_float_linear"};
    driver.integers[GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT] = 16;
    GraphicsCaps& open = Detect(kGLContextLevelES30, extensions);
    EXPECT_NE(open.shaderCaps & 0x1000u, 0u);
    EXPECT_NE(open.shaderCaps & 0x30000u, 0u);
    EXPECT_NE(open.shaderCaps & 0x4000u, 0u);
    EXPECT_EQ(open.maxAnisoLevel, 16);
    EXPECT_TRUE(open.gles.hasSRGBDecode);

    const char* arguments[] = {"brellix", "-force-clamped"};
    ParseCommandLine(2, arguments);
    GraphicsCaps& clamped = Detect(kGLContextLevelES30, extensions);
    EXPECT_TRUE(clamped.gles.forceClamped);
    EXPECT_EQ(clamped.shaderCaps & (0x1000u | 0x30000u | 0x4000u), 0u);
    EXPECT_EQ(clamped.maxAnisoLevel, 1);
    EXPECT_FALSE(clamped.hasAnisoFilter);
    EXPECT_FALSE(clamped.gles.hasSRGBDecode);
    // Tested whether clamped or not.
    EXPECT_TRUE(clamped.gles.hasDebugLabels);
    // Half-float filtering follows the level: usage 1 of RGBA16F stays.
    EXPECT_EQ(clamped.formatUsage[48] & 2u, 2u);
}

TEST_F(DetectCapabilitiesGLESTest, RenderTexturesTakeTheSizesTexturesTake)
{
    GraphicsCaps& es3 = Detect(kGLContextLevelES30);
    EXPECT_EQ(es3.npotSupport, 2);
    EXPECT_EQ(es3.renderTextureSupport, 2) << "a screen-sized render texture can be made";
    GraphicsCaps& es2 = Detect(kGLContextLevelES20);
    EXPECT_EQ(es2.npotSupport, 1);
    EXPECT_EQ(es2.renderTextureSupport, 1) << "restricted, as its textures";
}

TEST_F(DetectCapabilitiesGLESTest, MirrorOnceWrapIsTakenOnlyWhenTheDriverAcceptsIt)
{
    struct Case
    {
        const char* extension; // null: none listed
        std::vector<GLenum> errors;
        bool supported;
    };
    const Case cases[] = {
        {"GL_EXT_texture_mirror_clamp_to_edge", {}, true},
        {"GL_EXT_texture_mirror_clamp_to_edge", {GL_INVALID_ENUM}, false}, // listed, then refused
        {nullptr, {}, false},
    };
    for (const Case& c : cases)
    {
        driver.pendingErrors = c.errors;
        driver.calls.clear();
        GraphicsCaps& caps = c.extension != nullptr ? Detect(kGLContextLevelES31, {c.extension}) : Detect(kGLContextLevelES31);
        EXPECT_EQ(caps.supportsTextureWrapMirrorOnce, c.supported) << (c.extension != nullptr) << c.errors.size();
        EXPECT_EQ(driver.CountCalls("glDeleteTextures"), c.extension != nullptr ? 1 : 0) << "the probe texture goes again";
    }
}

TEST_F(DetectCapabilitiesGLESTest, SeamlessCubeMapsAreSwitchedOnlyOnDesktopContexts)
{
    EXPECT_FALSE(Detect(kGLContextLevelES31).gles.hasSeamlessCubemap) << "ES 3 cube maps are seamless without a switch";
    driver.SetVersion("4.5 (Core Profile) Mesa 22.3.6", 4, 5);
    int32_t level = kGLContextLevelGL45;
    const bool seamless = DetectSettling(level).gles.hasSeamlessCubemap;
    EXPECT_TRUE(IsDesktopLevel(level));
    EXPECT_TRUE(seamless);
}

// Projections keep OpenGL's -1 to 1 clip depth: the camera depth texture and the depth parameters
// the screen-space shadow pass rebuilds positions with must agree.
TEST_F(DetectCapabilitiesGLESTest, EveryLevelKeepsOpenGLClipSpace)
{
    driver.SetVersion("OpenGL 4.5", 4, 5);
    for (int32_t level : {kGLContextLevelES20, kGLContextLevelES30, kGLContextLevelES31, kGLContextLevelGL45})
        EXPECT_TRUE(Detect(level).usesOpenGLClipSpace) << level;
}

TEST_F(DetectCapabilitiesGLESTest, UsageOfFloatAndDepthFormats)
{
    // RGBA32F on ES 3.0 without float extensions: sampling only.
    GraphicsCaps& plain = Detect(kGLContextLevelES30);
    EXPECT_EQ(plain.formatUsage[52], 1u);
    GraphicsCaps& linear = Detect(kGLContextLevelES30, {"GL_OES_texture_float_linear"});
    EXPECT_EQ(linear.formatUsage[52], 3u);

    // Desktop with compute: sample, filter, render, blend, load/store and the render extras,
    // and usage 7 as the format's description grants it to render targets.
    driver.SetVersion("4.5", 4, 5);
    GraphicsCaps& desktop = Detect(kGLContextLevelGL45);
    ASSERT_NE(desktop.shaderCaps & 0x4000u, 0u);
    const uint32_t usage7 = GetGraphicsFormatDesc(kFormatR32G32B32A32_SFloat).flags & kGF_X ? 128 : 0;
    EXPECT_EQ(desktop.formatUsage[52], 1u + 2 + 8 + 16 + 256 + 0x1E00 + usage7);

    // ES 2.0 without depth extensions: no 24-bit depth, and D24S8 only as a render target.
    GraphicsCaps& es2 = Detect(kGLContextLevelES20);
    EXPECT_EQ(es2.formatUsage[91], 0u);
    EXPECT_EQ(es2.formatUsage[92], 8u | 0x1E00u);
    GraphicsCaps& es2Depth = Detect(kGLContextLevelES20, {"GL_OES_depth24", "GL_OES_packed_depth_stencil"});
    EXPECT_EQ(es2Depth.formatUsage[91], 25u | 0x1E00u);
    EXPECT_EQ(es2Depth.formatUsage[92], 25u | 0x1E00u);
}

TEST_F(DetectCapabilitiesGLESTest, UsageOfColourAndCompressedFormats)
{
    GraphicsCaps& caps = Detect(kGLContextLevelES30, {"GL_EXT_color_buffer_float"});
    // RGBA8 sRGB: sample, filter, render, blend, the render extras and, by its description, usage 7.
    EXPECT_EQ(caps.formatUsage[4], 27u | 0x1E00u | 128u);
    // R8 SNorm renders only with GL_EXT_render_snorm.
    EXPECT_EQ(caps.formatUsage[9], 3u);
    // RGBA16F renders with the float colour buffers.
    EXPECT_EQ(caps.formatUsage[48] & 24u, 24u);
    // ETC2 is core at ES 3.0; DXT and ASTC need their extensions.
    EXPECT_EQ(caps.formatUsage[124], 3u);
    EXPECT_EQ(caps.formatUsage[97], 2u);
    EXPECT_EQ(caps.formatUsage[130], 2u);
    EXPECT_EQ(caps.defaultHDRFormat, kFormatR16G16B16A16_SFloat);

    GraphicsCaps& es2 = Detect(kGLContextLevelES20);
    EXPECT_EQ(es2.formatUsage[48] & 8u, 0u);
    EXPECT_EQ(es2.defaultHDRFormat, es2.defaultFormat);
}

TEST_F(DetectCapabilitiesGLESTest, StereoModeAndVertexFormats)
{
    GraphicsCaps& multiview = Detect(kGLContextLevelES30, {"GL_OVR_multiview"});
    EXPECT_EQ(multiview.singlePassStereoSupport, 3);
    GraphicsCaps& layer = Detect(kGLContextLevelES30, {"GL_AMD_vertex_shader_layer"});
    EXPECT_EQ(layer.singlePassStereoSupport, 2);
    GraphicsCaps& none = Detect(kGLContextLevelES20);
    EXPECT_EQ(none.singlePassStereoSupport, 0);
    // Half floats on ES 2.0 need their extension.
    EXPECT_EQ(none.vertexFormatMasks[1], 0);
    GraphicsCaps& es3 = Detect(kGLContextLevelES30);
    EXPECT_EQ(std::vector<uint8_t>(std::begin(es3.vertexFormatMasks), std::end(es3.vertexFormatMasks)),
              (std::vector<uint8_t>{15, 10, 15, 8, 8, 10, 10, 8, 8, 10, 10, 15, 15}))
        << "one mask per vertex format, SInt32 last";
}
} // namespace

TEST_F(DetectCapabilitiesGLESTest, RenderTextureTargetsFollowTheLevelAndExtensions)
{
    struct Case
    {
        int32_t level;
        std::initializer_list<const char*> extensions;
        bool depthCube, volume;
    };
    const Case cases[] = {
        {kGLContextLevelES30, {}, true, true},
        {kGLContextLevelES20, {}, false, false},
        // The cube extension needs depth textures to render into.
        {kGLContextLevelES20, {"GL_OES_depth_texture_cube_map"}, false, false},
        // ES 2.0 samples volumes with the extension but cannot attach their slices.
        {kGLContextLevelES20, {"GL_OES_depth_texture", "GL_OES_depth_texture_cube_map", "GL_OES_texture_3D"}, true, false},
    };
    for (const Case& c : cases)
    {
        GraphicsCaps& caps = Detect(c.level, c.extensions);
        EXPECT_EQ(caps.hasRenderToDepthCubemap, c.depthCube) << c.level;
        EXPECT_EQ(caps.hasRenderTo3D, c.volume) << c.level;
        // Render textures of any size where textures of any size are, restricted otherwise.
        EXPECT_EQ(caps.renderTextureSupport, c.level == kGLContextLevelES30 ? 2 : 1) << c.level;
    }
    driver.SetVersion("4.5", 4, 5);
    GraphicsCaps& desktop = Detect(kGLContextLevelGL45);
    EXPECT_TRUE(desktop.hasRenderToDepthCubemap);
    EXPECT_TRUE(desktop.hasRenderTo3D);

    // GL coordinates start at the bottom whatever the record held before.
    GetGraphicsCaps() = GraphicsCaps();
    GetGraphicsCaps().uvStartsAtTop = true;
    int32_t level = kGLContextLevelES31;
    DetectCapabilitiesGLES(gl, GetGraphicsCaps(), level, GLExtensionList());
    EXPECT_FALSE(GetGraphicsCaps().uvStartsAtTop);
}

TEST_F(GLESOnMesaTest, TheHostDriverTakesEveryWrapModeTheCapabilitiesClaim)
{
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR)) << "detection leaves no error behind";
    if (!GetGraphicsCaps().supportsTextureWrapMirrorOnce)
        return;
    GLuint texture = 0;
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, 0x8743);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glDeleteTextures(1, &texture);
}
