#include "Classes/Vexal/DisplayManager.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <mutex>
#include "Classes/FrameCapture.h"
#include "Classes/ShellAssert.h"
#include "Classes/UI/VexalView.h"
#include "Classes/Vexal/GlesHelper.h"
#include "Classes/Vexal/MetalHelper.h"
#include "Host/App/Application.h"
#include "Host/App/NotificationCenter.h"
#include "Host/App/Screens.h"
#include "PlatformDependent/iPhonePlayer/DisplayList.h"
#include "PlatformDependent/iPhonePlayer/PlatformGlue.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridges.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Helpers/MemorylessDepth.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/TextureClasses/ColorGamut.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/CommandLine.h"

using namespace host::app;

namespace
{
DisplayManager* gDisplayManager = nullptr;

// The layer's pixel size: bounds times the view's scale, the scale in single precision.
Size LayerPixels(const View& view)
{
    const float scale = float(view.GetContentScaleFactor());
    const Size bounds = view.GetBounds().size;
    return {double(float(bounds.width) * scale), double(float(bounds.height) * scale)};
}

RenderingSurfaceParams DefaultParams()
{
    RenderingSurfaceParams params{};
    params.msaaSampleCount = QualityMSAASamples(1);
    params.renderWidth = params.renderHeight = -1;
    params.srgb = IsLinearColorSpace();
    params.metalFramebufferOnly = GetMetalFramebufferOnlySetting();
    params.metalMemorylessDepth = UseMemorylessDepth();
    params.disableDepthAndStencil = GetDisableDepthAndStencilSetting();
    return params;
}

// A display other than the main one is built on its first size query.
void MakeDisplayReady(DisplayConnection& connection)
{
    if (connection.view() == nullptr)
        connection.createView(true, true);
    if (const VexalDisplaySurfaceMTL* metal = connection.surfaceMTL(); metal != nullptr && metal->proxyTextures[0])
        return;
    const VexalDisplaySurfaceGLES* surface = connection.surface() != nullptr && connection.surface()->api != apiMetal ? connection.surfaceGLES() : nullptr;
    if (surface != nullptr && surface->systemFB != 0)
        return;
    connection.recreateSurface(DefaultParams());
    if (host::gl::Context* main = GetMainDisplayContextGLES())
        SetCurrentContextGLES(main);
}
bool ReadyDisplaySize(void* screen, int32_t& width, int32_t& height, bool rendering)
{
    DisplayConnection* connection = screen != nullptr && gDisplayManager != nullptr ? gDisplayManager->display(static_cast<Screen*>(screen)) : nullptr;
    if (connection == nullptr)
        return false;
    if (connection != GetMainDisplay())
        MakeDisplayReady(*connection);
    const VexalDisplaySurfaceBase* surface = connection->surface();
    if (surface == nullptr)
        return false;
    width = int32_t(rendering ? surface->targetWidth : surface->systemWidth);
    height = int32_t(rendering ? surface->targetHeight : surface->systemHeight);
    return true;
}
} // namespace

// ---- DisplayConnection ----

DisplayConnection::DisplayConnection(Screen* screen) : _screen(screen)
{
    // The host's screens have one mode and no overscan.
    const Size bounds = screen->GetBounds().size;
    _screenSize = {bounds.width * screen->GetScale(), bounds.height * screen->GetScale()};
}

DisplayConnection::~DisplayConnection()
{
    if (VexalDisplaySurfaceMTL* surface = surfaceMTL())
    {
        DestroyTargetSurfaceMTL(surface);
        DestroyDepthStencilMTL(surface);
        ReleaseEngineSurfacesMTL(surface);
        DeleteDisplaySurfaceMTL(surface);
        _surface = nullptr;
        return;
    }
    if (VexalDisplaySurfaceGLES* surface = surfaceGLES())
    {
        DestroySystemFramebufferGLES(surface);
        DestroyTargetFramebufferGLES(surface);
        DestroyDepthBufferGLES(surface);
        ReleaseEngineSurfacesGLES(surface);
        delete surface->context;
        std::free(surface);
    }
    _surface = nullptr;
}

void DisplayConnection::adopt(Window* window, View* view)
{
    _window = window;
    _view = view;
    // The layer's points rounded in single precision, then scaled.
    const float scale = float(view->GetContentScaleFactor());
    const Size bounds = view->GetBounds().size;
    _screenSize = {double(std::round(float(bounds.width)) * scale), double(std::round(float(bounds.height)) * scale)};
}

