#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include <cstdio>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Logging/LogAssert.h"

VX_IMPLEMENT_OBJECT(TagManager, TagManager, kTypeSealed);

TagManager::TagManager(MemLabelId label, CreationMode mode) : GlobalGameManager(label, mode), m_SortingLayers(kMemManager)
{
    for (core::string& name : m_LayerNames)
        name = core::string(kMemString);
    ResetToDefaults();
}

TagManager& GetTagManager() { return static_cast<TagManager&>(GetGlobalManager(kTagManagerSlot)); }
TagManager* GetTagManagerPtr() { return static_cast<TagManager*>(GetGlobalManagerPtr(kTagManagerSlot)); }

void TagManager::ResetToDefaults()
{
    m_StringToTag.clear();
    m_TagToString.clear();
    m_StringToLayer.clear();
    for (core::string& name : m_LayerNames)
        name.clear();
    m_SortingLayers.clear();
    m_SortingLayers.push_back(SortingLayerEntry{core::string("Default"), 0});
    m_DefaultSortingLayerPosition = 0;

    static const struct
    {
        int32_t number;
        const char* name;
    } kTags[] = {{0, "Untagged"}, {1, "Respawn"}, {2, "Finish"}, {3, "EditorOnly"}, {5, "MainCamera"}, {7, "GameController"}, {6, "Player"}},
      kLayers[] = {{0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"}};
    for (const auto& t : kTags)
        RegisterTag(t.number, core::string(t.name));
    for (const auto& l : kLayers)
        RegisterLayer(l.number, core::string(l.name));
}

void TagManager::RegisterTag(int32_t tag, const core::string& name)
{
    if (!m_StringToTag.emplace(name, tag).second && !name.empty())
        LogMessageAt(("Default GameObject Tag: " + name + " already registered").c_str(), __FILE__, __LINE__, kLogModeLog, GetInstanceID());
    if (!m_TagToString.emplace(tag, name).second)
        LogMessageAt(("Default GameObject Tag for name: " + name + " already registered").c_str(), __FILE__, __LINE__, kLogModeLog, GetInstanceID());
}

void TagManager::RegisterLayer(int32_t layer, const core::string& name)
{
    if (layer < 0 || layer >= kLayerCount)
    {
        ErrorStringObject("Layer index out of bounds", GetInstanceID());
        return;
    }
    if (!m_StringToLayer.emplace(name, layer).second && !name.empty())
        LogMessageAt(("Default GameObject BitMask: " + name + " already registered").c_str(), __FILE__, __LINE__, kLogModeLog, GetInstanceID());
    if (!m_LayerNames[layer].empty())
        LogMessageAt(("Default GameObject BitMask for name: " + name + " already registered").c_str(), __FILE__, __LINE__, kLogModeLog, GetInstanceID());
    else
        m_LayerNames[layer] = name;
}

int32_t TagManager::StringToTag(const core::string& name) const
{
    auto it = m_StringToTag.find(name);
    return it != m_StringToTag.end() ? it->second : -1;
}

core::string TagManager::TagToString(int32_t tag) const
{
    auto it = m_TagToString.find(tag);
    return it != m_TagToString.end() ? it->second : core::string();
}

int32_t TagManager::StringToLayer(const core::string& name) const
{
    auto it = m_StringToLayer.find(name);
    return it != m_StringToLayer.end() ? it->second : -1;
}

core::string TagManager::LayerToString(int32_t layer) const
{
    if (layer < 0 || layer >= kLayerCount)
    {
        ErrorStringObject("Layer index out of bounds", GetInstanceID());
        return core::string();
    }
    return m_LayerNames[layer];
}

uint32_t TagManager::GetSortingLayerIDFromName(const core::string& name) const
{
    if (name.empty())
        return 0;
    for (const SortingLayerEntry& e : m_SortingLayers)
        if (e.name == name)
            return e.uniqueID;
    return 0;
}

uint32_t TagManager::GetSortingLayerUniqueIDFromValue(int32_t value) const
{
    int64_t position = int64_t(value) + m_DefaultSortingLayerPosition;
    if (position < 0 || position >= int64_t(m_SortingLayers.size()))
        return 0;
    return m_SortingLayers[size_t(position)].uniqueID;
}

int32_t TagManager::GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return int32_t(i) - m_DefaultSortingLayerPosition;
    return 0;
}

bool TagManager::IsValidSortingLayerID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return true;
    for (const SortingLayerEntry& e : m_SortingLayers)
        if (e.uniqueID == uniqueID)
            return true;
    return false;
}

