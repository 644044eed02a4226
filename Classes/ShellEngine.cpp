#include "Classes/ShellEngine.h"
#include "Classes/ShellPlatform.h"

Slot<const ShellEngine> gShellEngine("ShellEngine");
Slot<ShellScreenManager> gShellScreenManager("ShellScreenManager");

const ShellEngine& GetShellEngine()
{
    static const ShellEngine kAbsent;
    const ShellEngine* engine = gShellEngine.Get();
    return engine != nullptr ? *engine : kAbsent;
}

Slot<void()> gPlatformResetInput("PlatformResetInput");
Slot<void()> gPlatformSampleGyroAndMotion("PlatformSampleGyroAndMotion");
Slot<void()> gPlatformSampleAccelerometer("PlatformSampleAccelerometer");
Slot<void()> gPlatformCommitTouchFrame("PlatformCommitTouchFrame");
Slot<void()> gPlatformInitializeInputBackends("PlatformInitializeInputBackends");
Slot<void()> gPlatformStartMotionSensors("PlatformStartMotionSensors");
Slot<void()> gPlatformStopMotionSensors("PlatformStopMotionSensors");
Slot<void()> gPlatformProcessKeyboard("PlatformProcessKeyboard");
Slot<void()> gPlatformProcessDeferredShellRequests("PlatformProcessDeferredShellRequests");
Slot<void()> gPlatformRequestDeferredPause("PlatformRequestDeferredPause");
Slot<void()> gPlatformRequestDeferredResume("PlatformRequestDeferredResume");
Slot<bool()> gPlatformIsDeferredPausePending("PlatformIsDeferredPausePending");
Slot<bool()> gPlatformIsDeferredResumePending("PlatformIsDeferredResumePending");
Slot<void()> gPlatformKeyboardStartReorientation("PlatformKeyboardStartReorientation");
Slot<void()> gPlatformKeyboardFinishReorientation("PlatformKeyboardFinishReorientation");
Slot<void()> gPlatformFinishGraphicsCommands("PlatformFinishGraphicsCommands");
Slot<void()> gPlatformReleaseAllDisplaySurfaces("PlatformReleaseAllDisplaySurfaces");
Slot<void(const RenderingSurfaceParams&)> gPlatformRecreateMainDisplaySurface("PlatformRecreateMainDisplaySurface");
Slot<void()> gPlatformPresentDisplays("PlatformPresentDisplays");
Slot<void(const void*)> gPlatformReceiveLocalNotification("PlatformReceiveLocalNotification");
Slot<int()> gPlatformProcessorCount("PlatformProcessorCount");
