// Data-only attributes that tools read: text-area line counts and tooltips of fields, and the
// API compatibility level an assembly was built against.
#pragma once
#include "Host/ManagedRuntime/CoreLib/CoreTypes.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"

namespace VexalEngine
{
#define VX_MEMBERS_TextAreaAttribute(F, S, M, X) \
    F(int32_t, minLines, vexrt::FieldAttr::Public | vexrt::FieldAttr::InitOnly) \
    F(int32_t, maxLines, vexrt::FieldAttr::Public | vexrt::FieldAttr::InitOnly) \
    M(".ctor", &TextAreaAttribute::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
class TextAreaAttribute : public vexrt::Attribute
{
    VX_CLASS(TextAreaAttribute, vexrt::Attribute, "VexalEngine", "TextAreaAttribute", "VexalEngine.CoreModule.dll", vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    void Ctor(int32_t min, int32_t max)
    {
        minLines = min;
        maxLines = max;
    }
};

#define VX_MEMBERS_TooltipAttribute(F, S, M, X) \
    F(vexrt::String*, tooltip, vexrt::FieldAttr::Public | vexrt::FieldAttr::InitOnly) \
    M(".ctor", &TooltipAttribute::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
class TooltipAttribute : public vexrt::Attribute
{
    VX_CLASS(TooltipAttribute, vexrt::Attribute, "VexalEngine", "TooltipAttribute", "VexalEngine.CoreModule.dll", vexrt::TypeAttr::Public)
    void Ctor(vexrt::String* text) { tooltip = text; }
};

#define VX_MEMBERS_ApiCompatibilityVersionAttribute(F, S, M, X) \
    F(vexrt::String*, version, vexrt::FieldAttr::Public | vexrt::FieldAttr::InitOnly) \
    M(".ctor", &ApiCompatibilityVersionAttribute::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
class ApiCompatibilityVersionAttribute : public vexrt::Attribute
{
    VX_CLASS(ApiCompatibilityVersionAttribute, vexrt::Attribute, "VexalEngine.Internal", "ApiCompatibilityVersionAttribute", "VexalEngine.CoreModule.dll",
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    void Ctor(vexrt::String* text) { version = text; }
};

} // namespace VexalEngine
