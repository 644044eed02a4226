#pragma once
// Native halves of the managed shader, material, property-block and graphics-format calls:
// argument checks with fixed messages, the legacy material-from-string path and the record of
// the last pass Material.SetPass applied, which immediate-mode drawing reads.
#include <cstdint>
#include "Runtime/Export/BindingHelpers.h"
#include "Runtime/Export/InternalCallRegistration.h"
#include "Runtime/Utilities/Slot.h"

class Material;

// Whether the current quality level lets a material's pass draw; the render loops own the
// test. Absent, every pass may draw.
using PassUsableAtQualityFunction = bool(const Material& material, int32_t pass);
extern Slot<PassUsableAtQualityFunction> gPassUsableAtQuality;

namespace GraphicsFormatUtilityBindings
{
// The sRGB entry of the texture format when asked and there is one, else the linear entry.
int32_t GetGraphicsFormat_Native_TextureFormat(int32_t format, ScriptingBool isSRGB);
VX_INTERNAL_CALL("VexalEngine.Experimental.Rendering.GraphicsFormatUtility::GetGraphicsFormat_Native_TextureFormat", GetGraphicsFormat_Native_TextureFormat);
} // namespace GraphicsFormatUtilityBindings

namespace ShaderBindings
{
// -1 for a null name.
int32_t PropertyToID(ScriptingStringPtr name);
VX_INTERNAL_CALL("VexalEngine.Shader::PropertyToID", PropertyToID);
} // namespace ShaderBindings

namespace MaterialBindings
{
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
} // namespace MaterialBindings

namespace MaterialPropertyBlockBindings
{
// Drops one reference of the native block (a property sheet).
void DestroyImpl(void* block);
VX_INTERNAL_CALL("VexalEngine.MaterialPropertyBlock::DestroyImpl", DestroyImpl);
} // namespace MaterialPropertyBlockBindings
