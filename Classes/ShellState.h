#pragma once
// The shell's process-wide state: the flags the application controller, the frame
// loop and the views share, and the engine-side glue state. Main thread only.
#include <cstdint>

class VexalAppController;
class AsyncOperation;

struct ShellState
{
    VexalAppController* controller = nullptr;
    bool appReady = false;
    bool didResignActive = false;
    bool wasPausedAtResign = false;
    bool startScheduled = false;
    unsigned statusBarOrientationMask = 0;
    bool osAtLeast91 = false;
    bool osAtLeast110 = false;

    int32_t renderingAPI = 0;
    bool gfxInited = false;
    bool skipPresent = false;
    bool touchProcessingEnabled = false;
    // Frames handed to the displays.
    uint64_t presentCount = 0;

    bool firstSceneLoaded = false;
    AsyncOperation* firstSceneOperation = nullptr;
    bool pauseMessageDeferred = false;
    bool inputResetDone = false;
    // Set once the player has been cleaned up: nothing may run an engine frame after it.
    bool playerCleanedUp = false;
    // A start-up step failed (the process ends unless a test keeps it).
    bool startupFailed = false;
    // A loaded scene lost objects it is built from: the player stops after the step that loaded it.
    bool sceneRefused = false;
    // The host's batch mode, handed to every frame.
    bool batchMode = false;
    // The bundle folder the engine reads its Data from.
    char bundlePath[4096] = {};
};

ShellState& GetShellState();
// Back to the state of a fresh process (tests).
void ResetShellState();

bool IsOSAtLeast91();
bool IsOSAtLeast110();
