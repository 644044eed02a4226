// Declaring managed classes: one member list emits the C++ members and the class's metadata.
#pragma once
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <tuple>
#include <utility>
#include "Host/ManagedRuntime/Handles.h"
#include "Host/ManagedRuntime/Ref.h"

namespace vexrt
{

// The C++ exception that carries a managed exception through native frames. It holds the
// exception through a strong handle: the collector does not scan in-flight C++ exceptions.
class ManagedException
{
public:
    explicit ManagedException(Exception* exception);
    ManagedException(const ManagedException& other);
    ManagedException& operator=(const ManagedException&) = delete;
    ~ManagedException();
    Exception* Get() const;

private:
    uint32_t m_Handle;
};

[[noreturn]] void RaiseNullReference();
// Called in a catch block: the managed exception the caught C++ exception carries, or the
// runtime's exception for any other error.
Exception* ExceptionOfCaughtError();

namespace detail
{
Object* InvokeOnValue(const MethodInfo* method, void* target, void** args, Exception** exc, void* result);
}

// Calls a method's invoker, unboxing a boxed target of a value-type method first. With `result`
// (room for the method's resultSize bytes) a value result is stored there and nothing is allocated.
// Inline and ending in tail calls, as it sits between native code and every managed method.
inline Object* InvokeMethod(const MethodInfo* method, void* target, void** args, Exception** exc, void* result = nullptr)
{
    if (exc)
        *exc = nullptr;
    if (!method || !method->invoker)
        return nullptr;
    if (target && method->valueReceiver) [[unlikely]]
        return detail::InvokeOnValue(method, target, args, exc, result);
    return method->invoker(method, target, args, exc, result);
}

namespace detail
{
template <class T>
constexpr bool kIsObjectPointer = std::is_pointer_v<T>&& std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<T>>>;
// Interfaces are not C++ bases of their implementers: such a pointer is the object's own address.
template <class T>
constexpr bool kIsInterfacePointer = std::is_pointer_v<T>&& requires
{
    typename std::remove_cv_t<std::remove_pointer_t<T>>::VTable;
    &std::remove_cv_t<std::remove_pointer_t<T>>::TableOf;
};
template <class T>
constexpr bool kIsManagedPointer = kIsObjectPointer<T> || kIsInterfacePointer<T>;

template <class T>
decltype(auto) ArgAt(void* slot)
{
    if constexpr (std::is_reference_v<T>)
        return *static_cast<std::remove_reference_t<T>*>(slot);
    else if constexpr (kIsManagedPointer<T>)
        return static_cast<T>(slot);
    else
        return *static_cast<T*>(slot);
}

// A parameter the value invoker can read from a 64-bit slot.
template <class T>
constexpr bool kIsSlotValue = (std::is_arithmetic_v<T> || std::is_enum_v<T>)&&sizeof(T) <= sizeof(uint64_t);

// Where an invoker finds argument I: through the pointer array, or in the caller's value slots.
struct ArgsFromPointers
{
    void** args;
    template <class A, size_t I>
    decltype(auto) Get() const { return ArgAt<A>(args[I]); }
};
struct ArgsFromSlots
{
    const uint64_t* values;
    template <class A, size_t I>
    A Get() const
    {
        A value;
        std::memcpy(&value, &values[I], sizeof(A));
        return value;
    }
};

// Bytes CallForResult stores in the caller's room for a result of type R.
template <class R>
constexpr uint16_t StoredResultSize()
{
    if constexpr (std::is_void_v<R> || kIsObjectPointer<R> || kIsInterfacePointer<R>)
        return 0;
    else
        return uint16_t(sizeof(std::remove_cvref_t<R>));
}

// Out of line, so that a thunk keeps nothing across its method's call for the boxed case.
template <class T>
[[gnu::noinline]] Object* BoxResult(T value)
{
    return Box<T>(value);
}

// Value results go to the caller's room when it gave one, else into a box. One instance per
// result type, shared by every method returning it.
template <class R>
Object* ResultObject(void* result, R&& value)
{
    if constexpr (kIsObjectPointer<std::remove_cvref_t<R>>)
        return value;
    else if constexpr (kIsInterfacePointer<std::remove_cvref_t<R>>)
        return reinterpret_cast<Object*>(value);
    else
    {
        if (result)
        {
            std::memcpy(result, &value, sizeof(std::remove_cvref_t<R>));
            return nullptr;
        }
        return BoxResult<std::remove_cvref_t<R>>(value);
    }
}

// Calls fn(args...) and hands over its result as ResultObject does; a macro rather than a
// lambda so that each described method instantiates no function of its own beyond its thunks.
#define VX_CALL_FOR_RESULT(R, result, ...) \
    if constexpr (std::is_void_v<R>) \
    { \
        __VA_ARGS__; \
        return nullptr; \
    } \
    else \
        return ResultObject<R>(result, __VA_ARGS__)

template <class F>
struct FnTraits;
template <class R, class... A>
struct FnTraits<R (*)(A...)>
{
    using Return = R;
    using Params = std::tuple<A...>;
    static constexpr bool kMember = false;
    template <auto F, class Args, size_t... I>
    static Object* Call(void*, Args args, void* result, std::index_sequence<I...>)
    {
        VX_CALL_FOR_RESULT(R, result, F(args.template Get<A, I>()...));
    }
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)>
{
};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...)>
{
    using Return = R;
    using Params = std::tuple<A...>;
    using Receiver = C;
    static constexpr bool kMember = true;
    template <auto F, class Args, size_t... I>
    static Object* Call(void* target, Args args, void* result, std::index_sequence<I...>)
    {
        if (!target)
            RaiseNullReference();
        C* self = static_cast<C*>(target);
        VX_CALL_FOR_RESULT(R, result, (self->*F)(args.template Get<A, I>()...));
    }
};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (C::*)(A...)>
{
    template <auto F, class Args, size_t... I>
    static Object* Call(void* target, Args args, void* result, std::index_sequence<I...>)
    {
        if (!target)
            RaiseNullReference();
        const C* self = static_cast<const C*>(target);
        VX_CALL_FOR_RESULT(R, result, (self->*F)(args.template Get<A, I>()...));
    }
};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) noexcept> : FnTraits<R (C::*)(A...)>
{
};

