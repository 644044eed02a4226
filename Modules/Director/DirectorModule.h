#pragma once
// The director module's start-up and shut-down, and the engine callbacks it hangs on the
// global lists while it runs.
void InitializeDirectorModule();
void CleanupDirectorModule();
// Player quit, object clean-up and domain unload: run what is queued, then forget the script
// classes' callbacks.
void FlushPlayablesAndClearScriptCallbacks();
// A new level starts the director clocks again.
void ResetPlayableTime();
