#pragma once
// Engine initialisation in two halves around the graphics device, the start-up waits
// for a debugger, the engine's clean-up with its ordered object tear-down, and the
// reset after a scene that replaced all others.
#include <cstdint>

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

// Services of subsystems not in this build, filled by their owners when they start.
struct EngineLifecycleServices
{
    // Render buffers, quality settings.
    void (*createRenderBufferManager)() = nullptr;
    void (*destroyRenderBufferManager)() = nullptr;
    void (*releaseAllRenderBufferTemporaries)() = nullptr;
    void (*applyCurrentQualityLevel)() = nullptr;
    // Text rendering's clean-up at object tear-down.
    void (*cleanupTextRendering)() = nullptr;
    // Physics after-load, renderer and particle reset after a level load.
    void (*physicsAfterLevelLoad)() = nullptr;
    void (*renderersAfterLevelLoad)() = nullptr;
};
EngineLifecycleServices& GetEngineLifecycleServices();

// Forgets the already-waited flags (tests).
void ResetDebuggerWaitsForTests();