// An interface method is a free function whose first parameter is the receiver.
template <class F>
struct SelfTraits;
template <class R, class... A>
struct SelfTraits<R (*)(Object*, A...)>
{
    using Return = R;
    using Params = std::tuple<A...>;
    template <auto F, class Args, size_t... I>
    static Object* Call(void* target, Args args, void* result, std::index_sequence<I...>)
    {
        VX_CALL_FOR_RESULT(R, result, F(static_cast<Object*>(target), args.template Get<A, I>()...));
    }
};
#undef VX_CALL_FOR_RESULT

// A thunk catches everything in its own frame and leaves the exception rules to
// ExceptionOfCaughtError: one catch-all handler per method, no helper instantiated for it.
template <class Traits, auto F>
Object* InvokeThunk(const MethodInfo*, void* target, void** args, Exception** exc, void* result)
{
    try
    {
        return Traits::template Call<F>(target, ArgsFromPointers{args}, result,
                                        std::make_index_sequence<std::tuple_size_v<typename Traits::Params>>());
    }
    catch (...)
    {
        Exception* raised = ExceptionOfCaughtError();
        if (raised && exc)
            *exc = raised;
        return nullptr;
    }
}

constexpr bool IsSourceFileName(const char* path)
{
    size_t n = 0;
    while (path[n] != '\0')
        ++n;
    return n >= 4 && path[n - 4] == '.' && path[n - 3] == 'c' && path[n - 2] == 'p' && path[n - 1] == 'p';
}

