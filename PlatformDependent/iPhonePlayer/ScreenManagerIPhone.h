#pragma once
// The device's screen manager: the shell reports size, orientation and safe area; the
// engine's resolution and orientation requests wait here for the shell's next frame.
#include <cstdint>
#include "Classes/ShellEngine.h"

struct Resolution;

enum ScreenOrientation
{
    kOrientationUnknown = 0,
    kPortrait = 1,
    kPortraitUpsideDown = 2,
    kLandscapeLeft = 3,
    kLandscapeRight = 4,
    kAutoRotation = 5,
};

struct SafeArea
{
    float x, y, width, height;
};

class ScreenManagerIPhone : public ShellScreenManager
{
public:
    void RequestResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate);
    bool SetResolutionImmediate(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate);
    void GetSystemResolution(Resolution& out) const;
    void GetCurrentResolution(Resolution& out) const;
    int32_t GetSleepTimeout() const;
    void SetSleepTimeout(int32_t timeout);
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    SafeArea GetSafeArea() const;
    float GetDPI() const;
    void RequestOrientation(int orientation) override;
    int32_t GetScreenOrientation() const;
    void SetScreenOrientation(int32_t orientation);
    void SetOrientationAllowed(uint32_t bits, bool allowed);
    uint32_t GetAllowedAutorotationBits() const { return m_AllowedAutorotation; }
    // The requests scripts last made (the base's records).
    int32_t GetRequestedOrientationField() const { return m_RequestedOrientation; }
    int32_t GetRequestedFullScreenMode() const { return m_RequestedFullScreenMode; }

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

private:
    int32_t m_RequestedOrientation = 0;
    int32_t m_RequestedFullScreenMode = -1;
    uint32_t m_AllowedAutorotation = 0;
};

// The process's manager (made on first use) and the module-level screen state.
ScreenManagerIPhone& GetScreenManagerIPhone();
ScreenManagerIPhone* CreateScreenManagerIPhone(void* memory);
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
