#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/opengles/ContextRegistryGLES.h"
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverTest.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESOnMesaTest.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"

namespace
{
constexpr GraphicsFormat kDepthStencilFormat = GraphicsFormat(92); // D24 UNorm S8 UInt

// The device side of the manager: records what it is asked and clears through GL when given one.
struct ManagerDevice : FramebufferDeviceGLES
{
    GLWrapperGLES* gl = nullptr;
    std::vector<std::string> calls;
    void ClearAttachments(uint32_t flags, const float c[4], float depth, int32_t stencil) override
    {
        calls.push_back("clear " + std::to_string(flags) + " " + std::to_string(c[0]) + "," + std::to_string(c[3]) + " " + std::to_string(depth) +
                        " " + std::to_string(stencil));
        if (gl != nullptr)
            gl->Clear((flags & 1 ? GL_COLOR_BUFFER_BIT : 0) | (flags & 2 ? GL_DEPTH_BUFFER_BIT : 0) | (flags & 4 ? GL_STENCIL_BUFFER_BIT : 0), c,
                      false, stencil, depth);
    }
    void GeneratePendingMips() override { calls.push_back("mips"); }
    void QueueMipGeneration(RenderSurfaceGLES*) override { calls.push_back("queue mips"); }
    void ForgetMipGeneration(RenderSurfaceGLES*) override { calls.push_back("forget mips"); }
    void DestroySurfaceObjects(RenderSurfaceGLES*) override { calls.push_back("destroy"); }
};

RenderSurfaceGLES MakeSurface(int32_t textureId, uint32_t renderbuffer, int width, int height, GraphicsFormat format)
{
    RenderSurfaceGLES surface;
    surface.textureID = TextureID{textureId};
    surface.width = uint16_t(width), surface.height = uint16_t(height);
    surface.depth = 1, surface.samples = 1, surface.mipCount = 1, surface.flags = 0, surface.dimension = 2;
    surface.loadAction = surface.storeAction = 0, surface.isColor = 1, surface.isBackBuffer = 0, surface.resolveSurface = nullptr;
    surface.renderbuffer = renderbuffer;
    surface.format = format;
    return surface;
}

// The manager of the scriptable driver's ES 3.1 context, with a back buffer of 64 × 48 whose
// framebuffer is 0 and a depth-stencil format on its depth record.
class FramebuffersGLESTest : public GLESContextTest
{
protected:
    ManagerDevice device;
    FramebufferManagerGLES* manager = nullptr;
    RenderSurfaceGLES* backColour = nullptr;
    RenderSurfaceGLES* backDepth = nullptr;
    void SetUp() override
    {
        GLESContextTest::SetUp();
        driver.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 8;
        Start(kGLContextLevelES31);
        manager = registry.GetFramebufferManager();
        ASSERT_NE(manager, nullptr);
        manager->SetDevice(&device);
        manager->InitBackBuffer(backColour, backDepth, {0, gl.GetCurrentContext()});
        backColour->width = backDepth->width = 64;
        backColour->height = backDepth->height = 48;
        backDepth->format = kDepthStencilFormat;
        driver.calls.clear();
    }
    int Logged(const std::string& text) const
    {
        int n = 0;
        for (const CapturedWrite& write : writes)
            n += write.text.find(text) != std::string::npos;
        return n;
    }
};

TEST_F(FramebuffersGLESTest, TheSameAttachmentsReuseOneFramebuffer)
{
    RenderSurfaceGLES colour = MakeSurface(0, 21, 32, 16, kFormatR8G8B8A8_UNorm);
    RenderSurfaceGLES depth = MakeSurface(0, 22, 32, 16, kDepthStencilFormat);
    const ContextBoundName first = manager->GetFramebuffer(MakeRenderTargetSetup(&colour, &depth));
    const ContextBoundName second = manager->GetFramebuffer(MakeRenderTargetSetup(&colour, &depth));
    EXPECT_EQ(first, second);
    EXPECT_EQ(driver.CountCalls("glGenFramebuffers"), 1);
    // Renderbuffer surfaces: colour, depth, and the depth renderbuffer again for stencil.
    EXPECT_TRUE(driver.Called(GLCall("glFramebufferRenderbuffer", {GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 21})));
    EXPECT_TRUE(driver.Called(GLCall("glFramebufferRenderbuffer", {GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 22})));
    EXPECT_TRUE(driver.Called(GLCall("glFramebufferRenderbuffer", {GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 22})));
    // The binding in place before is back.
    EXPECT_EQ(gl.GetFramebufferBinding(0).name, 0u);

    RenderSurfaceGLES other = MakeSurface(0, 23, 32, 16, kFormatR8G8B8A8_UNorm);
    EXPECT_NE(manager->GetFramebuffer(MakeRenderTargetSetup(&other, &depth)), first);
    EXPECT_EQ(manager->GetCachedCount(), 3u); // with the back buffer's
}

TEST_F(FramebuffersGLESTest, MipLevelsFollowWhatTheRendererAndTheTextureAllow)
{
    TextureRecordGLES texture;
    texture.name = 90;
    texture.mipCount = 10;
    UpdateResource(TextureID{300}, &texture);
    RenderSurfaceGLES colour = MakeSurface(300, 0, 32, 16, kFormatR8G8B8A8_UNorm);
    const struct
    {
        bool canRenderToMips;
        int32_t level, attached, warnings;
    } cases[] = {{false, 2, 0, 1}, {true, 3, 3, 0}, {true, 12, 9, 0}};
    for (const auto& c : cases)
    {
        GetGraphicsCaps().gles.canRenderToMipLevels = c.canRenderToMips;
        writes.clear();
        driver.calls.clear();
        RenderTargetSetup setup = MakeRenderTargetSetup(&colour, nullptr);
        setup.mipLevel = c.level;
        manager->GetFramebuffer(setup);
        EXPECT_TRUE(driver.Called(GLCall("glFramebufferTexture2D", {GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 90, c.attached})))
            << c.level;
        EXPECT_EQ(Logged("Warning: Rendering to mipmap levels other than zero is not supported on this device"), c.warnings) << c.level;
    }
    UpdateResource(TextureID{300}, nullptr);
}

TEST_F(FramebuffersGLESTest, TexturesAttachByDimensionSliceFaceAndSamples)
{
    ASSERT_TRUE(gl.IsLoaded(kSlot_glFramebufferTexture));
    GetGraphicsCaps().hasMultiSampleAutoResolve = true;
    TextureRecordGLES texture;
    texture.name = 90;
    texture.mipCount = 1;
    const GLenum fb = GL_DRAW_FRAMEBUFFER;
    const struct
    {
        const char* what;
        int32_t dimension, slice, face;
        uint32_t flags;
        uint8_t samples;
        bool multiview;
        GLenum attachment;
        std::vector<std::string> calls;
    } cases[] = {
        {"cube face past the last", 4, 0, 7, 0, 1, false, GL_COLOR_ATTACHMENT0, {GLCall("glFramebufferTexture2D", {fb, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 90, 0})}},
        {"cube without a face", 4, 0, -1, 0, 1, false, GL_COLOR_ATTACHMENT0, {GLCall("glFramebufferTexture2D", {fb, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X, 90, 0})}},
        {"cube, every face", 4, -1, 2, 0, 1, false, GL_COLOR_ATTACHMENT0, {GLCall("glFramebufferTexture", {fb, GL_COLOR_ATTACHMENT0, 90, 0})}},
        {"array layer", 5, 3, -1, 0, 1, false, GL_COLOR_ATTACHMENT0, {GLCall("glFramebufferTextureLayer", {fb, GL_COLOR_ATTACHMENT0, 90, 0, 3})}},
        {"volume, every slice", 3, -1, -1, 0, 1, false, GL_COLOR_ATTACHMENT0, {GLCall("glFramebufferTexture", {fb, GL_COLOR_ATTACHMENT0, 90, 0})}},
        {"multisample texture", 2, 0, -1, kSurfaceGLESMultisampleTexture, 4, false, GL_COLOR_ATTACHMENT0, {GLCall("glFramebufferTexture2D", {fb, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, 90, 0})}},
        {"resolving on its own", 2, 0, -1, 0, 4, false, GL_COLOR_ATTACHMENT0, {GLCall("glFramebufferTexture2DMultisampleEXT", {fb, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 90, 0, 4})}},
    };
    for (const auto& c : cases)
    {
        RenderSurfaceGLES surface = MakeSurface(300, 0, 32, 16, kFormatR8G8B8A8_UNorm);
        surface.dimension = c.dimension;
        surface.depth = 2;
        surface.flags = c.flags;
        surface.samples = c.samples;
        RenderTargetSetup setup = MakeRenderTargetSetup(&surface, nullptr);
        setup.depthSlice = c.slice;
        setup.cubemapFace = c.face;
        EXPECT_EQ(CallsOf([&] { gl.AttachTexture(setup, surface, c.attachment, texture, fb, c.multiview); }), c.calls) << c.what;
    }
}

TEST_F(FramebuffersGLESTest, AnIdOutsideTheResourceTableFallsBackToTheRenderbufferAndGetsNoLabel)
{
    GetGraphicsCapsGLES().hasDebugLabels = true;
    RenderSurfaceGLES colour = MakeSurface(0x100000, 31, 32, 16, kFormatR8G8B8A8_UNorm);
    manager->GetFramebuffer(MakeRenderTargetSetup(&colour, nullptr));
    EXPECT_EQ(Logged("Resource ID out of range in GetResource: 1048576 (max is 1048575)"), 1);
    EXPECT_TRUE(driver.Called(GLCall("glFramebufferRenderbuffer", {GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 31})));
    EXPECT_EQ(driver.CountCalls("glGetObjectLabel"), 0);
    EXPECT_EQ(driver.CountCalls("glObjectLabel"), 0);
}

TEST_F(FramebuffersGLESTest, TargetSwitchesWaitForTheFirstOperationThatNeedsThem)
{
    RenderSurfaceGLES colour = MakeSurface(0, 21, 32, 16, kFormatR8G8B8A8_UNorm);
    RenderTargetSetup setup = MakeRenderTargetSetup(&colour, nullptr);
    manager->RequestTarget(setup);
    const ContextBoundName framebuffer = manager->GetRequestedSetup().color[0] == &colour ? gl.GetFramebufferBinding(0) : ContextBoundName{};
    (void)framebuffer;
    EXPECT_EQ(driver.CountCalls("glViewport"), 0);
    EXPECT_TRUE(manager->AreLoadActionsPending());
    manager->SetViewport({1, 2, 3, 4});
    EXPECT_EQ(driver.CountCalls("glViewport"), 0);

    manager->ApplyTargets();
    EXPECT_FALSE(manager->AreLoadActionsPending());
    EXPECT_NE(manager->GetActiveFramebuffer().name, 0u);
    EXPECT_EQ(gl.GetFramebufferBinding(0), manager->GetActiveFramebuffer());
    EXPECT_TRUE(driver.Called(GLCall("glViewport", {1, 2, 3, 4})));
    driver.calls.clear();
    manager->SetScissor({0, 0, 5, 5});
    manager->SetScissor({0, 0, 5, 5});
    EXPECT_EQ(driver.calls, (std::vector<std::string>{GLCall("glScissor", {0, 0, 5, 5})}));
}

TEST_F(FramebuffersGLESTest, DontCareLoadsAtFrameBeginInvalidateOrClear)
{
    GetGraphicsCapsGLES().hasFramebufferDiscard = true;
    GetGraphicsCapsGLES().useFramebufferInvalidate = true;
    manager->BeginFrame();
    manager->ApplyTargets();
    EXPECT_TRUE(driver.Called("glInvalidateFramebuffer(36160, 3, ptr)"));
    EXPECT_EQ(device.calls, (std::vector<std::string>{"mips"}));

    GetGraphicsCapsGLES().useFramebufferInvalidate = false;
    GetGraphicsCapsGLES().clearDontCareLoads = true;
    device.calls.clear();
    manager->BeginFrame();
    manager->ApplyTargets();
    EXPECT_EQ(device.calls, (std::vector<std::string>{"mips", "clear 7 0.000000,1.000000 1.000000 0"}));

    // A clear of the whole target follows: no extra clear for the load actions.
    device.calls.clear();
    manager->BeginFrame();
    const float colour[4] = {0.5f, 0, 0, 1};
    manager->Clear(7, colour, 0.25f, 3);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"mips", "clear 7 0.500000,1.000000 0.250000 3"}));
}

