#include "Runtime/Transform/Transform.h"
#include <cmath>
#include <cstdio>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformChildrenEpoch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

int32_t gHasChangedDeprecatedSystem = -1;

namespace
{

void HandleDidAddComponent(void* receiver, int32_t, MessageData& data)
{
    static_cast<Transform*>(receiver)->OnDidAddComponent(static_cast<Vexal::Component*>(data.objectValue));
}
void HandleDidRemoveComponent(void* receiver, int32_t, MessageData& data)
{
    static_cast<Transform*>(receiver)->OnDidRemoveComponent(static_cast<Vexal::Component*>(data.objectValue));
}

void InitializeTransformClass()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(Transform::GetTypeStatic(), kDidAddComponent, &HandleDidAddComponent, &TypeRecords::Component);
    table.RegisterHandler(Transform::GetTypeStatic(), kDidRemoveComponent, &HandleDidRemoveComponent, &TypeRecords::Component);
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    gHasChangedDeprecatedSystem = dispatch.RegisterSystemForType("gHasChangedDeprecatedSystem", Transform::GetTypeStatic(),
                                                                 kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale);
    if (gHasChangedDeprecatedSystem >= 0)
        dispatch.SetPassiveSystems(dispatch.GetPassiveSystems() | (uint64_t(1) << gHasChangedDeprecatedSystem));
    Transform::InstallGameObjectHierarchy();
}

void CleanupTransformClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchIfExists())
        dispatch->UnregisterSystem(gHasChangedDeprecatedSystem);
    gHasChangedDeprecatedSystem = -1;
}

uint64_t HasChangedBit() { return gHasChangedDeprecatedSystem >= 0 ? uint64_t(1) << gHasChangedDeprecatedSystem : 0; }

// A child reference that could not be loaded reads as null; it has no slot in the block.
void DropUnloadedChildren(Transform& t)
{
    gTransformChildrenEpoch.Advance();
    auto& children = t.GetChildrenInternal();
    for (size_t i = 0; i < children.size();)
    {
        if (children[i] == nullptr)
        {
            ErrorStringObject("CheckConsistency: Transform child can't be loaded", t.GetInstanceID());
            children.erase(children.begin() + i);
            continue;
        }
        DropUnloadedChildren(*children[i]);
        ++i;
    }
}

int CountTree(const Transform& t)
{
    int n = 1;
    for (Transform* child : t.GetChildrenInternal())
        n += CountTree(*child);
    return n;
}
}

VX_IMPLEMENT_OBJECT(Transform, Transform, kTypeFlagsNone, info.initCallback = &InitializeTransformClass; info.cleanupCallback = &CleanupTransformClass);

Slot<ITransformSceneHooks> gTransformSceneHooks("ITransformSceneHooks");

dynamic_array<int32_t>& GetReleasedTransformAccessHandles()
{
    static dynamic_array<int32_t> s_Released(kMemDynamicArray);
    return s_Released;
}

uint64_t GetTypeBasedChangeSystems() { return GetTransformChangeDispatch().GetTypeRegisteredSystems(); }
uint32_t GetTypeBasedHierarchySystems() { return GetTransformHierarchyChangeDispatch().GetTypeRegisteredSystems(); }

Transform::Transform(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode), m_Children(label), m_SceneRootNode(this) {}

Transform::~Transform() = default;

void Transform::ResetToDefaults()
{
    m_LocalPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_LocalRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
}

// ---- access ----

TransformAccess Transform::GetTransformAccess()
{
    // Code that needs values builds the tree's block on first use.
    if (m_Hierarchy == nullptr)
        CreateTransformHierarchy();
    SyncTransformHierarchyFence(m_Hierarchy);
    return TransformAccess{m_Hierarchy, int32_t(m_HierarchyIndex)};
}

void Transform::QueueHierarchyForChangeDispatch()
{
    if (m_Hierarchy != nullptr)
        GetTransformChangeDispatch().QueueHierarchyChange(m_Hierarchy);
}

// ---- local values ----

Vector3f Transform::GetLocalPosition()
{
    TransformAccess a = GetTransformAccess();
    return a.hierarchy->localTransforms[a.index].GetPosition();
}
Quaternionf Transform::GetLocalRotation()
{
    TransformAccess a = GetTransformAccess();
    return a.hierarchy->localTransforms[a.index].GetRotation();
}
Vector3f Transform::GetLocalScale()
{
    TransformAccess a = GetTransformAccess();
    return a.hierarchy->localTransforms[a.index].GetScale();
}

