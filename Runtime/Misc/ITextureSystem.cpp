#include "Runtime/Misc/ITextureSystem.h"

Slot<void(bool force)> gUpdateCustomRenderTextures("UpdateCustomRenderTextures");
Slot<ITextureStreaming> gTextureStreaming("ITextureStreaming");
