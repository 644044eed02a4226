#pragma once
// The device's screen manager: the shell reports size, orientation and safe area; the
// engine's resolution and orientation requests wait here for the shell's next frame.
#include <cstdint>
#include "Classes/ShellEngine.h"
#include "Runtime/Misc/ScreenManager.h"

enum ScreenOrientation
{
    kOrientationUnknown = 0,
    kPortrait = 1,
    kPortraitUpsideDown = 2,
    kLandscapeLeft = 3,
    kLandscapeRight = 4,
    kAutoRotation = 5,
};

// The engine's screen manager on the device, and what the shell asks of it.
class ScreenManagerIPhone : public ScreenManager, public ShellScreenManager
{
public:
    void RequestResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate) override;
    void SetResolutionImmediate(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate) override;
    // A device is always full screen; a desktop window is when it fills the desktop.
    int32_t GetFullScreenMode() override;
    Resolution GetSystemResolution() override;
    Resolution GetCurrentResolution() override;
    // The device's own size and, when the game renders at another, that one.
    void GetResolutions(dynamic_array<Resolution>& out) override;
    int32_t GetSleepTimeout() override;
    void SetSleepTimeout(int32_t timeout) override;
    int32_t GetWidth() override;
    int32_t GetHeight() override;
    // The safe area in rendering pixels.
    ScreenRect GetUsableArea() override;
    float GetDPI() override;
    void RequestOrientation(int orientation) override;
    int32_t GetScreenOrientation() override;
    void SetScreenOrientation(int32_t orientation) override;
    void SetOrientationAllowed(uint32_t bits, bool allowed) override;

    void EnableOrientationsFromPlayerSettings() override;
    bool IsOrientationRequestPending() override;
    bool HaveAllowedOrientationsChanged() override;
    void AcknowledgeOrientationRequest() override;
    bool GetRequestedAutorotation() override;
    int GetEffectiveOrientation() override;
    bool IsAutorotationAllowedFor(int orientation) override;
    int UpdateScreenSizeAndOrientation(unsigned width, unsigned height, int orientation) override;
    void UpdateSafeArea(float x, float y, float width, float height) override;
    void GetRenderingResolutionRequest(int* width, int* height) override;
};

// The shell's one manager, which it reaches before the engine starts; the engine's start-up
// makes it the screen manager afresh and shut-down releases it.
ScreenManagerIPhone& GetScreenManagerIPhone();
void CreateScreenManager();
void ReleaseScreenManager();
void ResetScreenState(); // tests

int UpdateScreenSizeAndOrientation(unsigned width, unsigned height, int orientation);
void UpdateSafeArea(float x, float y, float width, float height);
void GetRenderingResolutionRequest(int* width, int* height);
void GetSystemScreenSize(unsigned* width, unsigned* height);
void SetCurrentScreenSize(int width, int height);
int GetEffectiveOrientation();
bool IsAutorotationAllowedFor(int orientation);
bool IsOrientationRequestPending();
bool GetRequestedAutorotation();
bool HaveAllowedOrientationsChanged();
void AcknowledgeOrientationRequest();

// Orientation bits the device can take: 30, or 26 on generation 39 (no upside down).
uint32_t DeviceOrientationMask(int32_t generation);
// The generation the mask is taken for (tests set another device).
void SetScreenDeviceGenerationOverride(int32_t generation); // -1: the real device

// Run-time values when set, else the player settings.
bool GetHideHomeButton();
int32_t GetDeferSystemGesturesMode();
void SetHideHomeButton(bool hide);
void SetDeferSystemGesturesMode(int32_t mode);
