#include "Runtime/UI/Canvas.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/UI/CanvasBatchRenderer.h"
#include "Runtime/UI/CanvasGeometry.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

VX_IMPLEMENT_OBJECT_WITH_RECORD(Canvas, UI::Canvas, TypeRecords::Canvas, "Canvas", CLASS_Canvas, kTypeFlagsNone, info.initCallback = &UI::Canvas::InitializeClass;
                                info.cleanupCallback = &UI::Canvas::CleanupClass);

namespace UI
{
int32_t gCanvasTRSChangeSystem = -1;
int32_t gCanvasSiblingChangeSystem = -1;
int32_t gCanvasParentHierarchyChangeSystem = -1;

namespace
{
constexpr uint32_t kTRSKinds = kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale;


RectTransform* RectTransformOfComponent(const Vexal::Component& c)
{
    GameObject* go = c.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<RectTransform>() : nullptr;
}

Canvas* CanvasOf(GameObject* go) { return go != nullptr ? go->QueryComponent<Canvas>() : nullptr; }

void HandleCanvasHierarchyChanged(void* receiver, int32_t, MessageData&)
{
    Canvas& canvas = *static_cast<Canvas*>(receiver);
    canvas.SetDirty(kCanvasHierarchyDirty);
    if (!canvas.IsAddedToManager())
        return;
    canvas.UpdateParentCanvas();
    canvas.RefreshCanvasMatrix();
    canvas.SetDirty(kCanvasAllDirty);
}

void ParentHierarchyChanged(const TransformAccess* pairs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* t = pairs[i].hierarchy->transforms[pairs[i].index];
        GameObject* go = t != nullptr ? t->GetGameObjectPtr() : nullptr;
        if (go == nullptr)
            continue;
        for (int k = 0; k < go->GetComponentCount(); ++k)
        {
            Vexal::Component* c = go->GetComponentPtrAtIndex(k);
            if (c != nullptr && c->Is<Canvas>())
                static_cast<Canvas*>(c)->UpdateParentCanvas();
        }
    }
}

bool HasSystemChange(Transform& t, int32_t system)
{
    if (system < 0 || t.GetHierarchyUnsynced() == nullptr)
        return false;
    return (t.GetHierarchyUnsynced()->systemChanged[t.GetHierarchyIndexUnsynced()] & (uint64_t(1) << system)) != 0;
}
} // namespace

