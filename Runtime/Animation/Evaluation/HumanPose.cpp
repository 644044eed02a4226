#include "Runtime/Animation/Evaluation/HumanPose.h"
#include <algorithm>
#include <bit>
#include <type_traits>
#include <utility>

namespace human
{
const char* const kBoneNames[kBoneCount] = {"Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot", "Spine", "Chest",
                                            "UpperChest", "Neck", "Head", "LeftShoulder", "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm",
                                            "RightLowerArm", "LeftHand", "RightHand", "LeftToes", "RightToes", "LeftEye", "RightEye", "Jaw"};
const int32_t kBoneParents[kBoneCount] = {-1, 0, 0, 1, 2, 3, 4, 0, 7, 8, 9, 10, 9, 9, 12, 13, 14, 15, 16, 17, 5, 6, 11, 11, 11};
const float kBoneMasses[kBoneCount] = {12, 10, 10, 4, 4, 0.8f, 0.8f, 2.5f, 12, 12, 1, 4, 0.5f, 0.5f, 2, 2, 1.5f, 1.5f, 0.5f, 0.5f, 0.2f, 0.2f, 0, 0, 0};
const char* const kMuscleNames[kMuscleCount] = {
    "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back", "Chest Left-Right", "Chest Twist Left-Right",
    "UpperChest Front-Back", "UpperChest Left-Right", "UpperChest Twist Left-Right", "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right",
    "Head Nod Down-Up", "Head Tilt Left-Right", "Head Turn Left-Right", "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up", "Right Eye In-Out",
    "Jaw Close", "Jaw Left-Right", "Left Upper Leg Front-Back", "Left Upper Leg In-Out", "Left Upper Leg Twist In-Out", "Left Lower Leg Stretch",
    "Left Lower Leg Twist In-Out", "Left Foot Up-Down", "Left Foot Twist In-Out", "Left Toes Up-Down", "Right Upper Leg Front-Back", "Right Upper Leg In-Out",
    "Right Upper Leg Twist In-Out", "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out", "Right Foot Up-Down", "Right Foot Twist In-Out",
    "Right Toes Up-Down", "Left Shoulder Down-Up", "Left Shoulder Front-Back", "Left Arm Down-Up", "Left Arm Front-Back", "Left Arm Twist In-Out",
    "Left Forearm Stretch", "Left Forearm Twist In-Out", "Left Hand Down-Up", "Left Hand In-Out", "Right Shoulder Down-Up", "Right Shoulder Front-Back",
    "Right Arm Down-Up", "Right Arm Front-Back", "Right Arm Twist In-Out", "Right Forearm Stretch", "Right Forearm Twist In-Out", "Right Hand Down-Up",
    "Right Hand In-Out"};
const int32_t kTDoFBones[kTDoFCount] = {7, 8, 9, 10, 11, 1, 3, 5, 20, 2, 4, 6, 21, 12, 14, 16, 18, 13, 15, 17, 19};
} // namespace human

using namespace human;

namespace
{
const float kBodyMirror[9] = {1, -1, -1, 1, -1, -1, 1, -1, -1};
const float kHeadMirror[12] = {1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};

xform ZeroAccumulatedX() { return xform{float4(), float4(0, 0, 0, 0), kScaleOne}; }

// Visits the root (index -1 stands for it) and the goals with their mask bits.
template <class F>
void ForRootAndGoals(HumanPose& pose, F f)
{
    f(pose.m_RootX, uint32_t(kMaskRoot));
    for (int g = 0; g < kGoalCount; ++g)
        f(pose.m_GoalArray[g].m_X, uint32_t(kMaskFirstGoal + g));
}

// The scalar and vector channels that every operation treats alike: muscles, fingers, TDoF.
template <class F>
void ForChannels(HumanPose& a, const HumanPose& b, F f)
{
    for (int i = 0; i < kMuscleCount; ++i)
        f(a.m_DoFArray[i], b.m_DoFArray[i], uint32_t(kMaskFirstMuscle + i));
    for (int i = 0; i < kFingerMuscleCount; ++i)
    {
        f(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i], uint32_t(kMaskLeftHand));
        f(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i], uint32_t(kMaskRightHand));
    }
    for (int i = 0; i < kTDoFCount; ++i)
        f(a.m_TDoFArray[i], b.m_TDoFArray[i], uint32_t(kMaskFirstTDoF + i));
}

const xform& SourceX(const HumanPose& source, uint32_t bit) { return bit == kMaskRoot ? source.m_RootX : source.m_GoalArray[bit - kMaskFirstGoal].m_X; }