void DisplayConnection::createWithWindow(Window* window, View* view) { adopt(window, view); }

void DisplayConnection::createView(bool useForRendering, bool showRightAway)
{
    if (_screen == &GetMainScreen())
        ShellAssertionFailure("DisplayManager", 141, "DisplayConnection for mainScreen should be created with createWithWindow:andView:");
    if (_view != nullptr)
        return;
    const Rect bounds = _screen->GetBounds();
    m_OwnedWindow = std::make_unique<Window>(bounds, _screen);
    m_OwnedView = useForRendering ? std::make_unique<VexalRenderingView>(bounds) : std::make_unique<View>(bounds);
    m_OwnedView->SetContentScaleFactor(ContentScaleForScreen(*_screen));
    adopt(m_OwnedWindow.get(), m_OwnedView.get());
    if (showRightAway)
    {
        m_OwnedWindow->AddSubview(m_OwnedView.get());
        shouldShowWindow(true);
    }
}

void DisplayConnection::shouldShowWindow(bool show)
{
    if (_window == nullptr)
        return;
    _window->SetWindowHidden(!show);
    if (show)
        _window->MakeKeyAndVisible();
}

VexalDisplaySurfaceGLES* DisplayConnection::surfaceGLES() const
{
    if (_surface != nullptr && _surface->api == apiMetal)
        ShellAssertionFailure("Classes/Vexal/DisplayManager", 44, "_surface->api != apiMetal");
    return _surface != nullptr && _surface->api != apiMetal ? static_cast<VexalDisplaySurfaceGLES*>(_surface) : nullptr;
}

VexalDisplaySurfaceMTL* DisplayConnection::surfaceMTL() const
{
    return _surface != nullptr && _surface->api == apiMetal ? static_cast<VexalDisplaySurfaceMTL*>(_surface) : nullptr;
}

namespace
{
// The frames whose drawables the main display scheduled, oldest first: drawables are shown
// on the GPU's thread after their frame.
std::mutex s_PresentedFramesLock;
std::deque<uint64_t> s_PresentedFrames;
// The main display's presents so far: frame 0 is the one before the display link's first tick.
uint64_t s_MainPresents = 0;

// The capture takes each drawable of the main display as it is shown, in frame order.
void CapturePresentedDrawables(VexalDisplaySurfaceMTL& surface)
{
    host::gl::FrameSink sink = GetFrameCaptureSink([] {
        std::lock_guard<std::mutex> lock(s_PresentedFramesLock);
        if (s_PresentedFrames.empty())
            return host::app::Application::Shared().GetFramesRun();
        const uint64_t frame = s_PresentedFrames.front();
        s_PresentedFrames.pop_front();
        return frame;
    });
    if (!sink)
        return;
    surface.layer->SetPresentedHandler([sink](host::metal::Drawable& drawable) {
        host::metal::Texture* texture = drawable.texture();
        const uint8_t* bgra = texture != nullptr ? texture->Image(0, 0) : nullptr;
        if (bgra == nullptr)
            return;
        host::gl::Frame frame;
        frame.width = int(texture->width());
        frame.height = int(texture->height());
        frame.rgba.resize(size_t(frame.width) * size_t(frame.height) * 4);
        for (size_t i = 0; i < frame.rgba.size(); i += 4)
        {
            frame.rgba[i] = bgra[i + 2];
            frame.rgba[i + 1] = bgra[i + 1];
            frame.rgba[i + 2] = bgra[i];
            frame.rgba[i + 3] = bgra[i + 3];
        }
        sink(frame);
    });
}
} // namespace

void DisplayConnection::initRendering()
{
    if (_surface != nullptr)
        return;
    const int api = VexalSelectedRenderingAPI();
    // Batch and "-nographics" runs draw into the null device: no surface.
    if (api == apiMetal && (!IsInteractiveRun() || IsCommandLineFlagSet("nographics")))
        return;
    if (api == apiMetal && _view != nullptr && GetShellMetalDevice() != nullptr)
    {
        const Size pixels = LayerPixels(*_view);
        VexalDisplaySurfaceMTL* surface = NewDisplaySurfaceMTL(uint32_t(pixels.width), uint32_t(pixels.height));
        if (surface != nullptr && _screen == &GetMainScreen())
            CapturePresentedDrawables(*surface);
        _surface = surface;
        return;
    }
    // No Metal on this host: the null device stands where it would be, with no surface.
    if ((api != apiOpenGLES2 && api != apiOpenGLES3) || GetMasterContextGLES() == nullptr || _view == nullptr)
        return;
    auto* surface = static_cast<VexalDisplaySurfaceGLES*>(std::calloc(1, sizeof(VexalDisplaySurfaceGLES)));
    surface->layer = host::gl::Layer{_view->GetBounds().size.width, _view->GetBounds().size.height, _view->GetContentScaleFactor()};
    surface->context = CreateContextLike(GetMasterContextGLES());
    surface->api = api;
    if (_screen == &GetMainScreen() && surface->context != nullptr)
        surface->context->SetFrameSink(GetFrameCaptureSink());
    _surface = surface;
}

