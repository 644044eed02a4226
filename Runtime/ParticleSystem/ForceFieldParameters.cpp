#include "Runtime/ParticleSystem/ForceFieldParameters.h"
#include <algorithm>
#include <new>
#include "Runtime/Memory/MemoryMacros.h"

ForceFieldParameters::ForceFieldParameters(MemLabelId memoryLabel)
    : label(memoryLabel), refCount(1), settings{}, curves{MinMaxCurve(memoryLabel), MinMaxCurve(memoryLabel), MinMaxCurve(memoryLabel), MinMaxCurve(memoryLabel),
                                                          MinMaxCurve(memoryLabel), MinMaxCurve(memoryLabel), MinMaxCurve(memoryLabel)},
      lastSetting(0), vectorField(0), trailingCurves{MinMaxCurve(memoryLabel), MinMaxCurve(memoryLabel)}, cachedVectorField(0), samples(memoryLabel), width(0),
      height(0), depth(0)
{
}

ForceFieldParameters::ForceFieldParameters(const ForceFieldParameters& source)
    : label(source.label), refCount(1),
      curves{source.curves[0], source.curves[1], source.curves[2], source.curves[3], source.curves[4], source.curves[5], source.curves[6]},
      lastSetting(source.lastSetting), vectorField(source.vectorField), trailingCurves{source.trailingCurves[0], source.trailingCurves[1]}, cachedVectorField(source.cachedVectorField),
      samples(source.samples.get_memory_label()), width(source.width), height(source.height), depth(source.depth)
{
    std::copy(source.settings, source.settings + kLeadingSettings, settings);
    samples.assign(source.samples.begin(), source.samples.end());
}

ForceFieldParameters* ForceFieldParameters::Create(MemLabelId label)
{
    return new (VX_MALLOC_ALIGNED(label, sizeof(ForceFieldParameters), 16)) ForceFieldParameters(label);
}

ForceFieldParameters* ForceFieldParameters::Unshare(ForceFieldParameters* block)
{
    if (block->refCount.load(std::memory_order_acquire) == 1)
        return block;
    ForceFieldParameters* copy = new (VX_MALLOC_ALIGNED(block->label, sizeof(ForceFieldParameters), 16)) ForceFieldParameters(*block);
    Release(block);
    return copy;
}

void ForceFieldParameters::Release(ForceFieldParameters* block)
{
    if (block->refCount.fetch_sub(1, std::memory_order_release) != 1)
        return;
    std::atomic_thread_fence(std::memory_order_acquire);
    const MemLabelId label = block->label;
    // Members go in reverse: the samples, then the curves from the last to the first.
    block->~ForceFieldParameters();
    VX_FREE(label, block);
}

namespace
{
ForceFieldList* gForceFields = nullptr;
}

void CreateForceFieldList()
{
    if (gForceFields == nullptr)
        gForceFields = VX_NEW(ForceFieldList, kMemParticles, kMemParticles);
}

void DestroyForceFieldList()
{
    if (gForceFields != nullptr)
        VX_DELETE(gForceFields, kMemParticles);
    gForceFields = nullptr;
}

ForceFieldList* GetForceFieldList() { return gForceFields; }
