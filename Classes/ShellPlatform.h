#pragma once
// What the platform layer does for the shell each frame and over the application's life, as
// one table per provider: the input layer's (touches, sensors, keyboard) and the platform
// services' (deferred events, displays). Both live in the shell's own library, so the shell
// calls them plainly; tests send a table elsewhere through its hook. A null entry does
// nothing (answers 0 / false), and a null table is one whose every entry is null.
#include "Classes/Vexal/DisplaySurface.h"
#include "Runtime/Utilities/TestHook.h"

struct ShellPlatformInput
{
    void (*resetInput)() = nullptr;
    void (*sampleGyroAndMotion)() = nullptr;
    void (*sampleAccelerometer)() = nullptr;
    void (*commitTouchFrame)() = nullptr;
    void (*initializeInputBackends)() = nullptr;
    void (*startMotionSensors)() = nullptr;
    void (*stopMotionSensors)() = nullptr;
    void (*processKeyboard)() = nullptr;
    void (*keyboardStartReorientation)() = nullptr;
    void (*keyboardFinishReorientation)() = nullptr;
};

struct ShellPlatformServices
{
    void (*processDeferredShellRequests)() = nullptr;
    void (*requestDeferredPause)() = nullptr;
    void (*requestDeferredResume)() = nullptr;
    bool (*isDeferredPausePending)() = nullptr;
    bool (*isDeferredResumePending)() = nullptr;
    void (*finishGraphicsCommands)() = nullptr;
    void (*releaseAllDisplaySurfaces)() = nullptr;
    // The main display's surface rebuilt from the view's request.
    void (*recreateMainDisplaySurface)(const RenderingSurfaceParams& params) = nullptr;
    void (*presentDisplays)() = nullptr;
    int (*processorCount)() = nullptr;
};

// The platform layer's own tables (PlatformDependent), null while its input or its services
// are not installed.
const ShellPlatformInput* GetInstalledShellPlatformInput();
const ShellPlatformServices* GetInstalledShellPlatformServices();

extern TestHook<const ShellPlatformInput> gShellPlatformInputHook;
extern TestHook<const ShellPlatformServices> gShellPlatformServicesHook;
const ShellPlatformInput& GetShellPlatformInput();
const ShellPlatformServices& GetShellPlatformServices();
