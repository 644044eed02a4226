// Member aliases (a field, property or method presented under another name, answering every
// other query from the member it wraps) and the helpers that test, unwrap, name and describe
// members.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Serializer/Utilities/SerializerImage.h"

namespace Parvex::Serialization
{
using vexrt::ArrayOf;
using vexrt::Object;
using vexrt::String;

// Between the prefix and the member's own name; member discovery builds its names with it.
inline constexpr const char kDefaultAliasSeparator[] = "+";

// The aliases share the wrapped member's record, so every query the record answers (type,
// declaring type, flags, values, invocation) is the wrapped member's; only the name differs.
#define VX_MEMBERS_FieldAlias(F, S, M, X) \
    F(vexrt::RuntimeFieldInfo*, AliasedField, vexrt::FieldAttr::Private) \
    F(String*, m_AliasName, vexrt::FieldAttr::Private)
class FieldAlias : public vexrt::RuntimeFieldInfo
{
    VX_CLASS(FieldAlias, vexrt::RuntimeFieldInfo, "Parvex.Serialization", "FieldAlias", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    static FieldAlias* Create(vexrt::RuntimeFieldInfo* field, String* prefix, String* separator = nullptr);
    String* get_Name() override { return m_AliasName; }
    ArrayOf<Object*>* GetCustomAttributes(vexrt::Class* attributeType, bool inherit) override;
};

#define VX_MEMBERS_PropertyAlias(F, S, M, X) \
    F(vexrt::RuntimePropertyInfo*, AliasedProperty, vexrt::FieldAttr::Private)
class PropertyAlias : public vexrt::RuntimePropertyInfo
{
    VX_CLASS(PropertyAlias, vexrt::RuntimePropertyInfo, "Parvex.Serialization", "PropertyAlias", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    static PropertyAlias* Create(vexrt::RuntimePropertyInfo* property, String* prefix, String* separator = nullptr);
    ArrayOf<Object*>* GetCustomAttributes(vexrt::Class* attributeType, bool inherit) override;
};

#define VX_MEMBERS_MethodAlias(F, S, M, X) \
    F(vexrt::RuntimeMethodInfo*, AliasedMethod, vexrt::FieldAttr::Private) \
    F(String*, m_AliasName, vexrt::FieldAttr::Private)
class MethodAlias : public vexrt::RuntimeMethodInfo
{
    VX_CLASS(MethodAlias, vexrt::RuntimeMethodInfo, "Parvex.Serialization", "MethodAlias", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    static MethodAlias* Create(vexrt::RuntimeMethodInfo* method, String* prefix, String* separator = nullptr);
    String* get_Name() override { return m_AliasName; }
    ArrayOf<Object*>* GetCustomAttributes(vexrt::Class* attributeType, bool inherit) override;
};

struct MemberHelpers
{
    static bool IsAlias(vexrt::MemberInfo* member);
    // One level only; a non-alias is returned as it is, or refused when it must be an alias.
    static vexrt::MemberInfo* Unalias(vexrt::MemberInfo* member, bool mustBeAlias = false);
    static String* DisplayName(vexrt::MemberInfo* member);
    // A field, property, method or type object; anything else is not supported.
    static bool IsStaticMember(Object* member);
};

struct FieldHelpers
{
    static bool IsAlias(vexrt::RuntimeFieldInfo* field);
    static vexrt::RuntimeFieldInfo* Unalias(vexrt::RuntimeFieldInfo* field, bool mustBeAlias = false); // the innermost
};

struct PropertyHelpers
{
    static bool IsAlias(vexrt::RuntimePropertyInfo* property);
    static vexrt::RuntimePropertyInfo* Unalias(vexrt::RuntimePropertyInfo* property, bool mustBeAlias = false);
    // Index parameters come from the accessors: the getter's, or the setter's but its value.
    static int32_t IndexParameterCount(vexrt::RuntimePropertyInfo* property);
};

struct MethodHelpers
{
    static bool IsAlias(vexrt::RuntimeMethodInfo* method);
    static vexrt::RuntimeMethodInfo* Unalias(vexrt::RuntimeMethodInfo* method, bool mustBeAlias = false);
    static String* Signature(vexrt::RuntimeMethodInfo* method, String* extensionPrefix);
    static String* Signature(vexrt::RuntimeMethodInfo* method);
    static String* ParameterList(vexrt::RuntimeMethodInfo* method);
    static bool IsExtension(vexrt::RuntimeMethodInfo* method);
};

struct AttributeHelpers
{
    // A member, type object or assembly; any failure gives an empty array.
    static ArrayOf<Object*>* AttributesOf(Object* provider, bool inherit = false);
};

struct TextHelpers
{
    static bool IsBlank(const String* text);
    static String* CapitalizeAfterUnderscore(const String* text);
};

struct PathHelpers
{
    static bool ContainsDirectory(String* parent, String* sub);
};

} // namespace Parvex::Serialization
