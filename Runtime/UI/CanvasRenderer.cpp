#include "Runtime/UI/CanvasRenderer.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/Utilities/Word.h"

VX_IMPLEMENT_OBJECT_WITH_RECORD(CanvasRenderer, UI::CanvasRenderer, TypeRecords::CanvasRenderer, "CanvasRenderer", CLASS_CanvasRenderer, kTypeFlagsNone, );

namespace UI
{
int32_t gCanvasRendererTRSChangeSystem = -1;
int32_t gCanvasRendererSiblingChangeSystem = -1;
int32_t gCanvasRendererParentHierarchyChangeSystem = -1;

namespace
{
constexpr uint16_t kMarkAll = 0xbff;
constexpr uint16_t kMarkMoved = 0x813;


CanvasRenderer* RendererAt(const TransformAccess& access)
{
    Transform* t = access.hierarchy->transforms[access.index];
    GameObject* go = t != nullptr ? t->GetGameObjectPtr() : nullptr;
    return go != nullptr ? go->QueryComponent<CanvasRenderer>() : nullptr;
}

void RendererParentChanged(const TransformAccess* pairs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (CanvasRenderer* r = RendererAt(pairs[i]))
            r->UpdateCanvas();
}

void HandleCanvasGroupChanged(void* receiver, int32_t, MessageData&) { static_cast<CanvasRenderer*>(receiver)->MarkDirty(0x880); }
void HandleCanvasHierarchyChanged(void* receiver, int32_t, MessageData&) { static_cast<CanvasRenderer*>(receiver)->HierarchyChanged(); }

Canvas* NearestCanvas(GameObject& go) { return static_cast<Canvas*>(FindAncestorComponent(go, Canvas::GetTypeStatic())); }

bool Within(float v, float limit) { return std::fabs(v) <= limit; }
} // namespace

CanvasRenderer::CanvasRenderer(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode) {}

CanvasRenderer::~CanvasRenderer()
{
    if (m_Mesh != nullptr)
        m_Mesh->Release();
}

template <class TransferFunction>
void CanvasRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CullTransparentMesh, "m_CullTransparentMesh", TransferMetaFlags(0x800000));
    transfer.Align();
}
IMPLEMENT_OBJECT_SERIALIZE(CanvasRenderer)

void CanvasRenderer::InitializeSystems()
{
    TransformChangeDispatch& changes = GetTransformChangeDispatch();
    gCanvasRendererTRSChangeSystem =
        changes.RegisterSystem("gCanvasRendererTransformGlobalTRSChangeSystem", kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale);
    gCanvasRendererSiblingChangeSystem = changes.RegisterSystem("gCanvasRendererSiblingHierarchyChangeSystem", kTransformChangeSiblingOrder);
    gCanvasRendererParentHierarchyChangeSystem = GetTransformHierarchyChangeDispatch().RegisterSystemForType(
        "gCanvasRendererParentHierarchyChangeSystem", GetTypeStatic(), kHierarchyChangeParent, &RendererParentChanged);
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(GetTypeStatic(), kCanvasGroupChanged, &HandleCanvasGroupChanged, nullptr);
    table.RegisterHandler(GetTypeStatic(), kCanvasHierarchyChanged, &HandleCanvasHierarchyChanged, nullptr);
}

void CanvasRenderer::CleanupSystems()
{
    if (TransformChangeDispatch* changes = GetTransformChangeDispatchIfExists())
    {
        changes->UnregisterSystem(gCanvasRendererTRSChangeSystem);
        changes->UnregisterSystem(gCanvasRendererSiblingChangeSystem);
    }
    GetTransformHierarchyChangeDispatch().UnregisterSystem(gCanvasRendererParentHierarchyChangeSystem);
}

