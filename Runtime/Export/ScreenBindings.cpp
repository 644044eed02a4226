#include "Runtime/Export/ScreenBindings.h"
#include <cstdio>
#include "Runtime/Export/IDeviceInfo.h"
#include "Runtime/Export/IDisplaySizes.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"

Slot<bool()> gSupportsMotionVectors("SupportsMotionVectors");

namespace
{
void DisplaySize(bool (IDisplaySizes::*query)(void*, int32_t&, int32_t&), void* display, int32_t* w, int32_t* h)
{
    IDisplaySizes* sizes = gDisplaySizes.Get();
    if (!display || !sizes)
        return;
    int32_t width = 0, height = 0;
    if ((sizes->*query)(display, width, height))
    {
        *w = width;
        *h = height;
    }
}
} // namespace

Slot<IDisplaySizes> gDisplaySizes("IDisplaySizes");
Slot<IDeviceInfo> gDeviceInfo("IDeviceInfo");

namespace ScreenBindings
{
int32_t get_width() { return GetScreenManagerPtr() ? GetScreenManager().GetWidth() : 0; }
int32_t get_height() { return GetScreenManagerPtr() ? GetScreenManager().GetHeight() : 0; }
float get_dpi() { return GetScreenManagerPtr() ? GetScreenManager().GetDPI() : 0.0f; }

void get_currentResolution_Injected(Resolution* ret)
{
    *ret = GetScreenManagerPtr() ? GetScreenManager().GetCurrentResolution() : Resolution{0, 0, 0};
}

ScriptingBool get_fullScreen() { return GetScreenManagerPtr() && GetScreenManager().IsFullScreen(); }

void set_fullScreen(ScriptingBool value)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetFullScreen(ScriptingBoolToBool(value));
}

void SetResolution(int32_t width, int32_t height, int32_t fullscreenMode, int32_t preferredRefreshRate)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestResolution(width, height, fullscreenMode, preferredRefreshRate);
}

ScriptingArrayPtr get_resolutions()
{
    dynamic_array<Resolution> modes(kMemTempAlloc);
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->GetResolutions(modes);
    return ResolutionArrayToScripting(modes);
}
} // namespace ScreenBindings

namespace DisplayBindings
{
void GetSystemExtImpl(void* nativeDisplay, int32_t* w, int32_t* h) { DisplaySize(&IDisplaySizes::GetSystemSize, nativeDisplay, w, h); }
void GetRenderingExtImpl(void* nativeDisplay, int32_t* w, int32_t* h) { DisplaySize(&IDisplaySizes::GetRenderingSize, nativeDisplay, w, h); }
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
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetCursorVisible(ScriptingBoolToBool(value));
}
int32_t get_lockState() { return GetScreenManagerPtr() ? GetScreenManager().GetRequestedCursorLock() : 0; }
} // namespace CursorBindings

namespace SystemInfoBindings
{
ScriptingStringPtr GetOperatingSystem()
{
    IDeviceInfo* device = gDeviceInfo.Get();
    core::string name = device ? device->GetSystemName() : core::string();
    core::string version = device ? device->GetSystemVersion() : core::string();
    char text[512];
    std::snprintf(text, sizeof(text), "%s %s", name.c_str(), version.c_str());
    return ScriptingStringNewFromCString(text);
}
int32_t GetOperatingSystemFamily() { return 0; }
ScriptingStringPtr GetDeviceModel() { return ScriptingStringNewFromCString(gDeviceInfo.Get() ? gDeviceInfo.Get()->GetDeviceModel() : nullptr); }
int32_t GetDeviceType() { return 1; }
int32_t GetGraphicsDeviceType() { return GetCurrentGfxDeviceRenderer(); }
int32_t GetGraphicsShaderLevel() { return GetGraphicsCaps().GetGraphicsShaderLevel(); }
ScriptingBool SupportsMotionVectors() { return gSupportsMotionVectors.Get() && gSupportsMotionVectors.Get()(); }
ScriptingBool SupportsComputeShaders() { return GetGraphicsCaps().SupportsComputeShaders(); }
int32_t SupportedRenderTargetCount() { return GetGraphicsCaps().supportedRenderTargetCount; }
ScriptingBool HasRenderTextureNative(int32_t format) { return GetGraphicsCaps().HasRenderTextureNative(format); }
ScriptingBool SupportsTextureFormatNative(int32_t format) { return GetGraphicsCaps().SupportsTextureFormatNative(format); }
ScriptingBool IsFormatSupported(int32_t format, int32_t usage) { return GetGraphicsCaps().IsFormatSupportedForScripts(format, usage); }
} // namespace SystemInfoBindings
