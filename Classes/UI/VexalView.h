#pragma once
// The full-screen view the engine draws into: its surface size, safe area, content
// orientation and the rebuild of the main display's rendering surface.
#include "Classes/Vexal/DisplaySurface.h"
#include "Host/App/Views.h"

// The base rendering view; what backs it depends on the rendering API.
class VexalRenderingView : public host::app::View
{
public:
    using View::View;
    // The name of the backing layer's class; empty until InitializeForAPI.
    static const char* layerClass();
    static void InitializeForAPI(int api);
};

class VexalView : public VexalRenderingView
{
public:
    static VexalView* initFromMainScreen();
    VexalView(host::app::Rect frame, double scale);
    explicit VexalView(host::app::Rect frame) : VexalView(frame, 1) {}

    void onUpdateSurfaceSize(host::app::Size size);
    void LayoutSubviews() override;
    void SafeAreaInsetsDidChange() override;
    void recreateRenderingSurfaceIfNeeded();
    void recreateRenderingSurface();
    void recreateGLESSurfaceIfNeeded() { recreateRenderingSurfaceIfNeeded(); }
    void recreateGLESSurface() { recreateRenderingSurface(); }
    int contentOrientation() const { return _curOrientation; }

    void willRotateToOrientation(int to, int from);
    void didRotate();

    bool shouldRecreateView() const { return _shouldRecreateView; }
    bool viewIsRotating() const { return _viewIsRotating; }
    host::app::Size surfaceSize() const { return _surfaceSize; }
    // The size of the surface last built, in pixels.
    int builtSurfaceWidth() const { return m_BuiltWidth; }
    int builtSurfaceHeight() const { return m_BuiltHeight; }
    int surfaceBuildCount() const { return m_BuildCount; }

private:
    void initImpl(host::app::Rect frame, double scale);
    void UpdateSafeAreaFromView();
    // The request the view wants now; the size in pixels it resolves to.
    RenderingSurfaceParams WantedSurfaceParams(int* width, int* height) const;

    int _curOrientation = 0;
    bool _shouldRecreateView = false;
    bool _viewIsRotating = false;
    host::app::Size _surfaceSize;
    int m_BuiltWidth = 0, m_BuiltHeight = 0, m_BuildCount = 0;
    RenderingSurfaceParams m_Wanted{};
};

struct SafeAreaPixels
{
    unsigned x, y, width, height;
};
SafeAreaPixels ComputeSafeAreaPixels(host::app::View* view);
