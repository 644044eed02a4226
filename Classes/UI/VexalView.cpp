#include "Classes/UI/VexalView.h"
#include "Classes/ShellEngine.h"
#include "Classes/ShellPlatform.h"
#include "Classes/ShellState.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/Vexal/DisplayManager.h"
#include "Classes/Vexal/GlesHelper.h"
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
    return new VexalView(GetMainScreen().GetBounds(), ContentScaleForScreen(GetMainScreen()));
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
    if (ShellScreenManager* screen = GetShellScreenManager())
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
    if (ShellScreenManager* screen = GetShellScreenManager())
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

RenderingSurfaceParams VexalView::WantedSurfaceParams(int* width, int* height) const
{
    RenderingSurfaceParams params{};
    if (ShellScreenManager* screen = GetShellScreenManager())
        screen->GetRenderingResolutionRequest(&params.renderWidth, &params.renderHeight);
    *width = params.renderWidth;
    *height = params.renderHeight;
    // Without a request the surface matches the view in pixels.
    if (*width <= 0 || *height <= 0)
    {
        *width = (int)(_surfaceSize.width * GetContentScaleFactor());
        *height = (int)(_surfaceSize.height * GetContentScaleFactor());
    }
    params.msaaSampleCount = QualityMSAASamples(1);
    params.srgb = IsLinearColorSpace();
    params.wideColor = IsWideColorActive();
    params.metalFramebufferOnly = GetMetalFramebufferOnlySetting();
    params.metalMemorylessDepth = UseMemorylessDepth();
    params.disableDepthAndStencil = GetDisableDepthAndStencilSetting();
    params.useTextureCache = 0;
    return params;
}

void VexalView::recreateRenderingSurfaceIfNeeded()
{
    int width, height;
    const RenderingSurfaceParams wanted = WantedSurfaceParams(&width, &height);
    // The sample count matters only where multisampling exists.
    const bool sameSamples = !GetCapabilitiesGLES().multisample || wanted.msaaSampleCount == m_Wanted.msaaSampleCount;
    if (!_shouldRecreateView && width == m_BuiltWidth && height == m_BuiltHeight && sameSamples && wanted.srgb == m_Wanted.srgb &&
        wanted.wideColor == m_Wanted.wideColor && wanted.metalMemorylessDepth == m_Wanted.metalMemorylessDepth &&
        wanted.disableDepthAndStencil == m_Wanted.disableDepthAndStencil)
        return;
    recreateRenderingSurface();
}

void VexalView::recreateRenderingSurface()
{
    ShellState& state = GetShellState();
    if (state.gfxInited)
    {
        int width, height;
        m_Wanted = WantedSurfaceParams(&width, &height);
        RenderingSurfaceParams params = m_Wanted;
        VexalAppController* app = GetAppController();
        RenderPluginDelegate* delegate = app ? app->renderDelegate() : nullptr;
        if (delegate && delegate->respondsTo(kOnBeforeMainDisplaySurfaceRecreate))
            delegate->onBeforeMainDisplaySurfaceRecreate(&params);
        ShellDo(GetShellPlatformServices().recreateMainDisplaySurface, params);
        m_BuiltWidth = width;
        m_BuiltHeight = height;
        ++m_BuildCount;
        if (delegate && delegate->respondsTo(kOnAfterMainDisplaySurfaceRecreate))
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
