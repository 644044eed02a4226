#pragma once
// Native halves of the static internal calls of the managed screen, display, cursor and
// system-information classes.
#include <cstdint>
#include "Runtime/Export/BindingHelpers.h"
#include "Runtime/Utilities/Slot.h"

// The screen comes from the platform screen (IPlatformScreen.h), the cursor from the screen
// manager, display sizes from the display manager (IDisplaySizes.h), the system's names from
// the device (IDeviceInfo.h); the graphics answers from the capabilities.

// -1, 0, 1 and 2 are fullscreen, 3 is windowed; anything else is not fullscreen.
bool IsFullscreenMode(int32_t mode);

namespace ScreenBindings
{
int32_t get_width();
int32_t get_height();
float get_dpi();
void get_currentResolution_Injected(Resolution* ret);
ScriptingBool get_fullScreen();
void set_fullScreen(ScriptingBool value);
void SetResolution(int32_t width, int32_t height, int32_t fullscreenMode, int32_t preferredRefreshRate);
ScriptingArrayPtr get_resolutions();
} // namespace ScreenBindings

namespace DisplayBindings
{
void GetSystemExtImpl(void* nativeDisplay, int32_t* w, int32_t* h);
void GetRenderingExtImpl(void* nativeDisplay, int32_t* w, int32_t* h);
int32_t RelativeMouseAtImpl(int32_t x, int32_t y, int32_t* rx, int32_t* ry);
} // namespace DisplayBindings

namespace CursorBindings
{
void set_visible(ScriptingBool value);
int32_t get_lockState();
} // namespace CursorBindings

namespace SystemInfoBindings
{
ScriptingStringPtr GetOperatingSystem();
int32_t GetOperatingSystemFamily();
ScriptingStringPtr GetDeviceModel();
int32_t GetDeviceType();
int32_t GetGraphicsDeviceType();
int32_t GetGraphicsShaderLevel();
ScriptingBool SupportsMotionVectors();
ScriptingBool SupportsComputeShaders();
int32_t SupportedRenderTargetCount();
ScriptingBool HasRenderTextureNative(int32_t format);
ScriptingBool SupportsTextureFormatNative(int32_t format);
ScriptingBool IsFormatSupported(int32_t format, int32_t usage);
} // namespace SystemInfoBindings