void DisplayConnection::recreateSurfaceMTL(const RenderingSurfaceParams& params)
{
    VexalDisplaySurfaceMTL* s = surfaceMTL();
    _screenSize = LayerPixels(*_view);
    const uint32_t systemWidth = uint32_t(_screenSize.width), systemHeight = uint32_t(_screenSize.height);
    const uint32_t targetWidth = params.renderWidth > 0 ? uint32_t(params.renderWidth) : systemWidth;
    const uint32_t targetHeight = params.renderHeight > 0 ? uint32_t(params.renderHeight) : systemHeight;
    const int32_t samples = IsMultisamplingSupportedMTL() ? params.msaaSampleCount : 0;
    const bool systemChanged = systemWidth != s->systemWidth || systemHeight != s->systemHeight || !s->proxyTextures[0] ||
                               (s->srgb != 0) != (params.srgb != 0) || s->framebufferOnly != params.metalFramebufferOnly;
    const bool targetChanged = systemChanged || targetWidth != s->targetWidth || targetHeight != s->targetHeight || samples != s->msaaSamples ||
                               (s->useTextureCache != 0) != (params.useTextureCache != 0);
    const bool depthChanged = targetChanged || s->memorylessDepth != params.metalMemorylessDepth || s->disableDepthAndStencil != params.disableDepthAndStencil;
    s->systemWidth = systemWidth;
    s->systemHeight = systemHeight;
    s->targetWidth = targetWidth;
    s->targetHeight = targetHeight;
    s->msaaSamples = samples;
    s->srgb = params.srgb;
    s->wideColor = params.wideColor;
    s->framebufferOnly = params.metalFramebufferOnly;
    s->memorylessDepth = params.metalMemorylessDepth;
    s->disableDepthAndStencil = params.disableDepthAndStencil;
    s->useTextureCache = params.useTextureCache;
    if (systemChanged)
        CreateSystemSurfaceMTL(s);
    if (targetChanged)
        CreateTargetSurfaceMTL(s);
    if (depthChanged)
        CreateDepthStencilMTL(s);
    if (systemChanged || targetChanged || depthChanged)
    {
        BindEngineSurfacesMTL(s);
        if (_screen == &GetMainScreen())
            SetMainDisplayBackBufferMTL(s->engineColorBuffer, s->engineDepthBuffer);
    }
    InvalidateDisplayRenderingSize(_screen);
}

