#pragma once
// Native halves of the managed Gizmos class: the player draws no gizmos, so each call returns at
// once and keeps nothing.
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"

namespace GizmosBindings
{
inline void DrawLine_Injected(const Vector3f*, const Vector3f*) {}
VX_INTERNAL_CALL("VexalEngine.Gizmos::DrawLine_Injected", DrawLine_Injected);
inline void DrawWireSphere_Injected(const Vector3f*, float) {}
VX_INTERNAL_CALL("VexalEngine.Gizmos::DrawWireSphere_Injected", DrawWireSphere_Injected);
inline void DrawSphere_Injected(const Vector3f*, float) {}
VX_INTERNAL_CALL("VexalEngine.Gizmos::DrawSphere_Injected", DrawSphere_Injected);
inline void DrawCube_Injected(const Vector3f*, const Vector3f*) {}
VX_INTERNAL_CALL("VexalEngine.Gizmos::DrawCube_Injected", DrawCube_Injected);
inline void set_color_Injected(const ColorRGBAf*) {}
VX_INTERNAL_CALL("VexalEngine.Gizmos::set_color_Injected", set_color_Injected);
inline void set_matrix_Injected(const Matrix4x4f*) {}
VX_INTERNAL_CALL("VexalEngine.Gizmos::set_matrix_Injected", set_matrix_Injected);
} // namespace GizmosBindings
