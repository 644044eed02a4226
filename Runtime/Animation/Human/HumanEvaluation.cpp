#include "Runtime/Animation/Human/HumanEvaluation.h"
#include <cmath>
#include "Runtime/Animation/Human/HumanIK.h"
#include "Runtime/Animation/Human/HumanMath.h"

using namespace human;

AvatarHumanOutput* CreateAvatarHumanOutput(const AvatarConstant& constant, RuntimeBaseAllocator& allocator)
{
    if (!AvatarIsHuman(&constant) || constant.m_AvatarSkeleton.IsNull())
        return nullptr;
    AvatarHumanOutput* output = new (allocator.Allocate(sizeof(AvatarHumanOutput), 16)) AvatarHumanOutput();
    output->m_SkeletonPoseOutput = CreateSkeletonPose(*constant.m_AvatarSkeleton, allocator);
    output->m_SkeletonPoseAffine = CreateAffineSkeletonPose(*constant.m_AvatarSkeleton, allocator);
    output->m_SkeletonPoseGlobal = CreateSkeletonPose(*constant.m_AvatarSkeleton, allocator);
    SkeletonPoseCopy(*constant.m_AvatarSkeletonPose, *output->m_SkeletonPoseOutput);
    CreateIKOutput(output->m_IKOutput);
    return output;
}

void DestroyAvatarHumanOutput(AvatarHumanOutput* output, RuntimeBaseAllocator& allocator)
{
    if (output == nullptr)
        return;
    DestroySkeletonPose(output->m_SkeletonPoseOutput, allocator);
    DestroyAffineSkeletonPose(output->m_SkeletonPoseAffine, allocator);
    DestroySkeletonPose(output->m_SkeletonPoseGlobal, allocator);
    output->~AvatarHumanOutput();
    allocator.Deallocate(output);
}

void CreateIKOutput(xform (&record)[4])
{
    record[0] = XformIdentity();
    for (int i = 1; i < 4; ++i)
        record[i] = xform{float4(), float4(), float4()};
}

namespace
{
float4 SlotValue(int32_t slot, uint32_t count, const OffsetPtr<float4>& array, const float4& fallback)
{
    return slot >= 0 && uint32_t(slot) < count ? array[uint32_t(slot)] : fallback;
}

void PutSlotValue(int32_t slot, uint32_t count, OffsetPtr<float4>& array, const float4& value)
{
    if (slot >= 0 && uint32_t(slot) < count)
        array[uint32_t(slot)] = value;
}

xform NodeFromValues(const ValueArray& values, const int32_t* slot, const xform& fallback)
{
    return xform{SlotValue(slot[0], values.m_PositionCount, values.m_PositionValues, fallback.t),
                 SlotValue(slot[1], values.m_QuaternionCount, values.m_QuaternionValues, fallback.q),
                 SlotValue(slot[2], values.m_ScaleCount, values.m_ScaleValues, fallback.s)};
}

void NodeToValues(const xform& x, const int32_t* slot, ValueArray& values)
{
    PutSlotValue(slot[0], values.m_PositionCount, values.m_PositionValues, x.t);
    PutSlotValue(slot[1], values.m_QuaternionCount, values.m_QuaternionValues, x.q);
    PutSlotValue(slot[2], values.m_ScaleCount, values.m_ScaleValues, x.s);
}

constexpr int32_t kNoSlots[3] = {-1, -1, -1};
} // namespace

void SkeletonPoseFromValues(uint32_t nodeCount, const SkeletonPose& defaultPose, const ValueArray& values, const int32_t* nodeSlots, SkeletonPose& output,
                            const int32_t* excluded, uint32_t firstNode)
{
    for (uint32_t i = firstNode; i < nodeCount; ++i)
    {
        if (excluded != nullptr && excluded[i] != -1)
            continue;
        output.m_X[i] = NodeFromValues(values, nodeSlots + 3 * i, defaultPose.m_X[i]);
    }
}

void ValuesFromSkeletonPose(uint32_t nodeCount, const SkeletonPose& pose, const int32_t* nodeSlots, ValueArray& values)
{
    for (uint32_t i = 0; i < nodeCount; ++i)
        NodeToValues(pose.m_X[i], nodeSlots + 3 * i, values);
}

