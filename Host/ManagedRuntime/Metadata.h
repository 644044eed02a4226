// Metadata records of the managed runtime: classes, fields, methods, type descriptors, images.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vexrt
{
class Object;
class Exception;
struct Class;
struct MethodInfo;
struct Image;
class ClassBuilder;

// Element-type codes of the managed metadata.
namespace ElementType
{
enum : uint8_t
{
    End = 0x00,
    Void = 0x01,
    Boolean = 0x02,
    Char = 0x03,
    I1 = 0x04,
    U1 = 0x05,
    I2 = 0x06,
    U2 = 0x07,
    I4 = 0x08,
    U4 = 0x09,
    I8 = 0x0a,
    U8 = 0x0b,
    R4 = 0x0c,
    R8 = 0x0d,
    String = 0x0e,
    Ptr = 0x0f,
    ByRef = 0x10,
    ValueType = 0x11,
    Class = 0x12,
    Var = 0x13,
    Array = 0x14,
    GenericInst = 0x15,
    I = 0x18,
    U = 0x19,
    Object = 0x1c,
    SzArray = 0x1d,
    MVar = 0x1e
};
}

// Type-attribute bits of the managed metadata.
namespace TypeAttr
{
enum : uint32_t
{
    NotPublic = 0x0,
    Public = 0x1,
    NestedPublic = 0x2,
    NestedPrivate = 0x3,
    VisibilityMask = 0x7,
    SequentialLayout = 0x8,
    Interface = 0x20,
    Abstract = 0x80,
    Sealed = 0x100,
    Serializable = 0x2000,
    BeforeFieldInit = 0x100000
};
}

// Field-attribute bits of the managed metadata.
namespace FieldAttr
{
enum : uint16_t
{
    Private = 0x1,
    Assembly = 0x3,
    Family = 0x4,
    Public = 0x6,
    AccessMask = 0x7,
    Static = 0x10,
    InitOnly = 0x20,
    Literal = 0x40,
    NotSerialized = 0x80,
    HasDefault = 0x8000
};
}

// Method-attribute bits of the managed metadata.
namespace MethodAttr
{
enum : uint16_t
{
    Private = 0x1,
    Public = 0x6,
    Static = 0x10,
    Final = 0x20,
    Virtual = 0x40,
    HideBySig = 0x80,
    Abstract = 0x400,
    SpecialName = 0x800,
    RTSpecialName = 0x1000
};
}

// What kind of type a class is (runtime bits, not metadata flags).
enum ClassKind : uint32_t
{
    kKindValueType = 1u << 0,
    kKindEnum = 1u << 1,
    kKindInterface = 1u << 2,
    kKindGenericDefinition = 1u << 3,
    kKindGenericInstance = 1u << 4,
    kKindArray = 1u << 5,
    kKindPrimitive = 1u << 6,
    kKindBlittable = 1u << 7,
    kKindGenericParameter = 1u << 8,
    kKindPointer = 1u << 9, // an unmanaged pointer type ("Void*"): a record never instantiated
    kKindByRef = 1u << 10,  // a by-reference type ("Int32&"): a record never instantiated
};

// Constraint bits of a generic parameter.
namespace GenericParamAttr
{
enum : uint16_t
{
    ReferenceTypeConstraint = 0x4,
    NotNullableValueTypeConstraint = 0x8,
    DefaultConstructorConstraint = 0x10
};
}

// A type descriptor: a class used as a field, parameter or return type.
struct TypeRef
{
    Class* klass = nullptr;
    bool byRef = false;
    bool out = false;
};

struct AttributeInfo
{
    Class* klass = nullptr;
};

struct FieldInfo
{
    const char* name = nullptr;
    Class* parent = nullptr;
    TypeRef type;
    uint32_t offset = 0; // from the start of the object, header included
    uint16_t flags = 0;
    void* staticAddress = nullptr; // static fields live in the program's data, which the collector scans
    int64_t constant = 0;          // literal fields (enum values)
    const AttributeInfo* attributes = nullptr;
    uint32_t attributeCount = 0;
};

// Runs a method: target is the object (or the unboxed value for value-type methods), args holds
// one pointer per parameter (the value's address for value kinds, the reference itself otherwise).
// A managed exception lands in *exc and the result is null. A value result comes boxed, unless
// the caller gives `result`, room for the method's resultSize bytes: it is stored there instead.
using Invoker = Object* (*)(const MethodInfo* method, void* target, void** args, Exception** exc, void* result);
// What a value invoker hands back, in a register pair: the raw bits of a primitive result (or the
// result object: a reference, or the box asked for), and the managed exception if one was raised.
struct ValueCallResult
{
    uint64_t bits;
    Exception* exception;
};
// The same call for a method whose parameters are all primitives: each argument is read straight
// from its own 64-bit slot in `values`, without a pointer array in between. A primitive result of
// at most 8 bytes comes back in `bits` unless `boxResult` asks for it boxed.
using ValueInvoker = ValueCallResult (*)(void* target, const uint64_t* values, bool boxResult);

struct MethodInfo
{
    const char* name = nullptr;
    Class* klass = nullptr;
    uint16_t flags = 0;
    uint16_t paramCount = 0;
    uint16_t resultSize = 0;    // bytes the invoker stores in a caller's room: 0 for void and references
    bool valueReceiver = false; // a value type's method, whose boxed target is unboxed first
    const TypeRef* params = nullptr;
    TypeRef returnType;
    Invoker invoker = nullptr;
    // Set when every parameter is a primitive of at most 8 bytes, the result fits 8 bytes and the
    // receiver is not a value type.
    ValueInvoker valueInvoker = nullptr;
    const AttributeInfo* attributes = nullptr;
    uint32_t attributeCount = 0;
    bool IsStatic() const { return (flags & MethodAttr::Static) != 0; }
};

// An implemented interface: its class and the table of functions the interface dispatches through.
struct InterfaceImpl
{
    Class* iface = nullptr;
    const void* table = nullptr;
};

struct Class
{
    const char* name = nullptr;
    const char* namespaze = "";
    const char* assemblyName = nullptr;
    Image* image = nullptr;
    Class* parent = nullptr;
    Class* declaringType = nullptr;
    uint32_t typeFlags = 0;
    uint32_t kind = 0;
    uint8_t typeCode = 0;      // element-type code of a value of this class
    uint32_t instanceSize = 0; // header included; boxed size for value types
    uint32_t elementSize = 0;  // for an array class: size of one element
    uint8_t arrayRank = 0;     // for an array class: its number of dimensions
    Class* elementClass = nullptr;
    Class* enumBase = nullptr;
    Class* genericDefinition = nullptr;
    Class* const* genericArgs = nullptr; // a definition's: its generic parameters
    uint32_t genericArgCount = 0;
    // A generic parameter: its position among its definition's (declaringType) parameters,
    // its constraint bits (GenericParamAttr) and constraint types.
    uint16_t genericParamPosition = 0;
    uint16_t genericParamFlags = 0;
    Class* const* constraints = nullptr;
    uint32_t constraintCount = 0;
    FieldInfo* fields = nullptr;
    uint32_t fieldCount = 0;
    MethodInfo* methods = nullptr;
    uint32_t methodCount = 0;
    InterfaceImpl* interfaces = nullptr;
    uint32_t interfaceCount = 0;
    AttributeInfo* attributes = nullptr;
    uint32_t attributeCount = 0;
    Object* (*construct)(void* memory) = nullptr; // sets the C++ vtable on zeroed memory
    bool hasFinalizer = false;
    std::atomic<bool> described{false}; // set last, once the record is complete
    bool describing = false;            // under the registry lock: a description in progress
    TypeRef byval;                      // this class as a type descriptor
    Object* typeObject = nullptr;       // System.Type, never collected
    std::atomic<Class*> arrayClass{nullptr};
    std::atomic<Class*> pointerClass{nullptr};
    std::atomic<Class*> byRefClass{nullptr};
    std::atomic<int> initState{0}; // static constructor: 0 not run, 1 running, 2 done
    // A bit for each interface of the class and its bases, so most misses need no walk; 0 until
    // first used, then bit 0 is always set.
    mutable std::atomic<uint64_t> interfaceFilter{0};

    bool IsValueType() const { return (kind & kKindValueType) != 0; }
    bool IsEnum() const { return (kind & kKindEnum) != 0; }
    bool IsInterface() const { return (kind & (kKindInterface | kKindGenericParameter)) != 0; }
    bool IsArray() const { return (kind & kKindArray) != 0; }
    bool IsAbstract() const { return (typeFlags & TypeAttr::Abstract) != 0; }
    bool IsGenericDefinition() const { return (kind & kKindGenericDefinition) != 0; }
    bool IsGenericInstance() const { return (kind & kKindGenericInstance) != 0; }
    bool IsGenericParameter() const { return (kind & kKindGenericParameter) != 0; }
    bool IsPointer() const { return (kind & kKindPointer) != 0; }
    bool IsByRef() const { return (kind & kKindByRef) != 0; }
    // Size one element of this class takes inside an array.
    uint32_t ArrayElementSize() const { return IsValueType() ? instanceSize - 16 : sizeof(void*); }
};

// An assembly's image; classes are found in it by namespace and name.
struct Image
{
    const char* assemblyName; // file name, e.g. "mscorlib.dll"
    const char* name;         // without the extension
};

// Fills a class record once, from its description. Called by the generated registration for the
// classes headers declare, by DescribeLinkedClasses for the others, and by ClassOf on first use,
// so a class and the classes its fields name are described before anything reads them. A class
// whose description is running answers its record unfinished (classes naming each other).
Class* DescribeClass(Class* klass, void (*describe)(ClassBuilder&));
inline Class* DescribeOnce(Class* klass, void (*describe)(ClassBuilder&))
{
    if (klass->described.load(std::memory_order_acquire)) [[likely]]
        return klass;
    return DescribeClass(klass, describe);
}

// Classes no generated list can name link themselves here as the program loads (a link, nothing
// more): closed generic types, which are C++ template instances (those whose ClassOf is compiled),
// and classes declared in a source file rather than a header. DescribeLinkedClasses, run by the
// managed runtime's registration, describes them.
struct ClassLink
{
    ClassLink(Class* klass, void (*describe)(ClassBuilder&));
    Class* klass;
    void (*describe)(ClassBuilder&);
    const ClassLink* next;
};
template <bool Linked>
struct ClassLinkIf
{
    constexpr ClassLinkIf(Class*, void (*)(ClassBuilder&)) {}
};
template <>
struct ClassLinkIf<true> : ClassLink
{
    using ClassLink::ClassLink;
};
// A generic instance's description, compiled in every unit that names the instance unless a
// header declares it described elsewhere (VX_INSTANCE_DESCRIBED_ELSEWHERE) and one unit of the
// owning library compiles it (VX_DESCRIBE_INSTANCE): the common instances' descriptions and call
// thunks would otherwise be compiled again in nearly every unit.
template <class T>
void DescribeInstance(ClassBuilder& b)
{
    T::VxDescribe(b);
}
// The description a class declared in a source file links in (DescribeInstance serves any class
// described in place); none for one a header declares, described only in its registration.
template <bool Linked, class T>
struct InPlaceDescription
{
    static constexpr void (*describe)(ClassBuilder&) = nullptr;
};
template <class T>
struct InPlaceDescription<true, T>
{
    static constexpr void (*describe)(ClassBuilder&) = &DescribeInstance<T>;
};
template <class T>
struct InstanceLinkOf
{
    static ClassLink link;
};
template <class T>
ClassLink InstanceLinkOf<T>::link{&T::s_Class, &DescribeInstance<T>};
void DescribeLinkedClasses();

// Describes a class record now (a record made and described by hand).
struct ClassRegistrar
{
    ClassRegistrar(Class* klass, void (*describe)(ClassBuilder&)) { DescribeClass(klass, describe); }
};

// ---- Images and lookup ----
Image* FindImage(const char* assemblyName); // null when no class was declared in it
Image* GetOrCreateImage(const char* assemblyName);
Image* CorlibImage();
Class* ClassFromName(const Image* image, const char* namespaze, const char* name); // top-level only
void ForEachClass(void (*visit)(Class*, void*), void* userData);                   // every described class
uint32_t GetNestedTypes(const Class* klass, Class** out, uint32_t capacity);       // answers the total

// ---- Class queries ----
bool IsSubclassOf(const Class* klass, const Class* other, bool checkInterfaces = true);
bool HasParent(const Class* klass, const Class* other);
bool HasAttribute(const Class* klass, const Class* attribute);
bool HasAttribute(const FieldInfo* field, const Class* attribute);
bool HasAttribute(const MethodInfo* method, const Class* attribute);
FieldInfo* FindField(const Class* klass, const char* name);                              // the class, then its bases
const MethodInfo* FindMethod(const Class* klass, const char* name, int paramCount = -1); // declared by the class only
const MethodInfo* GetVirtualMethod(const Object* object, const MethodInfo* method);
const void* FindInterfaceTable(const Class* klass, const Class* iface);
Class* ArrayClassOf(Class* elementClass); // the one-dimensional array class
// An array of two or more dimensions ("Int32[,]", made by NewMultiRankArray); rank 1 gives
// ArrayClassOf.
Class* ArrayClassOf(Class* elementClass, uint32_t rank);
Class* PointerClassOf(Class* elementClass); // "Void*" of Void: names a type, never instantiated
Class* ByRefClassOf(Class* elementClass);   // "Int32&" of Int32: names a type, never instantiated
char* TypeName(const TypeRef& type);        // full name, malloc'd: release with std::free
Object* TypeObjectOf(Class* klass);         // System.Type of the class; null in, null out
Class* ClassFromTypeObject(const Object* typeObject);

// ---- Generic instances ----
void RegisterGenericInstance(Class* instance);
Class* FindGenericInstance(const Class* definition, Class* const* args, uint32_t count); // null when absent
// A closed instance must be compiled (else NotSupportedException); arguments that are generic
// parameters, or open types over them, give an open constructed record ("List`1" of T), made on
// first request and never instantiated.
Class* MakeGenericType(const Class* definition, Class* const* args, uint32_t count);
// No generic parameter anywhere in the type (its arguments, element types), nor a definition.
bool IsFullyConstructedType(const Class* type);

// ---- Attributes of images ----
// An image carries the attributes its code declares with VX_IMAGE_ATTRIBUTE; each is an
// attribute class whose parameterless constructor sets its data.
struct ImageAttributeLink
{
    ImageAttributeLink(const char* assemblyName, Class* (*attribute)());
    const char* assemblyName;
    Class* (*attribute)();
    const ImageAttributeLink* next;
};
const ImageAttributeLink* FirstImageAttribute();

// Core-library classes that have no C++ class of their own.
namespace corlib
{
extern Class Void, Boolean, Char, SByte, Byte, Int16, UInt16, Int32, UInt32, Int64, UInt64, Single, Double,
    IntPtr, UIntPtr, ValueType, Enum;
}

template <class T>
struct PrimitiveClass;
#define VX_PRIMITIVE_CLASS(CppType, ClassName) \
    template <> \
    struct PrimitiveClass<CppType> \
    { \
        static Class* Get() { return &corlib::ClassName; } \
    };
VX_PRIMITIVE_CLASS(void, Void)
VX_PRIMITIVE_CLASS(bool, Boolean)
VX_PRIMITIVE_CLASS(char16_t, Char)
VX_PRIMITIVE_CLASS(int8_t, SByte)
VX_PRIMITIVE_CLASS(uint8_t, Byte)
VX_PRIMITIVE_CLASS(int16_t, Int16)
VX_PRIMITIVE_CLASS(uint16_t, UInt16)
VX_PRIMITIVE_CLASS(int32_t, Int32)
VX_PRIMITIVE_CLASS(uint32_t, UInt32)
VX_PRIMITIVE_CLASS(int64_t, Int64)
VX_PRIMITIVE_CLASS(uint64_t, UInt64)
VX_PRIMITIVE_CLASS(float, Single)
VX_PRIMITIVE_CLASS(double, Double)
VX_PRIMITIVE_CLASS(void*, IntPtr)
#undef VX_PRIMITIVE_CLASS

template <class T>
class ArrayOf;
template <class T>
struct IsArrayOf : std::false_type
{
};
template <class T>
struct IsArrayOf<ArrayOf<T>> : std::true_type
{
    using Element = T;
};
template <class T, uint32_t R>
class MultiArrayOf;
template <class T>
struct IsMultiArrayOf : std::false_type
{
};
template <class T, uint32_t R>
struct IsMultiArrayOf<MultiArrayOf<T, R>> : std::true_type
{
    using Element = T;
    static constexpr uint32_t kRank = R;
};

template <class T>
constexpr bool DescribedOutOfLine()
{
    if constexpr (requires { T::VxDescribedOutOfLine(); })
        return T::VxDescribedOutOfLine();
    else
        return false;
}

template <class T>
constexpr bool IsGenericInstanceClass()
{
    return requires { requires T::VxIsGenericInstance(); };
}

// The class of a C++ type: a managed class or struct (its own record), an enum declared with
// VX_ENUM, a primitive, or an array of any of these. Pointers to managed classes map to the class.
template <class T>
Class* ClassOf()
{
    using R = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_same_v<R, void*>)
        return PrimitiveClass<void*>::Get();
    else
    {
        using U = std::remove_cv_t<std::remove_pointer_t<R>>;
        if constexpr (IsArrayOf<U>::value)
            return ArrayClassOf(ClassOf<typename IsArrayOf<U>::Element>());
        else if constexpr (IsMultiArrayOf<U>::value)
            return ArrayClassOf(ClassOf<typename IsMultiArrayOf<U>::Element>(), IsMultiArrayOf<U>::kRank);
        else if constexpr (requires { &U::s_Class; })
        {
            // Naming VxDescribe here would compile the description into every unit that names the class.
            if constexpr (IsGenericInstanceClass<U>())
            {
                (void)&InstanceLinkOf<U>::link;
                return DescribeOnce(&U::s_Class, &DescribeInstance<U>);
            }
            else if constexpr (DescribedOutOfLine<U>())
                return DescribeOnce(&U::s_Class, &U::VxDescribeOutOfLine);
            else
                return DescribeOnce(&U::s_Class, &DescribeInstance<U>);
        }
        else if constexpr (requires { VxClassOf(static_cast<U*>(nullptr)); })
            return VxClassOf(static_cast<U*>(nullptr));
        else
            return PrimitiveClass<U>::Get();
    }
}

} // namespace vexrt