void CanvasRenderer::ProcessTransformChanges()
{
    TransformChangeDispatch* changes = GetTransformChangeDispatchIfExists();
    if (changes == nullptr)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    if (gCanvasRendererSiblingChangeSystem >= 0)
    {
        changes->GetAndClearChangedTransforms(gCanvasRendererSiblingChangeSystem, changed);
        for (const TransformAccess& access : changed)
            if (CanvasRenderer* r = RendererAt(access))
                if (r->m_MainSlot.list != nullptr)
                    r->m_MainSlot.list->dirtyFlags |= kCanvasHierarchyDirty;
    }
    if (gCanvasRendererTRSChangeSystem >= 0)
    {
        changed.clear();
        changes->GetAndClearChangedTransforms(gCanvasRendererTRSChangeSystem, changed);
        for (const TransformAccess& access : changed)
            if (CanvasRenderer* r = RendererAt(access))
                r->TransformChanged();
    }
}

// ---- marking ----

void CanvasRenderer::MarkDirty(uint16_t bits)
{
    m_DirtyMask |= bits;
    if (CanvasManager* manager = GetCanvasManager())
        manager->AddDirtyRenderer(m_Canvas, this);
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    if (m_Mesh != nullptr)
        m_Mesh->Release();
    m_Mesh = nullptr;
    m_LocalBounds = EmptyUIBounds();
    if (mesh != nullptr)
    {
        m_Mesh = mesh->AcquireSharedMeshData();
        const AABB& b = mesh->GetLocalAABB();
        m_LocalBounds = MinMaxAABB(b.GetMin(), b.GetMax());
        if (mesh->GetSubMeshCount() > uint32_t(kMaxUIDrawRanges))
            WarningString(Format("Mesh '%s' has more than the %d submeshes. Extra submeshes will be ignored.", mesh->GetName(), kMaxUIDrawRanges).c_str());
    }
    MarkDirty(0x825);
}

void CanvasRenderer::Clear()
{
    SetMesh(nullptr);
    if (!(m_Color == ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)))
        m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Materials.clear();
    m_Texture = 0;
    m_AlphaTexture = 0;
    m_TexelSize = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    m_Alpha8 = 0;
    MarkDirty(0xc6d);
}

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    MarkDirty(0x840);
}

void CanvasRenderer::SetSlotMaterialCount(std::vector<int32_t>& list, int32_t count)
{
    // A negative count is refused: no list can have that length.
    if (count < 0 || size_t(count) == list.size())
        return;
    list.resize(size_t(count), 0);
    MarkDirty(0x808);
}

void CanvasRenderer::SetSlotMaterial(std::vector<int32_t>& list, Material* material, int32_t index)
{
    if (index < 0 || size_t(index) >= list.size())
    {
        ErrorString("Failed setting material. Index is out of bounds.");
        return;
    }
    const int32_t id = material != nullptr ? material->GetInstanceID() : 0;
    if (list[size_t(index)] == id)
        return;
    list[size_t(index)] = id;
    MarkDirty(0x808);
}

void CanvasRenderer::SetMaterialCount(int32_t count) { SetSlotMaterialCount(m_Materials, count); }
void CanvasRenderer::SetMaterial(Material* material, int32_t index) { SetSlotMaterial(m_Materials, material, index); }
void CanvasRenderer::SetPopMaterialCount(int32_t count) { SetSlotMaterialCount(m_PopMaterials, count); }
void CanvasRenderer::SetPopMaterial(Material* material, int32_t index) { SetSlotMaterial(m_PopMaterials, material, index); }