TEST_F(FramebuffersGLESTest, DontCareStoresInvalidateTheTargetWhenTheNextIsRequested)
{
    GetGraphicsCapsGLES().hasFramebufferDiscard = true;
    RenderSurfaceGLES colour = MakeSurface(0, 21, 32, 16, kFormatR8G8B8A8_UNorm);
    RenderSurfaceGLES depth = MakeSurface(0, 22, 32, 16, kDepthStencilFormat);
    RenderTargetSetup setup = MakeRenderTargetSetup(&colour, &depth);
    setup.depthStoreAction = kGfxStoreActionDontCare;
    manager->RequestTarget(setup);
    manager->ApplyTargets();
    manager->DiscardContents(&colour);
    EXPECT_EQ(colour.loadAction, kGfxLoadActionDontCare);
    driver.calls.clear();
    manager->RequestTarget(MakeRenderTargetSetup(backColour, backDepth));
    // Colour 0, depth and stencil of the framebuffer object.
    EXPECT_TRUE(driver.Called("glInvalidateFramebuffer(36160, 3, ptr)"));
}

TEST_F(FramebuffersGLESTest, AColourResolvingByRenderToTextureIsNeverInvalidated)
{
    GetGraphicsCapsGLES().hasFramebufferDiscard = true;
    RenderSurfaceGLES colour = MakeSurface(0, 21, 32, 16, kFormatR8G8B8A8_UNorm);
    colour.samples = 4;
    colour.flags = kSurfaceGLESResolvesByRenderToTexture;
    RenderTargetSetup setup = MakeRenderTargetSetup(&colour, nullptr);
    setup.colorStoreAction[0] = kGfxStoreActionDontCare;
    manager->RequestTarget(setup);
    manager->ApplyTargets();
    driver.calls.clear();
    manager->RequestTarget(MakeRenderTargetSetup(backColour, backDepth));
    EXPECT_EQ(driver.CountCalls("glInvalidateFramebuffer"), 0);
}

