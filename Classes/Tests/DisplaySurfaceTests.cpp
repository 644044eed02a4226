// The display pipeline on the OpenGL ES device over the host's GL: the surface configurations,
// recreation by change tests, the blit from a lower rendering resolution, present and capture;
// the engine's display list; the capture-frame lists; the render plug-in delegates.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <cmath>
#include <cstdarg>
#include <optional>
#include "Classes/FrameCapture.h"
#include "Classes/RenderPluginDelegate.h"
#include "Classes/ShellState.h"
#include "Classes/Vexal/CVTextureCache.h"
#include "Host/Media/CoreVideo.h"
#include "Classes/Vexal/DisplayManager.h"
#include "Classes/Vexal/GlesHelper.h"
#include "Classes/VexalAppController.h"
#include "Host/App/Application.h"
#include "Host/App/LifeCycleNotifications.h"
#include "Host/App/Screens.h"
#include "PlatformDependent/iPhonePlayer/DisplayList.h"
#include "PlatformDependent/iPhonePlayer/PlatformGlue.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridges.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"
#include "Runtime/Graphics/TextureClasses/LowerResBlitTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogHooks.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
using host::app::Notification;

std::vector<std::string>* gConsole = nullptr;
bool RecordConsole(int, const char* format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    if (gConsole != nullptr)
        gConsole->push_back(text);
    return true;
}