void CanvasRenderer::SetTexture(Texture* texture)
{
    int32_t id = 0;
    uint8_t alpha8 = 0;
    m_TexelSize = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    if (texture != nullptr)
    {
        id = texture->GetTextureID().m_ID;
        const Vector2f texel = texture->GetTexelSize();
        m_TexelSize = Vector4f(texel.x, texel.y, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
        if (texture->GetRuntimeType() == Texture2D::GetTypeStatic())
            alpha8 = static_cast<Texture2D*>(texture)->GetTextureFormat() == kTexFormatAlpha8 ? 1 : 0;
    }
    const bool changed = id != m_Texture || alpha8 != m_Alpha8;
    m_Texture = id;
    m_Alpha8 = alpha8;
    if (changed)
        MarkDirty(0x808);
}

void CanvasRenderer::SetAlphaTexture(Texture* texture)
{
    const int32_t id = texture != nullptr ? texture->GetTextureID().m_ID : 0;
    if (id == m_AlphaTexture)
        return;
    m_AlphaTexture = id;
    MarkDirty(0x808);
}

void CanvasRenderer::SetCull(bool cull)
{
    if (uint8_t(cull) == m_Cull)
        return;
    m_Cull = cull ? 1 : 0;
    MarkDirty(0xa00);
}

void CanvasRenderer::EnableRectClipping(const Rectf& rect)
{
    if (m_RectClipping && m_ClipRect == rect)
        return;
    m_RectClipping = 1;
    m_ClipRect = rect;
    MarkDirty(0x810);
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_RectClipping)
        return;
    m_RectClipping = 0;
    MarkDirty(0x810);
}

void CanvasRenderer::SetHasPopInstruction(bool pop)
{
    if (uint8_t(pop) == m_HasPopInstruction)
        return;
    m_HasPopInstruction = pop ? 1 : 0;
    if (m_Canvas != nullptr)
        m_Canvas->SetDirty(kCanvasHierarchyDirty);
}

bool CanvasRenderer::GetHasMoved()
{
    ProcessTransformChanges();
    return (m_DirtyMask & (kDirtyRects | kDirtyMatrix | kDirtyLocalBounds | kDirtyInactive)) != 0;
}

// ---- canvas membership ----

void CanvasRenderer::SetCanvas(Canvas* canvas)
{
    if (canvas == m_Canvas)
        return;
    if (CanvasManager* manager = GetCanvasManager())
        manager->RemoveDirtyRenderer(m_Canvas, this);
    m_VertexContribution = 0;
    m_IndexContribution = 0;
    m_Canvas = canvas;
}

void CanvasRenderer::RegisterWithCanvas(Canvas& canvas, bool mainSlot)
{
    SetCanvas(&canvas);
    canvas.GetInstructionList().AddRendererSlot(mainSlot ? m_MainSlot : m_PopSlot);
    m_VertexContribution = 0;
    m_IndexContribution = 0;
    MarkDirty(kMarkAll);
}

void CanvasRenderer::UpdateContributions()
{
    if (m_Canvas == nullptr)
        return;
    int32_t vertices = 0, indices = 0;
    if (!m_Cull && m_Mesh != nullptr)
    {
        const size_t count = std::min(m_Mesh->subMeshes.size(), size_t(kMaxUIDrawRanges));
        for (size_t i = 0; i < count; ++i)
        {
            vertices += int32_t(m_Mesh->subMeshes[i].vertexCount);
            indices += int32_t(m_Mesh->subMeshes[i].indexCount);
        }
        if (m_HasPopInstruction)
        {
            vertices *= 2;
            indices *= 2;
        }
    }
    UICanvasInstructionList& list = m_Canvas->GetInstructionList();
    list.vertexTotal = std::max(0, list.vertexTotal - m_VertexContribution) + vertices;
    list.indexTotal = std::max(0, list.indexTotal - m_IndexContribution) + indices;
    m_VertexContribution = vertices;
    m_IndexContribution = indices;
}