template <class Traits, auto F>
ValueCallResult ValueInvokeThunk(void* target, const uint64_t* values, bool boxResult)
{
    ValueCallResult out{0, nullptr};
    try
    {
        uint64_t room = 0; // stays in a register: the result goes back in the pair, not through memory
        Object* object = Traits::template Call<F>(target, ArgsFromSlots{values}, boxResult ? nullptr : &room,
                                                  std::make_index_sequence<std::tuple_size_v<typename Traits::Params>>());
        out.bits = object ? reinterpret_cast<uintptr_t>(object) : room;
    }
    catch (...)
    {
        out.exception = ExceptionOfCaughtError();
    }
    return out;
}

template <class Tuple>
struct AllSlotValues;
template <class... A>
struct AllSlotValues<std::tuple<A...>> : std::bool_constant<(kIsSlotValue<A> && ...)>
{
};

// The value route passes every argument in a slot and returns the result in one: a method whose
// result is wider has no value invoker, and its thunk is never compiled.
template <class Traits, auto F>
constexpr ValueInvoker ValueInvokerFor()
{
    if constexpr (AllSlotValues<typename Traits::Params>::value && StoredResultSize<typename Traits::Return>() <= sizeof(uint64_t))
        return &ValueInvokeThunk<Traits, F>;
    else
        return nullptr;
}

// Out of line, as are the parameter lists below: a description runs once, and naming each type
// in place would repeat its class lookup in every method that takes it.
template <class T>
[[gnu::noinline]] TypeRef TypeRefOf()
{
    using R = std::remove_reference_t<T>;
    constexpr bool byRef = std::is_reference_v<T> && !std::is_const_v<R>;
    return TypeRef{ClassOf<R>(), byRef, false};
}

template <class Tuple>
struct TypeList;
template <class... A>
struct TypeList<std::tuple<A...>>
{
    [[gnu::noinline]] static const TypeRef* Get()
    {
        if constexpr (sizeof...(A) == 0)
            return nullptr;
        else // a fresh array per method: naming a type may describe a class whose methods share this list
            return new TypeRef[sizeof...(A)]{TypeRefOf<A>()...};
    }
};

template <class T>
constexpr bool OverridesFinalize()
{
    if constexpr (std::is_base_of_v<Object, T>)
        return !std::is_same_v<decltype(&T::Finalize), void (Object::*)()>;
    else
        return false;
}

template <class T>
Object* Construct(void* memory)
{
    return new (memory) T();
}
} // namespace detail

// Fills one class record from its member list; used only inside the declaration macros.
class ClassBuilder
{
public:
    explicit ClassBuilder(Class* klass) : m_Class(klass) {}

    template <class T, class Parent>
    void Begin(const char* namespaze, const char* name, const char* assembly, uint32_t typeFlags)
    {
        constexpr bool valueType = !std::is_base_of_v<Object, T>;
        uint32_t kind = valueType ? (kKindValueType | kKindBlittable) : 0;
        Class* parent = nullptr;
        if constexpr (valueType)
            parent = &corlib::ValueType;
        else if constexpr (!std::is_void_v<Parent>)
            parent = ClassOf<Parent>();
        Object* (*construct)(void*) = nullptr;
        if constexpr (!valueType && !std::is_abstract_v<T>)
            construct = &detail::Construct<T>;
        BeginRaw(namespaze, name, assembly, typeFlags, kind, parent,
                 valueType ? uint32_t(sizeof(T) + sizeof(Object)) : uint32_t(sizeof(T)),
                 valueType ? ElementType::ValueType : ElementType::Class, construct, detail::OverridesFinalize<T>());
    }

