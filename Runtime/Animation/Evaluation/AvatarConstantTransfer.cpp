#include "Runtime/Animation/Evaluation/AvatarConstantTransfer.h"
#include <climits>
#include <cstdio>
#include "Runtime/Animation/Evaluation/BlobLayout.h"
#include "Runtime/Animation/Evaluation/RecordTransfers.h"
#include "Runtime/Animation/Human/Hand.h"
#include "Runtime/Animation/Human/HumanRetarget.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

static_assert(sizeof(Axes) == 96 && sizeof(Skeleton) == 40 && sizeof(SkeletonPose) == 16 && sizeof(SkeletonNode) == 8);
static_assert(sizeof(AvatarConstant) == 176 && offsetof(AvatarConstant, m_RootMotionBoneX) == 96);

using record_transfers::As;
using record_transfers::TransferStatic;

namespace
{
// Entries a short stored table leaves unread; out of every range, so the check refuses them.
constexpr int32_t kUnreadIndex = INT32_MIN;

struct SkeletonNodeRecord : SkeletonNode
{
    DECLARE_SERIALIZE(Node)
};
struct AxesRecord : Axes
{
    DECLARE_SERIALIZE(Axes)
};
struct SkeletonRecord : Skeleton
{
    DECLARE_SERIALIZE(Skeleton)
};
struct SkeletonPoseRecord : SkeletonPose
{
    DECLARE_SERIALIZE(SkeletonPose)
};
struct HandRecord : Hand
{
    DECLARE_SERIALIZE(Hand)
};
struct HumanRecord : Human
{
    DECLARE_SERIALIZE(Human)
};
struct AvatarConstantRecord : AvatarConstant
{
    DECLARE_SERIALIZE(AvatarConstant)
};

template <class Stored, class Held>
OffsetPtr<Stored>& Stored_(OffsetPtr<Held>& field)
{
    return As<OffsetPtr<Stored>>(field);
}

template <size_t Alignment, class TransferFunction, class T>
void TransferArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& pointer, const char* name)
{
    auto view = MakeBlobArray<Alignment>(count, pointer);
    transfer.Transfer(view, name);
}

template <class TransferFunction, size_t N>
void TransferIndexTable(TransferFunction& transfer, int32_t (&table)[N], const char* name)
{
    if constexpr (TransferFunction::IsReading())
        std::fill(table, table + N, kUnreadIndex);
    TransferStatic<int32_t>(transfer, table, name);
}
} // namespace

template <class TransferFunction>
void SkeletonNodeRecord::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ParentId);
    TRANSFER(m_AxesId);
}

template <class TransferFunction>
void AxesRecord::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(As<Float4Element>(m_PreQ), "m_PreQ");
    transfer.Transfer(As<Float4Element>(m_PostQ), "m_PostQ");
    transfer.Transfer(As<Float3Element>(m_Sgn), "m_Sgn");
    transfer.Transfer(As<Float3Element>(m_Limit_Min), "m_Min");
    transfer.Transfer(As<Float3Element>(m_Limit_Max), "m_Max");
    TRANSFER(m_Length);
    TRANSFER(m_Type);
}

template <class TransferFunction>
void SkeletonRecord::Transfer(TransferFunction& transfer)
{
    uint32_t idCount = m_Count;
    TransferArray<4>(transfer, m_Count, Stored_<SkeletonNodeRecord>(m_Node), "m_Node");
    TransferArray<4>(transfer, idCount, m_ID, "m_ID");
    TransferArray<16>(transfer, m_AxesCount, Stored_<AxesRecord>(m_AxesArray), "m_AxesArray");
    // Node and ID tables share one count: a skeleton whose tables differ loses its IDs, which
    // the check refuses.
    if constexpr (TransferFunction::IsReading())
        if (idCount != m_Count)
            m_ID.Set(nullptr);
}

template <class TransferFunction>
void SkeletonPoseRecord::Transfer(TransferFunction& transfer)
{
    TransferArray<16>(transfer, m_Count, Stored_<XformRecord>(m_X), "m_X");
}

template <class TransferFunction>
void HandRecord::Transfer(TransferFunction& transfer)
{
    TransferIndexTable(transfer, m_HandBoneIndex, "m_HandBoneIndex");
}

template <class TransferFunction>
void HumanRecord::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(As<XformRecord>(m_RootX), "m_RootX");
    transfer.Transfer(Stored_<SkeletonRecord>(m_Skeleton), "m_Skeleton");
    transfer.Transfer(Stored_<SkeletonPoseRecord>(m_SkeletonPose), "m_SkeletonPose");
    transfer.Transfer(Stored_<HandRecord>(m_LeftHand), "m_LeftHand");
    transfer.Transfer(Stored_<HandRecord>(m_RightHand), "m_RightHand");
    TransferIndexTable(transfer, m_HumanBoneIndex, "m_HumanBoneIndex");
    TransferStatic<float>(transfer, m_HumanBoneMass, "m_HumanBoneMass");
    TRANSFER(m_Scale);
    TRANSFER(m_ArmTwist);
    TRANSFER(m_ForeArmTwist);
    TRANSFER(m_UpperLegTwist);
    TRANSFER(m_LegTwist);
    TRANSFER(m_ArmStretch);
    TRANSFER(m_LegStretch);
    TRANSFER(m_FeetSpacing);
    TRANSFER(m_HasLeftHand);
    TRANSFER(m_HasRightHand);
    TRANSFER(m_HasTDoF);
    transfer.Align();
}

