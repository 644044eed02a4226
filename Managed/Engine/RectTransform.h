// The transform of a UI element: anchors in its parent's rectangle, a pivot, an anchored position
// and a size delta, stored natively; the edge, corner and size operations derived from them; and
// the event through which the engine asks layout code to re-apply the values it drives.
#pragma once
#include <cstdint>
#include "Managed/Engine/Matrix4x4.h"
#include "Managed/Engine/Rect.h"
#include "Managed/Engine/Transform.h"
#include "Managed/Engine/Vector.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Math/Vector2.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(RectTransform_get_rect_Injected, "VexalEngine.RectTransform::get_rect_Injected(VexalEngine.Rect&)", void (*)(ScriptingObjectPtr, Rectf*));
VX_MANAGED_ICALL(RectTransform_get_anchorMin_Injected, "VexalEngine.RectTransform::get_anchorMin_Injected(VexalEngine.Vector2&)",
                 void (*)(ScriptingObjectPtr, Vector2f*));
VX_MANAGED_ICALL(RectTransform_set_anchorMin_Injected, "VexalEngine.RectTransform::set_anchorMin_Injected(VexalEngine.Vector2&)",
                 void (*)(ScriptingObjectPtr, const Vector2f*));
VX_MANAGED_ICALL(RectTransform_get_anchorMax_Injected, "VexalEngine.RectTransform::get_anchorMax_Injected(VexalEngine.Vector2&)",
                 void (*)(ScriptingObjectPtr, Vector2f*));
VX_MANAGED_ICALL(RectTransform_set_anchorMax_Injected, "VexalEngine.RectTransform::set_anchorMax_Injected(VexalEngine.Vector2&)",
                 void (*)(ScriptingObjectPtr, const Vector2f*));
VX_MANAGED_ICALL(RectTransform_get_anchoredPosition_Injected, "VexalEngine.RectTransform::get_anchoredPosition_Injected(VexalEngine.Vector2&)",
                 void (*)(ScriptingObjectPtr, Vector2f*));
VX_MANAGED_ICALL(RectTransform_set_anchoredPosition_Injected, "VexalEngine.RectTransform::set_anchoredPosition_Injected(VexalEngine.Vector2&)",
                 void (*)(ScriptingObjectPtr, const Vector2f*));
VX_MANAGED_ICALL(RectTransform_get_sizeDelta_Injected, "VexalEngine.RectTransform::get_sizeDelta_Injected(VexalEngine.Vector2&)",
                 void (*)(ScriptingObjectPtr, Vector2f*));
VX_MANAGED_ICALL(RectTransform_set_sizeDelta_Injected, "VexalEngine.RectTransform::set_sizeDelta_Injected(VexalEngine.Vector2&)",
                 void (*)(ScriptingObjectPtr, const Vector2f*));
VX_MANAGED_ICALL(RectTransform_get_pivot_Injected, "VexalEngine.RectTransform::get_pivot_Injected(VexalEngine.Vector2&)", void (*)(ScriptingObjectPtr, Vector2f*));
VX_MANAGED_ICALL(RectTransform_set_pivot_Injected, "VexalEngine.RectTransform::set_pivot_Injected(VexalEngine.Vector2&)",
                 void (*)(ScriptingObjectPtr, const Vector2f*));
VX_MANAGED_ICALL(RectTransform_SetInsetAndSizeFromParentEdge,
                 "VexalEngine.RectTransform::SetInsetAndSizeFromParentEdge(VexalEngine.RectTransform/Edge,System.Single,System.Single)",
                 void (*)(ScriptingObjectPtr, int32_t, float, float));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
class RectTransform;

