#pragma once
// The root motion of one evaluation node (delta, feet goals and their movement, motion
// transform) and its masked accumulation and blending.
#include "Runtime/Animation/Evaluation/AnimationMath.h"
#include "Runtime/Animation/Evaluation/HumanPose.h"

struct MotionOutput
{
    float m_DT = 0.0f;
    float4 m_DX;
    float4 m_DQ = kQuatIdentity;
    float m_GravityWeight = 0.0f;
    xform m_LeftFootX;
    xform m_RightFootX;
    xform m_LeftFootDeltaX;
    xform m_RightFootDeltaX;
    float m_GroundFollowWeight = 0.0f;
    float m_LeftFootSpeedT = 0.0f;
    float m_LeftFootSpeedQ = 0.0f;
    float m_RightFootSpeedT = 0.0f;
    float m_RightFootSpeedQ = 0.0f;
    xform m_MotionX;
};

void MotionOutputReset(MotionOutput& output);
void MotionOutputResetKeepWeights(MotionOutput& output);
void MotionOutputClear(MotionOutput& output, bool humanoid);
void MotionOutputCopy(MotionOutput& destination, const MotionOutput& source, bool humanoid, const HumanPoseMask& mask);
void MotionOutputAccumulate(MotionOutput& accumulator, const MotionOutput& source, bool humanoid, const HumanPoseMask& mask, float weight);
void MotionOutputAccumulateEnd(MotionOutput& accumulator, bool humanoid, const HumanPoseMask& mask, float weightSum);
void MotionOutputBlend(MotionOutput& destination, const MotionOutput& source, bool humanoid, const HumanPoseMask& mask, float t);

inline float4 GetDeltaPosition(const MotionOutput& output) { return output.m_DX; }
inline float4 GetDeltaRotation(const MotionOutput& output) { return output.m_DQ; }
inline xform GetDeltaX(const MotionOutput& output) { return xform{output.m_DX, output.m_DQ, kScaleOne}; }
inline void SetDeltaPosition(MotionOutput& output, const float4& position) { output.m_DX = position; }
inline void SetDeltaX(MotionOutput& output, const xform& x)
{
    output.m_DX = x.t;
    output.m_DQ = x.q;
}
float4 GetVelocity(const MotionOutput& output);
float4 GetAngularVelocity(const MotionOutput& output);
// The polynomial arc tangent the angular velocity uses.
float MotionAtan(float x);
