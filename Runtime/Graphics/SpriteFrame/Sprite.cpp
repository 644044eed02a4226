#include "Runtime/Graphics/SpriteFrame/Sprite.h"
#include <cmath>
#include "Runtime/2D/Polygon2DServices.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Graphics/Mesh/SpriteOutlines.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderHelpers.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"
#include "Runtime/Threads/IndexFreeList.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Transform/RectfTransfer.h"
#include "Runtime/Utilities/LazyStatic.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

VX_IMPLEMENT_OBJECT(Sprite, Sprite, kTypeFlagsNone);

namespace
{
// The free list keeps its entries under Utility; the record itself lives under Resource.
struct SpriteIDGenerator : IndexFreeList
{
    explicit SpriteIDGenerator(MemLabelId) : IndexFreeList(kMemUtility) {}
};
LazyStaticObject<SpriteIDGenerator> s_SpriteIDGenerator(kMemResource, "Rendering", "SpriteIDGenerator", 0, 16);

// What polygon colliders and the texture classes ask of sprites.
class SpriteServices final : public ISpriteServices
{
public:
    bool GetPhysicsShape(const Sprite& sprite, Paths& out) override
    {
        if (sprite.GetPhysicsShape().empty())
            return false;
        out = sprite.GetPhysicsShape();
        return true;
    }
    void GenerateOutline(const Sprite& sprite, float detail, uint8_t alphaTolerance, bool holeDetection, float extrusion, Paths& out) override
    {
        sprite.GenerateOutline(alphaTolerance, holeDetection, out, int32_t(extrusion), detail);
    }
    void RebuildAllSpriteRenderData() override { MarkSpritesForRefresh(); }
};
SpriteServices s_SpriteServices;
RuntimeInitCleanupNode s_SpriteServicesNode;

void InstallSpriteServices(void*)
{
    gSpriteServices.Install(&s_SpriteServices);
}
void UninstallSpriteServices(void*)
{
    gSpriteServices.Uninstall(&s_SpriteServices);
}

} // namespace
REGISTER_RUNTIME_INIT_CLEANUP(s_SpriteServicesNode, InstallSpriteServices, UninstallSpriteServices, 0, nullptr);

IndexFreeList& GetSpriteIDGenerator() { return *s_SpriteIDGenerator.Get(); }

// ---- users ----

void SpriteUser::LinkToSprite(Sprite* sprite)
{
    UnlinkFromSprite();
    m_Sprite = sprite;
    if (sprite == nullptr)
        return;
    m_Prev = sprite->m_LastUser;
    if (m_Prev != nullptr)
        m_Prev->m_Next = this;
    else
        sprite->m_FirstUser = this;
    sprite->m_LastUser = this;
}

void SpriteUser::UnlinkFromSprite()
{
    if (m_Sprite != nullptr)
    {
        (m_Prev != nullptr ? m_Prev->m_Next : m_Sprite->m_FirstUser) = m_Next;
        (m_Next != nullptr ? m_Next->m_Prev : m_Sprite->m_LastUser) = m_Prev;
    }
    m_Sprite = nullptr;
    m_Prev = m_Next = nullptr;
}

// ---- life ----

template <class TransferFunction>
void SpriteBone::Transfer(TransferFunction& transfer)
{
    TRANSFER(name);
    transfer.Align();
    TRANSFER(position);
    TRANSFER(rotation);
    TRANSFER(length);
    TRANSFER(parentId);
}
INSTANTIATE_TEMPLATE_TRANSFER(SpriteBone)

Sprite::Sprite(MemLabelId label, CreationMode mode)
    : NamedObject(label, mode), m_AtlasTags(label), m_PhysicsShape(kMemNewDelete), m_Bones(kMemDynamicArray)
{
}

Sprite::~Sprite()
{
    // Users outlive no sprite: what CleanupBeforeDestroy did not reach is cut loose here.
    while (m_FirstUser != nullptr)
        m_FirstUser->UnlinkFromSprite();
    if (m_SpriteID != 0)
        GetSpriteIDGenerator().Release(m_SpriteID);
}

