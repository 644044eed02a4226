#include "Runtime/Animation/AvatarBuilder.h"
#include <cstring>
#include <new>
#include "Runtime/Animation/Evaluation/HumanPose.h"
#include "Runtime/Animation/Human/Hand.h"
#include "Runtime/Animation/Human/HumanRetarget.h"
#include "Runtime/Utilities/Crc32.h"

namespace
{
template <class T>
T* NewArray(RuntimeBaseAllocator& allocator, size_t count, size_t alignment = alignof(T))
{
    if (count == 0)
        return nullptr;
    T* items = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignment));
    for (size_t i = 0; i < count; ++i)
        new (&items[i]) T();
    return items;
}

uint32_t Crc(const std::string& text) { return ComputeCrc32(text.data(), text.size()); }

std::string ParentPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string LeafName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Node
{
    int32_t parent;
    uint32_t id;
    xform local;
    const Axes* axes;
};

Skeleton* NewSkeleton(RuntimeBaseAllocator& allocator, const std::vector<Node>& nodes, SkeletonPose** pose)
{
    Skeleton* skeleton = NewArray<Skeleton>(allocator, 1, 8);
    skeleton->m_Count = uint32_t(nodes.size());
    SkeletonNode* table = NewArray<SkeletonNode>(allocator, nodes.size());
    uint32_t* ids = NewArray<uint32_t>(allocator, nodes.size());
    std::vector<const Axes*> axes;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        table[i].m_ParentId = nodes[i].parent;
        ids[i] = nodes[i].id;
        table[i].m_AxesId = nodes[i].axes ? int32_t(axes.size()) : -1;
        if (nodes[i].axes)
            axes.push_back(nodes[i].axes);
    }
    Axes* axesArray = NewArray<Axes>(allocator, axes.size(), 16);
    for (size_t i = 0; i < axes.size(); ++i)
        axesArray[i] = *axes[i];
    skeleton->m_Node.Set(table);
    skeleton->m_ID.Set(ids);
    skeleton->m_AxesCount = uint32_t(axes.size());
    skeleton->m_AxesArray.Set(axesArray);
    SkeletonPose* p = NewArray<SkeletonPose>(allocator, 1, 8);
    p->m_Count = uint32_t(nodes.size());
    xform* x = NewArray<xform>(allocator, nodes.size(), 16);
    for (size_t i = 0; i < nodes.size(); ++i)
        x[i] = nodes[i].local;
    p->m_X.Set(x);
    *pose = p;
    return skeleton;
}

// The nodes of `keep` (avatar indices, parents first) as a skeleton of their own.
std::vector<Node> Subset(const std::vector<Node>& avatar, const std::vector<int32_t>& keep)
{
    std::vector<int32_t> inSubset(avatar.size(), -1);
    std::vector<Node> nodes;
    for (int32_t a : keep)
    {
        inSubset[size_t(a)] = int32_t(nodes.size());
        Node node = avatar[size_t(a)];
        node.parent = node.parent == -1 ? -1 : inSubset[size_t(node.parent)];
        nodes.push_back(node);
    }
    return nodes;
}
} // namespace

