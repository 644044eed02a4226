#include "Managed/Serializer/Utilities/AccessorFactory.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace Parvex::Serialization
{
using namespace vexrt;

void RaiseCastFailure(Class* from, Class* to)
{
    std::string message = "Unable to cast an object of type " + Utf8(TypeHelpers::FullDisplayName(from)) + " to type " +
                          Utf8(TypeHelpers::FullDisplayName(to)) + ".";
    Raise<InvalidCastException>(message.c_str());
}

namespace accessors
{
void Refuse(const char* message) { RaiseArgument(message); }

void RefuseMethod(RuntimeMethodInfo* method, const char* before, const char* after)
{
    RaiseArgument(before + Utf8(method->get_Name()) + after);
}

void RefuseMethodAndType(RuntimeMethodInfo* method, const char* before, Class* type, const char* after)
{
    RaiseArgument(before + Utf8(method->get_Name()) + after + Utf8(TypeHelpers::DisplayName(type)) + ".");
}

void CheckMember(Object* member, const char* paramName)
{
    if (!member)
        RaiseArgumentNull(paramName);
}

bool InheritsFrom(Class* type, Class* baseType) { return TypeHelpers::InheritsFrom(type, baseType); }

const MethodInfo* CheckedAccessor(RuntimePropertyInfo*& property, bool setter, bool mustBeStatic)
{
    CheckMember(property, "propertyInfo");
    property = PropertyHelpers::Unalias(property);
    if (PropertyHelpers::IndexParameterCount(property) > 0)
        Refuse("Property must not have any index parameters.");
    const MethodInfo* accessor = setter ? property->Setter() : property->Getter();
    if (!accessor)
        Refuse(setter ? "Property has no setter." : "Property has no getter.");
    if (accessor->IsStatic() != mustBeStatic)
        Refuse(mustBeStatic ? "The property's accessor must be static." : "The property's accessor must not be static.");
    return accessor;
}

RuntimeMethodInfo* CheckedInstanceMethod(RuntimeMethodInfo* method)
{
    CheckMember(method, "methodInfo");
    if (method->IsStatic())
        RefuseMethod(method, "The method ", " is static; an instance method is needed.");
    return method;
}
} // namespace accessors

// ---- Untyped factories ----
namespace
{
void CheckInstanceField(Class* declaringType, RuntimeFieldInfo* field)
{
    accessors::CheckMember(field, "fieldInfo");
    accessors::CheckMember(TypeObjectOf(declaringType), "declaringType");
    if (field->IsStatic())
        accessors::Refuse("Field cannot be static.");
}

RuntimePropertyInfo* CheckedInstanceProperty(Class* declaringType, RuntimePropertyInfo* property, bool setter)
{
    accessors::CheckMember(property, "propertyInfo");
    accessors::CheckMember(TypeObjectOf(declaringType), "declaringType");
    accessors::CheckedAccessor(property, setter, false);
    return property;
}

void CheckMethodWithoutParameters(RuntimeMethodInfo* method)
{
    if (method->ParameterCount() != 0)
        accessors::Refuse("The method must have no parameters.");
}
} // namespace

StaticGetter* AccessorFactory::StaticFieldGetter(RuntimeFieldInfo* field)
{
    accessors::CheckMember(field, "fieldInfo");
    if (!field->IsStatic())
        accessors::Refuse("Field must be static.");
    return StaticGetter::Create(FieldHelpers::Unalias(field), &accessors::StaticFieldGet<Object*>);
}

StaticSetter* AccessorFactory::StaticFieldSetter(RuntimeFieldInfo* field)
{
    accessors::CheckMember(field, "fieldInfo");
    if (!field->IsStatic())
        accessors::Refuse("Field must be static.");
    return StaticSetter::Create(FieldHelpers::Unalias(field), &accessors::StaticFieldSet<Object*>);
}

MemberValueGetter* AccessorFactory::InstanceFieldGetter(Class* declaringType, RuntimeFieldInfo* field)
{
    CheckInstanceField(declaringType, field);
    return MemberValueGetter::Create(FieldHelpers::Unalias(field), &accessors::ObjectFieldGet<Object*>);
}

MemberValueSetter* AccessorFactory::InstanceFieldSetter(Class* declaringType, RuntimeFieldInfo* field)
{
    CheckInstanceField(declaringType, field);
    return MemberValueSetter::Create(FieldHelpers::Unalias(field), &accessors::ObjectFieldSet<Object*>);
}

// A boxed value-type instance is changed in its box, which the caller's reference still holds.
MemberValueGetter* AccessorFactory::InstancePropertyGetter(Class* declaringType, RuntimePropertyInfo* property)
{
    property = CheckedInstanceProperty(declaringType, property, false);
    return MemberValueGetter::Create(property, &accessors::PropertyGet<Object*, Object*>);
}

MemberValueSetter* AccessorFactory::InstancePropertySetter(Class* declaringType, RuntimePropertyInfo* property)
{
    property = CheckedInstanceProperty(declaringType, property, true);
    return MemberValueSetter::Create(property, &accessors::PropertySet<Object*, Object*>);
}

StaticCaller* AccessorFactory::StaticMethodCaller(RuntimeMethodInfo* method)
{
    accessors::CheckMember(method, "methodInfo");
    if (!method->IsStatic())
        accessors::RefuseMethod(method, "The method ", " is an instance method; a static method is needed.");
    CheckMethodWithoutParameters(method);
    return StaticCaller::Create(MethodHelpers::Unalias(method), &accessors::BoundStaticCall);
}

namespace
{
void CallDroppingResult(Object* method, Object* instance) { accessors::MethodOf(method)->Invoke(instance, nullptr); }
} // namespace

InstanceCaller* AccessorFactory::InstanceMethodCaller(RuntimeMethodInfo* method)
{
    accessors::CheckMember(method, "methodInfo");
    if (method->IsStatic())
        accessors::RefuseMethod(method, "The method ", " is static; an instance method is needed.");
    CheckMethodWithoutParameters(method);
    return InstanceCaller::Create(MethodHelpers::Unalias(method), &CallDroppingResult);
}

} // namespace Parvex::Serialization
