// Turns a field, property or method into a small callable that performs that one access, with
// the checks made once, when it is made. Nothing is generated: every accessor wraps the
// runtime's reflection. The typed factories (templates) refuse in the order they list; the
// untyped ones serve callers that know the types only at run time.
#pragma once
#include "Managed/Serializer/Utilities/AccessorDelegates.h"
#include "Managed/Serializer/Utilities/MemberAliases.h"

namespace Parvex::Serialization
{
using MemberValueGetter = ObjectRefGetter<vexrt::Object*>;
using MemberValueSetter = ObjectRefSetter<vexrt::Object*>;
using StaticGetter = vexrt::Func<vexrt::Object*()>;
using StaticSetter = vexrt::Action<vexrt::Object*>;
using StaticCaller = vexrt::Action<>;
using InstanceCaller = vexrt::Action<vexrt::Object*>;

namespace accessors
{
[[noreturn]] void Refuse(const char* message);
[[noreturn]] void RefuseMethod(vexrt::RuntimeMethodInfo* method, const char* before, const char* after);
[[noreturn]] void RefuseMethodAndType(vexrt::RuntimeMethodInfo* method, const char* before, vexrt::Class* type, const char* after);
void CheckMember(vexrt::Object* member, const char* paramName);
bool InheritsFrom(vexrt::Class* type, vexrt::Class* baseType);

// The property as its factories see it: unwrapped, without index parameters, with the
// accessor asked for (non-public ones count), static or not as asked.
const vexrt::MethodInfo* CheckedAccessor(vexrt::RuntimePropertyInfo*& property, bool setter, bool mustBeStatic);
vexrt::RuntimeMethodInfo* CheckedInstanceMethod(vexrt::RuntimeMethodInfo* method);

template <class T>
constexpr bool kIsValue = !kIsReference<T>;
} // namespace accessors

struct AccessorFactory
{
    // No code generation here: every accessor wraps reflection.
    static bool CanGenerateCode() { return false; }

    // ---- Untyped (values and instances as object references) ----
    static StaticGetter* StaticFieldGetter(vexrt::RuntimeFieldInfo* field);
    static StaticSetter* StaticFieldSetter(vexrt::RuntimeFieldInfo* field);
    static MemberValueGetter* InstanceFieldGetter(vexrt::Class* declaringType, vexrt::RuntimeFieldInfo* field);
    static MemberValueSetter* InstanceFieldSetter(vexrt::Class* declaringType, vexrt::RuntimeFieldInfo* field);
    static MemberValueGetter* InstancePropertyGetter(vexrt::Class* declaringType, vexrt::RuntimePropertyInfo* property);
    static MemberValueSetter* InstancePropertySetter(vexrt::Class* declaringType, vexrt::RuntimePropertyInfo* property);
    static StaticCaller* StaticMethodCaller(vexrt::RuntimeMethodInfo* method);
    static InstanceCaller* InstanceMethodCaller(vexrt::RuntimeMethodInfo* method);

    // ---- Typed: fields ----
    template <class TField>
    static vexrt::Func<TField()>* CreateStaticFieldGetter(vexrt::RuntimeFieldInfo* field)
    {
        accessors::CheckMember(field, "fieldInfo");
        if (!field->IsStatic())
            accessors::Refuse("Field must be static.");
        field = FieldHelpers::Unalias(field);
        if (field->IsLiteral()) // read once, now: a value of another type fails here
            return vexrt::Func<TField()>::Create(ToObject(FromObject<TField>(field->GetValue(nullptr))), &accessors::ConstantGet<TField>);
        return vexrt::Func<TField()>::Create(field, &accessors::StaticFieldGet<TField>);
    }

    template <class TField>
    static vexrt::Action<TField>* CreateStaticFieldSetter(vexrt::RuntimeFieldInfo* field)
    {
        accessors::CheckMember(field, "fieldInfo");
        if (!field->IsStatic())
            accessors::Refuse("Field must be static.");
        if (field->IsLiteral())
            accessors::Refuse("Field cannot be constant.");
        return vexrt::Action<TField>::Create(FieldHelpers::Unalias(field), &accessors::StaticFieldSet<TField>);
    }

    template <class TInstance, class TField>
    static RefGetter<TInstance, TField>* InstanceFieldGetter(vexrt::RuntimeFieldInfo* field)
    {
        accessors::CheckMember(field, "fieldInfo");
        if (field->IsStatic())
            accessors::Refuse("Field cannot be static.");
        return RefGetter<TInstance, TField>::Create(FieldHelpers::Unalias(field), &accessors::FieldGet<TInstance, TField>);
    }

