#include "Runtime/Misc/ITextureSystem.h"

Slot<void()> gAsyncUploadTimeSlicedUpdate("AsyncUploadTimeSlicedUpdate");
Slot<void(bool force)> gUpdateCustomRenderTextures("UpdateCustomRenderTextures");
Slot<void()> gUpdateTextureStreaming("UpdateTextureStreaming");
