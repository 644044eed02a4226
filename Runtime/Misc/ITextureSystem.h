#pragma once
// The GPU side of textures as the player reaches it: uploads, streaming, render textures
// and their buffers, and the start-up splash. The texture module installs it; without it
// the player skips that work.
#include <cstdint>
#include "Runtime/Utilities/Slot.h"

class ITextureSystem
{
public:
    virtual ~ITextureSystem() = default;

    // Makes the back buffer the active render target again.
    virtual void ActivateBackBuffer() = 0;
    virtual void UpdateStreaming() = 0;
    // Destroys the temporary render textures and buffers unused for `frames` frames.
    virtual void GarbageCollectRenderBuffers(int32_t frames) = 0;
    virtual void UpdateCustomRenderTextures(int32_t frame) = 0;
    // Draws the start-up splash screen while it shows.
    virtual void DrawStartupSplash() = 0;
};

extern Slot<ITextureSystem> gTextureSystem;
// Asynchronous texture and mesh uploads with the quality level's time slice; the upload
// manager installs it.
extern Slot<void()> gAsyncUploadTimeSlicedUpdate;