void Transform::SetLocalPositionMarked(const Vector3f& v, uint64_t self, uint64_t descendants, bool queue)
{
    TransformAccess a = GetTransformAccess();
    TransformTRS& trs = a.hierarchy->localTransforms[a.index];
    Vector3f old = trs.GetPosition();
    trs.SetPosition(v);
    if (old == v)
        return;
    MarkTransformChanged(*a.hierarchy, a.index, self, descendants);
    if (queue)
        QueueHierarchyForChangeDispatch();
}

void Transform::SetLocalRotationMarked(const Quaternionf& q, uint64_t self, uint64_t descendants, bool queue)
{
    TransformAccess a = GetTransformAccess();
    TransformTRS& trs = a.hierarchy->localTransforms[a.index];
    Quaternionf stored = NormalizeRotationForStorage(q);
    Quaternionf old = trs.GetRotation();
    trs.SetRotation(stored);
    if (old == stored)
        return;
    MarkTransformChanged(*a.hierarchy, a.index, self, descendants);
    if (queue)
        QueueHierarchyForChangeDispatch();
}

void Transform::SetLocalScaleMarked(const Vector3f& v, uint64_t self, uint64_t descendants, bool queue)
{
    TransformAccess a = GetTransformAccess();
    TransformTRS& trs = a.hierarchy->localTransforms[a.index];
    Vector3f old = trs.GetScale();
    trs.SetScale(v);
    a.hierarchy->transformType[a.index] = CalculateLocalTransformType(v);
    if (old == v)
        return;
    MarkTransformChanged(*a.hierarchy, a.index, self, descendants);
    if (queue)
        QueueHierarchyForChangeDispatch();
}

void Transform::SetLocalPosition(const Vector3f& v)
{
    TransformHierarchy& h = *GetTransformAccess().hierarchy;
    SetLocalPositionMarked(v, h.localChangeSystems | h.positionSystems, h.positionSystems, true);
}
void Transform::SetLocalRotation(const Quaternionf& q)
{
    TransformHierarchy& h = *GetTransformAccess().hierarchy;
    SetLocalRotationMarked(q, h.localChangeSystems | h.rotationSystems, h.positionSystems | h.rotationSystems, true);
}
void Transform::SetLocalScale(const Vector3f& v)
{
    TransformHierarchy& h = *GetTransformAccess().hierarchy;
    SetLocalScaleMarked(v, h.localChangeSystems | h.scaleSystems, h.positionSystems | h.rotationSystems | h.scaleSystems, true);
}
void Transform::SetLocalPositionWithChangeMask(const Vector3f& v, uint64_t extra)
{
    TransformHierarchy& h = *GetTransformAccess().hierarchy;
    SetLocalPositionMarked(v, h.localChangeSystems | h.positionSystems | extra, h.positionSystems | extra, false);
}
void Transform::SetLocalPositionExcludingSystems(const Vector3f& v, uint64_t excluded)
{
    TransformHierarchy& h = *GetTransformAccess().hierarchy;
    SetLocalPositionMarked(v, (h.localChangeSystems | h.positionSystems) & ~excluded, h.positionSystems & ~excluded, false);
}
void Transform::SetLocalRotationWithChangeMask(const Quaternionf& q, uint64_t extra)
{
    TransformHierarchy& h = *GetTransformAccess().hierarchy;
    SetLocalRotationMarked(q, h.localChangeSystems | h.rotationSystems | extra, h.positionSystems | h.rotationSystems | extra, false);
}
void Transform::SetLocalScaleWithChangeMask(const Vector3f& v, uint64_t extra)
{
    TransformHierarchy& h = *GetTransformAccess().hierarchy;
    SetLocalScaleMarked(v, h.localChangeSystems | h.scaleSystems | extra, h.positionSystems | h.rotationSystems | h.scaleSystems | extra, false);
}

// ---- world values ----

