#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include <cmath>
#include <new>
#include <optional>
#include "Classes/PlayerWindow.h"
#include "Host/App/Views.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Input/InputPlatform.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace
{
struct ScreenState
{
    uint32_t systemWidth = 0, systemHeight = 0;
    int32_t currentWidth = 0, currentHeight = 0;
    ScreenRect safeArea{0, 0, 0, 0};
    int32_t orientation = 0;
    int32_t requestedWidth = 0, requestedHeight = 0;
    bool requestPending = false;
    int32_t requestedOrientation = 0;
    int32_t requestedAutorotation = 0;
    int32_t allowedChanged = 0;
    int32_t generationOverride = -1;
    std::optional<bool> hideHomeButton;
    std::optional<int32_t> deferGestures;
};
ScreenState gState;

bool IsPortrait(int o) { return o == kPortrait || o == kPortraitUpsideDown; }
bool IsLandscape(int o) { return o == kLandscapeLeft || o == kLandscapeRight; }

void AdjustRequestedResolution(int orientation)
{
    if (gState.requestedWidth <= 0 || gState.requestedHeight <= 0)
        return;
    if ((IsPortrait(orientation) && gState.requestedHeight < gState.requestedWidth) ||
        (IsLandscape(orientation) && gState.requestedWidth < gState.requestedHeight))
        std::swap(gState.requestedWidth, gState.requestedHeight);
}

int32_t RefreshRate()
{
    const int rate = host::app::GetMainScreen().GetMaximumFramesPerSecond();
    return rate > 0 ? rate : 30;
}
} // namespace

uint32_t DeviceOrientationMask(int32_t generation) { return generation == 39 ? 26u : 30u; }
void SetScreenDeviceGenerationOverride(int32_t generation) { gState.generationOverride = generation; }

void ScreenManagerIPhone::RequestResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate)
{
    ScreenManager::RequestResolution(width, height, fullScreenMode, refreshRate);
    gState.requestedWidth = width;
    gState.requestedHeight = height;
    AdjustRequestedResolution(::GetEffectiveOrientation());
}

// The shell applies the size itself when it next lays the view out; a window takes the mode
// (0 to 2 fill the screen, as the screen reads them).
void ScreenManagerIPhone::SetResolutionImmediate(int32_t, int32_t, int32_t fullScreenMode, int32_t)
{
    if (IsPlayerWindowOpen())
        SetPlayerWindowFullScreen(fullScreenMode >= 0 && fullScreenMode <= 2);
}

int32_t ScreenManagerIPhone::GetFullScreenMode()
{
    if (IsPlayerWindowOpen())
        return IsPlayerWindowFullScreen() ? 1 : 3;
    return ScreenManager::GetFullScreenMode();
}

Resolution ScreenManagerIPhone::GetSystemResolution() { return Resolution{int32_t(gState.systemWidth), int32_t(gState.systemHeight), RefreshRate()}; }
Resolution ScreenManagerIPhone::GetCurrentResolution() { return Resolution{gState.currentWidth, gState.currentHeight, RefreshRate()}; }

void ScreenManagerIPhone::GetResolutions(dynamic_array<Resolution>& out)
{
    out.clear();
    const Resolution system = GetSystemResolution(), current = GetCurrentResolution();
    out.push_back(system);
    if (current.width != system.width || current.height != system.height)
        out.push_back(current);
}

int32_t ScreenManagerIPhone::GetSleepTimeout() { return IsIdleTimerEnabled() ? 15 : -1; }
void ScreenManagerIPhone::SetSleepTimeout(int32_t timeout) { SetIdleTimerEnabled(timeout != -1); }
int32_t ScreenManagerIPhone::GetWidth() { return gState.currentWidth; }
int32_t ScreenManagerIPhone::GetHeight() { return gState.currentHeight; }

ScreenRect ScreenManagerIPhone::GetUsableArea()
{
    const float sx = gState.systemWidth ? float(gState.currentWidth) / float(gState.systemWidth) : 0.f;
    const float sy = gState.systemHeight ? float(gState.currentHeight) / float(gState.systemHeight) : 0.f;
    const ScreenRect& a = gState.safeArea;
    return ScreenRect{std::round(a.x * sx), std::round(a.y * sy), std::round(a.width * sx), std::round(a.height * sy)};
}

float ScreenManagerIPhone::GetDPI() { return float(::GetDPI()); }

void ScreenManagerIPhone::RequestOrientation(int orientation)
{
    ScreenManager::RequestOrientation(orientation);
    const int32_t generation = gState.generationOverride >= 0 ? gState.generationOverride : GetDeviceGeneration();
    if (orientation == kAutoRotation || (orientation > 0 && orientation < 32 && (DeviceOrientationMask(generation) & (1u << orientation))))
    {
        gState.requestedOrientation = orientation;
        gState.requestedAutorotation = orientation == kAutoRotation;
        gState.requestPending = true;
        AdjustRequestedResolution(orientation);
    }
    else
        AdjustRequestedResolution(::GetEffectiveOrientation());
}

int32_t ScreenManagerIPhone::GetScreenOrientation() { return gState.orientation; }

void ScreenManagerIPhone::SetScreenOrientation(int32_t) { PrintfConsole("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n"); }

