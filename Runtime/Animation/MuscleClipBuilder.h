#pragma once
// Compiles an animation clip's keyframe curves into a muscle clip: each curve goes to the
// streamed, dense or constant store by its keys, the clip gets one binding per curve in store
// order, and the animator attributes get their curve indices.
#include <cstdint>
#include "Runtime/Animation/Evaluation/ClipMuscleConstant.h"
#include "Runtime/Animation/Evaluation/TessikAllocators.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Transform/GenericPropertyBinding.h"
#include "Runtime/Utilities/DynamicArray.h"

struct PPtrCurve;

enum MuscleClipBucketKind
{
    kStreamedBucket = 0,
    kDenseBucket = 1,
    kConstantBucket = 2,
    kDroppedCurve = 3,
};

struct MuscleClipBucket
{
    dynamic_array<const AnimationCurveVec3*> positions{kMemDynamicArray};
    dynamic_array<const AnimationCurveVec3*> eulers{kMemDynamicArray};
    dynamic_array<const AnimationCurveQuat*> rotations{kMemDynamicArray};
    dynamic_array<const AnimationCurveVec3*> scales{kMemDynamicArray};
    dynamic_array<const AnimationCurve*> floats{kMemDynamicArray};
    dynamic_array<const PPtrCurve*> objectReferences{kMemDynamicArray};
    uint32_t curveCount = 0;
    uint32_t keyCount = 0; // keys times components
    dynamic_array<GenericBinding> bindings{kMemDynamicArray};
};

struct MuscleClipBuilder
{
    int32_t muscleIndexArray[kAnimatorCurveCount];
    MuscleClipBucket buckets[3];
    uint64_t totalBindingCount = 0;
    uint64_t totalCurveCount = 0;
    bool hasMotion = false;
    float startTime;
    float stopTime;
    float sampleRate;
};

void InitMuscleClipBuilder(MuscleClipBuilder& builder);

// Each classifies the curve, adds it to its bucket with its binding, and answers the bucket
// (kDroppedCurve for a curve that is not added).
int AddPositionCurve(const AnimationCurveVec3& curve, const core::string& path, MuscleClipBuilder& builder, bool highQuality);
int AddEulerCurve(const AnimationCurveVec3& curve, const core::string& path, int32_t rotationOrder, MuscleClipBuilder& builder, bool highQuality);
int AddRotationCurve(const AnimationCurveQuat& curve, const core::string& path, MuscleClipBuilder& builder, bool highQuality);
int AddScaleCurve(const AnimationCurveVec3& curve, const core::string& path, MuscleClipBuilder& builder, bool highQuality);
int AddFloatCurve(const AnimationCurve& curve, const GenericBinding& binding, MuscleClipBuilder& builder, bool highQuality);
int AddPPtrCurve(const PPtrCurve& curve, const GenericBinding& binding, MuscleClipBuilder& builder);

// Fills the counts and the attribute index array; true when the clip has motion or any curve.
bool CountMuscleClipCurves(MuscleClipBuilder& builder);
// Replaces `bindings` and `objectTable` with the clip's; the constant and its stores come from
// `allocator`.
ClipMuscleConstant* BuildMuscleClip(const MuscleClipBuilder& builder, dynamic_array<GenericBinding>& bindings, dynamic_array<PPtr<Object>>& objectTable,
                                    RuntimeBaseAllocator& allocator);
