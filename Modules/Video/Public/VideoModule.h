#pragma once
// The video module's start-up and shut-down: the decode materials go before the objects do.
void InitializeVideoModule();
void CleanupVideoModule();
bool IsVideoModuleInitialized();
