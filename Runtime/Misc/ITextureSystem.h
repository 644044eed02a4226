#pragma once
// The GPU side of textures as the player reaches it: streaming and custom render
// textures. Their owners install them; without them the player skips that work.
#include <cstdint>
#include "Runtime/Utilities/Slot.h"

// The custom render texture manager's step; without `force` it runs once per frame.
extern Slot<void(bool force)> gUpdateCustomRenderTextures;
class Texture2D;

// The texture mipmap streaming manager, in one slot it fills while it exists: the quality
// settings push their streaming values into it, textures join its registry after loading and
// leave it before they are destroyed, and the player runs its per-frame update. A fake
// overrides what its test needs; the rest does nothing.
class ITextureStreaming
{
public:
    virtual ~ITextureStreaming() = default;
    virtual void SetActive(bool) {}
    virtual void SetMemoryBudget(uint64_t) {}
    virtual int32_t GetRenderersPerFrame() { return 0; }
    virtual void SetRenderersPerFrame(int32_t) {}
    virtual void AddTexture(Texture2D&) {}
    virtual void RemoveTexture(Texture2D&) {}
    // How many top mips a streamed texture leaves out when it loads (0 while streaming is off);
    // read on the loading thread.
    virtual int32_t GetLoadReduction() const { return 0; }
    virtual void Update() {}
};
extern Slot<ITextureStreaming> gTextureStreaming;
