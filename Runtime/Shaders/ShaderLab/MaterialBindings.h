#pragma once
// Native halves of the managed shader, material and property-block calls:
// argument checks with fixed messages, the legacy material-from-string path and the record of
// the last pass Material.SetPass applied, which immediate-mode drawing reads.
#include <cstdint>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Slot.h"

class Material;

// Whether the current quality level lets a material's pass draw; the render loops own the
// test. Absent, every pass may draw.
using PassUsableAtQualityFunction = bool(const Material& material, int32_t pass);
extern Slot<PassUsableAtQualityFunction> gPassUsableAtQuality;

namespace ShaderBindings
{
// The shader the build's script mapper knows by that name, or null.
ScriptingObjectPtr Find(ScriptingStringPtr name);
VX_INTERNAL_CALL("VexalEngine.Shader::Find", Find);
// -1 for a null name.
int32_t PropertyToID(ScriptingStringPtr name);
VX_INTERNAL_CALL("VexalEngine.Shader::PropertyToID", PropertyToID);
} // namespace ShaderBindings

namespace MaterialBindings
{
// A null or destroyed shader or source raises ArgumentNullException.
void CreateWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shader);
VX_INTERNAL_CALL("VexalEngine.Material::CreateWithShader", CreateWithShader);
void CreateWithMaterial(ScriptingObjectPtr self, ScriptingObjectPtr source);
VX_INTERNAL_CALL("VexalEngine.Material::CreateWithMaterial", CreateWithMaterial);
// Always makes a material, over the error shader.
void CreateWithString(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Material::CreateWithString", CreateWithString);
ScriptingBool SetPass(ScriptingObjectPtr self, int32_t pass);
VX_INTERNAL_CALL("VexalEngine.Material::SetPass", SetPass);
void SetShaderKeywords(ScriptingObjectPtr self, ScriptingArrayPtr keywords);
VX_INTERNAL_CALL("VexalEngine.Material::SetShaderKeywords", SetShaderKeywords);
// Property values by property id; a texture argument that is gone sets none.
ScriptingBool HasProperty(ScriptingObjectPtr self, int32_t nameID);
VX_INTERNAL_CALL("VexalEngine.Material::HasProperty", HasProperty);
void EnableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword);
VX_INTERNAL_CALL("VexalEngine.Material::EnableKeyword", EnableKeyword);
void DisableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword);
VX_INTERNAL_CALL("VexalEngine.Material::DisableKeyword", DisableKeyword);
void SetFloatImpl(ScriptingObjectPtr self, int32_t nameID, float value);
VX_INTERNAL_CALL("VexalEngine.Material::SetFloatImpl", SetFloatImpl);
void SetColorImpl_Injected(ScriptingObjectPtr self, int32_t nameID, const ColorRGBAf* value);
VX_INTERNAL_CALL("VexalEngine.Material::SetColorImpl_Injected", SetColorImpl_Injected);
void SetMatrixImpl_Injected(ScriptingObjectPtr self, int32_t nameID, const Matrix4x4f* value);
VX_INTERNAL_CALL("VexalEngine.Material::SetMatrixImpl_Injected", SetMatrixImpl_Injected);
void SetTextureImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr texture);
VX_INTERNAL_CALL("VexalEngine.Material::SetTextureImpl", SetTextureImpl);
// A null or disposed buffer unsets the property.
void SetBufferImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr buffer);
VX_INTERNAL_CALL("VexalEngine.Material::SetBufferImpl", SetBufferImpl);
float GetFloatImpl(ScriptingObjectPtr self, int32_t nameID);
VX_INTERNAL_CALL("VexalEngine.Material::GetFloatImpl", GetFloatImpl);
void GetColorImpl_Injected(ScriptingObjectPtr self, int32_t nameID, ColorRGBAf* result);
VX_INTERNAL_CALL("VexalEngine.Material::GetColorImpl_Injected", GetColorImpl_Injected);
ScriptingObjectPtr GetTextureImpl(ScriptingObjectPtr self, int32_t nameID);
VX_INTERNAL_CALL("VexalEngine.Material::GetTextureImpl", GetTextureImpl);
void GetTextureScaleAndOffsetImpl_Injected(ScriptingObjectPtr self, int32_t nameID, Vector4f* result);
VX_INTERNAL_CALL("VexalEngine.Material::GetTextureScaleAndOffsetImpl_Injected", GetTextureScaleAndOffsetImpl_Injected);
void SetTextureOffsetImpl_Injected(ScriptingObjectPtr self, int32_t nameID, const Vector2f* offset);
VX_INTERNAL_CALL("VexalEngine.Material::SetTextureOffsetImpl_Injected", SetTextureOffsetImpl_Injected);
void SetTextureScaleImpl_Injected(ScriptingObjectPtr self, int32_t nameID, const Vector2f* scale);
VX_INTERNAL_CALL("VexalEngine.Material::SetTextureScaleImpl_Injected", SetTextureScaleImpl_Injected);
} // namespace MaterialBindings

namespace MaterialPropertyBlockBindings
{
// Drops one reference of the native block (a property sheet).
void DestroyImpl(void* block);
VX_INTERNAL_CALL("VexalEngine.MaterialPropertyBlock::DestroyImpl", DestroyImpl);
} // namespace MaterialPropertyBlockBindings