void ResetChannels(HumanPose& pose, const HumanPoseMask* keep)
{
    ForChannels(pose, pose, [keep](auto& value, const auto&, uint32_t bit) {
        if (!keep || !keep->Test(bit))
            value = std::remove_reference_t<decltype(value)>();
    });
}
} // namespace

void HumanPoseClear(HumanPose& pose)
{
    ForRootAndGoals(pose, [](xform& x, uint32_t) { x = XformIdentity(); });
    pose.m_LookAtPosition = float4();
    pose.m_LookAtWeight = float4();
    ResetChannels(pose, nullptr);
}

void HumanPoseZero(HumanPose& pose)
{
    ForRootAndGoals(pose, [](xform& x, uint32_t) { x = ZeroAccumulatedX(); });
    ResetChannels(pose, nullptr);
}

void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool keepRoot)
{
    if (!keepRoot)
    {
        destination.m_RootX = source.m_RootX;
        destination.m_LookAtPosition = source.m_LookAtPosition;
        destination.m_LookAtWeight = source.m_LookAtWeight;
        std::copy(source.m_GoalArray, source.m_GoalArray + kGoalCount, destination.m_GoalArray);
    }
    ForChannels(destination, source, [](auto& d, const auto& s, uint32_t) { d = s; });
}

void HumanPoseCopyMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
{
    if (mask.IsFull())
    {
        HumanPoseCopy(destination, source);
        return;
    }
    ForRootAndGoals(destination, [&](xform& x, uint32_t bit) { x = mask.Test(bit) ? SourceX(source, bit) : XformIdentity(); });
    ForChannels(destination, source, [&mask](auto& d, const auto& s, uint32_t bit) { d = mask.Test(bit) ? s : std::remove_reference_t<decltype(d)>(); });
}

void HumanPoseAdd(HumanPose& result, const HumanPose& a, const HumanPose& b)
{
    HumanPose sum = a;
    ForRootAndGoals(sum, [&](xform& x, uint32_t bit) { x = XformMul(x, SourceX(b, bit)); });
    ForChannels(sum, b, [](auto& d, const auto& s, uint32_t) { d = d + s; });
    ForRootAndGoals(result, [&](xform& x, uint32_t bit) { x = SourceX(sum, bit); });
    ForChannels(result, sum, [](auto& d, const auto& s, uint32_t) { d = s; });
}

void HumanPoseSub(HumanPose& result, const HumanPose& a, const HumanPose& b)
{
    HumanPose difference = a;
    ForRootAndGoals(difference, [&](xform& x, uint32_t bit) {
        const xform& r = SourceX(b, bit);
        x = xform{quatMulVec(quatConj(r.q), x.t - r.t), quatMul(quatConj(r.q), x.q), kScaleOne};
    });
    ForChannels(difference, b, [](auto& d, const auto& s, uint32_t) { d = d - s; });
    ForRootAndGoals(result, [&](xform& x, uint32_t bit) { x = SourceX(difference, bit); });
    ForChannels(result, difference, [](auto& d, const auto& s, uint32_t) { d = s; });
}

void HumanPoseWeight(HumanPose& result, const HumanPose& source, float w)
{
    ForRootAndGoals(result, [&](xform& x, uint32_t bit) {
        const xform& s = SourceX(source, bit);
        x = xform{s.t * w, normalize(float4(w * s.q.x, w * s.q.y, w * s.q.z, s.q.w)), kScaleOne};
    });
    ForChannels(result, source, [w](auto& d, const auto& s, uint32_t) { d = s * w; });
}