void TagManager::ApplyStoredTags(const dynamic_array<core::string>* tags)
{
    if (tags == nullptr)
        return;
    for (size_t i = 0; i < tags->size(); ++i)
        RegisterTag(kFirstUserTag + int32_t(i), (*tags)[i]);
}

void TagManager::ApplyStoredLayers(const dynamic_array<core::string>* layers)
{
    if (layers == nullptr)
        return;
    size_t count = layers->size() < size_t(kLayerCount) ? layers->size() : size_t(kLayerCount);
    for (size_t i = 8; i < count; ++i)
        RegisterLayer(int32_t(i), (*layers)[i]);
}

void TagManager::ApplyStoredSortingLayers(const dynamic_array<SortingLayerEntry>* sortingLayers)
{
    if (sortingLayers)
        m_SortingLayers = *sortingLayers;
    size_t position = m_SortingLayers.size();
    for (size_t i = 0; i < m_SortingLayers.size() && position == m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == 0)
            position = i;
    if (position == m_SortingLayers.size())
    {
        m_SortingLayers.insert(m_SortingLayers.begin(), SortingLayerEntry{core::string("Default"), 0});
        position = 0;
    }
    m_DefaultSortingLayerPosition = int32_t(position);
}

void TagManager::GetUserTagsForWrite(dynamic_array<core::string>& out, bool skipEmpty) const
{
    out.clear();
    for (auto it = m_TagToString.lower_bound(kFirstUserTag); it != m_TagToString.end() && it->first <= kLastUserTag; ++it)
        if (!skipEmpty || !it->second.empty())
            out.push_back(it->second);
}

// ---- serialized form ----

template <class TransferFunction>
void SortingLayerEntry::Transfer(TransferFunction& transfer)
{
    TRANSFER(name);
    TRANSFER(uniqueID);
}
INSTANTIATE_TEMPLATE_TRANSFER(SortingLayerEntry)

// Reading registers what it finds on top of the built-in defaults; the converting reader
// registers only the fields the stored data holds.
template <class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::IsReading())
    {
        ResetToDefaults();
        dynamic_array<core::string> tags(kMemTempAlloc);
        transfer.Transfer(tags, "tags");
        ApplyStoredTags(ReadLastField(transfer) ? &tags : nullptr);

        if (transfer.IsOldVersion(1))
        {
            for (int i = 0; i < kLayerCount; ++i)
            {
                char fieldName[32];
                std::snprintf(fieldName, sizeof(fieldName), i < 8 ? "Builtin Layer %d" : "User Layer %d", i);
                core::string layer = m_LayerNames[i];
                transfer.Transfer(layer, fieldName);
                if (i >= 8 && ReadLastField(transfer))
                    RegisterLayer(i, layer);
            }
        }
        else
        {
            dynamic_array<core::string> layers(kMemTempAlloc);
            for (int i = 0; i < kLayerCount; ++i)
                layers.push_back(m_LayerNames[i]);
            transfer.Transfer(layers, "layers");
            ApplyStoredLayers(ReadLastField(transfer) ? &layers : nullptr);
        }

        dynamic_array<SortingLayerEntry> sortingLayers(kMemTempAlloc);
        transfer.Transfer(sortingLayers, "m_SortingLayers");
        ApplyStoredSortingLayers(ReadLastField(transfer) ? &sortingLayers : nullptr);
    }
    else
    {
        dynamic_array<core::string> tags(kMemTempAlloc);
        GetUserTagsForWrite(tags, (transfer.GetFlags() & kReadWriteFromSerializedFile) != 0);
        transfer.Transfer(tags, "tags");
        dynamic_array<core::string> layers(kMemTempAlloc);
        for (int i = 0; i < kLayerCount; ++i)
            layers.push_back(m_LayerNames[i]);
        transfer.Transfer(layers, "layers");
        TRANSFER(m_SortingLayers);
    }
}
IMPLEMENT_OBJECT_SERIALIZE(TagManager)
