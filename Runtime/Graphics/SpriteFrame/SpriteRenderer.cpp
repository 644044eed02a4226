#include "Runtime/Graphics/SpriteFrame/SpriteRenderer.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/2D/ColliderTiling.h"
#include "Runtime/2D/SpriteRendererServices.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Graphics/Renderer/LineRendererSupport.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderHelpers.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRendererAnimationBinding.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRendererNodes.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/PropertyIdsOfRun.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

VX_IMPLEMENT_OBJECT(SpriteRenderer, SpriteRenderer, kTypeFlagsNone, info.initCallback = &SpriteRenderer::InitializeClass;
                    info.cleanupCallback = &SpriteRenderer::CleanupClass);

namespace
{
// ---- the global list of the renderers' own render data ----

dynamic_array<SlicedSpriteRenderData*>& SlicedList()
{
    static dynamic_array<SlicedSpriteRenderData*> list(kMemSprites);
    return list;
}

// The sprite and its texture loaded on use: an unused-asset sweep between scenes may have
// unloaded them before a scene that names them is loaded.
Sprite* ResolveSprite(const PPtr<Sprite>& reference) { return reference.Get(); }

const Texture2D* LoadedTexture(const Sprite& sprite) { return sprite.GetRenderData().texture.Get(); }

bool IsDrawable(const Sprite& sprite)
{
    return LoadedTexture(sprite) != nullptr || (sprite.GetRenderData().settingsRaw & kSpriteSettingDrawWithoutTexture) != 0;
}

// No static batches for sprites: the odd-negative-scale bit is never kept.
void TransformJob(void* userData, unsigned, const TransformAccess* pairs, const uint64_t*, unsigned count)
{
    FollowSpriteTransforms<SpriteRenderer>(userData, pairs, count, kOddNegativeScaleTransform);
}

// What colliders that follow a renderer's tiling read when they are added.
bool QueryTiling(GameObject& gameObject, SpriteRendererTiling& out)
{
    SpriteRenderer* renderer = gameObject.QueryComponent<SpriteRenderer>();
    if (renderer == nullptr)
        return false;
    renderer->FillTilingProperty(out.property);
    out.sprite = renderer->GetSprite();
    if (out.sprite != nullptr)
        out.spriteBounds = renderer->CalculateLocalBounds(renderer->GetDrawMode());
    return true;
}

bool IsFiniteBox(const AABB& box)
{
    const float v[6] = {box.center.x, box.center.y, box.center.z, box.extent.x, box.extent.y, box.extent.z};
    return std::all_of(v, v + 6, [](float f) { return std::isfinite(f); });
}

void ReleaseGraphicsState()
{
    SlicedSpriteRenderData::InvalidateAll();
}
} // namespace

// ---- the global list ----

int32_t SlicedSpriteRenderData::GetGlobalCount() { return int32_t(SlicedList().size()); }

bool SlicedSpriteRenderData::IsEntered(const SlicedSpriteRenderData& data)
{
    const auto& list = SlicedList();
    return std::find(list.begin(), list.end(), &data) != list.end();
}

void SlicedSpriteRenderData::Enter(SlicedSpriteRenderData& data)
{
    // A second entry would dangle once the record is destroyed.
    if (IsEntered(data))
    {
        ErrorString("Attempt to insert 9Slice RenderData twice");
        return;
    }
    SlicedList().push_back(&data);
}

void SlicedSpriteRenderData::Leave(SlicedSpriteRenderData& data)
{
    auto& list = SlicedList();
    list.erase(std::remove(list.begin(), list.end(), &data), list.end());
}

void SlicedSpriteRenderData::InvalidateAll()
{
    for (SlicedSpriteRenderData* data : SlicedList())
        data->InvalidateGpu();
}

// ---- class set-up ----

namespace
{
const SpriteRendererServices kSpriteRendererServices = {&QueryTiling, &DrawSpriteNodeDynamic};
}

void SpriteRenderer::InitializeClass()
{
    RegisterSpriteRendererPrepareCallbacks();
    GetRendererUpdateTable().RegisterTransformChangeSystem(kRendererSprite, 0, &TransformJob, &LineTransformState::PrepareBatch,
                                                           &LineTransformState::PrepareOne, &LineTransformState::FinishBatch);
    if (!GlobalCallbacks::Get().beforeCleanupAllObjects.IsRegistered(&ReleaseGraphicsState))
        GlobalCallbacks::Get().beforeCleanupAllObjects.Register(&ReleaseGraphicsState);
    gSpriteRendererServices.Install(&kSpriteRendererServices);
    RegisterSpriteRendererAnimationBinding();
}