void DisplayConnection::recreateSurface(const RenderingSurfaceParams& params)
{
    initRendering();
    if (surfaceMTL() != nullptr && _view != nullptr)
    {
        recreateSurfaceMTL(params);
        return;
    }
    VexalDisplaySurfaceGLES* s = surfaceGLES();
    if (s == nullptr || s->context == nullptr)
        return;
    s->layer = host::gl::Layer{_view->GetBounds().size.width, _view->GetBounds().size.height, _view->GetContentScaleFactor()};
    _screenSize = LayerPixels(*_view);
    const CapabilitiesGLES& caps = GetCapabilitiesGLES();
    const uint32_t systemWidth = uint32_t(_screenSize.width), systemHeight = uint32_t(_screenSize.height);

    const bool systemSizeChanged = systemWidth != s->systemWidth || systemHeight != s->systemHeight;
    const bool msaaChanged = caps.multisample && s->msaaSamples != params.msaaSampleCount;
    const bool renderingSizeChanged = (params.renderWidth > 0 && uint32_t(params.renderWidth) != s->targetWidth) ||
                                      (params.renderHeight > 0 && uint32_t(params.renderHeight) != s->targetHeight) ||
                                      (params.renderWidth <= 0 && s->targetWidth != s->systemWidth) ||
                                      (params.renderHeight <= 0 && s->targetHeight != s->systemHeight);
    const bool cacheChanged = (s->useTextureCache != 0) != (params.useTextureCache != 0);
    const bool depthChanged = s->memorylessDepth != params.metalMemorylessDepth || s->disableDepthAndStencil != params.disableDepthAndStencil;

    s->disableDepthAndStencil = params.disableDepthAndStencil;
    s->systemWidth = systemWidth;
    s->systemHeight = systemHeight;
    s->targetWidth = params.renderWidth > 0 ? uint32_t(params.renderWidth) : systemWidth;
    s->targetHeight = params.renderHeight > 0 ? uint32_t(params.renderHeight) : systemHeight;
    s->msaaSamples = caps.multisample ? params.msaaSampleCount : 0;
    s->srgb = params.srgb;
    s->wideColor = params.wideColor;
    s->useTextureCache = params.useTextureCache;
    s->memorylessDepth = params.metalMemorylessDepth;

    const bool rebuildSystem = systemSizeChanged || s->systemFB == 0;
    const bool rebuildTarget = renderingSizeChanged || systemSizeChanged || cacheChanged || msaaChanged;
    // A new target framebuffer needs the depth buffer attached to it.
    const bool rebuildDepth = depthChanged || renderingSizeChanged || systemSizeChanged || msaaChanged || cacheChanged;
    if (rebuildSystem)
        CreateSystemFramebufferGLES(s);
    if (rebuildTarget)
        CreateTargetFramebufferGLES(s);
    if (rebuildDepth)
        CreateDepthBufferGLES(s);
    if (rebuildSystem || rebuildTarget || rebuildDepth)
        BindEngineSurfacesGLES(s);
    InvalidateDisplayRenderingSize(_screen);
}

void DisplayConnection::requestRenderingResolution(Size size)
{
    _requestedRenderingSize = size;
    _needRecreateSurface = true;
}

void DisplayConnection::present()
{
    if (VexalDisplaySurfaceMTL* m = surfaceMTL())
    {
        PreparePresentMTL(m);
        if (_screen == &GetMainScreen())
        {
            if (m->drawable)
            {
                // The render thread may present a frame after the frame loop has counted the
                // next one, so the presents number the frames; the one more a quit draws
                // without a tick takes the loop's last number, as the OpenGL ES surface does.
                std::lock_guard<std::mutex> lock(s_PresentedFramesLock);
                s_PresentedFrames.push_back(std::min(s_MainPresents, host::app::Application::Shared().GetFramesRun()));
            }
            ++s_MainPresents;
            PresentMTL(m);
        }
        else
            PresentNonMainDisplayMTL(m);
        if (!_needRecreateSurface)
            return;
        RenderingSurfaceParams params{};
        params.msaaSampleCount = m->msaaSamples;
        params.renderWidth = int32_t(_requestedRenderingSize.width);
        params.renderHeight = int32_t(_requestedRenderingSize.height);
        params.srgb = m->srgb;
        params.wideColor = m->wideColor;
        params.metalFramebufferOnly = m->framebufferOnly;
        params.metalMemorylessDepth = m->memorylessDepth;
        params.disableDepthAndStencil = m->disableDepthAndStencil;
        recreateSurface(params);
        _needRecreateSurface = false;
        _requestedRenderingSize = {double(m->targetWidth), double(m->targetHeight)};
        return;
    }
    VexalDisplaySurfaceGLES* s = surfaceGLES();
    if (s == nullptr)
        return;
    PreparePresentGLES(s);
    PresentSurfaceGLES(s);
    if (!_needRecreateSurface)
        return;
    RenderingSurfaceParams params{};
    params.msaaSampleCount = s->msaaSamples;
    params.renderWidth = int32_t(_requestedRenderingSize.width);
    params.renderHeight = int32_t(_requestedRenderingSize.height);
    params.srgb = s->srgb;
    params.wideColor = s->wideColor;
    params.disableDepthAndStencil = s->disableDepthAndStencil;
    params.useTextureCache = s->textureCache != nullptr;
    recreateSurface(params);
    _needRecreateSurface = false;
    _requestedRenderingSize = {double(s->targetWidth), double(s->targetHeight)};
}

// ---- DisplayManager ----

void DisplayManager::Initialize()
{
    if (gDisplayManager != nullptr)
    {
        ShellAssertionFailure("DisplayManager", 283, "[DisplayManager Initialize] called after creating handler");
        return;
    }
    gDisplayManager = new DisplayManager();
}

