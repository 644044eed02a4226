#include "Runtime/Transform/RectTransformPropertyBinding.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/RectTransform.h"

namespace
{
RectTransformPropertyBinding* s_Binding = nullptr;
constexpr int32_t kFloatValueType = 1;
constexpr int32_t kRectTransformBoundTypeIndex = 28;

UI::RectTransform& Rect(Object& o) { return static_cast<UI::RectTransform&>(o); }

void Reapply(UI::RectTransform& r, bool changed)
{
    if (changed)
        r.SendReapplyDrivenProperties();
}

float GetLocalZ(Object& o) { return Rect(o).GetLocalPosition().z; }
void SetLocalZ(Object& o, float v)
{
    UI::RectTransform& r = Rect(o);
    Vector3f p = r.GetLocalPosition();
    if (p.z == v)
        return;
    r.SetLocalPositionWithChangeMask(Vector3f(p.x, p.y, v), 0);
    r.InitAfterLoad(16);
}
float GetAnchoredX(Object& o) { return Rect(o).GetAnchoredPosition().x; }
float GetAnchoredY(Object& o) { return Rect(o).GetAnchoredPosition().y; }
void SetAnchoredX(Object& o, float v)
{
    UI::RectTransform& r = Rect(o);
    Reapply(r, r.SetAnchoredPosition(Vector2f(v, r.GetAnchoredPosition().y)));
}
void SetAnchoredY(Object& o, float v)
{
    UI::RectTransform& r = Rect(o);
    Reapply(r, r.SetAnchoredPosition(Vector2f(r.GetAnchoredPosition().x, v)));
}

#define VX_RECT_FIELD_PROPERTY(Name, Getter, Setter) \
    float Get##Name##X(Object& o) { return Rect(o).Getter().x; } \
    float Get##Name##Y(Object& o) { return Rect(o).Getter().y; } \
    void Set##Name##X(Object& o, float v) \
    { \
        UI::RectTransform& r = Rect(o); \
        Reapply(r, r.Setter(Vector2f(v, r.Getter().y))); \
    } \
    void Set##Name##Y(Object& o, float v) \
    { \
        UI::RectTransform& r = Rect(o); \
        Reapply(r, r.Setter(Vector2f(r.Getter().x, v))); \
    }
VX_RECT_FIELD_PROPERTY(AnchorMin, GetAnchorMin, SetAnchorMin)
VX_RECT_FIELD_PROPERTY(AnchorMax, GetAnchorMax, SetAnchorMax)
VX_RECT_FIELD_PROPERTY(SizeDelta, GetSizeDelta, SetSizeDelta)
VX_RECT_FIELD_PROPERTY(Pivot, GetPivot, SetPivot)
#undef VX_RECT_FIELD_PROPERTY

}

Slot<IRectTransformAnimation> gRectTransformAnimation("IRectTransformAnimation");


float RectTransformPropertyBinding::GetFloatValue(Object& target, uint32_t attribute)
{
    int i = m_Table->Find(attribute);
    return i >= 0 ? m_Table->Get(size_t(i)).getter(target) : 0.0f;
}

void RectTransformPropertyBinding::SetFloatValue(Object& target, uint32_t attribute, float value)
{
    int i = m_Table->Find(attribute);
    if (i >= 0)
        m_Table->Get(size_t(i)).setter(target, value);
}

bool RectTransformPropertyBinding::GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& out)
{
    return m_Table->GenerateBinding(attribute, isObjectReference, out);
}

int RectTransformPropertyBinding::BindValue(uint32_t attribute) const { return m_Table->Find(attribute); }

RectTransformPropertyBinding* RectTransformPropertyBinding::GetInstance() { return s_Binding; }

void RectTransformPropertyBinding::RegisterProperties()
{
    IRectTransformAnimation* animation = gRectTransformAnimation.Get();
    if (animation == nullptr || s_Binding != nullptr)
        return;
    s_Binding = VX_NEW(RectTransformPropertyBinding, kMemAnimation);
    s_Binding->m_Table = VX_NEW(GenericPropertyBindingT<16>, kMemAnimation);
    GenericPropertyBindingT<16>& t = *s_Binding->m_Table;
    t.Register("m_LocalPosition.z", &GetLocalZ, &SetLocalZ, kFloatValueType, 0);
    t.Register("m_AnchoredPosition.x", &GetAnchoredX, &SetAnchoredX, kFloatValueType, 0);
    t.Register("m_AnchoredPosition.y", &GetAnchoredY, &SetAnchoredY, kFloatValueType, 0);
    t.Register("m_AnchorMin.x", &GetAnchorMinX, &SetAnchorMinX, kFloatValueType, 0);
    t.Register("m_AnchorMin.y", &GetAnchorMinY, &SetAnchorMinY, kFloatValueType, 0);
    t.Register("m_AnchorMax.x", &GetAnchorMaxX, &SetAnchorMaxX, kFloatValueType, 0);
    t.Register("m_AnchorMax.y", &GetAnchorMaxY, &SetAnchorMaxY, kFloatValueType, 0);
    t.Register("m_SizeDelta.x", &GetSizeDeltaX, &SetSizeDeltaX, kFloatValueType, 0);
    t.Register("m_SizeDelta.y", &GetSizeDeltaY, &SetSizeDeltaY, kFloatValueType, 0);
    t.Register("m_Pivot.x", &GetPivotX, &SetPivotX, kFloatValueType, 0);
    t.Register("m_Pivot.y", &GetPivotY, &SetPivotY, kFloatValueType, 0);
    animation->RegisterBinding(UI::RectTransform::GetTypeStatic(), s_Binding, kRectTransformBoundTypeIndex);
}

void RectTransformPropertyBinding::UnregisterProperties()
{
    if (s_Binding == nullptr)
        return;
    VX_DELETE(s_Binding->m_Table, kMemAnimation);
    VX_DELETE(s_Binding, kMemAnimation);
    s_Binding = nullptr;
}
