// Attributes on script fields and engine API members that tools read from attribute data:
// designed numeric ranges, inspector headings and hiding, and documentation and effect marks.
#pragma once
#include "Host/ManagedRuntime/CoreLib/CoreTypes.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/Object.h"

namespace VexalEngine
{
#define VX_MEMBERS_PropertyAttribute(F, S, M, X) M(".ctor", &PropertyAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class PropertyAttribute : public vexrt::Attribute
{
    VX_CLASS(PropertyAttribute, vexrt::Attribute, "VexalEngine", "PropertyAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Abstract)
    void Ctor() {}
};

#define VX_MEMBERS_RangeAttribute(F, S, M, X) \
    F(float, min, FieldAttr::Public | FieldAttr::InitOnly) \
    F(float, max, FieldAttr::Public | FieldAttr::InitOnly) \
    M(".ctor", &RangeAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class RangeAttribute : public PropertyAttribute
{
    VX_CLASS(RangeAttribute, PropertyAttribute, "VexalEngine", "RangeAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor(float lower, float upper)
    {
        PropertyAttribute::Ctor();
        min = lower;
        max = upper;
    }
};

#define VX_MEMBERS_HeaderAttribute(F, S, M, X) \
    F(vexrt::String*, header, FieldAttr::Public | FieldAttr::InitOnly) \
    M(".ctor", &HeaderAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class HeaderAttribute : public PropertyAttribute
{
    VX_CLASS(HeaderAttribute, PropertyAttribute, "VexalEngine", "HeaderAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor(vexrt::String* text)
    {
        PropertyAttribute::Ctor();
        header = text;
    }
};

// Marks that act only by being present.
#define VX_MEMBERS_HideInInspector(F, S, M, X) M(".ctor", &HideInInspector::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class HideInInspector : public vexrt::Attribute
{
    VX_CLASS(HideInInspector, vexrt::Attribute, "VexalEngine", "HideInInspector", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor() {}
};

#define VX_MEMBERS_PostEffectMarkerAttribute(F, S, M, X) M(".ctor", &PostEffectMarkerAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class PostEffectMarkerAttribute : public vexrt::Attribute
{
    VX_CLASS(PostEffectMarkerAttribute, vexrt::Attribute, "VexalEngine", "PostEffectMarkerAttribute", "VexalEngine.CoreModule.dll",
             TypeAttr::Public | TypeAttr::Sealed)
    void Ctor() {}
};

#define VX_MEMBERS_ExcludeFromDocsAttribute(F, S, M, X) M(".ctor", &ExcludeFromDocsAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class ExcludeFromDocsAttribute : public vexrt::Attribute
{
    VX_CLASS(ExcludeFromDocsAttribute, vexrt::Attribute, "VexalEngine.Internal", "ExcludeFromDocsAttribute", "VexalEngine.CoreModule.dll",
             TypeAttr::Public | TypeAttr::Sealed)
    void Ctor() {}
};

#define VX_MEMBERS_DefaultValueAttribute(F, S, M, X) \
    F(vexrt::Object*, DefaultValue, FieldAttr::Private) \
    M(".ctor", &DefaultValueAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_Value", &DefaultValueAttribute::get_Value, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Equals", &DefaultValueAttribute::Equals, MethodAttr::Public | MethodAttr::Virtual) \
    M("GetHashCode", &DefaultValueAttribute::GetHashCode, MethodAttr::Public | MethodAttr::Virtual)
class DefaultValueAttribute : public vexrt::Attribute
{
    VX_CLASS(DefaultValueAttribute, vexrt::Attribute, "VexalEngine.Internal", "DefaultValueAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor(vexrt::String* value) { DefaultValue = value; }
    vexrt::Object* get_Value() { return DefaultValue; }
    bool Equals(vexrt::Object* other) override;
    int32_t GetHashCode() override;
};

} // namespace VexalEngine