bool Printed(const std::vector<std::string>& lines, const std::string& part)
{
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

struct Rgba
{
    int r, g, b, a;
};

RenderingSurfaceParams Params(int width, int height, int samples, int disableDepth)
{
    RenderingSurfaceParams params{};
    params.msaaSampleCount = samples;
    params.renderWidth = width;
    params.renderHeight = height;
    params.disableDepthAndStencil = disableDepth;
    return params;
}

// The main display of a 32 x 16 point view at scale 2 (64 x 32 pixels) with the OpenGL ES device on it.
class DisplaySurfaceTest : public testing::Test
{
protected:
    static constexpr int kWidth = 64, kHeight = 32;
    host::app::Window window{{{0, 0}, {32, 16}}};
    host::app::View view{{{0, 0}, {32, 16}}};
    std::optional<ScopedSlotInstall<IMainContextGLES>> display;
    std::optional<ScopedSlotInstall<int32_t()>> api;
    std::optional<ScopedSlotInstall<ScreenManager>> screen;
    std::optional<ScopedSlotInstall<ConsoleOutputHook>> console;
    std::vector<std::string> lines;
    GfxDeviceGLES* device = nullptr;
    DisplayConnection* main = nullptr;
    std::vector<host::gl::Frame> frames;

    void SetUp() override
    {
        ResetShellState();
        GetShellState().renderingAPI = apiOpenGLES3;
        gConsole = &lines;
        console.emplace(gConsoleOutputHook, &RecordConsole);
        ASSERT_TRUE(TryCreateMasterContextGLES(3));
        view.SetContentScaleFactor(2);
        DisplayManager::Initialize();
        main = DisplayManager::Instance().mainDisplay();
        main->createWithWindow(&window, &view);
        display.emplace(gMainContextGLES, &GetShellMainContextGLES());
        api.emplace(gSelectedRenderingAPI, [] { return int32_t(3); });
        screen.emplace(gScreenManagerInstance, &GetScreenManagerIPhone());
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
        ASSERT_NE(device, nullptr);
        SetRealGfxDevice(device);
        InitRenderingGLES();
        main->surfaceGLES()->context->SetFrameSink([this](const host::gl::Frame& frame) { frames.push_back(frame); });
    }
    void TearDown() override
    {
        if (device != nullptr)
        {
            ReleaseAllDisplaySurfaces();
            // The blit texture lets its device record go with it.
            if (LowerResBlitTexture*& blit = GetScreenManagerIPhone().LowerResBlitTextureField())
            {
                DeleteObjectInternal(blit);
                blit = nullptr;
            }
            SetRealGfxDevice(nullptr);
            VX_DELETE(device, kMemGfxDevice);
        }
        ResetShellState();
        console.reset();
        gConsole = nullptr;
    }

    VexalDisplaySurfaceGLES& Surface() { return *main->surfaceGLES(); }

    GLint DepthAttachmentOf(uint32_t framebuffer, GLenum attachment = GL_DEPTH_ATTACHMENT)
    {
        BindFramebufferGLES(0, framebuffer);
        GLint type = GL_NONE, name = 0;
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        if (type == GL_RENDERBUFFER)
            glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        return name;
    }
    bool Complete(uint32_t framebuffer)
    {
        BindFramebufferGLES(0, framebuffer);
        return glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    void ClearEngineBuffer(float r, float g, float b)
    {
        device->SetRenderTargets(MakeRenderTargetSetup(Surface().engineColorBuffer, Surface().engineDepthBuffer));
        device->Clear(1, ColorRGBAf{r, g, b, 1}, 1, 0);
    }
};

struct Configuration
{
    const char* name;
    int width, height, samples, disableDepth;
    bool target, msaa;
};

const Configuration kConfigurations[] = {
    {"system only", 0, 0, 1, 0, false, false},
    {"system and target", 32, 16, 1, 0, true, false},
    {"system and MSAA", 0, 0, 4, 0, false, true},
    {"system, target and MSAA", 32, 16, 4, 0, true, true},
    {"system only without depth", 0, 0, 1, 1, false, false},
    {"system and a target of the screen's width", 64, 16, 1, 0, true, false},
};

TEST_F(DisplaySurfaceTest, EachConfigurationBuildsItsFramebuffersWithTheDepthOnTheInnermost)
{
    for (const Configuration& c : kConfigurations)
    {
        SCOPED_TRACE(c.name);
        main->recreateSurface(Params(c.width, c.height, c.samples, c.disableDepth));
        VexalDisplaySurfaceGLES& s = Surface();
        EXPECT_EQ(s.systemWidth, 64u);
        EXPECT_EQ(s.systemHeight, 32u);
        EXPECT_EQ(s.targetWidth, c.width > 0 ? uint32_t(c.width) : 64u);
        ASSERT_NE(s.systemFB, 0u);
        EXPECT_TRUE(Complete(s.systemFB));
        EXPECT_EQ(s.targetFB != 0, c.target);
        EXPECT_EQ(s.msaaFB != 0, c.msaa);
        if (c.target)
        {
            EXPECT_TRUE(Complete(s.targetFB));
        }
        if (c.msaa)
        {
            EXPECT_TRUE(Complete(s.msaaFB));
        }
        const uint32_t innermost = c.msaa ? s.msaaFB : c.target ? s.targetFB
                                                                : s.systemFB;

        const auto* colour = static_cast<const RenderSurfaceGLES*>(s.engineColorBuffer);
        ASSERT_NE(colour, nullptr);
        if (c.msaa)
        {
            EXPECT_EQ(colour->renderbuffer, s.msaaColorRB);
        }
        else if (c.target)
        {
            const auto* record = static_cast<const TextureRecordGLES*>(LookupTextureResourceGLES(colour->textureID));
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->name, s.targetColorRT);
        }
        else
        {
            EXPECT_EQ(colour->renderbuffer, s.systemColorRB);
        }
        EXPECT_EQ(s.systemColorBuffer != nullptr, c.target || c.msaa);
        EXPECT_EQ(s.systemDepthBuffer != nullptr, c.target || c.msaa);
        EXPECT_EQ(s.resolvedColorBuffer != nullptr, c.target && c.msaa);

        const auto* depth = static_cast<const RenderSurfaceGLES*>(s.engineDepthBuffer);
        ASSERT_NE(depth, nullptr);
        if (c.disableDepth)
        {
            EXPECT_EQ(s.depthRB, 0u);
            EXPECT_TRUE(depth->IsPlaceholder());
        }
        else
        {
            ASSERT_NE(s.depthRB, 0u);
            EXPECT_EQ(depth->renderbuffer, s.depthRB);
            EXPECT_EQ(DepthAttachmentOf(innermost), GLint(s.depthRB));
            if (s.depthFormat == GL_DEPTH24_STENCIL8)
            {
                EXPECT_EQ(DepthAttachmentOf(innermost, GL_STENCIL_ATTACHMENT), GLint(s.depthRB)) << "the packed buffer is the stencil too";
            }
            if (innermost != s.systemFB)
            {
                EXPECT_EQ(DepthAttachmentOf(s.systemFB), 0);
                // The depth buffer belongs to the inner framebuffer: rebuilding the system one keeps it.
                const uint32_t depthRB = s.depthRB;
                DestroySystemFramebufferGLES(&s);
                EXPECT_EQ(s.depthRB, depthRB);
                CreateSystemFramebufferGLES(&s);
                BindEngineSurfacesGLES(&s);
            }
        }
        device->InvalidateState();
    }
}

TEST_F(DisplaySurfaceTest, AnUnchangedRequestRebuildsNothingAndOnlyForgetsTheRenderingSize)
{
    main->recreateSurface(Params(32, 16, 4, 0));
    const VexalDisplaySurfaceGLES before = Surface();
    void* screens[] = {&host::app::GetMainScreen()};
    UpdateDisplayList(screens, 1);
    ASSERT_NE(GetDisplayRenderingInfo(0), nullptr);
    EXPECT_EQ(GetDisplayRenderingInfo(0)->renderingWidth, 32);
    ASSERT_TRUE(IsDisplayRenderingSizeKnown(0));

    main->recreateSurface(Params(32, 16, 4, 0));
    const VexalDisplaySurfaceGLES& after = Surface();
    for (auto field : {&VexalDisplaySurfaceGLES::systemFB, &VexalDisplaySurfaceGLES::systemColorRB, &VexalDisplaySurfaceGLES::targetFB,
                       &VexalDisplaySurfaceGLES::targetColorRT, &VexalDisplaySurfaceGLES::msaaFB, &VexalDisplaySurfaceGLES::msaaColorRB,
                       &VexalDisplaySurfaceGLES::depthRB})
        EXPECT_EQ(after.*field, before.*field);
    EXPECT_EQ(after.engineColorBuffer, before.engineColorBuffer);
    EXPECT_EQ(after.engineDepthBuffer, before.engineDepthBuffer);
    EXPECT_FALSE(IsDisplayRenderingSizeKnown(0));

    // Another depth mode rebuilds the depth buffer only; the engine records are updated in place.
    main->recreateSurface(Params(32, 16, 4, 1));
    EXPECT_EQ(Surface().systemFB, before.systemFB);
    EXPECT_EQ(Surface().targetFB, before.targetFB);
    EXPECT_EQ(Surface().depthRB, 0u);
    EXPECT_EQ(Surface().engineDepthBuffer, before.engineDepthBuffer);
}

TEST_F(DisplaySurfaceTest, ARequestedResolutionIsAppliedAtTheEndOfTheNextPresent)
{
    main->recreateSurface(Params(0, 0, 1, 0));
    main->requestRenderingResolution({32, 16});
    EXPECT_EQ(Surface().targetFB, 0u);
    main->present();
    EXPECT_EQ(Surface().targetWidth, 32u);
    EXPECT_NE(Surface().targetFB, 0u);
    EXPECT_FALSE(main->needRecreateSurface());
    // 0 x 0 is the layer's size again.
    main->requestRenderingResolution({0, 0});
    main->present();
    EXPECT_EQ(Surface().targetWidth, 64u);
    EXPECT_EQ(Surface().targetFB, 0u);
    EXPECT_EQ(main->requestedRenderingSize().width, 64);
}

// The colour an exact-half-size source gives at a screen pixel: bilinear between the source
// texels around it, edges clamped, as the blit's linear filter samples.
Rgba StretchedChecker(int x, int y)
{
    auto texel = [](int i, int j) {
        i = std::clamp(i, 0, 31), j = std::clamp(j, 0, 15);
        return ((i / 4 + j / 4) % 2 == 0) ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
    };
    const double u = (x + 0.5) / 2.0 - 0.5, v = (y + 0.5) / 2.0 - 0.5;
    const int i = int(std::floor(u)), j = int(std::floor(v));
    const double fu = u - i, fv = v - j;
    const Rgba a = texel(i, j), b = texel(i + 1, j), c = texel(i, j + 1), d = texel(i + 1, j + 1);
    auto mix = [&](int Rgba::*channel) {
        return int(std::lround((a.*channel * (1 - fu) + b.*channel * fu) * (1 - fv) + (c.*channel * (1 - fu) + d.*channel * fu) * fv));
    };
    return {mix(&Rgba::r), mix(&Rgba::g), mix(&Rgba::b), mix(&Rgba::a)};
}

TEST_F(DisplaySurfaceTest, AHalfResolutionFrameIsStretchedOntoTheScreenBuffers)
{
    main->recreateSurface(Params(32, 16, 1, 0));
    VexalDisplaySurfaceGLES& s = Surface();
    ASSERT_NE(s.targetFB, 0u);
    // A checker of 4 x 4 texel cells drawn into the target by the GL itself (rows from the bottom).
    BindFramebufferGLES(0, s.targetFB);
    glViewport(0, 0, 32, 16);
    glEnable(GL_SCISSOR_TEST);
    for (int j = 0; j < 16; j += 4)
        for (int i = 0; i < 32; i += 4)
        {
            const bool red = (i / 4 + j / 4) % 2 == 0;
            glScissor(i, j, 4, 4);
            glClearColor(red ? 1 : 0, 0, red ? 0 : 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    glDisable(GL_SCISSOR_TEST);
    device->InvalidateState();

    main->present();
    ASSERT_EQ(frames.size(), 1u);
    const host::gl::Frame& frame = frames[0];
    ASSERT_EQ(frame.width, kWidth);
    ASSERT_EQ(frame.height, kHeight);
    int worst = 0;
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth; ++x)
        {
            const Rgba want = StretchedChecker(x, kHeight - 1 - row); // the frame's first row is the top
            const uint8_t* got = &frame.rgba[(size_t(row) * kWidth + x) * 4];
            worst = std::max({worst, std::abs(got[0] - want.r), std::abs(got[1] - want.g), std::abs(got[2] - want.b), std::abs(got[3] - want.a)});
        }
    EXPECT_LE(worst, 2);
}

TEST_F(DisplaySurfaceTest, PresentHandsTheClearedFrameToTheCaptureAtTheScreensSize)
{
    for (const Configuration& c : {kConfigurations[0], kConfigurations[1], kConfigurations[3]})
    {
        SCOPED_TRACE(c.name);
        frames.clear();
        main->recreateSurface(Params(c.width, c.height, c.samples, c.disableDepth));
        ClearEngineBuffer(0.2f, 0.4f, 0.6f);
        main->present();
        ASSERT_EQ(frames.size(), 1u);
        ASSERT_EQ(frames[0].width, kWidth);
        ASSERT_EQ(frames[0].height, kHeight);
        size_t wrong = 0;
        for (size_t i = 0; i < frames[0].rgba.size(); i += 4)
            wrong += frames[0].rgba[i] != 51 || frames[0].rgba[i + 1] != 102 || frames[0].rgba[i + 2] != 153 || frames[0].rgba[i + 3] != 255;
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(DisplaySurfaceTest, TheRebuiltMainSurfaceBecomesTheDevicesBackBuffer)
{
    RecreateMainDisplaySurface(Params(32, 16, 1, 0));
    RenderSurfaceBase* colour = device->GetBackBufferColorSurface();
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->width, 32);
    EXPECT_EQ(colour->height, 16);
    EXPECT_EQ(device->GetFramebufferManager()->GetBackBufferFramebuffer().name, Surface().targetFB);
    EXPECT_EQ(GetScreenManagerIPhone().GetWidth(), 32);
    // What the engine draws into its back buffer reaches the screen, stretched.
    device->SetRenderTargets(MakeRenderTargetSetup(colour, device->GetBackBufferDepthSurface()));
    device->Clear(1, ColorRGBAf{1, 0.5f, 0, 1}, 1, 0);
    main->present();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].rgba[0], 255);
    EXPECT_EQ(frames[0].rgba[1], 128);
    EXPECT_EQ(frames[0].rgba[2], 0);
}

// A camera that draws into a second display goes back to the default target when that display
// is disconnected, instead of keeping its released buffers.
TEST_F(DisplaySurfaceTest, DisconnectingADisplayRetargetsTheCamerasThatDrewIntoIt)
{
    host::app::Screen second({16, 8}, 1);
    host::app::ConnectScreen(second);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(GetDisplaySystemSize(&second, width, height));
    const VexalDisplaySurfaceBase* surface = DisplayManager::Instance()[&second]->surface();
    ASSERT_NE(surface, nullptr);
    RenderSurfaceBase* color = surface->engineColorBuffer;
    Camera* onSecond = CreateObjectFromCode<Camera>();
    Camera* onMain = CreateObjectFromCode<Camera>();
    onSecond->SetTargetBuffersImpl(nullptr, 1, &color, surface->engineDepthBuffer, nullptr);
    RenderSurfaceBase* mainColor = Surface().engineColorBuffer;
    onMain->SetTargetBuffersImpl(nullptr, 1, &mainColor, Surface().engineDepthBuffer, nullptr);

    host::app::DisconnectScreen(second);
    EXPECT_EQ(DisplayManager::Instance()[&second], nullptr);
    Camera* onDefault = CreateObjectFromCode<Camera>();
    onDefault->SetTargetTextureInternal(nullptr);
    EXPECT_EQ(onSecond->GetTargetColorBuffer(0), onDefault->GetTargetColorBuffer(0));
    EXPECT_EQ(onSecond->GetTargetDepthBuffer(), onDefault->GetTargetDepthBuffer());
    EXPECT_EQ(onMain->GetTargetColorBuffer(0), mainColor) << "a camera on another display keeps its target";
    for (Camera* camera : {onSecond, onMain, onDefault})
        DeleteObjectInternal(camera);
}

TEST_F(DisplaySurfaceTest, APlaceholderDepthIsResizedInPlaceAndReleasingNullDoesNothing)
{
    RenderSurfaceBase* record = UpdatePlaceholderDepth(nullptr, false, {64, 32, 1, 1, true});
    ASSERT_NE(record, nullptr);
    record->textureID = device->CreateTextureID();
    EXPECT_EQ(UpdatePlaceholderDepth(record, false, {16, 8, 1, 4, true}), record);
    EXPECT_EQ(record->width, 16);
    EXPECT_EQ(record->height, 8);
    EXPECT_EQ(record->samples, 4);
    EXPECT_EQ(record->textureID.m_ID, 0) << "the old texture is deleted";
    EXPECT_TRUE(static_cast<RenderSurfaceGLES*>(record)->IsPlaceholder());
    ReleaseEngineSurface(record);
    ReleaseEngineSurface(nullptr);
}

TEST_F(DisplaySurfaceTest, ASourceTextureIdOutOfRangeIsReportedAndNotBlitted)
{
    main->recreateSurface(Params(32, 16, 1, 0));
    ClearEngineBuffer(0, 1, 0);
    // What the screen holds before: the layer's opaque black.
    RenderSurfaceGLES source = *static_cast<RenderSurfaceGLES*>(Surface().engineColorBuffer);
    source.textureID = TextureID{0x100000};
    BlitToSystemBuffers(&source, Surface().systemColorBuffer, Surface().systemDepthBuffer);
    EXPECT_TRUE(Printed(lines, "Resource ID out of range in GetResource: 1048576 (max is 1048575)"));
    PresentSurfaceGLES(&Surface());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].rgba[0], 0);
    EXPECT_EQ(frames[0].rgba[1], 0);
    EXPECT_EQ(frames[0].rgba[3], 255);
}