template <class TransferFunction>
void AvatarConstantRecord::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(Stored_<SkeletonRecord>(m_AvatarSkeleton), "m_AvatarSkeleton");
    transfer.Transfer(Stored_<SkeletonPoseRecord>(m_AvatarSkeletonPose), "m_AvatarSkeletonPose");
    transfer.Transfer(Stored_<SkeletonPoseRecord>(m_DefaultPose), "m_DefaultPose");
    TransferArray<4>(transfer, m_SkeletonNameIDCount, m_SkeletonNameIDArray, "m_SkeletonNameIDArray");
    transfer.Transfer(Stored_<HumanRecord>(m_Human), "m_Human");
    TransferArray<4>(transfer, m_HumanSkeletonIndexCount, m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray");
    TransferArray<4>(transfer, m_HumanSkeletonReverseIndexCount, m_HumanSkeletonReverseIndexArray, "m_HumanSkeletonReverseIndexArray");
    TRANSFER(m_RootMotionBoneIndex);
    transfer.Transfer(As<XformRecord>(m_RootMotionBoneX), "m_RootMotionBoneX");
    transfer.Transfer(Stored_<SkeletonRecord>(m_RootMotionSkeleton), "m_RootMotionSkeleton");
    transfer.Transfer(Stored_<SkeletonPoseRecord>(m_RootMotionSkeletonPose), "m_RootMotionSkeletonPose");
    TransferArray<4>(transfer, m_RootMotionSkeletonIndexCount, m_RootMotionSkeletonIndexArray, "m_RootMotionSkeletonIndexArray");
}

template <class TransferFunction>
void TransferAvatarConstant(TransferFunction& transfer, AvatarConstant*& constant, uint32_t& size, tessik::memory::ChainedAllocator& allocator)
{
    ScopedBlobAllocator scope(&allocator);
    transfer.Transfer(size, "m_AvatarSize");
    if constexpr (TransferFunction::IsTypeTreeBuilding())
    {
        AvatarConstantRecord walked;
        transfer.Transfer(walked, "m_Avatar");
        return;
    }
    else
    {
        if (!constant)
        {
            if constexpr (TransferFunction::IsReading())
            {
                const size_t reserved = ReservableBlobSize(transfer, size);
                if (reserved)
                    allocator.Reserve(reserved > sizeof(AvatarConstant) ? reserved : sizeof(AvatarConstant));
            }
            constant = ConstructInBlob<AvatarConstant>(allocator, 16);
            if (!constant)
                return;
        }
        transfer.Transfer(As<AvatarConstantRecord>(*constant), "m_Avatar");
    }
}

#define VX_INSTANTIATE_AVATAR(backend) \
    template void TransferAvatarConstant<backend>(backend&, AvatarConstant*&, uint32_t&, tessik::memory::ChainedAllocator&);
VX_INSTANTIATE_AVATAR(DirectBinaryRead)
VX_INSTANTIATE_AVATAR(DirectBinaryWrite)
VX_INSTANTIATE_AVATAR(ConvertingBinaryRead)
VX_INSTANTIATE_AVATAR(TypeTreeBuildTransfer)

namespace
{
core::string Fault(const char* format, long a = 0, long b = 0)
{
    char text[256];
    std::snprintf(text, sizeof(text), format, a, b);
    return core::string(text);
}

bool InRange(int32_t index, uint32_t count) { return index >= -1 && (index == -1 || uint32_t(index) < count); }

core::string CheckSkeleton(const Skeleton* skeleton, const char* what)
{
    if (skeleton == nullptr || skeleton->m_Count == 0)
        return core::string();
    if (skeleton->m_Node.IsNull() || skeleton->m_ID.IsNull())
        return core::string(what) + Fault(" has no node or ID table for its %ld nodes", long(skeleton->m_Count));
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
    {
        const SkeletonNode& node = skeleton->m_Node[i];
        if (node.m_ParentId < -1 || node.m_ParentId >= int32_t(i) || (i > 0 && node.m_ParentId == -1))
            return core::string(what) + Fault(" node %ld has parent %ld", long(i), long(node.m_ParentId));
        if (!InRange(node.m_AxesId, skeleton->m_AxesArray.IsNull() ? 0 : skeleton->m_AxesCount))
            return core::string(what) + Fault(" node %ld has axes %ld", long(i), long(node.m_AxesId));
    }
    return core::string();
}

core::string CheckPose(const SkeletonPose* pose, const Skeleton* skeleton, const char* what)
{
    const uint32_t nodes = skeleton ? skeleton->m_Count : 0;
    const uint32_t count = pose && !pose->m_X.IsNull() ? pose->m_Count : 0;
    if (count != nodes)
        return core::string(what) + Fault(" has %ld transforms for %ld nodes", long(count), long(nodes));
    return core::string();
}

core::string CheckMap(uint32_t count, const int32_t* map, uint32_t expected, uint32_t targetCount, const char* what)
{
    if (count == 0)
        return core::string();
    if (map == nullptr || count != expected)
        return core::string(what) + Fault(" has %ld entries for %ld nodes", long(map ? count : 0), long(expected));
    for (uint32_t i = 0; i < count; ++i)
        if (!InRange(map[i], targetCount))
            return core::string(what) + Fault(" entry %ld names node %ld", long(i), long(map[i]));
    return core::string();
}
} // namespace

