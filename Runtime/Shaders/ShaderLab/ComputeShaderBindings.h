#pragma once
// Native halves of the managed compute shader's internal calls.
#include <cstdint>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Math/Vector4.h"

namespace ComputeShaderBindings
{
// Raises ArgumentException "Kernel '<name>' not found." when the shader has none of that name.
int32_t FindKernel(ScriptingObjectPtr self, ScriptingStringPtr name);
VX_INTERNAL_CALL("VexalEngine.ComputeShader::FindKernel", FindKernel);
void SetVector_Injected(ScriptingObjectPtr self, int32_t nameID, const Vector4f* value);
VX_INTERNAL_CALL("VexalEngine.ComputeShader::SetVector_Injected", SetVector_Injected);
// A mip level outside the texture's chain binds mip 0, then raises IndexOutOfRangeException;
// a kernel index out of range raises it with the kernel message instead.
void SetTexture(ScriptingObjectPtr self, int32_t kernel, int32_t nameID, ScriptingObjectPtr texture, int32_t mipLevel);
VX_INTERNAL_CALL("VexalEngine.ComputeShader::SetTexture", SetTexture);
void SetBuffer(ScriptingObjectPtr self, int32_t kernel, int32_t nameID, ScriptingObjectPtr buffer);
VX_INTERNAL_CALL("VexalEngine.ComputeShader::SetBuffer", SetBuffer);
void Dispatch(ScriptingObjectPtr self, int32_t kernel, int32_t x, int32_t y, int32_t z);
VX_INTERNAL_CALL("VexalEngine.ComputeShader::Dispatch", Dispatch);
} // namespace ComputeShaderBindings
