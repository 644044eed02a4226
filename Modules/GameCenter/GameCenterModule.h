#pragma once
// The Game Center module: the queue of results the Game Center bridge hands back to managed code,
// and the per-frame step ("PostLateUpdate/ExecuteGameCenterCallbacks") that runs the oldest one.
#include <functional>

// Thread-safe: the bridge queues from whichever thread its results arrive on.
void QueueGameCenterCallback(std::function<void()> callback);
// Runs at most one pending callback, the oldest, on the calling thread.
void ExecuteNextGameCenterCallback();
void ExecuteGameCenterCallbacks();
void ClearGameCenterCallbacks();

void InitializeGameCenterModule();
void CleanupGameCenterModule();
bool IsGameCenterModuleInitialized();
