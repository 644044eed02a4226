#include "Runtime/Transform/RectTransform.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Transform/RectTransformPropertyBinding.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

int32_t gRectTransformGlobalTChangeSystem = -1;
int32_t gRectTransformParentHierarchyChangeSystem = -1;
int32_t gRectTransformWorldCornersSystem = -1;

namespace
{
int rectTransformUpdateDepth = 0;

struct UpdateDepthScope
{
    UpdateDepthScope() { ++rectTransformUpdateDepth; }
    ~UpdateDepthScope() { --rectTransformUpdateDepth; }
};

uint64_t OwnSystemBit() { return gRectTransformGlobalTChangeSystem >= 0 ? uint64_t(1) << gRectTransformGlobalTChangeSystem : 0; }
uint64_t WorldCornersBit() { return gRectTransformWorldCornersSystem >= 0 ? uint64_t(1) << gRectTransformWorldCornersSystem : 0; }

void HandleBeforeParentChanged(void*, int32_t, MessageData&) { UI::RectTransform::UpdateAllRectTransforms(); }

void InitializeRectTransformClass()
{
    RegisterAllowNameConversion("RectTransform", "m_Position", "m_AnchoredPosition");
    gRectTransformGlobalTChangeSystem = GetTransformChangeDispatch().RegisterSystemForType("gRectTransformGlobalTChangeSystem", UI::RectTransform::GetTypeStatic(),
                                                                                           kTransformChangePosition);
    gRectTransformParentHierarchyChangeSystem = GetTransformHierarchyChangeDispatch().RegisterSystemForType(
        "gRectTransformParentHierarchyChangeSystem", UI::RectTransform::GetTypeStatic(), kHierarchyChangeParent, &UI::RectTransform::OnParentHierarchyChanged);
    // Marks every move of a rect transform or of a transform above it, for the kept world
    // corners; nobody collects it, so it queues no hierarchy.
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    gRectTransformWorldCornersSystem = dispatch.RegisterSystemForType("gRectTransformWorldCornersSystem", UI::RectTransform::GetTypeStatic(),
                                                                      kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale);
    dispatch.SetPassiveSystems(dispatch.GetPassiveSystems() | WorldCornersBit());
    GetMessageHandlerTable().RegisterHandler(UI::RectTransform::GetTypeStatic(), kBeforeTransformParentChanged, &HandleBeforeParentChanged, nullptr);
    RectTransformPropertyBinding::RegisterProperties();
}

void CleanupRectTransformClass()
{
    RectTransformPropertyBinding::UnregisterProperties();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchIfExists())
    {
        dispatch->SetPassiveSystems(dispatch->GetPassiveSystems() & ~WorldCornersBit());
        dispatch->UnregisterSystem(gRectTransformWorldCornersSystem);
    }
    gRectTransformWorldCornersSystem = -1;
}
}

VX_IMPLEMENT_OBJECT_WITH_RECORD(RectTransform, UI::RectTransform, TypeRecords::RectTransform, "RectTransform", CLASS_RectTransform, kTypeFlagsNone,
                                info.initCallback = &InitializeRectTransformClass;
                                info.cleanupCallback = &CleanupRectTransformClass);

Slot<IRectTransformScripting> gRectTransformScripting("IRectTransformScripting");

bool NearlyEqualFloats(float a, float b)
{
    if (std::signbit(a) != std::signbit(b))
        return a == b;
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    return std::llabs(int64_t(ia) - int64_t(ib)) <= 10;
}

