#pragma once
// ScreenManager: the engine's one object that knows the screen: its size, the resolution and
// full-screen mode scripts request, the cursor's visibility and lock, the allowed and current
// orientations, and the texture standing for a lowered-resolution back buffer. The platform
// layer supplies the subclass that answers the size and applies requests.
#include <cstdint>
#include "Runtime/Misc/Resolution.h"
#include "Runtime/Misc/IScreenManager.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

class LowerResBlitTexture;

struct ScreenRect
{
    float x, y, width, height;
};

class ScreenManager
{
public:
    ScreenManager() = default;
    virtual ~ScreenManager() = default;

    virtual void RequestResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate);
    // Applies the pending request; false when nothing is pending or it cannot apply now.
    virtual bool ApplyRequestedResolution();
    virtual bool CanApplyResolution() { return true; }
    virtual void SetResolutionImmediate(int32_t, int32_t, int32_t, int32_t) {}
    virtual void ResolutionChanged() {}
    virtual void GetResolutions(dynamic_array<Resolution>& out) { out.clear(); }
    virtual Resolution GetSystemResolution() { return GetCurrentResolution(); }
    virtual Resolution GetCurrentResolution() { return Resolution{GetWidth(), GetHeight(), 0}; }
    virtual bool CanShowCursor() { return true; }
    virtual void SetCursorVisible(bool) {}
    virtual void CursorVisibilityChanged() {}
    // True: a requested lock stays while nothing suppresses it.
    virtual bool KeepsRequestedCursorLock() { return false; }
    virtual bool HasFocus() { return true; }
    virtual void FocusChanged() {}
    virtual int32_t GetSleepTimeout() { return -1; }
    virtual void SetSleepTimeout(int32_t) {}
    virtual bool IsMouseInsideWindow() { return m_MouseInsideWindow != 0; }
    virtual void SetMouseInsideWindow(bool inside);
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual ScreenRect GetUsableArea() { return ScreenRect{0, 0, float(GetWidth()), float(GetHeight())}; }
    virtual void ReapplyResolution();
    virtual float GetDPI() { return 0.0f; }
    virtual bool IsFullScreen();
    virtual int32_t GetFullScreenMode() { return m_FullScreenMode; }
    virtual bool IsStereoscopic() { return false; }
    virtual bool IsHDRDisplay() { return false; }
    virtual void RequestOrientation(int32_t orientation) { m_RequestedOrientation = orientation; }
    virtual int32_t GetScreenOrientation() { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int32_t orientation) { m_ScreenOrientation = orientation; }
    virtual void SetOrientationAllowed(uint32_t bits, bool allow);
    virtual void ApplyCursorLock(int32_t) {}

    // Off asks for windowed; on for the player settings' full-screen mode.
    void SetFullScreen(bool on);
    void RequestFullScreen(bool on);
    void SetRequestedCursorLock(int32_t mode);
    // allow clears the reasons' bits, else sets them.
    void SetCursorLockSuppressed(bool allow, uint32_t bits);
    void UpdateCursorLock();
    void UpdateMouseInsideWindow();
    ScreenRect GetDisplayRect(int32_t displayIndex);
    void InitOrientationsFromPlayerSettings();
    void ApplyDefaultOrientationFromPlayerSettings();

    int32_t GetRequestedCursorLock() const { return m_RequestedCursorLock; }
    int32_t GetAppliedCursorLock() const { return m_AppliedCursorLock; }
    uint32_t GetCursorLockSuppression() const { return m_CursorLockSuppression; }
    bool GetCursorVisibleFlag() const { return m_CursorVisible != 0; }
    void SetCursorVisibleFlag(bool visible) { m_CursorVisible = visible ? 1 : 0; }
    uint32_t GetAllowedOrientations() const { return m_AllowedOrientations; }
    int32_t GetRequestedOrientation() const { return m_RequestedOrientation; }
    int32_t GetRequestedWidth() const { return m_RequestedWidth; }
    int32_t GetRequestedHeight() const { return m_RequestedHeight; }
    int32_t GetRequestedFullScreenMode() const { return m_RequestedFullScreenMode; }
    int32_t GetRequestedRefreshRate() const { return m_RequestedRefreshRate; }
    // Made on first use by the texture layer (GetLowerResBlitTexture).
    LowerResBlitTexture*& LowerResBlitTextureField() { return m_LowerResBlitTexture; }

protected:
    int32_t m_RequestedWidth = -1;
    int32_t m_RequestedHeight = -1;
    int32_t m_RequestedFullScreenMode = -1;
    int32_t m_RequestedRefreshRate = -1;
    int32_t m_RequestedCursorLock = 0;
    int32_t m_AppliedCursorLock = 0;
    uint32_t m_CursorLockSuppression = 0;
    uint8_t m_CursorVisible = 1;
    uint8_t m_SecondFlag = 1;
    uint8_t m_MouseInsideWindow = 0;
    int32_t m_FullScreenMode = -1;
    uint32_t m_AllowedOrientations = 0;
    int32_t m_ScreenOrientation = 1;
    int32_t m_RequestedOrientation = 0;
    LowerResBlitTexture* m_LowerResBlitTexture = nullptr;
};

// The process's screen manager, installed by the platform layer from engine start-up to
// player shut-down; absent, the screen is 0 by 0 and requests go nowhere.
extern Slot<ScreenManager> gScreenManagerInstance;
ScreenManager& GetScreenManager();
ScreenManager* GetScreenManagerPtr();

// The rendering size of a display other than the main one; false when none is connected there.
typedef bool DisplayRenderingSizeFunction(int32_t displayIndex, int32_t& width, int32_t& height);
extern Slot<DisplayRenderingSizeFunction> gDisplayRenderingSize;

// The screen manager as the player reaches it; the platform layer names how its subclass is
// made and released.
class ScreenManagerService : public IScreenManager
{
public:
    ScreenManagerService(void (*create)(), void (*release)()) : m_Create(create), m_Release(release) {}
    void Create() override { m_Create(); }
    void Destroy() override { m_Release(); }
    bool Exists() override { return GetScreenManagerPtr() != nullptr; }
    void SetShowCursor(bool show) override;
    void SetCursorInsideWindow(bool inside) override;
    void SetLockCursor(int32_t mode) override;
    int32_t GetLockCursor() override;
    void SetAllowCursorLock(bool allow, int32_t reason) override;
    void ProcessMouseInWindow() override;
    void UpdateResolution() override;
    // One display: there is no other to switch to.
    void SetActiveDisplay(int32_t) override {}
    bool IsStereoscopic() override;

private:
    void (*m_Create)();
    void (*m_Release)();
};
