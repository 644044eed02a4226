// Materials as scripts hold them: a shader with property values and keywords, set and read by
// property name or id; and the handle of a per-renderer block of property overrides.
#pragma once
#include "Managed/Engine/Compute.h"
#include "Managed/Engine/Matrix4x4.h"
#include "Managed/Engine/Shader.h"
#include "Managed/Engine/Texture.h"
#include "Managed/Engine/UnboundInternalCalls.h"
#include "Managed/Engine/ValueTypes.h"
#include "Managed/Engine/Vector.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Material_CreateWithShader, "VexalEngine.Material::CreateWithShader(VexalEngine.Material,VexalEngine.Shader)",
                 void (*)(ScriptingObjectPtr, ScriptingObjectPtr));
VX_MANAGED_ICALL(Material_CreateWithMaterial, "VexalEngine.Material::CreateWithMaterial(VexalEngine.Material,VexalEngine.Material)",
                 void (*)(ScriptingObjectPtr, ScriptingObjectPtr));
VX_MANAGED_ICALL(Material_CreateWithString, "VexalEngine.Material::CreateWithString(VexalEngine.Material)", void (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Material_SetPass, "VexalEngine.Material::SetPass(System.Int32)", ScriptingBool (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(Material_SetShaderKeywords, "VexalEngine.Material::SetShaderKeywords(System.String[])", void (*)(ScriptingObjectPtr, ScriptingArrayPtr));
VX_MANAGED_ICALL(Material_HasProperty, "VexalEngine.Material::HasProperty(System.Int32)", ScriptingBool (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(Material_EnableKeyword, "VexalEngine.Material::EnableKeyword(System.String)", void (*)(ScriptingObjectPtr, ScriptingStringPtr));
VX_MANAGED_ICALL(Material_DisableKeyword, "VexalEngine.Material::DisableKeyword(System.String)", void (*)(ScriptingObjectPtr, ScriptingStringPtr));
VX_MANAGED_ICALL(Material_SetFloatImpl, "VexalEngine.Material::SetFloatImpl(System.Int32,System.Single)", void (*)(ScriptingObjectPtr, int32_t, float));
VX_MANAGED_ICALL(Material_SetColorImpl_Injected, "VexalEngine.Material::SetColorImpl_Injected(System.Int32,VexalEngine.Color&)",
                 void (*)(ScriptingObjectPtr, int32_t, const ColorRGBAf*));
VX_MANAGED_ICALL(Material_SetMatrixImpl_Injected, "VexalEngine.Material::SetMatrixImpl_Injected(System.Int32,VexalEngine.Matrix4x4&)",
                 void (*)(ScriptingObjectPtr, int32_t, const Matrix4x4f*));
VX_MANAGED_ICALL(Material_SetTextureImpl, "VexalEngine.Material::SetTextureImpl(System.Int32,VexalEngine.Texture)",
                 void (*)(ScriptingObjectPtr, int32_t, ScriptingObjectPtr));
VX_MANAGED_ICALL(Material_SetBufferImpl, "VexalEngine.Material::SetBufferImpl(System.Int32,VexalEngine.ComputeBuffer)",
                 void (*)(ScriptingObjectPtr, int32_t, ScriptingObjectPtr));
VX_MANAGED_ICALL(Material_GetFloatImpl, "VexalEngine.Material::GetFloatImpl(System.Int32)", float (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(Material_GetColorImpl_Injected, "VexalEngine.Material::GetColorImpl_Injected(System.Int32,VexalEngine.Color&)",
                 void (*)(ScriptingObjectPtr, int32_t, ColorRGBAf*));
VX_MANAGED_ICALL(Material_GetTextureImpl, "VexalEngine.Material::GetTextureImpl(System.Int32)", ScriptingObjectPtr (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(Material_GetTextureScaleAndOffsetImpl_Injected,
                 "VexalEngine.Material::GetTextureScaleAndOffsetImpl_Injected(System.Int32,VexalEngine.Vector4&)",
                 void (*)(ScriptingObjectPtr, int32_t, Vector4f*));
VX_MANAGED_ICALL(Material_SetTextureOffsetImpl_Injected, "VexalEngine.Material::SetTextureOffsetImpl_Injected(System.Int32,VexalEngine.Vector2&)",
                 void (*)(ScriptingObjectPtr, int32_t, const Vector2f*));
VX_MANAGED_ICALL(Material_SetTextureScaleImpl_Injected, "VexalEngine.Material::SetTextureScaleImpl_Injected(System.Int32,VexalEngine.Vector2&)",
                 void (*)(ScriptingObjectPtr, int32_t, const Vector2f*));
VX_MANAGED_ICALL(MaterialPropertyBlock_DestroyImpl, "VexalEngine.MaterialPropertyBlock::DestroyImpl(System.IntPtr)", void (*)(void*));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
using StringArray = vexrt::ArrayOf<vexrt::String*>;

#define VX_MATERIAL_BY_NAME_AND_ID(M, name, R, ...) \
    M(#name, static_cast<R (Material::*)(vexrt::String * __VA_OPT__(, ) __VA_ARGS__)>(&Material::name), MethodAttr::Public) \
    M(#name, static_cast<R (Material::*)(int32_t __VA_OPT__(, ) __VA_ARGS__)>(&Material::name), MethodAttr::Public)
#define VX_MEMBERS_Material(F, S, M, X) \
    M(".ctor", static_cast<void (Material::*)(Shader*)>(&Material::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (Material::*)(Material*)>(&Material::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (Material::*)(vexrt::String*)>(&Material::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_color", &Material::get_color, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_color", &Material::set_color, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_mainTexture", &Material::get_mainTexture, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_mainTextureOffset", &Material::get_mainTextureOffset, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_mainTextureOffset", &Material::set_mainTextureOffset, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_mainTextureScale", &Material::get_mainTextureScale, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_mainTextureScale", &Material::set_mainTextureScale, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_shaderKeywords", &Material::set_shaderKeywords, MethodAttr::Public | MethodAttr::SpecialName) \
    M("EnableKeyword", &Material::EnableKeyword, MethodAttr::Public) \
    M("DisableKeyword", &Material::DisableKeyword, MethodAttr::Public) \
    M("SetPass", &Material::SetPass, MethodAttr::Public) \
    VX_MATERIAL_BY_NAME_AND_ID(M, HasProperty, bool) \
    VX_MATERIAL_BY_NAME_AND_ID(M, SetFloat, void, float) \
    VX_MATERIAL_BY_NAME_AND_ID(M, SetInt, void, int32_t) \
    VX_MATERIAL_BY_NAME_AND_ID(M, SetColor, void, Color) \
    VX_MATERIAL_BY_NAME_AND_ID(M, SetVector, void, Vector4) \
    M("SetMatrix", &Material::SetMatrix, MethodAttr::Public) \
    VX_MATERIAL_BY_NAME_AND_ID(M, SetTexture, void, Texture*) \
    M("SetBuffer", &Material::SetBuffer, MethodAttr::Public) \
    VX_MATERIAL_BY_NAME_AND_ID(M, GetFloat, float) \
    VX_MATERIAL_BY_NAME_AND_ID(M, GetColor, Color) \
    VX_MATERIAL_BY_NAME_AND_ID(M, GetVector, Vector4) \
    M("GetTexture", static_cast<Texture* (Material::*)(vexrt::String*)>(&Material::GetTexture), MethodAttr::Public) \
    VX_MATERIAL_BY_NAME_AND_ID(M, SetTextureOffset, void, Vector2) \
    VX_MATERIAL_BY_NAME_AND_ID(M, SetTextureScale, void, Vector2) \
    VX_MATERIAL_BY_NAME_AND_ID(M, GetTextureOffset, Vector2) \
    VX_MATERIAL_BY_NAME_AND_ID(M, GetTextureScale, Vector2)
class Material : public Object
{
    VX_CLASS(Material, Object, "VexalEngine", "Material", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor(Shader* shader) { icalls::Material_CreateWithShader(this, ToScripting(shader)); }
    void Ctor(Material* source) { icalls::Material_CreateWithMaterial(this, ToScripting(source)); }
    // Materials are no longer made from shader text: the text is ignored.
    void Ctor(vexrt::String*) { icalls::Material_CreateWithString(this); }
    template <class A>
    static Material* Make(A argument)
    {
        auto* material = vexrt::New<Material>();
        material->Ctor(argument);
        return material;
    }

    Color get_color() { return GetColor(MainColor()); }
    void set_color(Color value) { SetColor(MainColor(), value); }
    Texture* get_mainTexture() { return GetTexture(MainTexture()); }
    Vector2 get_mainTextureOffset() { return GetTextureOffset(MainTexture()); }
    void set_mainTextureOffset(Vector2 value) { SetTextureOffset(MainTexture(), value); }
    Vector2 get_mainTextureScale() { return GetTextureScale(MainTexture()); }
    void set_mainTextureScale(Vector2 value) { SetTextureScale(MainTexture(), value); }
    void set_shaderKeywords(StringArray* keywords) { icalls::Material_SetShaderKeywords(this, reinterpret_cast<ScriptingArrayPtr>(keywords)); }
    void EnableKeyword(vexrt::String* keyword) { icalls::Material_EnableKeyword(this, ToScripting(keyword)); }
    void DisableKeyword(vexrt::String* keyword) { icalls::Material_DisableKeyword(this, ToScripting(keyword)); }
    bool SetPass(int32_t pass) { return icalls::Material_SetPass(this, pass) != 0; }

    bool HasProperty(int32_t id) { return icalls::Material_HasProperty(this, id) != 0; }
    bool HasProperty(vexrt::String* name) { return HasProperty(Shader::PropertyToID(name)); }
    void SetFloat(int32_t id, float value) { icalls::Material_SetFloatImpl(this, id, value); }
    void SetFloat(vexrt::String* name, float value) { SetFloat(Shader::PropertyToID(name), value); }
    // Ints are kept as floats.
    void SetInt(int32_t id, int32_t value) { SetFloat(id, float(value)); }
    void SetInt(vexrt::String* name, int32_t value) { SetInt(Shader::PropertyToID(name), value); }
    void SetColor(int32_t id, Color value) { icalls::Material_SetColorImpl_Injected(this, id, reinterpret_cast<const ColorRGBAf*>(&value)); }
    void SetColor(vexrt::String* name, Color value) { SetColor(Shader::PropertyToID(name), value); }
    // A vector is stored as the colour of its x, y, z, w.
    void SetVector(int32_t id, Vector4 value) { SetColor(id, Color::FromVector4(value)); }
    void SetVector(vexrt::String* name, Vector4 value) { SetVector(Shader::PropertyToID(name), value); }
    void SetMatrix(int32_t id, Matrix4x4 value) { icalls::Material_SetMatrixImpl_Injected(this, id, reinterpret_cast<const Matrix4x4f*>(&value)); }
    void SetTexture(int32_t id, Texture* value) { icalls::Material_SetTextureImpl(this, id, ToScripting(value)); }
    void SetTexture(vexrt::String* name, Texture* value) { SetTexture(Shader::PropertyToID(name), value); }
    void SetBuffer(vexrt::String* name, ComputeBuffer* value) { icalls::Material_SetBufferImpl(this, Shader::PropertyToID(name), ToScripting(value)); }

    float GetFloat(int32_t id) { return icalls::Material_GetFloatImpl(this, id); }
    float GetFloat(vexrt::String* name) { return GetFloat(Shader::PropertyToID(name)); }
    Color GetColor(int32_t id)
    {
        Color color{};
        icalls::Material_GetColorImpl_Injected(this, id, reinterpret_cast<ColorRGBAf*>(&color));
        return color;
    }
    Color GetColor(vexrt::String* name) { return GetColor(Shader::PropertyToID(name)); }
    Vector4 GetVector(int32_t id) { return Color::ToVector4(GetColor(id)); }
    Vector4 GetVector(vexrt::String* name) { return GetVector(Shader::PropertyToID(name)); }
    Texture* GetTexture(vexrt::String* name) { return GetTexture(Shader::PropertyToID(name)); }

    void SetTextureOffset(int32_t id, Vector2 value)
    {
        icalls::Material_SetTextureOffsetImpl_Injected(this, id, reinterpret_cast<const Vector2f*>(&value));
    }
    void SetTextureOffset(vexrt::String* name, Vector2 value) { SetTextureOffset(Shader::PropertyToID(name), value); }
    void SetTextureScale(int32_t id, Vector2 value) { icalls::Material_SetTextureScaleImpl_Injected(this, id, reinterpret_cast<const Vector2f*>(&value)); }
    void SetTextureScale(vexrt::String* name, Vector2 value) { SetTextureScale(Shader::PropertyToID(name), value); }
    Vector2 GetTextureOffset(int32_t id)
    {
        const Vector4 st = GetTextureScaleAndOffset(id);
        return Vector2{st.z, st.w};
    }
    Vector2 GetTextureOffset(vexrt::String* name) { return GetTextureOffset(Shader::PropertyToID(name)); }
    Vector2 GetTextureScale(int32_t id)
    {
        const Vector4 st = GetTextureScaleAndOffset(id);
        return Vector2{st.x, st.y};
    }
    Vector2 GetTextureScale(vexrt::String* name) { return GetTextureScale(Shader::PropertyToID(name)); }

private:
    Texture* GetTexture(int32_t id) { return static_cast<Texture*>(FromScripting(icalls::Material_GetTextureImpl(this, id))); }
    Vector4 GetTextureScaleAndOffset(int32_t id)
    {
        Vector4 st{};
        icalls::Material_GetTextureScaleAndOffsetImpl_Injected(this, id, reinterpret_cast<Vector4f*>(&st));
        return st;
    }
    static vexrt::String* MainColor() { return vexrt::NewStringUTF8("_Color"); }
    static vexrt::String* MainTexture() { return vexrt::NewStringUTF8("_MainTex"); }
};
static_assert(sizeof(Color) == sizeof(ColorRGBAf) && sizeof(Matrix4x4) == sizeof(Matrix4x4f) && sizeof(Vector2) == sizeof(Vector2f),
              "value types cross by address as the engine's own");

// A renderer's block of property overrides, released once: by Dispose or by the finaliser.
#define VX_MEMBERS_MaterialPropertyBlock(F, S, M, X) \
    F(void*, m_Ptr, FieldAttr::Assembly) \
    M("Dispose", &MaterialPropertyBlock::Dispose, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    X(vexrt::Implements<vexrt::IDisposable>)
class MaterialPropertyBlock : public vexrt::Object
{
    VX_CLASS(MaterialPropertyBlock, vexrt::Object, "VexalEngine", "MaterialPropertyBlock", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Finalize() override;
    void Dispose();
};
} // namespace VexalEngine
