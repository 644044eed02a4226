#include "Runtime/Animation/AvatarMask.h"
#include <algorithm>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/File/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include "Runtime/Utilities/Crc32.h"

void AvatarMask::InitializeClass()
{
    RegisterAllowNameConversion("AvatarMask", "elements", "m_Elements");
    RegisterAllowNameConversion("TransformMaskElement", "path", "m_Path");
    RegisterAllowNameConversion("TransformMaskElement", "weight", "m_Weight");
}

namespace
{
// Which switch each of the 83 human pose bits follows.
struct BitRun
{
    uint8_t first, last, part;
};
constexpr BitRun kHumanBits[] = {
    {0, 0, 0},
    {1, 9, 1},
    {10, 21, 2},
    {22, 29, 3},
    {30, 37, 4},
    {38, 46, 5},
    {47, 55, 6},
    {56, 56, 9},
    {57, 57, 10},
    {58, 58, 11},
    {59, 59, 12},
    {60, 60, 7},
    {61, 61, 8},
    {62, 64, 1},
    {65, 66, 2},
    {67, 70, 3},
    {71, 74, 4},
    {75, 78, 5},
    {79, 82, 6},
};
} // namespace

namespace
{
// Masks stored under these IDs read as masks.
const int32_t kAlternateClassIDs[2] = {1011, 1012};
const FormerClassIDs kAlternates{2, kAlternateClassIDs};
const TypeAttribute kAvatarMaskAttributes[1] = {{&kFormerClassIDsAttribute, &kAlternates}};
} // namespace

VX_IMPLEMENT_OBJECT(AvatarMask, AvatarMask, kTypeFlagsNone, info.initCallback = &AvatarMask::InitializeClass; info.attributes = kAvatarMaskAttributes;
                    info.attributeCount = 1);

template <class TransferFunction>
void TransformMaskElement::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Path);
    TRANSFER(m_Weight);
}

AvatarMask::AvatarMask(MemLabelId label, CreationMode mode) : NamedObject(label, mode), m_Elements(label), m_Mask(label), m_Users(this) { ResetToDefaults(); }

void AvatarMask::ResetToDefaults()
{
    m_Mask.resize_uninitialized(kBodyPartCount);
    std::fill(m_Mask.begin(), m_Mask.end(), 1u);
    m_Elements.clear();
}

void AvatarMask::CleanupBeforeDestroy()
{
    m_Users.Clear();
    Super::CleanupBeforeDestroy();
}

void AvatarMask::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    m_Users.SendMessage(kDidModifyMotion);
}

HumanPoseMask AvatarMask::GetHumanPoseMask() const
{
    HumanPoseMask mask;
    for (const BitRun& run : kHumanBits)
    {
        const bool on = run.part >= m_Mask.size() || m_Mask[run.part] != 0;
        for (uint32_t bit = run.first; bit <= run.last; ++bit)
            mask.Set(bit, on);
    }
    return mask;
}

SkeletonMask* AvatarMask::CreateSkeletonMask(const Skeleton&, RuntimeBaseAllocator& allocator) const
{
    if (m_Elements.empty())
        return nullptr;
    dynamic_array<SkeletonMaskElement> pairs(kMemTempAlloc);
    pairs.resize_uninitialized(m_Elements.size());
    for (size_t i = 0; i < m_Elements.size(); ++i)
    {
        pairs[i].m_PathHash = ComputeCrc32(m_Elements[i].m_Path.c_str(), m_Elements[i].m_Path.size());
        pairs[i].m_Weight = m_Elements[i].m_Weight;
    }
    return CreateSkeletonMaskCopy(uint32_t(pairs.size()), pairs.data(), allocator);
}

template <class TransferFunction>
void AvatarMask::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Mask);
    transfer.Align();
    TRANSFER(m_Elements);
    transfer.Align();
}
IMPLEMENT_OBJECT_SERIALIZE(AvatarMask)
