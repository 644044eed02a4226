#include "Runtime/Export/TransformBindings.h"

namespace
{
Transform& Self(ScriptingObjectPtr self) { return *RequireNativeObject<Transform>(self); }
UI::RectTransform& Rect(ScriptingObjectPtr self) { return *RequireNativeObject<UI::RectTransform>(self); }
} // namespace

Transform* TransformGetChildChecked(Transform& transform, int32_t index, ScriptingExceptionPtr* exception)
{
    if (index < 0 || size_t(index) >= transform.GetChildrenCount())
    {
        *exception = Scripting::CreateVexalException("Transform child out of bounds");
        return nullptr;
    }
    return transform.GetChild(index);
}

namespace TransformBindings
{
void get_position_Injected(ScriptingObjectPtr self, Vector3f* ret) { *ret = Self(self).GetPosition(); }
void set_position_Injected(ScriptingObjectPtr self, const Vector3f* value) { Self(self).SetPosition(*value); }
void get_localPosition_Injected(ScriptingObjectPtr self, Vector3f* ret) { *ret = Self(self).GetLocalPosition(); }
void set_localPosition_Injected(ScriptingObjectPtr self, const Vector3f* value) { Self(self).SetLocalPosition(*value); }
void get_rotation_Injected(ScriptingObjectPtr self, Quaternionf* ret) { *ret = Self(self).GetRotation(); }
void set_rotation_Injected(ScriptingObjectPtr self, const Quaternionf* value) { Self(self).SetRotation(*value); }
void get_localRotation_Injected(ScriptingObjectPtr self, Quaternionf* ret) { *ret = Self(self).GetLocalRotation(); }
void set_localRotation_Injected(ScriptingObjectPtr self, const Quaternionf* value) { Self(self).SetLocalRotation(*value); }
void get_localScale_Injected(ScriptingObjectPtr self, Vector3f* ret) { *ret = Self(self).GetLocalScale(); }
void set_localScale_Injected(ScriptingObjectPtr self, const Vector3f* value) { Self(self).SetLocalScale(*value); }
void get_lossyScale_Injected(ScriptingObjectPtr self, Vector3f* ret) { *ret = Self(self).GetWorldScaleLossy(); }
void get_worldToLocalMatrix_Injected(ScriptingObjectPtr self, Matrix4x4f* ret) { *ret = Self(self).GetWorldToLocalMatrix(); }
void get_localToWorldMatrix_Injected(ScriptingObjectPtr self, Matrix4x4f* ret) { *ret = Self(self).GetLocalToWorldMatrix(); }
void TransformDirection_Injected(ScriptingObjectPtr self, const Vector3f* direction, Vector3f* ret) { *ret = Self(self).TransformDirection(*direction); }
void TransformPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, Vector3f* ret) { *ret = Self(self).TransformPoint(*position); }
void InverseTransformPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, Vector3f* ret)
{
    *ret = Self(self).InverseTransformPoint(*position);
}
void RotateAroundInternal_Injected(ScriptingObjectPtr self, const Vector3f* axis, float angle) { Self(self).RotateAround(*axis, angle); }

ScriptingObjectPtr GetParent(ScriptingObjectPtr self) { return Scripting::ScriptingWrapperFor(Self(self).GetParent()); }

ScriptingBool SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, ScriptingBool worldPositionStays)
{
    Transform& transform = Self(self);
    uint32_t mode = ScriptingBoolToBool(worldPositionStays) ? kWorldPositionStays : kLocalPositionStays;
    return transform.SetParent(GetNativeObjectOrNull<Transform>(parent), mode);
}

int32_t get_childCount(ScriptingObjectPtr self) { return int32_t(Self(self).GetChildrenCount()); }

ScriptingObjectPtr GetChild(ScriptingObjectPtr self, int32_t index)
{
    Transform& transform = Self(self);
    ScriptingExceptionPtr exception = nullptr;
    Transform* child = TransformGetChildChecked(transform, index, &exception);
    RaiseIfSet(exception);
    return Scripting::ScriptingWrapperFor(child);
}

void SetAsFirstSibling(ScriptingObjectPtr self) { Self(self).SetSiblingIndex(0); }
int32_t GetSiblingIndex(ScriptingObjectPtr self) { return Self(self).GetSiblingIndex(); }

ScriptingBool IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    Transform& transform = Self(self);
    return transform.IsChildOf(*RequireNativeArgument<Transform>(parent, "parent"));
}
} // namespace TransformBindings

namespace RectTransformBindings
{
void get_rect_Injected(ScriptingObjectPtr self, Rectf* ret) { *ret = Rect(self).GetRect(); }
void get_anchorMin_Injected(ScriptingObjectPtr self, Vector2f* ret) { *ret = Rect(self).GetAnchorMin(); }
void set_anchorMin_Injected(ScriptingObjectPtr self, const Vector2f* value) { Rect(self).SetAnchorMin(*value); }
void get_anchorMax_Injected(ScriptingObjectPtr self, Vector2f* ret) { *ret = Rect(self).GetAnchorMax(); }
void set_anchorMax_Injected(ScriptingObjectPtr self, const Vector2f* value) { Rect(self).SetAnchorMax(*value); }
void get_anchoredPosition_Injected(ScriptingObjectPtr self, Vector2f* ret) { *ret = Rect(self).GetAnchoredPosition(); }
void set_anchoredPosition_Injected(ScriptingObjectPtr self, const Vector2f* value) { Rect(self).SetAnchoredPosition(*value); }
void get_sizeDelta_Injected(ScriptingObjectPtr self, Vector2f* ret) { *ret = Rect(self).GetSizeDelta(); }
void set_sizeDelta_Injected(ScriptingObjectPtr self, const Vector2f* value) { Rect(self).SetSizeDelta(*value); }
void get_pivot_Injected(ScriptingObjectPtr self, Vector2f* ret) { *ret = Rect(self).GetPivot(); }
void set_pivot_Injected(ScriptingObjectPtr self, const Vector2f* value) { Rect(self).SetPivot(*value); }

// The managed steps in one call. Each step finds the rect transform afresh, as each managed call
// did: a setter's message may change what the next step reads, or destroy the rect transform,
// which the next step then refuses.
void SetInsetAndSizeFromParentEdge(ScriptingObjectPtr self, int32_t edge, float inset, float size)
{
    const int axis = edge == 2 || edge == 3 ? 1 : 0; // top and bottom
    const bool farEdge = edge == 1 || edge == 2;     // right and top
    const float anchor = farEdge ? 1.0f : 0.0f;
    Vector2f anchorMin = Rect(self).GetAnchorMin();
    anchorMin[axis] = anchor;
    Rect(self).SetAnchorMin(anchorMin);
    Vector2f anchorMax = Rect(self).GetAnchorMax();
    anchorMax[axis] = anchor;
    Rect(self).SetAnchorMax(anchorMax);
    Vector2f sizeDelta = Rect(self).GetSizeDelta();
    sizeDelta[axis] = size;
    Rect(self).SetSizeDelta(sizeDelta);
    Vector2f anchored = Rect(self).GetAnchoredPosition();
    const Vector2f pivot = Rect(self).GetPivot();
    anchored[axis] = farEdge ? -inset - (1.0f - pivot[axis]) * size : pivot[axis] * size + inset;
    Rect(self).SetAnchoredPosition(anchored);
}
} // namespace RectTransformBindings