void CanvasRenderer::SyncSlot(UIRendererSlot& slot, bool pop, uint16_t mask)
{
    UICanvasInstructionList& list = *slot.list;
    UIInstructionSource& s = list.SourceOf(slot);
    const bool moved = (mask & kDirtyMoved) != 0;
    uint16_t geometry = 0;
    const std::vector<int32_t>& materials = pop ? m_PopMaterials : m_Materials;
    if (mask & kDirtySlot)
        geometry = 1;
    if (mask & kDirtyMatrix)
    {
        if (Transform* t = TransformOfComponent(*this))
            MultiplyAffine3x4(list.canvasMatrix, t->GetLocalToWorldMatrix(), s.elementMatrix);
        geometry |= moved;
    }
    if (mask & kDirtyCull)
    {
        s.cull = m_Cull;
        s.cullTransparent = m_CullTransparentMesh ? 1 : 0;
        geometry = 1;
    }
    if (mask & kDirtyMesh)
    {
        s.ReleaseMesh();
        s.drawRangeCount = 0;
        s.oversizeReported = 0;
        if (m_Mesh != nullptr)
        {
            m_Mesh->AddRef();
            s.mesh = m_Mesh;
            const size_t copied = std::min(m_Mesh->subMeshes.size(), size_t(kMaxUIDrawRanges));
            for (size_t i = 0; i < copied; ++i)
                s.drawRanges[i] = m_Mesh->subMeshes[i];
            s.drawRangeCount = int32_t(std::min(copied, materials.size()));
        }
        geometry = 1;
    }
    if (mask & kDirtyLocalBounds)
    {
        s.localBounds = m_LocalBounds;
        geometry = 1;
    }
    if (mask & kDirtyRects)
    {
        s.canvasBounds = TransformUIBounds(s.localBounds, s.elementMatrix);
        ComputeUIRects(s.canvasBounds, s.rectA, s.rectB);
        s.flat = Within(s.canvasBounds.min.z, 0.001f) && Within(s.canvasBounds.max.z, 0.001f) ? 1 : 0;
        geometry |= moved;
    }
    if (mask & kDirtyClipping)
    {
        s.clip = m_RectClipping;
        s.clipRect = m_ClipRect;
        geometry |= moved;
    }
    if (mask & kDirtyColor)
    {
        s.color = m_Color;
        geometry = 1;
    }
    if (mask & kDirtyAlpha)
    {
        s.inheritedAlpha = CanvasGroup::GetGroupAlpha(TransformOfComponent(*this), nullptr, 1.0f);
        geometry = 1;
    }
    if (mask & kDirtyMaterials)
    {
        const size_t n = std::min(materials.size(), size_t(kMaxUIDrawRanges));
        for (size_t i = 0; i < size_t(kMaxUIDrawRanges); ++i)
            s.materials[i] = i < n ? materials[i] : 0;
        const size_t ranges = m_Mesh != nullptr ? m_Mesh->subMeshes.size() : 0;
        s.drawRangeCount = int32_t(std::min({ranges, materials.size(), size_t(kMaxUIDrawRanges)}));
        s.texture = m_Texture;
        s.alphaTexture = m_AlphaTexture;
        s.texelSize = m_TexelSize;
        s.alpha8 = m_Alpha8;
        geometry = 1;
    }
    if (geometry)
        list.dirtyFlags |= kCanvasGeometryDirty;
}

void CanvasRenderer::SyncToCanvas()
{
    if (!m_MainSlot.IsRegistered() || m_DirtyMask == 0)
        return;
    if (!IsActive() && (m_DirtyMask & kDirtyInactive) == 0)
        return;
    if (m_DirtyMask & (kDirtyMesh | kDirtyCull))
        UpdateContributions();
    SyncSlot(m_MainSlot, false, m_DirtyMask);
    if (m_PopSlot.IsRegistered())
        SyncSlot(m_PopSlot, true, m_DirtyMask);
    m_DirtyMask = 0;
}

void CanvasRenderer::TransformChanged()
{
    if (m_Canvas != nullptr && m_Canvas->GetRenderMode() != kRenderModeWorldSpace && m_Canvas->GetPixelPerfect())
        if (GameObject* go = GetGameObjectPtr())
        {
            MessageData data;
            go->SendMessageAny(kOnRectTransformDimensionsChange, data);
        }
    MarkDirty(kMarkMoved);
}

void CanvasRenderer::DirtyCanvasesAbove(Canvas& canvas)
{
    for (Canvas* c = canvas.GetParentCanvas(); c != nullptr; c = c->GetParentCanvas())
    {
        c->SetDirty(kCanvasHierarchyDirty);
        if (!c->GetInstructionList().sources.empty())
            break;
    }
}