void SpriteRenderer::CleanupClass()
{
    UnregisterSpriteRendererAnimationBinding();
    gSpriteRendererServices.Uninstall(&kSpriteRendererServices);
    GlobalCallbacks::Get().beforeCleanupAllObjects.Unregister(&ReleaseGraphicsState);
    ClearPrepareRenderNodesCallbacks(kRendererSprite);
    if (RendererUpdateTable* updates = GetRendererUpdateTableIfExists())
        updates->UnregisterTransformChangeSystem(kRendererSprite);
}

const DeviceStencilState* SpriteRenderer::GetMaskInteractionStencil(int32_t interaction)
{
    // The device keeps one object per description, so asking again finds the same state
    // and never one of a device that is gone.
    GfxDevice* device = GetUncheckedGfxDevice();
    return device != nullptr ? CreateSpriteMaskStencilState(*device, interaction) : nullptr;
}

// ---- life ----

SpriteRenderer::SpriteRenderer(MemLabelId label, CreationMode mode) : Renderer(kRendererSprite, label, mode)
{
    m_TiledRD = VX_NEW(SlicedSpriteRenderData, label);
    SlicedSpriteRenderData::Enter(*m_TiledRD);
    // Sprites neither cast nor receive shadows.
    m_RendererData.flags &= ~(kRendererCastShadowsMask | kRendererReceiveShadows);
}

SpriteRenderer::~SpriteRenderer()
{
    WaitForTilingJob();
    if (m_TilingJob.mesh != nullptr)
        m_TilingJob.mesh->Release();
    UnlinkFromSprite();
    if (m_TiledRD != nullptr)
    {
        SlicedSpriteRenderData::Leave(*m_TiledRD);
        VX_DELETE(m_TiledRD, GetMemoryLabel());
    }
}

void SpriteRenderer::CleanupBeforeDestroy()
{
    UnlinkFromSprite();
    Super::CleanupBeforeDestroy();
    WaitForTilingJob();
    ClearJobFence(m_TilingFence);
    if (m_TilingJob.mesh != nullptr)
        m_TilingJob.mesh->Release();
    m_TilingJob.mesh = nullptr;
    m_TilingJobPending = false;
    if (m_TiledRD != nullptr)
    {
        SlicedSpriteRenderData::Leave(*m_TiledRD);
        VX_DELETE(m_TiledRD, GetMemoryLabel());
        m_TiledRD = nullptr;
    }
}

void SpriteRenderer::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    SetupProperties();
    RefreshSprite(true);
    if ((mode & 7) != 0)
    {
        m_PreviousDrawMode = m_DrawMode;
        WaitForTilingJob();
    }
    else
    {
        if (!m_WasSpriteAssigned && GetCachedSprite() != nullptr)
            m_Size = GetSpriteSizeInUnits();
        const int32_t previous = m_PreviousDrawMode;
        m_PreviousDrawMode = m_DrawMode;
        WaitForTilingJob();
        if (m_DrawMode != previous)
            ApplyDrawModeScale();
    }
    RefreshRenderData();
}

void SpriteRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    if (GetMaterialCount() != 1)
        SetMaterialCount(1);
}

void SpriteRenderer::ResetToDefaults()
{
    m_DrawMode = kSpriteDrawModeSimple;
    m_AdaptiveModeThreshold = 0.5f;
    m_SpriteTileMode = 0;
    m_PreviousDrawMode = kSpriteDrawModeSimple;
    m_Size = Vector2f(1.0f, 1.0f);
    m_MaskInteraction = 0;
    m_SpriteSortPoint = 0;
}

void SpriteRenderer::ResetOnAdd()
{
    Super::ResetOnAdd();
    SetMaterialCount(1);
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        SetMaterialInstanceID(settings->GetSpritesDefaultMaterial(false), 0);
    SetDrawMode(kSpriteDrawModeSimple);
    if (ResolveSprite(m_SpriteRef) != nullptr)
    {
        RefreshSprite(false);
        m_Size = GetSpriteSizeInUnits();
    }
    m_SpriteSortPoint = 0;
}

// ---- the sprite ----

Vector2f SpriteRenderer::GetSpriteSizeInUnits() const
{
    const Sprite* sprite = GetCachedSprite();
    if (sprite == nullptr)
        return Vector2f(0.0f, 0.0f);
    const float ppu = sprite->GetPixelsToUnits();
    return Vector2f(sprite->GetRect().width / ppu, sprite->GetRect().height / ppu);
}

