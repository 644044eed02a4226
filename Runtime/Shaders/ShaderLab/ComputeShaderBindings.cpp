#include "Runtime/Shaders/ShaderLab/ComputeShaderBindings.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Shaders/Base/TextureQueries.h"
#include "Runtime/Shaders/ShaderLab/ComputeBuffer.h"
#include "Runtime/Shaders/ShaderLab/ComputeShader.h"
#include "Runtime/Utilities/Word.h"

namespace ComputeShaderBindings
{
int32_t FindKernel(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ComputeShader* shader = RequireNativeObject<ComputeShader>(self);
    const core::string text = ScriptingStringToCoreString(name);
    const int32_t kernel = shader->FindKernel(ResolveFastPropertyName(text.c_str()));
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
    Texture* native = GetNativeObjectOrNull<Texture>(texture);
    const auto* target = dynamic_cast<const RenderTexture*>(native);
    const bool lacksRandomWrite = target == nullptr || !target->GetEnableRandomWrite();
    if (!shader->SetTextureParam(kernel, FastPropertyName(nameID), native != nullptr ? native->GetTextureID() : TextureID(),
                                 native != nullptr ? native->GetDimension() : kTexDim2D, mipLevel, 0, lacksRandomWrite) &&
        (kernel < 0 || kernel >= shader->GetKernelCount()))
        ErrorStringObject(Format("Kernel index (%i) out of range", int(kernel)).c_str(), shader->GetInstanceID());
}

void SetBuffer(ScriptingObjectPtr self, int32_t kernel, int32_t nameID, ScriptingObjectPtr buffer)
{
    ComputeShader* shader = RequireNativeObject<ComputeShader>(self);
    const auto* native = static_cast<const ComputeBuffer*>(GetCachedPtrFromScriptingWrapper(buffer));
    shader->SetBufferParam(kernel, FastPropertyName(nameID), native != nullptr ? native->GetBufferID() : 0, 0);
}

void Dispatch(ScriptingObjectPtr self, int32_t kernel, int32_t x, int32_t y, int32_t z)
{
    RequireNativeObject<ComputeShader>(self)->DispatchKernel(kernel, x, y, z, nullptr);
}
} // namespace ComputeShaderBindings
