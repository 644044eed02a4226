#pragma once
// The player's application state (pause, focus, low memory, target frame rate) and the
// rendering and presenting of one frame; the shell reports life-cycle events here.
#include <cstdint>
#include "Runtime/GfxDevice/DeviceFrameCallbacks.h"

enum PlayerPauseState : int32_t
{
    kPlayerRunning = 0,
    kPlayerPausing = 1,
    kPlayerPaused = 2,
};

void SetPlayerPause(int32_t state, bool runCallbacks);
int32_t GetPlayerPauseState();
void SetPlayerFocus(bool focused, bool force);
bool GetPlayerFocus();
void HandleLowMemory();

// The shell's frame entry writes the inverse of its pause argument before every frame.
void SetPlayerUnpaused(bool unpaused);
bool IsPlayerUnpaused();

void SetTargetFrameRate(int32_t frameRate);
int32_t GetTargetFrameRate();

void PlayerRenderFrame(bool presentNow);
void RenderDisplayOverlays(int32_t displayIndex);
void PlayerPresentFrame();
bool IsRenderedFramePending();
// The presents asked of the device so far, counted before each is sent; any thread may read it,
// so a present on the render thread can tell which request it answers.
uint64_t GetPresentsRequested();

struct PlayerSurfaceSettings
{
    uint8_t bytes[64];
};
const PlayerSurfaceSettings& GetPlayerSurfaceSettings();

// Calls a static method of the managed Application class (no argument, or one boolean
// when argumentKind is the boolean kind); nothing happens before scripting runs.
void InvokeApplicationMethod(const char* name, int argumentKind, bool argument);
// Shut-down sets the state without the pause side effects.
void SetPlayerPauseStateDirect(int32_t state);
// Back to the start-up values (tests).
void ResetPlayerFrameStateForTests();
