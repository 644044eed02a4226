#pragma once
// What the player asks of the application shell, one slot per service. The shell installs
// them as it starts the player; an empty slot does nothing (answers 0 / false).
#include <cstdint>
#include "Runtime/Utilities/Slot.h"

// Blocking alert shown while a debugger may attach; calls perIteration while it waits.
extern Slot<void(const char* text, void (*perIteration)())> gShellShowDebugAlert;
// Drops pending platform input (touches) on focus loss.
extern Slot<void()> gShellResetInput;
extern Slot<void()> gShellShutdownInputBackends;
// Writes the preferences to disk.
extern Slot<void()> gShellSyncPlayerPrefs;
// Delivers the platform events queued since the last frame.
extern Slot<void()> gShellDeliverPlatformEvents;
// The target frame rate changed.
extern Slot<void(int32_t frameRate)> gShellFramerateChanged;
// Displays: how many, and whether the player draws this one itself.
extern Slot<int32_t()> gShellDisplayCount;
extern Slot<bool(int32_t displayIndex)> gShellIsMainDisplay;
// The graphics device has been created.
extern Slot<void()> gShellGfxInited;