Vector3f Transform::GetPosition()
{
    TransformAccess a = GetTransformAccess();
    return GetWorldPosition(*a.hierarchy, a.index);
}
Quaternionf Transform::GetRotation()
{
    TransformAccess a = GetTransformAccess();
    return GetWorldRotation(*a.hierarchy, a.index);
}
void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation)
{
    TransformAccess a = GetTransformAccess();
    GetWorldPositionAndRotation(*a.hierarchy, a.index, position, rotation);
}
Matrix4x4f Transform::GetLocalToWorldMatrix()
{
    Matrix4x4f m;
    GetLocalToWorldMatrixInto(m);
    return m;
}
void Transform::GetLocalToWorldMatrixInto(Matrix4x4f& out)
{
    TransformAccess a = GetTransformAccess();
    ::GetLocalToWorldMatrix(*a.hierarchy, a.index, out);
}
Matrix4x4f Transform::GetWorldToLocalMatrix()
{
    TransformAccess a = GetTransformAccess();
    Matrix4x4f m;
    ::GetWorldToLocalMatrix(*a.hierarchy, a.index, m);
    return m;
}
Matrix4x4f Transform::GetLocalToWorldMatrixNoScale()
{
    Vector3f p;
    Quaternionf r;
    GetPositionAndRotation(p, r);
    Matrix4x4f m;
    m.MakeTranslationRotation(p, r);
    return m;
}
Matrix4x4f Transform::GetWorldToLocalMatrixNoScale()
{
    Vector3f p;
    Quaternionf r;
    GetPositionAndRotation(p, r);
    Matrix4x4f m;
    m.MakeTranslationRotationInverse(p, r);
    return m;
}
Matrix3x3f Transform::GetWorldScaleMatrix()
{
    TransformAccess a = GetTransformAccess();
    Matrix3x3f m;
    ::GetWorldScaleMatrix(*a.hierarchy, a.index, m);
    return m;
}
Vector3f Transform::GetWorldScaleLossy()
{
    Matrix3x3f m = GetWorldScaleMatrix();
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}
Vector3f Transform::TransformPoint(const Vector3f& v)
{
    TransformAccess a = GetTransformAccess();
    return TransformPointInHierarchy(*a.hierarchy, a.index, v);
}
Vector3f Transform::InverseTransformPoint(const Vector3f& v)
{
    TransformAccess a = GetTransformAccess();
    return InverseTransformPositionInHierarchy(*a.hierarchy, a.index, v);
}
Vector3f Transform::TransformDirection(const Vector3f& v)
{
    TransformAccess a = GetTransformAccess();
    return TransformDirectionInHierarchy(*a.hierarchy, a.index, v);
}
Vector3f Transform::InverseTransformDirection(const Vector3f& v)
{
    TransformAccess a = GetTransformAccess();
    return InverseTransformDirectionInHierarchy(*a.hierarchy, a.index, v);
}

bool Transform::SetPositionNoQueue(const Vector3f& v)
{
    TransformAccess a = GetTransformAccess();
    TransformHierarchy& h = *a.hierarchy;
    int32_t parent = h.parentIndices[a.index];
    Vector3f local = a.index != 0 && parent >= 0 ? InverseTransformPositionInHierarchy(h, parent, v) : v;
    TransformTRS& trs = h.localTransforms[a.index];
    bool changed = trs.GetPosition() != local;
    trs.SetPosition(local);
    if (changed)
        MarkTransformChanged(h, a.index, h.localChangeSystems | h.positionSystems, h.positionSystems);
    return changed;
}

bool Transform::SetRotationNoQueue(const Quaternionf& q)
{
    TransformAccess a = GetTransformAccess();
    TransformHierarchy& h = *a.hierarchy;
    int32_t parent = h.parentIndices[a.index];
    Quaternionf local = a.index != 0 && parent >= 0 ? InverseTransformRotationInHierarchy(h, parent, q) : q;
    local = NormalizeRotationForStorage(local);
    TransformTRS& trs = h.localTransforms[a.index];
    bool changed = trs.GetRotation() != local;
    trs.SetRotation(local);
    if (changed)
        MarkTransformChanged(h, a.index, h.localChangeSystems | h.rotationSystems, h.positionSystems | h.rotationSystems);
    return changed;
}

void Transform::SetPosition(const Vector3f& v)
{
    if (SetPositionNoQueue(v))
        QueueHierarchyForChangeDispatch();
}
void Transform::SetRotation(const Quaternionf& q)
{
    if (SetRotationNoQueue(q))
        QueueHierarchyForChangeDispatch();
}
void Transform::SetPositionWithoutQueue(const Vector3f& v) { SetPositionNoQueue(v); }
void Transform::SetRotationWithoutQueue(const Quaternionf& q) { SetRotationNoQueue(q); }
void Transform::SetPositionAndRotation(const Vector3f& v, const Quaternionf& q) { SetPositionAndRotationExcludingSystems(v, q, 0); }
void Transform::SetPositionAndRotationExcludingSystems(const Vector3f& v, const Quaternionf& q, uint64_t excluded)
{
    TransformAccess a = GetTransformAccess();
    if (SetPositionAndRotationInHierarchy(*a.hierarchy, a.index, v, q, excluded))
        QueueHierarchyForChangeDispatch();
}
void Transform::RotateAround(const Vector3f& axis, float angle)
{
    TransformAccess a = GetTransformAccess();
    if (RotateAroundInHierarchy(*a.hierarchy, a.index, axis, angle))
        QueueHierarchyForChangeDispatch();
}