core::string ValidateAvatarConstant(const AvatarConstant& c)
{
    const Skeleton* avatar = c.m_AvatarSkeleton.Get();
    const uint32_t avatarCount = avatar ? avatar->m_Count : 0;
    core::string fault = CheckSkeleton(avatar, "the avatar skeleton");
    if (fault.empty() && avatarCount)
        fault = CheckPose(c.m_AvatarSkeletonPose.Get(), avatar, "the avatar pose");
    if (fault.empty() && avatarCount)
        fault = CheckPose(c.m_DefaultPose.Get(), avatar, "the default pose");
    if (fault.empty() && c.m_SkeletonNameIDCount != 0 && (c.m_SkeletonNameIDCount != avatarCount || c.m_SkeletonNameIDArray.IsNull()))
        fault = Fault("the name table has %ld entries for %ld nodes", long(c.m_SkeletonNameIDCount), long(avatarCount));
    if (fault.empty() && !InRange(c.m_RootMotionBoneIndex, avatarCount))
        fault = Fault("the root-motion bone is node %ld of %ld", long(c.m_RootMotionBoneIndex), long(avatarCount));
    const Skeleton* motion = c.m_RootMotionSkeleton.Get();
    if (fault.empty())
        fault = CheckSkeleton(motion, "the root-motion skeleton");
    if (fault.empty() && c.m_RootMotionSkeletonIndexCount)
        fault = CheckMap(c.m_RootMotionSkeletonIndexCount, c.m_RootMotionSkeletonIndexArray.Get(), motion ? motion->m_Count : 0, avatarCount, "the root-motion map");
    if (fault.empty() && motion && motion->m_Count && !c.m_RootMotionSkeletonPose.IsNull())
        fault = CheckPose(c.m_RootMotionSkeletonPose.Get(), motion, "the root-motion pose");

    const Human* human = c.m_Human.Get();
    const Skeleton* body = human ? human->m_Skeleton.Get() : nullptr;
    if (!fault.empty() || body == nullptr || body->m_Count == 0)
        return fault;
    const uint32_t bodyCount = body->m_Count;
    fault = CheckSkeleton(body, "the human skeleton");
    if (fault.empty())
        fault = CheckPose(human->m_SkeletonPose.Get(), body, "the human default pose");
    for (int32_t bone = 0; fault.empty() && bone < human::kBoneCount; ++bone)
        if (!InRange(human->m_HumanBoneIndex[bone], bodyCount))
            fault = core::string("the human bone ") + human::kBoneNames[bone] + Fault(" names node %ld of %ld", long(human->m_HumanBoneIndex[bone]), long(bodyCount));
    if (fault.empty() && HumanFirstMissingRequiredBone(*human) != -1)
        fault = core::string("the human has no ") + human::kBoneNames[HumanFirstMissingRequiredBone(*human)];
    for (const OffsetPtr<Hand>* hand : {&human->m_LeftHand, &human->m_RightHand})
        if (fault.empty() && !hand->IsNull())
            for (int32_t index : (*hand)->m_HandBoneIndex)
                if (!InRange(index, bodyCount))
                {
                    fault = Fault("a finger names node %ld of %ld", long(index), long(bodyCount));
                    break;
                }
    if (fault.empty())
        fault = CheckMap(c.m_HumanSkeletonIndexCount, c.m_HumanSkeletonIndexArray.Get(), bodyCount, avatarCount, "the human-to-avatar map");
    if (fault.empty() && c.m_HumanSkeletonIndexCount == 0)
        fault = "the human has no map into the avatar skeleton";
    if (fault.empty())
        fault = CheckMap(c.m_HumanSkeletonReverseIndexCount, c.m_HumanSkeletonReverseIndexArray.Get(), avatarCount, bodyCount, "the avatar-to-human map");
    return fault;
}
