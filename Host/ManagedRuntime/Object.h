// Managed objects, strings and arrays with the layouts native code computes addresses in.
#pragma once
#include <cstring>
#include <new>
#include "Host/ManagedRuntime/Metadata.h"

namespace vexrt
{

// Every managed object: C++ vtable pointer at 0, class pointer at 8, fields from 16.
// Managed classes add no constructor of their own: memory arrives zeroed and a managed
// constructor is an ordinary method named ".ctor".
class Object
{
public:
    // Runs once when the collector finds the object unreachable (classes that override it only).
    virtual void Finalize() {}

    Class* GetClass() const { return m_Class; }

    Class* m_Class;

    static inline Class s_Class{};
    static void VxDescribe(ClassBuilder& builder);
    static inline ClassRegistrar s_Reg{&s_Class, &VxDescribe};
};
static_assert(sizeof(Object) == 16, "object header is two words");

// UTF-16 string: length at 16, code units from 20 (followed by a terminating zero unit).
class String : public Object
{
public:
    int32_t m_Length;
    char16_t m_FirstChar[2];

    int32_t Length() const { return m_Length; }
    const char16_t* Chars() const { return m_FirstChar; }
    char16_t* Chars() { return m_FirstChar; }

    static inline Class s_Class{};
    static void VxDescribe(ClassBuilder& builder);
    static inline ClassRegistrar s_Reg{&s_Class, &VxDescribe};
};

// One-dimensional array: length (u32) at 24, elements from 32.
class Array : public Object
{
public:
    void* m_Bounds;
    uint32_t m_Length;
    uint32_t m_Reserved;

    uint32_t Length() const { return m_Length; }
    void* Data() { return reinterpret_cast<char*>(this) + kDataOffset; }
    const void* Data() const { return reinterpret_cast<const char*>(this) + kDataOffset; }
    static constexpr size_t kDataOffset = 32;

    static inline Class s_Class{};
    static void VxDescribe(ClassBuilder& builder);
    static inline ClassRegistrar s_Reg{&s_Class, &VxDescribe};
};
static_assert(sizeof(Array) == 32, "array header is 32 bytes");

[[noreturn]] void RaiseIndexOutOfRange();

// Typed view of an array of T (a managed pointer, a value struct, a primitive or an enum).
template <class T>
class ArrayOf : public Array
{
public:
    T* Elements() { return static_cast<T*>(Data()); }
    const T* Elements() const { return static_cast<const T*>(Data()); }
    // Checked access, as managed code indexes arrays.
    T& operator[](int64_t index)
    {
        if (index < 0 || index >= m_Length)
            RaiseIndexOutOfRange();
        return Elements()[index];
    }
    T* begin() { return Elements(); }
    T* end() { return Elements() + m_Length; }

    static ArrayOf* New(int32_t length);
};

// ---- Allocation ----
// All fields zero, no managed constructor run; runs the class's static constructor first.
// Abstract classes and interfaces cannot be created (InvalidOperationException).
Object* NewObject(Class* klass);
// As NewObject, then the parameterless ".ctor" (when the class has one); its exception lands
// in *exc and the object is still returned.
Object* NewObjectWithConstructor(Class* klass, Exception** exc);
// Allocates the C++ type T under a class record of the caller's choosing (delegates, closures).
Object* AllocateObject(Class* klass, size_t size, Object* (*construct)(void*));
Object* CloneObject(const Object* object);
Array* NewArray(Class* elementClass, int32_t length); // negative length: OverflowException
Object* BoxValue(Class* klass, const void* value);     // value-type classes only
inline void* Unbox(Object* boxed) { return reinterpret_cast<char*>(boxed) + sizeof(Object); }

String* NewString(const char16_t* chars, int32_t length);
String* NewStringUTF8(const char* utf8, size_t byteLength); // invalid sequences become U+FFFD
String* NewStringUTF8(const char* utf8);                    // NUL-terminated; null gives null
String* EmptyString();
// UTF-8 of a string into out (capacity bytes, terminated); answers the full byte count, so a
// caller can size a buffer with a first call. Null strings give "".
size_t StringToUTF8(const String* string, char* out, size_t capacity);
bool StringEquals(const String* string, const char* utf8);

template <class T>
T* New()
{
    return static_cast<T*>(NewObject(ClassOf<T>()));
}

template <class T>
ArrayOf<T>* ArrayOf<T>::New(int32_t length)
{
    return static_cast<ArrayOf<T>*>(NewArray(ClassOf<T>(), length));
}

template <class T>
Object* Box(const T& value)
{
    return BoxValue(ClassOf<T>(), &value);
}

template <class T>
T UnboxAs(Object* boxed)
{
    T value;
    std::memcpy(&value, Unbox(boxed), sizeof(T));
    return value;
}

} // namespace vexrt