Transform* TransformOfComponent(const Vexal::Component& c)
{
    GameObject* go = c.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

void SetTransformChangeInterest(const Vexal::Component& component, bool& current, bool interested, int32_t trsSystem, int32_t siblingSystem)
{
    Transform* t = TransformOfComponent(component);
    if (t == nullptr || current == interested)
        return;
    current = interested;
    const TransformAccess access = t->GetTransformAccess();
    TransformChangeDispatch& changes = GetTransformChangeDispatch();
    for (int32_t system : {trsSystem, siblingSystem})
        if (system >= 0)
            changes.SetSystemInterested(*access.hierarchy, access.index, system, interested);
}

// ---- instruction list ----

void UICanvasInstructionList::AddRendererSlot(UIRendererSlot& slot)
{
    slot.list = this;
    slot.sourceIndex = int32_t(sources.size());
    slot.slotIndex = int32_t(slots.size());
    sources.emplace_back();
    slots.push_back(&slot);
    dirtyFlags |= kCanvasAllDirty;
}

void UICanvasInstructionList::RemoveRendererSlot(UIRendererSlot& slot)
{
    if (slot.list != this)
        return;
    if (size_t(slot.sourceIndex) < sources.size())
        sources[size_t(slot.sourceIndex)].ReleaseMesh();
    if (size_t(slot.slotIndex) < slots.size())
        slots[size_t(slot.slotIndex)] = nullptr;
    slot.Reset();
    dirtyFlags |= kCanvasAllDirty;
}

void UICanvasInstructionList::Reset(JobFence& fence)
{
    SyncJobFence(fence);
    for (UIRendererSlot* slot : slots)
        if (slot != nullptr && slot->list == this)
            slot->Reset();
    for (UIInstructionSource& source : sources)
        source.ReleaseMesh();
    slots.clear();
    sources.clear();
    vertexTotal = 0;
    indexTotal = 0;
    dirtyFlags = 0;
}

void UICanvasInstructionList::Destroy(JobFence& fence)
{
    Reset(fence);
    std::vector<UIRendererSlot*>().swap(slots);
    std::vector<UIInstructionSource>().swap(sources);
}

// ---- the component ----

Canvas::Canvas(MemLabelId label, CreationMode mode) : Behaviour(label, mode) { m_Instructions.canvas = this; }

Canvas::~Canvas()
{
    // Deleted without leaving its manager first: nothing may keep pointing at it.
    if (CanvasManager* manager = GetCanvasManager())
    {
        manager->RemoveCanvas(*this);
        manager->RemoveDirtyRenderers(this);
    }
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->m_NestedCanvases.erase(std::remove(m_ParentCanvas->m_NestedCanvases.begin(), m_ParentCanvas->m_NestedCanvases.end(), this),
                                               m_ParentCanvas->m_NestedCanvases.end());
    for (Canvas* nested : m_NestedCanvases)
        nested->m_ParentCanvas = nullptr;
    m_Instructions.Destroy(m_BatchData.batchFence);
    NotifyAndClearCanvasUsers(*this);
}

template <class TransferFunction>
void Canvas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_Camera, "m_Camera");
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    transfer.Transfer(m_SortingBucketNormalizedSize, "m_SortingBucketNormalizedSize");
    transfer.Transfer(m_AdditionalShaderChannelsFlag, "m_AdditionalShaderChannelsFlag");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", TransferMetaFlags(0x800001));
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", TransferMetaFlags(1));
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", TransferMetaFlags(1));
    if (transfer.IsVersionSmallerOrEqual(2))
        m_AdditionalShaderChannelsFlag = kUIChannelNormal | kUIChannelTangent | kUIChannelUV1;
}
IMPLEMENT_OBJECT_SERIALIZE(Canvas)

void Canvas::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(GetTypeStatic(), kCanvasHierarchyChanged, &HandleCanvasHierarchyChanged, nullptr);
    InitializeCanvasManager();
    TransformChangeDispatch& changes = GetTransformChangeDispatch();
    gCanvasTRSChangeSystem = changes.RegisterSystem("gTransformGlobalTRSChangeSystem", kTRSKinds);
    gCanvasSiblingChangeSystem = changes.RegisterSystem("gSiblingHierarchyChangeSystem", kTransformChangeSiblingOrder);
    gCanvasParentHierarchyChangeSystem = GetTransformHierarchyChangeDispatch().RegisterSystemForType("gParentHierarchyChangeSystem", GetTypeStatic(),
                                                                                                     kHierarchyChangeParent, &ParentHierarchyChanged);
    CanvasRenderer::InitializeSystems();
}

void Canvas::CleanupClass()
{
    CanvasRenderer::CleanupSystems();
    if (TransformChangeDispatch* changes = GetTransformChangeDispatchIfExists())
    {
        changes->UnregisterSystem(gCanvasTRSChangeSystem);
        changes->UnregisterSystem(gCanvasSiblingChangeSystem);
    }
    GetTransformHierarchyChangeDispatch().UnregisterSystem(gCanvasParentHierarchyChangeSystem);
    CleanupCanvasManager();
}

// ---- property reads ----

Camera* Canvas::ResolveWorldCamera() const { return GetRootCanvas().m_Camera; }

int32_t Canvas::GetRenderMode() const
{
    const Canvas& root = GetRootCanvas();
    if (root.m_RenderMode == kRenderModeScreenSpaceCamera && root.ResolveWorldCamera() == nullptr)
        return kRenderModeScreenSpaceOverlay;
    return root.m_RenderMode;
}

Canvas& Canvas::GetRootCanvas()
{
    Canvas* c = this;
    while (c->m_ParentCanvas != nullptr)
        c = c->m_ParentCanvas;
    return *c;
}

const Canvas& Canvas::GetRootCanvas() const { return const_cast<Canvas*>(this)->GetRootCanvas(); }

const Canvas& Canvas::GetSortingCanvas() const
{
    const Canvas* c = this;
    while (c->m_ParentCanvas != nullptr && !c->m_OverrideSorting)
        c = c->m_ParentCanvas;
    return *c;
}