TEST_F(DisplaySurfaceTest, AskingForATextureCacheRendersIntoACacheTexture)
{
    RenderingSurfaceParams params = Params(0, 0, 1, 0);
    params.useTextureCache = 1;
    main->recreateSurface(params);
    EXPECT_FALSE(Printed(lines, "Error at CVOpenGLESTextureCacheCreate"));
    ASSERT_NE(Surface().textureCache, nullptr);
    ASSERT_NE(Surface().textureCacheTexture, nullptr);
    const auto* buffer = static_cast<const host::media::CVPixelBuffer*>(Surface().pixelBuffer);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(int(buffer->GetWidth()), int(Surface().targetWidth));
    EXPECT_EQ(int(buffer->GetHeight()), int(Surface().targetHeight));
    EXPECT_NE(Surface().targetFB, 0u) << "the cache asks for a target even at the layer's size";
    EXPECT_EQ(Surface().targetColorRT, GetGLTextureFromCVTextureCache(Surface().textureCacheTexture));
    EXPECT_NE(Surface().targetColorRT, 0u);
    EXPECT_TRUE(Complete(Surface().targetFB));
    device->InvalidateState();
}

TEST(TextureCacheHelpers, ANewPixelBufferIsBGRAOfTheRequestedSize)
{
    void* pixelBuffer = nullptr;
    EXPECT_EQ(CreateTextureFromNewPixelBuffer(nullptr, 30, 20, &pixelBuffer), nullptr) << "no cache, no texture";
    ASSERT_NE(pixelBuffer, nullptr);
    const auto* buffer = static_cast<const host::media::CVPixelBuffer*>(pixelBuffer);
    EXPECT_EQ(buffer->GetPixelFormatType(), 0x42475241u);
    EXPECT_EQ(buffer->GetWidth(), 30u);
    EXPECT_EQ(buffer->GetHeight(), 20u);
    EXPECT_EQ(buffer->GetBytesPerRow(), 30u * 4u);
    EXPECT_TRUE(buffer->GetAttributes().ioSurfaceProperties);
    EXPECT_EQ(CreatePixelBuffer(0, 20), nullptr);
    void* texture = nullptr;
    void* cache = nullptr;
    ReleaseTextureCacheObjects(texture, pixelBuffer, cache);
    EXPECT_EQ(pixelBuffer, nullptr);
}