// ---- blocks ----

void Transform::CopyTRSFromHierarchy()
{
    const TransformTRS& trs = m_Hierarchy->localTransforms[m_HierarchyIndex];
    m_LocalRotation = trs.GetRotation();
    m_LocalPosition = trs.GetPosition();
    m_LocalScale = trs.GetScale();
}

void Transform::CopyTRSToHierarchy()
{
    TransformTRS& trs = m_Hierarchy->localTransforms[m_HierarchyIndex];
    trs.SetRotation(m_LocalRotation);
    trs.SetPosition(m_LocalPosition);
    trs.SetScale(m_LocalScale);
    m_Hierarchy->transformType[m_HierarchyIndex] = CalculateLocalTransformType(m_LocalScale);
}

namespace
{
struct TreeFill
{
    TransformHierarchy* block;
    int32_t counter;
    uint64_t newSlotBits;
};

void FillSlots(TreeFill& fill, Transform& t, int32_t parentSlot)
{
    TransformHierarchy& h = *fill.block;
    int32_t k = fill.counter++;
    TransformHierarchy* old = t.GetHierarchyUnsynced();
    int32_t oldIndex = t.GetHierarchyIndexUnsynced();
    t.SetHierarchyLink(&h, k);
    h.parentIndices[k] = parentSlot;
    h.transforms[k] = &t;
    if (old != nullptr)
    {
        h.localTransforms[k] = old->localTransforms[oldIndex];
        h.transformType[k] = old->transformType[oldIndex];
        h.systemChanged[k] = old->systemChanged[oldIndex];
        h.systemInterested[k] = old->systemInterested[oldIndex];
        h.hierarchySystemInterested[k] = old->hierarchySystemInterested[oldIndex];
        h.accessHandles[k] = old->accessHandles[oldIndex];
    }
    else
    {
        t.CopyTRSToHierarchy();
        h.systemChanged[k] = fill.newSlotBits;
        h.systemInterested[k] = fill.newSlotBits;
        h.hierarchySystemInterested[k] = 0;
        h.accessHandles[k] = -1;
        t.RecalculateSystemInterest();
    }
    h.combinedSystemChanged |= h.systemChanged[k];
    h.combinedSystemInterested |= h.systemInterested[k];
    for (Transform* child : t.GetChildrenInternal())
        FillSlots(fill, *child, k);
    h.deepChildCount[k] = uint32_t(fill.counter - k);
}

// A block of the tree's n transforms, filled from the tree depth-first.
TransformHierarchy* FillNewBlock(Transform& root, uint32_t n)
{
    TransformHierarchy* h = AllocateTransformHierarchy(n, root.GetMemoryLabel());
    if (h == nullptr)
        return nullptr;
    h->firstFreeIndex = n < h->capacity ? int32_t(n) : -1;
    h->nextIndices[n - 1] = -1;
    TreeFill fill{h, 0, HasChangedBit()};
    FillSlots(fill, root, -1);
    return h;
}
}

void Transform::CreateTransformHierarchy()
{
    Transform* root = this;
    while (root->m_Father != nullptr)
        root = root->m_Father;
    DropUnloadedChildren(*root);
    uint32_t n = uint32_t(CountTree(*root));
    TransformHierarchy* previous = root->m_Hierarchy;
    TransformHierarchy* h = FillNewBlock(*root, n);
    if (h == nullptr)
        return;
    GetTransformChangeDispatch().QueueHierarchy(h);
    if (previous != nullptr && previous != h)
        FreeTransformHierarchy(previous);
    GetTransformHierarchyChangeDispatch().DispatchSelfAndAllChildren(*h, 0, kHierarchyChangeStorageMoved);
}

