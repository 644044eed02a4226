// A 32-bit identifier made from a property's name (the CRC-32 of its UTF-8 bytes): a cheap key
// for animated and bound properties.
#pragma once
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"

namespace VexalEngine
{
#define VX_MEMBERS_PropertyName(F, S, M, X) \
    F(int32_t, id, FieldAttr::Assembly) \
    M("op_Implicit", static_cast<PropertyName (*)(vexrt::String*)>(&PropertyName::op_Implicit), MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Implicit", static_cast<PropertyName (*)(int32_t)>(&PropertyName::op_Implicit), MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Equality", &PropertyName::op_Equality, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Inequality", &PropertyName::op_Inequality, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetHashCode", &PropertyName::GetHashCode, MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", static_cast<bool (PropertyName::*)(vexrt::Object*) const>(&PropertyName::Equals), MethodAttr::Public | MethodAttr::Virtual) \
    M("ToString", &PropertyName::ToString, MethodAttr::Public | MethodAttr::Virtual)
struct PropertyName
{
    VX_STRUCT(PropertyName, "VexalEngine", "PropertyName", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static PropertyName op_Implicit(vexrt::String* name);
    static PropertyName op_Implicit(int32_t value) { return PropertyName{value}; }
    static bool op_Equality(PropertyName a, PropertyName b) { return a.id == b.id; }
    static bool op_Inequality(PropertyName a, PropertyName b) { return a.id != b.id; }
    int32_t GetHashCode() const { return id; }
    // Only a boxed PropertyName of the same id; a boxed integer of that id is not one.
    bool Equals(vexrt::Object* other) const;
    bool Equals(PropertyName other) const { return id == other.id; }
    vexrt::String* ToString() const;
};
static_assert(sizeof(PropertyName) == 4, "the engine fills the 32-bit id");
} // namespace VexalEngine

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(PropertyNameUtils_PropertyNameFromString_Injected,
                 "VexalEngine.PropertyNameUtils::PropertyNameFromString_Injected(System.String,VexalEngine.PropertyName&)",
                 void (*)(ScriptingStringPtr, int32_t*));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_PropertyNameUtils(F, S, M, X) \
    M("PropertyNameFromString", &PropertyNameUtils::PropertyNameFromString, MethodAttr::Public)
class PropertyNameUtils : public vexrt::Object
{
    VX_CLASS(PropertyNameUtils, vexrt::Object, "VexalEngine", "PropertyNameUtils", "VexalEngine.CoreModule.dll", TypeAttr::NotPublic)
    // A null name has id 0.
    static PropertyName PropertyNameFromString(vexrt::String* name)
    {
        PropertyName result{};
        icalls::PropertyNameUtils_PropertyNameFromString_Injected(ToScripting(name), &result.id);
        return result;
    }
};

inline PropertyName PropertyName::op_Implicit(vexrt::String* name) { return PropertyNameUtils::PropertyNameFromString(name); }
} // namespace VexalEngine