    template <class E>
    void BeginEnum(const char* namespaze, const char* name, const char* assembly)
    {
        using U = std::underlying_type_t<E>;
        BeginRaw(namespaze, name, assembly, TypeAttr::Public | TypeAttr::Sealed, kKindValueType | kKindEnum | kKindBlittable,
                 &corlib::Enum, uint32_t(sizeof(E) + sizeof(Object)), ElementType::ValueType, nullptr, false);
        m_Class->enumBase = ClassOf<U>();
        AddField("value__", TypeRef{ClassOf<U>()}, uint32_t(sizeof(Object)), FieldAttr::Public | 0x200, nullptr, 0);
    }

    void EnumValue(const char* name, int64_t value)
    {
        AddField(name, m_Class->byval, 0, FieldAttr::Public | FieldAttr::Static | FieldAttr::Literal | FieldAttr::HasDefault, nullptr, value);
    }

    template <class FieldType, class... Attributes>
    void Field(const char* name, size_t offset, uint16_t flags)
    {
        uint32_t at = uint32_t(offset) + (m_Class->IsValueType() ? uint32_t(sizeof(Object)) : 0u);
        AddField(name, detail::TypeRefOf<FieldType>(), at, flags, nullptr, 0);
        (AddFieldAttribute(ClassOf<Attributes>()), ...);
    }

    template <class FieldType, class... Attributes>
    void StaticField(const char* name, FieldType* address, uint16_t flags)
    {
        AddField(name, detail::TypeRefOf<FieldType>(), 0, uint16_t(flags | FieldAttr::Static), address, 0);
        (AddFieldAttribute(ClassOf<Attributes>()), ...);
    }

    template <auto F>
    void Method(const char* name, uint16_t flags)
    {
        using Fn = decltype(F);
        if constexpr (requires { typename detail::SelfTraits<Fn>::Return; })
        {
            if (m_Class->IsInterface())
            {
                using T = detail::SelfTraits<Fn>;
                AddMethod(name, flags, std::tuple_size_v<typename T::Params>, detail::TypeList<typename T::Params>::Get(),
                          detail::TypeRefOf<typename T::Return>(), &detail::InvokeThunk<T, F>,
                          detail::StoredResultSize<typename T::Return>(), detail::ValueInvokerFor<T, F>());
                return;
            }
        }
        using T = detail::FnTraits<Fn>;
        uint16_t staticBit = T::kMember ? 0 : MethodAttr::Static;
        AddMethod(name, uint16_t(flags | staticBit), std::tuple_size_v<typename T::Params>, detail::TypeList<typename T::Params>::Get(),
                  detail::TypeRefOf<typename T::Return>(), &detail::InvokeThunk<T, F>, detail::StoredResultSize<typename T::Return>(),
                  detail::ValueInvokerFor<T, F>());
    }

    template <class Self, class Extra>
    void Add()
    {
        Extra::template Apply<Self>(*this);
    }

    void AddInterface(Class* iface, const void* table);
    void AddAttribute(Class* attribute);
    void AddMethodAttribute(Class* attribute); // to the method added last
    void AddFieldAttribute(Class* attribute);  // to the field added last
    void SetDeclaringType(Class* outer);
    void SetGenericInstance(Class* definition, Class* const* args, uint32_t count);
    // A definition's parameters, by name; none given: "T" for one, "T1".."Tn" for more, from
    // the arity in the class name.
    void SetGenericParameters(std::initializer_list<const char*> names);
    Class* GenericParameter(uint32_t position) const;
    void SetParameterConstraints(uint32_t position, uint16_t flags, std::initializer_list<Class*> constraints);
    Class* GetClass() const { return m_Class; }
    void Finish();

    void BeginRaw(const char* namespaze, const char* name, const char* assembly, uint32_t typeFlags, uint32_t kind, Class* parent,
                  uint32_t instanceSize, uint8_t typeCode, Object* (*construct)(void*), bool hasFinalizer);
    void AddField(const char* name, TypeRef type, uint32_t offset, uint16_t flags, void* staticAddress, int64_t constant);
    void AddMethod(const char* name, uint16_t flags, uint32_t paramCount, const TypeRef* params, TypeRef returnType, Invoker invoker,
                   uint16_t resultSize, ValueInvoker valueInvoker = nullptr);

private:
    Class* m_Class;
};