// RectTransform.Edge and RectTransform.Axis: declared ahead of the class, entered in the image
// as its nested types after it.
#define VX_NESTED_ENUM_DECLARE(E) \
    enum class E : int32_t \
    { \
        VX_VALUES_##E(VX_EMIT_ENUMERATOR) \
    }; \
    inline ::vexrt::Class VxEnumClass_##E{}; \
    inline void VxDescribeEnum_##E(::vexrt::ClassBuilder& b); \
    inline ::vexrt::Class* VxClassOf(E*) { return ::vexrt::DescribeOnce(&VxEnumClass_##E, &VxDescribeEnum_##E); }
#define VX_NESTED_ENUM_DESCRIBE(E, Outer, Name) \
    inline void VxDescribeEnum_##E(::vexrt::ClassBuilder& b) \
    { \
        b.BeginEnum<E>("", Name, "VexalEngine.CoreModule.dll"); \
        VX_VALUES_##E(VX_DESC_ENUMERATOR) \
            b.SetDeclaringType(::vexrt::ClassOf<Outer>()); \
    }
#define VX_VALUES_RectTransformEdge(V) V(Left, 0) V(Right, 1) V(Top, 2) V(Bottom, 3)
#define VX_VALUES_RectTransformAxis(V) V(Horizontal, 0) V(Vertical, 1)
VX_NESTED_ENUM_DECLARE(RectTransformEdge)
VX_NESTED_ENUM_DECLARE(RectTransformAxis)

using ReapplyDrivenProperties = vexrt::Action<RectTransform*>;
using Vector3Array = vexrt::ArrayOf<Vector3>;

#define VX_MEMBERS_RectTransform(F, S, M, X) \
    S(ReapplyDrivenProperties*, reapplyDrivenProperties, FieldAttr::Private) \
    M("get_rect", &RectTransform::get_rect, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_anchorMin", &RectTransform::get_anchorMin, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_anchorMin", &RectTransform::set_anchorMin, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_anchorMax", &RectTransform::get_anchorMax, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_anchorMax", &RectTransform::set_anchorMax, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_anchoredPosition", &RectTransform::get_anchoredPosition, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_anchoredPosition", &RectTransform::set_anchoredPosition, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_sizeDelta", &RectTransform::get_sizeDelta, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_sizeDelta", &RectTransform::set_sizeDelta, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_pivot", &RectTransform::get_pivot, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_pivot", &RectTransform::set_pivot, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_anchoredPosition3D", &RectTransform::get_anchoredPosition3D, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_anchoredPosition3D", &RectTransform::set_anchoredPosition3D, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_offsetMin", &RectTransform::set_offsetMin, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_offsetMax", &RectTransform::set_offsetMax, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetLocalCorners", &RectTransform::GetLocalCorners, MethodAttr::Public) \
    M("GetWorldCorners", &RectTransform::GetWorldCorners, MethodAttr::Public) \
    M("SetInsetAndSizeFromParentEdge", &RectTransform::SetInsetAndSizeFromParentEdge, MethodAttr::Public) \
    M("SetSizeWithCurrentAnchors", &RectTransform::SetSizeWithCurrentAnchors, MethodAttr::Public) \
    M("GetParentSize", &RectTransform::GetParentSize, MethodAttr::Private) \
    M("add_reapplyDrivenProperties", &RectTransform::add_reapplyDrivenProperties, MethodAttr::Public | MethodAttr::SpecialName) \
    M("remove_reapplyDrivenProperties", &RectTransform::remove_reapplyDrivenProperties, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SendReapplyDrivenProperties", &RectTransform::SendReapplyDrivenProperties, MethodAttr::Private)
class RectTransform : public Transform
{
    VX_CLASS(RectTransform, Transform, "VexalEngine", "RectTransform", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    using Edge = RectTransformEdge;
    using Axis = RectTransformAxis;

    Rect get_rect()
    {
        Rect result{};
        icalls::RectTransform_get_rect_Injected(this, reinterpret_cast<Rectf*>(&result));
        return result;
    }
    Vector2 get_anchorMin() { return Get(icalls::RectTransform_get_anchorMin_Injected); }
    void set_anchorMin(Vector2 value) { icalls::RectTransform_set_anchorMin_Injected(this, Native(&value)); }
    Vector2 get_anchorMax() { return Get(icalls::RectTransform_get_anchorMax_Injected); }
    void set_anchorMax(Vector2 value) { icalls::RectTransform_set_anchorMax_Injected(this, Native(&value)); }
    Vector2 get_anchoredPosition() { return Get(icalls::RectTransform_get_anchoredPosition_Injected); }
    void set_anchoredPosition(Vector2 value) { icalls::RectTransform_set_anchoredPosition_Injected(this, Native(&value)); }
    Vector2 get_sizeDelta() { return Get(icalls::RectTransform_get_sizeDelta_Injected); }
    void set_sizeDelta(Vector2 value) { icalls::RectTransform_set_sizeDelta_Injected(this, Native(&value)); }
    Vector2 get_pivot() { return Get(icalls::RectTransform_get_pivot_Injected); }
    void set_pivot(Vector2 value) { icalls::RectTransform_set_pivot_Injected(this, Native(&value)); }

    // Each operation reads the stored values afresh, in a fixed order; a value stored by an
    // earlier step stays stored when a later one fails.
    Vector3 get_anchoredPosition3D();
    void set_anchoredPosition3D(Vector3 value);
    void set_offsetMin(Vector2 value);
    void set_offsetMax(Vector2 value);
    // Write the first four elements (a short or null array is logged and left alone).
    void GetLocalCorners(Vector3Array* fourCornersArray);
    void GetWorldCorners(Vector3Array* fourCornersArray);
    // Layout writes every child through this, twice a rebuild: the engine makes its steps.
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size)
    {
        icalls::RectTransform_SetInsetAndSizeFromParentEdge(this, int32_t(edge), inset, size);
    }
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Zero unless the parent is a live rect transform.
    Vector2 GetParentSize();

    static void add_reapplyDrivenProperties(ReapplyDrivenProperties* handler) { Publish(handler, true); }
    static void remove_reapplyDrivenProperties(ReapplyDrivenProperties* handler) { Publish(handler, false); }
    // Called by the engine by name for a rect transform whose driven values must be re-applied.
    static void SendReapplyDrivenProperties(RectTransform* driven);

private:
    static const Vector2f* Native(const Vector2* v) { return reinterpret_cast<const Vector2f*>(v); }
    template <class Call>
    Vector2 Get(Call& call)
    {
        Vector2 result{};
        call(this, reinterpret_cast<Vector2f*>(&result));
        return result;
    }
    static void Publish(ReapplyDrivenProperties* handler, bool add);
    bool CheckCornerArray(Vector3Array* corners, const char* message);
};
VX_NESTED_ENUM_DESCRIBE(RectTransformEdge, RectTransform, "Edge")
VX_NESTED_ENUM_DESCRIBE(RectTransformAxis, RectTransform, "Axis")
static_assert(sizeof(Vector2) == sizeof(Vector2f) && sizeof(Rect) == sizeof(Rectf), "values cross to the engine by address");

} // namespace VexalEngine
