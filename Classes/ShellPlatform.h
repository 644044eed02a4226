#pragma once
// Per-frame and life-cycle services of the platform layer to the shell (input, sensors,
// keyboard, deferred events, displays), one slot each; an absent one does nothing (answers
// 0 / false).
#include "Classes/Vexal/DisplaySurface.h"
#include "Runtime/Utilities/Slot.h"

extern Slot<void()> gPlatformResetInput;
extern Slot<void()> gPlatformSampleGyroAndMotion;
extern Slot<void()> gPlatformSampleAccelerometer;
extern Slot<void()> gPlatformCommitTouchFrame;
extern Slot<void()> gPlatformInitializeInputBackends;
extern Slot<void()> gPlatformStartMotionSensors;
extern Slot<void()> gPlatformStopMotionSensors;
extern Slot<void()> gPlatformProcessKeyboard;
extern Slot<void()> gPlatformProcessDeferredShellRequests;
extern Slot<void()> gPlatformRequestDeferredPause;
extern Slot<void()> gPlatformRequestDeferredResume;
extern Slot<bool()> gPlatformIsDeferredPausePending;
extern Slot<bool()> gPlatformIsDeferredResumePending;
extern Slot<void()> gPlatformKeyboardStartReorientation;
extern Slot<void()> gPlatformKeyboardFinishReorientation;
extern Slot<void()> gPlatformFinishGraphicsCommands;
extern Slot<void()> gPlatformReleaseAllDisplaySurfaces;
// The main display's surface rebuilt from the view's request.
extern Slot<void(const RenderingSurfaceParams& params)> gPlatformRecreateMainDisplaySurface;
extern Slot<void()> gPlatformPresentDisplays;
extern Slot<void(const void* notification)> gPlatformReceiveLocalNotification;
extern Slot<int()> gPlatformProcessorCount;
