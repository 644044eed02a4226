#include "Runtime/Animation/Evaluation/ClipMusclePrecompute.h"
#include <cmath>
#include "Runtime/Animation/Evaluation/ClipMuscleEvaluation.h"
#include "Runtime/Animation/Evaluation/ClipSampling.h"
#include "Runtime/Animation/Evaluation/TessikAllocators.h"

namespace
{
// Scratch sampling of one clip, released when it goes.
struct ClipSampler
{
    explicit ClipSampler(const Clip& c) : clip(c), memory(CreateClipMemory(c, allocator)) {}
    ~ClipSampler() { DestroyClipMemory(memory, allocator); }
    void Evaluate(float time, ClipOutput& output) { EvaluateClip(clip, time, *memory, output); }

    tessik::memory::HeapAllocator allocator{kMemTempAlloc};
    const Clip& clip;
    ClipMemory* memory;
};

struct ScopedClipOutput
{
    ScopedClipOutput(const Clip& clip, RuntimeBaseAllocator& a) : allocator(a), output(CreateClipOutput(clip, a)) {}
    ~ScopedClipOutput() { DestroyClipOutput(output, allocator); }
    RuntimeBaseAllocator& allocator;
    ClipOutput* output;
};

float SafeW(const float4& q) { return std::fabs(q.w) < 1e-6f ? 1e-6f : q.w; }
} // namespace

uint32_t GetClipCurveCount(const ClipMuscleConstant& constant)
{
    const Clip* clip = constant.m_Clip.Get();
    return clip ? GetClipCurveCount(*clip) : 0;
}

bool HasHumanCurves(const ClipMuscleConstant& constant)
{
    for (int32_t i = kLeftFootGoalChannel; i < int32_t(kAnimatorCurveCount); ++i)
        if (constant.m_IndexArray[i] != -1)
            return true;
    return false;
}

void ComputeClipDeltaValues(ClipMuscleConstant& constant, bool humanoid)
{
    const Clip* clip = constant.m_Clip.Get();
    if (!clip)
        return;
    ClipSampler sampler(*clip);
    ScopedClipOutput start(*clip, sampler.allocator), stop(*clip, sampler.allocator);
    sampler.Evaluate(constant.m_StartTime, *start.output);
    sampler.Evaluate(constant.m_StopTime, *stop.output);
    ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    for (uint32_t i = 0; i < constant.m_ValueArrayCount && deltas; ++i)
        deltas[i] = ValueDelta{start.output->m_Values[i], stop.output->m_Values[i]};
    constant.m_StartX = GetXFormFromValues(constant, start.output->m_Values, kRootChannel);
    constant.m_StopX = GetXFormFromValues(constant, stop.output->m_Values, kRootChannel);
    if (!humanoid)
        return;
    HumanPose startPose, stopPose;
    GetHumanPoseFromValues(constant, start.output->m_Values, startPose);
    GetHumanPoseFromValues(constant, stop.output->m_Values, stopPose);
    HumanPoseSub(constant.m_DeltaPose, startPose, stopPose);
    constant.m_LeftFootStartX = startPose.m_GoalArray[0].m_X;
    constant.m_RightFootStartX = startPose.m_GoalArray[1].m_X;
}

void ComputeClipAverageSpeed(ClipMuscleConstant& constant, int32_t intervals)
{
    const Clip* clip = constant.m_Clip.Get();
    float4 velocity;
    float angular = 0.0f;
    if (clip && intervals >= 0)
    {
        ClipSampler sampler(*clip);
        ScopedClipOutput sample(*clip, sampler.allocator);
        const float dt = (constant.m_StopTime - constant.m_StartTime) / float(intervals);
        const bool motion = HasMotionCurves(constant);
        float4 orientation = OrientationOffsetY(constant.m_OrientationOffsetY);
        if (constant.m_KeepOriginalOrientation)
            orientation = normalize(quatMul(orientation, quatConj(constant.m_StartX.q)));
        xform previous;
        float time = constant.m_StartTime;
        for (int32_t i = 0; i <= intervals; ++i, time += dt)
        {
            sampler.Evaluate(time, *sample.output);
            xform x;
            if (motion)
                x = GetXFormFromValues(constant, sample.output->m_Values, kMotionChannel);
            else
            {
                x = GetXFormFromValues(constant, sample.output->m_Values, kRootChannel);
                x.q = normalize(quatMul(orientation, YawOf(constant.m_LoopBlendOrientation ? constant.m_StartX.q : x.q)));
            }
            if (i > 0)
            {
                xform delta = XformInvMul(previous, x);
                if (constant.m_Mirror)
                {
                    delta.t = delta.t * float4(-1.0f, 1.0f, 1.0f, 0.0f);
                    delta.q = delta.q * float4(1.0f, -1.0f, -1.0f, 1.0f);
                }
                angular += 2.0f * std::atan(delta.q.y / SafeW(delta.q)) / dt;
                velocity += delta.t * (1.0f / dt);
            }
            previous = x;
        }
    }
    constant.m_AverageAngularSpeed = angular / float(intervals);
    float4 average = velocity * (1.0f / float(intervals));
    if (constant.m_LoopBlendPositionXZ)
        average.x = average.z = 0.0f;
    if (constant.m_LoopBlendPositionY)
        average.y = 0.0f;
    constant.m_AverageSpeed = average;
}