void Transform::JoinBlockOfParentAsNewChild(Transform& parent)
{
    DropUnloadedChildren(*this);
    const uint32_t n = uint32_t(CountTree(*this));
    // Its own values are laid out in a block of its own first, then moved in as a subtree.
    TransformHierarchy* own = FillNewBlock(*this, n);
    if (own == nullptr)
        return;

    parent.EnsureHierarchyCapacity(n);
    const TransformAccess at = parent.GetTransformAccess();
    TransformHierarchy& h = *at.hierarchy;
    const int32_t after = GetLastSubtreeSlot(h, at.index);
    parent.m_Children.push_back(this);
    m_Father = &parent;
    gTransformChildrenEpoch.Advance();
    const SubtreeSlots copied = CopySubtreeIntoHierarchy(*own, 0, h, 0, GetTypeBasedChangeSystems(), GetTypeBasedHierarchySystems(), kCopySubtreeNormal);
    LinkSubtreeAfter(h, after, copied.first, copied.last);
    AdjustDeepChildCounts(h, at.index, int32_t(n));
    UpdateHierarchyLinks(h, copied.first);
    FreeTransformHierarchy(own);
    QueueHierarchyForChangeDispatch();
}

void Transform::DestroyTransformHierarchy()
{
    TransformHierarchy* h = m_Hierarchy;
    if (h == nullptr)
        return;
    SyncTransformHierarchyFence(h);
    int32_t i = 0;
    for (uint32_t n = h->deepChildCount[0]; n > 0; --n, i = h->nextIndices[i])
    {
        Transform* t = h->transforms[i];
        t->CopyTRSFromHierarchy();
        t->m_Hierarchy = nullptr;
    }
    FreeTransformHierarchy(h);
}

void Transform::SetHierarchyCapacity(uint32_t capacity)
{
    TransformHierarchy* old = GetTransformAccess().hierarchy;
    if (capacity == old->capacity || capacity < old->deepChildCount[0])
        return;
    TransformHierarchy* h = AllocateTransformHierarchy(capacity, old->transforms[0]->GetMemoryLabel());
    if (h == nullptr)
        return;
    CopySubtreeToNewHierarchy(*old, 0, *h, 0, GetTypeBasedChangeSystems(), GetTypeBasedHierarchySystems(), kCopySubtreeNormal);
    UpdateHierarchyLinks(*h, 0);
    FreeTransformHierarchy(old);
    GetTransformChangeDispatch().QueueHierarchy(h);
    GetTransformHierarchyChangeDispatch().DispatchSelfAndAllChildren(*h, 0, kHierarchyChangeStorageMoved);
}

void Transform::EnsureHierarchyCapacity(uint32_t extra)
{
    TransformHierarchy* h = GetTransformAccess().hierarchy;
    uint32_t needed = h->deepChildCount[0] + extra;
    if (h->capacity < needed)
        SetHierarchyCapacity(needed * 2);
}

// ---- type-based interest ----

void Transform::RecalculateSystemInterest()
{
    if (m_Hierarchy == nullptr)
        return;
    GetTransformChangeDispatch().RecalculateTypeInterest(*m_Hierarchy, int32_t(m_HierarchyIndex));
    GetTransformHierarchyChangeDispatch().RecalculateTypeInterest(*m_Hierarchy, int32_t(m_HierarchyIndex));
}

void Transform::OnDidAddComponent(Vexal::Component* component)
{
    if (m_Hierarchy == nullptr || component == nullptr)
        return;
    GetTransformChangeDispatch().AddTypeInterest(*m_Hierarchy, int32_t(m_HierarchyIndex), component->GetRuntimeType());
    GetTransformHierarchyChangeDispatch().AddTypeInterest(*m_Hierarchy, int32_t(m_HierarchyIndex), component->GetRuntimeType());
}

void Transform::OnDidRemoveComponent(Vexal::Component* component)
{
    if (m_Hierarchy == nullptr || component == nullptr)
        return;
    uint32_t typeIndex = component->GetRuntimeTypeIndex();
    if (GetTransformChangeDispatch().GetSystemsForType(typeIndex) != 0)
        GetTransformChangeDispatch().RecalculateTypeInterest(*m_Hierarchy, int32_t(m_HierarchyIndex));
    if (GetTransformHierarchyChangeDispatch().GetSystemsForType(typeIndex) != 0)
        GetTransformHierarchyChangeDispatch().RecalculateTypeInterest(*m_Hierarchy, int32_t(m_HierarchyIndex));
}

// ---- object life ----

