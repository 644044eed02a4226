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
// Before a stop that ends the process without the shut-down: joins the loading, batch-delete,
// job and read threads, so none meets what the static destructors free. Leaves the engine's
// state as it is; nothing on the main thread may load or schedule afterwards. Does nothing off
// the main thread, and nothing for threads already stopped.
void StopEngineThreads();

bool IsRuntimeInitialized();
// The thread that ran RuntimeInitialize.
uint64_t GetPlayerMainThreadID();