TEST_F(FramebuffersGLESTest, ReleasingTheRequestedSurfaceFallsBackToTheBackBuffer)
{
    RenderSurfaceGLES colour = MakeSurface(0, 21, 32, 16, kFormatR8G8B8A8_UNorm);
    manager->RequestTarget(MakeRenderTargetSetup(&colour, nullptr));
    manager->ApplyTargets();
    const GLuint framebuffer = manager->GetActiveFramebuffer().name;
    driver.calls.clear();
    manager->ReleaseSurface(&colour, registry);
    EXPECT_EQ(Logged("RenderTexture warning: Destroying active render texture. Switching to main context."), 1);
    EXPECT_TRUE(driver.Called(GLCall("glFramebufferTexture2D", {GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0})));
    EXPECT_TRUE(driver.Called("glDeleteFramebuffers(1, ptr)"));
    EXPECT_EQ(gl.GetFramebufferBinding(0).name, 0u) << framebuffer; // the back buffer took its place
    EXPECT_EQ(device.calls, (std::vector<std::string>{"mips", "forget mips", "destroy"}));

    manager->ApplyTargets();
    EXPECT_EQ(manager->GetActiveSetup().color[0], backColour);
    EXPECT_EQ(manager->GetActiveFramebuffer().name, 0u);
}