    template <class TInstance, class TField>
    static RefSetter<TInstance, TField>* CreateFieldSetter(vexrt::RuntimeFieldInfo* field)
    {
        accessors::CheckMember(field, "fieldInfo");
        if (field->IsStatic())
            accessors::Refuse("Field cannot be static.");
        return RefSetter<TInstance, TField>::Create(FieldHelpers::Unalias(field), &accessors::FieldSet<TInstance, TField>);
    }

    template <class TField>
    static ObjectRefGetter<TField>* CreateObjectFieldGetter(vexrt::Class* instanceType, vexrt::RuntimeFieldInfo* field)
    {
        accessors::CheckMember(field, "fieldInfo");
        accessors::CheckMember(vexrt::TypeObjectOf(instanceType), "instanceType");
        if (field->IsStatic())
            accessors::Refuse("Field cannot be static.");
        return ObjectRefGetter<TField>::Create(FieldHelpers::Unalias(field), &accessors::ObjectFieldGet<TField>);
    }

    template <class TField>
    static ObjectRefSetter<TField>* CreateObjectFieldSetter(vexrt::Class* instanceType, vexrt::RuntimeFieldInfo* field)
    {
        accessors::CheckMember(field, "fieldInfo");
        accessors::CheckMember(vexrt::TypeObjectOf(instanceType), "instanceType");
        if (field->IsStatic())
            accessors::Refuse("Field cannot be static.");
        return ObjectRefSetter<TField>::Create(FieldHelpers::Unalias(field), &accessors::ObjectFieldSet<TField>);
    }

    // ---- Typed: properties ----
    template <class TProperty>
    static vexrt::Func<TProperty()>* CreateStaticPropertyGetter(vexrt::RuntimePropertyInfo* property)
    {
        accessors::CheckedAccessor(property, false, true);
        return vexrt::Func<TProperty()>::Create(property, &accessors::StaticPropertyGet<TProperty>);
    }

    template <class TProperty>
    static vexrt::Action<TProperty>* CreateStaticPropertySetter(vexrt::RuntimePropertyInfo* property)
    {
        accessors::CheckedAccessor(property, true, true);
        return vexrt::Action<TProperty>::Create(property, &accessors::StaticPropertySet<TProperty>);
    }

    template <class TInstance, class TProperty>
    static RefGetter<TInstance, TProperty>* CreatePropertyGetter(vexrt::RuntimePropertyInfo* property)
    {
        accessors::CheckedAccessor(property, false, false);
        return RefGetter<TInstance, TProperty>::Create(property, &accessors::PropertyGet<TInstance, TProperty>);
    }

    template <class TInstance, class TProperty>
    static RefSetter<TInstance, TProperty>* CreatePropertySetter(vexrt::RuntimePropertyInfo* property)
    {
        accessors::CheckedAccessor(property, true, false);
        return RefSetter<TInstance, TProperty>::Create(property, &accessors::PropertySet<TInstance, TProperty>);
    }

    // ---- Typed: methods (checked as given, unwrapped just before the accessor is made) ----
    template <class TInstance, class TResult>
    static vexrt::Func<TResult(TInstance)>* CreateMethodFunction(vexrt::RuntimeMethodInfo* method)
    {
        accessors::CheckedInstanceMethod(method);
        // The binding fails when the signature does not fit the function's.
        if (method->ParameterCount() != 0 || !vexrt::Type::IsAssignableFrom(vexrt::ClassOf<TResult>(), method->ReturnType()) ||
            !vexrt::Type::IsAssignableFrom(method->DeclaringType(), vexrt::ClassOf<TInstance>()))
            accessors::Refuse("Cannot bind to the target method because its signature is not compatible with that of the delegate type.");
        return vexrt::Func<TResult(TInstance)>::Create(MethodHelpers::Unalias(method), &accessors::BoundFunction<TInstance, TResult>);
    }

    template <class TInstance>
    static vexrt::Action<TInstance>* CreateMethodAction(vexrt::RuntimeMethodInfo* method)
    {
        accessors::CheckedInstanceMethod(method);
        if (method->ParameterCount() != 0)
            accessors::RefuseMethod(method, "The method ", " must have no parameters.");
        if constexpr (accessors::kIsValue<TInstance>)
            accessors::Refuse("A value-type instance needs a by-reference call: use CreateRefMethodCall.");
        return vexrt::Action<TInstance>::Create(MethodHelpers::Unalias(method), &accessors::BoundAction<TInstance>);
    }

