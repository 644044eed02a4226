#pragma once
// The settings block of one force field, shared by reference count between the component and
// the particle updates that read it, copied on write; and the list of live force fields.
#include <atomic>
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/Utilities/DynamicArray.h"

enum ForceFieldShape : int32_t
{
    kForceFieldSphere = 0,
    kForceFieldHemisphere = 1,
    kForceFieldCylinder = 2,
    kForceFieldBox = 3,
};

class ForceFieldParameters
{
public:
    // Reference count 1, held by the creator.
    static ForceFieldParameters* Create(MemLabelId label);
    // This block when its count is 1; otherwise a deep copy with count 1, the old block's
    // count dropped by one.
    static ForceFieldParameters* Unshare(ForceFieldParameters* block);
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one destroys and frees the block.
    static void Release(ForceFieldParameters* block);

    MemLabelId label;
    std::atomic<int32_t> refCount;
    int32_t shape; // ForceFieldShape in the low 16 bits
    float startRange, endRange;
    float length;                // cylinders: along local y, centred
    float gravityFocus;          // 0 at the start range, 1 at the end range
    float rotationRandomness[2]; // about local x, about local z; 1 tilts up to half a turn
    MinMaxCurve directionX, directionY, directionZ;
    MinMaxCurve gravity;
    MinMaxCurve rotationSpeed, rotationAttraction;
    MinMaxCurve drag;
    bool multiplyDragByParticleSize, multiplyDragByParticleVelocity;
    int32_t vectorField; // instance ID of a Texture3D, 0 for none
    MinMaxCurve vectorFieldSpeed, vectorFieldAttraction;
    // Texels of mip 0 of the texture named by cachedVectorField, x fastest.
    int32_t cachedVectorField;
    dynamic_array<ColorRGBAf> samples;
    int32_t width, height, depth;

private:
    explicit ForceFieldParameters(MemLabelId memoryLabel);
    ForceFieldParameters(const ForceFieldParameters& source);
};

class ParticleSystemForceField;
typedef dynamic_array<ParticleSystemForceField*> ForceFieldList;
void CreateForceFieldList();
void DestroyForceFieldList();
// Null outside the particle subsystem's life.
ForceFieldList* GetForceFieldList();
