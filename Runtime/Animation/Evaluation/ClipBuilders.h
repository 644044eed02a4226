#pragma once
// Builds a compiled clip's streamed set (the cubic segments of every curve merged into one
// time-ordered stream) and its dense set (every curve sampled at a fixed rate) from keyframe
// curves.
#include <cstddef>
#include <cstdint>
#include "Runtime/Animation/Evaluation/ClipMuscleConstant.h"
#include "Runtime/Animation/Evaluation/TessikAllocators.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Utilities/DynamicArray.h"

// One cubic segment of one curve, from its start time on.
struct StreamedKey
{
    float time;
    int32_t curveIndex;
    float coefficients[4]; // c0 t^3 + c1 t^2 + c2 t + c3
};
static_assert(sizeof(StreamedKey) == 24);

struct StreamedClipBuilder
{
    dynamic_array<StreamedKey> keys{kMemTempAlloc};
    uint32_t curveCount = 0;
};

StreamedClipBuilder* CreateStreamedBuilder(uint32_t curveCount, size_t keyCapacity);
void DestroyStreamedBuilder(StreamedClipBuilder* builder);
void AddStreamedFloatCurve(StreamedClipBuilder& builder, int32_t curveIndex, const AnimationCurve& curve);
void AddStreamedVectorCurve(StreamedClipBuilder& builder, int32_t firstCurveIndex, const AnimationCurveVec3& curve);
void AddStreamedQuaternionCurve(StreamedClipBuilder& builder, int32_t firstCurveIndex, const AnimationCurveQuat& curve);
// An integer-valued step curve (object references as table positions).
void AddStreamedStepCurve(StreamedClipBuilder& builder, int32_t curveIndex, const float* times, const float* values, size_t count);
void FinishStreamedClip(StreamedClipBuilder& builder, StreamedClip& out, RuntimeBaseAllocator& allocator);

void CreateDenseClip(DenseClip& out, uint32_t curveCount, RuntimeBaseAllocator& allocator, float beginTime, float stopTime, float sampleRate);
void AddDenseFloatCurve(DenseClip& dense, int32_t curveIndex, AnimationCurve& curve);
void AddDenseVectorCurve(DenseClip& dense, int32_t firstCurveIndex, AnimationCurveVec3& curve);
void AddDenseQuaternionCurve(DenseClip& dense, int32_t firstCurveIndex, AnimationCurveQuat& curve);
