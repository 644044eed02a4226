#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/InputPlatform.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

Slot<ScreenManager> gScreenManagerInstance("ScreenManager", SlotUse::kOptional);
Slot<DisplayRenderingSizeFunction> gDisplayRenderingSize("DisplayRenderingSize", SlotUse::kOptional);

ScreenManager& GetScreenManager() { return *gScreenManagerInstance.Get(); }
ScreenManager* GetScreenManagerPtr() { return gScreenManagerInstance.Get(); }

// Touch-to-mouse simulation flips touch positions against the screen's height.
static int32_t InstalledScreenHeight()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen ? screen->GetHeight() : 0;
}
VX_REGISTER_AT_START(ScreenHeightQuery) { gScreenHeightQuery.Install(&InstalledScreenHeight); }

namespace
{
bool IsFullScreenModeValue(int32_t mode) { return mode >= -1 && mode <= 2; }
}

void ScreenManager::RequestResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreenMode = fullScreenMode;
    m_RequestedRefreshRate = refreshRate;
}

bool ScreenManager::ApplyRequestedResolution()
{
    if (!CanApplyResolution())
        return false;
    if (m_RequestedWidth == -1 && m_RequestedHeight == -1 && m_RequestedFullScreenMode == -1 && m_RequestedRefreshRate == -1)
        return false;
    const int32_t width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    const int32_t height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    const int32_t mode = m_RequestedFullScreenMode != -1 ? m_RequestedFullScreenMode : GetFullScreenMode();
    const int32_t rate = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : 0;
    SetResolutionImmediate(width, height, mode, rate);
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullScreenMode = m_RequestedRefreshRate = -1;
    return true;
}

void ScreenManager::SetMouseInsideWindow(bool inside)
{
    m_MouseInsideWindow = inside ? 1 : 0;
    const uint8_t visible = m_CursorVisible;
    SetCursorVisible(CanShowCursor() && m_RequestedCursorLock != 1);
    m_CursorVisible = visible;
}

void ScreenManager::ReapplyResolution()
{
    RequestResolution(m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth(), m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight(),
                      m_RequestedFullScreenMode != -1 ? m_RequestedFullScreenMode : GetFullScreenMode(),
                      m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : 0);
}

bool ScreenManager::IsFullScreen() { return IsFullScreenModeValue(GetFullScreenMode()); }

void ScreenManager::SetOrientationAllowed(uint32_t bits, bool allow)
{
    m_AllowedOrientations = allow ? (m_AllowedOrientations | bits) : (m_AllowedOrientations & ~bits);
}

void ScreenManager::SetFullScreen(bool on)
{
    const int32_t state = m_RequestedFullScreenMode != -1 ? m_RequestedFullScreenMode : GetFullScreenMode();
    if (state >= -1 && state <= 3)
    {
        if (IsFullScreenModeValue(state) == on)
            return;
    }
    else if (!on)
        return;
    RequestFullScreen(on);
}

void ScreenManager::RequestFullScreen(bool on)
{
    if (!on)
    {
        m_RequestedFullScreenMode = 3;
        return;
    }
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const int32_t preferred = settings != nullptr ? int32_t(settings->GetFullscreenMode()) : 1;
    m_RequestedFullScreenMode = preferred >= 0 && preferred <= 2 ? preferred : 1;
}

void ScreenManager::SetRequestedCursorLock(int32_t mode)
{
    m_RequestedCursorLock = mode;
    UpdateCursorLock();
}

void ScreenManager::SetCursorLockSuppressed(bool allow, uint32_t bits)
{
    m_CursorLockSuppression = allow ? (m_CursorLockSuppression & ~bits) : (m_CursorLockSuppression | bits);
    UpdateCursorLock();
}

void ScreenManager::UpdateCursorLock()
{
    int32_t effective;
    if (!KeepsRequestedCursorLock())
        effective = m_CursorLockSuppression != 0 ? 0 : m_RequestedCursorLock;
    else if (m_RequestedCursorLock != 0 && m_CursorLockSuppression == 0)
        return;
    else
        effective = 0;
    if (effective == m_AppliedCursorLock)
        return;
    m_AppliedCursorLock = effective;
    ApplyCursorLock(effective);
}

void ScreenManager::UpdateMouseInsideWindow()
{
    const InputManager* input = GetInputManagerPtr();
    const Vector2f position = input != nullptr ? input->GetMousePosition() : Vector2f(-1.0f, -1.0f);
    SetMouseInsideWindow(position.x >= 0 && position.y >= 0 && position.x < float(GetWidth()) && position.y < float(GetHeight()));
}

ScreenRect ScreenManager::GetDisplayRect(int32_t displayIndex)
{
    if (displayIndex == 0)
        return ScreenRect{0, 0, float(GetWidth()), float(GetHeight())};
    int32_t width = 0, height = 0;
    DisplayRenderingSizeFunction* size = gDisplayRenderingSize.Get();
    if (size == nullptr || !size(displayIndex, width, height))
        return ScreenRect{0, 0, 0, 0};
    return ScreenRect{0, 0, float(width), float(height)};
}

void ScreenManager::InitOrientationsFromPlayerSettings()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return;
    // Settings order: portrait, upside down, landscape right, landscape left.
    static const uint32_t kBits[4] = {1, 2, 8, 4};
    for (int32_t i = 0; i < 4; ++i)
        SetOrientationAllowed(kBits[i], settings->GetAutoRotationAllowed(i));
}

void ScreenManager::ApplyDefaultOrientationFromPlayerSettings()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return;
    static const int32_t kOrientations[4] = {1, 2, 4, 3};
    const int32_t setting = settings->GetDefaultScreenOrientation();
    if (setting >= 0 && setting <= 3)
        RequestOrientation(kOrientations[setting]);
}

void ScreenManagerService::SetShowCursor(bool show)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetCursorVisible(show);
}

void ScreenManagerService::SetCursorInsideWindow(bool inside)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetMouseInsideWindow(inside);
}

void ScreenManagerService::SetLockCursor(int32_t mode)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetRequestedCursorLock(mode);
}

int32_t ScreenManagerService::GetLockCursor()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetRequestedCursorLock() : 0;
}

void ScreenManagerService::SetAllowCursorLock(bool allow, int32_t reason)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetCursorLockSuppressed(allow, uint32_t(reason));
}

void ScreenManagerService::ProcessMouseInWindow()
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->UpdateMouseInsideWindow();
}

void ScreenManagerService::UpdateResolution()
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->ApplyRequestedResolution();
}

bool ScreenManagerService::IsStereoscopic()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr && screen->IsStereoscopic();
}
