#pragma once
// SpriteAtlas: the packed render data of many sprites, keyed by each sprite's render-data key.
// Passive after loading: it answers whether it holds data for a sprite, and which.
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"
#include "Runtime/Utilities/HashMap.h"

static_assert(sizeof(SpriteRenderDataKey) == 24, "a render-data key is hashed as its 24 bytes");

// SpookyHash V2 (seeds 0) of the key's 24 bytes, folded to 32 bits.
struct SpriteRenderDataKeyHash
{
    uint32_t operator()(const SpriteRenderDataKey& key) const;
};

class SpriteAtlas : public NamedObject
{
    VX_DECLARE_OBJECT(SpriteAtlas, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef core::hash_map<SpriteRenderDataKey, SpriteAtlasData, SpriteRenderDataKeyHash> RenderDataMap;

    SpriteAtlas(MemLabelId label, CreationMode mode);

    bool CanBindTo(const Sprite& sprite) const { return GetRenderData(sprite) != nullptr; }
    const SpriteAtlasData* GetRenderData(const Sprite& sprite) const { return Find(sprite.GetRenderDataKey()); }
    const SpriteAtlasData* Find(const SpriteRenderDataKey& key) const;

    const core::string& GetTag() const { return m_Tag; }
    void SetTag(const core::string& tag) { m_Tag = tag; }
    bool IsVariant() const { return m_IsVariant; }
    void SetIsVariant(bool variant) { m_IsVariant = variant; }
    const RenderDataMap& GetRenderDataMap() const { return m_RenderDataMap; }
    const dynamic_array<PPtr<Sprite>>& GetPackedSprites() const { return m_PackedSprites; }
    const dynamic_array<core::string>& GetPackedSpriteNames() const { return m_PackedSpriteNamesToIndex; }
    // Packs a sprite (the data tool's step): its name, its reference and its data under its key;
    // a key already present keeps its first data.
    void AddPackedSprite(const Sprite& sprite, const SpriteAtlasData& data);

private:
    RenderDataMap m_RenderDataMap;
    dynamic_array<PPtr<Sprite>> m_PackedSprites;
    dynamic_array<core::string> m_PackedSpriteNamesToIndex;
    core::string m_Tag;
    bool m_IsVariant = false;
};
