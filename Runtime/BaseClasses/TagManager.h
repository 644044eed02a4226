#pragma once
// The global manager of tag names, the 32 layer names and the ordered sorting layers:
// game objects keep numbers, renderers keep sorting-layer unique IDs, this translates.
#include <cstdint>
#include <map>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Memory/LabelledSTLAllocator.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

struct SortingLayerEntry
{
    core::string name; // "name"
    uint32_t uniqueID; // "uniqueID"
    DECLARE_SERIALIZE(SortingLayerEntry)
};

inline constexpr int32_t kFirstUserTag = 20000;
inline constexpr int32_t kLastUserTag = 30000;
inline constexpr int kLayerCount = 32;

class TagManager : public GlobalGameManager
{
    VX_DECLARE_OBJECT(TagManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    explicit TagManager(MemLabelId label, CreationMode mode);

    void ResetToDefaults() override;
    bool ExcludeFromReferenceScan() const override { return true; }

    void RegisterTag(int32_t tag, const core::string& name);
    void RegisterLayer(int32_t layer, const core::string& name);
    int32_t StringToTag(const core::string& name) const;
    core::string TagToString(int32_t tag) const;
    int32_t StringToLayer(const core::string& name) const;
    core::string LayerToString(int32_t layer) const;

    uint32_t GetSortingLayerIDFromName(const core::string& name) const;
    uint32_t GetSortingLayerUniqueIDFromValue(int32_t value) const;
    int32_t GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const;
    bool IsValidSortingLayerID(uint32_t uniqueID) const;
    const dynamic_array<SortingLayerEntry>& GetSortingLayers() const { return m_SortingLayers; }
    int32_t GetDefaultSortingLayerPosition() const { return m_DefaultSortingLayerPosition; }

    // What a read of the stored settings does with the values it found; a null list
    // stands for a field that was not stored. Layers 0-7 are never taken from data.
    void ApplyStoredTags(const dynamic_array<core::string>* tags);
    void ApplyStoredLayers(const dynamic_array<core::string>* layers);
    void ApplyStoredSortingLayers(const dynamic_array<SortingLayerEntry>* sortingLayers);
    // The user tag names, in tag-number order, as written.
    void GetUserTagsForWrite(dynamic_array<core::string>& out, bool skipEmpty) const;

private:
    typedef std::map<core::string, int32_t, std::less<core::string>, LabelledSTLAllocator<std::pair<const core::string, int32_t>, kMemManagerId>> NameToNumber;
    typedef std::map<int32_t, core::string, std::less<int32_t>, LabelledSTLAllocator<std::pair<const int32_t, core::string>, kMemManagerId>> NumberToName;

    core::string m_LayerNames[kLayerCount];
    NameToNumber m_StringToTag;
    NumberToName m_TagToString;
    NameToNumber m_StringToLayer;
    dynamic_array<SortingLayerEntry> m_SortingLayers; // "m_SortingLayers"
    int32_t m_DefaultSortingLayerPosition = 0;
};

TagManager& GetTagManager();
TagManager* GetTagManagerPtr();
