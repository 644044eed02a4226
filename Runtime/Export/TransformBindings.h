#pragma once
// Native halves of the internal calls of the managed transform and rect-transform classes.
#include <cstdint>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/RectTransform.h"

namespace TransformBindings
{
void get_position_Injected(ScriptingObjectPtr self, Vector3f* ret);
VX_INTERNAL_CALL("VexalEngine.Transform::get_position_Injected", get_position_Injected);
void set_position_Injected(ScriptingObjectPtr self, const Vector3f* value);
VX_INTERNAL_CALL("VexalEngine.Transform::set_position_Injected", set_position_Injected);
void get_localPosition_Injected(ScriptingObjectPtr self, Vector3f* ret);
VX_INTERNAL_CALL("VexalEngine.Transform::get_localPosition_Injected", get_localPosition_Injected);
void set_localPosition_Injected(ScriptingObjectPtr self, const Vector3f* value);
VX_INTERNAL_CALL("VexalEngine.Transform::set_localPosition_Injected", set_localPosition_Injected);
void get_rotation_Injected(ScriptingObjectPtr self, Quaternionf* ret);
VX_INTERNAL_CALL("VexalEngine.Transform::get_rotation_Injected", get_rotation_Injected);
void set_rotation_Injected(ScriptingObjectPtr self, const Quaternionf* value);
VX_INTERNAL_CALL("VexalEngine.Transform::set_rotation_Injected", set_rotation_Injected);
void get_localRotation_Injected(ScriptingObjectPtr self, Quaternionf* ret);
VX_INTERNAL_CALL("VexalEngine.Transform::get_localRotation_Injected", get_localRotation_Injected);
void set_localRotation_Injected(ScriptingObjectPtr self, const Quaternionf* value);
VX_INTERNAL_CALL("VexalEngine.Transform::set_localRotation_Injected", set_localRotation_Injected);
void get_localScale_Injected(ScriptingObjectPtr self, Vector3f* ret);
VX_INTERNAL_CALL("VexalEngine.Transform::get_localScale_Injected", get_localScale_Injected);
void set_localScale_Injected(ScriptingObjectPtr self, const Vector3f* value);
VX_INTERNAL_CALL("VexalEngine.Transform::set_localScale_Injected", set_localScale_Injected);
void get_lossyScale_Injected(ScriptingObjectPtr self, Vector3f* ret);
VX_INTERNAL_CALL("VexalEngine.Transform::get_lossyScale_Injected", get_lossyScale_Injected);
void get_worldToLocalMatrix_Injected(ScriptingObjectPtr self, Matrix4x4f* ret);
VX_INTERNAL_CALL("VexalEngine.Transform::get_worldToLocalMatrix_Injected", get_worldToLocalMatrix_Injected);
void get_localToWorldMatrix_Injected(ScriptingObjectPtr self, Matrix4x4f* ret);
VX_INTERNAL_CALL("VexalEngine.Transform::get_localToWorldMatrix_Injected", get_localToWorldMatrix_Injected);
void TransformDirection_Injected(ScriptingObjectPtr self, const Vector3f* direction, Vector3f* ret);
VX_INTERNAL_CALL("VexalEngine.Transform::TransformDirection_Injected", TransformDirection_Injected);
void TransformPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, Vector3f* ret);
VX_INTERNAL_CALL("VexalEngine.Transform::TransformPoint_Injected", TransformPoint_Injected);
void InverseTransformPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, Vector3f* ret);
VX_INTERNAL_CALL("VexalEngine.Transform::InverseTransformPoint_Injected", InverseTransformPoint_Injected);
void RotateAroundInternal_Injected(ScriptingObjectPtr self, const Vector3f* axis, float angle);
VX_INTERNAL_CALL("VexalEngine.Transform::RotateAroundInternal_Injected", RotateAroundInternal_Injected);
ScriptingObjectPtr GetParent(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Transform::GetParent", GetParent);
ScriptingBool SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, ScriptingBool worldPositionStays);
VX_INTERNAL_CALL("VexalEngine.Transform::SetParent", SetParent);
int32_t get_childCount(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Transform::get_childCount", get_childCount);
ScriptingObjectPtr GetChild(ScriptingObjectPtr self, int32_t index);
VX_INTERNAL_CALL("VexalEngine.Transform::GetChild", GetChild);
void SetAsFirstSibling(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Transform::SetAsFirstSibling", SetAsFirstSibling);
int32_t GetSiblingIndex(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Transform::GetSiblingIndex", GetSiblingIndex);
ScriptingBool IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent);
VX_INTERNAL_CALL("VexalEngine.Transform::IsChildOf", IsChildOf);
} // namespace TransformBindings

// The child at index, or null with "Transform child out of bounds" in the slot.
Transform* TransformGetChildChecked(Transform& transform, int32_t index, ScriptingExceptionPtr* exception);

namespace RectTransformBindings
{
void get_rect_Injected(ScriptingObjectPtr self, Rectf* ret);
VX_INTERNAL_CALL("VexalEngine.RectTransform::get_rect_Injected", get_rect_Injected);
void get_anchorMin_Injected(ScriptingObjectPtr self, Vector2f* ret);
VX_INTERNAL_CALL("VexalEngine.RectTransform::get_anchorMin_Injected", get_anchorMin_Injected);
void set_anchorMin_Injected(ScriptingObjectPtr self, const Vector2f* value);
VX_INTERNAL_CALL("VexalEngine.RectTransform::set_anchorMin_Injected", set_anchorMin_Injected);
void get_anchorMax_Injected(ScriptingObjectPtr self, Vector2f* ret);
VX_INTERNAL_CALL("VexalEngine.RectTransform::get_anchorMax_Injected", get_anchorMax_Injected);
void set_anchorMax_Injected(ScriptingObjectPtr self, const Vector2f* value);
VX_INTERNAL_CALL("VexalEngine.RectTransform::set_anchorMax_Injected", set_anchorMax_Injected);
void get_anchoredPosition_Injected(ScriptingObjectPtr self, Vector2f* ret);
VX_INTERNAL_CALL("VexalEngine.RectTransform::get_anchoredPosition_Injected", get_anchoredPosition_Injected);
void set_anchoredPosition_Injected(ScriptingObjectPtr self, const Vector2f* value);
VX_INTERNAL_CALL("VexalEngine.RectTransform::set_anchoredPosition_Injected", set_anchoredPosition_Injected);
void get_sizeDelta_Injected(ScriptingObjectPtr self, Vector2f* ret);
VX_INTERNAL_CALL("VexalEngine.RectTransform::get_sizeDelta_Injected", get_sizeDelta_Injected);
void set_sizeDelta_Injected(ScriptingObjectPtr self, const Vector2f* value);
VX_INTERNAL_CALL("VexalEngine.RectTransform::set_sizeDelta_Injected", set_sizeDelta_Injected);
void get_pivot_Injected(ScriptingObjectPtr self, Vector2f* ret);
VX_INTERNAL_CALL("VexalEngine.RectTransform::get_pivot_Injected", get_pivot_Injected);
void set_pivot_Injected(ScriptingObjectPtr self, const Vector2f* value);
VX_INTERNAL_CALL("VexalEngine.RectTransform::set_pivot_Injected", set_pivot_Injected);
void SetInsetAndSizeFromParentEdge(ScriptingObjectPtr self, int32_t edge, float inset, float size);
VX_INTERNAL_CALL("VexalEngine.RectTransform::SetInsetAndSizeFromParentEdge", SetInsetAndSizeFromParentEdge);
} // namespace RectTransformBindings
