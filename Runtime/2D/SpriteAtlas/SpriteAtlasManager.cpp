#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"
#include <algorithm>
#include <cstring>
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingExceptionLogging.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Utilities/LazyStatic.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/XXHash.h"

namespace
{
LazyStaticObject<SpriteAtlasManager> s_Manager(kMemSpriteAtlas, "Managers", "SpriteAtlasManager", 0, 16);

void UpdateSpriteAtlasManager() { GetSpriteAtlasManager().Update(); }

// Byte order on unsigned bytes; a prefix sorts before the longer string.
bool TagLess(const core::string& a, const core::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    const int order = n != 0 ? std::memcmp(a.data(), b.data(), n) : 0;
    return order != 0 ? order < 0 : a.size() < b.size();
}

SpriteAtlas* ResolveAtlas(int32_t instanceID) { return instanceID != 0 ? PPtr<SpriteAtlas>(instanceID).Get() : nullptr; }

void SortUnique(dynamic_array<int32_t>& ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}
} // namespace

uint32_t SpriteAtlasManager::TagHash::operator()(const core::string& tag) const { return ComputeXXHash32(tag.data(), tag.size(), 0x8F37154Bu); }

SpriteAtlasManager::SpriteAtlasManager(MemLabelId label) : m_AtlasesByTag(label), m_PendingSprites(label), m_RequestedTags(kMemSpriteAtlas)
{
    GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::EarlyUpdate_SpriteAtlasManagerUpdate) = &UpdateSpriteAtlasManager;
}

SpriteAtlasManager::~SpriteAtlasManager()
{
    PlayerLoopUpdateFunction*& body = GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::EarlyUpdate_SpriteAtlasManagerUpdate);
    if (body == &UpdateSpriteAtlasManager)
        body = nullptr;
}

SpriteAtlasManager& GetSpriteAtlasManager() { return *s_Manager.Get(); }

const dynamic_array<int32_t>* SpriteAtlasManager::FindAtlases(const core::string& tag) const
{
    AtlasesByTag::const_iterator it = m_AtlasesByTag.find(tag);
    return it != m_AtlasesByTag.end() ? &it->second : nullptr;
}

size_t SpriteAtlasManager::GetPendingCount(const core::string& tag) const
{
    PendingByTag::const_iterator it = m_PendingSprites.find(tag);
    return it != m_PendingSprites.end() ? it->second.size() : 0;
}

void SpriteAtlasManager::Register(int32_t atlasInstanceID)
{
    SpriteAtlas* atlas = ResolveAtlas(atlasInstanceID);
    if (atlas == nullptr)
        return;
    const core::string tag = atlas->GetTag();
    AtlasesByTag::iterator listed = m_AtlasesByTag.find(tag);
    if (listed == m_AtlasesByTag.end())
    {
        dynamic_array<int32_t> ids(kMemSpriteAtlas);
        ids.push_back(atlasInstanceID);
        m_AtlasesByTag.insert(tag, ids);
    }
    else
    {
        listed->second.push_back(atlasInstanceID);
        SortUnique(listed->second);
    }

    // Taken out first: binding can load sprites that wait for this very tag.
    PendingByTag::iterator pending = m_PendingSprites.find(tag);
    if (pending != m_PendingSprites.end())
    {
        dynamic_array<PPtr<Sprite>> waiting(kMemDynamicArray);
        waiting.swap(pending->second);
        m_PendingSprites.erase(pending);
        for (const PPtr<Sprite>& reference : waiting)
            if (Sprite* sprite = reference.Get())
                sprite->SetAtlas(atlas);
    }

    ScriptingExceptionPtr exception = nullptr;
    CoreModuleInvokers::SpriteAtlasManager_PostRegisteredAtlas(Scripting::ScriptingWrapperFor(atlas), &exception);
    if (exception != nullptr)
        Scripting::LogException(exception, 0, "Sprite Atlas : Exception triggering SpriteAtlasManager.onAtlasRegistered callback.", true);
}

