// The serializer's type extensions over the runtime's class records: readable names,
// identifiers, casts and operators; inheritance, open generics and generic-argument inference;
// member walks, member values and module queries. Types are class records (`vexrt::Class*`),
// members the core library's reflection objects.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Serializer/Utilities/TwoKeyDictionary.h"

namespace Parvex::Serialization
{
using vexrt::ArrayOf;
using vexrt::Class;
using vexrt::Object;
using vexrt::String;

// The conversion a cast delegate applies: a value in, the converted value out.
using CastDelegate = vexrt::Func<Object*(Object*)>;

// The operators FindOperator looks up; LogicalAnd and LogicalOr have no operator method.
#define VX_VALUES_OperatorKind(V) \
    V(Equality, 0) \
    V(Inequality, 1) \
    V(Addition, 2) \
    V(Subtraction, 3) \
    V(Multiply, 4) \
    V(Division, 5) \
    V(LessThan, 6) \
    V(GreaterThan, 7) \
    V(LessThanOrEqual, 8) \
    V(GreaterThanOrEqual, 9) \
    V(Modulus, 10) \
    V(RightShift, 11) \
    V(LeftShift, 12) \
    V(BitwiseAnd, 13) \
    V(BitwiseOr, 14) \
    V(ExclusiveOr, 15) \
    V(BitwiseComplement, 16) \
    V(LogicalAnd, 17) \
    V(LogicalOr, 18) \
    V(LogicalNot, 19)
VX_ENUM(OperatorKind, int32_t, "Parvex.Serialization", "OperatorKind", kSerializerImage)

// A lazily walked sequence of members or types (AllMembers, BaseClasses): each enumeration
// starts again from the beginning.
#define VX_MEMBERS_TypeWalk(F, S, M, X) \
    F(void*, m_Type, vexrt::FieldAttr::Private) \
    F(String*, m_Name, vexrt::FieldAttr::Private) \
    F(int32_t, m_Flags, vexrt::FieldAttr::Private) \
    F(int32_t, m_Kind, vexrt::FieldAttr::Private) \
    F(bool, m_IncludeSelf, vexrt::FieldAttr::Private) \
    M("GetEnumerator", &TypeWalk::GetEnumerator, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual) \
    X(vexrt::Implements<vexrt::IEnumerable>)
class TypeWalk : public Object
{
    VX_CLASS(TypeWalk, Object, "Parvex.Serialization", "TypeWalk", kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    enum Kind : int32_t
    {
        kMembers = 0,
        kBaseClasses = 1
    };
    Object* GetEnumerator();
};

#define VX_MEMBERS_TypeHelpers(F, S, M, X) \
    S(CacheOfNames*, s_DisplayNames, vexrt::FieldAttr::Private) \
    S(CacheOfCasts*, s_CastDelegates, vexrt::FieldAttr::Private) \
    S(CacheOfCasts*, s_TypedCasts, vexrt::FieldAttr::Private)
class TypeHelpers : public Object
{
public:
    using CacheOfNames = vexrt::Dictionary<Object*, String*>;
    using CacheOfCasts = TwoKeyDictionary<Object*, Object*, Object*>;
    VX_CLASS(TypeHelpers, Object, "Parvex.Serialization", "TypeHelpers", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed | vexrt::TypeAttr::Abstract)

    // ---- Names ----
    static String* DisplayName(Class* type);     // nested types prefixed by their declaring types
    static String* FullDisplayName(Class* type); // qualified by the namespace
    static String* CachedDisplayName(Class* type);
    static String* BuildDisplayName(Class* type);
    static String* AliasedName(Class* type);
    static String* IdentifierDisplayName(Class* type);
    static String* IdentifierFullDisplayName(Class* type);
    static String* ConstraintClauses(Class* definition, bool fullNames);
    static String* ParameterConstraintClause(Class* parameter, bool fullNames);
    static bool IsValidIdentifier(const String* text);
    static bool IsIdentifierStartChar(char16_t c);
    static bool IsIdentifierPartChar(char16_t c);

    // ---- Casts and operators ----
    static bool IsCastableTo(Class* from, Class* to, bool implicitOnly);
    static bool HasCastDefined(Class* from, Class* to, bool implicitOnly);
    static vexrt::RuntimeMethodInfo* FindCastMethod(Class* from, Class* to, bool implicitOnly);
    // Cached per pair: the first request for a pair decides what every later one gets.
    static CastDelegate* GetCastDelegate(Class* from, Class* to, bool implicitOnly);
    static vexrt::RuntimeMethodInfo* FindOperator(Class* type, OperatorKind kind, Class* left, Class* right);
    static vexrt::RuntimeMethodInfo* FindFirstOperator(Class* type, OperatorKind kind);
    static ArrayOf<vexrt::RuntimeMethodInfo*>* FindAllOperators(Class* type, OperatorKind kind); // null for kinds 17, 18

