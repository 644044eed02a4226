#pragma once
// The engine's start-up splash: a background, the project's logos in turn (optionally with the
// engine logo below them) and a fade to the game, drawn with immediate-mode quads after the
// cameras while the first scene loads. One process-wide sequence, timed by the time since
// start-up.
#include <cstdint>

enum SplashState : int32_t
{
    kSplashNotStarted = 0,
    kSplashShowingLogos = 1,
    kSplashFadingOut = 2,
    kSplashDone = 3,
};

// The display-overlay entry: releases the splash once finished, else draws it (clearing the
// screen first while logos show).
void DrawSplashOverlay();
// Runs the sequence's update once it has started; without a splash it is finished from the start.
bool IsSplashFinished();
bool IsSplashFadingOrDone();
bool ShouldShowSplash();
// Resuming moves the logo timing on by the paused interval; the splash start stays.
void SetSplashPaused(bool paused);
SplashState GetSplashState();

// The splash in its slot for the player (installed at start-up).
void InstallStartupSplash();
void UninstallStartupSplash();
// Back to not started, forgetting the splash material and logos (tests).
void ResetStartupSplash();