namespace UI
{
RectTransform::RectTransform(MemLabelId label, CreationMode mode)
    : Transform(label, mode), m_AnchorMin(0.5f, 0.5f), m_AnchorMax(0.5f, 0.5f), m_AnchoredPosition(0.0f, 0.0f), m_SizeDelta(100.0f, 100.0f), m_Pivot(0.5f, 0.5f)
{
}

void RectTransform::ResetToDefaults()
{
    Transform::ResetToDefaults();
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
    rectDirty = true;
}

void RectTransform::GetAnchorPointsInParent(Vector2f& aMin, Vector2f& aMax)
{
    Rectf p;
    Transform* father = GetParent();
    if (father != nullptr && father->Is<RectTransform>())
    {
        RectTransform& parent = *static_cast<RectTransform*>(father);
        if (parent.rectDirty)
            parent.UpdateRect(false);
        p = parent.rect;
    }
    aMin = Vector2f(p.x + p.width * m_AnchorMin.x, p.y + p.height * m_AnchorMin.y);
    aMax = Vector2f(p.x + p.width * m_AnchorMax.x, p.y + p.height * m_AnchorMax.y);
}

Vector3f RectTransform::CalculateAnchoredLocalPosition()
{
    Vector2f aMin, aMax;
    GetAnchorPointsInParent(aMin, aMax);
    return Vector3f(aMin.x + m_AnchoredPosition.x + (aMax.x - aMin.x) * m_Pivot.x, aMin.y + m_AnchoredPosition.y + (aMax.y - aMin.y) * m_Pivot.y,
                    GetLocalPosition().z);
}

Vector2f RectTransform::CalculateRectSize()
{
    Vector2f aMin, aMax;
    GetAnchorPointsInParent(aMin, aMax);
    return m_SizeDelta + (aMax - aMin);
}

uint32_t RectTransform::UpdateLocalPositionAndRect()
{
    uint32_t bits = 0;
    Vector3f demanded = CalculateAnchoredLocalPosition();
    if (GetLocalPosition() != demanded)
    {
        SetLocalPositionExcludingSystems(demanded, OwnSystemBit());
        QueueHierarchyForChangeDispatch();
        bits |= 1;
    }
    Vector2f size = CalculateRectSize();
    Rectf r;
    r.x = -size.x * m_Pivot.x;
    r.y = -size.y * m_Pivot.y;
    r.width = size.x;
    r.height = size.y;
    if (r != rect)
    {
        rect = r;
        bits |= 2;
    }
    rectDirty = false;
    return bits;
}

void RectTransform::SendDimensionsChanged()
{
    if (GameObject* go = GetGameObjectPtr())
    {
        MessageData data;
        go->SendMessageAny(kOnRectTransformDimensionsChange, data);
    }
}

void RectTransform::UpdateRect(bool sendMessages)
{
    if ((UpdateLocalPositionAndRect() & 2) == 0)
        return;
    TransformComList& children = GetChildrenInternal();
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i]->Is<RectTransform>())
            static_cast<RectTransform*>(children[i])->UpdateRect(sendMessages);
    if (sendMessages)
        SendDimensionsChanged();
}

void RectTransform::UpdateRectTo(const Rectf& given, bool sendMessages)
{
    if (given == rect)
        return;
    rect = given;
    TransformComList& children = GetChildrenInternal();
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i]->Is<RectTransform>())
            static_cast<RectTransform*>(children[i])->UpdateRect(sendMessages);
    if (sendMessages)
        SendDimensionsChanged();
}

void RectTransform::UpdateAnchoredPositionFromLocal(bool sendMessages)
{
    Vector3f p = GetLocalPosition();
    if (anchorsAuthoritative)
    {
        Vector3f q = CalculateAnchoredLocalPosition();
        q.z = p.z;
        SetLocalPositionExcludingSystems(q, OwnSystemBit());
        anchorsAuthoritative = false;
        p = q;
    }
    Vector2f aMin, aMax;
    GetAnchorPointsInParent(aMin, aMax);
    Vector2f a(p.x - (aMin.x + (aMax.x - aMin.x) * m_Pivot.x), p.y - (aMin.y + (aMax.y - aMin.y) * m_Pivot.y));
    if (sendMessages)
        SetAnchoredPosition(a);
    else
        m_AnchoredPosition = a;
}

void RectTransform::UpdateIfTransformChanged(bool sendMessages)
{
    if (rectTransformUpdateDepth > 1 || GetHierarchyUnsynced() == nullptr)
        return;
    const uint64_t mask = OwnSystemBit();
    TransformAccess a = GetTransformAccess();
    // The hierarchy's combined bits cover every slot's: without ours no slot has it, and the
    // walk, which is as long as the subtree, would change nothing. The walk stays out of line
    // so that this check, made by every layout getter and setter, costs no more than itself.
    if (a.hierarchy->combinedSystemChanged & mask)
        ApplyPendingPositionChanges(*a.hierarchy, a.index, mask, sendMessages);
    QueueHierarchyForChangeDispatch();
}

