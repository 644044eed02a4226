#include "Runtime/Shaders/ShaderLab/MaterialBindings.h"
#include <vector>
#include "Runtime/GfxDevice/ImmediateModePassCache.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/ComputeBuffer.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Utilities/Word.h"

Slot<PassUsableAtQualityFunction> gPassUsableAtQuality("PassUsableAtQuality");

namespace
{
void Bind(ScriptingObjectPtr wrapper, Material* material)
{
    if (material != nullptr)
        Scripting::ConnectScriptingWrapperToObject(wrapper, material);
}
} // namespace

namespace ShaderBindings
{
ScriptingObjectPtr Find(ScriptingStringPtr name)
{
    ICallStringUTF8 text(name);
    const ScriptMapper* mapper = GetScriptMapper();
    return mapper != nullptr ? Scripting::ScriptingWrapperFor(mapper->FindShader(text.c_str())) : nullptr;
}

int32_t PropertyToID(ScriptingStringPtr name)
{
    if (name == nullptr)
        return -1;
    return ResolveFastPropertyName(ScriptingStringToCoreString(name).c_str()).index;
}
} // namespace ShaderBindings

namespace MaterialBindings
{
void CreateWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shader)
{
    Bind(self, Material::CreateMaterial(RequireNativeArgument<Shader>(shader, "shader"), 0));
}

void CreateWithMaterial(ScriptingObjectPtr self, ScriptingObjectPtr source)
{
    Bind(self, Material::CreateMaterialCopy(*RequireNativeArgument<Material>(source, "source"), 0));
}

void CreateWithString(ScriptingObjectPtr self)
{
    ErrorString("Trying to create a material from string - this is no longer supported.");
    Bind(self, Material::CreateMaterial(GetErrorShader(), 0));
}

ScriptingBool SetPass(ScriptingObjectPtr self, int32_t pass)
{
    Material* material = RequireNativeObject<Material>(self);
    const int32_t count = material->GetPassCount();
    if (pass < 0 || pass >= count)
    {
        ErrorStringObject(Format("Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", pass, material->GetName(), count).c_str(),
                          material->GetInstanceID());
        return 0;
    }
    if (PassUsableAtQualityFunction* usable = gPassUsableAtQuality.Get(); usable != nullptr && !usable(*material, pass))
        return 0;
    ImmediateModePassCache& last = GetImmediateModePassCache();
    last.shaderInstanceID = material->GetShaderInstanceID();
    ShaderStateContext* context = ShaderStateContext::GetGlobal();
    last.passResult = context != nullptr ? int32_t(material->SetPass(pass, *context, 0)) : -1;
    return last.passResult != -1 ? 1 : 0;
}

void SetShaderKeywords(ScriptingObjectPtr self, ScriptingArrayPtr keywords)
{
    Material* material = RequireNativeObject<Material>(self);
    std::vector<core::string> names;
    const uint32_t count = GetScriptingArraySizeUInt32(keywords);
    names.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        names.push_back(ScriptingStringToCoreString(*ScriptingArrayElementPtrOf<ScriptingStringPtr>(keywords, i)));
    material->SetShaderKeywords(names);
}

ScriptingBool HasProperty(ScriptingObjectPtr self, int32_t nameID) { return RequireNativeObject<Material>(self)->HasProperty(FastPropertyName(nameID)) ? 1 : 0; }

void EnableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword)
{
    Material* material = RequireNativeObject<Material>(self);
    material->EnableKeyword(ScriptingStringToCoreString(keyword));
}

void DisableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword)
{
    Material* material = RequireNativeObject<Material>(self);
    material->DisableKeyword(ScriptingStringToCoreString(keyword));
}

void SetFloatImpl(ScriptingObjectPtr self, int32_t nameID, float value) { RequireNativeObject<Material>(self)->SetFloat(FastPropertyName(nameID), value); }

void SetColorImpl_Injected(ScriptingObjectPtr self, int32_t nameID, const ColorRGBAf* value)
{
    RequireNativeObject<Material>(self)->SetColor(FastPropertyName(nameID), *value);
}

void SetMatrixImpl_Injected(ScriptingObjectPtr self, int32_t nameID, const Matrix4x4f* value)
{
    RequireNativeObject<Material>(self)->SetMatrix(FastPropertyName(nameID), *value);
}

void SetTextureImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr texture)
{
    Material* material = RequireNativeObject<Material>(self);
    material->SetTexture(FastPropertyName(nameID), GetNativeObjectOrNull<Texture>(texture));
}

void SetBufferImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr buffer)
{
    Material* material = RequireNativeObject<Material>(self);
    const auto* native = static_cast<const ComputeBuffer*>(GetCachedPtrFromScriptingWrapper(buffer));
    material->SetBuffer(FastPropertyName(nameID), native != nullptr ? native->GetBufferID() : 0);
}

float GetFloatImpl(ScriptingObjectPtr self, int32_t nameID) { return RequireNativeObject<Material>(self)->GetFloat(FastPropertyName(nameID)); }

void GetColorImpl_Injected(ScriptingObjectPtr self, int32_t nameID, ColorRGBAf* result)
{
    *result = RequireNativeObject<Material>(self)->GetColor(FastPropertyName(nameID));
}

ScriptingObjectPtr GetTextureImpl(ScriptingObjectPtr self, int32_t nameID)
{
    return Scripting::ScriptingWrapperFor(RequireNativeObject<Material>(self)->GetTexture(FastPropertyName(nameID)));
}

void GetTextureScaleAndOffsetImpl_Injected(ScriptingObjectPtr self, int32_t nameID, Vector4f* result)
{
    *result = RequireNativeObject<Material>(self)->GetTextureScaleAndOffset(FastPropertyName(nameID));
}

void SetTextureOffsetImpl_Injected(ScriptingObjectPtr self, int32_t nameID, const Vector2f* offset)
{
    RequireNativeObject<Material>(self)->SetTextureOffset(FastPropertyName(nameID), *offset);
}

void SetTextureScaleImpl_Injected(ScriptingObjectPtr self, int32_t nameID, const Vector2f* scale)
{
    RequireNativeObject<Material>(self)->SetTextureScale(FastPropertyName(nameID), *scale);
}
} // namespace MaterialBindings

namespace MaterialPropertyBlockBindings
{
void DestroyImpl(void* block)
{
    if (block != nullptr)
        static_cast<ShaderPropertySheet*>(block)->Release();
}
} // namespace MaterialPropertyBlockBindings
