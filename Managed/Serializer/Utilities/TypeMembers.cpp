#include "Host/ManagedRuntime/CoreLib/Convert.h"
#include "Managed/Serializer/Utilities/TypeHelpersState.h"

namespace Parvex::Serialization
{
using namespace vexrt;

namespace
{
constexpr BindingFlags kDeclaredOnly = BindingFlags::DeclaredOnly;

Coroutine WalkMembers(Class* type, String* name, BindingFlags flags)
{
    bool oneLevel = flags & kDeclaredOnly;
    flags = flags | kDeclaredOnly;
    for (Class* level = type; level; level = oneLevel ? nullptr : level->parent)
        for (MemberInfo* m : *TypeHelpers::DeclaredMembers(level, flags)) // asked for as the walk reaches the level
            if (!name || String::Equals(m->get_Name(), name))
                co_yield m;
}

Coroutine WalkBaseClasses(Class* type, bool includeSelf)
{
    if (!type || !type->parent)
        co_return;
    if (includeSelf)
        co_yield TypeObjectOf(type);
    for (Class* c = type->parent; c; c = c->parent)
        co_yield TypeObjectOf(c);
}

TypeWalk* NewWalk(Class* type, String* name, int32_t flags, TypeWalk::Kind kind, bool includeSelf)
{
    auto* walk = New<TypeWalk>();
    walk->m_Type = type;
    walk->m_Name = name;
    walk->m_Flags = flags;
    walk->m_Kind = kind;
    walk->m_IncludeSelf = includeSelf;
    return walk;
}

[[noreturn]] void RaiseUnknownMemberKind(MemberInfo* member)
{
    RaiseArgument(std::string("Can't get the value of the given member; it is a ") + member->GetClass()->name + ".");
}
} // namespace

Object* TypeWalk::GetEnumerator()
{
    Class* type = static_cast<Class*>(m_Type);
    if (m_Kind == kBaseClasses)
        return WalkBaseClasses(type, m_IncludeSelf);
    return WalkMembers(type, m_Name, BindingFlags(m_Flags));
}

ArrayOf<MemberInfo*>* TypeHelpers::DeclaredMembers(Class* type, BindingFlags flags)
{
    auto* members = List<MemberInfo*>::Create();
    for (RuntimeFieldInfo* f : *Type::GetFields(type, flags))
        members->Add(f);
    for (RuntimePropertyInfo* p : *Type::GetProperties(type, flags))
        members->Add(p);
    for (RuntimeMethodInfo* m : *Type::GetMethods(type, flags))
        members->Add(m);
    return members->ToArray();
}

TypeWalk* TypeHelpers::AllMembers(Class* type, BindingFlags flags) { return NewWalk(type, nullptr, int32_t(flags), TypeWalk::kMembers, false); }

TypeWalk* TypeHelpers::AllMembers(Class* type, String* name, BindingFlags flags)
{
    return NewWalk(type, name, int32_t(flags), TypeWalk::kMembers, false);
}

TypeWalk* TypeHelpers::BaseClasses(Class* type, bool includeSelf) { return NewWalk(type, nullptr, 0, TypeWalk::kBaseClasses, includeSelf); }

List<Object*>* TypeHelpers::BaseTypes(Class* type, bool includeSelf)
{
    if (!type)
        RaiseNullReference();
    auto* result = List<Object*>::Create();
    Object* walk = BaseClasses(type, includeSelf)->GetEnumerator();
    while (IEnumerator::MoveNext(walk))
        result->Add(IEnumerator::get_Current(walk));
    for (Object* i : *Type::GetInterfaces(type))
        result->Add(i);
    if (includeSelf && IsInterfaceType(type))
        result->Add(TypeObjectOf(type));
    return result;
}

Class* TypeHelpers::MemberValueType(MemberInfo* member)
{
    if (!member)
        RaiseNullReference();
    Class* k = member->GetClass();
    if (IsSubclassOf(k, ClassOf<RuntimeFieldInfo>()))
        return static_cast<RuntimeFieldInfo*>(member)->FieldType();
    if (IsSubclassOf(k, ClassOf<RuntimePropertyInfo>()))
        return static_cast<RuntimePropertyInfo*>(member)->PropertyType();
    if (IsSubclassOf(k, ClassOf<RuntimeMethodInfo>()))
        return static_cast<RuntimeMethodInfo*>(member)->ReturnType();
    return nullptr;
}

Object* TypeHelpers::GetMemberValue(MemberInfo* member, Object* instance)
{
    if (!member)
        RaiseNullReference();
    Class* k = member->GetClass();
    if (IsSubclassOf(k, ClassOf<RuntimeFieldInfo>()))
        return static_cast<RuntimeFieldInfo*>(member)->GetValue(instance);
    if (IsSubclassOf(k, ClassOf<RuntimePropertyInfo>()))
    {
        RuntimeMethodInfo* getter = static_cast<RuntimePropertyInfo*>(member)->GetGetMethod(true);
        if (!getter)
            RaiseNullReference();
        return getter->Invoke(instance, nullptr);
    }
    RaiseUnknownMemberKind(member);
}

void TypeHelpers::SetMemberValue(MemberInfo* member, Object* instance, Object* value)
{
    if (!member)
        RaiseNullReference();
    Class* k = member->GetClass();
    if (IsSubclassOf(k, ClassOf<RuntimeFieldInfo>()))
        return static_cast<RuntimeFieldInfo*>(member)->SetValue(instance, value);
    if (IsSubclassOf(k, ClassOf<RuntimePropertyInfo>()))
    {
        RuntimeMethodInfo* setter = static_cast<RuntimePropertyInfo*>(member)->GetSetMethod(true);
        if (!setter)
            RaiseArgument("Property " + Utf8(member->get_Name()) + " has no setter.");
        auto* args = ArrayOf<Object*>::New(1);
        args->Elements()[0] = value;
        setter->Invoke(instance, args);
        return;
    }
    RaiseArgument(std::string("Can't set the value of the given member; it is a ") + k->name + ".");
}

bool TypeHelpers::ParametersMatch(RuntimeMethodInfo* method, ArrayOf<Object*>* types, bool inherit)
{
    if (!method || !types)
        RaiseNullReference();
    int32_t n = method->ParameterCount();
    if (uint32_t(n) != types->Length())
        return false;
    for (int32_t i = 0; i < n; ++i)
    {
        Class* p = method->ParameterType(i);
        Class* t = TypeArg(types, i);
        // With inherit, an inheriting type must also be the parameter's exact type: the flag
        // widens nothing, as the exact test follows it.
        if (inherit && !InheritsFrom(t, p))
            return false;
        if (p != t)
            return false;
    }
    return true;
}

ArrayOf<Object*>* TypeHelpers::SafeGetTypes(Assembly* module)
{
    try
    {
        if (!module)
            RaiseNullReference();
        return module->GetTypes();
    }
    catch (...)
    {
        return ArrayOf<Object*>::New(0);
    }
}

bool TypeHelpers::SafeIsDefined(Assembly* module, Class* attributeType, bool inherit)
{
    try
    {
        if (!module)
            RaiseNullReference();
        return module->IsDefined(attributeType, inherit);
    }
    catch (...)
    {
        return false;
    }
}

ArrayOf<Object*>* TypeHelpers::SafeGetAttributes(Assembly* module, Class* attributeType, bool inherit)
{
    try
    {
        if (!module)
            RaiseNullReference();
        return module->GetCustomAttributes(attributeType, inherit);
    }
    catch (...)
    {
        return ArrayOf<Object*>::New(0);
    }
}

uint64_t TypeHelpers::EnumValueBits(Object* value, Class* enumType)
{
    if (!enumType || !enumType->IsEnum())
        RaiseArgument("The type must be an enumeration.");
    if (!value)
        return 0;
    // The boxed value's own width and signedness: a negative value keeps its two's complement.
    Class* base = value->GetClass()->IsEnum() ? value->GetClass()->enumBase : value->GetClass();
    const void* at = Unbox(value);
    switch (base->typeCode)
    {
        case ElementType::I1: return uint64_t(int64_t(*static_cast<const int8_t*>(at)));
        case ElementType::U1: return *static_cast<const uint8_t*>(at);
        case ElementType::I2: return uint64_t(int64_t(*static_cast<const int16_t*>(at)));
        case ElementType::U2: return *static_cast<const uint16_t*>(at);
        case ElementType::Char: return *static_cast<const char16_t*>(at);
        case ElementType::I4: return uint64_t(int64_t(*static_cast<const int32_t*>(at)));
        case ElementType::U4: return *static_cast<const uint32_t*>(at);
        case ElementType::I8: return uint64_t(*static_cast<const int64_t*>(at));
        case ElementType::U8: return *static_cast<const uint64_t*>(at);
        case ElementType::Boolean: return *static_cast<const bool*>(at) ? 1 : 0;
        default: RaiseArgument("The value is not of an integer type.");
    }
}

bool TypeHelpers::IsPlainReferenceType(Class* type)
{
    if (!type)
        RaiseNullReference();
    return !IsPrimitiveType(type) && !type->IsValueType() && !type->IsEnum();
}

} // namespace Parvex::Serialization