TEST(TextureCacheHelpers, OnMetalNoCacheIsMadeAndBothFailuresPrintTheirStatus)
{
    ResetShellState();
    GetShellState().renderingAPI = apiMetal;
    std::vector<std::string> lines;
    gConsole = &lines;
    void* pixelBuffer = nullptr;
    {
        ScopedSlotInstall<ConsoleOutputHook> hook(gConsoleOutputHook, &RecordConsole);
        EXPECT_EQ(CreateTextureCache(), nullptr);
        EXPECT_EQ(CreateTextureFromNewPixelBuffer(nullptr, 8, 4, &pixelBuffer), nullptr);
    }
    gConsole = nullptr;
    const std::string status = std::to_string(host::media::kCVReturnError);
    EXPECT_TRUE(Printed(lines, "Error at CVOpenGLESTextureCacheCreate: " + status));
    EXPECT_TRUE(Printed(lines, "Error at CVOpenGLESTextureCacheCreateTextureFromImage: " + status));
    ASSERT_NE(pixelBuffer, nullptr);
    const auto* buffer = static_cast<const host::media::CVPixelBuffer*>(pixelBuffer);
    EXPECT_TRUE(buffer->GetAttributes().metalCompatibility);
    EXPECT_FALSE(buffer->GetAttributes().openGLESCompatibility);
    void* texture = nullptr;
    void* cache = nullptr;
    ReleaseTextureCacheObjects(texture, pixelBuffer, cache);
    ResetShellState();
}

