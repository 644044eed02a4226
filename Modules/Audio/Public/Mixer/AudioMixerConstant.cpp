#include "Modules/Audio/Public/Mixer/AudioMixerConstant.h"
#include <algorithm>
#include <cstring>
#include <new>
#include "Modules/Audio/Public/Mixer/AudioMixerConstantTransfer.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace host::audio::memory
{
void* HeapAllocator::Allocate(size_t size, size_t alignment)
{
    alignment = std::max(alignment, alignof(BlockLink));
    // The link sits right before the block, in the first whole alignment steps that hold it.
    const size_t offset = (sizeof(BlockLink) + alignment - 1) / alignment * alignment;
    char* start = static_cast<char*>(MemAllocAligned(offset + size, alignment, m_Label, kAllocateOptionsNone, __FILE__, __LINE__));
    if (!start)
        return nullptr;
    BlockLink* link = reinterpret_cast<BlockLink*>(start + offset) - 1;
    Mutex::AutoLock lock(m_Lock);
    *link = BlockLink{&m_Blocks, m_Blocks.next, offset};
    m_Blocks.next->previous = link;
    m_Blocks.next = link;
    return start + offset;
}

void HeapAllocator::Deallocate(void* pointer)
{
    if (!pointer)
        return;
    BlockLink* link = static_cast<BlockLink*>(pointer) - 1;
    {
        Mutex::AutoLock lock(m_Lock);
        link->previous->next = link->next;
        link->next->previous = link->previous;
    }
    MemFree(static_cast<char*>(pointer) - link->offset, m_Label);
}
} // namespace host::audio::memory

namespace mixerconstant
{
namespace
{
template <class T>
void Free(OffsetPtr<T>& pointer, audio::memory::HeapAllocator& allocator)
{
    allocator.Deallocate(pointer.Get());
    pointer.Set(nullptr);
}
} // namespace

void FreeArray(void* pointer, audio::memory::HeapAllocator& allocator) { allocator.Deallocate(pointer); }

void ClearConstant(AudioMixerConstant& c, audio::memory::HeapAllocator& allocator)
{
    // Effects and snapshots own arrays of their own; the element arrays are sized by the
    // larger of their shared counts' arrays, and only the array's own count is trusted here.
    if (EffectConstant* effects = c.effects.Get())
        for (uint32_t i = 0; i < c.effectCount; ++i)
            Free(effects[i].parameterIndices, allocator);
    if (SnapshotConstant* snapshots = c.snapshots.Get())
        for (uint32_t i = 0; i < c.snapshotCount; ++i)
        {
            Free(snapshots[i].values, allocator);
            Free(snapshots[i].transitionTypes, allocator);
            Free(snapshots[i].transitionIndices, allocator);
        }
    Free(c.groups, allocator);
    Free(c.groupGUIDs, allocator);
    Free(c.effects, allocator);
    Free(c.effectGUIDs, allocator);
    Free(c.snapshots, allocator);
    Free(c.snapshotGUIDs, allocator);
    Free(c.groupNameBuffer, allocator);
    Free(c.snapshotNameBuffer, allocator);
    Free(c.pluginEffectNameBuffer, allocator);
    Free(c.exposedParameterNames, allocator);
    Free(c.exposedParameterIndices, allocator);
    c.groupCount = c.effectCount = c.numSideChainBuffers = c.snapshotCount = 0;
    c.groupNameBufferSize = c.snapshotNameBufferSize = c.pluginEffectNameBufferSize = c.exposedCount = 0;
}
} // namespace mixerconstant

AudioMixerConstant* CreateAudioMixerConstant(audio::memory::HeapAllocator& allocator)
{
    return new (allocator.Allocate(sizeof(AudioMixerConstant), 8)) AudioMixerConstant();
}

void DestroyAudioMixerConstant(AudioMixerConstant* constant, audio::memory::HeapAllocator& allocator)
{
    if (!constant)
        return;
    mixerconstant::ClearConstant(*constant, allocator);
    constant->~AudioMixerConstant();
    allocator.Deallocate(constant);
}

const char* GetNthName(const char* buffer, uint32_t size, uint32_t k)
{
    if (!buffer)
        return nullptr;
    uint32_t start = 0;
    for (uint32_t n = 0; start < size; ++n)
    {
        const void* end = std::memchr(buffer + start, 0, size - start);
        if (!end)
            return nullptr; // an unterminated last name is not a name
        if (n == k)
            return buffer + start;
        start = uint32_t(static_cast<const char*>(end) - buffer) + 1;
    }
    return nullptr;
}
