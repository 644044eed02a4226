#pragma once
// The avatar asset: a character's skeletons, default poses and (for humanoids) its human
// description, as one relocatable constant that animators bind to.
#include <map>
#include "Runtime/Animation/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/TessikAllocators.h"
#include "Runtime/Animation/UserList.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/CoreString.h"

class Avatar : public NamedObject
{
    VX_DECLARE_OBJECT(Avatar, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Avatar(MemLabelId label, CreationMode mode);

    void InitAfterLoad(int32_t mode) override;
    void ResetToDefaults() override;
    void CleanupBeforeDestroy() override;

    // Null when the avatar has none or its stored constant failed the check.
    const AvatarConstant* GetAvatarConstant() const { return m_Avatar; }
    // Tools build the constant in the avatar's own allocator, then hand it over with its paths.
    tessik::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }
    void SetAvatarConstant(AvatarConstant* constant, uint32_t size, std::map<uint32_t, core::string> paths);
    const std::map<uint32_t, core::string>& GetTOS() const { return m_TOS; }
    // The stored path of a skeleton node ID, empty when unknown.
    core::string GetPath(uint32_t id) const;
    // The animators bound to the constant; told "OnDidModifyAvatar" whenever it is replaced or goes.
    UserList& GetUsers() { return m_Users; }

private:
    void Clear();
    void NotifyUsers();

    AvatarConstant* m_Avatar = nullptr;
    uint32_t m_AvatarSize = 0;
    std::map<uint32_t, core::string> m_TOS;
    tessik::memory::ChainedAllocator m_Allocator{kMemAnimation};
    UserList m_Users{this};
};
