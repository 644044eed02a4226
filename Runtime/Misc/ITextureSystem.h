#pragma once
// The GPU side of textures as the player reaches it: uploads, streaming and custom render
// textures. Their owners install them; without them the player skips that work.
#include <cstdint>
#include "Runtime/Utilities/Slot.h"

// The custom render texture manager's step; without `force` it runs once per frame.
extern Slot<void(bool force)> gUpdateCustomRenderTextures;
// Asynchronous texture and mesh uploads with the quality level's time slice; the upload
// manager installs it.
extern Slot<void()> gAsyncUploadTimeSlicedUpdate;
// The texture mipmap streaming manager's per-frame update; its owner installs it.
extern Slot<void()> gUpdateTextureStreaming;