void Sprite::CleanupBeforeDestroy()
{
    for (SpriteUser* user = m_FirstUser; user != nullptr;)
    {
        SpriteUser* next = user->m_Next;
        user->OnSpriteGoingAway();
        user = next;
    }
    while (m_FirstUser != nullptr)
        m_FirstUser->UnlinkFromSprite();
    m_RD.Release();
    if (m_SpriteID != 0)
    {
        GetSpriteIDGenerator().Release(m_SpriteID);
        m_SpriteID = 0;
    }
    Super::CleanupBeforeDestroy();
}

void Sprite::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    if ((mode & 4) == 0)
        RebindToAtlas(true);
    if (m_SpriteID == 0)
        m_SpriteID = GetSpriteIDGenerator().Acquire();
}

// ---- geometry ----

AABB Sprite::GetBounds(bool flipX, bool flipY, bool aroundPivot) const
{
    const float ppu = m_PixelsToUnits;
    float kx = 0.5f, ky = 0.5f, ox = m_Offset.x / ppu, oy = m_Offset.y / ppu;
    if (aroundPivot)
    {
        kx = std::fabs(m_Pivot.x - 0.5f) + 0.5f;
        ky = std::fabs(m_Pivot.y - 0.5f) + 0.5f;
        ox = oy = 0.0f;
    }
    const float halfWidth = m_Rect.width / ppu * kx, halfHeight = m_Rect.height / ppu * ky;
    float x0 = -halfWidth - ox, x1 = halfWidth - ox, y0 = -halfHeight - oy, y1 = halfHeight - oy;
    if (flipX)
        std::swap(x0, x1), x0 = -x0, x1 = -x1;
    if (flipY)
        std::swap(y0, y1), y0 = -y0, y1 = -y1;
    return AABB(Vector3f((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, 0.0f), Vector3f((x1 - x0) * 0.5f, (y1 - y0) * 0.5f, 0.1f));
}

Vector4f Sprite::GetPadding() const
{
    const Vector2f& o = m_RD.textureRectOffset;
    const Rectf& t = m_RD.textureRect;
    return Vector4f(o.x, o.y, m_Rect.width - (o.x + t.width), m_Rect.height - (o.y + t.height));
}

Vector4f Sprite::GetOuterUVs() const
{
    Texture2D* texture = m_RD.texture.Get();
    if (texture == nullptr)
        return Vector4f(0, 0, 1, 1);
    const Vector2f texel = texture->GetTexelSize();
    const float s = m_RD.downscaleMultiplier;
    const Rectf& t = m_RD.textureRect;
    return Vector4f(s * texel.x * t.x, s * texel.y * t.y, s * texel.x * (t.x + t.width), s * texel.y * (t.y + t.height));
}

Vector4f Sprite::GetInnerUVs() const
{
    Texture2D* texture = m_RD.texture.Get();
    if (texture == nullptr)
        return Vector4f(0, 0, 1, 1);
    const Vector2f texel = texture->GetTexelSize();
    const float s = m_RD.downscaleMultiplier;
    const Rectf& t = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    const Vector4f padding = GetPadding();
    return Vector4f(s * texel.x * (t.x + m_Border.x - o.x), s * texel.y * (t.y + m_Border.y - o.y), s * texel.x * (t.x + t.width - (m_Border.z - padding.z)),
                    s * texel.y * (t.y + t.height - (m_Border.w - padding.w)));
}

// ---- render data ----

bool Sprite::PrepareRenderData(bool upload)
{
    if (m_RD.texture.Get() == nullptr && (m_RD.settingsRaw & kSpriteSettingDrawWithoutTexture) == 0)
        return false;
    m_RD.GenerateVertices(false, m_Pivot, m_Rect);
    if (upload)
        m_RD.UploadToGpu();
    return true;
}

bool Sprite::IsRenderDataReady() const { return m_RD.HasGpuBuffers() && !m_RD.regeneratePending && !m_RD.uploadPending; }

void Sprite::MarkRenderDataDirty()
{
    m_RD.regeneratePending = true;
    m_RD.uploadPending = true;
}

void Sprite::RebindToAtlas(bool askManager)
{
    if (askManager && m_SpriteAtlas.Get() == nullptr && !m_AtlasTags.empty())
        if (SpriteAtlas* chosen = GetSpriteAtlasManager().GetAtlasForSprite(GetInstanceID()))
            m_SpriteAtlas = chosen;
    SpriteAtlas* atlas = m_SpriteAtlas.Get();
    if (atlas == nullptr)
        return;
    if (const SpriteAtlasData* data = atlas->GetRenderData(*this))
    {
        static_cast<SpriteAtlasData&>(m_RD) = *data;
        MarkRenderDataDirty();
    }
}

void Sprite::SetAtlas(SpriteAtlas* atlas)
{
    m_SpriteAtlas = atlas;
    RebindToAtlas(true);
    for (SpriteUser* user = m_FirstUser; user != nullptr;)
    {
        SpriteUser* next = user->m_Next;
        user->OnSpriteChanged();
        user = next;
    }
}

void Sprite::GenerateOutline(uint8_t alphaTolerance, bool holeDetection, Paths& out, int32_t extrusion, float detail) const
{
    if (m_IsPolygon)
    {
        SharedMeshData* mesh = m_RD.AcquireSharedMesh();
        const VertexData& data = mesh->vertexData;
        const ChannelInfo& position = data.GetChannel(kShaderChannelVertex);
        dynamic_array<Vector2f> path(kMemDynamicArray);
        // The boundary is read from float positions of triangles that stay inside the vertices.
        if (data.GetDataPtr() != nullptr && position.format == kVertexFormatFloat && position.GetComponentCount() >= 2 && AreMeshIndicesSound(*mesh))
        {
            StrideIterator<Vector2f> p = data.MakeStrideIterator<Vector2f>(kShaderChannelVertex);
            dynamic_array<Vector3f> positions(kMemTempAlloc);
            positions.resize_uninitialized(data.GetVertexCount());
            for (size_t i = 0; i < positions.size(); ++i)
                positions[i] = Vector3f(p[i].x, p[i].y, 0.0f);
            if (mesh->indexFormat == kIndexFormat16)
                GenerateSpriteOutlineFromMesh(reinterpret_cast<const uint16_t*>(mesh->indexBuffer.data()), mesh->indexBuffer.size() / 2, positions.data(), path);
            else
                GenerateSpriteOutlineFromMesh(reinterpret_cast<const uint32_t*>(mesh->indexBuffer.data()), mesh->indexBuffer.size() / 4, positions.data(), path);
        }
        mesh->Release();
        out.clear();
        out.push_back(path);
        return;
    }
    const SpriteOutlineRect rect{m_Rect.x, m_Rect.y, m_Rect.width, m_Rect.height};
    GenerateSpriteOutlineFromTexture(m_RD.texture.Get(), rect, m_Offset, alphaTolerance, holeDetection, extrusion < 0 ? int32_t(m_Extrude) : extrusion, 1,
                                     detail, out);
    const float scale = 1.0f / m_PixelsToUnits;
    for (dynamic_array<Vector2f>& path : out)
        for (Vector2f& point : path)
            point = Vector2f(point.x * scale, point.y * scale);
}

// ---- stored form ----

template <class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Rect);
    TRANSFER(m_Offset);
    TRANSFER(m_Border);
    TRANSFER(m_PixelsToUnits);
    TRANSFER(m_Pivot);
    TRANSFER(m_Extrude);
    TRANSFER(m_IsPolygon);
    transfer.Align();
    TRANSFER(m_RenderDataKey);
    TRANSFER(m_AtlasTags);
    transfer.Align();
    TRANSFER(m_SpriteAtlas);
    transfer.Align();
    TRANSFER(m_RD);
    transfer.Align();
    TRANSFER(m_PhysicsShape);
    transfer.Align();
    TRANSFER(m_Bones);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // Every size divides by it.
        if (!(m_PixelsToUnits > 0.0f) || !std::isfinite(m_PixelsToUnits))
        {
            ErrorString(Format("Sprite '%s' has a pixels-per-unit of %g; it is read as 100.", GetName(), double(m_PixelsToUnits)).c_str());
            m_PixelsToUnits = 100.0f;
        }
        m_RD.DropUnsoundMesh(GetName());
        if (transfer.GetFlags() == kSpriteReadRebuildsRenderData)
            MarkRenderDataDirty();
    }
}
IMPLEMENT_OBJECT_SERIALIZE(Sprite)
