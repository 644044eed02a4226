#pragma once
// A small humanoid (legs, spine with chest, neck, head, eyes and arms) over arrays it owns, for
// the human maths tests and benchmarks; and a humanoid avatar built from a description, for
// tests of what reads an avatar.
#include <cmath>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/Human/HumanRetarget.h"

struct TestHuman
{
    struct Bone
    {
        int32_t humanBone;
        int32_t parent; // node index
        float4 t;
    };

    std::vector<SkeletonNode> nodes;
    std::vector<uint32_t> ids;
    std::vector<Axes> axes;
    std::vector<xform> defaults;
    Skeleton skeleton;
    SkeletonPose defaultPose;
    Human human;

    // Nodes: 0 root, then the bones in this order; each node has its own axes (type 1, limits
    // +-1 rad, identity frames) unless `withAxes` is false. Knees bend by their translations,
    // elbows by a default swing about z (arm bones lie along x, the bone axis).
    explicit TestHuman(bool withNeck = true, bool withAxes = true)
    {
        using namespace human;
        std::vector<Bone> bones = {
            {kHips, 0, {0, 1, 0, 0}},
            {kLeftUpperLeg, 1, {-0.1f, 0, 0, 0}},
            {kLeftLowerLeg, 2, {0, -0.45f, 0.05f, 0}},
            {kLeftFoot, 3, {0, -0.45f, -0.05f, 0}},
            {kRightUpperLeg, 1, {0.1f, 0, 0, 0}},
            {kRightLowerLeg, 5, {0, -0.45f, 0.05f, 0}},
            {kRightFoot, 6, {0, -0.45f, -0.05f, 0}},
            {kSpine, 1, {0, 0.1f, 0, 0}},
            {kChest, 8, {0, 0.2f, 0, 0}},
            {kLeftUpperArm, 9, {-0.2f, 0.25f, 0, 0}},
            {kLeftLowerArm, 10, {-0.3f, 0, 0, 0}},
            {kLeftHand, 11, {-0.25f, 0, 0, 0}},
            {kRightUpperArm, 9, {0.2f, 0.25f, 0, 0}},
            {kRightLowerArm, 13, {0.3f, 0, 0, 0}},
            {kRightHand, 14, {0.25f, 0, 0, 0}},
        };
        if (withNeck)
        {
            bones.push_back({kNeck, 9, {0, 0.3f, 0, 0}});
            bones.push_back({kHead, 16, {0, 0.1f, 0, 0}});
        }
        else
            bones.push_back({kHead, 9, {0, 0.4f, 0, 0}});
        const int32_t head = int32_t(bones.size());
        bones.push_back({kLeftEye, head, {-0.03f, 0.05f, 0.08f, 0}});
        bones.push_back({kRightEye, head, {0.03f, 0.05f, 0.08f, 0}});

        for (int32_t& index : human.m_HumanBoneIndex)
            index = -1;
        nodes.push_back({-1, -1});
        ids.push_back(1);
        defaults.push_back(XformIdentity());
        for (const Bone& bone : bones)
        {
            const int32_t node = int32_t(nodes.size());
            nodes.push_back({bone.parent, withAxes ? int32_t(axes.size()) : -1});
            ids.push_back(uint32_t(100 + bone.humanBone));
            Axes a;
            a.m_Type = 1;
            a.m_Limit_Min = float4(-1, -1, -1, 0);
            a.m_Limit_Max = float4(1, 1, 1, 0);
            a.m_Length = bone.humanBone == kLeftFoot || bone.humanBone == kRightFoot ? 0.1f : 0.2f;
            if (withAxes)
                axes.push_back(a);
            const bool elbow = bone.humanBone == kLeftLowerArm || bone.humanBone == kRightLowerArm;
            defaults.push_back(xform{bone.t, elbow ? float4(0, 0, std::sin(0.15f), std::cos(0.15f)) : kQuatIdentity, kScaleOne});
            human.m_HumanBoneIndex[bone.humanBone] = node;
        }
        for (int32_t b = 0; b < human::kBoneCount; ++b)
            human.m_HumanBoneMass[b] = human::kBoneMasses[b];
        Relink();
    }

