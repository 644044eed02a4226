#pragma once
// The engine's start-up splash as the player loop and the shell reach it. The splash module
// installs it; without it there is no splash: it never starts and counts as finished.
#include "Runtime/Utilities/Slot.h"

class IStartupSplash
{
public:
    virtual ~IStartupSplash() = default;

    // After the cameras of a frame: draws the splash, or releases it once it has finished.
    virtual void DrawSplashOverlay() = 0;
    virtual bool IsSplashFinished() = 0;
    // Fading out or done: the first scene may activate.
    virtual bool IsSplashFadingOrDone() = 0;
    // The project shows a splash, so the first scene loads behind it.
    virtual bool ShouldShowSplash() = 0;
    virtual void SetSplashPaused(bool paused) = 0;
};

extern Slot<IStartupSplash> gStartupSplash;
