#pragma once
// The plain records a constraint is copied into each frame so that its solve runs on a
// worker without touching components, and the per-group batch the solve job fills.
#include <cstdint>
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/DynamicArray.h"

enum ConstraintKind : int32_t
{
    kConstraintPosition = 1,
    kConstraintRotation = 2,
    kConstraintScale = 3,
    kConstraintParent = 4,
    kConstraintAim = 6, // aim and look-at
};

enum ConstraintWorldUpType : int32_t
{
    kWorldUpScene = 0,
    kWorldUpObject = 1,
    kWorldUpObjectRotation = 2,
    kWorldUpVector = 3,
    kWorldUpNone = 4,
};

enum ConstraintChannel : int32_t
{
    kConstraintChannelPosition = 1,
    kConstraintChannelRotation = 2,
    kConstraintChannelScale = 4,
};

struct alignas(16) ConstraintJobData
{
    int32_t kind = 0;
    Vector3f translationAtRest{0, 0, 0};
    Vector3f rotationAtRest{0, 0, 0}; // Euler degrees
    Vector3f scaleAtRest{1, 1, 1};
    Vector3f translationOffset{0, 0, 0};
    Vector3f rotationOffset{0, 0, 0}; // Euler degrees
    Vector3f scaleOffset{1, 1, 1};
    float weight = 1.0f;
    // Bit 0 x, bit 1 y, bit 2 z: the axes the constraint drives.
    int32_t translationAxes = 0, rotationAxes = 0, scaleAxes = 0;
    Vector3f aimVector{0, 0, 1}, upVector{0, 1, 0}, worldUpVector{0, 1, 0};
    TransformAccess worldUpObject{nullptr, 0};
    int32_t worldUpType = kWorldUpScene;
    dynamic_array<TransformAccess> sources{kMemDynamicArray};
    dynamic_array<float> sourceWeights{kMemDynamicArray};
    dynamic_array<Vector3f> sourceTranslationOffsets{kMemDynamicArray};
    dynamic_array<Vector3f> sourceRotationOffsets{kMemDynamicArray}; // Euler degrees
    TransformAccess constrained{nullptr, 0};
};

struct ConstraintJobBatch
{
    JobRange ranges[kMaxJobRangeCount];
    int32_t rangeCount = 0;
    dynamic_array<ConstraintJobData> records{kMemDynamicArray};
    dynamic_array<TransformTRS> solvedLocal{kMemDynamicArray};
    dynamic_array<int32_t> solvedChannels{kMemDynamicArray};

    // Sizes the two result arrays to the records, each slot at the identity and no channel.
    void ResetResults();
};
