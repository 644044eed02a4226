#pragma once
// Sprite: one 2D image cut out of a texture — its rectangle, pivot, nine-slice border and
// scale, the render data that draws it, optional outlines and bones, and the atlases that may
// pack it. Renderers that draw a sprite join its user list and hear when it changes or goes.
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderData.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/Transfers/PairListTransfer.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/GUID.h"

class Sprite;
class SpriteAtlas;

struct SpriteBone
{
    core::string name;
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation;
    float length = 0.0f;
    int32_t parentId = 0;
    DECLARE_SERIALIZE(SpriteBone)
};

typedef StoredPair<GUID, int64_t> SpriteRenderDataKey;
inline bool operator==(const SpriteRenderDataKey& a, const SpriteRenderDataKey& b) { return a.first == b.first && a.second == b.second; }

// A renderer's part that uses a sprite: linked at the end of the sprite's user list while it
// holds the sprite.
class SpriteUser
{
public:
    // The sprite is being destroyed: drop the cached pointer (and finish work that reads it).
    virtual void OnSpriteGoingAway() = 0;
    // The sprite's render data changed (bound to an atlas): rebuild what depends on it.
    virtual void OnSpriteChanged() = 0;

    // Caches `sprite` (null: none) and links to its list, leaving any previous one.
    void LinkToSprite(Sprite* sprite);
    void UnlinkFromSprite();
    Sprite* GetCachedSprite() const { return m_Sprite; }

protected:
    ~SpriteUser() { UnlinkFromSprite(); }

private:
    friend class Sprite;
    Sprite* m_Sprite = nullptr;
    SpriteUser* m_Prev = nullptr;
    SpriteUser* m_Next = nullptr;
};

class Sprite : public NamedObject
{
    VX_DECLARE_OBJECT(Sprite, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef dynamic_array<dynamic_array<Vector2f>> Paths;

    Sprite(MemLabelId label, CreationMode mode);
    ~Sprite() override;

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;

    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    const SpriteRenderDataKey& GetRenderDataKey() const { return m_RenderDataKey; }
    AABB GetBounds(bool flipX, bool flipY, bool aroundPivot) const;
    Vector4f GetPadding() const;
    Vector4f GetOuterUVs() const;
    Vector4f GetInnerUVs() const;
    bool PrepareRenderData(bool upload);
    bool IsRenderDataReady() const;
    void MarkRenderDataDirty();
    void RebindToAtlas(bool askManager);
    void SetAtlas(SpriteAtlas* atlas);
    // Outline paths in the sprite's local units; a negative extrusion takes m_Extrude.
    void GenerateOutline(uint8_t alphaTolerance, bool holeDetection, Paths& out, int32_t extrusion, float detail) const;

    // ---- fields (written by the data tool and tests) ----
    const Rectf& GetRect() const { return m_Rect; }
    void SetRect(const Rectf& rect) { m_Rect = rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    void SetOffset(const Vector2f& offset) { m_Offset = offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    void SetBorder(const Vector4f& border) { m_Border = border; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    void SetPivot(const Vector2f& pivot) { m_Pivot = pivot; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    void SetPixelsToUnits(float ppu) { m_PixelsToUnits = ppu; }
    uint32_t GetExtrude() const { return m_Extrude; }
    void SetExtrude(uint32_t extrude) { m_Extrude = extrude; }
    bool IsPolygon() const { return m_IsPolygon; }
    void SetIsPolygon(bool polygon) { m_IsPolygon = polygon; }
    void SetRenderDataKey(const SpriteRenderDataKey& key) { m_RenderDataKey = key; }
    const dynamic_array<core::string>& GetAtlasTags() const { return m_AtlasTags; }
    dynamic_array<core::string>& GetAtlasTags() { return m_AtlasTags; }
    PPtr<SpriteAtlas> GetSpriteAtlas() const { return m_SpriteAtlas; }
    void SetSpriteAtlasReference(int32_t instanceID) { m_SpriteAtlas.SetInstanceID(instanceID); }
    const Paths& GetPhysicsShape() const { return m_PhysicsShape; }
    Paths& GetPhysicsShape() { return m_PhysicsShape; }
    dynamic_array<SpriteBone>& GetBones() { return m_Bones; }
    uint32_t GetSpriteID() const { return m_SpriteID; }
    const SpriteUser* GetFirstUser() const { return m_FirstUser; }

private:
    friend class SpriteUser;

    Rectf m_Rect;
    Vector2f m_Offset{0.0f, 0.0f};
    Vector4f m_Border{0.0f, 0.0f, 0.0f, 0.0f};
    Vector2f m_Pivot{0.0f, 0.0f};
    SpriteRenderData m_RD;
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;
    bool m_IsPolygon = false;
    SpriteUser* m_FirstUser = nullptr;
    SpriteUser* m_LastUser = nullptr;
    SpriteRenderDataKey m_RenderDataKey;
    dynamic_array<core::string> m_AtlasTags;
    PPtr<SpriteAtlas> m_SpriteAtlas;
    Paths m_PhysicsShape;
    dynamic_array<SpriteBone> m_Bones;
    uint32_t m_SpriteID = 0;
};

// The process-wide generator of sprite IDs (24 bits, from 1, last freed first).
class IndexFreeList;
IndexFreeList& GetSpriteIDGenerator();

// Transfer option after which a read sprite rebuilds its render data.
inline constexpr uint32_t kSpriteReadRebuildsRenderData = 0x4000;