TEST_F(FramebuffersGLESTest, ASurfaceForgottenElsewhereIsDroppedWhenTheContextIsNextCurrent)
{
    RenderSurfaceGLES colour = MakeSurface(0, 21, 32, 16, kFormatR8G8B8A8_UNorm);
    manager->GetFramebuffer(MakeRenderTargetSetup(&colour, nullptr));
    manager->ForgetSurface(&colour);
    EXPECT_EQ(manager->GetCachedCount(), 2u);
    RenderSurfaceGLES* c = nullptr;
    RenderSurfaceGLES* d = nullptr;
    manager->OnContextCurrent(c, d);
    EXPECT_EQ(manager->GetCachedCount(), 1u);
    EXPECT_EQ(c, backColour);
    EXPECT_EQ(d, backDepth);
}

TEST_F(FramebuffersGLESTest, DeletingABoundFramebufferRebindsTheFallback)
{
    ContextBoundName framebuffer = gl.GenFramebuffer();
    const ContextBoundName fallback{5, gl.GetCurrentContext()};
    gl.BindFramebuffer(0, framebuffer);
    driver.calls.clear();
    gl.DeleteFramebuffer(framebuffer, fallback);
    EXPECT_EQ(driver.calls[0], GLCall("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, 5}));
    EXPECT_EQ(framebuffer, (ContextBoundName{kNoGLName, kNoContext}));
    driver.calls.clear();
    gl.DeleteFramebuffer(framebuffer, fallback);
    ContextBoundName none{0, gl.GetCurrentContext()};
    gl.DeleteFramebuffer(none, fallback);
    EXPECT_TRUE(driver.calls.empty());
}

TEST_F(FramebuffersGLESTest, BlitsFilterByTheSizesAndTheSourceSamples)
{
    const ContextBoundName source{7, gl.GetCurrentContext()}, destination{8, gl.GetCurrentContext()}, intermediate{9, gl.GetCurrentContext()};
    driver.integers[GL_SAMPLES] = 4;
    const int32_t origin[2] = {0, 0}, size[2] = {32, 16}, half[2] = {16, 8};
    gl.BlitFramebuffer(source, 3, destination, intermediate, origin, size, origin, size, 0);
    EXPECT_TRUE(driver.Called(GLCall("glBlitFramebuffer", {0, 0, 32, 16, 0, 0, 32, 16, GL_COLOR_BUFFER_BIT, GL_NEAREST})));
    EXPECT_TRUE(driver.Called(GLCall("glReadBuffer", {GL_COLOR_ATTACHMENT0})));
    EXPECT_EQ(gl.GetFramebufferBinding(0).name, 0u);

    // A scaled multisampled blit without one-step support resolves first, then scales.
    driver.calls.clear();
    gl.BlitFramebuffer(source, 1, destination, intermediate, origin, size, origin, half, 1);
    EXPECT_TRUE(driver.Called(GLCall("glBlitFramebuffer", {0, 0, 32, 16, 0, 0, 32, 16, GL_DEPTH_BUFFER_BIT, GL_NEAREST})));
    EXPECT_TRUE(driver.Called(GLCall("glBlitFramebuffer", {0, 0, 32, 16, 0, 0, 16, 8, GL_DEPTH_BUFFER_BIT, GL_LINEAR})));
    EXPECT_EQ(driver.CountCalls("glReadBuffer"), 0);

    driver.calls.clear();
    GetGraphicsCapsGLES().hasBlitScaled = true;
    gl.BlitFramebuffer(source, 1, destination, intermediate, origin, size, origin, half, 0);
    EXPECT_TRUE(driver.Called(GLCall("glBlitFramebuffer", {0, 0, 32, 16, 0, 0, 16, 8, GL_COLOR_BUFFER_BIT, 0x90BB})));
    EXPECT_EQ(driver.CountCalls("glBlitFramebuffer"), 1);
}

TEST_F(FramebuffersGLESTest, DepthTexturesTakeTheirStencilByFormatQuirkAndSeparateBuffer)
{
    TextureRecordGLES texture;
    texture.name = 91;
    texture.mipCount = 1;
    const GLenum fb = GL_DRAW_FRAMEBUFFER;
    const std::string noStencil = GLCall("glFramebufferTexture2D", {fb, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0});
    const struct
    {
        const char* what;
        int32_t id;
        GraphicsFormat format;
        uint32_t stencilRenderbuffer;
        bool legacyAdreno;
        std::string stencilCall;
    } cases[] = {
        {"stencil from the texture itself", 310, kDepthStencilFormat, 0, false,
         GLCall("glFramebufferTexture2D", {fb, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 91, 0})},
        {"separate stencil renderbuffer", 311, kDepthStencilFormat, 44, false,
         GLCall("glFramebufferRenderbuffer", {fb, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 44})},
        {"legacy ES 2 Adreno leaves stencil off", 312, kDepthStencilFormat, 44, true, noStencil},
        {"depth-only format", 313, GraphicsFormat(90), 0, false, noStencil},
    };
    for (const auto& c : cases)
    {
        UpdateResource(TextureID{c.id}, &texture);
        GetGraphicsCapsGLES().isLegacyAdrenoES2 = c.legacyAdreno;
        RenderSurfaceGLES depth = MakeSurface(c.id, 0, 32, 16, c.format);
        depth.stencilRenderbuffer = c.stencilRenderbuffer;
        driver.calls.clear();
        manager->GetFramebuffer(MakeRenderTargetSetup(nullptr, &depth));
        EXPECT_TRUE(driver.Called(GLCall("glFramebufferTexture2D", {fb, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 91, 0}))) << c.what;
        EXPECT_TRUE(driver.Called(c.stencilCall)) << c.what;
        int stencilCalls = 0;
        for (const std::string& call : driver.calls)
            stencilCalls += call.find(", " + std::to_string(GL_STENCIL_ATTACHMENT) + ", ") != std::string::npos;
        EXPECT_EQ(stencilCalls, 1) << c.what;
        UpdateResource(TextureID{c.id}, nullptr);
    }
}

TEST_F(FramebuffersGLESTest, AColourlessFramebufferDrawsToNoneOnlyWhenAsked)
{
    RenderSurfaceGLES depth = MakeSurface(0, 22, 32, 16, kDepthStencilFormat);
    manager->GetFramebuffer(MakeRenderTargetSetup(nullptr, &depth));
    EXPECT_EQ(driver.CountCalls("glDrawBuffers"), 0);
    GetGraphicsCapsGLES().drawBufferNoneWithoutColor = true;
    RenderSurfaceGLES other = MakeSurface(0, 23, 32, 16, kDepthStencilFormat);
    manager->GetFramebuffer(MakeRenderTargetSetup(nullptr, &other));
    EXPECT_TRUE(driver.Called("glDrawBuffers(1, ptr)"));
}

TEST_F(FramebuffersGLESTest, OnlyALayeredMultisampledTargetGetsTheAuxiliaryFramebuffer)
{
    RenderSurfaceGLES flat = MakeSurface(0, 21, 32, 16, kFormatR8G8B8A8_UNorm);
    flat.samples = 4;
    manager->RequestTarget(MakeRenderTargetSetup(&flat, nullptr));
    EXPECT_EQ(driver.CountCalls("glGenFramebuffers"), 1) << "the target's own framebuffer only";
    RenderSurfaceGLES layered = MakeSurface(0, 24, 32, 16, kFormatR8G8B8A8_UNorm);
    layered.samples = 4;
    layered.depth = 2;
    manager->RequestTarget(MakeRenderTargetSetup(&layered, nullptr));
    EXPECT_EQ(driver.CountCalls("glGenFramebuffers"), 3);
}

TEST_F(FramebuffersGLESTest, ClearsTouchOnlyWhatTheTargetHasAndCoverTheLoadsOnlyWhenWhole)
{
    // A clear whose viewport does not start at the origin does not stand for the load actions.
    GetGraphicsCapsGLES().clearDontCareLoads = true;
    manager->BeginFrame();
    manager->SetViewport({1, 0, 64, 48});
    const float colour[4] = {0.5f, 0, 0, 1};
    manager->Clear(7, colour, 0.25f, 3);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"mips", "clear 7 0.000000,1.000000 1.000000 0", "clear 7 0.500000,1.000000 0.250000 3"}));

    // A depth-only format has no stencil to clear.
    GetGraphicsCapsGLES().clearDontCareLoads = false;
    RenderSurfaceGLES target = MakeSurface(0, 21, 32, 16, kFormatR8G8B8A8_UNorm);
    RenderSurfaceGLES depth = MakeSurface(0, 22, 32, 16, GraphicsFormat(90));
    manager->RequestTarget(MakeRenderTargetSetup(&target, &depth));
    manager->ApplyTargets();
    device.calls.clear();
    manager->Clear(6, colour, 0.25f, 3);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"clear 2 0.500000,1.000000 0.250000 3"}));
}

