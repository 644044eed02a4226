#pragma once
// Sampling a clip's curves at a time into a clip output (one float per curve), and moving
// those floats into value arrays through the clip's index maps.
#include <cstdint>
#include "Runtime/Animation/Evaluation/ClipMuscleConstant.h"
#include "Runtime/Animation/Evaluation/ControllerConstant.h"
#include "Runtime/Animation/Evaluation/ValueArrayOperations.h"

// One clip's walk state: the streamed curves' current cubic segments and the stream cursor.
struct ClipMemory
{
    // Five floats per streamed curve (segment start, c0..c3), each kind for all curves together:
    // the starts of every curve, then every c0, ...
    float* m_SegmentCache = nullptr;
    uint32_t m_StreamedCount = 0;
    float m_CachedTime = -INFINITY;
    int32_t m_Cursor = 0; // byte offset of the next unread frame
    uint32_t m_ConstantCount = 0;
};

struct ClipOutput
{
    float* m_Values = nullptr;
    uint32_t m_Count = 0;
};

// The index maps of one clip of an animation set: per value of each type the clip curve
// that animates it, or -1.
struct ClipBindings
{
    const int16_t* m_PositionIndex = nullptr;
    const int16_t* m_QuaternionIndex = nullptr;
    const int16_t* m_QuaternionEulerIndex = nullptr; // three curves in degrees
    const int16_t* m_QuaternionRotationOrder = nullptr;
    const int16_t* m_ScaleIndex = nullptr;
    const int16_t* m_FloatIndex = nullptr;
    const int16_t* m_IntIndex = nullptr;
    const uint16_t* m_IntIsObjectReference = nullptr;
    const int32_t* m_ObjectReferences = nullptr; // instance IDs
    uint32_t m_ObjectReferenceCount = 0;
};

// The byte stride of an object curve's value in the binding's table of instance IDs.
constexpr int32_t kClipObjectReferenceStride = 4;
// The instance ID an object curve's sampled value names.
int32_t ObjectReferenceOf(const ClipBindings& bindings, float value, int32_t objectReferenceStride);

// The frames of one streamed curve whose every segment holds its value: frame times and values
// in stream order. False when a segment of the curve is not held or the stream is damaged.
bool StreamedStepKeys(const StreamedClip& streamed, uint32_t curve, dynamic_array<float>& times, dynamic_array<float>& values);

Clip* CreateClip(RuntimeBaseAllocator& allocator);
void DestroyClip(Clip* clip, RuntimeBaseAllocator& allocator);
ClipMemory* CreateClipMemory(const Clip& clip, RuntimeBaseAllocator& allocator);
ClipMemory* CreateClipMemoryForCount(const Clip& clip, uint32_t curveCount, RuntimeBaseAllocator& allocator);
void DestroyClipMemory(ClipMemory* memory, RuntimeBaseAllocator& allocator);
void InitConstantCurves(ConstantClip& constants, uint32_t curveCount, RuntimeBaseAllocator& allocator);
ClipOutput* CreateClipOutput(const Clip& clip, RuntimeBaseAllocator& allocator);
void ClearClipOutput(ClipOutput& output, uint32_t count);
void DestroyClipOutput(ClipOutput* output, RuntimeBaseAllocator& allocator);

// Streamed curves first, then dense, then constant. The clip must have passed
// ValidateClipMuscleConstant.
void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output);
// Dense curves [first, first + count) at `time`, the bits EvaluateClip gives them.
void EvaluateDenseCurves(const DenseClip& dense, float time, uint32_t first, uint32_t count, float* output);
// The dense curve float value 0 reads when float value i reads curve map[0] + i for each of
// `count` values and all of them lie among the clip's dense curves; -1 otherwise.
int32_t DenseFloatRunStart(const Clip& clip, const int16_t* map, uint32_t count);

// Values the clip does not animate take the defaults and the default-written flag.
void ValuesFromClip(const ValueArray& defaults, const ClipOutput& output, const ClipBindings& bindings, int32_t objectReferenceStride, ValueArray& values,
                    ValueArrayMask& written, bool defaultWritten, const ValueArrayMask* bindingMask);
void FloatValuesFromClip(const ValueArray& defaults, const ClipOutput& output, const ClipBindings& bindings, ValueArray& values, ValueArrayMask& written,
                         bool defaultWritten, const ValueArrayMask* bindingMask);
// ValuesFromClip for one position, rotation and scale slot each; -1 skips that kind.
void RootValuesFromClip(int32_t positionSlot, int32_t rotationSlot, int32_t scaleSlot, const ValueArray& defaults, const ClipOutput& output,
                        const ClipBindings& bindings, ValueArray& values, ValueArrayMask& written, bool defaultWritten);
// Start, stop and reference values of the animated positions, rotations, scales and floats.
void ClipStartStopValues(const ClipMuscleConstant& constant, const ClipBindings& bindings, const ValueArrayMask& bindingMask, ValueArray& start, ValueArray& stop,
                         ValueArray& reference);
void ClipStartStopFloats(const ClipMuscleConstant& constant, const ClipBindings& bindings, const ValueArrayMask& bindingMask, ValueArray& start, ValueArray& stop,
                         ValueArray& reference);
// The start, stop and reference transforms of one position, rotation and scale slot; a kind that
// is skipped (-1), masked out or not animated is the identity in all three.
void ClipRootStartStop(int32_t positionSlot, int32_t rotationSlot, int32_t scaleSlot, const ClipMuscleConstant& constant, const ClipBindings& bindings,
                       const ValueArrayMask& bindingMask, xform& start, xform& stop, xform& reference);
// The root transform a generic clip moves through its ordinary curves, from two samples and the
// clip's start and stop values; an unbound kind is zero translation or the identity rotation.
void FillGenericRootValues(int32_t positionSlot, int32_t rotationSlot, const ClipMuscleConstant& constant, const ClipOutput& first, const ClipOutput& second,
                           const ClipBindings& bindings, GenericRootValues& output);