bool Canvas::GetPixelPerfect() const
{
    const Canvas* c = this;
    while (c->m_ParentCanvas != nullptr && !c->m_OverridePixelPerfect)
        c = c->m_ParentCanvas;
    return c->m_PixelPerfect;
}

int32_t Canvas::GetRenderOrder() const
{
    CanvasManager* manager = GetCanvasManager();
    return manager != nullptr ? manager->GetRenderOrder(*this) : 0;
}

// ---- setters ----

void Canvas::BroadcastToHierarchy(const EngineMessage& message)
{
    if (Transform* t = TransformOfComponent(*this))
    {
        MessageData data;
        t->BroadcastMessageAny(message, data);
    }
}

void Canvas::SetScaleFactor(float value)
{
    Canvas& root = GetRootCanvas();
    if (std::isnan(value))
        return;
    value = std::max(value, 0.0001f);
    if (value == root.m_ScaleFactor)
        return;
    root.m_ScaleFactor = value;
    root.UpdateCanvasRectTransform(true);
    root.BroadcastToHierarchy(kOnRectTransformDimensionsChange);
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    Canvas& root = GetRootCanvas();
    value = std::max(value, 0.0001f);
    if (value == root.m_ReferencePixelsPerUnit)
        return;
    root.m_ReferencePixelsPerUnit = value;
    root.BroadcastToHierarchy(kOnRectTransformDimensionsChange);
}

void Canvas::SetOverrideSorting(bool value)
{
    if (IsRootCanvas() || value == m_OverrideSorting)
        return;
    m_OverrideSorting = value;
    OverrideSortingChanged();
}

void Canvas::RecomputeSortingLayerValue()
{
    TagManager* tags = GetTagManagerPtr();
    m_SortingLayerValue = tags != nullptr ? int16_t(tags->GetSortingLayerValueFromUniqueID(uint32_t(m_SortingLayerID))) : 0;
}

void Canvas::SetSortingLayerID(int32_t id)
{
    if (GetRenderMode() == kRenderModeScreenSpaceOverlay || (!IsRootCanvas() && !m_OverrideSorting))
        return;
    TagManager* tags = GetTagManagerPtr();
    if (tags == nullptr || !tags->IsValidSortingLayerID(uint32_t(id)))
        id = 0;
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    RecomputeSortingLayerValue();
}

void Canvas::SetSortingOrder(int32_t order)
{
    if (!IsRootCanvas() && !m_OverrideSorting)
        return;
    m_SortingOrder = int16_t(order);
    if (GetRenderMode() == kRenderModeScreenSpaceOverlay)
        if (CanvasManager* manager = GetCanvasManager())
            manager->SortCanvases();
}

// ---- nesting ----

void Canvas::SetBoundsDirtyUpwards()
{
    for (Canvas* c = this; c != nullptr; c = c->m_ParentCanvas)
        c->m_BoundsDirty = 1;
}

void Canvas::RefreshCanvasMatrix()
{
    Transform* root = TransformOfComponent(GetRootCanvas());
    m_Instructions.canvasMatrix = root != nullptr ? root->GetWorldToLocalMatrix() : Matrix4x4f::identity;
}

void Canvas::AddNestedCanvas(Canvas& child)
{
    if (std::find(m_NestedCanvases.begin(), m_NestedCanvases.end(), &child) == m_NestedCanvases.end())
        m_NestedCanvases.push_back(&child);
    SetDirty(kCanvasHierarchyDirty);
}

void Canvas::RemoveNestedCanvas(Canvas& child)
{
    m_NestedCanvases.erase(std::remove(m_NestedCanvases.begin(), m_NestedCanvases.end(), &child), m_NestedCanvases.end());
    SetDirty(kCanvasHierarchyDirty);
    if (CanvasManager* manager = GetCanvasManager())
        manager->RemoveDirtyRenderers(&child);
}

