#pragma once
// What the player asks of the application shell, one table per provider held in a slot: the
// platform layer's services and the shell's own notices. The providers install them as they
// start the player; a null entry does nothing (answers 0 / false).
#include <cstdint>
#include "Runtime/Utilities/SlotTable.h"

struct ShellServices
{
    // Blocking alert shown while a debugger may attach; calls perIteration while it waits.
    void (*showDebugAlert)(const char* text, void (*perIteration)()) = nullptr;
    // Drops pending platform input (touches) on focus loss.
    void (*resetInput)() = nullptr;
    void (*shutdownInputBackends)() = nullptr;
    // Writes the preferences to disk.
    void (*syncPlayerPrefs)() = nullptr;
    // Delivers the platform events queued since the last frame.
    void (*deliverPlatformEvents)() = nullptr;
    // Displays: how many, and whether the player draws this one itself.
    int32_t (*displayCount)() = nullptr;
    bool (*isMainDisplay)(int32_t displayIndex) = nullptr;
    // Before an exit without the shut-down, after the engine's own: the platform's threads
    // (its host layers') are joined.
    void (*stopPlatformThreads)() = nullptr;
};

struct ShellNotices
{
    // The target frame rate changed.
    void (*framerateChanged)(int32_t frameRate) = nullptr;
    // The graphics device has been created.
    void (*gfxInited)() = nullptr;
};

extern Slot<const ShellServices> gShellServices;
extern Slot<const ShellNotices> gShellNotices;
inline const ShellServices& GetShellServices() { return InstalledTableOrEmpty(gShellServices); }
inline const ShellNotices& GetShellNotices() { return InstalledTableOrEmpty(gShellNotices); }
