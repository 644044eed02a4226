// Lights' colour, intensity and shadow strength; line renderers' points, colours and space; and
// colour gradients, handles of engine gradients that can be evaluated and compared.
#pragma once
#include "Managed/Engine/Renderer.h"
#include "Managed/Engine/ValueTypes.h"
#include "Managed/Engine/Vector.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Light_get_color_Injected, "VexalEngine.Light::get_color_Injected(VexalEngine.Color&)", void (*)(ScriptingObjectPtr, ColorRGBAf*));
VX_MANAGED_ICALL(Light_set_color_Injected, "VexalEngine.Light::set_color_Injected(VexalEngine.Color&)", void (*)(ScriptingObjectPtr, const ColorRGBAf*));
VX_MANAGED_ICALL(Light_get_intensity, "VexalEngine.Light::get_intensity()", float (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Light_set_intensity, "VexalEngine.Light::set_intensity(System.Single)", void (*)(ScriptingObjectPtr, float));
VX_MANAGED_ICALL(Light_get_shadowStrength, "VexalEngine.Light::get_shadowStrength()", float (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Light_set_shadowStrength, "VexalEngine.Light::set_shadowStrength(System.Single)", void (*)(ScriptingObjectPtr, float));
VX_MANAGED_ICALL(LineRenderer_set_useWorldSpace, "VexalEngine.LineRenderer::set_useWorldSpace(System.Boolean)", void (*)(ScriptingObjectPtr, ScriptingBool));
VX_MANAGED_ICALL(LineRenderer_set_startColor_Injected, "VexalEngine.LineRenderer::set_startColor_Injected(VexalEngine.Color&)",
                 void (*)(ScriptingObjectPtr, const ColorRGBAf*));
VX_MANAGED_ICALL(LineRenderer_set_endColor_Injected, "VexalEngine.LineRenderer::set_endColor_Injected(VexalEngine.Color&)",
                 void (*)(ScriptingObjectPtr, const ColorRGBAf*));
VX_MANAGED_ICALL(LineRenderer_get_positionCount, "VexalEngine.LineRenderer::get_positionCount()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(LineRenderer_set_positionCount, "VexalEngine.LineRenderer::set_positionCount(System.Int32)", void (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(LineRenderer_GetPositions, "VexalEngine.LineRenderer::GetPositions(VexalEngine.Vector3[])", int32_t (*)(ScriptingObjectPtr, ScriptingArrayPtr));
VX_MANAGED_ICALL(LineRenderer_SetPositions, "VexalEngine.LineRenderer::SetPositions(VexalEngine.Vector3[])", void (*)(ScriptingObjectPtr, ScriptingArrayPtr));
VX_MANAGED_ICALL(Gradient_Init, "VexalEngine.Gradient::Init()", void* (*)());
VX_MANAGED_ICALL(Gradient_Cleanup, "VexalEngine.Gradient::Cleanup()", void (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Gradient_Internal_Equals, "VexalEngine.Gradient::Internal_Equals(System.IntPtr)", ScriptingBool (*)(ScriptingObjectPtr, void*));
VX_MANAGED_ICALL(Gradient_Evaluate_Injected, "VexalEngine.Gradient::Evaluate_Injected(System.Single,VexalEngine.Color&)",
                 void (*)(ScriptingObjectPtr, float, ColorRGBAf*));
VX_MANAGED_ICALL(Gradient_get_colorKeys, "VexalEngine.Gradient::get_colorKeys()", ScriptingArrayPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Gradient_set_colorKeys, "VexalEngine.Gradient::set_colorKeys(VexalEngine.GradientColorKey[])", void (*)(ScriptingObjectPtr, ScriptingArrayPtr));
VX_MANAGED_ICALL(Gradient_get_alphaKeys, "VexalEngine.Gradient::get_alphaKeys()", ScriptingArrayPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Gradient_set_alphaKeys, "VexalEngine.Gradient::set_alphaKeys(VexalEngine.GradientAlphaKey[])", void (*)(ScriptingObjectPtr, ScriptingArrayPtr));
VX_MANAGED_ICALL(Gradient_get_mode, "VexalEngine.Gradient::get_mode()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Gradient_set_mode, "VexalEngine.Gradient::set_mode(VexalEngine.GradientMode)", void (*)(ScriptingObjectPtr, int32_t));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_Light(F, S, M, X) \
    M("get_color", &Light::get_color, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_color", &Light::set_color, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_intensity", &Light::get_intensity, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_intensity", &Light::set_intensity, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_shadowStrength", &Light::get_shadowStrength, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_shadowStrength", &Light::set_shadowStrength, MethodAttr::Public | MethodAttr::SpecialName)
class Light : public Behaviour
{
    VX_CLASS(Light, Behaviour, "VexalEngine", "Light", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    Color get_color()
    {
        Color color{};
        icalls::Light_get_color_Injected(this, reinterpret_cast<ColorRGBAf*>(&color));
        return color;
    }
    void set_color(Color value) { icalls::Light_set_color_Injected(this, reinterpret_cast<const ColorRGBAf*>(&value)); }
    float get_intensity() { return icalls::Light_get_intensity(this); }
    void set_intensity(float value) { icalls::Light_set_intensity(this, value); }
    float get_shadowStrength() { return icalls::Light_get_shadowStrength(this); }
    void set_shadowStrength(float value) { icalls::Light_set_shadowStrength(this, value); }
};

using Vector3Array = vexrt::ArrayOf<Vector3>;

#define VX_MEMBERS_LineRenderer(F, S, M, X) \
    M("set_useWorldSpace", &LineRenderer::set_useWorldSpace, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_startColor", &LineRenderer::set_startColor, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_endColor", &LineRenderer::set_endColor, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SetColors", &LineRenderer::SetColors, MethodAttr::Public) \
    M("get_positionCount", &LineRenderer::get_positionCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_positionCount", &LineRenderer::set_positionCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetPositions", &LineRenderer::GetPositions, MethodAttr::Public) \
    M("SetPositions", &LineRenderer::SetPositions, MethodAttr::Public)
class LineRenderer : public Renderer
{
    VX_CLASS(LineRenderer, Renderer, "VexalEngine", "LineRenderer", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void set_useWorldSpace(bool value) { icalls::LineRenderer_set_useWorldSpace(this, value ? 1 : 0); }
    void set_startColor(Color value) { icalls::LineRenderer_set_startColor_Injected(this, reinterpret_cast<const ColorRGBAf*>(&value)); }
    void set_endColor(Color value) { icalls::LineRenderer_set_endColor_Injected(this, reinterpret_cast<const ColorRGBAf*>(&value)); }
    void SetColors(Color start, Color end)
    {
        set_startColor(start);
        set_endColor(end);
    }
    int32_t get_positionCount() { return icalls::LineRenderer_get_positionCount(this); }
    void set_positionCount(int32_t value) { icalls::LineRenderer_set_positionCount(this, value); }
    int32_t GetPositions(Vector3Array* positions) { return icalls::LineRenderer_GetPositions(this, reinterpret_cast<ScriptingArrayPtr>(positions)); }
    void SetPositions(Vector3Array* positions) { icalls::LineRenderer_SetPositions(this, reinterpret_cast<ScriptingArrayPtr>(positions)); }
};

#define VX_VALUES_GradientMode(V) V(Blend, 0) V(Fixed, 1)
VX_ENUM(GradientMode, int32_t, "VexalEngine", "GradientMode", "VexalEngine.CoreModule.dll")

#define VX_MEMBERS_GradientColorKey(F, S, M, X) \
    F(Color, color, FieldAttr::Public) \
    F(float, time, FieldAttr::Public)
struct GradientColorKey
{
    VX_STRUCT(GradientColorKey, "VexalEngine", "GradientColorKey", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};
static_assert(sizeof(GradientColorKey) == 20, "a colour and a time");

#define VX_MEMBERS_GradientAlphaKey(F, S, M, X) \
    F(float, alpha, FieldAttr::Public) \
    F(float, time, FieldAttr::Public)
struct GradientAlphaKey
{
    VX_STRUCT(GradientAlphaKey, "VexalEngine", "GradientAlphaKey", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};
static_assert(sizeof(GradientAlphaKey) == 8, "an alpha and a time");

using GradientColorKeyArray = vexrt::ArrayOf<GradientColorKey>;
using GradientAlphaKeyArray = vexrt::ArrayOf<GradientAlphaKey>;

// Owns its engine gradient from construction until its finaliser runs.
#define VX_MEMBERS_Gradient(F, S, M, X) \
    F(void*, m_Ptr, FieldAttr::Assembly) \
    M(".ctor", &Gradient::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Evaluate", &Gradient::Evaluate, MethodAttr::Public) \
    M("get_colorKeys", &Gradient::get_colorKeys, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_colorKeys", &Gradient::set_colorKeys, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_alphaKeys", &Gradient::get_alphaKeys, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_alphaKeys", &Gradient::set_alphaKeys, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_mode", &Gradient::get_mode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_mode", &Gradient::set_mode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Equals", static_cast<bool (Gradient::*)(vexrt::Object*)>(&Gradient::Equals), MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", static_cast<bool (Gradient::*)(Gradient*)>(&Gradient::Equals), MethodAttr::Public) \
    M("GetHashCode", &Gradient::GetHashCode, MethodAttr::Public | MethodAttr::Virtual)
class Gradient : public vexrt::Object
{
    VX_CLASS(Gradient, vexrt::Object, "VexalEngine", "Gradient", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor() { m_Ptr = icalls::Gradient_Init(); }
    void Finalize() override;
    // The engine clamps the time into [0, 1].
    Color Evaluate(float time)
    {
        Color color{};
        icalls::Gradient_Evaluate_Injected(this, time, reinterpret_cast<ColorRGBAf*>(&color));
        return color;
    }
    GradientColorKeyArray* get_colorKeys() { return reinterpret_cast<GradientColorKeyArray*>(icalls::Gradient_get_colorKeys(this)); }
    void set_colorKeys(GradientColorKeyArray* keys) { icalls::Gradient_set_colorKeys(this, reinterpret_cast<ScriptingArrayPtr>(keys)); }
    GradientAlphaKeyArray* get_alphaKeys() { return reinterpret_cast<GradientAlphaKeyArray*>(icalls::Gradient_get_alphaKeys(this)); }
    void set_alphaKeys(GradientAlphaKeyArray* keys) { icalls::Gradient_set_alphaKeys(this, reinterpret_cast<ScriptingArrayPtr>(keys)); }
    GradientMode get_mode() { return GradientMode(icalls::Gradient_get_mode(this)); }
    void set_mode(GradientMode value) { icalls::Gradient_set_mode(this, int32_t(value)); }
    // Only a gradient of this very class compares; then by content.
    bool Equals(vexrt::Object* other) override;
    // The same gradient or the same engine gradient, else the engine compares their keys and mode.
    bool Equals(Gradient* other);
    // From the engine gradient's address: equal gradients in general hash apart.
    int32_t GetHashCode() override;
};
} // namespace VexalEngine
