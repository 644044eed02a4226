#pragma once
// Engine initialisation in two halves around the graphics device, the start-up waits
// for a debugger, the engine's clean-up with its ordered object tear-down, and the
// reset after a scene that replaced all others.
#include <cstdint>
#include "Runtime/Utilities/SlotTable.h"

class Object;

void GiveChanceToAttachNativeDebugger();
void GiveChanceToAttachManagedDebugger();

bool InitializeEngineNoGraphics();
bool InitializeEngineGraphics();
bool IsEngineGraphicsInitialized();
void CleanupEngine();
void CleanupAllObjects();
bool CleanupEngineGraphics();
void ResetEngineStateAfterLevelLoad();

// Steps of subsystems above the player, installed by their owners when they start.
// The render buffer manager, made with the graphics half and released with the engine.
struct RenderBufferManagerSteps
{
    void (*create)() = nullptr;
    void (*destroy)() = nullptr;
    void (*releaseAllTemporaries)() = nullptr;
    // Destroys the temporary render textures and buffers unused for more than `frames` frames.
    void (*garbageCollect)(int32_t frames) = nullptr;
};
extern Slot<const RenderBufferManagerSteps> gRenderBufferManagerSteps;
inline const RenderBufferManagerSteps& GetRenderBufferManagerSteps() { return InstalledTableOrEmpty(gRenderBufferManagerSteps); }
// The quality settings' current level applied after a level load.
extern Slot<void()> gApplyCurrentQualityLevel;
// Text rendering's clean-up at object tear-down.
extern Slot<void()> gCleanupTextRendering;
// Physics after-load and particle reset after a level load (renderers reset through their scene).
extern Slot<void()> gPhysicsAfterLevelLoad;

// Forgets the already-waited flags (tests).
void ResetDebuggerWaitsForTests();
