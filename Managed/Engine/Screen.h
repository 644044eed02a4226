// The display the player runs on: its size, density, display modes and full-screen state, all
// answered by the native screen manager.
#pragma once
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"
#include "Runtime/Misc/Resolution.h"

namespace VexalEngine
{
#define VX_VALUES_FullScreenMode(V) V(ExclusiveFullScreen, 0) V(FullScreenWindow, 1) V(MaximizedWindow, 2) V(Windowed, 3)
VX_ENUM(FullScreenMode, int32_t, "VexalEngine", "FullScreenMode", "VexalEngine.CoreModule.dll")

// One display mode; filled by the engine field by field, so the layout is fixed.
#define VX_MEMBERS_Resolution(F, S, M, X) \
    F(int32_t, m_Width, FieldAttr::Private) \
    F(int32_t, m_Height, FieldAttr::Private) \
    F(int32_t, m_RefreshRate, FieldAttr::Private) \
    M("get_width", &Resolution::get_width, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_height", &Resolution::get_height, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_refreshRate", &Resolution::get_refreshRate, MethodAttr::Public | MethodAttr::SpecialName) \
    M("ToString", &Resolution::ToString, MethodAttr::Public | MethodAttr::Virtual)
struct Resolution
{
    VX_STRUCT(Resolution, "VexalEngine", "Resolution", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    int32_t get_width() const { return m_Width; }
    int32_t get_height() const { return m_Height; }
    int32_t get_refreshRate() const { return m_RefreshRate; }
    vexrt::String* ToString() const;
};
static_assert(sizeof(Resolution) == 12 && offsetof(Resolution, m_RefreshRate) == 8, "the engine fills width, height, refresh rate");
static_assert(sizeof(Resolution) == sizeof(::Resolution), "mirrors the native display mode");
using ResolutionArray = vexrt::ArrayOf<Resolution>;
} // namespace VexalEngine

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Screen_get_width, "VexalEngine.Screen::get_width()", int32_t (*)());
VX_MANAGED_ICALL(Screen_get_height, "VexalEngine.Screen::get_height()", int32_t (*)());
VX_MANAGED_ICALL(Screen_get_dpi, "VexalEngine.Screen::get_dpi()", float (*)());
VX_MANAGED_ICALL(Screen_get_currentResolution_Injected, "VexalEngine.Screen::get_currentResolution_Injected(VexalEngine.Resolution&)",
                 void (*)(::Resolution*));
VX_MANAGED_ICALL(Screen_get_fullScreen, "VexalEngine.Screen::get_fullScreen()", ScriptingBool (*)());
VX_MANAGED_ICALL(Screen_set_fullScreen, "VexalEngine.Screen::set_fullScreen(System.Boolean)", void (*)(ScriptingBool));
VX_MANAGED_ICALL(Screen_SetResolution, "VexalEngine.Screen::SetResolution(System.Int32,System.Int32,VexalEngine.FullScreenMode,System.Int32)",
                 void (*)(int32_t, int32_t, int32_t, int32_t));
VX_MANAGED_ICALL(Screen_get_resolutions, "VexalEngine.Screen::get_resolutions()", ScriptingArrayPtr (*)());
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_Screen(F, S, M, X) \
    M("get_width", &Screen::get_width, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_height", &Screen::get_height, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_dpi", &Screen::get_dpi, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_currentResolution", &Screen::get_currentResolution, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_fullScreen", &Screen::get_fullScreen, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_fullScreen", &Screen::set_fullScreen, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SetResolution", &Screen::SetResolutionWithMode, MethodAttr::Public) \
    M("SetResolution", &Screen::SetResolutionWithRefreshRate, MethodAttr::Public) \
    M("SetResolution", &Screen::SetResolution, MethodAttr::Public) \
    M("get_resolutions", &Screen::get_resolutions, MethodAttr::Public | MethodAttr::SpecialName)
class Screen : public vexrt::Object
{
    VX_CLASS(Screen, vexrt::Object, "VexalEngine", "Screen", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    static int32_t get_width() { return icalls::Screen_get_width(); }
    static int32_t get_height() { return icalls::Screen_get_height(); }
    static float get_dpi() { return icalls::Screen_get_dpi(); }
    static Resolution get_currentResolution()
    {
        Resolution result{};
        icalls::Screen_get_currentResolution_Injected(reinterpret_cast<::Resolution*>(&result));
        return result;
    }
    static bool get_fullScreen() { return icalls::Screen_get_fullScreen() != 0; }
    static void set_fullScreen(bool value) { icalls::Screen_set_fullScreen(value ? 1 : 0); }
    static void SetResolutionWithMode(int32_t width, int32_t height, FullScreenMode mode, int32_t preferredRefreshRate)
    {
        icalls::Screen_SetResolution(width, height, int32_t(mode), preferredRefreshRate);
    }
    // The older requests know full screen only as a flag: a full-screen window or a window.
    static void SetResolutionWithRefreshRate(int32_t width, int32_t height, bool fullscreen, int32_t preferredRefreshRate)
    {
        SetResolutionWithMode(width, height, fullscreen ? FullScreenMode::FullScreenWindow : FullScreenMode::Windowed, preferredRefreshRate);
    }
    static void SetResolution(int32_t width, int32_t height, bool fullscreen) { SetResolutionWithRefreshRate(width, height, fullscreen, 0); }
    static ResolutionArray* get_resolutions() { return reinterpret_cast<ResolutionArray*>(icalls::Screen_get_resolutions()); }
};
} // namespace VexalEngine