void Transform::InitAfterLoad(int32_t mode)
{
    Vexal::Component::InitAfterLoad(mode);
    if (m_Hierarchy == nullptr)
        CreateTransformHierarchy();
    SyncTransformHierarchyFence(m_Hierarchy);
    if (mode == kInitAfterLoadDefault)
    {
        CopyTRSToHierarchy();
        TransformHierarchy& h = *m_Hierarchy;
        uint64_t all = h.positionSystems | h.rotationSystems | h.scaleSystems;
        MarkTransformChanged(h, int32_t(m_HierarchyIndex), all | h.localChangeSystems, all);
        QueueHierarchyForChangeDispatch();
    }
    ITransformSceneHooks* hooks = GetITransformSceneHooks();
    if (!m_SceneRootNode.IsInList() && hooks != nullptr)
    {
        RuntimeScene* scene = hooks->GetLoadingOrActiveScene();
        if (m_Father == nullptr && scene != nullptr && !IsPersistent())
        {
            hooks->AddRootToScene(*scene, *this);
            if (GameObject* go = GetGameObjectPtr())
                hooks->NotifyGameObjectSceneChange(*go, scene, nullptr);
        }
    }
}

void Transform::ClearHierarchyOfSubtree(TransformHierarchy& h, int32_t index)
{
    int32_t j = index;
    for (uint32_t n = h.deepChildCount[index]; n > 0; --n, j = h.nextIndices[j])
    {
        if (Transform* t = h.transforms[j])
        {
            t->CopyTRSFromHierarchy();
            t->m_Hierarchy = nullptr;
        }
        h.transforms[j] = nullptr;
    }
}

void Transform::CleanupBeforeDestroy()
{
    ITransformSceneHooks* hooks = GetITransformSceneHooks();
    if (m_Father == nullptr && hooks != nullptr && m_SceneRootNode.IsInList())
        hooks->RemoveRootFromScene(*this);
    if (m_Hierarchy == nullptr)
        return;
    if (m_Father != nullptr)
    {
        // Destroyed without the destroy step: take only this subtree out, so the rest of
        // the tree keeps its block and values.
        PrepareForDestroy(1);
        return;
    }
    TransformHierarchy* h = m_Hierarchy;
    SyncTransformHierarchyFence(h);
    GetTransformHierarchyChangeDispatch().DispatchSelfAndAllChildren(*h, 0, kHierarchyChangeDestroyed);
    ClearHierarchyOfSubtree(*h, 0);
    FreeTransformHierarchy(h);
}

void Transform::CheckConsistency()
{
    gTransformChildrenEpoch.Advance(); // it may mend the links either way
    Vexal::Component::CheckConsistency();
    float* values[10] = {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w, &m_LocalPosition.x,
                         &m_LocalPosition.y, &m_LocalPosition.z, &m_LocalScale.x, &m_LocalScale.y, &m_LocalScale.z};
    for (float* v : values)
        if (!std::isfinite(*v))
            *v = 0.0f;
    Quaternionf& q = m_LocalRotation;
    float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (l < 1e-5f)
        q = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    else if (!(std::fabs(l - 1.0f) < 1e-5f))
        q = q / l;

    if (m_Father != nullptr && m_Father->Find(this) == m_Father->m_Children.end())
        m_Father->m_Children.push_back(this);

    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            ErrorStringObject("CheckConsistency: Transform child can't be loaded", GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        if (child->m_Father != this)
        {
            ErrorStringObject("CheckConsistency: Transform child has another parent", child->GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        bool removed = false;
        for (size_t j = m_Children.size(); j-- > i + 1;)
            if (m_Children[j] == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removed = true;
            }
        if (removed)
            ErrorStringObject("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent", child->GetInstanceID());
        ++i;
    }
}

// ---- serialized form ----

// The own values are what is stored; a transform that already has its block keeps the
// block in step with them.
template <class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    gTransformChildrenEpoch.Advance(); // reading may give it other children
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsWriting())
        if (m_Hierarchy != nullptr)
            CopyTRSFromHierarchy();
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", kTransferUsingFlowMappingStyle);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", kTransferUsingFlowMappingStyle);
    transfer.Transfer(m_LocalScale, "m_LocalScale", kTransferUsingFlowMappingStyle);
    if ((transfer.GetFlags() & kTransferSkipObjectLinks) == 0)
    {
        transfer.Transfer(m_Children, "m_Children", kHideInEditorMask | kStrongPPtrMask);
        transfer.Align();
        transfer.Transfer(m_Father, "m_Father", kHideInEditorMask);
    }
    if constexpr (TransferFunction::IsReading())
        if (m_Hierarchy != nullptr)
            CopyTRSToHierarchy();
}
IMPLEMENT_OBJECT_SERIALIZE(Transform)