    template <class TInstance, class TArg>
    static vexrt::Action<TInstance, TArg>* CreateMethodActionWithArgument(vexrt::RuntimeMethodInfo* method)
    {
        accessors::CheckedInstanceMethod(method);
        if (method->ParameterCount() != 1)
            accessors::RefuseMethod(method, "The method ", " must have exactly one parameter.");
        if constexpr (accessors::kIsValue<TInstance>)
            accessors::Refuse("A value-type instance needs a by-reference call: use CreateRefMethodCallWithArgument.");
        return vexrt::Action<TInstance, TArg>::Create(MethodHelpers::Unalias(method), &accessors::BoundActionWithArgument<TInstance, TArg>);
    }

    template <class TInstance>
    static RefCall<TInstance>* CreateRefMethodCall(vexrt::RuntimeMethodInfo* method)
    {
        accessors::CheckedInstanceMethod(method);
        if (method->ParameterCount() != 0)
            accessors::RefuseMethod(method, "The method ", " must have no parameters.");
        return RefCall<TInstance>::Create(MethodHelpers::Unalias(method), &accessors::RefMethodCall<TInstance>);
    }

    template <class TInstance, class TArg>
    static RefCallWithArgument<TInstance, TArg>* CreateRefMethodCallWithArgument(vexrt::RuntimeMethodInfo* method)
    {
        accessors::CheckedInstanceMethod(method);
        if (method->ParameterCount() != 1)
            accessors::RefuseMethod(method, "The method ", " must have exactly one parameter.");
        return RefCallWithArgument<TInstance, TArg>::Create(MethodHelpers::Unalias(method), &accessors::RefMethodCallWithArgument<TInstance, TArg>);
    }

    template <class TArg>
    static vexrt::Action<vexrt::Object*, TArg>* CreateObjectMethodCall(vexrt::RuntimeMethodInfo* method)
    {
        accessors::CheckedInstanceMethod(method);
        if (method->ParameterCount() != 1)
            accessors::RefuseMethod(method, "The method ", " must have exactly one parameter.");
        if (method->ParameterType(0) != vexrt::ClassOf<TArg>())
            accessors::RefuseMethodAndType(method, "The parameter of ", vexrt::ClassOf<TArg>(), " is not exactly of the type ");
        return vexrt::Action<vexrt::Object*, TArg>::Create(MethodHelpers::Unalias(method), &accessors::CallWithArgument<TArg>);
    }

    template <class TResult>
    static vexrt::Func<TResult(vexrt::Object*)>* CreateObjectMethodFunction(vexrt::RuntimeMethodInfo* method)
    {
        accessors::CheckedInstanceMethod(method);
        CheckReturnType<TResult>(method);
        if (method->ParameterCount() != 0)
            accessors::RefuseMethod(method, "The method ", " must have no parameters.");
        return vexrt::Func<TResult(vexrt::Object*)>::Create(MethodHelpers::Unalias(method), &accessors::CallForResult<TResult>);
    }

    template <class TResult, class TArg>
    static vexrt::Func<TResult(vexrt::Object*, TArg)>* CreateObjectMethodFunction(vexrt::RuntimeMethodInfo* method)
    {
        accessors::CheckedInstanceMethod(method);
        CheckReturnType<TResult>(method);
        if (method->ParameterCount() != 1)
            accessors::RefuseMethod(method, "The method ", " must have exactly one parameter.");
        if (!vexrt::Type::IsAssignableFrom(method->ParameterType(0), vexrt::ClassOf<TArg>()))
            accessors::RefuseMethod(method, "The parameter of ", " cannot take the argument type.");
        return vexrt::Func<TResult(vexrt::Object*, TArg)>::Create(MethodHelpers::Unalias(method), &accessors::CallWithArgumentForResult<TResult, TArg>);
    }

    template <class TResult, class TArg>
    static vexrt::Func<TResult(vexrt::Object*, TArg)>* CreateObjectMethodFunctionForDerived(vexrt::RuntimeMethodInfo* method)
    {
        accessors::CheckedInstanceMethod(method);
        CheckReturnType<TResult>(method);
        if (method->ParameterCount() != 1)
            accessors::RefuseMethod(method, "The method ", " must have exactly one parameter.");
        if (!accessors::InheritsFrom(vexrt::ClassOf<TArg>(), method->ParameterType(0)))
            accessors::RefuseMethodAndType(method, "The parameter of ", vexrt::ClassOf<TArg>(), " is neither the type nor a base of ");
        return vexrt::Func<TResult(vexrt::Object*, TArg)>::Create(MethodHelpers::Unalias(method), &accessors::CallWithArgumentForResult<TResult, TArg>);
    }

private:
    template <class TResult>
    static void CheckReturnType(vexrt::RuntimeMethodInfo* method)
    {
        if (method->ReturnType() != vexrt::ClassOf<TResult>())
            accessors::RefuseMethodAndType(method, "The return type of ", vexrt::ClassOf<TResult>(), " is not exactly ");
    }
};

} // namespace Parvex::Serialization