__attribute__((noinline)) void RectTransform::ApplyPendingPositionChanges(TransformHierarchy& h, int32_t index, uint64_t mask, bool sendMessages)
{
    int32_t top = index;
    while (h.parentIndices[top] >= 0 && (h.systemChanged[h.parentIndices[top]] & mask))
        top = h.parentIndices[top];
    int32_t j = top;
    for (uint32_t n = h.deepChildCount[top]; n > 0; --n, j = h.nextIndices[j])
    {
        bool was = (h.systemChanged[j] & mask) != 0;
        h.systemChanged[j] &= ~mask;
        Transform* t = h.transforms[j];
        if (was && t != nullptr && t->GetRuntimeType() == RectTransform::GetTypeStatic())
            static_cast<RectTransform*>(t)->UpdateAnchoredPositionFromLocal(sendMessages);
    }
    // A walk from the root has cleared every slot, as the change dispatch does.
    if (h.parentIndices[top] < 0)
        h.combinedSystemChanged &= ~mask;
}

Vector2f RectTransform::GetAnchoredPosition()
{
    UpdateIfTransformChanged(true);
    return m_AnchoredPosition;
}

template <Vector2f RectTransform::*Field>
bool RectTransform::SetLayoutValue(const Vector2f& v)
{
    UpdateDepthScope depth;
    UpdateIfTransformChanged(true);
    if (NearlyEqualVectors(v, this->*Field))
        return false;
    this->*Field = v;
    UpdateRect(true);
    return true;
}

bool RectTransform::SetAnchorMin(const Vector2f& v) { return SetLayoutValue<&RectTransform::m_AnchorMin>(v); }
bool RectTransform::SetAnchorMax(const Vector2f& v) { return SetLayoutValue<&RectTransform::m_AnchorMax>(v); }
bool RectTransform::SetAnchoredPosition(const Vector2f& v) { return SetLayoutValue<&RectTransform::m_AnchoredPosition>(v); }
bool RectTransform::SetSizeDelta(const Vector2f& v) { return SetLayoutValue<&RectTransform::m_SizeDelta>(v); }
bool RectTransform::SetPivot(const Vector2f& v) { return SetLayoutValue<&RectTransform::m_Pivot>(v); }

const Rectf& RectTransform::GetRect()
{
    UpdateDepthScope depth;
    UpdateIfTransformChanged(true);
    if (rectDirty)
        UpdateRect(false);
    return rect;
}

void RectTransform::GetWorldCorners(Vector3f (&corners)[4])
{
    const Rectf r = GetRect();
    const TransformAccess a = GetTransformAccess();
    TransformHierarchy& h = *a.hierarchy;
    const uint64_t bit = WorldCornersBit();
    // A slot not watched for moves cannot tell that it moved: nothing is kept for it then.
    const bool watched = bit != 0 && (h.systemInterested[a.index] & bit) != 0;
    if (!m_CornersKept || !watched || (h.systemChanged[a.index] & bit) != 0 || m_CornersHierarchy != &h || m_CornersIndex != a.index ||
        std::memcmp(&m_CornersRect, &r, sizeof r) != 0)
    {
        m_Corners[0] = Vector3f(r.x, r.y, 0.0f);
        m_Corners[1] = Vector3f(r.x, r.y + r.height, 0.0f);
        m_Corners[2] = Vector3f(r.x + r.width, r.y + r.height, 0.0f);
        m_Corners[3] = Vector3f(r.x + r.width, r.y, 0.0f);
        TransformPointsInHierarchy(h, a.index, m_Corners, 4);
        h.systemChanged[a.index] &= ~bit;
        m_CornersRect = r;
        m_CornersHierarchy = &h;
        m_CornersIndex = a.index;
        m_CornersKept = watched;
    }
    std::memcpy(corners, m_Corners, sizeof m_Corners);
}

void RectTransform::CaptureWorldPositionAndSize(Vector3f& worldPosition, Vector2f& size)
{
    UpdateDepthScope depth;
    UpdateIfTransformChanged(true);
    const Rectf& r = GetRect();
    size = Vector2f(r.width, r.height);
    worldPosition = GetPosition();
}

