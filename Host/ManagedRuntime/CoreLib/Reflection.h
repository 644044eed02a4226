// Reflection of the core library (System.Type's queries, FieldInfo, MethodInfo, PropertyInfo,
// custom attributes, Activator) over the runtime's class records. Type queries take the class
// record; ClassFromTypeObject and TypeObjectOf convert from and to System.Type objects.
#pragma once
#include "Host/ManagedRuntime/CoreLib/CoreTypes.h"

namespace vexrt
{

VX_EXCEPTION_CLASS(TargetException, SystemException, "System.Reflection")
VX_EXCEPTION_CLASS(TargetInvocationException, SystemException, "System.Reflection")
VX_EXCEPTION_CLASS(TargetParameterCountException, SystemException, "System.Reflection")
VX_EXCEPTION_CLASS(FieldAccessException, MemberAccessException, "System")
VX_EXCEPTION_CLASS(AmbiguousMatchException, SystemException, "System.Reflection")

#define VX_VALUES_BindingFlags(V) \
    V(Default, 0) \
    V(IgnoreCase, 1) \
    V(DeclaredOnly, 2) \
    V(Instance, 4) \
    V(Static, 8) \
    V(Public, 16) \
    V(NonPublic, 32) \
    V(FlattenHierarchy, 64)
VX_ENUM(BindingFlags, int32_t, "System.Reflection", "BindingFlags", "mscorlib.dll")
constexpr BindingFlags operator|(BindingFlags a, BindingFlags b) { return BindingFlags(int32_t(a) | int32_t(b)); }
constexpr bool operator&(BindingFlags a, BindingFlags b) { return (int32_t(a) & int32_t(b)) != 0; }
constexpr BindingFlags kDefaultLookup = BindingFlags::Instance | BindingFlags::Static | BindingFlags::Public;

#define VX_MEMBERS_MemberInfo(F, S, M, X) \
    M("get_Name", &MemberInfo::get_Name, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName)
class MemberInfo : public Object
{
    VX_CLASS(MemberInfo, Object, "System.Reflection", "MemberInfo", "mscorlib.dll", TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Serializable)
    virtual String* get_Name() = 0;
    virtual Class* DeclaringType() = 0;
    // New attribute instances (their parameterless constructors run), of attributeType or
    // derived from it; null takes every attribute.
    virtual ArrayOf<Object*>* GetCustomAttributes(Class* attributeType, bool inherit) = 0;
    bool IsDefined(Class* attributeType, bool inherit);
};

#define VX_MEMBERS_RuntimeFieldInfo(F, S, M, X) \
    F(void*, m_Field, FieldAttr::Private) \
    M("GetValue", &RuntimeFieldInfo::GetValue, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetValue", &RuntimeFieldInfo::SetValue, MethodAttr::Public | MethodAttr::Virtual)
// One object per field record, so equal fields are the same object.
class RuntimeFieldInfo : public MemberInfo
{
    VX_CLASS(RuntimeFieldInfo, MemberInfo, "System.Reflection", "FieldInfo", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
    static RuntimeFieldInfo* For(const FieldInfo* field);
    const FieldInfo* Record() const { return static_cast<const FieldInfo*>(m_Field); }
    String* get_Name() override;
    Class* DeclaringType() override { return Record()->parent; }
    ArrayOf<Object*>* GetCustomAttributes(Class* attributeType, bool inherit) override;
    Class* FieldType() const { return Record()->type.klass; }
    bool IsStatic() const { return (Record()->flags & FieldAttr::Static) != 0; }
    bool IsPublic() const { return (Record()->flags & FieldAttr::AccessMask) == FieldAttr::Public; }
    bool IsPrivate() const { return (Record()->flags & FieldAttr::AccessMask) == FieldAttr::Private; }
    bool IsInitOnly() const { return (Record()->flags & FieldAttr::InitOnly) != 0; }
    bool IsLiteral() const { return (Record()->flags & FieldAttr::Literal) != 0; }
    bool IsNotSerialized() const { return (Record()->flags & FieldAttr::NotSerialized) != 0; }
    // Value types come boxed. A target of another class: ArgumentException; none for an
    // instance field: TargetException.
    Object* GetValue(Object* target);
    // Null clears a value-type field; a value of another type: ArgumentException; a constant:
    // FieldAccessException.
    void SetValue(Object* target, Object* value);
};

#define VX_MEMBERS_RuntimeMethodInfo(F, S, M, X) \
    F(void*, m_Method, FieldAttr::Private) \
    M("Invoke", &RuntimeMethodInfo::Invoke, MethodAttr::Public | MethodAttr::Virtual)
class RuntimeMethodInfo : public MemberInfo
{
    VX_CLASS(RuntimeMethodInfo, MemberInfo, "System.Reflection", "MethodInfo", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
    static RuntimeMethodInfo* For(const MethodInfo* method);
    const MethodInfo* Record() const { return static_cast<const MethodInfo*>(m_Method); }
    String* get_Name() override;
    Class* DeclaringType() override { return Record()->klass; }
    ArrayOf<Object*>* GetCustomAttributes(Class* attributeType, bool inherit) override;
    Class* ReturnType() const { return Record()->returnType.klass; }
    int32_t ParameterCount() const { return Record()->paramCount; }
    Class* ParameterType(int32_t index) const; // ArgumentOutOfRangeException
    bool IsStatic() const { return Record()->IsStatic(); }
    bool IsVirtual() const { return (Record()->flags & MethodAttr::Virtual) != 0; }
    bool IsAbstract() const { return (Record()->flags & MethodAttr::Abstract) != 0; }
    bool IsPublic() const { return (Record()->flags & 0x7) == MethodAttr::Public; }
    bool IsSpecialName() const { return (Record()->flags & MethodAttr::SpecialName) != 0; }
    // Runs the method (the override for a virtual one) with boxed arguments; by-reference
    // arguments come back in args. Value results come boxed. A wrong count:
    // TargetParameterCountException; a wrong argument type: ArgumentException; a missing or
    // wrong target: TargetException; what the method raises: TargetInvocationException with
    // it inside.
    Object* Invoke(Object* target, ArrayOf<Object*>* args);
};

#define VX_MEMBERS_RuntimePropertyInfo(F, S, M, X) \
    F(String*, m_Name, FieldAttr::Private) \
    F(void*, m_Getter, FieldAttr::Private) \
    F(void*, m_Setter, FieldAttr::Private) \
    F(void*, m_Declaring, FieldAttr::Private) \
    M("GetValue", &RuntimePropertyInfo::GetValue, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetValue", &RuntimePropertyInfo::SetValue, MethodAttr::Public | MethodAttr::Virtual)
// A property is its get_X and set_X methods in the class records.
class RuntimePropertyInfo : public MemberInfo
{
    VX_CLASS(RuntimePropertyInfo, MemberInfo, "System.Reflection", "PropertyInfo", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
    String* get_Name() override { return m_Name; }
    Class* DeclaringType() override { return static_cast<Class*>(m_Declaring); }
    ArrayOf<Object*>* GetCustomAttributes(Class* attributeType, bool inherit) override; // the getter's, else the setter's
    Class* PropertyType() const;
    const MethodInfo* Getter() const { return static_cast<const MethodInfo*>(m_Getter); }
    const MethodInfo* Setter() const { return static_cast<const MethodInfo*>(m_Setter); }
    bool CanRead() const { return m_Getter != nullptr; }
    bool CanWrite() const { return m_Setter != nullptr; }
    RuntimeMethodInfo* GetGetMethod(bool nonPublic = false) const;
    RuntimeMethodInfo* GetSetMethod(bool nonPublic = false) const;
    Object* GetValue(Object* target); // no getter: ArgumentException
    void SetValue(Object* target, Object* value);

    static RuntimePropertyInfo* Make(Class* declaring, const char* name, const MethodInfo* getter, const MethodInfo* setter);
};

#define VX_MEMBERS_Assembly(F, S, M, X) \
    F(void*, m_Image, FieldAttr::Private) \
    M("get_FullName", &Assembly::get_FullName, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName)
// A loaded module of managed classes (one per image).
class Assembly : public Object
{
    VX_CLASS(Assembly, Object, "System.Reflection", "Assembly", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
    static Assembly* For(const Image* image); // null in, null out; one object per image
    static Assembly* Of(Class* type);         // the assembly that defines the type
    // Every assembly that declares a class, in the order their first classes were registered.
    static ArrayOf<Assembly*>* GetLoadedAssemblies();
    const Image* GetImage() const { return static_cast<const Image*>(m_Image); }
    String* GetSimpleName() const;      // "Game" for "Game.dll"
    virtual String* get_FullName();     // "Game, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null"
    ArrayOf<Object*>* GetTypes();       // type objects of its classes, arrays and generic definitions left out
    Class* GetType(const String* name); // as Type::GetType within this assembly
    // The image's attributes (VX_IMAGE_ATTRIBUTE), new instances, of attributeType or derived
    // from it; null takes every attribute. Images have no bases: inherit changes nothing.
    ArrayOf<Object*>* GetCustomAttributes(Class* attributeType, bool inherit);
    bool IsDefined(Class* attributeType, bool inherit);
};

// System.Type's queries.
struct Type
{
    // "Namespace.Name", "Namespace.Outer+Inner", optionally ", Assembly" after it; null when
    // nothing has that name.
    static Class* GetType(const String* name);
    static String* Name(Class* type);
    static String* FullName(Class* type);
    static String* Namespace(Class* type); // null for the global namespace
    static Class* BaseType(Class* type) { return type ? type->parent : nullptr; }
    static bool IsClass(Class* type) { return type && !type->IsValueType() && !type->IsInterface(); }
    static bool IsPrimitive(Class* type) { return type && (type->kind & kKindPrimitive) != 0; }
    static bool IsSealed(Class* type) { return type && (type->typeFlags & TypeAttr::Sealed) != 0; }
    static bool IsNested(Class* type) { return type && type->declaringType != nullptr; }
    static bool IsGenericType(Class* type) { return type && (type->IsGenericInstance() || type->IsGenericDefinition()); }
    // Whether a value of `from` can be stored where `type` is expected.
    static bool IsAssignableFrom(Class* type, Class* from);
    static bool IsInstanceOfType(Class* type, Object* o) { return o && IsAssignableFrom(type, o->GetClass()); }
    static Class* GetElementType(Class* type) { return type && type->IsArray() ? type->elementClass : nullptr; }
    static Class* GetGenericTypeDefinition(Class* type);       // InvalidOperationException for a non-generic type
    static ArrayOf<Object*>* GetGenericArguments(Class* type); // type objects
    static ArrayOf<Object*>* GetInterfaces(Class* type);       // type objects, base classes' too

    static ArrayOf<RuntimeFieldInfo*>* GetFields(Class* type, BindingFlags flags = kDefaultLookup);
    static RuntimeFieldInfo* GetField(Class* type, const String* name, BindingFlags flags = kDefaultLookup);
    static ArrayOf<RuntimeMethodInfo*>* GetMethods(Class* type, BindingFlags flags = kDefaultLookup);
    // AmbiguousMatchException when several overloads have the name.
    static RuntimeMethodInfo* GetMethod(Class* type, const String* name, BindingFlags flags = kDefaultLookup);
    // The overload whose parameters are exactly these classes.
    static RuntimeMethodInfo* GetMethod(Class* type, const String* name, const ArrayOf<Object*>* parameterTypes, BindingFlags flags = kDefaultLookup);
    static ArrayOf<RuntimePropertyInfo*>* GetProperties(Class* type, BindingFlags flags = kDefaultLookup);
    static RuntimePropertyInfo* GetProperty(Class* type, const String* name, BindingFlags flags = kDefaultLookup);

    static ArrayOf<Object*>* GetCustomAttributes(Class* type, Class* attributeType, bool inherit);
    static bool IsDefined(Class* type, Class* attributeType, bool inherit);
};

struct Activator
{
    // A new instance with its parameterless constructor run. Abstract classes, interfaces:
    // MissingMethodException; the constructor's exception: TargetInvocationException. Value
    // types come boxed and zeroed.
    static Object* CreateInstance(Class* type);
};

} // namespace vexrt