void CanvasRenderer::UpdateCanvas()
{
    GameObject* go = GetGameObjectPtr();
    Canvas* canvas = go != nullptr ? NearestCanvas(*go) : nullptr;
    if (canvas != nullptr)
    {
        SetCanvas(canvas);
        canvas->SetDirty(kCanvasHierarchyDirty);
        if (m_MainSlot.list != nullptr && m_MainSlot.list->canvas != canvas)
            m_MainSlot.list->dirtyFlags |= kCanvasHierarchyDirty;
        DirtyCanvasesAbove(*canvas);
        return;
    }
    if (m_MainSlot.IsRegistered())
        m_MainSlot.list->dirtyFlags |= kCanvasHierarchyDirty;
    else
        MarkDirty(kMarkMoved);
}

void CanvasRenderer::HierarchyChanged()
{
    if (m_Canvas != nullptr)
    {
        m_Canvas->SetDirty(kCanvasHierarchyDirty);
        DirtyCanvasesAbove(*m_Canvas);
    }
    SetCanvas(nullptr);
}

// ---- life ----

void CanvasRenderer::SetTransformInterest(bool interested)
{
    SetTransformChangeInterest(*this, m_TransformInterest, interested, gCanvasRendererTRSChangeSystem, gCanvasRendererSiblingChangeSystem);
}

void CanvasRenderer::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    if (!IsActive())
        return;
    if (!m_TransformInterest)
    {
        SetTransformInterest(true);
        MarkDirty(0xc02);
    }
    if ((mode & 1) == 0 && !m_MainSlot.IsRegistered())
        if (Canvas* canvas = NearestCanvas(GetGameObject()))
        {
            SetCanvas(canvas);
            canvas->SetDirty(kCanvasHierarchyDirty);
            DirtyCanvasesAbove(*canvas);
        }
}

void CanvasRenderer::Deactivate(DeactivateMode mode)
{
    Super::Deactivate(mode);
    if (!m_TransformInterest)
        return;
    if (mode == DeactivateNormal)
    {
        Transform* t = TransformOfComponent(*this);
        TransformHierarchy* h = t != nullptr ? t->GetHierarchyUnsynced() : nullptr;
        if (h != nullptr)
        {
            const uint64_t bits = h->systemChanged[t->GetHierarchyIndexUnsynced()];
            if (gCanvasRendererSiblingChangeSystem >= 0 && (bits & (uint64_t(1) << gCanvasRendererSiblingChangeSystem)))
                UpdateCanvas();
            if (gCanvasRendererTRSChangeSystem >= 0 && (bits & (uint64_t(1) << gCanvasRendererTRSChangeSystem)))
                MarkDirty(kMarkMoved);
        }
    }
    SetTransformInterest(false);
}

void CanvasRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_MainSlot.list != nullptr)
        m_MainSlot.list->dirtyFlags |= kCanvasHierarchyDirty;
}

void CanvasRenderer::WillDestroyComponent() { SetCanvas(nullptr); }

void CanvasRenderer::CleanupBeforeDestroy()
{
    Canvas* canvas = m_MainSlot.list != nullptr ? m_MainSlot.list->canvas : m_Canvas;
    if (canvas != nullptr && (m_MainSlot.IsRegistered() || m_PopSlot.IsRegistered()))
        SyncJobFence(canvas->GetBatchFence());
    if (m_MainSlot.list != nullptr)
        m_MainSlot.list->RemoveRendererSlot(m_MainSlot);
    if (m_PopSlot.list != nullptr)
        m_PopSlot.list->RemoveRendererSlot(m_PopSlot);
    Clear();
    if (CanvasManager* manager = GetCanvasManager())
        manager->RemoveDirtyRenderer(m_Canvas, this);
    Super::CleanupBeforeDestroy();
}
} // namespace UI