static Canvas* FindParentCanvas(Canvas& canvas)
{
    GameObject* go = canvas.GetGameObjectPtr();
    while (go != nullptr)
    {
        Transform* t = go->QueryComponent<Transform>();
        if (t == nullptr || t->GetParent() == nullptr || t->GetParent()->GetGameObjectPtr() == nullptr)
            return nullptr;
        Canvas* candidate = static_cast<Canvas*>(FindAncestorComponent(*t->GetParent()->GetGameObjectPtr(), Canvas::GetTypeStatic()));
        if (candidate == nullptr)
            return nullptr;
        if ((candidate->GetGameObject().IsActiveInHierarchy() || candidate->IsAddedToManager()) && !candidate->IsBeingDestroyed())
            return candidate;
        go = candidate->GetGameObjectPtr();
    }
    return nullptr;
}

void Canvas::UpdateParentCanvas()
{
    Canvas* found = FindParentCanvas(*this);
    if (found == m_ParentCanvas)
        return;
    m_BoundsDirty = 1;
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->SetBoundsDirtyUpwards();
    if (found != nullptr)
        found->SetBoundsDirtyUpwards();
    CanvasManager* manager = GetCanvasManager();
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->RemoveCanvas(*this);
    }
    else
        m_ParentCanvas->RemoveNestedCanvas(*this);
    m_ParentCanvas = found;
    if (found == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->AddCanvas(*this);
    }
    else
        found->AddNestedCanvas(*this);
}

void Canvas::OverrideSortingChanged()
{
    m_CachedOverrideSorting = m_OverrideSorting;
    if (m_ParentCanvas != nullptr)
    {
        CanvasManager* manager = GetCanvasManager();
        if (m_OverrideSorting)
        {
            m_ParentCanvas->RemoveNestedCanvas(*this);
            if (manager != nullptr)
                manager->AddCanvas(*this);
        }
        else
        {
            m_ParentCanvas->AddNestedCanvas(*this);
            if (manager != nullptr)
                manager->RemoveCanvas(*this);
        }
    }
    BroadcastToHierarchy(kCanvasHierarchyChanged);
    RefreshCanvasMatrix();
    SetDirty(kCanvasAllDirty);
}

// ---- life ----

void Canvas::SetTransformInterest(bool interested)
{
    SetTransformChangeInterest(*this, m_TransformInterest, interested, gCanvasTRSChangeSystem, gCanvasSiblingChangeSystem);
}

void Canvas::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    SetDirty(kCanvasAllDirty);
    if ((mode & (1 | 4)) != 0 && IsAddedToManager())
    {
        UpdateCanvasRectTransform(true);
        BroadcastToHierarchy(kOnRectTransformDimensionsChange);
    }
    if ((mode & (1 | 4 | 8)) != 0)
        RecomputeSortingLayerValue();
    if ((mode & (1 | 2)) != 0)
    {
        m_CachedPlaneDistance = m_PlaneDistance;
        m_CachedPixelPerfect = m_PixelPerfect;
        m_CachedOverrideSorting = m_OverrideSorting;
        m_CachedSortingBucketNormalizedSize = m_SortingBucketNormalizedSize;
    }
    if ((mode & 16) != 0)
    {
        if (m_PlaneDistance != m_CachedPlaneDistance)
        {
            m_CachedPlaneDistance = m_PlaneDistance;
            if (IsRootCanvas())
            {
                if (CanvasManager* manager = GetCanvasManager())
                    manager->SortCanvases();
                SetDirty(kCanvasAllDirty);
            }
        }
        if (m_PixelPerfect != m_CachedPixelPerfect)
        {
            m_CachedPixelPerfect = m_PixelPerfect;
            BroadcastToHierarchy(kOnRectTransformDimensionsChange);
        }
        if (m_OverrideSorting != m_CachedOverrideSorting)
            OverrideSortingChanged();
        m_SortingBucketNormalizedSize = std::clamp(m_SortingBucketNormalizedSize, 0.0f, 1.0f);
        if (m_SortingBucketNormalizedSize != m_CachedSortingBucketNormalizedSize)
        {
            m_CachedSortingBucketNormalizedSize = m_SortingBucketNormalizedSize;
            SetDirty(kCanvasAllDirty);
        }
    }
}

