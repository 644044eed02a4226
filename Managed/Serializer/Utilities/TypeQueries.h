// The typed attribute, inheritance, member, cast and equality queries of TypeHelpers, and the
// marker queries over any attribute provider, which answer a failing lookup with "none".
#pragma once
#include <mutex>
#include "Managed/Engine/Quaternion.h"
#include "Managed/Serializer/Utilities/AccessorDelegates.h"
#include "Managed/Serializer/Utilities/LazySequences.h"

namespace Parvex::Serialization
{
// A member, type object or assembly's attributes of a type (null: every one); raises as the
// platform does.
vexrt::ArrayOf<vexrt::Object*>* ProviderAttributes(vexrt::Object* provider, Class* attributeType, bool inherit);
std::mutex& TypedCastLock();

struct MarkerQueries
{
    template <class T>
    static bool IsDefined(vexrt::Object* provider, bool inherit = false)
    {
        try
        {
            return ProviderAttributes(provider, vexrt::ClassOf<T>(), inherit)->Length() > 0;
        }
        catch (...)
        {
            return false;
        }
    }
    template <class T>
    static ArrayOf<T>* GetAttributes(vexrt::Object* provider, bool inherit = false)
    {
        ArrayOf<vexrt::Object*>* found = nullptr;
        try
        {
            found = ProviderAttributes(provider, vexrt::ClassOf<T>(), inherit);
        }
        catch (...)
        {
            return ArrayOf<T>::New(0);
        }
        auto* typed = ArrayOf<T>::New(int32_t(found->Length()));
        for (uint32_t i = 0; i < found->Length(); ++i)
            typed->Elements()[i] = FromObject<T>(found->Elements()[i]);
        return typed;
    }
    template <class T>
    static T GetAttribute(vexrt::Object* provider, bool inherit = false)
    {
        ArrayOf<T>* all = GetAttributes<T>(provider, inherit);
        return all && all->Length() ? all->Elements()[0] : nullptr;
    }
};

template <class T>
bool TypeHelpers::IsDefined(vexrt::MemberInfo* member, bool inherit)
{
    if (!member)
        vexrt::RaiseNullReference();
    return member->IsDefined(vexrt::ClassOf<T>(), inherit);
}

template <class T>
T TypeHelpers::GetAttribute(vexrt::MemberInfo* member, bool inherit)
{
    if (!member)
        vexrt::RaiseNullReference();
    ArrayOf<vexrt::Object*>* found = member->GetCustomAttributes(vexrt::ClassOf<T>(), inherit);
    if (!found)
        vexrt::RaiseNullReference();
    return found->Length() ? FromObject<T>(found->Elements()[0]) : nullptr;
}

template <class T>
T TypeHelpers::GetAttribute(Class* type, bool inherit)
{
    if (!type)
        vexrt::RaiseNullReference();
    ArrayOf<vexrt::Object*>* found = vexrt::Type::GetCustomAttributes(type, vexrt::ClassOf<T>(), inherit);
    return found->Length() ? FromObject<T>(found->Elements()[0]) : nullptr;
}

template <class T>
vexrt::Object* TypeHelpers::GetAttributes(vexrt::MemberInfo* member, bool inherit)
{
    return AttributeSequence<T>::Create(member, inherit);
}

template <class T>
bool TypeHelpers::InheritsFrom(Class* type)
{
    return InheritsFrom(type, vexrt::ClassOf<T>());
}

template <class TMember>
vexrt::Object* TypeHelpers::AllMembers(Class* type, vexrt::BindingFlags flags)
{
    return TypeMemberSequence<TMember>::Create(type, flags);
}

namespace typedcasts
{
template <class TFrom, class TTo>
TTo Convert(vexrt::Object* method, TFrom value)
{
    vexrt::Object* args[] = {ToObject(value)};
    return FromObject<TTo>(InvokeStatic(static_cast<vexrt::RuntimeMethodInfo*>(method)->Record(), args, 1));
}
template <class T>
bool CallOperator(vexrt::Object* method, T a, T b)
{
    vexrt::Object* args[] = {ToObject(a), ToObject(b)};
    return FromObject<bool>(InvokeStatic(static_cast<vexrt::RuntimeMethodInfo*>(method)->Record(), args, 2));
}
template <class T>
bool DefaultEquals(vexrt::Object*, T a, T b)
{
    return vexrt::EqualityComparer<T>::Default()->Equals(a, b);
}
} // namespace typedcasts

template <class TFrom, class TTo>
vexrt::Func<TTo(TFrom)>* TypeHelpers::GetCastFunction(bool requireImplicit)
{
    using Function = vexrt::Func<TTo(TFrom)>;
    Class* from = vexrt::ClassOf<TFrom>();
    Class* to = vexrt::ClassOf<TTo>();
    std::lock_guard<std::mutex> lock(TypedCastLock());
    Object* entry = nullptr;
    if (s_TypedCasts->TryGetInnerValue(vexrt::TypeObjectOf(from), vexrt::TypeObjectOf(to), entry))
        return static_cast<Function*>(entry);
    Function* cast = nullptr;
    if (vexrt::RuntimeMethodInfo* method = FindCastMethod(from, to, requireImplicit))
    {
        // The binding fails when the operator does not take a TFrom and give a TTo.
        if (method->ParameterCount() != 1 || !vexrt::Type::IsAssignableFrom(method->ParameterType(0), from) ||
            !vexrt::Type::IsAssignableFrom(to, method->ReturnType()))
            RaiseArgument("Cannot bind to the target method because its signature is not compatible with that of the delegate type.");
        cast = Function::Create(method, &typedcasts::Convert<TFrom, TTo>);
    }
    s_TypedCasts->AddInner(vexrt::TypeObjectOf(from), vexrt::TypeObjectOf(to), cast);
    return cast;
}

template <class T>
vexrt::Func<bool(T, T)>* TypeHelpers::GetEqualityFunction()
{
    using Holder = EqualityFunctions<T>;
    using Function = typename Holder::Function;
    Class* type = vexrt::ClassOf<T>();
    if (vexrt::Type::IsAssignableFrom(vexrt::ClassOf<vexrt::IEquatableOf<T>>(), type))
    {
        if constexpr (!kIsReference<T>)
            return Holder::s_Direct ? Holder::s_Direct : (Holder::s_Direct = Function::Create(nullptr, &Holder::EquatableDirect));
        else
            return Holder::s_NullSafe ? Holder::s_NullSafe : (Holder::s_NullSafe = Function::Create(nullptr, &Holder::EquatableNullSafe));
    }
    for (Class* c = type; c && c != vexrt::ClassOf<vexrt::Object>(); c = c->parent)
        if (vexrt::RuntimeMethodInfo* op = FindOperator(c, OperatorKind::Equality, c, c))
        {
            if constexpr (std::is_same_v<T, VexalEngine::Quaternion>)
                return Holder::s_FourFloat ? Holder::s_FourFloat : (Holder::s_FourFloat = Function::Create(nullptr, &Holder::FourFloats));
            else
                return Function::Create(op, &typedcasts::CallOperator<T>);
        }
    return Function::Create(nullptr, &typedcasts::DefaultEquals<T>);
}

} // namespace Parvex::Serialization
