// A 32-bit mask of layers (bit n for layer n), with the project's layer-name lookup.
#pragma once
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(LayerMask_NameToLayer, "VexalEngine.LayerMask::NameToLayer(System.String)", int32_t (*)(ScriptingStringPtr));
VX_MANAGED_ICALL(SortingLayer_GetLayerValueFromID, "VexalEngine.SortingLayer::GetLayerValueFromID(System.Int32)", int32_t (*)(int32_t));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_LayerMask(F, S, M, X) \
    F(int32_t, m_Mask, FieldAttr::Private) \
    M("op_Implicit", static_cast<int32_t (*)(LayerMask)>(&LayerMask::op_Implicit), MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Implicit", static_cast<LayerMask (*)(int32_t)>(&LayerMask::op_Implicit), MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_value", &LayerMask::get_value, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_value", &LayerMask::set_value, MethodAttr::Public | MethodAttr::SpecialName) \
    M("NameToLayer", &LayerMask::NameToLayer, MethodAttr::Public)
struct LayerMask
{
    VX_STRUCT(LayerMask, "VexalEngine", "LayerMask", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static int32_t op_Implicit(LayerMask mask) { return mask.m_Mask; }
    static LayerMask op_Implicit(int32_t value) { return LayerMask{value}; }
    int32_t get_value() const { return m_Mask; }
    void set_value(int32_t value) { m_Mask = value; }
    // -1 for a name no layer of the project has.
    static int32_t NameToLayer(vexrt::String* layerName) { return icalls::LayerMask_NameToLayer(ToScripting(layerName)); }
};
static_assert(sizeof(LayerMask) == 4, "the engine's 32-bit mask");

// The sorting layers' ordering values, by layer identifier.
#define VX_MEMBERS_SortingLayer(F, S, M, X) M("GetLayerValueFromID", &SortingLayer::GetLayerValueFromID, MethodAttr::Public)
class SortingLayer : public vexrt::Object
{
    VX_CLASS(SortingLayer, vexrt::Object, "VexalEngine", "SortingLayer", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    // The position in the list less the default layer's; 0 for an identifier that names no layer.
    static int32_t GetLayerValueFromID(int32_t id) { return icalls::SortingLayer_GetLayerValueFromID(id); }
};
} // namespace VexalEngine