void Canvas::CheckConsistency()
{
    Super::CheckConsistency();
    m_ScaleFactor = std::max(m_ScaleFactor, 0.001f);
    if (m_ParentCanvas != nullptr)
    {
        std::vector<Canvas*>& siblings = m_ParentCanvas->m_NestedCanvases;
        const bool listed = std::find(siblings.begin(), siblings.end(), this) != siblings.end();
        CanvasManager* manager = GetCanvasManager();
        if (listed == m_OverrideSorting)
        {
            if (m_OverrideSorting)
            {
                m_ParentCanvas->RemoveNestedCanvas(*this);
                if (manager != nullptr)
                    manager->AddCanvas(*this);
            }
            else
            {
                m_ParentCanvas->AddNestedCanvas(*this);
                if (manager != nullptr)
                    manager->RemoveCanvas(*this);
            }
            BroadcastToHierarchy(kCanvasHierarchyChanged);
            RefreshCanvasMatrix();
            SetDirty(kCanvasAllDirty);
        }
    }
    if (GetRenderMode() == kRenderModeScreenSpaceOverlay)
        if (CanvasManager* manager = GetCanvasManager())
            manager->SortCanvases();
    if (GameObject* go = GetGameObjectPtr())
        if (go->QueryComponent<RectTransform>() == nullptr)
        {
            AddComponentByName(*go, "RectTransform", nullptr);
            SetDirty(kCanvasAllDirty);
        }
}

void Canvas::AddToManager()
{
    SetTransformInterest(true);
    if (CanvasManager* manager = GetCanvasManager())
        manager->AddCanvas(*this);
    m_BeingDestroyed = 0;
    BroadcastToHierarchy(kCanvasHierarchyChanged);
    UpdateCanvasRectTransform(true);
    RefreshCanvasMatrix();
    SetDirty(kCanvasAllDirty);
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->SetDirty(kCanvasAllDirty);
}

void Canvas::RemoveFromManager()
{
    CanvasManager* manager = GetCanvasManager();
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->RemoveCanvas(*this);
    }
    else
        m_ParentCanvas->RemoveNestedCanvas(*this);
    BroadcastToHierarchy(kCanvasHierarchyChanged);
    m_ParentCanvas = nullptr;
    m_Instructions.Destroy(m_BatchData.batchFence);
    SetTransformInterest(false);
}

void Canvas::WillDestroyComponent()
{
    m_BeingDestroyed = 1;
    BroadcastToHierarchy(kCanvasHierarchyChanged);
}

void Canvas::CleanupBeforeDestroy()
{
    m_Instructions.Reset(m_BatchData.batchFence);
    m_BatchData.Release();
    NotifyAndClearCanvasUsers(*this);
    Super::CleanupBeforeDestroy();
}

void Canvas::ReleaseBatches()
{
    m_BatchData.Release();
    SetDirty(kCanvasAllDirty);
}

// ---- rect transform driving ----

