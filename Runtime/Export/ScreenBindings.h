#pragma once
// Native halves of the static internal calls of the managed screen, display, cursor and
// system-information classes.
#include <cstdint>
#include "Runtime/Export/BindingHelpers.h"
#include "Runtime/Utilities/Slot.h"

// The screen manager and the shell's displays and device queries, none of which the bindings
// own; empty until installed. Without them the screen is 0 by 0, requests go nowhere and
// motion vectors count as unsupported. The graphics answers come from the capabilities.
struct ScreenBindingServices
{
    int32_t (*width)() = nullptr;
    int32_t (*height)() = nullptr;
    float (*dpi)() = nullptr;
    void (*currentResolution)(Resolution& out) = nullptr;
    int32_t (*currentFullscreenMode)() = nullptr;   // the mode the screen manager reports
    int32_t (*requestedFullscreenMode)() = nullptr; // -1: none requested
    void (*requestFullscreenMode)(int32_t mode) = nullptr;
    void (*requestResolution)(int32_t width, int32_t height, int32_t fullscreenMode, int32_t preferredRefreshRate) = nullptr;
    void (*resolutions)(dynamic_array<Resolution>& out) = nullptr;
    void (*setCursorVisible)(bool visible) = nullptr;
    int32_t (*cursorLockState)() = nullptr;

    // False when no connection is registered for the display; sizes of its rendering surface.
    bool (*displaySystemSize)(void* display, int32_t& width, int32_t& height) = nullptr;
    bool (*displayRenderingSize)(void* display, int32_t& width, int32_t& height) = nullptr;

    core::string (*systemName)() = nullptr;
    core::string (*systemVersion)() = nullptr;
    const char* (*deviceModel)() = nullptr; // null when there is none
    bool (*supportsMotionVectors)() = nullptr;
};
extern Slot<const ScreenBindingServices> gScreenBindingServices;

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
