#include "Runtime/Transform/RectTransformPropertyBinding.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
RectTransformPropertyBinding* s_Binding = nullptr;
const RuntimeTypeInfo* const kFloatValueType = &MessageParameterTypes::Float;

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

RectTransformPropertyBinding* RectTransformPropertyBinding::GetInstance() { return s_Binding; }

void RectTransformPropertyBinding::RegisterProperties()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || s_Binding != nullptr)
        return;
    s_Binding = VX_NEW(RectTransformPropertyBinding, kMemAnimation);
    RectTransformPropertyBinding& t = *s_Binding;
    t.Register("m_LocalPosition.z", &GetLocalZ, &SetLocalZ, kFloatValueType, false);
    t.Register("m_AnchoredPosition.x", &GetAnchoredX, &SetAnchoredX, kFloatValueType, false);
    t.Register("m_AnchoredPosition.y", &GetAnchoredY, &SetAnchoredY, kFloatValueType, false);
    t.Register("m_AnchorMin.x", &GetAnchorMinX, &SetAnchorMinX, kFloatValueType, false);
    t.Register("m_AnchorMin.y", &GetAnchorMinY, &SetAnchorMinY, kFloatValueType, false);
    t.Register("m_AnchorMax.x", &GetAnchorMaxX, &SetAnchorMaxX, kFloatValueType, false);
    t.Register("m_AnchorMax.y", &GetAnchorMaxY, &SetAnchorMaxY, kFloatValueType, false);
    t.Register("m_SizeDelta.x", &GetSizeDeltaX, &SetSizeDeltaX, kFloatValueType, false);
    t.Register("m_SizeDelta.y", &GetSizeDeltaY, &SetSizeDeltaY, kFloatValueType, false);
    t.Register("m_Pivot.x", &GetPivotX, &SetPivotX, kFloatValueType, false);
    t.Register("m_Pivot.y", &GetPivotY, &SetPivotY, kFloatValueType, false);
    animation->RegisterBinding(UI::RectTransform::GetTypeStatic(), kCustomIndex, s_Binding);
}

void RectTransformPropertyBinding::UnregisterProperties()
{
    if (s_Binding == nullptr)
        return;
    VX_DELETE(s_Binding, kMemAnimation);
    s_Binding = nullptr;
}