void Canvas::UpdateCanvasRectTransform(bool placeCamera)
{
    RectTransform* rect = RectTransformOfComponent(*this);
    if ((m_RenderMode == kRenderModeScreenSpaceOverlay || m_RenderMode == kRenderModeScreenSpaceCamera) && IsRootCanvas() && rect != nullptr)
    {
        if (m_RenderMode == kRenderModeScreenSpaceOverlay)
        {
            const Vector3f world = rect->GetPosition();
            if (std::fabs(world.z) > 0.0001f)
            {
                const Vector3f flat(world.x, world.y, 0.0f);
                if (Transform* parent = rect->GetParent())
                    rect->SetLocalPosition(parent->InverseTransformPoint(flat));
                else
                    rect->SetLocalPosition(flat);
            }
        }
        rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
        rect->SetAnchorMax(Vector2f(0.0f, 0.0f));
        rect->SetPivot(Vector2f(0.5f, 0.5f));
        const int32_t mode = GetRenderMode();
        float w = 0.0f, h = 0.0f, s = m_ScaleFactor;
        Camera* camera = ResolveWorldCamera();
        if (mode == kRenderModeScreenSpaceCamera && camera != nullptr)
        {
            const Rectf pixels = camera->GetScreenViewportRect();
            w = pixels.width;
            h = pixels.height;
            float u = 1.0f;
            if (h != 0.0f && !std::isnan(h))
            {
                const Vector2f frustum = camera->GetFrustumSizeAtDistance(m_PlaneDistance);
                u = frustum.y / h;
                w = u != 0.0f ? frustum.x / u : 0.0f;
                h = u != 0.0f ? frustum.y / u : 0.0f;
            }
            s = u * m_ScaleFactor;
        }
        else
        {
            const Vector2f size = GetDisplaySize(m_TargetDisplay);
            w = size.x;
            h = size.y;
        }
        const Vector2f sizeDelta(w / m_ScaleFactor, h / m_ScaleFactor);
        if (sizeDelta.x != rect->GetSizeDelta().x || sizeDelta.y != rect->GetSizeDelta().y)
            rect->SetSizeDelta(sizeDelta);
        if (mode == kRenderModeScreenSpaceCamera)
        {
            const Vector3f scale = rect->GetLocalScale();
            if (scale.x != s || scale.y != s || scale.z != s)
                rect->SetLocalScale(Vector3f(s, s, s));
            if (placeCamera)
                UpdateCameraCanvasPlacement();
        }
        else
        {
            const Vector3f c(w / 2.0f, h / 2.0f, 0.0f);
            Transform* parent = rect->GetParent();
            const Vector3f inParent = parent != nullptr ? parent->InverseTransformPoint(c) : c;
            const Vector2f anchored = rect->GetAnchoredPosition();
            const float dx = inParent.x - anchored.x, dy = inParent.y - anchored.y;
            if (dx * dx + dy * dy > 0.00000001f)
                rect->SetAnchoredPosition(Vector2f(c.x, c.y));
            rect->SetPositionAndRotation(c, Quaternionf::identity());
            Vector3f localScale(s, s, s);
            if (parent != nullptr)
            {
                const Vector3f parentScale = parent->GetLocalToWorldMatrix().GetAxisScales();
                localScale = Vector3f(parentScale.x != 0.0f ? s / parentScale.x : s, parentScale.y != 0.0f ? s / parentScale.y : s,
                                      parentScale.z != 0.0f ? s / parentScale.z : s);
            }
            rect->SetLocalScale(localScale);
        }
    }
    for (Canvas* nested : m_NestedCanvases)
        nested->UpdateCanvasRectTransform(true);
}

void Canvas::UpdateCameraCanvasPlacement()
{
    Camera* camera = ResolveWorldCamera();
    Transform* own = TransformOfComponent(*this);
    if (!IsRootCanvas() || GetRenderMode() != kRenderModeScreenSpaceCamera || camera == nullptr || own == nullptr)
        return;
    Transform* cameraTransform = TransformOfComponent(*camera);
    if (cameraTransform == nullptr)
        return;
    for (Transform* t = cameraTransform; t != nullptr; t = t->GetParent())
        if (t == own)
            return;
    const Quaternionf rotation = cameraTransform->GetRotation();
    const Vector3f target = cameraTransform->GetPosition() + RotateVectorByQuat(rotation, Vector3f(0.0f, 0.0f, m_PlaneDistance));
    const Vector3f current = own->GetPosition();
    const Vector3f d = target - current;
    if (d.x * d.x + d.y * d.y + d.z * d.z > 0.00001f)
        own->SetPosition(target);
    const Quaternionf mine = own->GetRotation();
    if (mine.x != rotation.x || mine.y != rotation.y || mine.z != rotation.z || mine.w != rotation.w)
        own->SetRotation(rotation);
}

// ---- per-frame update ----

float Canvas::GetCanvasGroupAlpha() const
{
    Transform* t = TransformOfComponent(*this);
    if (m_ParentCanvas == nullptr)
        return CanvasGroup::GetGroupAlpha(t, nullptr, 1.0f);
    return CanvasGroup::GetGroupAlpha(t, TransformOfComponent(*m_ParentCanvas), m_ParentCanvas->GetCanvasGroupAlpha());
}

int32_t Canvas::GetMinimumSortingCell()
{
    RectTransform* rect = RectTransformOfComponent(*this);
    if (rect == nullptr)
        return kDefaultUISortingCell;
    const Rectf& r = rect->GetRect();
    float f = GetRootCanvas().m_SortingBucketNormalizedSize;
    if (f == 0.0f)
        f = 0.1f;
    const int32_t m = ComputeSortingCellSize(std::max(r.width, r.height), f);
    return m < 2 ? 1 : m;
}