SpriteAtlas* SpriteAtlasManager::GetAtlasForSprite(int32_t spriteInstanceID)
{
    Sprite* sprite = PPtr<Sprite>(spriteInstanceID).Get();
    if (sprite == nullptr)
        return nullptr;
    dynamic_array<int32_t> candidates(kMemTempAlloc);
    for (const core::string& tag : sprite->GetAtlasTags())
    {
        AtlasesByTag::const_iterator listed = m_AtlasesByTag.find(tag);
        if (listed == m_AtlasesByTag.end())
            continue;
        for (int32_t id : listed->second)
        {
            if (ResolveAtlas(id) != nullptr)
                candidates.push_back(id);
            else
                m_PruneNeeded = true;
        }
    }
    SortUnique(candidates);
    if (candidates.empty())
    {
        RecordPending(*sprite);
        return nullptr;
    }
    if (candidates.size() > 1)
    {
        core::string names;
        for (int32_t id : candidates)
        {
            names += ResolveAtlas(id)->GetTag();
            names += ",";
        }
        WarningString(Format("Sprite %s matches more than one atlases (%s). Default to first atlas.", sprite->GetName(), names.c_str()).c_str());
    }
    return ResolveAtlas(candidates[0]);
}

void SpriteAtlasManager::RecordPending(Sprite& sprite)
{
    for (const core::string& tag : sprite.GetAtlasTags())
    {
        PendingByTag::iterator pending = m_PendingSprites.find(tag);
        if (pending != m_PendingSprites.end())
        {
            pending->second.push_back(PPtr<Sprite>(&sprite));
            continue;
        }
        dynamic_array<PPtr<Sprite>> waiting(kMemDynamicArray);
        waiting.push_back(PPtr<Sprite>(&sprite));
        m_PendingSprites.insert(tag, waiting);
        // The list is sorted only when requests are raised; a duplicate is removed there.
        if (!std::binary_search(m_RequestedTags.begin(), m_RequestedTags.end(), tag, TagLess))
            m_RequestedTags.push_back(tag);
        m_RequestsPending = true;
    }
}

void SpriteAtlasManager::Update()
{
    if (m_PruneNeeded)
        PruneDeadAtlases();
    if (m_RequestsPending)
        RaiseRequests();
}

void SpriteAtlasManager::PruneDeadAtlases()
{
    dynamic_array<core::string> emptied(kMemTempAlloc);
    for (auto& entry : m_AtlasesByTag)
    {
        dynamic_array<int32_t>& ids = entry.second;
        ids.erase(std::remove_if(ids.begin(), ids.end(), [](int32_t id) { return ResolveAtlas(id) == nullptr; }), ids.end());
        if (ids.empty())
            emptied.push_back(entry.first);
    }
    for (const core::string& tag : emptied)
        m_AtlasesByTag.erase(tag);
    m_PruneNeeded = false;
}

void SpriteAtlasManager::RaiseRequests()
{
    if (m_RequestedTags.empty())
        return;
    std::sort(m_RequestedTags.begin(), m_RequestedTags.end(), TagLess);
    m_RequestedTags.erase(std::unique(m_RequestedTags.begin(), m_RequestedTags.end()), m_RequestedTags.end());
    // Listeners may load sprites of new tags meanwhile: walk a copy and keep what they add.
    dynamic_array<core::string> raised(m_RequestedTags, kMemTempAlloc);
    m_RequestsPending = false;
    for (const core::string& tag : raised)
    {
        ScriptingExceptionPtr exception = nullptr;
        const bool taken = CoreModuleInvokers::SpriteAtlasManager_RequestAtlas(tag.c_str(), &exception);
        if (exception != nullptr)
        {
            Scripting::LogException(exception, 0, "Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback.", true);
            m_RequestsPending = false;
            return;
        }
        if (!taken)
        {
            WarningString(Format("SpriteAtlasManager.atlasRequested wasn't listened to while %s requested.", tag.c_str()).c_str());
            m_RequestsPending = false;
            return;
        }
    }
    // Every raised tag was taken; tags added during the calls stay for the next update.
    dynamic_array<core::string> kept(kMemSpriteAtlas);
    for (const core::string& tag : m_RequestedTags)
        if (!std::binary_search(raised.begin(), raised.end(), tag, TagLess))
            kept.push_back(tag);
    m_RequestedTags.swap(kept);
    m_RequestsPending = !m_RequestedTags.empty();
}
