#pragma once
// The process-wide pool the Metal device's texture entries come from: blocks of 255 entries
// whose free ones are chained by 8-bit indices. Not locked: texture work runs on the thread
// that owns the device.
#include <cstdint>
#include "Runtime/GfxDevice/metal/MetalTextureBindings.h"

class MetalTextureEntryPool
{
public:
    enum
    {
        kEntriesPerBlock = 255,
    };
    MetalTextureEntryPool() = default;
    ~MetalTextureEntryPool();
    MetalTextureEntryPool(const MetalTextureEntryPool&) = delete;
    MetalTextureEntryPool& operator=(const MetalTextureEntryPool&) = delete;

    // A new entry: both textures null, every other field 0.
    MetalTextureEntry* Allocate();
    void Free(MetalTextureEntry* entry);
    int32_t BlockCount() const;
    int32_t FreeCount() const;

private:
    struct Block;
    Block* FindBlock(const MetalTextureEntry* entry) const;
    Block* m_First = nullptr;
    Block* m_Current = nullptr;
};

MetalTextureEntryPool& GetMetalTextureEntryPool();