void Canvas::UpdateBatches(bool driveRectTransform)
{
    SyncJobFence(m_BatchData.batchFence);
    if (driveRectTransform)
        UpdateCanvasRectTransform(true);
    Transform* own = TransformOfComponent(*this);
    if (own != nullptr && HasSystemChange(*own, gCanvasTRSChangeSystem))
    {
        dynamic_array<TransformAccess> changed(kMemTempAlloc);
        GetTransformChangeDispatch().GetAndClearChangedTransforms(gCanvasTRSChangeSystem, changed);
        for (const TransformAccess& access : changed)
        {
            Transform* t = access.hierarchy->transforms[access.index];
            if (Canvas* canvas = t != nullptr ? CanvasOf(t->GetGameObjectPtr()) : nullptr)
            {
                canvas->RefreshCanvasMatrix();
                canvas->SetDirty(kCanvasAllDirty);
            }
        }
    }
    const float alpha = GetCanvasGroupAlpha();
    CanvasRenderer::ProcessTransformChanges();
    RebuildInstructionList();
    if (CanvasManager* manager = GetCanvasManager())
        manager->SyncDirtyRenderers(m_BatchData.batchFence, this);
    if (m_Instructions.dirtyFlags & kCanvasGeometryDirty)
    {
        UIBatchParameters parameters;
        parameters.skipEmptyRects = GetRenderMode() != kRenderModeWorldSpace ? 1 : 0;
        const float bucket = GetRootCanvas().m_SortingBucketNormalizedSize;
        parameters.bucketFraction = bucket == 0.0f ? 0.1f : bucket;
        parameters.minimumCellSize = GetMinimumSortingCell();
        parameters.channelFlags = m_AdditionalShaderChannelsFlag;
        ScheduleBatchBuilding(m_BatchData, alpha > 0.0f ? int32_t(m_Instructions.sources.size()) : 0, m_Instructions.sources.data(),
                              m_Instructions.vertexTotal, m_Instructions.indexTotal, parameters, alpha);
        m_Instructions.dirtyFlags &= uint16_t(~kCanvasGeometryDirty);
        SetBoundsDirtyUpwards();
    }
    for (Canvas* nested : m_NestedCanvases)
        nested->UpdateBatches(driveRectTransform);
}

void Canvas::RebuildInstructionList()
{
    if (gCanvasSiblingChangeSystem >= 0)
    {
        dynamic_array<TransformAccess> changed(kMemTempAlloc);
        GetTransformChangeDispatch().GetAndClearChangedTransforms(gCanvasSiblingChangeSystem, changed);
        for (const TransformAccess& access : changed)
        {
            Transform* t = access.hierarchy->transforms[access.index];
            Canvas* canvas = t != nullptr ? CanvasOf(t->GetGameObjectPtr()) : nullptr;
            if (canvas != nullptr && canvas->m_ParentCanvas != nullptr)
                canvas->m_ParentCanvas->SetDirty(kCanvasHierarchyDirty);
        }
    }
    if ((m_Instructions.dirtyFlags & kCanvasHierarchyDirty) == 0)
        return;
    const uint16_t keep = m_Instructions.dirtyFlags;
    m_Instructions.Reset(m_BatchData.batchFence);
    m_Instructions.dirtyFlags = keep;
    for (Canvas* nested : m_NestedCanvases)
        nested->m_PlacementIndex = -1.0f;
    int32_t placement = 0;
    if (Transform* own = TransformOfComponent(*this))
        CollectInstructionSources(*own, placement);
    std::stable_sort(m_NestedCanvases.begin(), m_NestedCanvases.end(), &NestedCanvasLess);
    UpdateAbsoluteDepths();
    m_Instructions.dirtyFlags = uint16_t((m_Instructions.dirtyFlags & ~kCanvasHierarchyDirty) | kCanvasGeometryDirty);
}