DisplayManager& DisplayManager::Instance()
{
    if (gDisplayManager == nullptr)
        gDisplayManager = new DisplayManager();
    return *gDisplayManager;
}

void DisplayManager::Destroy()
{
    delete gDisplayManager;
    gDisplayManager = nullptr;
}

DisplayManager::DisplayManager()
{
    NotificationCenter& center = GetDefaultNotificationCenter();
    m_ConnectObserver = center.AddObserver(kScreenDidConnectNotification, [this](const Notification& note) {
        screenDidConnect(const_cast<Screen*>(static_cast<const Screen*>(note.object)));
    });
    m_DisconnectObserver = center.AddObserver(kScreenDidDisconnectNotification, [this](const Notification& note) {
        screenDidDisconnect(const_cast<Screen*>(static_cast<const Screen*>(note.object)));
    });
    for (Screen* screen : GetScreens())
        registerScreen(screen);
    _mainDisplay = display(&GetMainScreen());
}

DisplayManager::~DisplayManager()
{
    NotificationCenter& center = GetDefaultNotificationCenter();
    center.RemoveObserver(m_ConnectObserver);
    center.RemoveObserver(m_DisconnectObserver);
    _mainDisplay = nullptr;
    _displayConnection.clear();
}

void DisplayManager::registerScreen(Screen* screen)
{
    if (screen == nullptr || display(screen) != nullptr)
        return;
    _displayConnection.emplace_back(screen, std::make_unique<DisplayConnection>(screen));
}

DisplayConnection* DisplayManager::display(Screen* screen) const
{
    for (const auto& [key, connection] : _displayConnection)
        if (key == screen)
            return connection.get();
    return nullptr;
}

std::vector<std::pair<Screen*, DisplayConnection*>> DisplayManager::snapshot() const
{
    std::vector<std::pair<Screen*, DisplayConnection*>> entries;
    for (const auto& [screen, connection] : _displayConnection)
        entries.emplace_back(screen, connection.get());
    return entries;
}

// OpenGL ES surfaces do no work at the start and end of frame rendering.
void DisplayManager::startFrameRendering()
{
    enumerateDisplaysWithBlock([](DisplayConnection* connection) {
        if (VexalDisplaySurfaceMTL* surface = connection->surfaceMTL())
            StartFrameRenderingMTL(surface);
    });
}

void DisplayManager::endFrameRendering()
{
    enumerateDisplaysWithBlock([](DisplayConnection* connection) {
        if (VexalDisplaySurfaceMTL* surface = connection->surfaceMTL())
            EndFrameRenderingMTL(surface);
    });
}

void DisplayManager::present()
{
    enumerateDisplaysWithBlock([](DisplayConnection* connection) { connection->present(); });
}

void DisplayManager::updateDisplayListCacheInVexal()
{
    std::vector<void*> screens;
    if (_mainDisplay != nullptr)
        screens.push_back(_mainDisplay->screen());
    for (const auto& [screen, connection] : _displayConnection)
        if (connection.get() != _mainDisplay && screens.size() < kMaxDisplayListEntries)
            screens.push_back(screen);
    UpdateDisplayList(screens.data(), uint32_t(screens.size()));
}

void DisplayManager::screenDidConnect(Screen* screen)
{
    registerScreen(screen);
    updateDisplayListCacheInVexal();
}

namespace
{
// A camera drawing into a display's buffers would keep them after the display has gone: it goes
// back to the default target.
void RetargetCamerasAwayFrom(const VexalDisplaySurfaceBase& surface)
{
    auto isDisplayBuffer = [&](const RenderSurfaceBase* buffer) {
        return buffer != nullptr && (buffer == surface.engineColorBuffer || buffer == surface.engineDepthBuffer);
    };
    for (Camera* camera : Camera::GetAllCameras())
    {
        bool targetsDisplay = isDisplayBuffer(camera->GetTargetDepthBuffer());
        for (int32_t i = 0; i < camera->GetTargetColorBufferCount(); ++i)
            targetsDisplay |= isDisplayBuffer(camera->GetTargetColorBuffer(i));
        if (targetsDisplay)
            camera->SetTargetTextureInternal(nullptr);
    }
}
} // namespace