TEST_F(FramebuffersGLESTest, DiscardingWaitsForTheLoadActionsOfTheTarget)
{
    RenderSurfaceGLES colour = MakeSurface(0, 21, 32, 16, kFormatR8G8B8A8_UNorm);
    manager->RequestTarget(MakeRenderTargetSetup(&colour, nullptr));
    manager->DiscardContents(&colour);
    EXPECT_EQ(colour.loadAction, 0) << "load actions still pending";
}

TEST_F(FramebuffersGLESTest, TheBackBufferInvalidatesDepthOnlyWhenItHasDepth)
{
    GetGraphicsCapsGLES().hasFramebufferDiscard = true;
    RenderSurfaceGLES colour = MakeSurface(0, 21, 32, 16, kFormatR8G8B8A8_UNorm);
    manager->RequestTarget(MakeRenderTargetSetup(&colour, nullptr));
    manager->ApplyTargets();
    driver.calls.clear();
    manager->InvalidateBackBufferDepthStencil(true, false);
    EXPECT_EQ(driver.CountCalls("glInvalidateFramebuffer"), 0) << "a render texture is active";

    manager->ActivateBackBuffer();
    manager->InvalidateBackBufferDepthStencil(true, false);
    EXPECT_TRUE(driver.Called("glInvalidateFramebuffer(36160, 2, ptr)"));
    driver.calls.clear();
    backDepth->format = GraphicsFormat(0);
    manager->Invalidate(1, true, false);
    EXPECT_TRUE(driver.Called("glInvalidateFramebuffer(36160, 1, ptr)")) << "colour only";
}