// ---- Extras for the X entries of a member list ----
template <class I>
struct Implements
{
    template <class Self>
    static void Apply(ClassBuilder& b) { b.AddInterface(ClassOf<I>(), &I::template kTableFor<Self>); }
};
template <class A>
struct WithAttribute
{
    template <class Self>
    static void Apply(ClassBuilder& b) { b.AddAttribute(ClassOf<A>()); }
};
template <class A>
struct MethodAttribute // applies to the method entry just before it
{
    template <class Self>
    static void Apply(ClassBuilder& b) { b.AddMethodAttribute(ClassOf<A>()); }
};
template <class Outer>
struct NestedIn
{
    template <class Self>
    static void Apply(ClassBuilder& b) { b.SetDeclaringType(ClassOf<Outer>()); }
};
template <class Extra>
struct IsGenericInstanceExtra : std::false_type
{
};
template <Class* Definition, class... Args>
struct GenericInstanceOf;
template <Class* Definition, class... Args>
struct IsGenericInstanceExtra<GenericInstanceOf<Definition, Args...>> : std::true_type
{
};
template <Class* Definition, class... Args>
struct GenericInstanceOf
{
    template <class Self>
    static void Apply(ClassBuilder& b)
    {
        static Class* const args[] = {ClassOf<Args>()...};
        b.SetGenericInstance(Definition, args, sizeof...(Args));
    }
};

} // namespace vexrt

// ---- Declaration macros ----
// Member list entries:
//   F(type, name, fieldFlags, attributes...)   instance field
//   S(type, name, fieldFlags, attributes...)   static field
//   M("ManagedName", &Class::Function, methodFlags)   method (static when the function is)
//   X(vexrt::Implements<I>) / X(vexrt::WithAttribute<A>) / X(vexrt::NestedIn<Outer>) / ...
// Types with commas need an alias first.
#define VX_EMIT_FIELD(type, name, flags, ...) ::vexrt::Stored<type, kVxCheckedReferences> name;
#define VX_EMIT_STATIC(type, name, flags, ...) static inline ::vexrt::Stored<type, kVxCheckedReferences> name{};
#define VX_EMIT_NOTHING(...)
#define VX_DESC_FIELD(type, name, flags, ...) b.template Field<type __VA_OPT__(, ) __VA_ARGS__>(#name, offsetof(Self, name), flags);
#define VX_DESC_STATIC(type, name, flags, ...) b.template StaticField<type __VA_OPT__(, ) __VA_ARGS__>(#name, reinterpret_cast<type*>(&Self::name), flags);
#define VX_DESC_METHOD(mname, fn, flags) b.template Method<fn>(mname, flags);
#define VX_DESC_EXTRA(...) b.template Add<Self, __VA_ARGS__>();
#define VX_IS_GENERIC_EXTRA(...) || ::vexrt::IsGenericInstanceExtra<__VA_ARGS__>::value
// Declared in a source file, not in a header the generated registration includes. The file's name
// tells, not its include depth: a batch includes its sources.
#define VX_IN_SOURCE_FILE (::vexrt::detail::IsSourceFileName(__FILE__))

