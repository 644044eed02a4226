// The accessor delegate types (instances passed by reference, so a value-type instance can be
// changed in place) and the reflection bodies behind them. Each delegate's target is the one
// value its body captured: the member descriptor, or a constant read once.
#pragma once
#include <string>
#include "Host/ManagedRuntime/Delegates.h"
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Serializer/Utilities/MethodCalls.h"

namespace Parvex::Serialization
{
template <class R>
using ObjectRefGetter = vexrt::Func<R(vexrt::Object*&)>;
template <class V>
using ObjectRefSetter = vexrt::Func<void(vexrt::Object*&, V)>;
template <class I, class R>
using RefGetter = vexrt::Func<R(I&)>;
template <class I, class V>
using RefSetter = vexrt::Func<void(I&, V)>;
template <class I>
using RefCall = vexrt::Func<void(I&)>;
template <class I, class A>
using RefCallWithArgument = vexrt::Func<void(I&, A)>;

[[noreturn]] void RaiseCastFailure(vexrt::Class* from, vexrt::Class* to);

template <class T>
constexpr bool kIsReference = vexrt::detail::kIsManagedPointer<T>;

// A reflection result as the declared type: references pass when they are one, values unbox.
template <class T>
T FromObject(vexrt::Object* o)
{
    if constexpr (kIsReference<T>)
    {
        if (!o)
            return nullptr;
        vexrt::Class* to = vexrt::ClassOf<T>();
        if (!vexrt::Type::IsAssignableFrom(to, o->GetClass()))
            RaiseCastFailure(o->GetClass(), to);
        return reinterpret_cast<T>(o);
    }
    else
    {
        if (!o)
            vexrt::RaiseNullReference();
        vexrt::Class* to = vexrt::ClassOf<T>();
        vexrt::Class* from = o->GetClass();
        if (from != to && !(from->IsEnum() && from->enumBase == to) && !(to->IsEnum() && to->enumBase == from))
            RaiseCastFailure(from, to);
        return vexrt::UnboxAs<T>(o);
    }
}

template <class T>
vexrt::Object* ToObject(const T& value)
{
    if constexpr (kIsReference<T>)
        return const_cast<vexrt::Object*>(reinterpret_cast<const vexrt::Object*>(value));
    else
        return vexrt::Box(value);
}

namespace accessors
{
using vexrt::Object;
inline vexrt::RuntimeFieldInfo* FieldOf(Object* target) { return static_cast<vexrt::RuntimeFieldInfo*>(target); }
inline vexrt::RuntimePropertyInfo* PropertyOf(Object* target) { return static_cast<vexrt::RuntimePropertyInfo*>(target); }
inline vexrt::RuntimeMethodInfo* MethodOf(Object* target) { return static_cast<vexrt::RuntimeMethodInfo*>(target); }

inline vexrt::ArrayOf<Object*>* OneArgument(Object* value)
{
    auto* args = vexrt::ArrayOf<Object*>::New(1); // a new array on every call
    args->Elements()[0] = value;
    return args;
}

// Writes through a box for a value-type instance and copies the box back.
template <class I, class Write>
void WriteBack(I& instance, Write write)
{
    if constexpr (kIsReference<I>)
        write(ToObject(instance));
    else
    {
        Object* box = ToObject(instance);
        write(box);
        instance = FromObject<I>(box);
    }
}

// ---- Bodies: (captured, arguments...) ----
template <class R>
R StaticFieldGet(Object* field) { return FromObject<R>(FieldOf(field)->GetValue(nullptr)); }
template <class R>
R ConstantGet(Object* value) { return FromObject<R>(value); }
template <class V>
void StaticFieldSet(Object* field, V value) { FieldOf(field)->SetValue(nullptr, ToObject(value)); }
template <class I, class R>
R FieldGet(Object* field, I& instance) { return FromObject<R>(FieldOf(field)->GetValue(ToObject(instance))); }
template <class R>
R ObjectFieldGet(Object* field, Object*& instance) { return FromObject<R>(FieldOf(field)->GetValue(instance)); }
template <class I, class V>
void FieldSet(Object* field, I& instance, V value)
{
    WriteBack(instance, [&](Object* target) { FieldOf(field)->SetValue(target, ToObject(value)); });
}
template <class V>
void ObjectFieldSet(Object* field, Object*& instance, V value) { FieldOf(field)->SetValue(instance, ToObject(value)); }
template <class R>
R StaticPropertyGet(Object* property) { return FromObject<R>(PropertyOf(property)->GetValue(nullptr)); }
template <class V>
void StaticPropertySet(Object* property, V value) { PropertyOf(property)->SetValue(nullptr, ToObject(value)); }
template <class I, class R>
R PropertyGet(Object* property, I& instance) { return FromObject<R>(PropertyOf(property)->GetValue(ToObject(instance))); }
template <class I, class V>
void PropertySet(Object* property, I& instance, V value)
{
    WriteBack(instance, [&](Object* target) { PropertyOf(property)->SetValue(target, ToObject(value)); });
}
template <class A>
void CallWithArgument(Object* method, Object* instance, A argument) { MethodOf(method)->Invoke(instance, OneArgument(ToObject(argument))); }
template <class R, class A>
R CallWithArgumentForResult(Object* method, Object* instance, A argument)
{
    return FromObject<R>(MethodOf(method)->Invoke(instance, OneArgument(ToObject(argument))));
}
template <class R>
R CallForResult(Object* method, Object* instance) { return FromObject<R>(MethodOf(method)->Invoke(instance, nullptr)); }
template <class I>
void RefMethodCall(Object* method, I& instance)
{
    Object* box = ToObject(instance);
    MethodOf(method)->Invoke(box, nullptr);
    instance = FromObject<I>(box);
}
template <class I, class A>
void RefMethodCallWithArgument(Object* method, I& instance, A argument)
{
    Object* box = ToObject(instance);
    MethodOf(method)->Invoke(box, OneArgument(ToObject(argument)));
    instance = FromObject<I>(box);
}

// Bound directly to the method: what it raises reaches the caller unwrapped.
template <class I, class R>
R BoundFunction(Object* method, I instance) { return FromObject<R>(InvokeDirect(MethodOf(method)->Record(), ToObject(instance), nullptr, 0)); }
template <class I>
void BoundAction(Object* method, I instance) { InvokeDirect(MethodOf(method)->Record(), ToObject(instance), nullptr, 0); }
template <class I, class A>
void BoundActionWithArgument(Object* method, I instance, A argument)
{
    Object* args[] = {ToObject(argument)};
    InvokeDirect(MethodOf(method)->Record(), ToObject(instance), args, 1);
}
inline void BoundStaticCall(Object* method) { InvokeDirect(MethodOf(method)->Record(), nullptr, nullptr, 0); }
} // namespace accessors

} // namespace Parvex::Serialization