TEST_F(FramebuffersGLESTest, AForgottenSurfaceLeavesTheOtherColoursInOrder)
{
    RenderSurfaceGLES first = MakeSurface(0, 21, 32, 16, kFormatR8G8B8A8_UNorm);
    RenderSurfaceGLES second = MakeSurface(0, 22, 32, 16, kFormatR8G8B8A8_UNorm);
    RenderTargetSetup setup = MakeRenderTargetSetup(&first, nullptr);
    setup.color[1] = &second;
    setup.colorCount = 2;
    manager->RequestTarget(setup);
    manager->ForgetSurface(&first);
    EXPECT_EQ(manager->GetRequestedSetup().colorCount, 1u);
    EXPECT_EQ(manager->GetRequestedSetup().color[0], &second);
    EXPECT_EQ(manager->GetRequestedSetup().color[1], nullptr);
}

TEST_F(FramebuffersGLESTest, BlitsTurnSRGBWritesOffAroundThemAndNeedBlitSupport)
{
    GetGraphicsCaps().hasSRGBTextures = true;
    GetGraphicsCapsGLES().srgbWriteControl = true;
    gl.Enable(kCapFramebufferSRGB);
    const ContextBoundName source{7, gl.GetCurrentContext()}, destination{8, gl.GetCurrentContext()};
    const int32_t size[2] = {32, 16};
    GetGraphicsCapsGLES().hasBlitFramebuffer = false;
    driver.calls.clear();
    gl.BlitFullFramebuffer(source, 1, destination, size, 1);
    EXPECT_TRUE(driver.calls.empty());

    GetGraphicsCapsGLES().hasBlitFramebuffer = true;
    gl.BlitFullFramebuffer(source, 1, destination, size, 1);
    const std::string off = GLCall("glDisable", {0x8DB9}), on = GLCall("glEnable", {0x8DB9});
    const auto at = [&](const std::string& call) { return std::find(driver.calls.begin(), driver.calls.end(), call) - driver.calls.begin(); };
    const auto blit = std::find_if(driver.calls.begin(), driver.calls.end(), [](const std::string& c) { return c.rfind("glBlitFramebuffer(", 0) == 0; }) -
                      driver.calls.begin();
    ASSERT_LT(size_t(blit), driver.calls.size());
    EXPECT_LT(at(off), blit);
    EXPECT_GT(at(on), blit);
    EXPECT_LT(size_t(at(on)), driver.calls.size());
    EXPECT_EQ(driver.CountCalls("glEnable"), 1) << "sRGB writes back on";
}

