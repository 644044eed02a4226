// Which members of a type are stored, and whether types without the serializable marker may be:
// the policy interface, the one configurable policy class and the three built-in policies.
#pragma once
#include <atomic>
#include <string>
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Serializer/Utilities/SerializerImage.h"

namespace Parvex::Serialization
{

// The serializer's own request to store a field or an auto property.
#define VX_MEMBERS_IncludeMarker(F, S, M, X) M(".ctor", &IncludeMarker::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
class IncludeMarker : public vexrt::Attribute
{
    VX_CLASS(IncludeMarker, vexrt::Attribute, "Parvex.Serialization", "IncludeMarker", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    void Ctor() {}
};

// Marks a nested private type generated for the code around it (closures, iterators): all its
// fields are state and are stored.
#define VX_MEMBERS_GeneratedTypeMarker(F, S, M, X) \
    M(".ctor", &GeneratedTypeMarker::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
class GeneratedTypeMarker : public vexrt::Attribute
{
    VX_CLASS(GeneratedTypeMarker, vexrt::Attribute, "Parvex.Serialization", "GeneratedTypeMarker", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    void Ctor() {}
};

struct ISerializationPolicyTable
{
    vexrt::String* (*get_Id)(vexrt::Object* self);
    bool (*get_AllowNonSerializableTypes)(vexrt::Object* self);
    bool (*ShouldSerializeMember)(vexrt::Object* self, vexrt::MemberInfo* member);
};
#define VX_MEMBERS_ISerializationPolicy(F, S, M, X) \
    M("get_Id", &ISerializationPolicy::get_Id, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract) \
    M("get_AllowNonSerializableTypes", &ISerializationPolicy::get_AllowNonSerializableTypes, \
      vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract) \
    M("ShouldSerializeMember", &ISerializationPolicy::ShouldSerializeMember, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract)
struct ISerializationPolicy
{
    using VTable = ISerializationPolicyTable;
    VX_INTERFACE(ISerializationPolicy, "Parvex.Serialization", "ISerializationPolicy", kSerializerImage)
    static vexrt::String* get_Id(vexrt::Object* self) { return TableOf(self)->get_Id(self); }
    static bool get_AllowNonSerializableTypes(vexrt::Object* self) { return TableOf(self)->get_AllowNonSerializableTypes(self); }
    static bool ShouldSerializeMember(vexrt::Object* self, vexrt::MemberInfo* m) { return TableOf(self)->ShouldSerializeMember(self, m); }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o) { return static_cast<T*>(o)->get_Id(); },
                                         [](vexrt::Object* o) { return static_cast<T*>(o)->get_AllowNonSerializableTypes(); },
                                         [](vexrt::Object* o, vexrt::MemberInfo* m) { return static_cast<T*>(o)->ShouldSerializeMember(m); }};
};

using MemberTest = vexrt::Func<bool(vexrt::MemberInfo*)>;

#define VX_MEMBERS_CustomSerializationPolicy(F, S, M, X) \
    F(vexrt::String*, m_Id, vexrt::FieldAttr::Private) \
    F(bool, m_AllowNonSerializableTypes, vexrt::FieldAttr::Private) \
    F(MemberTest*, m_MemberTest, vexrt::FieldAttr::Private) \
    X(vexrt::Implements<ISerializationPolicy>)
class CustomSerializationPolicy : public vexrt::Object
{
    VX_CLASS(CustomSerializationPolicy, vexrt::Object, "Parvex.Serialization", "CustomSerializationPolicy", kSerializerImage,
             vexrt::TypeAttr::Public)
    // A null id or test: ArgumentNullException naming the id first.
    static CustomSerializationPolicy* Create(vexrt::String* id, bool allowNonSerializableTypes, MemberTest* memberTest);
    vexrt::String* get_Id() const { return m_Id; }
    bool get_AllowNonSerializableTypes() const { return m_AllowNonSerializableTypes; }
    bool ShouldSerializeMember(vexrt::MemberInfo* member) { return m_MemberTest->Invoke(member); }
};

#define VX_MEMBERS_SerializationPolicies(F, S, M, X) \
    S(CustomSerializationPolicy*, s_AllFields, vexrt::FieldAttr::Private) \
    S(CustomSerializationPolicy*, s_EngineRules, vexrt::FieldAttr::Private) \
    S(CustomSerializationPolicy*, s_MarkedOnly, vexrt::FieldAttr::Private)
class SerializationPolicies : public vexrt::Object
{
    VX_CLASS(SerializationPolicies, vexrt::Object, "Parvex.Serialization", "SerializationPolicies", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed | vexrt::TypeAttr::Abstract)
    // Every field, public or not, unless excluded; no properties.
    static CustomSerializationPolicy* AllFields() { return MadeOr(s_AllFields, &MakeAllFields); }
    // The engine's rules: public fields, marked fields and auto properties; the default.
    static CustomSerializationPolicy* EngineRules() { return MadeOr(s_EngineRules, &MakeEngineRules); }
    // Only what is marked.
    static CustomSerializationPolicy* MarkedOnly() { return MadeOr(s_MarkedOnly, &MakeMarkedOnly); }
    static CustomSerializationPolicy* MakeAllFields();
    static CustomSerializationPolicy* MakeEngineRules();
    static CustomSerializationPolicy* MakeMarkedOnly();
    // Each policy is made once: every value read compares its policy with these, so a made one
    // is only loaded.
    static CustomSerializationPolicy* MadeOr(CustomSerializationPolicy*& slot, CustomSerializationPolicy* (*make)())
    {
        if (auto* made = std::atomic_ref<CustomSerializationPolicy*>(slot).load(std::memory_order_acquire))
            return made;
        return make();
    }

    // Stored in a field the compiler made for it (named by BackingFieldName).
    static bool IsAutoProperty(vexrt::RuntimePropertyInfo* property, bool allowVirtual);
    static std::string BackingFieldName(const std::string& propertyName) { return "_" + propertyName + "_BackingField"; }
};

} // namespace Parvex::Serialization