void ComputeGenericRootMotion(const AvatarConstant& constant, const int32_t* nodeSlots, const xform& avatarX, ValueArray& values, SkeletonPose& local,
                              SkeletonPose& global)
{
    const Skeleton* motion = constant.m_RootMotionSkeleton.Get();
    const int32_t* map = constant.m_RootMotionSkeletonIndexArray.Get();
    const SkeletonPose* avatarPose = constant.m_AvatarSkeletonPose.Get();
    const SkeletonPose* defaultPose = constant.m_DefaultPose.IsNull() ? avatarPose : constant.m_DefaultPose.Get();
    if (motion == nullptr || map == nullptr || avatarPose == nullptr || motion->m_Count < 2 || constant.m_RootMotionSkeletonIndexCount < motion->m_Count ||
        local.m_Count < motion->m_Count || global.m_Count < motion->m_Count)
        return;
    const int32_t last = int32_t(motion->m_Count) - 1;
    auto slotsOf = [&](int32_t node) { return nodeSlots != nullptr && map[node] >= 0 ? nodeSlots + 3 * map[node] : kNoSlots; };
    // The bone where the clip puts it, then re-expressed under the avatar transform the root
    // motion moves, with the nodes between them in their default pose.
    for (int32_t i = 1; i <= last; ++i)
        local.m_X[i] = map[i] >= 0 ? NodeFromValues(values, slotsOf(i), avatarPose->m_X[map[i]]) : XformIdentity();
    SkeletonPoseComputeGlobal(*motion, local, global);
    local.m_X[0] = avatarX;
    for (int32_t i = 1; i < last; ++i)
        if (map[i] >= 0)
            local.m_X[i] = defaultPose->m_X[map[i]];
    if (!AvatarIsHuman(&constant) && constant.m_RootMotionBoneIndex > 0)
        SkeletonPoseComputeGlobalChain(*motion, local, global, last - 1, 0);
    SkeletonPoseComputeLocalChain(*motion, global, local, last, last);
    local.m_X[0] = XformIdentity();
    for (int32_t i = 1; i <= last; ++i)
        NodeToValues(local.m_X[i], slotsOf(i), values);
}

namespace
{
xform ScaledDelta(const AvatarConstant& constant, const MotionOutput& motion)
{
    xform delta = GetDeltaX(motion);
    if (AvatarIsHuman(&constant))
        delta.t = delta.t * constant.m_Human->m_Scale;
    return delta;
}

xform Compose(const xform& avatar, const xform& delta)
{
    return xform{avatar.t + quatMulVec(avatar.q, avatar.s * delta.t), normalize(quatMul(avatar.q, delta.q)), avatar.s * delta.s};
}
} // namespace

void IntegrateRootMotion(const AvatarConstant& constant, const MotionOutput& motion, AvatarMemory& memory)
{
    memory.m_AvatarX = Compose(memory.m_AvatarX, ScaledDelta(constant, motion));
}

void IntegrateRootMotionWithPivot(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, MotionOutput& motion, xform& output)
{
    const float4 left = motion.m_LeftFootX.t, right = motion.m_RightFootX.t;
    if (!memory.m_FirstEvaluation)
    {
        // Where this frame's pivot lands after the delta, against where the stored one is.
        const float4 pivot = lerp(left, right, memory.m_PivotWeight);
        const float4 landed = motion.m_DX + quatMulVec(motion.m_DQ, pivot);
        const float w = input.m_FeetPivotActive * motion.m_GroundFollowWeight;
        const float4 d = memory.m_Pivot - landed;
        motion.m_DX = motion.m_DX + float4(d.x * w, 0.0f, d.z * w, 0.0f);
    }
    if (input.m_DeltaTime != 0.0f)
    {
        const float a = humanmath::Length3(motion.m_LeftFootDeltaX.t), b = humanmath::Length3(motion.m_RightFootDeltaX.t);
        memory.m_PivotWeight = a + b > 0.0f ? 0.5f + (humanmath::Clamp01(a / (a + b)) - 0.5f) * motion.m_GroundFollowWeight : 0.5f;
    }
    memory.m_Pivot = left + (right - left) * memory.m_PivotWeight;
    output = Compose(memory.m_AvatarX, ScaledDelta(constant, motion));
}