// ---- The engine's display list ----

class DisplayListTest : public testing::Test
{
protected:
    host::app::Screen screens[10];
    int published = 0;
    std::optional<ScopedTestHook<const GlueDeliveries>> send;
    void SetUp() override
    {
        ResetShellState();
        ResetDeferredShellEvents();
        host::app::ResetScreens();
        send.emplace(gGlueDeliveriesHook, &kCounter);
        gPublished = &published;
    }
    void TearDown() override
    {
        host::app::ResetScreens();
        ResetShellState();
        gPublished = nullptr;
    }
    // The list-changed flag, as the engine loop sees it.
    bool Published()
    {
        const int before = published;
        DeliverIosPlatformEvents();
        return published > before;
    }
    static inline int* gPublished = nullptr;
    static constexpr GlueDeliveries kCounter{[] { ++*gPublished; }};
};

TEST_F(DisplayListTest, ASecondScreenTakesEntryOneAndReconnectingReusesIt)
{
    DisplayManager::Initialize();
    DisplayManager::Instance().updateDisplayListCacheInVexal();
    EXPECT_EQ(GetDisplayListCount(), 1u);
    EXPECT_TRUE(Published());
    host::app::ConnectScreen(screens[0]);
    ASSERT_EQ(GetDisplayListCount(), 2u);
    EXPECT_EQ(GetDisplayRenderingInfo(1)->screen, &screens[0]);
    EXPECT_TRUE(Published());
    EXPECT_EQ(DisplayManager::Instance().displayCount(), 2);
    EXPECT_EQ(DisplayManager::Instance()[&screens[0]]->surface(), nullptr) << "built only when the engine asks for its size";

    host::app::DisconnectScreen(screens[0]);
    EXPECT_EQ(GetDisplayListCount(), 2u);
    EXPECT_EQ(GetDisplayRenderingInfo(1), nullptr) << "a free entry";
    host::app::ConnectScreen(screens[1]);
    EXPECT_EQ(GetDisplayListCount(), 2u) << "the freed entry is reused";
    EXPECT_EQ(GetDisplayRenderingInfo(1)->screen, &screens[1]);
    EXPECT_EQ(GetDisplayRenderingInfo(-1), nullptr);
    EXPECT_EQ(GetDisplayRenderingInfo(2), nullptr);
}

