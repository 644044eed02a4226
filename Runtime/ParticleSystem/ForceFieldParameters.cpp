#include "Runtime/ParticleSystem/ForceFieldParameters.h"
#include <algorithm>
#include <new>
#include "Runtime/Memory/MemoryMacros.h"

ForceFieldParameters::ForceFieldParameters(MemLabelId memoryLabel)
    : label(memoryLabel), refCount(1), shape(kForceFieldSphere), startRange(0), endRange(1), length(1), gravityFocus(0), rotationRandomness{0, 0},
      directionX(memoryLabel), directionY(memoryLabel), directionZ(memoryLabel), gravity(memoryLabel), rotationSpeed(memoryLabel),
      rotationAttraction(memoryLabel), drag(memoryLabel), multiplyDragByParticleSize(true), multiplyDragByParticleVelocity(true), vectorField(0),
      vectorFieldSpeed(memoryLabel), vectorFieldAttraction(memoryLabel), cachedVectorField(0), samples(memoryLabel), width(0), height(0), depth(0)
{
    for (MinMaxCurve* curve : {&directionX, &directionY, &directionZ, &gravity, &rotationSpeed, &rotationAttraction, &drag, &vectorFieldSpeed,
                               &vectorFieldAttraction})
        curve->Reset(kMinMaxCurveScalar, 0.0f);
}

ForceFieldParameters::ForceFieldParameters(const ForceFieldParameters& source)
    : label(source.label), refCount(1), shape(source.shape), startRange(source.startRange), endRange(source.endRange), length(source.length),
      gravityFocus(source.gravityFocus), rotationRandomness{source.rotationRandomness[0], source.rotationRandomness[1]}, directionX(source.directionX),
      directionY(source.directionY), directionZ(source.directionZ), gravity(source.gravity), rotationSpeed(source.rotationSpeed),
      rotationAttraction(source.rotationAttraction), drag(source.drag), multiplyDragByParticleSize(source.multiplyDragByParticleSize),
      multiplyDragByParticleVelocity(source.multiplyDragByParticleVelocity), vectorField(source.vectorField), vectorFieldSpeed(source.vectorFieldSpeed),
      vectorFieldAttraction(source.vectorFieldAttraction), cachedVectorField(source.cachedVectorField), samples(source.samples.get_memory_label()),
      width(source.width), height(source.height), depth(source.depth)
{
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
