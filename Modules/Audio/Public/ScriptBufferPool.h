#pragma once
// The managed float array through which the mixer thread hands samples to script filters:
// one per audio manager, sized to one DSP buffer of the widest channel layout so the mixer
// thread never allocates.
#include <cstdint>
#include <mutex>
#include "Runtime/Scripting/ScriptingTypes.h"

class ScriptBufferPool
{
public:
    ScriptBufferPool() { Reinitialize(); }
    ~ScriptBufferPool();
    ScriptBufferPool(const ScriptBufferPool&) = delete;
    ScriptBufferPool& operator=(const ScriptBufferPool&) = delete;

    // Re-sizes the array to the kit's current buffer length and channel counts.
    void Reinitialize();
    // With the filter lock held: the array with its length set to `count`, or null when the
    // count exceeds the capacity (or no array exists).
    ScriptingArrayPtr SizeFilterArray(uint32_t count);
    int32_t GetFilterCapacity() const { return m_FilterCapacity; }
    std::mutex& GetFilterLock() { return m_FilterLock; }

private:
    ScriptingGCHandle m_FilterArray;
    int32_t m_FilterCapacity = 0;
    std::mutex m_FilterLock;
};