    // ---- Generic queries ----
    static bool InheritsFrom(Class* type, Class* baseType);
    static bool IsAssignableTo(Class* type, Class* target);
    static int32_t InheritanceDistance(Class* a, Class* b);
    static bool ImplementsOpenGeneric(Class* type, Class* openType);
    static bool ImplementsOpenGenericInterface(Class* type, Class* openInterface);
    static bool ImplementsOpenGenericClass(Class* type, Class* openClass);
    static ArrayOf<Object*>* OpenGenericArguments(Class* type, Class* openType); // type objects, or null
    static ArrayOf<Object*>* OpenGenericInterfaceArguments(Class* type, Class* openInterface);
    static ArrayOf<Object*>* OpenGenericClassArguments(Class* type, Class* openClass);
    static Class* FindGenericBase(Class* type, Class* openType);
    static Class* FindGenericBase(Class* type, Class* openType, int32_t& depth);
    static bool IsFullyConstructed(Class* type);
    // On true, `arguments` holds one type object per parameter of the definition.
    static bool TryInferGenericArguments(Class* genericType, ArrayOf<Object*>*& arguments, ArrayOf<Object*>* knownTypes);
    static bool ConstraintsSatisfied(Class* genericType, ArrayOf<Object*>* arguments);
    static bool ConstraintsSatisfied(vexrt::RuntimeMethodInfo* genericMethod, ArrayOf<Object*>* arguments);
    static bool ParameterSatisfiedBy(Class* parameter, Class* type);
    static bool GenericArgumentsContain(Class* type, ArrayOf<Object*>* types);

    // ---- Members and modules ----
    static TypeWalk* AllMembers(Class* type, vexrt::BindingFlags flags);
    static TypeWalk* AllMembers(Class* type, String* name, vexrt::BindingFlags flags);
    static TypeWalk* BaseClasses(Class* type, bool includeSelf);
    static vexrt::List<Object*>* BaseTypes(Class* type, bool includeSelf); // type objects
    static Class* MemberValueType(vexrt::MemberInfo* member);
    static Object* GetMemberValue(vexrt::MemberInfo* member, Object* instance);
    static void SetMemberValue(vexrt::MemberInfo* member, Object* instance, Object* value);
    static bool ParametersMatch(vexrt::RuntimeMethodInfo* method, ArrayOf<Object*>* types, bool inherit);
    static ArrayOf<Object*>* SafeGetTypes(vexrt::Assembly* module);
    static bool SafeIsDefined(vexrt::Assembly* module, Class* attributeType, bool inherit);
    static ArrayOf<Object*>* SafeGetAttributes(vexrt::Assembly* module, Class* attributeType, bool inherit);
    static uint64_t EnumValueBits(Object* value, Class* enumType);
    static bool IsPlainReferenceType(Class* type);

    // ---- Typed queries (defined in TypeQueries.h) ----
    // The member's own attribute queries: its failures pass through.
    template <class T>
    static bool IsDefined(vexrt::MemberInfo* member, bool inherit = false);
    template <class T>
    static T GetAttribute(vexrt::MemberInfo* member, bool inherit = false);
    template <class T>
    static T GetAttribute(Class* type, bool inherit = false);
    template <class T>
    static vexrt::Object* GetAttributes(vexrt::MemberInfo* member, bool inherit = false); // lazy: nothing is looked up before enumeration
    template <class T>
    static bool InheritsFrom(Class* type);
    template <class TMember>
    static vexrt::Object* AllMembers(Class* type, vexrt::BindingFlags flags); // members of kind TMember only, lazily
    template <class TFrom, class TTo>
    static vexrt::Func<TTo(TFrom)>* GetCastFunction(bool requireImplicit); // cached per pair, like GetCastDelegate
    template <class T>
    static vexrt::Func<bool(T, T)>* GetEqualityFunction();

    // The members a type declares for the flags (fields, properties, methods), one level.
    static ArrayOf<vexrt::MemberInfo*>* DeclaredMembers(Class* type, vexrt::BindingFlags flags);
    static Class* UntypedPointerType();
};

// The runtime's type tests the helpers share.
bool IsPrimitiveType(const Class* type); // the platform's primitives: void is not one
bool IsInterfaceType(const Class* type); // generic parameters are not interfaces here
bool IsConstructedFrom(const Class* type, const Class* definition);
Class* TypeArg(ArrayOf<Object*>* types, int32_t index); // the class of element `index`
ArrayOf<Object*>* TypeObjects(Class* const* classes, uint32_t count);
std::string Utf8(const String* text);

// Raising with composed messages (UTF-8).
[[noreturn]] void RaiseArgument(const std::string& message, const char* paramName = nullptr);
[[noreturn]] void RaiseNotSupported(const std::string& message);

} // namespace Parvex::Serialization

// Described once (Core/SharedInstances.cpp), as nearly every serializer unit names it.
#define VX_TYPE_HELPERS_SHARED_INSTANCES(X) X(Parvex::Serialization::TwoKeyDictionary<vexrt::Object*, vexrt::Object*, vexrt::Object*>)
VX_TYPE_HELPERS_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)
