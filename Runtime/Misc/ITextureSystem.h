#pragma once
// The GPU side of textures as the player reaches it: uploads, streaming, custom render
// textures and the start-up splash. The texture module installs it; without it
// the player skips that work.
#include <cstdint>
#include "Runtime/Utilities/Slot.h"

class ITextureSystem
{
public:
    virtual ~ITextureSystem() = default;

    virtual void UpdateStreaming() = 0;
    virtual void UpdateCustomRenderTextures(int32_t frame) = 0;
    // Draws the start-up splash screen while it shows.
    virtual void DrawStartupSplash() = 0;
};

extern Slot<ITextureSystem> gTextureSystem;
// Asynchronous texture and mesh uploads with the quality level's time slice; the upload
// manager installs it.
extern Slot<void()> gAsyncUploadTimeSlicedUpdate;