TEST_F(DisplayListTest, NineScreensKeepEightAndTheMainOneFirst)
{
    std::vector<void*> list = {&host::app::GetMainScreen()};
    for (int i = 0; i < 8; ++i)
        list.push_back(&screens[i]);
    UpdateDisplayList(list.data(), uint32_t(list.size()));
    ASSERT_EQ(GetDisplayListCount(), 8u);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(GetDisplayRenderingInfo(int32_t(i))->screen, list[i]);
    // Dropping one frees its entry; the ninth then takes it.
    list.erase(list.begin() + 3);
    UpdateDisplayList(list.data(), uint32_t(list.size()));
    EXPECT_EQ(GetDisplayRenderingInfo(3)->screen, &screens[7]);
}

TEST(DisplayManagerTest, ASecondInitializeIsAProgrammingErrorAndKeepsTheManager)
{
    ResetShellState();
    DisplayManager::Initialize();
    DisplayManager* first = &DisplayManager::Instance();
    std::vector<std::string> lines;
    gConsole = &lines;
    {
        ScopedSlotInstall<ConsoleOutputHook> hook(gConsoleOutputHook, &RecordConsole);
        DisplayManager::Initialize();
    }
    gConsole = nullptr;
    EXPECT_EQ(&DisplayManager::Instance(), first);
    ResetShellState();
}

TEST(DisplayRequests, TheQualityLevelsSampleCountIsClampedToOneToFour)
{
    // Without quality settings the default stands, clamped the same way.
    EXPECT_EQ(QualityMSAASamples(8), 4);
    EXPECT_EQ(QualityMSAASamples(0), 1);
    EXPECT_EQ(QualityMSAASamples(2), 2);
}