AvatarConstant* BuildAvatarConstant(const AvatarDescription& description, RuntimeBaseAllocator& allocator, std::map<uint32_t, core::string>& paths,
                                    std::string& problem)
{
    std::vector<Axes> axes(description.nodes.size());
    std::vector<Node> nodes{{-1, 0, XformIdentity(), nullptr}};
    std::map<std::string, int32_t> byPath{{std::string(), 0}};
    std::vector<int32_t> humanNode(human::kBoneCount, -1);
    paths.clear();
    paths.emplace(0u, core::string());
    for (size_t i = 0; i < description.nodes.size(); ++i)
    {
        const AvatarNodeDescription& d = description.nodes[i];
        auto parent = byPath.find(ParentPath(d.path));
        if (d.path.empty() || parent == byPath.end())
        {
            problem = "node \"" + d.path + "\" has no parent listed before it";
            return nullptr;
        }
        if (!byPath.emplace(d.path, int32_t(nodes.size())).second)
        {
            problem = "node \"" + d.path + "\" is listed twice";
            return nullptr;
        }
        const bool isHuman = description.humanoid && d.humanBone >= 0 && d.humanBone < human::kBoneCount;
        if (isHuman)
        {
            if (humanNode[size_t(d.humanBone)] != -1)
            {
                problem = std::string("human bone ") + human::kBoneNames[d.humanBone] + " is given twice";
                return nullptr;
            }
            humanNode[size_t(d.humanBone)] = int32_t(nodes.size());
            if (d.hasAxes)
                axes[i] = d.axes;
            else
            {
                axes[i].m_Limit_Min = float4(-1, -1, -1, 0);
                axes[i].m_Limit_Max = float4(1, 1, 1, 0);
                axes[i].m_Type = 1;
                axes[i].m_Length = 0.0f;
                // The bone's length reaches its first child.
                for (size_t j = i + 1; j < description.nodes.size(); ++j)
                    if (ParentPath(description.nodes[j].path) == d.path)
                    {
                        const float4& t = description.nodes[j].local.t;
                        axes[i].m_Length = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
                        break;
                    }
            }
        }
        nodes.push_back({parent->second, Crc(d.path), d.local, isHuman ? &axes[i] : nullptr});
        paths.emplace(Crc(d.path), core::string(d.path.c_str()));
    }

    AvatarConstant* c = NewArray<AvatarConstant>(allocator, 1, 16);
    SkeletonPose* pose = nullptr;
    std::vector<Node> plain = nodes;
    for (Node& n : plain)
        n.axes = nullptr;
    Skeleton* skeleton = NewSkeleton(allocator, plain, &pose);
    c->m_AvatarSkeleton.Set(skeleton);
    c->m_AvatarSkeletonPose.Set(pose);
    SkeletonPose* defaults = nullptr;
    NewSkeleton(allocator, plain, &defaults);
    c->m_DefaultPose.Set(defaults);
    c->m_SkeletonNameIDCount = uint32_t(nodes.size());
    uint32_t* names = NewArray<uint32_t>(allocator, nodes.size());
    names[0] = 0;
    for (size_t i = 0; i < description.nodes.size(); ++i)
        names[i + 1] = Crc(LeafName(description.nodes[i].path));
    c->m_SkeletonNameIDArray.Set(names);

    if (description.humanoid)
    {
        // The human skeleton is the root and the human bones, each under its nearest human
        // ancestor (the hips under the root), with the transforms between folded into its default.
        std::vector<xform> global(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i)
            global[i] = nodes[i].parent == -1 ? nodes[i].local : XformMul(global[size_t(nodes[i].parent)], nodes[i].local);
        std::vector<int32_t> keep, avatarToHuman(nodes.size(), -1);
        std::vector<Node> body;
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            if (i != 0 && nodes[i].axes == nullptr)
                continue;
            int32_t above = nodes[i].parent;
            while (above > 0 && avatarToHuman[size_t(above)] == -1)
                above = nodes[size_t(above)].parent;
            Node node = nodes[i];
            node.parent = above == -1 ? -1 : avatarToHuman[size_t(above)];
            if (above != -1)
                node.local = XformInvMul(global[size_t(above)], global[i]);
            avatarToHuman[i] = int32_t(keep.size());
            keep.push_back(int32_t(i));
            body.push_back(node);
        }
        Human* h = NewArray<Human>(allocator, 1, 16);
        SkeletonPose* bodyPose = nullptr;
        h->m_Skeleton.Set(NewSkeleton(allocator, body, &bodyPose));
        h->m_SkeletonPose.Set(bodyPose);
        for (int32_t b = 0; b < human::kBoneCount; ++b)
        {
            h->m_HumanBoneIndex[b] = humanNode[size_t(b)] == -1 ? -1 : avatarToHuman[size_t(humanNode[size_t(b)])];
            h->m_HumanBoneMass[b] = human::kBoneMasses[b];
        }
        h->m_Scale = description.humanScale;
        h->m_HasTDoF = description.hasTranslationDoF ? 1 : 0;
        for (OffsetPtr<Hand>* hand : {&h->m_LeftHand, &h->m_RightHand})
        {
            Hand* fingers = NewArray<Hand>(allocator, 1);
            std::fill(std::begin(fingers->m_HandBoneIndex), std::end(fingers->m_HandBoneIndex), -1);
            hand->Set(fingers);
        }
        if (HumanFirstMissingRequiredBone(*h) != -1)
        {
            problem = std::string("the humanoid has no ") + human::kBoneNames[HumanFirstMissingRequiredBone(*h)];
            return nullptr;
        }
        c->m_Human.Set(h);
        c->m_HumanSkeletonIndexCount = uint32_t(keep.size());
        int32_t* map = NewArray<int32_t>(allocator, keep.size());
        std::copy(keep.begin(), keep.end(), map);
        c->m_HumanSkeletonIndexArray.Set(map);
        c->m_HumanSkeletonReverseIndexCount = uint32_t(nodes.size());
        int32_t* reverse = NewArray<int32_t>(allocator, nodes.size());
        std::copy(avatarToHuman.begin(), avatarToHuman.end(), reverse);
        c->m_HumanSkeletonReverseIndexArray.Set(reverse);
    }
    else if (!description.rootMotionBone.empty())
    {
        auto bone = byPath.find(description.rootMotionBone);
        if (bone == byPath.end())
        {
            problem = "root-motion bone \"" + description.rootMotionBone + "\" is not a node";
            return nullptr;
        }
        std::vector<int32_t> chain;
        for (int32_t n = bone->second; n != -1; n = nodes[size_t(n)].parent)
            chain.insert(chain.begin(), n);
        SkeletonPose* motionPose = nullptr;
        c->m_RootMotionSkeleton.Set(NewSkeleton(allocator, Subset(plain, chain), &motionPose));
        c->m_RootMotionSkeletonPose.Set(motionPose);
        c->m_RootMotionBoneIndex = bone->second;
        c->m_RootMotionBoneX = nodes[size_t(bone->second)].local;
        c->m_RootMotionSkeletonIndexCount = uint32_t(chain.size());
        int32_t* map = NewArray<int32_t>(allocator, chain.size());
        std::copy(chain.begin(), chain.end(), map);
        c->m_RootMotionSkeletonIndexArray.Set(map);
    }
    return c;
}
