#pragma once
// Slots through which the player reaches engine subsystems that are not in this build
// (audio, playables, XR, screen manager, cameras, canvases, shaders, textures). Each
// owner fills its entries when it starts; a null entry does nothing and answers neutral.
#include <cstdint>

struct EngineMessage;

struct PlayerEngineServices
{
    // Audio module.
    void (*audioSetPause)(bool paused) = nullptr;
    void (*audioOnPlayerQuit)() = nullptr;
    // Playables.
    void (*playablesSetPaused)(bool paused) = nullptr;
    // XR device: pause veto (current, new), pause notification, presents itself, loads the first scene.
    bool (*xrAllowPauseChange)(int32_t current, int32_t next) = nullptr;
    void (*xrSetPaused)(bool paused) = nullptr;
    bool (*xrPresentFrame)() = nullptr;
    bool (*xrLoadsFirstScene)() = nullptr;
    void (*xrLoadFirstScene)() = nullptr;
    // Screen manager (reason bits: 1 pause, 4 focus).
    bool (*screenManagerExists)() = nullptr;
    void (*screenSetShowCursor)(bool show) = nullptr;
    void (*screenSetCursorInsideWindow)(bool inside) = nullptr;
    void (*screenSetLockCursor)(int32_t mode) = nullptr;
    void (*screenSetAllowCursorLock)(bool allow, int32_t reason) = nullptr;
    void (*screenProcessMouseInWindow)() = nullptr;
    void (*screenUpdateResolution)() = nullptr;
    void (*screenSetActiveDisplay)(int32_t display) = nullptr;
    bool (*screenIsStereoscopic)() = nullptr;
    void (*createScreenManager)() = nullptr;
    void (*destroyScreenManager)() = nullptr;
    // Cameras and renderers.
    void (*renderOffscreenCameras)() = nullptr;
    void (*renderCameras)(int32_t display) = nullptr;
    void (*prepareMotionVectors)() = nullptr;
    void (*rendererNotifyInvisible)() = nullptr;
    void (*rendererClearIntermediate)() = nullptr;
    void (*perCameraClearIntermediate)() = nullptr;
    void (*updateAllRenderers)() = nullptr;
    bool (*isScriptableRenderPipelineActive)() = nullptr;
    // Textures and render buffers.
    void (*setActiveRenderTextureBackBuffer)() = nullptr;
    void (*asyncUploadTimeSlicedUpdate)() = nullptr;
    void (*updateTextureStreaming)() = nullptr;
    void (*renderBufferGarbageCollect)(int32_t frames) = nullptr;
    void (*updateCustomRenderTextures)(int32_t frame) = nullptr;
    void (*drawStartupSplash)() = nullptr;
    // Shaders.
    const char* (*checkGPUSupported)() = nullptr;
    void (*setShaderTimeValues)(float time) = nullptr;
    void (*handleShaderErrors)() = nullptr;
    // Sends an engine message (with a boolean argument when hasArgument) to every active game object.
    void (*sendMessageToEveryone)(const EngineMessage& message, bool hasArgument, bool argument) = nullptr;
    // Whether a text field holds the keyboard input now.
    bool (*textFieldInputFocused)() = nullptr;
    // Graphics jobs.
    void (*flushGfxJobsAtSyncPoint)(int32_t syncPoint) = nullptr;
};

PlayerEngineServices& GetPlayerEngineServices();

// The hooks of the player loop that single subsystems install (canvas, IMGUI, XR, text).
struct PlayerLoopHooks
{
    void (*canvasUpdate1)() = nullptr;
    void (*canvasUpdate2)() = nullptr;
    void (*canvasGeometry1)() = nullptr;
    void (*canvasGeometry2)() = nullptr;
    void (*afterCamerasPerDisplay)(int32_t display) = nullptr;
    void (*overlayPerDisplay)(int32_t display) = nullptr;
    void (*frameStarted1)() = nullptr;
    void (*frameStarted2)() = nullptr;
    void (*frameStarted3)() = nullptr;
    void (*beforeRender)() = nullptr;
    void (*frameComplete)() = nullptr;
    void (*postPresent)() = nullptr;
    void (*cleanupCachedData)() = nullptr;
};

PlayerLoopHooks& GetPlayerLoopHooks();