void ScreenManagerIPhone::SetOrientationAllowed(uint32_t bits, bool allowed)
{
    ScreenManager::SetOrientationAllowed(bits, allowed);
    gState.allowedChanged = 1;
}

void ScreenManagerIPhone::EnableOrientationsFromPlayerSettings() { InitOrientationsFromPlayerSettings(); }

bool ScreenManagerIPhone::IsOrientationRequestPending() { return gState.requestPending; }
bool ScreenManagerIPhone::HaveAllowedOrientationsChanged() { return gState.allowedChanged != 0; }

void ScreenManagerIPhone::AcknowledgeOrientationRequest()
{
    gState.allowedChanged = 0;
    gState.requestPending = false;
    gState.requestedOrientation = 0;
}

bool ScreenManagerIPhone::GetRequestedAutorotation() { return gState.requestedAutorotation != 0; }
int ScreenManagerIPhone::GetEffectiveOrientation() { return gState.requestPending ? gState.requestedOrientation : gState.orientation; }

bool ScreenManagerIPhone::IsAutorotationAllowedFor(int orientation)
{
    return orientation >= 1 && orientation <= 32 && (GetAllowedOrientations() & (1u << (orientation - 1))) != 0;
}

int ScreenManagerIPhone::UpdateScreenSizeAndOrientation(unsigned width, unsigned height, int orientation)
{
    gState.systemWidth = width;
    gState.systemHeight = height;
    gState.orientation = orientation;
    if (orientation == kOrientationUnknown)
        return 0;
    if (height < width && IsPortrait(orientation))
        orientation = orientation == kPortrait ? kLandscapeLeft : kLandscapeRight;
    else if (width < height && IsLandscape(orientation))
        orientation = orientation == kLandscapeLeft ? kPortraitUpsideDown : kPortrait;
    gState.orientation = orientation;
    AdjustRequestedResolution(orientation);
    const int32_t previousWidth = gState.currentWidth, previousHeight = gState.currentHeight;
    gState.currentWidth = gState.requestedWidth > 0 ? gState.requestedWidth : int32_t(width);
    gState.currentHeight = gState.requestedHeight > 0 ? gState.requestedHeight : int32_t(height);
    if (gState.currentWidth != previousWidth || gState.currentHeight != previousHeight)
        GlobalCallbacks::Get().screenSizeChanged.Invoke();
    return orientation;
}

void ScreenManagerIPhone::UpdateSafeArea(float x, float y, float width, float height) { gState.safeArea = ScreenRect{x, y, width, height}; }

void ScreenManagerIPhone::GetRenderingResolutionRequest(int* width, int* height)
{
    *width = gState.requestedWidth > 0 ? gState.requestedWidth : gState.currentWidth;
    *height = gState.requestedHeight > 0 ? gState.requestedHeight : gState.currentHeight;
}

ScreenManagerIPhone& GetScreenManagerIPhone()
{
    static ScreenManagerIPhone manager;
    return manager;
}

void CreateScreenManager()
{
    ScreenManagerIPhone& manager = GetScreenManagerIPhone();
    manager = ScreenManagerIPhone();
    gScreenManagerInstance.Install(&manager);
}

void ReleaseScreenManager()
{
    ScreenManagerIPhone& manager = GetScreenManagerIPhone();
    gScreenManagerInstance.Uninstall(&manager);
    manager = ScreenManagerIPhone();
}

void ResetScreenState() { gState = ScreenState(); }

int UpdateScreenSizeAndOrientation(unsigned w, unsigned h, int o) { return GetScreenManagerIPhone().UpdateScreenSizeAndOrientation(w, h, o); }
void UpdateSafeArea(float x, float y, float w, float h) { GetScreenManagerIPhone().UpdateSafeArea(x, y, w, h); }
void GetRenderingResolutionRequest(int* w, int* h) { GetScreenManagerIPhone().GetRenderingResolutionRequest(w, h); }

void GetSystemScreenSize(unsigned* width, unsigned* height)
{
    *width = gState.systemWidth;
    *height = gState.systemHeight;
}

void SetCurrentScreenSize(int width, int height)
{
    gState.currentWidth = width;
    gState.currentHeight = height;
    // The cameras whose aspect follows the screen take the size the main display renders at.
    GlobalCallbacks::Get().screenSizeChanged.Invoke();
}

int GetEffectiveOrientation() { return GetScreenManagerIPhone().GetEffectiveOrientation(); }
bool IsAutorotationAllowedFor(int o) { return GetScreenManagerIPhone().IsAutorotationAllowedFor(o); }
bool IsOrientationRequestPending() { return gState.requestPending; }
bool GetRequestedAutorotation() { return gState.requestedAutorotation != 0; }
bool HaveAllowedOrientationsChanged() { return gState.allowedChanged != 0; }
void AcknowledgeOrientationRequest() { GetScreenManagerIPhone().AcknowledgeOrientationRequest(); }

bool GetHideHomeButton()
{
    if (gState.hideHomeButton)
        return *gState.hideHomeButton;
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings && settings->GetHideHomeButton();
}

int32_t GetDeferSystemGesturesMode()
{
    if (gState.deferGestures)
        return *gState.deferGestures;
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings ? settings->GetDeferSystemGesturesMode() : 0;
}

void SetHideHomeButton(bool hide) { gState.hideHomeButton = hide; }
void SetDeferSystemGesturesMode(int32_t mode) { gState.deferGestures = mode; }
