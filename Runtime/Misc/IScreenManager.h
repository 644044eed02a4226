#pragma once
// The screen manager as the player reaches it: the cursor, the resolution and the target
// display. The screen module installs it; without it there is no cursor or resolution to
// manage and the player skips those steps.
#include <cstdint>
#include "Runtime/Utilities/Slot.h"

// Why the cursor lock is allowed or blocked.
enum CursorLockReason : int32_t
{
    kCursorLockReasonPause = 1,
    kCursorLockReasonFocus = 4,
};

class IScreenManager
{
public:
    virtual ~IScreenManager() = default;

    // Engine start-up makes the manager, shut-down destroys it; Exists answers in between.
    virtual void Create() = 0;
    virtual void Destroy() = 0;
    virtual bool Exists() = 0;

    virtual void SetShowCursor(bool show) = 0;
    virtual void SetCursorInsideWindow(bool inside) = 0;
    virtual void SetLockCursor(int32_t mode) = 0;
    virtual int32_t GetLockCursor() = 0;
    virtual void SetAllowCursorLock(bool allow, int32_t reason) = 0;
    // Works out from the input manager's mouse position whether the cursor is inside.
    virtual void ProcessMouseInWindow() = 0;
    // Applies a requested resolution change.
    virtual void UpdateResolution() = 0;
    virtual void SetActiveDisplay(int32_t display) = 0;
    virtual bool IsStereoscopic() = 0;
};

extern Slot<IScreenManager> gScreenManager;