void DisplayManager::screenDidDisconnect(Screen* screen)
{
    const auto found = std::find_if(_displayConnection.begin(), _displayConnection.end(), [screen](const auto& entry) { return entry.first == screen; });
    if (found == _displayConnection.end() || found->second.get() == _mainDisplay)
        return;
    if (const VexalDisplaySurfaceBase* surface = found->second->surface())
    {
        // GL work on the display's buffers must be done before they go.
        FinishGraphicsCommands();
        RetargetCamerasAwayFrom(*surface);
    }
    _displayConnection.erase(found);
    updateDisplayListCacheInVexal();
}

// ---- C-level functions ----

DisplayConnection* GetMainDisplay() { return gDisplayManager != nullptr ? gDisplayManager->mainDisplay() : nullptr; }

VexalDisplaySurfaceGLES* GetMainDisplaySurfaceGLES()
{
    DisplayConnection* main = GetMainDisplay();
    return main != nullptr && main->surface() != nullptr && main->surface()->api != apiMetal ? main->surfaceGLES() : nullptr;
}

host::gl::Context* GetMainDisplayContextGLES()
{
    const VexalDisplaySurfaceGLES* surface = GetMainDisplaySurfaceGLES();
    return surface != nullptr ? surface->context : nullptr;
}

void InitMainDisplayRendering()
{
    if (DisplayConnection* main = GetMainDisplay())
        main->initRendering();
}

int QualityMSAASamples(int defaultSamples)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int samples = quality != nullptr ? quality->GetCurrent().antiAliasing : defaultSamples;
    return std::clamp(samples, 1, 4);
}

bool IsLinearColorSpace() { return GetActiveColorSpace() == 1; }

bool GetDisableDepthAndStencilSetting()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetDisableDepthAndStencilBuffers();
}

bool GetMetalFramebufferOnlySetting()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetMetalFramebufferOnly();
}

bool IsWideColorActive() { return GetActiveColorGamut() == 3; }

bool UseMemorylessDepth()
{
    return UseMemorylessFramebufferDepth() && GetGraphicsCaps().hasMemorylessRenderTextures;
}

double TargetContentScale(const Screen& screen)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || settings->GetResolutionScalingMode() != 1 || settings->GetTargetPixelDensity() <= 0)
        return -1;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const double factor = quality != nullptr ? quality->GetCurrent().resolutionScalingFixedDPIFactor : 1.0;
    const double dpi = GetScreenManagerIPhone().GetDPI();
    const double target = settings->GetTargetPixelDensity() * factor;
    return dpi > target ? target / dpi * screen.GetScale() : -1;
}

double ContentScaleForScreen(const Screen& screen)
{
    const double native = screen.GetScale();
    if (std::isnan(native) || native == 0)
        return 1.0;
    const double target = TargetContentScale(screen);
    return target > 0 ? target : native;
}

int GetMaxFramesPerSecond()
{
    const int rate = GetMainScreen().GetMaximumFramesPerSecond();
    return rate > 0 ? rate : 30;
}

void ReleaseAllDisplaySurfaces()
{
    if (gDisplayManager == nullptr)
        return;
    gDisplayManager->enumerateDisplaysWithBlock([](DisplayConnection* connection) {
        if (VexalDisplaySurfaceMTL* metal = connection->surfaceMTL())
            ReleaseEngineSurfacesMTL(metal);
        else if (VexalDisplaySurfaceGLES* surface = connection->surfaceGLES())
            ReleaseEngineSurfacesGLES(surface);
    });
}

void StartFrameRenderingAllDisplays()
{
    if (gDisplayManager != nullptr)
        gDisplayManager->startFrameRendering();
}

void RecreateMainDisplaySurface(const RenderingSurfaceParams& params)
{
    DisplayConnection* main = GetMainDisplay();
    if (main == nullptr)
        return;
    // The shell's GL work goes through the device's context and state cache as well.
    const RealGfxDeviceHold hold;
    main->recreateSurface(params);
    if (const VexalDisplaySurfaceBase* surface = main->surface())
        SetMainDisplayBackBuffer(surface->engineColorBuffer, surface->engineDepthBuffer);
}

void PresentAllDisplays()
{
    if (gDisplayManager != nullptr)
        gDisplayManager->present();
}

bool GetDisplaySystemSize(void* screen, int32_t& width, int32_t& height)
{
    return ReadyDisplaySize(screen, width, height, false);
}

bool GetDisplayRenderingSize(void* screen, int32_t& width, int32_t& height)
{
    return ReadyDisplaySize(screen, width, height, true);
}

int GetDisplayCount() { return gDisplayManager != nullptr ? gDisplayManager->displayCount() : 1; }
int GetMainDisplayIndex() { return 0; }