    // Points the records at the arrays (after a test edits or grows them).
    void Relink()
    {
        skeleton.m_Count = uint32_t(nodes.size());
        skeleton.m_Node.Set(nodes.data());
        skeleton.m_ID.Set(ids.data());
        skeleton.m_AxesCount = uint32_t(axes.size());
        skeleton.m_AxesArray.Set(axes.empty() ? nullptr : axes.data());
        defaultPose.m_Count = uint32_t(defaults.size());
        defaultPose.m_X.Set(defaults.data());
        human.m_Skeleton.Set(&skeleton);
        human.m_SkeletonPose.Set(&defaultPose);
    }

    int32_t Node(int32_t bone) const { return human.m_HumanBoneIndex[bone]; }
    Axes& AxesOf(int32_t bone) { return axes[size_t(nodes[size_t(Node(bone))].m_AxesId)]; }
};

// A pose over the fixture's node count, filled with its defaults.
struct TestPose
{
    std::vector<xform> x;
    SkeletonPose pose;

    explicit TestPose(const TestHuman& h) : x(h.defaults)
    {
        pose.m_Count = uint32_t(x.size());
        pose.m_X.Set(x.data());
    }
};

inline AvatarNodeDescription RigNode(const std::string& path, float x, float y, float z, int32_t humanBone = -1)
{
    AvatarNodeDescription n;
    n.path = path;
    n.local.t = float4(x, y, z, 0);
    n.humanBone = humanBone;
    return n;
}

// A humanoid of the bones a human needs (hips, legs, feet, spine, head, arms and hands; no
// fingers), under a node `root` that is not a bone, offset along x; at the top for an empty root.
inline AvatarDescription HumanoidRig(const std::string& root = "Rig")
{
    using namespace human;
    const std::string p = root.empty() ? "" : root + "/";
    AvatarDescription d;
    d.humanoid = true;
    if (!root.empty())
        d.nodes.push_back(RigNode(root, 0.5f, 0, 0));
    for (const AvatarNodeDescription& n : {RigNode(p + "Hips", 0, 1, 0, kHips),
                                           RigNode(p + "Hips/LUL", -0.1f, 0, 0, kLeftUpperLeg),
                                           RigNode(p + "Hips/LUL/LLL", 0, -0.45f, 0.05f, kLeftLowerLeg),
                                           RigNode(p + "Hips/LUL/LLL/LF", 0, -0.45f, -0.05f, kLeftFoot),
                                           RigNode(p + "Hips/RUL", 0.1f, 0, 0, kRightUpperLeg),
                                           RigNode(p + "Hips/RUL/RLL", 0, -0.45f, 0.05f, kRightLowerLeg),
                                           RigNode(p + "Hips/RUL/RLL/RF", 0, -0.45f, -0.05f, kRightFoot),
                                           RigNode(p + "Hips/Spine", 0, 0.3f, 0, kSpine),
                                           RigNode(p + "Hips/Spine/Head", 0, 0.5f, 0, kHead),
                                           RigNode(p + "Hips/Spine/LUA", -0.2f, 0.4f, 0, kLeftUpperArm),
                                           RigNode(p + "Hips/Spine/LUA/LLA", -0.3f, 0, 0, kLeftLowerArm),
                                           RigNode(p + "Hips/Spine/LUA/LLA/LH", -0.25f, 0, 0, kLeftHand),
                                           RigNode(p + "Hips/Spine/RUA", 0.2f, 0.4f, 0, kRightUpperArm),
                                           RigNode(p + "Hips/Spine/RUA/RLA", 0.3f, 0, 0, kRightLowerArm),
                                           RigNode(p + "Hips/Spine/RUA/RLA/RH", 0.25f, 0, 0, kRightHand)})
        d.nodes.push_back(n);
    return d;
}

// HumanoidRig() as an avatar constant. A rig with finger bones marks its hands in the human
// description; `leftHand` and `rightHand` stand for that.
struct TestAvatar
{
    tessik::memory::ChainedAllocator allocator{kMemAnimation};
    AvatarConstant* constant = nullptr;

    explicit TestAvatar(bool leftHand = false, bool rightHand = false)
    {
        std::map<uint32_t, core::string> paths;
        std::string problem;
        constant = BuildAvatarConstant(HumanoidRig(), allocator, paths, problem);
        if (constant != nullptr)
        {
            constant->m_Human->m_HasLeftHand = leftHand ? 1 : 0;
            constant->m_Human->m_HasRightHand = rightHand ? 1 : 0;
        }
    }
};
