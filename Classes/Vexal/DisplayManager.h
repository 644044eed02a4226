#pragma once
// One display connection per connected screen, owned by the process's display manager: the
// screen, the window and view shown on it and the rendering surface, when that surface must
// be rebuilt, and presenting it. The manager follows screens plugging in and out and keeps
// the engine's display list in step.
#include <memory>
#include <utility>
#include <vector>
#include "Classes/Vexal/DisplaySurface.h"
#include "Host/App/Views.h"

class DisplayConnection
{
public:
    explicit DisplayConnection(host::app::Screen* screen);
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    // The main screen's window and view, made by the application controller (not owned).
    void createWithWindow(host::app::Window* window, host::app::View* view);
    // Other screens make their own, on first use by the engine.
    void createView(bool useForRendering, bool showRightAway = true);
    void shouldShowWindow(bool show);
    // The surface record of the selected API, once.
    void initRendering();
    void recreateSurface(const RenderingSurfaceParams& params);
    // Applied at the end of the next present.
    void requestRenderingResolution(host::app::Size size);
    void present();

    host::app::Screen* screen() const { return _screen; }
    host::app::Window* window() const { return _window; }
    host::app::View* view() const { return _view; }
    host::app::Size screenSize() const { return _screenSize; }
    VexalDisplaySurfaceBase* surface() const { return _surface; }
    VexalDisplaySurfaceGLES* surfaceGLES() const;
    struct VexalDisplaySurfaceMTL* surfaceMTL() const;
    bool needRecreateSurface() const { return _needRecreateSurface; }
    host::app::Size requestedRenderingSize() const { return _requestedRenderingSize; }

private:
    void adopt(host::app::Window* window, host::app::View* view);
    void recreateSurfaceMTL(const RenderingSurfaceParams& params);

    bool _needRecreateSurface = false;
    host::app::Size _requestedRenderingSize{-1, -1};
    host::app::Screen* _screen;
    host::app::Window* _window = nullptr;
    host::app::View* _view = nullptr;
    host::app::Size _screenSize;
    VexalDisplaySurfaceBase* _surface = nullptr;
    std::unique_ptr<host::app::Window> m_OwnedWindow;
    std::unique_ptr<host::app::View> m_OwnedView;
};

class DisplayManager
{
public:
    // The process's manager: made once at launch (a second Initialize is a programming error).
    static void Initialize();
    static DisplayManager& Instance();
    // Destroys the manager and its connections (process end, tests).
    static void Destroy();
    ~DisplayManager();

    void registerScreen(host::app::Screen* screen);
    bool displayAvailable(host::app::Screen* screen) const { return display(screen) != nullptr; }
    DisplayConnection* display(host::app::Screen* screen) const;
    DisplayConnection* operator[](host::app::Screen* screen) const { return display(screen); }
    DisplayConnection* mainDisplay() const { return _mainDisplay; }
    int displayCount() const { return int(_displayConnection.size()); }

    // Connections with a surface, in registration order.
    template <typename Block>
    void enumerateDisplaysWithBlock(Block block) const
    {
        for (const auto& [screen, connection] : snapshot())
            if (connection->surface() != nullptr)
                block(connection);
    }
    template <typename Block>
    void enumerateNonMainDisplaysWithBlock(Block block) const
    {
        enumerateDisplaysWithBlock([&](DisplayConnection* connection) {
            if (connection != _mainDisplay)
                block(connection);
        });
    }
    void startFrameRendering();
    void endFrameRendering();
    void present();
    void updateDisplayListCacheInVexal();
    void screenDidConnect(host::app::Screen* screen);
    void screenDidDisconnect(host::app::Screen* screen);

private:
    DisplayManager();
    std::vector<std::pair<host::app::Screen*, DisplayConnection*>> snapshot() const;

    std::vector<std::pair<host::app::Screen*, std::unique_ptr<DisplayConnection>>> _displayConnection;
    DisplayConnection* _mainDisplay = nullptr;
    uint64_t m_ConnectObserver = 0, m_DisconnectObserver = 0;
};

// The main display's pieces, null before the manager or its surface exist.
DisplayConnection* GetMainDisplay();
VexalDisplaySurfaceGLES* GetMainDisplaySurfaceGLES();
host::gl::Context* GetMainDisplayContextGLES();
// The main display's rendering records, for the device's creation.
void InitMainDisplayRendering();

// The requests every display's surface is built from.
int QualityMSAASamples(int defaultSamples);
bool IsLinearColorSpace();
bool GetDisableDepthAndStencilSetting();
bool GetMetalFramebufferOnlySetting();
bool IsWideColorActive();
bool UseMemorylessDepth();
double ContentScaleForScreen(const host::app::Screen& screen);
double TargetContentScale(const host::app::Screen& screen);
int GetMaxFramesPerSecond();
// Every display's engine surface records go (player clean-up).
void ReleaseAllDisplaySurfaces();
void StartFrameRenderingAllDisplays();
// The main display's surface rebuilt from the view's request (the platform slot).
void RecreateMainDisplaySurface(const RenderingSurfaceParams& params);
void PresentAllDisplays();
// The engine's display queries: a display other than the main one is built on its first size
// query; false for a screen without a connection.
bool GetDisplaySystemSize(void* screen, int32_t& width, int32_t& height);
bool GetDisplayRenderingSize(void* screen, int32_t& width, int32_t& height);
int GetDisplayCount();
int GetMainDisplayIndex();
