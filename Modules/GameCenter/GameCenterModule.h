#pragma once
// The Game Center module: its initialisation installs the per-frame step
// ("PostLateUpdate/ExecuteGameCenterCallbacks") that delivers the service's queued results.
void InitializeGameCenterModule();
void CleanupGameCenterModule();
bool IsGameCenterModuleInitialized();