TEST(DisplayRequests, MemorylessDepthFollowsTheModeTheAutomaticSwitchAndTheDevice)
{
    ScopedRuntimeInitializations runtime;
    Object* saved = GetGlobalManagerPtr(kPlayerSettingsSlot);
    PlayerSettings* settings = CreateObjectFromCode<PlayerSettings>();
    SetGlobalManager(kPlayerSettingsSlot, settings);
    struct Case
    {
        PlayerSettings::FramebufferDepthMemorylessMode mode;
        bool depthNeeded, deviceHasMemoryless, memoryless;
    };
    const Case cases[] = {
        {PlayerSettings::kMemorylessNever, false, true, false},
        {PlayerSettings::kMemorylessAlways, true, true, true},
        {PlayerSettings::kMemorylessAlways, false, false, false},
        {PlayerSettings::kMemorylessAutomatic, false, true, true},
        {PlayerSettings::kMemorylessAutomatic, true, true, false},
        {PlayerSettings::kMemorylessAutomatic, false, false, false},
    };
    const bool savedCaps = GetGraphicsCaps().hasMemorylessRenderTextures;
    for (const Case& c : cases)
    {
        settings->framebufferDepthMemorylessMode = c.mode;
        GetGraphicsCaps().hasMemorylessRenderTextures = c.deviceHasMemoryless;
        GlobalCallbacks::Get().sceneUnloaded.Invoke(1);
        if (c.depthNeeded)
            gGfxMeshServices.Get()->FramebufferDepthNeeded(); // a grab over the memoryless depth
        EXPECT_EQ(UseMemorylessDepth(), c.memoryless) << int(c.mode) << c.depthNeeded << c.deviceHasMemoryless;
    }
    GetGraphicsCaps().hasMemorylessRenderTextures = savedCaps;
    SetGlobalManager(kPlayerSettingsSlot, saved);
    DeleteObjectInternal(settings);
}

TEST(DisplayRequests, TheContentScaleIsTheNativeOneUnlessAFixedDPIIsBelowTheScreens)
{
    Object* saved = GetGlobalManagerPtr(kPlayerSettingsSlot);
    PlayerSettings* settings = CreateObjectFromCode<PlayerSettings>();
    SetGlobalManager(kPlayerSettingsSlot, settings);
    // This host's model has no known density (0), so a fixed target is never below it.
    const int32_t above = int32_t(GetScreenManagerIPhone().GetDPI()) + 100;
    struct Case
    {
        int32_t mode, density;
        double nativeScale, contentScale;
    };
    const Case cases[] = {
        {0, above, 3, 3}, // not fixed DPI
        {1, 0, 3, 3},     // no target density
        {1, above, 3, 3}, // the target is denser than the screen
        {1, above, 0, 1}, // no scale reported
        {1, above, std::nan(""), 1},
    };
    for (const Case& c : cases)
    {
        settings->resolutionScalingMode = c.mode;
        settings->targetPixelDensity = c.density;
        host::app::Screen screen({375, 667}, c.nativeScale);
        EXPECT_DOUBLE_EQ(ContentScaleForScreen(screen), c.contentScale) << c.mode << " " << c.density << " " << c.nativeScale;
    }
    settings->resolutionScalingMode = 0;
    EXPECT_EQ(TargetContentScale(host::app::Screen()), -1);
    SetGlobalManager(kPlayerSettingsSlot, saved);
    DeleteObjectInternal(settings);

    host::app::Screen& main = host::app::GetMainScreen();
    const int rate = main.GetMaximumFramesPerSecond();
    main.SetMaximumFramesPerSecond(0);
    EXPECT_EQ(GetMaxFramesPerSecond(), 30);
    main.SetMaximumFramesPerSecond(120);
    EXPECT_EQ(GetMaxFramesPerSecond(), 120);
    main.SetMaximumFramesPerSecond(rate);
}

// ---- Capture-frame lists ----

