#pragma once
// Native halves of the static internal calls of the managed screen, display, cursor and
// system-information classes.
#include <cstdint>
#include "Runtime/Misc/Resolution.h"
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Utilities/Slot.h"

// The screen and the cursor come from the screen manager (ScreenManager.h), display sizes
// from the display manager (IDisplaySizes.h), the system's names from the device
// (IDeviceInfo.h); the graphics answers from the capabilities.

// Whether the device renders motion vectors; the depth passes install it where they can.
// Absent: no.
extern Slot<bool()> gSupportsMotionVectors;

// A managed Resolution array with the modes copied (see PlainArrayToScripting).
inline ScriptingArrayPtr ResolutionArrayToScripting(const dynamic_array<Resolution>& modes)
{
    return PlainArrayToScripting("Resolution", modes.data(), modes.size(), sizeof(Resolution));
}

namespace ScreenBindings
{
int32_t get_width();
VX_INTERNAL_CALL("VexalEngine.Screen::get_width", get_width);
int32_t get_height();
VX_INTERNAL_CALL("VexalEngine.Screen::get_height", get_height);
float get_dpi();
VX_INTERNAL_CALL("VexalEngine.Screen::get_dpi", get_dpi);
void get_currentResolution_Injected(Resolution* ret);
VX_INTERNAL_CALL("VexalEngine.Screen::get_currentResolution_Injected", get_currentResolution_Injected);
ScriptingBool get_fullScreen();
VX_INTERNAL_CALL("VexalEngine.Screen::get_fullScreen", get_fullScreen);
void set_fullScreen(ScriptingBool value);
VX_INTERNAL_CALL("VexalEngine.Screen::set_fullScreen", set_fullScreen);
void SetResolution(int32_t width, int32_t height, int32_t fullscreenMode, int32_t preferredRefreshRate);
VX_INTERNAL_CALL("VexalEngine.Screen::SetResolution", SetResolution);
ScriptingArrayPtr get_resolutions();
VX_INTERNAL_CALL("VexalEngine.Screen::get_resolutions", get_resolutions);
} // namespace ScreenBindings

namespace DisplayBindings
{
void GetSystemExtImpl(void* nativeDisplay, int32_t* w, int32_t* h);
VX_INTERNAL_CALL("VexalEngine.Display::GetSystemExtImpl", GetSystemExtImpl);
void GetRenderingExtImpl(void* nativeDisplay, int32_t* w, int32_t* h);
VX_INTERNAL_CALL("VexalEngine.Display::GetRenderingExtImpl", GetRenderingExtImpl);
int32_t RelativeMouseAtImpl(int32_t x, int32_t y, int32_t* rx, int32_t* ry);
VX_INTERNAL_CALL("VexalEngine.Display::RelativeMouseAtImpl", RelativeMouseAtImpl);
} // namespace DisplayBindings

namespace CursorBindings
{
void set_visible(ScriptingBool value);
VX_INTERNAL_CALL("VexalEngine.Cursor::set_visible", set_visible);
int32_t get_lockState();
VX_INTERNAL_CALL("VexalEngine.Cursor::get_lockState", get_lockState);
} // namespace CursorBindings

namespace SystemInfoBindings
{
ScriptingStringPtr GetOperatingSystem();
VX_INTERNAL_CALL("VexalEngine.SystemInfo::GetOperatingSystem", GetOperatingSystem);
int32_t GetOperatingSystemFamily();
VX_INTERNAL_CALL("VexalEngine.SystemInfo::GetOperatingSystemFamily", GetOperatingSystemFamily);
ScriptingStringPtr GetDeviceModel();
VX_INTERNAL_CALL("VexalEngine.SystemInfo::GetDeviceModel", GetDeviceModel);
int32_t GetDeviceType();
VX_INTERNAL_CALL("VexalEngine.SystemInfo::GetDeviceType", GetDeviceType);
int32_t GetGraphicsDeviceType();
VX_INTERNAL_CALL("VexalEngine.SystemInfo::GetGraphicsDeviceType", GetGraphicsDeviceType);
int32_t GetGraphicsShaderLevel();
VX_INTERNAL_CALL("VexalEngine.SystemInfo::GetGraphicsShaderLevel", GetGraphicsShaderLevel);
ScriptingBool SupportsMotionVectors();
VX_INTERNAL_CALL("VexalEngine.SystemInfo::SupportsMotionVectors", SupportsMotionVectors);
ScriptingBool SupportsComputeShaders();
VX_INTERNAL_CALL("VexalEngine.SystemInfo::SupportsComputeShaders", SupportsComputeShaders);
int32_t SupportedRenderTargetCount();
VX_INTERNAL_CALL("VexalEngine.SystemInfo::SupportedRenderTargetCount", SupportedRenderTargetCount);
ScriptingBool HasRenderTextureNative(int32_t format);
VX_INTERNAL_CALL("VexalEngine.SystemInfo::HasRenderTextureNative", HasRenderTextureNative);
ScriptingBool SupportsTextureFormatNative(int32_t format);
VX_INTERNAL_CALL("VexalEngine.SystemInfo::SupportsTextureFormatNative", SupportsTextureFormatNative);
ScriptingBool IsFormatSupported(int32_t format, int32_t usage);
VX_INTERNAL_CALL("VexalEngine.SystemInfo::IsFormatSupported", IsFormatSupported);
} // namespace SystemInfoBindings
