#pragma once
// The engine-wide registry that connects tagged sprites with atlases loaded late: a sprite
// whose tags match no registered atlas waits, the next frame asks managed code for an atlas
// of the tag, and registering one binds every waiting sprite of that tag.
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/HashMap.h"

class Sprite;
class SpriteAtlas;

class SpriteAtlasManager
{
public:
    explicit SpriteAtlasManager(MemLabelId label);
    virtual ~SpriteAtlasManager();
    SpriteAtlasManager(const SpriteAtlasManager&) = delete;
    SpriteAtlasManager& operator=(const SpriteAtlasManager&) = delete;

    void Register(int32_t atlasInstanceID);
    // The chosen atlas, or null after recording the sprite as waiting.
    SpriteAtlas* GetAtlasForSprite(int32_t spriteInstanceID);
    // The frame step: prunes dead atlases, then raises the requests.
    void Update();

    // ---- state, for the start-up report and tests ----
    const dynamic_array<core::string>& GetRequestedTags() const { return m_RequestedTags; }
    bool AreRequestsPending() const { return m_RequestsPending; }
    bool IsPruneNeeded() const { return m_PruneNeeded; }
    // The registered atlas IDs of a tag (null: none); the sprites waiting for a tag (0: none).
    const dynamic_array<int32_t>* FindAtlases(const core::string& tag) const;
    size_t GetPendingCount(const core::string& tag) const;

private:
    struct TagHash
    {
        uint32_t operator()(const core::string& tag) const;
    };
    typedef core::hash_map<core::string, dynamic_array<int32_t>, TagHash> AtlasesByTag;
    typedef core::hash_map<core::string, dynamic_array<PPtr<Sprite>>, TagHash> PendingByTag;

    void RecordPending(Sprite& sprite);
    void PruneDeadAtlases();
    void RaiseRequests();

    AtlasesByTag m_AtlasesByTag;
    PendingByTag m_PendingSprites;
    dynamic_array<core::string> m_RequestedTags;
    bool m_RequestsPending = false;
    bool m_PruneNeeded = false;
};

SpriteAtlasManager& GetSpriteAtlasManager();
