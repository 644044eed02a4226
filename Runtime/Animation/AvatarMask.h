#pragma once
// Which parts of a character an animation layer may drive: 13 body-part switches for human
// rigs and weighted transform paths for generic ones.
#include "Runtime/Animation/Evaluation/HumanPose.h"
#include "Runtime/Animation/Evaluation/Skeleton.h"
#include "Runtime/Animation/UserList.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/CoreString.h"

struct TransformMaskElement
{
    core::string m_Path;
    float m_Weight = 1.0f;
    DECLARE_SERIALIZE(TransformMaskElement)
};

class AvatarMask : public NamedObject
{
    VX_DECLARE_OBJECT(AvatarMask, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr uint32_t kBodyPartCount = 13;

    AvatarMask(MemLabelId label, CreationMode mode);
    // Registers the old stored names of the fields.
    static void InitializeClass();

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void ResetToDefaults() override;

    // Bits 0-82 from the switches; a stored mask with fewer than 13 counts the missing ones as on.
    HumanPoseMask GetHumanPoseMask() const;
    // Null when there are no elements.
    SkeletonMask* CreateSkeletonMask(const Skeleton& skeleton, RuntimeBaseAllocator& allocator) const;

    dynamic_array<uint32_t>& GetMask() { return m_Mask; }
    dynamic_array<TransformMaskElement>& GetElements() { return m_Elements; }
    UserList& GetUsers() { return m_Users; }

private:
    dynamic_array<TransformMaskElement> m_Elements;
    dynamic_array<uint32_t> m_Mask;
    UserList m_Users;
};