TEST_F(FramebuffersGLESTest, DeletingTheFallbackItselfBindsTheDefaultAndOneTargetDesktopsUseDrawBuffer)
{
    ContextBoundName framebuffer = gl.GenFramebuffer();
    gl.BindFramebuffer(0, framebuffer);
    driver.calls.clear();
    gl.DeleteFramebuffer(framebuffer, framebuffer);
    EXPECT_EQ(driver.calls[0], GLCall("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, 0}));

    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    driver.calls.clear();
    gl.SetDrawBuffers(1, &buffer);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"glDrawBuffers(1, ptr)"})) << "ES takes the list";
    GetGraphicsCapsGLES().featureLevel = kGLContextLevelGL45;
    driver.calls.clear();
    gl.SetDrawBuffers(1, &buffer);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{GLCall("glDrawBuffer", {GL_COLOR_ATTACHMENT0})}));
    GetGraphicsCapsGLES().featureLevel = kGLContextLevelES31;
}

TEST_F(FramebuffersGLESTest, MultiviewAttachesEveryViewAndRepeatsStencilAsDepthStencil)
{
    driver.extensions = {"GL_OVR_multiview"};
    GLWrapperGLES multiview;
    int32_t level = kGLContextLevelES31;
    multiview.Init(registry, level, FakeGLES::Resolve);
    ASSERT_TRUE(GetGraphicsCapsGLES().hasMultiview);
    ASSERT_FALSE(GetGraphicsCaps().hasMultiviewMultiSample);
    TextureRecordGLES texture;
    texture.name = 90;
    texture.mipCount = 1;
    RenderSurfaceGLES surface = MakeSurface(300, 0, 32, 16, kDepthStencilFormat);
    surface.dimension = 5;
    surface.depth = 2;
    surface.samples = 4; // no multisampled multiview here: plain views
    RenderTargetSetup setup = MakeRenderTargetSetup(nullptr, &surface);
    setup.depthSlice = -1;
    EXPECT_EQ(CallsOf([&] { multiview.AttachTexture(setup, surface, GL_STENCIL_ATTACHMENT, texture, GL_DRAW_FRAMEBUFFER, true); }),
              (Calls{GLCall("glFramebufferTextureMultiviewOVR", {GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, 90, 0, 0, 2}),
                     GLCall("glFramebufferTextureMultiviewOVR", {GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, 90, 0, 0, 2})}));
}

