#pragma once
// The engine's side of the player's life: the entry points the application shell calls,
// in order and on the main thread, to bring the engine up around the graphics device,
// load the first scene and take everything down again.
#include <cstdint>
#include "Runtime/Misc/PlayerFrame.h"
#include "Runtime/Utilities/CoreString.h"

class AsyncOperation;

// 1. Once at process start, before the application main. Guarded: a second call does nothing.
void RuntimeInitialize();
// 2. After launching finished: engine without graphics, then the early global managers.
bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& bundleFolder);
// 3. After the shell created the graphics device: the remaining global managers.
bool PlayerInitEngineGraphics();
// 4. Once. Asynchronous: returns the operation (the caller owns the reference); else null.
AsyncOperation* LoadFirstScene(bool async);
// 6. On termination or a script's quit (force set by the shell); false when a script
// refused a quit without force.
bool PlayerShutdown(bool force);
bool PlayerRequestQuit(bool force);
// Final teardown; guarded by the same flag as RuntimeInitialize.
void RuntimeCleanup();

bool IsRuntimeInitialized();
// The thread that ran RuntimeInitialize.
uint64_t GetPlayerMainThreadID();

// What the player asks of the shell. The shell installs a table; every entry may stay
// null, in which case the call does nothing (answers 0 / false).
struct PlayerShellServices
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
    // The target frame rate changed.
    void (*framerateChanged)(int32_t frameRate) = nullptr;
    // Displays: how many, and whether the player draws this one itself.
    int32_t (*getDisplayCount)() = nullptr;
    bool (*isMainDisplay)(int32_t displayIndex) = nullptr;
    // The graphics device has been created.
    void (*gfxInited)() = nullptr;
};
void SetPlayerShellServices(const PlayerShellServices* services);
const PlayerShellServices& GetPlayerShellServices();