void HumanEvaluateToSkeleton(const AvatarConstant& constant, const AvatarInput& input, AvatarHumanOutput& output, AvatarMemory& memory,
                             AvatarWorkspace& workspace, bool keepPose)
{
    if (!AvatarIsHuman(&constant) || workspace.m_BodySkeletonPoseWs == nullptr)
        return;
    const Human& human = *constant.m_Human;
    HumanPose second;
    if (keepPose)
        HumanPoseCopy(output.m_HumanPose[0], output.m_HumanPose[1]);
    else
        HumanPoseCopy(second, output.m_HumanPose[1]);
    HumanPoseToSkeleton(human, output.m_HumanPose[0], keepPose ? nullptr : &second, XformIdentity(), output.m_HumanPose[2], *workspace.m_BodySkeletonPoseWs,
                        *workspace.m_BodySkeletonPoseWsA);
    HumanPose& ik = output.m_HumanPose[2];
    for (HumanGoal& goal : ik.m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.0f;
    ik.m_LookAtWeight = float4();
    if (input.m_IKOnFeet)
    {
        HumanFootStep(1, constant, input, memory, output);
        HumanFootStep(0, constant, input, memory, output);
    }
}

void HumanFootStep(int32_t foot, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, AvatarHumanOutput& output)
{
    (void)constant;
    HumanGoal& goal = output.m_HumanPose[2].m_GoalArray[foot == 1 ? 0 : 1];
    goal.m_WeightT = goal.m_WeightR = 1.0f;
    xform& kept = foot == 1 ? memory.m_LeftFootX : memory.m_RightFootX;
    if (input.m_StabilizeFeet && !memory.m_FirstEvaluation)
    {
        // The goal follows the foot with a lag that shortens as frames get longer.
        const float stay = std::exp(-10.0f * input.m_DeltaTime);
        goal.m_X.t = lerp(goal.m_X.t, kept.t, stay);
        goal.m_X.q = humanmath::Nlerp(goal.m_X.q, kept.q, stay);
    }
    kept = goal.m_X;
}

bool HumanSolveIK(const AvatarConstant& constant, AvatarHumanOutput& output, AvatarWorkspace& workspace, bool force)
{
    if (!AvatarIsHuman(&constant) || workspace.m_BodySkeletonPoseWs == nullptr)
        return false;
    const Human& human = *constant.m_Human;
    HumanPose& ik = output.m_HumanPose[2];
    bool needed = ik.m_LookAtWeight.x > 0 || ik.m_LookAtWeight.y > 0 || ik.m_LookAtWeight.z > 0 || ik.m_LookAtWeight.w > 0;
    for (const HumanGoal& goal : ik.m_GoalArray)
        needed = needed || goal.m_WeightT > 0 || goal.m_WeightR > 0 || goal.m_HintWeightT > 0;
    SkeletonPose& local = *workspace.m_BodySkeletonPoseWs;
    SkeletonPose& global = *workspace.m_BodySkeletonPoseWsA;
    ik.m_RootX = local.m_X[0];
    if (needed || force)
        SkeletonPoseComputeGlobal(*human.m_Skeleton, local, global);
    if (force)
        for (int32_t goal = 0; goal < kGoalCount; ++goal)
            ik.m_GoalArray[goal].m_HintT = HumanGoalHintPosition(human, global, goal);
    if (needed)
        HumanSolveGoalsAndLookAt(human, ik, local, global, *workspace.m_BodySkeletonPoseWsB);
    output.m_IKOutput[0] = ik.m_RootX;
    output.m_IKOutput[1] = ik.m_GoalArray[0].m_X;
    output.m_IKOutput[2] = ik.m_GoalArray[1].m_X;
    for (HumanGoal& goal : ik.m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.0f;
    ik.m_LookAtWeight = float4();
    return needed;
}

void HumanWriteSkeleton(const AvatarConstant& constant, AvatarHumanOutput& output, AvatarWorkspace& workspace, const xform& world)
{
    if (!AvatarIsHuman(&constant) || workspace.m_BodySkeletonPoseWs == nullptr || output.m_SkeletonPoseOutput == nullptr)
        return;
    const Human& human = *constant.m_Human;
    const Skeleton& body = *human.m_Skeleton;
    const Skeleton& avatar = *constant.m_AvatarSkeleton;
    SkeletonPose& local = *workspace.m_BodySkeletonPoseWsA;
    SkeletonPose& global = *workspace.m_BodySkeletonPoseWsB;
    SkeletonPoseCopy(*workspace.m_BodySkeletonPoseWs, local);
    HumanDistributeTwist(human, local, global);
    local.m_X[0] = output.m_IKOutput[0];
    SkeletonPoseComputeGlobal(body, local, global);

    // The avatar's nodes from their parents, parents first: a human node takes its human global,
    // any other its default local. Node 0 is the animator's own transform and stays.
    SkeletonPose& out = *output.m_SkeletonPoseOutput;
    SkeletonPoseCopy(*constant.m_AvatarSkeletonPose, out);
    AffineSkeletonPose* affine = output.m_SkeletonPoseAffine;
    if (output.m_SkeletonPoseGlobal == nullptr || output.m_SkeletonPoseGlobal->m_Count < avatar.m_Count)
        return;
    xform* avatarGlobal = output.m_SkeletonPoseGlobal->m_X.Get();
    xform* outX = out.m_X.Get();
    const xform* humanGlobal = global.m_X.Get();
    const SkeletonNode* nodes = avatar.m_Node.Get();
    const int32_t* toHuman = constant.m_HumanSkeletonReverseIndexArray.Get();
    const uint32_t mapped = toHuman ? constant.m_HumanSkeletonReverseIndexCount : 0;
    for (uint32_t i = 0; i < avatar.m_Count; ++i)
    {
        const int32_t parent = nodes[i].m_ParentId;
        const int32_t h = i < mapped ? toHuman[i] : -1;
        if (parent == -1)
            avatarGlobal[i] = outX[i];
        else if (h > 0)
        {
            avatarGlobal[i] = humanGlobal[h];
            outX[i] = XformInvMul(avatarGlobal[parent], avatarGlobal[i]);
        }
        else
            avatarGlobal[i] = XformMul(avatarGlobal[parent], outX[i]);
    }
    if (affine == nullptr)
        return;
    affineX* matrices = affine->m_X.Get();
    for (uint32_t i = 0; i < avatar.m_Count && i < affine->m_Count; ++i)
    {
        const int32_t parent = nodes[i].m_ParentId;
        avatarGlobal[i] = parent == -1 ? world : XformMul(avatarGlobal[parent], outX[i]);
        matrices[i] = XformToAffine(avatarGlobal[i]);
    }
}
