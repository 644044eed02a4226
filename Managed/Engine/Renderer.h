// Renderers' material slot, enabling and sorting; the active scene's fog; and the two
// reflection-probe notifications the engine raises into scripts.
#pragma once
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Engine/Component.h"
#include "Managed/Engine/Cubemap.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/UnboundInternalCalls.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Renderer_GetMaterial, "VexalEngine.Renderer::GetMaterial()", ScriptingObjectPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Renderer_GetSharedMaterial, "VexalEngine.Renderer::GetSharedMaterial()", ScriptingObjectPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Renderer_SetMaterial, "VexalEngine.Renderer::SetMaterial(VexalEngine.Material)", void (*)(ScriptingObjectPtr, ScriptingObjectPtr));
VX_MANAGED_ICALL(Renderer_set_enabled, "VexalEngine.Renderer::set_enabled(System.Boolean)", void (*)(ScriptingObjectPtr, ScriptingBool));
VX_MANAGED_ICALL(Renderer_get_sortingLayerID, "VexalEngine.Renderer::get_sortingLayerID()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Renderer_get_sortingOrder, "VexalEngine.Renderer::get_sortingOrder()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Renderer_set_sortingOrder, "VexalEngine.Renderer::set_sortingOrder(System.Int32)", void (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(RenderSettings_get_fog, "VexalEngine.RenderSettings::get_fog()", ScriptingBool (*)());
VX_MANAGED_ICALL(RenderSettings_get_fogStartDistance, "VexalEngine.RenderSettings::get_fogStartDistance()", float (*)());
VX_MANAGED_ICALL(RenderSettings_get_fogEndDistance, "VexalEngine.RenderSettings::get_fogEndDistance()", float (*)());
VX_MANAGED_ICALL(RenderSettings_get_fogMode, "VexalEngine.RenderSettings::get_fogMode()", int32_t (*)());
VX_MANAGED_ICALL(RenderSettings_get_fogDensity, "VexalEngine.RenderSettings::get_fogDensity()", float (*)());
VX_MANAGED_ICALL(RenderSettings_get_fogColor_Injected, "VexalEngine.RenderSettings::get_fogColor_Injected(VexalEngine.Color&)", void (*)(ColorRGBAf*));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_Renderer(F, S, M, X) \
    M("get_material", &Renderer::get_material, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_material", &Renderer::set_material, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_sharedMaterial", &Renderer::get_sharedMaterial, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_sharedMaterial", &Renderer::set_sharedMaterial, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_enabled", &Renderer::set_enabled, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_sortingLayerID", &Renderer::get_sortingLayerID, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_sortingOrder", &Renderer::get_sortingOrder, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_sortingOrder", &Renderer::set_sortingOrder, MethodAttr::Public | MethodAttr::SpecialName)
class Renderer : public Component
{
    VX_CLASS(Renderer, Component, "VexalEngine", "Renderer", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    // The renderer's own copy of its first material, made from the shared one on first use.
    Material* get_material() { return static_cast<Material*>(FromScripting(icalls::Renderer_GetMaterial(this))); }
    void set_material(Material* value) { icalls::Renderer_SetMaterial(this, ToScripting(value)); }
    Material* get_sharedMaterial() { return static_cast<Material*>(FromScripting(icalls::Renderer_GetSharedMaterial(this))); }
    void set_sharedMaterial(Material* value) { icalls::Renderer_SetMaterial(this, ToScripting(value)); }
    void set_enabled(bool value) { icalls::Renderer_set_enabled(this, value ? 1 : 0); }
    int32_t get_sortingLayerID() { return icalls::Renderer_get_sortingLayerID(this); }
    int32_t get_sortingOrder() { return icalls::Renderer_get_sortingOrder(this); }
    void set_sortingOrder(int32_t value) { icalls::Renderer_set_sortingOrder(this, value); }
};

#define VX_MEMBERS_RenderSettings(F, S, M, X) \
    M("get_fog", &RenderSettings::get_fog, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_fogStartDistance", &RenderSettings::get_fogStartDistance, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_fogEndDistance", &RenderSettings::get_fogEndDistance, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_fogMode", &RenderSettings::get_fogMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_fogDensity", &RenderSettings::get_fogDensity, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_fogColor", &RenderSettings::get_fogColor, MethodAttr::Public | MethodAttr::SpecialName)
class RenderSettings : public Object
{
    VX_CLASS(RenderSettings, Object, "VexalEngine", "RenderSettings", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    static bool get_fog() { return icalls::RenderSettings_get_fog() != 0; }
    static float get_fogStartDistance() { return icalls::RenderSettings_get_fogStartDistance(); }
    static float get_fogEndDistance() { return icalls::RenderSettings_get_fogEndDistance(); }
    static int32_t get_fogMode() { return icalls::RenderSettings_get_fogMode(); }
    static float get_fogDensity() { return icalls::RenderSettings_get_fogDensity(); }
    static Color get_fogColor()
    {
        Color color{};
        icalls::RenderSettings_get_fogColor_Injected(reinterpret_cast<ColorRGBAf*>(&color));
        return color;
    }
};

class ReflectionProbe;
using ReflectionProbeChangedHandler = vexrt::Action<ReflectionProbe*, int32_t>;
using DefaultReflectionSetHandler = vexrt::Action<Cubemap*>;
// The engine tells scripts of probe changes and of a new default reflection by name; nothing
// here subscribes, so the handlers stay null until scripts set them.
#define VX_MEMBERS_ReflectionProbe(F, S, M, X) \
    S(ReflectionProbeChangedHandler*, reflectionProbeChanged, FieldAttr::Private) \
    S(DefaultReflectionSetHandler*, defaultReflectionSet, FieldAttr::Private) \
    M("CallReflectionProbeEvent", &ReflectionProbe::CallReflectionProbeEvent, MethodAttr::Private) \
    M("CallSetDefaultReflection", &ReflectionProbe::CallSetDefaultReflection, MethodAttr::Private)
class ReflectionProbe : public Behaviour
{
    VX_CLASS(ReflectionProbe, Behaviour, "VexalEngine", "ReflectionProbe", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    static void CallReflectionProbeEvent(ReflectionProbe* probe, int32_t probeEvent)
    {
        if (ReflectionProbeChangedHandler* handler = reflectionProbeChanged)
            handler->Invoke(probe, probeEvent);
    }
    static void CallSetDefaultReflection(Cubemap* defaultReflectionCubemap)
    {
        if (DefaultReflectionSetHandler* handler = defaultReflectionSet)
            handler->Invoke(defaultReflectionCubemap);
    }
};
} // namespace VexalEngine