#define VX_DECLARE_METADATA(T, LIST, BEGIN) \
public: \
    LIST(VX_EMIT_FIELD, VX_EMIT_STATIC, VX_EMIT_NOTHING, VX_EMIT_NOTHING) \
    static inline ::vexrt::Class s_Class{}; \
    static constexpr bool VxIsGenericInstance() { return false LIST(VX_EMIT_NOTHING, VX_EMIT_NOTHING, VX_EMIT_NOTHING, VX_IS_GENERIC_EXTRA); } \
    /* A template, so that only the units that describe the class compile its description and \
       call thunks, rather than every unit that includes its header. */ \
    template <class Builder> \
    static void VxDescribe(Builder& b) \
    { \
        _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") BEGIN; \
        LIST(VX_DESC_FIELD, VX_DESC_STATIC, VX_DESC_METHOD, VX_DESC_EXTRA) \
        _Pragma("GCC diagnostic pop") \
    } \
    static inline ::vexrt::ClassLinkIf<VX_IN_SOURCE_FILE> s_VxLink{&s_Class, ::vexrt::InPlaceDescription<VX_IN_SOURCE_FILE, T>::describe}; \
    /* A class a header declares is described in one unit, its registration, not in every unit \
       that names it: ClassOf takes this function's address rather than VxDescribe's. */ \
    static constexpr bool VxDescribedOutOfLine() { return !VX_IN_SOURCE_FILE && !VxIsGenericInstance(); } \
    static void VxDescribeOutOfLine(::vexrt::ClassBuilder& b);

// The one definition of a header-declared class's description; the generated registration of
// the library (or test executable) whose header declares the class writes it.
#define VX_DEFINE_DESCRIPTION(T) \
    void T::VxDescribeOutOfLine(::vexrt::ClassBuilder& b) { T::VxDescribe(b); }

// A generic instance that many units name, described in one unit: the header that declares what
// names it says VX_INSTANCE_DESCRIBED_ELSEWHERE(Instance), at global scope, and one source of the
// same library says VX_DESCRIBE_INSTANCE(Instance). A missing definition fails the link.
#define VX_INSTANCE_DESCRIBED_ELSEWHERE(...) \
    extern template void vexrt::DescribeInstance<__VA_ARGS__>(::vexrt::ClassBuilder&); \
    extern template struct vexrt::InstanceLinkOf<__VA_ARGS__>;
#define VX_DESCRIBE_INSTANCE(...) \
    template void vexrt::DescribeInstance<__VA_ARGS__>(::vexrt::ClassBuilder&); \
    template struct vexrt::InstanceLinkOf<__VA_ARGS__>;
// A generic class whose members many units call, not only name: its member functions are
// compiled in that one source too, and elsewhere only inlined. Nothing the class would not
// compile for the instance may be defined in it, as the definition instantiates every member.
#define VX_INSTANCE_COMPILED_ELSEWHERE(...) \
    VX_INSTANCE_DESCRIBED_ELSEWHERE(__VA_ARGS__) \
    extern template class __VA_ARGS__;
#define VX_COMPILE_INSTANCE(...) \
    VX_DESCRIBE_INSTANCE(__VA_ARGS__) \
    template class __VA_ARGS__;

// A reference class; members from VX_MEMBERS_<T>(F, S, M, X). Leaves the access at public.
#define VX_CLASS(T, Parent, Namespace, Name, Assembly, TypeFlags) \
    VX_CLASS_WITH(T, T, Parent, Namespace, Name, Assembly, TypeFlags)
#define VX_CLASS_WITH(T, ListName, Parent, Namespace, Name, Assembly, TypeFlags) \
public: \
    using Self = T; \
    using Super = Parent; \
    VX_DECLARE_METADATA(T, VX_MEMBERS_##ListName, (b.template Begin<Self, Super>(Namespace, Name, Assembly, TypeFlags)))

// A value type: a plain struct, boxed behind an object header; field offsets count the header.
#define VX_STRUCT(T, Namespace, Name, Assembly, TypeFlags) \
public: \
    using Self = T; \
    VX_DECLARE_METADATA(T, VX_MEMBERS_##T, (b.template Begin<Self, void>(Namespace, Name, Assembly, TypeFlags | ::vexrt::TypeAttr::Sealed)))

// An interface: a data-less struct whose member functions take the receiver first and call through
// the table each implementing class supplies (kTableFor<Class>). A second C++ base would put a
// vtable pointer where the fields start, so interfaces are not C++ bases.
#define VX_INTERFACE(T, Namespace, Name, Assembly) \
public: \
    using Self = T; \
    VX_DECLARE_METADATA(T, VX_MEMBERS_##T, \
                        (b.BeginRaw(Namespace, Name, Assembly, ::vexrt::TypeAttr::Public | ::vexrt::TypeAttr::Interface | ::vexrt::TypeAttr::Abstract, \
                                    ::vexrt::kKindInterface, nullptr, 0, ::vexrt::ElementType::Class, nullptr, false))) \
    static const VTable* TableOf(::vexrt::Object* self) \
    { \
        if (!self) \
            ::vexrt::RaiseNullReference(); \
        const void* table = ::vexrt::FindInterfaceTable(self->GetClass(), &s_Class); \
        if (!table) \
            ::vexrt::RaiseInvalidCast(); \
        return static_cast<const VTable*>(table); \
    }

// An enum at namespace scope; values from VX_VALUES_<E>(V), entries V(Name, value).
#define VX_EMIT_ENUMERATOR(name, value) name = value,
#define VX_DESC_ENUMERATOR(name, value) b.EnumValue(#name, int64_t(value));
#define VX_ENUM(E, Underlying, Namespace, Name, Assembly) \
    enum class E : Underlying \
    { \
        VX_VALUES_##E(VX_EMIT_ENUMERATOR) \
    }; \
    inline ::vexrt::Class VxEnumClass_##E{}; \
    inline void VxDescribeEnum_##E(::vexrt::ClassBuilder& b) \
    { \
        b.BeginEnum<E>(Namespace, Name, Assembly); \
        VX_VALUES_##E(VX_DESC_ENUMERATOR) \
    } \
    inline ::vexrt::ClassLinkIf<VX_IN_SOURCE_FILE> VxEnumLink_##E{&VxEnumClass_##E, &VxDescribeEnum_##E}; \
    inline ::vexrt::Class* VxClassOf(E*) { return ::vexrt::DescribeOnce(&VxEnumClass_##E, &VxDescribeEnum_##E); }

// A generic type definition ("List`1"): found by name; its closed instances are C++ template
// instantiations that name it with X(vexrt::GenericInstanceOf<&Def, Args...>).
// Parameter names follow the flags ("TKey", "TValue"); without them the arity names them.
#define VX_GENERIC_DEFINITION(Var, Namespace, Name, Assembly, TypeFlags, ...) \
    inline ::vexrt::Class Var{}; \
    inline void VxDescribeGeneric_##Var(::vexrt::ClassBuilder& b) \
    { \
        constexpr bool isInterface = ((TypeFlags) & ::vexrt::TypeAttr::Interface) != 0; \
        b.BeginRaw(Namespace, Name, Assembly, TypeFlags, ::vexrt::kKindGenericDefinition | (isInterface ? ::vexrt::kKindInterface : 0u), \
                   isInterface ? nullptr : &::vexrt::Object::s_Class, 0, ::vexrt::ElementType::Class, nullptr, false); \
        b.SetGenericParameters({__VA_ARGS__}); \
    } \
    inline ::vexrt::ClassLinkIf<VX_IN_SOURCE_FILE> VxGenericLink_##Var{&Var, &VxDescribeGeneric_##Var};

// An attribute of an image: `VX_IMAGE_ATTRIBUTE(Tag, "Game.dll", SomeAttribute)`; the attribute's
// parameterless constructor sets its data.
#define VX_IMAGE_ATTRIBUTE(Tag, Assembly, AttributeClass) \
    inline ::vexrt::ImageAttributeLink VxImageAttribute_##Tag{Assembly, [] { return ::vexrt::ClassOf<AttributeClass>(); }};

namespace vexrt
{
[[noreturn]] void RaiseInvalidCast();
}
