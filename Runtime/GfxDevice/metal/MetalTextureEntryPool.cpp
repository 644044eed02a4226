#include "Runtime/GfxDevice/metal/MetalTextureEntryPool.h"
#include <new>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

struct MetalTextureEntryPool::Block
{
    alignas(MetalTextureEntry) unsigned char storage[kEntriesPerBlock][sizeof(MetalTextureEntry)];
    Block* next = nullptr;
    uint8_t firstFree = 0;
    uint8_t freeCount = kEntriesPerBlock;

    Block()
    {
        // A free entry's first byte is the index of the next free one.
        for (int32_t i = 0; i < kEntriesPerBlock; ++i)
            storage[i][0] = uint8_t(i + 1);
    }
    MetalTextureEntry* At(uint8_t index) { return reinterpret_cast<MetalTextureEntry*>(storage[index]); }
    bool Holds(const MetalTextureEntry* entry) const
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(entry);
        return bytes >= storage[0] && bytes < storage[0] + sizeof(storage);
    }
};

MetalTextureEntryPool::~MetalTextureEntryPool()
{
    // Entries still taken belong to a device that outlived the run-time; their textures leak
    // rather than being released after the framework is gone.
    while (m_First != nullptr)
    {
        Block* next = m_First->next;
        VX_DELETE(m_First, kMemGfxDevice);
        m_First = next;
    }
}

MetalTextureEntry* MetalTextureEntryPool::Allocate()
{
    Block* block = m_Current != nullptr && m_Current->freeCount != 0 ? m_Current : nullptr;
    for (Block* b = m_First; block == nullptr && b != nullptr; b = b->next)
        if (b->freeCount != 0)
            block = b;
    if (block == nullptr)
    {
        block = VX_NEW(Block, kMemGfxDevice);
        Block** end = &m_First;
        while (*end != nullptr)
            end = &(*end)->next;
        *end = block;
    }
    m_Current = block;
    const uint8_t index = block->firstFree;
    block->firstFree = block->storage[index][0];
    --block->freeCount;
    return new (block->At(index)) MetalTextureEntry();
}

MetalTextureEntryPool::Block* MetalTextureEntryPool::FindBlock(const MetalTextureEntry* entry) const
{
    if (m_Current != nullptr && m_Current->Holds(entry))
        return m_Current;
    for (Block* b = m_First; b != nullptr; b = b->next)
        if (b->Holds(entry))
            return b;
    return nullptr;
}

void MetalTextureEntryPool::Free(MetalTextureEntry* entry)
{
    Block* block = entry != nullptr ? FindBlock(entry) : nullptr;
    if (block == nullptr)
        return;
    entry->~MetalTextureEntry();
    const uint8_t index = uint8_t((reinterpret_cast<unsigned char*>(entry) - block->storage[0]) / sizeof(MetalTextureEntry));
    block->storage[index][0] = block->firstFree;
    block->firstFree = index;
    ++block->freeCount;
}

int32_t MetalTextureEntryPool::BlockCount() const
{
    int32_t count = 0;
    for (Block* b = m_First; b != nullptr; b = b->next)
        ++count;
    return count;
}

int32_t MetalTextureEntryPool::FreeCount() const
{
    int32_t count = 0;
    for (Block* b = m_First; b != nullptr; b = b->next)
        count += b->freeCount;
    return count;
}

namespace
{
MetalTextureEntryPool* s_Pool = nullptr;
void MakePool(void*)
{
    if (s_Pool == nullptr)
        s_Pool = VX_NEW(MetalTextureEntryPool, kMemGfxDevice);
}
void FreePool(void*)
{
    if (s_Pool != nullptr)
        VX_DELETE(s_Pool, kMemGfxDevice);
    s_Pool = nullptr;
}
RuntimeInitCleanupNode s_MetalTextureEntryPoolNode;
} // namespace
REGISTER_RUNTIME_INIT_CLEANUP(s_MetalTextureEntryPoolNode, &MakePool, &FreePool, 0, nullptr);

MetalTextureEntryPool& GetMetalTextureEntryPool()
{
    // Tests that run without the run-time start make it on first use.
    MakePool(nullptr);
    return *s_Pool;
}