void SpriteRenderer::OnSpriteGoingAway()
{
    WaitForTilingJob();
    UnlinkFromSprite();
}

void SpriteRenderer::OnSpriteChanged() { SpriteChanged(ResolveSprite(m_SpriteRef)); }

// One look-up of the reference serves the three steps: none of them changes what it names.
void SpriteRenderer::SpriteChanged(Sprite* sprite)
{
    SetupProperties(sprite);
    // The render-data refresh sets the same bounds again when it keeps a drawable sprite, and
    // nothing between reads them.
    const bool relinked = RelinkSprite(sprite);
    const bool drawable = sprite != nullptr && IsDrawable(*sprite);
    if (relinked && !(m_TiledRD != nullptr && drawable))
        UpdateLocalBounds(sprite);
    RefreshRenderData(sprite, drawable, true);
}

bool SpriteRenderer::RelinkSprite(Sprite* sprite)
{
    const bool changed = sprite != GetCachedSprite();
    // Linked again in every case: the renderer ends up last in the sprite's list.
    LinkToSprite(sprite);
    return changed;
}

void SpriteRenderer::RefreshSprite(bool updateBounds)
{
    Sprite* sprite = ResolveSprite(m_SpriteRef);
    if (RelinkSprite(sprite) && updateBounds)
        UpdateLocalBounds(sprite);
}

void SpriteRenderer::SetSprite(int32_t instanceID)
{
    if (instanceID == m_SpriteRef.GetInstanceID())
        return;
    Sprite* incoming = ResolveSprite(PPtr<Sprite>(instanceID));
    if (ResolveSprite(m_SpriteRef) == nullptr && incoming != nullptr)
    {
        const float ppu = incoming->GetPixelsToUnits();
        m_Size = Vector2f(incoming->GetRect().width / ppu, incoming->GetRect().height / ppu);
    }
    m_SpriteRef.SetInstanceID(instanceID);
    SpriteChanged(incoming);
}

void SpriteRenderer::SetDrawMode(int32_t mode)
{
    if (mode == m_DrawMode)
        return;
    m_DrawMode = mode;
    const Sprite* sprite = GetCachedSprite();
    if (mode != kSpriteDrawModeSimple && sprite != nullptr && (sprite->GetRenderData().settingsRaw & kSpriteSettingTightMesh) != 0)
        WarningStringObject("Sprite Tiling might not appear correctly because the Sprite used is not generated with Full Rect. To fix this, change the "
                            "Mesh Type in the Sprite's import setting to Full Rect",
                            GetInstanceID());
    ApplyDrawModeScale();
    RefreshRenderData();
}

void SpriteRenderer::SetSize(const Vector2f& size)
{
    m_Size = size;
    RefreshRenderData();
}

void SpriteRenderer::SetTileMode(int32_t mode)
{
    m_SpriteTileMode = mode;
    RefreshRenderData();
}

void SpriteRenderer::SetAdaptiveModeThreshold(float threshold)
{
    m_AdaptiveModeThreshold = threshold;
    RefreshRenderData();
}

void SpriteRenderer::SetMaskInteraction(int32_t interaction)
{
    m_MaskInteraction = interaction;
    SetupProperties();
}

void SpriteRenderer::SetFlipX(bool flip)
{
    m_FlipX = flip;
    UpdateLocalBounds();
}

void SpriteRenderer::SetFlipY(bool flip)
{
    m_FlipY = flip;
    UpdateLocalBounds();
}

void SpriteRenderer::UpdateLocalBounds() { UpdateLocalBounds(ResolveSprite(m_SpriteRef)); }

void SpriteRenderer::UpdateLocalBounds(const Sprite* resolved)
{
    SetLocalAABB(CalculateLocalBounds(m_DrawMode, resolved));
    BoundsChanged();
}

