#include "Runtime/Export/ScreenBindings.h"
#include <cstdio>
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"

namespace
{
const ScreenBindingServices* Services() { return gScreenBindingServices.Get(); }

template <class R, class... A>
R Ask(R (*ScreenBindingServices::*member)(A...), R fallback, A... args)
{
    return Services() && Services()->*member ? (Services()->*member)(args...) : fallback;
}

void DisplaySize(bool (*ScreenBindingServices::*member)(void*, int32_t&, int32_t&), void* display, int32_t* w, int32_t* h)
{
    if (!display || !Services() || !(Services()->*member))
        return;
    int32_t width = 0, height = 0;
    if ((Services()->*member)(display, width, height))
    {
        *w = width;
        *h = height;
    }
}
} // namespace

Slot<const ScreenBindingServices> gScreenBindingServices("ScreenBindingServices");

bool IsFullscreenMode(int32_t mode) { return mode >= -1 && mode <= 2; }

namespace ScreenBindings
{
int32_t get_width() { return Ask(&ScreenBindingServices::width, 0); }
int32_t get_height() { return Ask(&ScreenBindingServices::height, 0); }
float get_dpi() { return Ask(&ScreenBindingServices::dpi, 0.0f); }

void get_currentResolution_Injected(Resolution* ret)
{
    *ret = Resolution{0, 0, 0};
    if (Services() && Services()->currentResolution)
        Services()->currentResolution(*ret);
}

ScriptingBool get_fullScreen() { return IsFullscreenMode(Ask(&ScreenBindingServices::currentFullscreenMode, int32_t(3))); }

void set_fullScreen(ScriptingBool value)
{
    bool fullscreen = ScriptingBoolToBool(value);
    int32_t mode = Ask(&ScreenBindingServices::requestedFullscreenMode, int32_t(-1));
    if (mode == -1)
        mode = Ask(&ScreenBindingServices::currentFullscreenMode, int32_t(-1));
    bool act = mode >= -1 && mode <= 3 ? IsFullscreenMode(mode) != fullscreen : fullscreen;
    if (!act || !Services() || !Services()->requestFullscreenMode)
        return;
    int32_t requested = 3;
    if (fullscreen)
    {
        PlayerSettings* settings = GetPlayerSettingsPtr();
        int32_t preferred = settings ? int32_t(settings->GetFullscreenMode()) : 1;
        requested = preferred >= 0 && preferred <= 2 ? preferred : 1;
    }
    Services()->requestFullscreenMode(requested);
}

void SetResolution(int32_t width, int32_t height, int32_t fullscreenMode, int32_t preferredRefreshRate)
{
    if (Services() && Services()->requestResolution)
        Services()->requestResolution(width, height, fullscreenMode, preferredRefreshRate);
}

ScriptingArrayPtr get_resolutions()
{
    dynamic_array<Resolution> modes(kMemTempAlloc);
    if (Services() && Services()->resolutions)
        Services()->resolutions(modes);
    return ResolutionArrayToScripting(modes);
}
} // namespace ScreenBindings

namespace DisplayBindings
{
void GetSystemExtImpl(void* nativeDisplay, int32_t* w, int32_t* h) { DisplaySize(&ScreenBindingServices::displaySystemSize, nativeDisplay, w, h); }
void GetRenderingExtImpl(void* nativeDisplay, int32_t* w, int32_t* h) { DisplaySize(&ScreenBindingServices::displayRenderingSize, nativeDisplay, w, h); }
int32_t RelativeMouseAtImpl(int32_t, int32_t, int32_t* rx, int32_t* ry)
{
    *rx = 0;
    *ry = 0;
    return 0;
}
} // namespace DisplayBindings

namespace CursorBindings
{
void set_visible(ScriptingBool value)
{
    if (Services() && Services()->setCursorVisible)
        Services()->setCursorVisible(ScriptingBoolToBool(value));
}
int32_t get_lockState() { return Ask(&ScreenBindingServices::cursorLockState, int32_t(0)); }
} // namespace CursorBindings

namespace SystemInfoBindings
{
ScriptingStringPtr GetOperatingSystem()
{
    core::string name = Ask(&ScreenBindingServices::systemName, core::string());
    core::string version = Ask(&ScreenBindingServices::systemVersion, core::string());
    char text[512];
    std::snprintf(text, sizeof(text), "%s %s", name.c_str(), version.c_str());
    return ScriptingStringNewFromCString(text);
}
int32_t GetOperatingSystemFamily() { return 0; }
ScriptingStringPtr GetDeviceModel() { return ScriptingStringNewFromCString(Ask(&ScreenBindingServices::deviceModel, static_cast<const char*>(nullptr))); }
int32_t GetDeviceType() { return 1; }
int32_t GetGraphicsDeviceType() { return GetCurrentGfxDeviceRenderer(); }
int32_t GetGraphicsShaderLevel() { return GetGraphicsCaps().GetGraphicsShaderLevel(); }
ScriptingBool SupportsMotionVectors() { return Ask(&ScreenBindingServices::supportsMotionVectors, false); }
ScriptingBool SupportsComputeShaders() { return GetGraphicsCaps().SupportsComputeShaders(); }
int32_t SupportedRenderTargetCount() { return GetGraphicsCaps().supportedRenderTargetCount; }
ScriptingBool HasRenderTextureNative(int32_t format) { return GetGraphicsCaps().HasRenderTextureNative(format); }
ScriptingBool SupportsTextureFormatNative(int32_t format) { return GetGraphicsCaps().SupportsTextureFormatNative(format); }
ScriptingBool IsFormatSupported(int32_t format, int32_t usage) { return GetGraphicsCaps().IsFormatSupportedForScripts(format, usage); }
} // namespace SystemInfoBindings