void Canvas::CollectInstructionSources(Transform& transform, int32_t& placement)
{
    GameObject* go = transform.GetGameObjectPtr();
    CanvasRenderer* renderer = go != nullptr ? go->QueryComponent<CanvasRenderer>() : nullptr;
    bool mine = false;
    if (renderer != nullptr && go->IsActiveInHierarchy())
    {
        Canvas* owner = static_cast<Canvas*>(FindAncestorComponent(*go, GetTypeStatic()));
        if (owner == this)
        {
            renderer->RegisterWithCanvas(*this, true);
            mine = true;
        }
        else
        {
            Canvas* nested = owner;
            while (nested != nullptr && nested->m_ParentCanvas != this)
                nested = nested->m_ParentCanvas;
            if (nested != nullptr && nested->m_PlacementIndex == -1.0f)
            {
                UIInstructionSource placeholder;
                placeholder.placeholder = 1;
                RectTransform* rect = RectTransformOfComponent(*nested);
                Transform* nestedTransform = TransformOfComponent(*nested);
                if (nestedTransform != nullptr)
                    MultiplyAffine3x4(m_Instructions.canvasMatrix, nestedTransform->GetLocalToWorldMatrix(), placeholder.elementMatrix);
                const Rectf r = rect != nullptr ? rect->GetRect() : Rectf();
                placeholder.localBounds = MinMaxAABB(Vector3f(r.x, r.y, 0.0f), Vector3f(r.x + r.width, r.y + r.height, 0.0f));
                placeholder.canvasBounds = TransformUIBounds(placeholder.localBounds, placeholder.elementMatrix);
                ComputeUIRects(placeholder.canvasBounds, placeholder.rectA, placeholder.rectB);
                m_Instructions.sources.push_back(placeholder);
                nested->m_PlacementIndex = float(placement++);
            }
            return;
        }
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild(int(i)))
            CollectInstructionSources(*child, placement);
    if (mine && renderer->GetHasPopInstruction() && go->IsActiveInHierarchy())
        renderer->RegisterWithCanvas(*this, false);
}

bool Canvas::NestedCanvasLess(const Canvas* p, const Canvas* q)
{
    if (p->GetRenderMode() != kRenderModeScreenSpaceOverlay && p->GetSortingLayerValue() != q->GetSortingLayerValue())
        return p->GetSortingLayerValue() < q->GetSortingLayerValue();
    if (p->GetSortingOrder() != q->GetSortingOrder())
        return p->GetSortingOrder() < q->GetSortingOrder();
    return p->m_PlacementIndex != -1.0f && (p->m_PlacementIndex < q->m_PlacementIndex || q->m_PlacementIndex == -1.0f);
}

void Canvas::NumberDepths(int32_t& counter)
{
    int32_t position = 0;
    size_t next = 0;
    for (UIRendererSlot* slot : m_Instructions.slots)
    {
        if (slot != nullptr)
        {
            while (position < slot->sourceIndex && next < m_NestedCanvases.size())
            {
                m_NestedCanvases[next++]->NumberDepths(counter);
                ++position;
            }
            slot->absoluteDepth = counter++;
        }
        ++position;
    }
    while (next < m_NestedCanvases.size())
        m_NestedCanvases[next++]->NumberDepths(counter);
}

void Canvas::UpdateAbsoluteDepths()
{
    int32_t counter = 0;
    const_cast<Canvas&>(GetSortingCanvas()).NumberDepths(counter);
}

MinMaxAABB Canvas::GetBounds()
{
    if (!m_BoundsDirty)
        return m_CachedBounds;
    SyncJobFence(m_BatchData.batchFence);
    MinMaxAABB bounds = m_BatchData.bounds;
    for (Canvas* nested : m_NestedCanvases)
        UniteUIBounds(bounds, nested->GetBounds());
    m_CachedBounds = bounds;
    m_BoundsDirty = 0;
    return bounds;
}

// ---- default materials ----

static Material* MakeDefaultMaterial(int32_t& cached, const char* shaderName, const char* materialName)
{
    if (Material* existing = static_cast<Material*>(Object::IDToPointer(cached)))
        return existing;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    if (shader == nullptr)
        shader = GetErrorShader();
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, 61);
    if (material == nullptr)
        return nullptr;
    material->SetName(materialName);
    cached = material->GetInstanceID();
    return material;
}

Material* GetDefaultUIMaterial()
{
    static int32_t s_Material = 0;
    return MakeDefaultMaterial(s_Material, "UI/Default", "Default UI Material");
}

Material* GetETC1SupportedCanvasMaterial()
{
    static int32_t s_Material = 0;
    return MakeDefaultMaterial(s_Material, "UI/DefaultETC1", "ETC1 Supported UI Material");
}
} // namespace UI