namespace
{
struct SpritePropertyIds
{
    FastPropertyName mainTex, texelSize, maskInteraction;
};

// Looked up by name once a run, not at each of the renderer's sprite changes, which a flip-book
// animation makes several times a second.
const SpritePropertyIds& SpriteIds()
{
    static PropertyIdsOfRun<SpritePropertyIds> ids;
    return ids.Get([] {
        return SpritePropertyIds{ResolveFastPropertyName("_MainTex"), ResolveFastPropertyName("_MainTex_TexelSize"),
                                 ResolveFastPropertyName("_MaskInteractionEnabled")};
    });
}
// Whether the sheet already holds, bit for bit, what the sprite's set-up would store: the frames
// of a flip-book mostly share one texture, and a change between them then needs no write, no
// copy of a sheet the render nodes still hold and no new hash (every writer of a renderer's
// sheet hashes it again after writing).
bool SheetHolds(const ShaderPropertySheet& sheet, const SpritePropertyIds& ids, TextureID texture, const Vector4f& texel, float mask)
{
    const int t = sheet.FindPropertyIndex(ids.mainTex, kShaderPropTexture);
    const int v = sheet.FindPropertyIndex(ids.texelSize, kShaderPropVector);
    const int f = sheet.FindPropertyIndex(ids.maskInteraction, kShaderPropFloat);
    // A colour flag would store the values converted.
    if (t < 0 || v < 0 || f < 0 || ((sheet.GetDescriptor(v) | sheet.GetDescriptor(f)) & kSheetColorFlag) != 0)
        return false;
    const TexturePropertyValue& bound = sheet.GetValueAt<TexturePropertyValue>(sheet.GetValueOffset(t));
    // A dimension that does not match is reported at every store.
    const bool accepted = bound.declaredDimension == kTexDimAny || bound.declaredDimension == kTexDim2D;
    const Vector4f& heldTexel = sheet.GetValueAt<Vector4f>(sheet.GetValueOffset(v));
    const float heldMask = sheet.GetValueAt<float>(sheet.GetValueOffset(f));
    return accepted && bound.textureID == texture && bound.dimension == kTexDim2D && bound.extraWord == 0 && bound.multisampled == 0 &&
           std::memcmp(&heldTexel, &texel, sizeof texel) == 0 && std::memcmp(&heldMask, &mask, sizeof mask) == 0;
}
} // namespace

void SpriteRenderer::SetupProperties() { SetupProperties(ResolveSprite(m_SpriteRef)); }

