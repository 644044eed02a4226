#include "Runtime/Shaders/ShaderLab/ComputeShaderBindings.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Shaders/Base/TextureQueries.h"
#include "Runtime/Shaders/ShaderLab/ComputeBuffer.h"
#include "Runtime/Shaders/ShaderLab/ComputeShader.h"
#include "Runtime/Shaders/ShaderLab/MaterialBindings.h"
#include "Runtime/Utilities/Word.h"

namespace ComputeShaderBindings
{
int32_t FindKernel(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ComputeShader* shader = RequireNativeObject<ComputeShader>(self);
    const core::string text = ScriptingStringToCoreString(name);
    const int32_t kernel = shader->FindKernel(FastPropertyName(ShaderBindings::PropertyToID(name)));
    if (kernel < 0)
        Scripting::RaiseArgumentException("Kernel '%s' not found.", text.c_str());
    return kernel;
}

void SetVector_Injected(ScriptingObjectPtr self, int32_t nameID, const Vector4f* value)
{
    RequireNativeObject<ComputeShader>(self)->SetValueParam(FastPropertyName(nameID), sizeof(Vector4f), value, 0);
}

void SetTexture(ScriptingObjectPtr self, int32_t kernel, int32_t nameID, ScriptingObjectPtr texture, int32_t mipLevel)
{
    ComputeShader* shader = RequireNativeObject<ComputeShader>(self);
    Texture* native = RequireNativeArgument<Texture>(texture, "texture");
    // The binding goes ahead (at mip 0) before either exception reaches the script.
    ScriptingExceptionPtr exception = nullptr;
    if (mipLevel < 0 || mipLevel >= native->GetMipmapCount())
    {
        exception = Scripting::CreateOutOfRangeException("Attempting to bind MIP %d of Texture ID %d as an UAV, but the texture only has %d MIP levels!",
                                                         mipLevel, native->GetInstanceID(), native->GetMipmapCount());
        mipLevel = 0;
    }
    const auto* target = dynamic_cast<const RenderTexture*>(native);
    const bool readOnly = target == nullptr || !target->GetEnableRandomWrite();
    if (!shader->SetTextureParam(kernel, FastPropertyName(nameID), native->GetTextureID(), native->GetDimension(), mipLevel, 0, readOnly) &&
        (kernel < 0 || kernel >= shader->GetKernelCount()))
        exception = Scripting::CreateOutOfRangeException("Invalid kernelIndex (%d) passed, must be non-negative less than %d.", kernel,
                                                         shader->GetKernelCount());
    RaiseIfSet(exception);
}

void SetBuffer(ScriptingObjectPtr self, int32_t kernel, int32_t nameID, ScriptingObjectPtr buffer)
{
    ComputeShader* shader = RequireNativeObject<ComputeShader>(self);
    const ComputeBuffer* native = RequireNativeArgument<ComputeBuffer>(buffer, "buffer");
    shader->SetBufferParam(kernel, FastPropertyName(nameID), native->GetBufferID(), 0);
}

void Dispatch(ScriptingObjectPtr self, int32_t kernel, int32_t x, int32_t y, int32_t z)
{
    RequireNativeObject<ComputeShader>(self)->DispatchKernel(kernel, x, y, z, nullptr);
}
} // namespace ComputeShaderBindings
