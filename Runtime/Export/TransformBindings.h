#pragma once
// Native halves of the internal calls of the managed transform and rect-transform classes.
#include <cstdint>
#include "Runtime/Export/BindingHelpers.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/RectTransform.h"

namespace TransformBindings
{
void get_position_Injected(ScriptingObjectPtr self, Vector3f* ret);
void set_position_Injected(ScriptingObjectPtr self, const Vector3f* value);
void get_localPosition_Injected(ScriptingObjectPtr self, Vector3f* ret);
void set_localPosition_Injected(ScriptingObjectPtr self, const Vector3f* value);
void get_rotation_Injected(ScriptingObjectPtr self, Quaternionf* ret);
void set_rotation_Injected(ScriptingObjectPtr self, const Quaternionf* value);
void get_localRotation_Injected(ScriptingObjectPtr self, Quaternionf* ret);
void set_localRotation_Injected(ScriptingObjectPtr self, const Quaternionf* value);
void get_localScale_Injected(ScriptingObjectPtr self, Vector3f* ret);
void set_localScale_Injected(ScriptingObjectPtr self, const Vector3f* value);
void get_lossyScale_Injected(ScriptingObjectPtr self, Vector3f* ret);
void get_worldToLocalMatrix_Injected(ScriptingObjectPtr self, Matrix4x4f* ret);
void get_localToWorldMatrix_Injected(ScriptingObjectPtr self, Matrix4x4f* ret);
void TransformDirection_Injected(ScriptingObjectPtr self, const Vector3f* direction, Vector3f* ret);
void TransformPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, Vector3f* ret);
void InverseTransformPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, Vector3f* ret);
void RotateAroundInternal_Injected(ScriptingObjectPtr self, const Vector3f* axis, float angle);
ScriptingObjectPtr GetParent(ScriptingObjectPtr self);
ScriptingBool SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, ScriptingBool worldPositionStays);
int32_t get_childCount(ScriptingObjectPtr self);
ScriptingObjectPtr GetChild(ScriptingObjectPtr self, int32_t index);
void SetAsFirstSibling(ScriptingObjectPtr self);
int32_t GetSiblingIndex(ScriptingObjectPtr self);
ScriptingBool IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent);
} // namespace TransformBindings

// The child at index, or null with "Transform child out of bounds" in the slot.
Transform* TransformGetChildChecked(Transform& transform, int32_t index, ScriptingExceptionPtr* exception);

namespace RectTransformBindings
{
void get_rect_Injected(ScriptingObjectPtr self, Rectf* ret);
void get_anchorMin_Injected(ScriptingObjectPtr self, Vector2f* ret);
void set_anchorMin_Injected(ScriptingObjectPtr self, const Vector2f* value);
void get_anchorMax_Injected(ScriptingObjectPtr self, Vector2f* ret);
void set_anchorMax_Injected(ScriptingObjectPtr self, const Vector2f* value);
void get_anchoredPosition_Injected(ScriptingObjectPtr self, Vector2f* ret);
void set_anchoredPosition_Injected(ScriptingObjectPtr self, const Vector2f* value);
void get_sizeDelta_Injected(ScriptingObjectPtr self, Vector2f* ret);
void set_sizeDelta_Injected(ScriptingObjectPtr self, const Vector2f* value);
void get_pivot_Injected(ScriptingObjectPtr self, Vector2f* ret);
void set_pivot_Injected(ScriptingObjectPtr self, const Vector2f* value);
} // namespace RectTransformBindings