TEST(CaptureFrames, ListsParseIntoRangesOrAreRefused)
{
    struct Case
    {
        const char* text;
        bool valid;
        std::vector<uint64_t> kept; // among frames 0..12
    };
    const Case cases[] = {
        {"3", true, {3}},
        {"2-4", true, {2, 3, 4}},
        {"1-12/5", true, {1, 6, 11}},
        {"0,7,9-10", true, {0, 7, 9, 10}},
        {"4-4/3", true, {4}},
        {"none", true, {}},
        {"none,3", false, {}},
        {"", false, {}},
        {"5-2", false, {}},
        {"1-3/0", false, {}},
        {"1,", false, {}},
        {"-3", false, {}},
        {"2/2", false, {}},
        {"a", false, {}},
        {"1 ,2", false, {}},
        {"99999999999999999999999", false, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<CaptureFrameRange> ranges;
        std::string error;
        EXPECT_EQ(ParseCaptureFrames(c.text, &ranges, &error), c.valid) << c.text;
        if (!c.valid)
        {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        std::vector<uint64_t> kept;
        for (uint64_t frame = 0; frame <= 12; ++frame)
            if (IsCaptureFrameListed(ranges, frame))
                kept.push_back(frame);
        EXPECT_EQ(kept, c.kept) << c.text;
    }
    EXPECT_TRUE(IsCaptureFrameListed({}, 12345)) << "no list keeps every frame";
}

// ---- Render plug-in delegates ----

struct RecordingDelegate : RenderPluginDelegate
{
    std::vector<std::string>* calls;
    std::string name;
    std::vector<DelegateMethod> implemented;
    std::function<void()> onResolved;
    RecordingDelegate(std::vector<std::string>* log, std::string n, std::vector<DelegateMethod> methods)
        : calls(log), name(std::move(n)), implemented(std::move(methods))
    {
    }
    bool respondsTo(DelegateMethod method) const override
    {
        return method == kMainDisplayInited || std::find(implemented.begin(), implemented.end(), method) != implemented.end();
    }
    void onFrameResolved() override
    {
        calls->push_back(name + " resolved");
        if (onResolved)
            onResolved();
    }
    void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override
    {
        calls->push_back(name + " before");
        params->msaaSampleCount = 2;
    }
    void didBecomeActive(const Notification&) override { calls->push_back(name + " active"); }
    void willResignActive(const Notification&) override { calls->push_back(name + " resign"); }
};

class RenderDelegateTest : public testing::Test
{
protected:
    std::vector<std::string> calls;
    void SetUp() override { host::app::GetDefaultNotificationCenter().RemoveAllObservers(); }
    void TearDown() override { host::app::GetDefaultNotificationCenter().RemoveAllObservers(); }
    void Post(const char* name) { host::app::GetDefaultNotificationCenter().Post(name, nullptr); }
};

TEST_F(RenderDelegateTest, TheArrayCallsEachElementInOrderAndSkipsThoseWithoutTheMethod)
{
    auto first = std::make_shared<RecordingDelegate>(&calls, "first", std::vector<DelegateMethod>{kOnFrameResolved, kOnBeforeMainDisplaySurfaceRecreate});
    auto silent = std::make_shared<RecordingDelegate>(&calls, "silent", std::vector<DelegateMethod>{});
    auto second = std::make_shared<RecordingDelegate>(&calls, "second", std::vector<DelegateMethod>{kOnFrameResolved});
    RenderPluginArrayDelegate array;
    array.setDelegateArray({first, silent, second});
    array.onFrameResolved();
    RenderingSurfaceParams params{};
    array.onBeforeMainDisplaySurfaceRecreate(&params);
    EXPECT_EQ(calls, (std::vector<std::string>{"first resolved", "second resolved", "first before"}));
    EXPECT_EQ(params.msaaSampleCount, 2) << "a delegate may change the request";
}

TEST_F(RenderDelegateTest, ADelegateIsSubscribedOnlyToTheLifeCycleMethodsItImplements)
{
    auto delegate = std::make_shared<RecordingDelegate>(&calls, "d", std::vector<DelegateMethod>{kDidBecomeActive});
    Post(host::app::kApplicationDidBecomeActiveNotification);
    EXPECT_TRUE(calls.empty()) << "nothing before mainDisplayInited";
    VexalDisplaySurfaceBase surface{};
    delegate->mainDisplayInited(&surface);
    EXPECT_EQ(delegate->mainDisplaySurface(), &surface);
    Post(host::app::kApplicationDidBecomeActiveNotification);
    Post(host::app::kApplicationWillResignActiveNotification);
    EXPECT_EQ(calls, (std::vector<std::string>{"d active"}));
    // A delegate that is gone hears nothing and breaks nothing.
    delegate.reset();
    Post(host::app::kApplicationDidBecomeActiveNotification);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(RenderDelegateTest, AnElementMayReplaceTheArrayWhileItIsCalled)
{
    auto array = std::make_shared<RenderPluginArrayDelegate>();
    auto later = std::make_shared<RecordingDelegate>(&calls, "later", std::vector<DelegateMethod>{kOnFrameResolved});
    auto first = std::make_shared<RecordingDelegate>(&calls, "first", std::vector<DelegateMethod>{kOnFrameResolved});
    auto second = std::make_shared<RecordingDelegate>(&calls, "second", std::vector<DelegateMethod>{kOnFrameResolved});
    first->onResolved = [&] { array->setDelegateArray({later}); };
    array->setDelegateArray({first, second});
    array->onFrameResolved();
    EXPECT_EQ(calls, (std::vector<std::string>{"first resolved", "second resolved"})) << "the call finishes on the array it started on";
    array->onFrameResolved();
    EXPECT_EQ(calls.back(), "later resolved");
}

TEST_F(RenderDelegateTest, TheArrayTellsItsElementsOfTheMainDisplayAndForwardsTheLifeCycle)
{
    auto array = std::make_shared<RenderPluginArrayDelegate>();
    auto element = std::make_shared<RecordingDelegate>(&calls, "e", std::vector<DelegateMethod>{kWillResignActive});
    array->setDelegateArray({element});
    VexalDisplaySurfaceBase surface{};
    array->mainDisplayInited(&surface);
    EXPECT_EQ(element->mainDisplaySurface(), &surface);
    Post(host::app::kApplicationWillResignActiveNotification);
    // Once through the array and once through its own subscription.
    EXPECT_EQ(calls, (std::vector<std::string>{"e resign", "e resign"}));
}
} // namespace