void SpriteRenderer::SetupProperties(const Sprite* sprite)
{
    if (sprite == nullptr)
        return;
    const Texture2D* texture = LoadedTexture(*sprite);
    const SpritePropertyIds& ids = SpriteIds();
    const TextureID textureID = texture != nullptr ? texture->GetTextureID() : TextureID();
    Vector4f texel(0.0f, 0.0f, 0.0f, 0.0f);
    if (texture != nullptr)
    {
        const Vector2f t = texture->GetTexelSize();
        texel = Vector4f(t.x, t.y, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
    }
    const float mask = m_MaskInteraction != 0 ? 1.0f : 0.0f;
    if (const ShaderPropertySheet* held = GetCustomProperties(); held != nullptr && SheetHolds(*held, ids, textureID, texel, mask))
        return;
    ShaderPropertySheet& sheet = GetOrCreateCustomProperties();
    sheet.Reserve(3);
    sheet.SetTextureFromId(ids.mainTex, textureID, kTexDim2D, 0);
    sheet.SetVector(ids.texelSize, texel, 0);
    sheet.SetFloat(ids.maskInteraction, 0, mask);
    sheet.ComputeHash();
}

// ---- bounds ----

AABB SpriteRenderer::CalculateLocalBounds(int32_t drawMode) const
{
    return m_HasExplicitBounds ? m_ExplicitBounds : CalculateLocalBounds(drawMode, ResolveSprite(m_SpriteRef));
}

AABB SpriteRenderer::CalculateLocalBounds(int32_t drawMode, const Sprite* sprite) const
{
    if (m_HasExplicitBounds)
        return m_ExplicitBounds;
    if (sprite == nullptr)
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (drawMode == kSpriteDrawModeSimple)
        return sprite->GetBounds(m_FlipX, m_FlipY, false);
    const Vector2f& p = sprite->GetPivot();
    const float fx = m_FlipX ? -1.0f : 1.0f, fy = m_FlipY ? -1.0f : 1.0f;
    const Vector3f a(-fx * p.x * m_Size.x, -fy * p.y * m_Size.y, -0.1f);
    const Vector3f b(fx * (1.0f - p.x) * m_Size.x, fy * (1.0f - p.y) * m_Size.y, 0.1f);
    const Vector3f lo(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    const Vector3f hi(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

AABB SpriteRenderer::GetDrawBounds() const { return m_HasExplicitBounds ? m_ExplicitBounds : CalculateLocalBounds(m_DrawMode); }

void SpriteRenderer::ApplyDrawModeScale()
{
    const Sprite* sprite = ResolveSprite(m_SpriteRef);
    const AABB old = m_TransformInfo.localAABB;
    if (sprite == nullptr || !IsFiniteBox(old) || GetGameObjectPtr() == nullptr)
        return;
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    const AABB now = CalculateLocalBounds(m_DrawMode);
    Vector3f scale = transform->GetLocalScale();
    // An axis whose ratio means nothing (an empty new extent) keeps its scale.
    const float rx = old.extent.x / now.extent.x, ry = old.extent.y / now.extent.y;
    if (std::isfinite(rx) && rx != 0.0f)
        scale.x *= rx;
    if (std::isfinite(ry) && ry != 0.0f)
        scale.y *= ry;
    transform->SetLocalScale(scale);
}

// ---- render data ----

void SpriteRenderer::WaitForTilingJob()
{
    if (m_TilingFence.HasGroup())
        SyncJobFence(m_TilingFence);
}

void SpriteRenderer::ResetTiledRenderData()
{
    WaitForTilingJob();
    if (m_TilingJob.mesh != nullptr)
        m_TilingJob.mesh->Release();
    m_TilingJob.mesh = nullptr;
    m_TilingJobPending = false;
    SlicedSpriteRenderData::Leave(*m_TiledRD);
    VX_DELETE(m_TiledRD, GetMemoryLabel());
    m_TiledRD = VX_NEW(SlicedSpriteRenderData, GetMemoryLabel());
    SlicedSpriteRenderData::Enter(*m_TiledRD);
}

void SpriteRenderer::RefreshRenderData()
{
    Sprite* sprite = GetCachedSprite();
    RefreshRenderData(sprite, sprite != nullptr && IsDrawable(*sprite), false);
}

void SpriteRenderer::RefreshRenderData(Sprite* sprite, bool drawable, bool resolved)
{
    if (m_TiledRD == nullptr)
        return;
    if (!drawable)
    {
        m_WasSpriteAssigned = false;
        if (m_TiledRD->GetMesh().vertexData.GetVertexCount() != 0)
            ResetTiledRenderData();
        return;
    }
    m_WasSpriteAssigned = true;
    if (m_DrawMode != kSpriteDrawModeSimple)
    {
        const SpriteRenderData& source = sprite->GetRenderData();
        m_TiledRD->texture = source.texture;
        m_TiledRD->alphaTexture = source.alphaTexture;
        // The mesh a job may still be filling is left to it; the new one is a copy.
        WaitForTilingJob();
        if (m_TilingJobPending && m_TilingJob.mesh != nullptr)
        {
            m_TilingJob.mesh->Release();
            m_TilingJob.mesh = nullptr;
        }
        SharedMeshData* mesh = m_TiledRD->AcquireUniqueMesh();
        m_TilingJobPending = PrepareSpriteTilingMesh(mesh, m_Size, m_DrawMode, m_SpriteTileMode == 1, *sprite, m_TilingJob, m_AdaptiveModeThreshold);
        m_TilingJobScheduled = false;
        m_TiledRD->regeneratePending = false;
        m_TiledRD->uploadPending = true;
    }
    if (resolved)
        UpdateLocalBounds(sprite);
    else
        UpdateLocalBounds();
    SendTilingPropertyChange();
}

void SpriteRenderer::FillTilingProperty(SpriteTilingProperty& out) const
{
    out = SpriteTilingProperty::Zero();
    out.newSize = m_Size;
    out.drawMode = m_DrawMode;
    out.adaptiveTiling = m_SpriteTileMode == 1;
    out.adaptiveTilingThreshold = m_AdaptiveModeThreshold;
    const Sprite* sprite = GetCachedSprite();
    if (sprite == nullptr)
    {
        out = SpriteTilingProperty::Zero();
        return;
    }
    const float ppu = sprite->GetPixelsToUnits();
    const Vector4f& b = sprite->GetBorder();
    out.border = Vector4f(b.x / ppu, b.y / ppu, b.z / ppu, b.w / ppu);
    out.pivot = sprite->GetPivot();
    out.oldSize = GetSpriteSizeInUnits();
}

void SpriteRenderer::SendTilingPropertyChange()
{
    if (m_DrawMode != kSpriteDrawModeSimple && GetCachedSprite() == nullptr)
        return;
    if (GetGameObjectPtr() == nullptr)
        return;
    // A flip-book changes sprites several times a second on game objects where no component
    // type takes the message; where sending is restricted the send still runs, for its warning.
    const uint32_t index = uint32_t(kOnSpriteTilingPropertyChange.messageIndex);
    if (index < 64 && (GetExecutionRestrictions() & kDisableSendMessage) == 0 && !GetGameObject().MayHandleAnyMessage(uint64_t(1) << index))
        return;
    SpriteTilingProperty property;
    FillTilingProperty(property);
    MessageData data = MessageData::Record(MessageParameterTypes::UnregisteredSpriteTiling, &property);
    SendMessageAny(kOnSpriteTilingPropertyChange, data);
}

void SpriteRenderer::ScheduleTilingJobIfPending()
{
    if (!m_TilingJobPending || m_TilingJobScheduled)
        return;
    ScheduleSpriteTilingJob(m_TilingFence, m_DrawMode, m_TilingJob);
    m_TilingJobScheduled = true;
}

bool SpriteRenderer::PrepareForDraw(bool queryOnly)
{
    Sprite* sprite = GetCachedSprite();
    if (m_TiledRD == nullptr)
        return false;
    if (queryOnly)
    {
        if (sprite == nullptr)
            return false;
        if (m_DrawMode == kSpriteDrawModeSimple)
            return sprite->IsRenderDataReady();
        // The job starts now; the main thread finishes it when the node is deferred.
        ScheduleTilingJobIfPending();
        return !m_TilingJobPending && m_TiledRD->HasGpuBuffers() && !m_TiledRD->uploadPending;
    }
    if (sprite == nullptr)
        return true;
    if (m_DrawMode != kSpriteDrawModeSimple)
    {
        ScheduleTilingJobIfPending();
        WaitForTilingJob();
        m_TilingJobPending = false;
        m_TilingJobScheduled = false;
        m_TiledRD->UploadToGpu();
        return true;
    }
    return sprite->PrepareRenderData(true);
}

const SpriteRenderData* SpriteRenderer::GetRenderDataToDraw()
{
    Sprite* sprite = GetCachedSprite();
    if (sprite == nullptr)
        return nullptr;
    if (m_DrawMode != kSpriteDrawModeSimple && m_TiledRD != nullptr)
    {
        WaitForTilingJob();
        const SharedMeshData& mesh = m_TiledRD->GetMesh();
        if (mesh.subMeshes.size() == 1 && !mesh.indexBuffer.empty())
            return m_TiledRD;
    }
    return &sprite->GetRenderData();
}

int32_t SpriteRenderer::AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args)
{
    if (GetMaterialCount() >= 2)
    {
        ErrorStringObject(Format("%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the SpriteRenderer's material list.",
                                 GetGameObjectPtr() != nullptr ? GetGameObject().GetName() : "")
                              .c_str(),
                          GetInstanceID());
        return -1;
    }
    RefreshSprite(true);
    if (GetCachedSprite() == nullptr || !PrepareForDraw(false))
        return -1;
    return FillSpriteRendererNode(*this, queue, args, true, false);
}

bool QuerySpriteRendererForRectTransform(GameObject& go, bool& hasSprite, Vector2f& sizeInUnits, Vector3f& boundsCenter, Vector3f& boundsExtents)
{
    SpriteRenderer* renderer = go.QueryComponent<SpriteRenderer>();
    if (renderer == nullptr)
        return false;
    renderer->RefreshSprite(false);
    const Sprite* sprite = renderer->GetSprite();
    hasSprite = sprite != nullptr;
    if (!hasSprite)
        return true;
    sizeInUnits = renderer->GetSpriteSizeInUnits();
    const AABB bounds = sprite->GetBounds(false, false, false);
    boundsCenter = bounds.center;
    boundsExtents = bounds.extent;
    return true;
}

// ---- stored form ----

template <class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SpriteRef, "m_Sprite");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Align();
    transfer.Transfer(m_FlipX, "m_FlipX");
    transfer.Transfer(m_FlipY, "m_FlipY");
    transfer.Align();
    transfer.Transfer(m_DrawMode, "m_DrawMode");
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_AdaptiveModeThreshold, "m_AdaptiveModeThreshold");
    transfer.Transfer(m_SpriteTileMode, "m_SpriteTileMode");
    transfer.Transfer(m_WasSpriteAssigned, "m_WasSpriteAssigned");
    transfer.Align();
    transfer.Transfer(m_MaskInteraction, "m_MaskInteraction");
    transfer.Transfer(m_SpriteSortPoint, "m_SpriteSortPoint");
}

IMPLEMENT_OBJECT_SERIALIZE(SpriteRenderer)
