#pragma once
// The per-frame work of the player itself, installed into the player loop's slots:
// time, input, behaviours, delayed calls, preloading, rendering and presenting.
#include <cstdint>

void RegisterPlayerLoopCallbacks();
// Presents with mode 1, or with mode 0 while the first present is still pending.
void PresentIfDue(int32_t presentMode);
// End-of-frame delayed calls, then (with the flag) the frame-complete hook.
void SendFrameComplete(bool callFrameCompleteHook);

// The canvas hooks that place camera canvases and rebuild canvases, in that order: each frame,
// and before a camera renders on request.
void InvokeCanvasPreRenderHooks();

bool IsFirstPresentPending();
// Back to the start-up values (tests).
void ResetPlayerLoopCallbackStateForTests();
