#pragma once
// The settings block of one force field, shared by reference count between the component and
// the particle updates that read it, copied on write; and the list of live force fields.
#include <atomic>
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/Utilities/DynamicArray.h"

class ForceFieldParameters
{
public:
    static constexpr int kLeadingSettings = 7;
    static constexpr int kLeadingCurves = 7;
    static constexpr int kTrailingCurves = 2;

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
    int32_t settings[kLeadingSettings]; // [0] becomes the kind of the per-update record
    MinMaxCurve curves[kLeadingCurves];
    int32_t lastSetting;
    int32_t vectorField; // instance ID of a Texture3D, 0 for none
    MinMaxCurve trailingCurves[kTrailingCurves];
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