void HumanPoseMirror(HumanPose& pose)
{
    for (int i = 0; i < 9; ++i)
        pose.m_DoFArray[i] *= kBodyMirror[i];
    for (int i = 0; i < 12; ++i)
        pose.m_DoFArray[9 + i] *= kHeadMirror[i];
    std::swap_ranges(pose.m_DoFArray + 21, pose.m_DoFArray + 29, pose.m_DoFArray + 29);
    std::swap_ranges(pose.m_DoFArray + 37, pose.m_DoFArray + 46, pose.m_DoFArray + 46);
    std::swap(pose.m_GoalArray[0].m_X, pose.m_GoalArray[1].m_X);
    std::swap(pose.m_GoalArray[2].m_X, pose.m_GoalArray[3].m_X);
    for (int g = 0; g < kGoalCount; ++g)
    {
        xform& x = pose.m_GoalArray[g].m_X;
        x.t = float4(-x.t.x, x.t.y, x.t.z, 0);
        x.q = float4(x.q.x, -x.q.y, -x.q.z, x.q.w);
        x.q = normalize(quatMul(x.q, g < 2 ? float4(0, 1, 0, 0) : float4(0, 0, 1, 0)));
    }
    pose.m_RootX.t = float4(-pose.m_RootX.t.x, pose.m_RootX.t.y, pose.m_RootX.t.z, 0);
    pose.m_RootX.q = float4(pose.m_RootX.q.x, -pose.m_RootX.q.y, -pose.m_RootX.q.z, pose.m_RootX.q.w);
    std::swap_ranges(pose.m_LeftHandPose.m_DoFArray, pose.m_LeftHandPose.m_DoFArray + kFingerMuscleCount, pose.m_RightHandPose.m_DoFArray);
    for (float4& t : pose.m_TDoFArray)
        t = t * float4(-1, 1, 1, 0);
    std::swap_ranges(pose.m_TDoFArray + 5, pose.m_TDoFArray + 9, pose.m_TDoFArray + 9);
    std::swap_ranges(pose.m_TDoFArray + 13, pose.m_TDoFArray + 17, pose.m_TDoFArray + 17);
}

void HumanPoseAccumulate(HumanPose& accumulator, const HumanPose& pose, float w)
{
    ForRootAndGoals(accumulator, [&](xform& x, uint32_t bit) {
        const xform& s = SourceX(pose, bit);
        x.t += s.t * w;
        x.q += (dot(s.q, x.q) < 0.0f ? -s.q : s.q) * w;
    });
    ForChannels(accumulator, pose, [w](auto& d, const auto& s, uint32_t) { d = d + s * w; });
}

void HumanPoseAccumulateEnd(HumanPose& accumulator, float weightSum)
{
    const float pad = std::clamp(1.0f - weightSum, 0.0f, 1.0f);
    ForRootAndGoals(accumulator, [pad](xform& x, uint32_t) { x.q = normalize(x.q + float4(0, 0, 0, pad)); });
}

void HumanPoseMaskOut(HumanPose& pose, const HumanPoseMask& mask)
{
    ForRootAndGoals(pose, [&mask](xform& x, uint32_t bit) {
        if (!mask.Test(bit))
            x = XformIdentity();
    });
    ResetChannels(pose, &mask);
}

void HumanPoseBlendOverride(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float w)
{
    if (w <= 0.0f)
        return;
    const bool whole = w >= 1.0f;
    ForRootAndGoals(destination, [&](xform& x, uint32_t bit) {
        if (!mask.Test(bit))
            return;
        const xform& s = SourceX(source, bit);
        if (whole)
        {
            x = s;
            return;
        }
        x.t = x.t + (s.t - x.t) * w;
        x.s = x.s + (s.s - x.s) * w;
        const float4 aligned = dot(s.q, x.q) < 0.0f ? -s.q : s.q;
        x.q = normalize(x.q + (aligned - x.q) * w);
    });
    ForChannels(destination, source, [&](auto& d, const auto& s, uint32_t bit) {
        if (mask.Test(bit))
            d = whole ? s : d * (1.0f - w) + s * w;
    });
}

void HumanPoseBlendAdditive(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float w)
{
    if (w <= 0.0f)
        return;
    ForRootAndGoals(destination, [&](xform& x, uint32_t bit) {
        if (!mask.Test(bit))
            return;
        const xform& s = SourceX(source, bit);
        x.t = x.t + quatMulVec(x.q, s.t * w * x.s);
        x.q = quatMul(x.q, normalize(float4(w * s.q.x, w * s.q.y, w * s.q.z, s.q.w)));
    });
    ForChannels(destination, source, [&](auto& d, const auto& s, uint32_t bit) {
        if (mask.Test(bit))
            d = d + s * w;
    });
}

float4 HumanGoalFrameRotation(int32_t goal)
{
    // Four units in the last place above the float nearest to sqrt(0.5).
    constexpr float h = std::bit_cast<float>(0x3F3504F7u);
    static const float4 kFrames[kGoalCount] = {float4(0.5f, -0.5f, 0.5f, 0.5f), float4(0.5f, -0.5f, 0.5f, 0.5f), float4(h, 0, h, 0), float4(0, h, 0, h)};
    return kFrames[goal];
}

void HumanBoneSubtreeMasses(float* output)
{
    // Parents precede their children, so one backward pass adds every subtree into its root.
    std::copy(kBoneMasses, kBoneMasses + kBoneCount, output);
    for (int b = kBoneCount - 1; b > 0; --b)
        output[kBoneParents[b]] += output[b];
}
