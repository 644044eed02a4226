#pragma once
// The written flags and blend weights beside a value array, their creation from a values
// constant, and the arithmetic with which animation nodes combine value arrays.
#include <cstdint>
#include "Runtime/Animation/Evaluation/ControllerConstant.h"

struct ValueArrayMask
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<bool> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<bool> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<bool> m_ScaleValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<bool> m_FloatValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<bool> m_IntValues;
    // Nonzero when every kind's flags lie back to back right after this header, in one run of
    // this many: whole-mask fills then take one store run.
    uint32_t m_RunCount = 0;
};

// Int weights come before float weights.
struct ValueArrayWeight
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<float> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<float> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<float> m_ScaleValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<float> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
};

// Each record and its arrays are one block of the allocator (alignment 64), freed at once.
// Positions (0, 0, 0, 0), quaternions identity, scales (1, 1, 1, 0), the rest 0.
ValueArray* CreateValueArray(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator);
ValueArray* CreateFloatValueArray(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator);
void DestroyValueArray(ValueArray* values, RuntimeBaseAllocator& allocator);
// Back to the values CreateValueArray gives, for a record kept from frame to frame.
void ValueArrayReset(ValueArray& values);
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, RuntimeBaseAllocator& allocator);
ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator);
void DestroyValueArrayWeight(ValueArrayWeight* weight, RuntimeBaseAllocator& allocator);

// `count` values of one type with IDs 0 and indices 0..count-1.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, RuntimeBaseAllocator& allocator);
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& constant, uint32_t count, RuntimeBaseAllocator& allocator);
void DestroyValueArrayConstant(ValueArrayConstant* constant, RuntimeBaseAllocator& allocator);
// -1 for a null or empty constant or an ID it lacks.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);

// ---- masks (counts are the destination's) ----
void ValueArrayMaskSetAll(ValueArrayMask& mask, bool value);
void ValueArrayMaskClear(ValueArrayMask& mask);
void ValueArrayMaskCopy(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskOr(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskAnd(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskInvert(ValueArrayMask& mask);
void ValueArrayMaskSetFloats(ValueArrayMask& mask);
void ValueArrayMaskClearFloats(ValueArrayMask& mask);
void ValueArrayMaskCopyFloats(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskOrFloats(const ValueArrayMask& source, ValueArrayMask& destination);
// Slot -1 leaves that kind alone.
void ValueArrayMaskSetSlots(int32_t position, int32_t quaternion, int32_t scale, ValueArrayMask& mask, bool value);
void ValueArrayMaskCopySlots(int32_t position, int32_t quaternion, int32_t scale, const ValueArrayMask& source, ValueArrayMask& destination);

// ---- copies ----
void ValueArrayCopy(const ValueArray& source, ValueArray& destination);
void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
void ValueArrayCopyFloats(const ValueArray& source, ValueArray& destination);
void ValueArrayCopyFloatsMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
void ValueArrayCopySlots(int32_t position, int32_t quaternion, int32_t scale, const ValueArray& source, ValueArray& destination);
// Values not written but bound take the defaults; afterwards the written flags are those
// values written or not bound (counts are the flags').
void ValueArrayFillUnwritten(const ValueArray& defaults, const ValueArrayMask& bound, ValueArray& values, ValueArrayMask& written);
// map[i] is the source value of destination value i (-1 for none); types must agree.
void ValueArrayCopyByMap(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant, ValueArray& destination,
                         const int32_t* map);
// map[i] is the destination value of source value i.
void ValueArrayCopyByReverseMap(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant,
                                ValueArray& destination, const int32_t* map);

// ---- blending ----
// One mixer input of weight w into the accumulator.
void ValueArrayBlendAdd(const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& accumulated, ValueArrayMask& accumulatedMask, ValueArrayWeight& weights,
                        float w);
void ValueArrayBlendAddFloats(const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& accumulated, ValueArrayMask& accumulatedMask,
                              ValueArrayWeight& weights, float w);
void ValueArrayBlendAddSlots(int32_t position, int32_t quaternion, int32_t scale, const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& accumulated,
                             ValueArrayMask& accumulatedMask, ValueArrayWeight& weights, float w);
// Completes an accumulation with the defaults' share of each missing weight (defaults may be null).
void ValueArrayBlendEnd(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& values);
void ValueArrayBlendEndFloats(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& values);
void ValueArrayBlendEndSlots(int32_t position, int32_t quaternion, int32_t scale, const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights,
                             ValueArray& values);
// A layer of weight w over the values below it (the output where written, else the base).
// ValueArrayTakeLayer is its full-weight overriding blend over an output that marks nothing
// written: the layer's values and marks taken whole (bools stay).
void ValueArrayTakeLayer(const ValueArray& layer, const ValueArrayMask& layerMask, ValueArray& output, ValueArrayMask& outputMask);
void ValueArrayLayerBlend(const ValueArray& base, const ValueArray& layer, const ValueArrayMask& layerMask, bool additive, ValueArray& output, ValueArrayMask& outputMask,
                          float w);
void ValueArrayLayerBlendFloats(const ValueArray& base, const ValueArray& layer, const ValueArrayMask& layerMask, bool additive, ValueArray& output,
                                ValueArrayMask& outputMask, float w);
void ValueArrayLayerBlendSlots(int32_t position, int32_t quaternion, int32_t scale, const ValueArray& base, const ValueArray& layer, const ValueArrayMask& layerMask,
                               bool additive, ValueArray& output, ValueArrayMask& outputMask, float w);
// Values made additive against a reference.
void ValueArraySub(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values);
void ValueArraySubFloats(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values);
void ValueArraySubSlots(int32_t position, int32_t quaternion, int32_t scale, const xform& reference, const ValueArrayMask& mask, ValueArray& values);
// The loop-pose correction at normalized time t.
void ValueArrayLoop(const ValueArray& start, const ValueArray& stop, const ValueArrayMask& mask, ValueArray& values, float t);
void ValueArrayLoopFloats(const ValueArray& start, const ValueArray& stop, const ValueArrayMask& mask, ValueArray& values, float t);
void ValueArrayLoopSlots(int32_t position, int32_t quaternion, int32_t scale, const xform& start, const xform& stop, const ValueArrayMask& mask, ValueArray& values,
                         float t);
