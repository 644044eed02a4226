#include "Classes/UI/VexalView.h"
#include "Classes/ShellEngine.h"
#include "Classes/ShellPlatform.h"
#include "Classes/ShellState.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/VexalAppController.h"

using namespace host::app;

namespace
{
const char* gLayerClass = nullptr;
}

const char* VexalRenderingView::layerClass()
{
    return gLayerClass;
}

void VexalRenderingView::InitializeForAPI(int api)
{
    if (api == 2 || api == 3)
        gLayerClass = "GLESLayer";
    else if (api == 4)
        gLayerClass = "CAMetalLayer";
}

VexalView* VexalView::initFromMainScreen()
{
    return new VexalView(GetMainScreen().GetBounds(), GetMainScreen().GetScale());
}

VexalView::VexalView(Rect frame, double scale) : VexalRenderingView(frame)
{
    initImpl(frame, scale);
}

void VexalView::initImpl(Rect frame, double scale)
{
    SetMultipleTouchEnabled(true);
    SetExclusiveTouch(true);
    SetContentScaleFactor(scale);
    SetAllowsDirectInteraction(true);
    onUpdateSurfaceSize(frame.size);
}

void VexalView::onUpdateSurfaceSize(Size size)
{
    _surfaceSize = size;
    const double scale = GetContentScaleFactor();
    if (ShellScreenManager* screen = gShellScreenManager.Get())
        _curOrientation = screen->UpdateScreenSizeAndOrientation((unsigned)(size.width * scale), (unsigned)(size.height * scale), _curOrientation);
    UpdateSafeAreaFromView();
}

SafeAreaPixels ComputeSafeAreaPixels(View* view)
{
    const float s = (float)view->GetContentScaleFactor();
    const EdgeInsets in = view->GetSafeAreaInsets();
    const Size b = view->GetBounds().size;
    return {(unsigned)(in.left * s), (unsigned)(in.bottom * s),
            (unsigned)((b.width - in.left - in.right) * s), (unsigned)((b.height - in.top - in.bottom) * s)};
}

void VexalView::UpdateSafeAreaFromView()
{
    const SafeAreaPixels area = ComputeSafeAreaPixels(this);
    if (ShellScreenManager* screen = gShellScreenManager.Get())
        screen->UpdateSafeArea((float)area.x, (float)area.y, (float)area.width, (float)area.height);
}

void VexalView::SafeAreaInsetsDidChange()
{
    UpdateSafeAreaFromView();
}

void VexalView::LayoutSubviews()
{
    if (_surfaceSize != GetBounds().size)
        _shouldRecreateView = true;
    onUpdateSurfaceSize(GetBounds().size);
    for (View* child : GetSubviews())
        child->OnVexalUpdateViewLayout();
}

void VexalView::WantedSurfaceSize(int* width, int* height) const
{
    *width = *height = 0;
    if (ShellScreenManager* screen = gShellScreenManager.Get())
        screen->GetRenderingResolutionRequest(width, height);
    // Without a request the surface matches the view in pixels.
    if (*width <= 0 || *height <= 0)
    {
        *width = (int)(_surfaceSize.width * GetContentScaleFactor());
        *height = (int)(_surfaceSize.height * GetContentScaleFactor());
    }
}

void VexalView::recreateRenderingSurfaceIfNeeded()
{
    int width, height;
    WantedSurfaceSize(&width, &height);
    if (!_shouldRecreateView && width == m_BuiltWidth && height == m_BuiltHeight)
        return;
    recreateRenderingSurface();
}

void VexalView::recreateRenderingSurface()
{
    ShellState& state = GetShellState();
    if (state.gfxInited)
    {
        int width, height;
        WantedSurfaceSize(&width, &height);
        VexalAppController* app = GetAppController();
        RenderPluginDelegate* delegate = app ? app->renderDelegate() : nullptr;
        if (delegate && delegate->respondsToSurfaceRecreate())
            delegate->onBeforeMainDisplaySurfaceRecreate(&width, &height);
        ShellDo(gPlatformRecreateMainDisplaySurface.Get(), width, height);
        m_BuiltWidth = width;
        m_BuiltHeight = height;
        ++m_BuildCount;
        if (delegate && delegate->respondsToSurfaceRecreate())
            delegate->onAfterMainDisplaySurfaceRecreate();
        if (state.appReady)
        {
            // The new surface is filled before the next presented frame.
            state.skipPresent = true;
            if (!IsPlayerPaused())
            {
                RunEngineFrame();
                if (_viewIsRotating)
                    RunEngineFrame();
            }
            state.skipPresent = false;
        }
    }
    _shouldRecreateView = false;
}

void VexalView::willRotateToOrientation(int to, int from)
{
    const int target = ToContentOrientation(to);
    if (from == 0)
        _curOrientation = target;
    else
        _curOrientation = OrientationAfterTransform(_curOrientation, TransformBetweenOrientations(ToContentOrientation(from), target));
    _viewIsRotating = true;
}

void VexalView::didRotate()
{
    if (_shouldRecreateView)
        recreateRenderingSurface();
    _viewIsRotating = false;
}