class FramebuffersOnMesaTest : public GLESOnMesaTest
{
};

TEST_F(FramebuffersOnMesaTest, ARenderTextureClearedThroughTheManagerReadsBackTheClearColour)
{
    ManagerDevice device;
    device.gl = gl.get();
    FramebufferManagerGLES* manager = registry.GetFramebufferManager();
    ASSERT_NE(manager, nullptr);
    manager->SetDevice(&device);
    RenderSurfaceGLES* backColour;
    RenderSurfaceGLES* backDepth;
    manager->InitBackBuffer(backColour, backDepth, {0, gl->GetCurrentContext()});

    TextureRecordGLES texture;
    texture.name = gl->CreateTexture(kFormatR8G8B8A8_UNorm, 1, 1, 32, 16, 1);
    UpdateResource(TextureID{401}, &texture);
    RenderSurfaceGLES colour = MakeSurface(401, 0, 32, 16, kFormatR8G8B8A8_UNorm);
    RenderTargetSetup setup = MakeRenderTargetSetup(&colour, nullptr);
    setup.colorLoadAction[0] = kGfxLoadActionClear;
    manager->RequestTarget(setup);
    const float clear[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    manager->Clear(1, clear, 1.0f, 0);

    std::vector<uint8_t> pixels(32 * 16 * 4);
    gl->BindFramebuffer(1, manager->GetActiveFramebuffer());
    gl->glReadPixels(0, 0, 32, 16, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const uint8_t expected[4] = {uint8_t(0.2f * 255 + 0.5f), uint8_t(0.4f * 255 + 0.5f), uint8_t(0.6f * 255 + 0.5f), 255};
    int wrong = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        wrong += !std::equal(expected, expected + 4, &pixels[i]);
    EXPECT_EQ(wrong, 0);

    manager->ReleaseSurface(&colour, registry);
    UpdateResource(TextureID{401}, nullptr);
    gl->DeleteTexture(texture.name);
}
} // namespace
