#include "Managed/Serializer/Utilities/MemberAliases.h"
#include "Host/ManagedRuntime/CoreLib/Char.h"
#include "Host/ManagedRuntime/CoreLib/FileSystem.h"
#include "Host/ManagedRuntime/CoreLib/StringBuilder.h"
#include "Managed/Serializer/Utilities/TypeQueries.h"

namespace Parvex::Serialization
{
using namespace vexrt;

namespace
{
constexpr const char* kExtensionPrefix = "this ";

String* AliasName(MemberInfo* member, String* prefix, String* separator)
{
    if (!member)
        RaiseNullReference();
    return String::Concat(prefix, separator ? separator : NewStringUTF8(kDefaultAliasSeparator), member->get_Name());
}

[[noreturn]] void RaiseNotAnAlias(MemberInfo* member)
{
    RaiseArgument("The member " + Utf8(MemberHelpers::DisplayName(member)) + " is not an alias.");
}

template <class Alias, class Member>
bool IsExactly(Member* member)
{
    return member && member->GetClass() == ClassOf<Alias>();
}

bool IsKind(MemberInfo* member, Class* kind) { return member && IsSubclassOf(member->GetClass(), kind); }
} // namespace

// ---- Aliases ----
FieldAlias* FieldAlias::Create(RuntimeFieldInfo* field, String* prefix, String* separator)
{
    String* name = AliasName(field, prefix, separator);
    auto* alias = New<FieldAlias>();
    alias->m_Field = field->m_Field;
    alias->AliasedField = field;
    alias->m_AliasName = name;
    return alias;
}

ArrayOf<Object*>* FieldAlias::GetCustomAttributes(Class* attributeType, bool inherit)
{
    return AliasedField->GetCustomAttributes(attributeType, inherit);
}

PropertyAlias* PropertyAlias::Create(RuntimePropertyInfo* property, String* prefix, String* separator)
{
    String* name = AliasName(property, prefix, separator);
    auto* alias = New<PropertyAlias>();
    alias->m_Name = name;
    alias->m_Getter = property->m_Getter;
    alias->m_Setter = property->m_Setter;
    alias->m_Declaring = property->m_Declaring;
    alias->AliasedProperty = property;
    return alias;
}

ArrayOf<Object*>* PropertyAlias::GetCustomAttributes(Class* attributeType, bool inherit)
{
    return AliasedProperty->GetCustomAttributes(attributeType, inherit);
}

MethodAlias* MethodAlias::Create(RuntimeMethodInfo* method, String* prefix, String* separator)
{
    String* name = AliasName(method, prefix, separator);
    auto* alias = New<MethodAlias>();
    alias->m_Method = method->m_Method;
    alias->AliasedMethod = method;
    alias->m_AliasName = name;
    return alias;
}

ArrayOf<Object*>* MethodAlias::GetCustomAttributes(Class* attributeType, bool inherit)
{
    return AliasedMethod->GetCustomAttributes(attributeType, inherit);
}

// ---- Alias tests and unwrapping ----
bool FieldHelpers::IsAlias(RuntimeFieldInfo* field) { return IsExactly<FieldAlias>(field); }
bool PropertyHelpers::IsAlias(RuntimePropertyInfo* property) { return IsExactly<PropertyAlias>(property); }
bool MethodHelpers::IsAlias(RuntimeMethodInfo* method) { return IsExactly<MethodAlias>(method); }
bool MemberHelpers::IsAlias(MemberInfo* member)
{
    return IsExactly<FieldAlias>(member) || IsExactly<PropertyAlias>(member) || IsExactly<MethodAlias>(member);
}

namespace
{
// Follows aliases of one kind down to the first member that is not one.
template <class Alias, class Member, Member* Alias::*Inner>
Member* Innermost(Member* member, bool mustBeAlias)
{
    if (!IsExactly<Alias>(member))
    {
        if (mustBeAlias)
            RaiseNotAnAlias(member);
        return member;
    }
    Member* inner = static_cast<Alias*>(member)->*Inner;
    while (IsExactly<Alias>(inner))
        inner = static_cast<Alias*>(inner)->*Inner;
    return inner;
}
} // namespace

RuntimeFieldInfo* FieldHelpers::Unalias(RuntimeFieldInfo* field, bool mustBeAlias)
{
    return Innermost<FieldAlias, RuntimeFieldInfo, &FieldAlias::AliasedField>(field, mustBeAlias);
}

RuntimePropertyInfo* PropertyHelpers::Unalias(RuntimePropertyInfo* property, bool mustBeAlias)
{
    return Innermost<PropertyAlias, RuntimePropertyInfo, &PropertyAlias::AliasedProperty>(property, mustBeAlias);
}

RuntimeMethodInfo* MethodHelpers::Unalias(RuntimeMethodInfo* method, bool mustBeAlias)
{
    return Innermost<MethodAlias, RuntimeMethodInfo, &MethodAlias::AliasedMethod>(method, mustBeAlias);
}

MemberInfo* MemberHelpers::Unalias(MemberInfo* member, bool mustBeAlias)
{
    if (IsExactly<FieldAlias>(member))
        return static_cast<FieldAlias*>(member)->AliasedField;
    if (IsExactly<PropertyAlias>(member))
        return static_cast<PropertyAlias*>(member)->AliasedProperty;
    if (IsExactly<MethodAlias>(member))
        return static_cast<MethodAlias*>(member)->AliasedMethod;
    if (mustBeAlias)
        RaiseNotAnAlias(member);
    return member;
}

int32_t PropertyHelpers::IndexParameterCount(RuntimePropertyInfo* property)
{
    if (const MethodInfo* get = property->Getter())
        return get->paramCount;
    if (const MethodInfo* set = property->Setter())
        return set->paramCount > 0 ? set->paramCount - 1 : 0;
    return 0;
}

// ---- Names and signatures ----
String* MemberHelpers::DisplayName(MemberInfo* member)
{
    if (!member)
        RaiseNullReference();
    String* text = IsKind(member, ClassOf<RuntimeMethodInfo>()) ? MethodHelpers::Signature(static_cast<RuntimeMethodInfo*>(member))
                                                                : member->get_Name();
    return TextHelpers::CapitalizeAfterUnderscore(text);
}

String* MethodHelpers::Signature(RuntimeMethodInfo* method, String* extensionPrefix)
{
    auto* sb = StringBuilder::Create();
    if (IsExtension(method))
        sb->Append(extensionPrefix);
    sb->Append(method->get_Name());
    sb->Append(u'(');
    sb->Append(ParameterList(method));
    sb->Append(u')');
    return sb->ToString();
}

String* MethodHelpers::Signature(RuntimeMethodInfo* method) { return Signature(method, NewStringUTF8(kExtensionPrefix)); }

String* MethodHelpers::ParameterList(RuntimeMethodInfo* method)
{
    const MethodInfo* m = method->Record();
    auto* sb = StringBuilder::Create();
    // The runtime keeps no parameter names: each is named by its position.
    for (uint16_t i = IsExtension(method) ? 1 : 0, first = i; i < m->paramCount; ++i)
    {
        if (i != first)
            sb->AppendUTF8(", ");
        const TypeRef& p = m->params[i];
        sb->Append(TypeHelpers::DisplayName(p.byRef ? ByRefClassOf(p.klass) : p.klass));
        sb->Append(u' ');
        sb->AppendUTF8("arg");
        sb->Append(FormatArg(int32_t(i)));
    }
    return sb->ToString();
}

bool MethodHelpers::IsExtension(RuntimeMethodInfo* method)
{
    Class* declaring = method->DeclaringType();
    return declaring && Type::IsSealed(declaring) && !Type::IsGenericType(declaring) && !declaring->declaringType &&
           HasAttribute(method->Record(), ClassOf<ExtensionAttribute>());
}

bool MemberHelpers::IsStaticMember(Object* member)
{
    if (!member)
        RaiseNullReference();
    Class* k = member->GetClass();
    if (IsSubclassOf(k, ClassOf<RuntimeFieldInfo>()))
        return static_cast<RuntimeFieldInfo*>(member)->IsStatic();
    if (IsSubclassOf(k, ClassOf<RuntimePropertyInfo>()))
    {
        auto* p = static_cast<RuntimePropertyInfo*>(member);
        const MethodInfo* accessor = p->CanRead() ? p->Getter() : p->Setter();
        return accessor && accessor->IsStatic();
    }
    if (IsSubclassOf(k, ClassOf<RuntimeMethodInfo>()))
        return static_cast<RuntimeMethodInfo*>(member)->IsStatic();
    if (Class* type = ClassFromTypeObject(member))
        return Type::IsSealed(type) && type->IsAbstract();
    std::string declaring = "?", name = "?";
    if (IsSubclassOf(k, ClassOf<MemberInfo>()))
    {
        auto* m = static_cast<MemberInfo*>(member);
        declaring = m->DeclaringType() ? Utf8(Type::FullName(m->DeclaringType())) : "";
        name = Utf8(m->get_Name());
    }
    RaiseNotSupported("Unable to determine whether " + declaring + "." + name + " is static: it is a " + Utf8(Type::FullName(k)) +
                      ", and only fields, properties, methods and types are supported.");
}

// ---- Attributes, texts and paths ----
ArrayOf<Object*>* AttributeHelpers::AttributesOf(Object* provider, bool inherit)
{
    try
    {
        return ProviderAttributes(provider, nullptr, inherit);
    }
    catch (...)
    {
        return ArrayOf<Object*>::New(0);
    }
}

bool TextHelpers::IsBlank(const String* text)
{
    if (!text)
        return true;
    for (int32_t i = 0; i < text->Length(); ++i)
        if (!Char::IsWhiteSpace(text->Chars()[i]))
            return false;
    return true;
}

String* TextHelpers::CapitalizeAfterUnderscore(const String* text)
{
    if (!text)
        RaiseNullReference();
    auto* sb = StringBuilder::Create(text->Length());
    const char16_t* c = text->Chars();
    for (int32_t i = 0, n = text->Length(); i < n; ++i)
    {
        if (c[i] == u'_' && i + 1 < n)
        {
            ++i;
            sb->Append(Char::IsLower(c[i]) ? Char::ToUpperInvariant(c[i]) : c[i]);
        }
        else
            sb->Append(c[i]);
    }
    return sb->ToString();
}

namespace
{
String* TrimSeparators(String* path)
{
    int32_t end = path->Length();
    while (end > 0 && (path->Chars()[end - 1] == u'/' || path->Chars()[end - 1] == u'\\'))
        --end;
    return path->Substring(0, end);
}
} // namespace

bool PathHelpers::ContainsDirectory(String* parent, String* sub)
{
    String* wanted = TrimSeparators(Path::GetFullPath(parent));
    for (String* at = sub; at; at = Path::GetDirectoryName(at))
    {
        if (String::Equals(TrimSeparators(Path::GetFullPath(at)), wanted))
            return true;
        if (at->Length() == 0)
            break;
    }
    return false;
}

} // namespace Parvex::Serialization
