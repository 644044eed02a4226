#pragma once
// Root motion from a compiled clip's samples at two times (the per-frame delta, the motion
// transform, the root relative to it and the feet of humanoid clips) with the clip settings
// applied, and the clip's human pose at one time.
#include <cstdint>
#include "Runtime/Animation/Evaluation/AnimationMath.h"
#include "Runtime/Animation/Evaluation/ClipMuscleConstant.h"
#include "Runtime/Animation/Evaluation/HumanPose.h"
#include "Runtime/Animation/Evaluation/MotionOutput.h"

// What the clip playable asks of one evaluation. Times are normalised: 0 at the clip's start,
// 1 at its stop.
struct ClipMuscleInput
{
    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
    float m_Speed = 1.0f;
    uint8_t m_Mirror = 0;
    float m_CycleOffset = 0.0f;
    uint8_t m_MotionAcrossCycles = 0;
    uint8_t m_RemoveStartOffset = 0;
};

// The motion a clip playable keeps from its last evaluation.
struct ClipMotionX
{
    xform m_MotionX;       // after cycle accumulation, mirroring and start-offset removal
    xform m_RootX;         // the body root relative to the motion
    xform m_CurrentMotion; // as derived from the clip
    xform m_StopMotion;
    xform m_StartMotion;
    uint8_t m_HasPosition = 0;
    uint8_t m_HasRotation = 0;
};

enum
{
    kMotionChannel = 0,
    kRootChannel = 7,
    kLeftFootGoalChannel = 14,
    kRightFootGoalChannel = 21,
};

// Seven channels from `first` read as a transform; an absent channel reads 0, the rotation's w 1.
xform GetXFormFromValues(const ClipMuscleConstant& constant, const float* values, int32_t first);
xform GetXFormFromDeltaStart(const ClipMuscleConstant& constant, int32_t first);
xform GetXFormFromDeltaStop(const ClipMuscleConstant& constant, int32_t first);
bool HasMotionCurves(const ClipMuscleConstant& constant);
bool HasRootCurves(const ClipMuscleConstant& constant);

// x carried over `cycles` loops of the clip, backwards for a negative speed or count.
xform ComputeCycleX(const xform& x, const xform& start, const xform& stop, int32_t cycles, float speed);
// The identity composed n times with x (translation and rotation only).
xform XFormPower(const xform& x, int32_t n);
// Applies the level and orientation offsets, then takes the reference's rotation, height or
// ground position as asked. `reference` may be `x` itself.
void AdjustMotionX(xform& x, const float4& level, const float4& orientation, const xform& reference, bool takeRotation, bool takeHeight, bool takeGround);
// The rotation about the vertical axis of the clip's orientation offset in degrees.
float4 OrientationOffsetY(float degrees);
// The part of a rotation about the vertical axis.
float4 YawOf(const float4& q);

// Resets both outputs, then fills them from the samples at the previous and current times
// (floats in curve order). `genericRoot` may be null.
void EvaluateClipMuscle(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* previousValues, const float* currentValues,
                        const GenericRootValues* genericRoot, MotionOutput& output, ClipMotionX& motion, bool humanoid, bool ignoreRootChannels);

// Root, goals, muscles, fingers and translation degrees of freedom from the channels; the rest
// of the pose is left as it was.
void GetHumanPoseFromValues(const ClipMuscleConstant& constant, const float* values, HumanPose& pose);
void GetHumanPoseFromDeltaStart(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose);
// The pose at the input's time with loop blending and mirroring, its root from `motion`, its
// goals in motion space.
void EvaluateClipHumanPose(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* values, const ClipMotionX& motion, HumanPose& pose);
