#pragma once
// The humanoid tables (bones, muscles, translation degrees of freedom, goals), the pose in
// muscle space with its 83-bit mask, and the pose algebra mixers and layers blend with.
#include <cstdint>
#include "Runtime/Animation/Evaluation/AnimationMath.h"

namespace human
{
enum
{
    kBoneCount = 25,
    kMuscleCount = 55,
    kFingerMuscleCount = 20,
    kTDoFCount = 21,
    kGoalCount = 4,
    kLastMaskBit = 83,
};
enum MaskBit
{
    kMaskRoot = 0,
    kMaskFirstMuscle = 1,
    kMaskFirstGoal = 56,
    kMaskLeftHand = 60,
    kMaskRightHand = 61,
    kMaskFirstTDoF = 62,
};
extern const char* const kBoneNames[kBoneCount];
extern const int32_t kBoneParents[kBoneCount];
extern const float kBoneMasses[kBoneCount];
extern const char* const kMuscleNames[kMuscleCount];
// Bone of each translation degree of freedom, in pose order.
extern const int32_t kTDoFBones[kTDoFCount];
} // namespace human

struct HumanPoseMask
{
    uint32_t word0 = 0, word1 = 0, word2 = 0;

    bool Test(uint32_t bit) const { return (bit < 32 ? word0 >> bit : bit < 64 ? word1 >> (bit - 32)
                                                                               : word2 >> (bit - 64)) &
                                           1u; }
    void Set(uint32_t bit, bool on = true)
    {
        uint32_t& word = bit < 32 ? word0 : bit < 64 ? word1
                                                     : word2;
        const uint32_t m = 1u << (bit % 32);
        word = on ? (word | m) : (word & ~m);
    }
    bool IsFull() const { return word0 == 0xFFFFFFFFu && word1 == 0xFFFFFFFFu && word2 == 0x7FFFFu; }
    static HumanPoseMask Full() { return HumanPoseMask{0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFu}; }
};

struct HumanGoal
{
    xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    float4 m_HintT;
    float m_HintWeightT = 0.0f;
};

struct HandPose
{
    xform m_GrabX;
    float m_DoFArray[human::kFingerMuscleCount] = {};
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;
};

struct HumanPose
{
    xform m_RootX;
    float4 m_LookAtPosition;
    float4 m_LookAtWeight;
    HumanGoal m_GoalArray[human::kGoalCount];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    float m_DoFArray[human::kMuscleCount] = {};
    float4 m_TDoFArray[human::kTDoFCount];
};

void HumanPoseClear(HumanPose& pose);
void HumanPoseZero(HumanPose& pose);
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool keepRoot = false);
void HumanPoseCopyMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);
void HumanPoseAdd(HumanPose& result, const HumanPose& a, const HumanPose& b);
void HumanPoseSub(HumanPose& result, const HumanPose& a, const HumanPose& b);
void HumanPoseWeight(HumanPose& result, const HumanPose& source, float weight);
void HumanPoseMirror(HumanPose& pose);
void HumanPoseAccumulate(HumanPose& accumulator, const HumanPose& pose, float weight);
void HumanPoseAccumulateEnd(HumanPose& accumulator, float weightSum);
void HumanPoseMaskOut(HumanPose& pose, const HumanPoseMask& mask);
void HumanPoseBlendOverride(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float weight);
void HumanPoseBlendAdditive(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float weight);
float4 HumanGoalFrameRotation(int32_t goal);
// output[b] = mass of b and of everything below it; at least 25 entries.
void HumanBoneSubtreeMasses(float* output);
