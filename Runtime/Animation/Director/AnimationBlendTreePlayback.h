#pragma once
// What a state gives its tree's clips each frame: their playback and times, and the default
// pose input's weight. Inline, as the plain state step gives them to its one clip every frame.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"

inline void AnimationBlendTreePlayable::SetLeafPlayback(AnimationClipPlayable& clip, const BlendTreeNodeOutput& leaf, const StateConstant& state, bool mirror, float cycleOffset)
{
    clip.SetClipSpeed(state.m_Speed * leaf.m_Reverse);
    clip.SetMirror(leaf.m_Mirror != mirror);
    clip.SetCycleOffset(leaf.m_CycleOffset + cycleOffset + (mirror ? 0.5f : 0.0f));
}

inline void AnimationBlendTreePlayable::SetClipTime(AnimationClipPlayable& clip, const float& duration, const float& speedModifier, bool driven, float timeSource,
                                                    float normalizedTime, float previousNormalizedTime)
{
    const ClipMuscleConstant* muscle = clip.GetClip()->GetValidMuscleClip();
    const float length = muscle != nullptr ? muscle->m_StopTime - muscle->m_StartTime : 0.0f;
    clip.SetApplyFootIK(m_IKOnFeet);
    const float* pair = clip.GetTimeOverride();
    if (!driven)
        clip.SetTimeOverride(-1.0f, pair[1]);
    else if (pair[0] != timeSource)
        clip.SetTimeOverride(pair[1], timeSource);
    clip.SetTime(double(timeSource) * length);
    clip.SetPreviousTime(length * previousNormalizedTime);
    clip.SetStateMachineMemory(m_StateMachineMemory);
    clip.SetWriteDefaults(m_WriteDefaults);
    clip.SetStateSpeed(m_StateSpeed);
    clip.SetStateNormalizedTime(normalizedTime);
    clip.SetStateDuration(duration);
    clip.SetSpeedModifier(speedModifier);
}

inline void AnimationBlendTreePlayable::SetDefaultPoseInput(bool on)
{
    if (GetInputCount() == 0)
        return;
    SetInputWeight(GetInputCount() - 1, on ? 1.0f : 0.0f);
    if (on)
        if (AnimationPosePlayable* pose = GetDefaultPoseInput())
            pose->SetCaptureRequested(true);
}