void RectTransform::RestoreWorldPositionAndSize(const Vector3f& w, const Vector2f& s, bool sendMessages)
{
    UpdateDepthScope depth;
    m_SizeDelta = m_SizeDelta + (s - CalculateRectSize());
    UpdateLocalPositionAndRect();
    Vector3f d = w - GetPosition();
    Transform* space = GetParent() ? GetParent() : this;
    Matrix4x4f m = space->GetWorldToLocalMatrix();
    m_AnchoredPosition.x += m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
    m_AnchoredPosition.y += m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
    UpdateRect(sendMessages);
}

void RectTransform::UpdateAllRectTransforms()
{
    if (gRectTransformGlobalTChangeSystem < 0)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    GetTransformChangeDispatch().GetAndClearChangedTransforms(gRectTransformGlobalTChangeSystem, changed);
    for (const TransformAccess& pair : changed)
    {
        Transform* t = pair.hierarchy->transforms[pair.index];
        if (t == nullptr || !t->Is<RectTransform>())
            continue;
        static_cast<RectTransform*>(t)->UpdateAnchoredPositionFromLocal(true);
        t->QueueHierarchyForChangeDispatch();
    }
}

void RectTransform::OnParentHierarchyChanged(const TransformAccess* pairs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        UpdateDepthScope depth;
        Transform* t = pairs[i].hierarchy->transforms[pairs[i].index];
        if (t != nullptr && t->Is<RectTransform>())
            static_cast<RectTransform*>(t)->UpdateRect(true);
    }
}

void RectTransform::InitAfterLoad(int32_t mode)
{
    Transform::InitAfterLoad(mode);
    UpdateDepthScope depth;
    if (mode & kInitAfterLoadActivate)
        UpdateIfTransformChanged(true);
    anchorsAuthoritative = true;
    UpdateRect((mode & 13) == 0);
    anchorsAuthoritative = false;
    if (!((mode & 13) != 0 && mode != kInitAfterLoadActivate))
        SendReapplyDrivenProperties();
}

void RectTransform::Deactivate(DeactivateMode mode)
{
    if (mode == DeactivateForComponentDestroy)
    {
        MessageData data;
        BroadcastMessageAny(kOnRectTransformRemoved, data);
    }
    SendReapplyDrivenProperties();
}

void RectTransform::ResetOnAdd()
{
    GameObject* go = GetGameObjectPtr();
    bool hasSprite = false;
    Vector2f size;
    Vector3f center, extents;
    IRectTransformScripting* scripting = gRectTransformScripting.Get();
    if (go == nullptr || scripting == nullptr || !scripting->QuerySpriteRenderer(*go, hasSprite, size, center, extents))
        return;
    if (!hasSprite)
    {
        SetSizeDelta(Vector2f(1.0f, 1.0f));
        return;
    }
    SetSizeDelta(size);
    if (size.x != 0.0f && size.y != 0.0f)
        SetPivot(Vector2f((extents.x - center.x) / size.x, (extents.y - center.y) / size.y));
}

void RectTransform::ApplyDefaultLayout()
{
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
    rectDirty = true;
    ResetOnAdd();
}

void RectTransform::SendReapplyDrivenProperties()
{
    if (IRectTransformScripting* scripting = gRectTransformScripting.Get())
        scripting->SendReapplyDrivenProperties(*this);
}
}

// ---- serialized form ----

namespace UI
{
template <class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AnchorMin, "m_AnchorMin", kTransferUsingFlowMappingStyle);
    transfer.Transfer(m_AnchorMax, "m_AnchorMax", kTransferUsingFlowMappingStyle);
    transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition", kTransferUsingFlowMappingStyle);
    transfer.Transfer(m_SizeDelta, "m_SizeDelta", kTransferUsingFlowMappingStyle);
    transfer.Transfer(m_Pivot, "m_Pivot", kTransferUsingFlowMappingStyle);
    if constexpr (TransferFunction::IsReading())
        rectDirty = true;
}
IMPLEMENT_OBJECT_SERIALIZE(RectTransform)
}
