#include "Runtime/Animation/Avatar.h"
#include <cstdio>
#include "Runtime/Animation/Evaluation/AvatarConstantTransfer.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfers/PairListTransfer.h"

VX_IMPLEMENT_OBJECT(Avatar, Avatar, kTypeFlagsNone);

Avatar::Avatar(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}

void Avatar::Clear()
{
    m_Avatar = nullptr;
    m_AvatarSize = 0;
    m_TOS.clear();
    m_Allocator.Reset();
}

void Avatar::NotifyUsers() { m_Users.SendMessage(kDidModifyAvatar); }

// Its animators let go before the constant they point into is freed.
void Avatar::ResetToDefaults()
{
    NotifyUsers();
    Clear();
}

void Avatar::CleanupBeforeDestroy()
{
    NotifyUsers();
    m_Users.Clear();
    Super::CleanupBeforeDestroy();
}

void Avatar::SetAvatarConstant(AvatarConstant* constant, uint32_t size, std::map<uint32_t, core::string> paths)
{
    m_Avatar = constant;
    m_AvatarSize = size;
    m_TOS = std::move(paths);
    NotifyUsers();
}

core::string Avatar::GetPath(uint32_t id) const
{
    auto it = m_TOS.find(id);
    return it == m_TOS.end() ? core::string() : it->second;
}

void Avatar::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    // A reload replaced the constant that bound animators point into.
    NotifyUsers();
    if (!m_Avatar)
        return;
    // Evaluation indexes poses by the constant's tables without checks: a damaged one is
    // dropped once, here, and its animators bind as without an avatar.
    const core::string fault = ValidateAvatarConstant(*m_Avatar);
    if (fault.empty())
        return;
    char message[512];
    std::snprintf(message, sizeof(message), "Avatar '%s' is damaged and binds nothing: %s", GetName(), fault.c_str());
    ErrorStringObject(message, GetInstanceID());
    m_Avatar = nullptr;
}

template <class TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, DirectBinaryRead> || std::is_same_v<TransferFunction, DirectBinaryWrite> ||
                  std::is_same_v<TransferFunction, ConvertingBinaryRead> || std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
    {
        if constexpr (TransferFunction::IsReading())
            Clear();
        TransferAvatarConstant(transfer, m_Avatar, m_AvatarSize, m_Allocator);
    }
    else
        transfer.Transfer(m_AvatarSize, "m_AvatarSize");
    PairList<StoredPair<uint32_t, core::string>> tos;
    for (const auto& entry : m_TOS)
        tos.push_back(StoredPair<uint32_t, core::string>{entry.first, entry.second});
    transfer.Transfer(tos, "m_TOS");
    if constexpr (TransferFunction::IsReading())
    {
        m_TOS.clear();
        for (const auto& pair : tos)
            m_TOS.emplace(pair.first, pair.second);
    }
}
IMPLEMENT_OBJECT_SERIALIZE(Avatar)
