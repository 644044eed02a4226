// Managed objects, strings and arrays with the layouts native code computes addresses in.
#pragma once
#include <cstring>
#include <new>
#include "Host/ManagedRuntime/Metadata.h"

namespace vexrt
{
class String;
template <class T>
class ArrayOf;
struct FormatArg;

// Every managed object: C++ vtable pointer at 0, class pointer at 8, fields from 16.
// Managed classes add no constructor of their own: memory arrives zeroed and a managed
// constructor is an ordinary method named ".ctor".
class Object
{
public:
    // Runs once when the collector finds the object unreachable (classes that override it only).
    virtual void Finalize() {}
    // The core library's object protocol (CoreLib/ObjectProtocol.cpp). Boxed values answer by
    // their value; other objects by identity and type name.
    virtual String* ToString();
    virtual bool Equals(Object* other);
    virtual int32_t GetHashCode();

    Class* GetClass() const { return m_Class; }

    Class* m_Class;

    static inline Class s_Class{};
    static void VxDescribe(ClassBuilder& builder);
};
static_assert(sizeof(Object) == 16, "object header is two words");

// UTF-16 string: length at 16, code units from 20 (followed by a terminating zero unit).
class String : public Object
{
public:
    int32_t m_Length;
    char16_t m_FirstChar[2]; // names the offset only: the units run past the declared two

    int32_t Length() const { return m_Length; }
    // Addressed from the object, as the units live in the object's memory beyond the member.
    const char16_t* Chars() const { return reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(this) + kCharsOffset); }
    char16_t* Chars() { return reinterpret_cast<char16_t*>(reinterpret_cast<char*>(this) + kCharsOffset); }
    static constexpr size_t kCharsOffset = 20;

    // ---- Core-library operations (CoreLib/String.cpp): ordinal comparisons, invariant case ----
    enum SplitOptions : int32_t
    {
        None = 0,
        RemoveEmptyEntries = 1
    };
    String* ToString() override { return this; }
    bool Equals(Object* other) override;
    int32_t GetHashCode() override;
    static bool Equals(const String* a, const String* b);
    static bool EqualsIgnoreCase(const String* a, const String* b);
    static int32_t CompareOrdinal(const String* a, const String* b);
    static int32_t Compare(const String* a, const String* b, bool ignoreCase = false);
    static bool IsNullOrEmpty(const String* s) { return !s || s->m_Length == 0; }
    static bool IsNullOrWhiteSpace(const String* s);
    static String* Concat(const String* a, const String* b);
    static String* Concat(const String* a, const String* b, const String* c);
    static String* Concat(ArrayOf<String*>* parts);
    static String* Join(const String* separator, ArrayOf<String*>* values);
    // Composite formatting ("{0,-8:F2}") in the invariant culture; see CoreLib/Format.h.
    static String* Format(const String* format, const FormatArg* args, int32_t count);
    template <class... A>
    static String* Format(const String* format, const A&... args);

    char16_t get_Chars(int32_t index) const; // IndexOutOfRangeException
    int32_t IndexOf(char16_t c, int32_t start = 0) const;
    int32_t IndexOf(const String* value, int32_t start = 0) const;
    int32_t IndexOfAny(const ArrayOf<char16_t>* any, int32_t start = 0) const;
    int32_t LastIndexOf(char16_t c) const;
    int32_t LastIndexOf(const String* value) const;
    bool Contains(const String* value) const { return IndexOf(value) >= 0; }
    bool StartsWith(const String* value) const;
    bool EndsWith(const String* value) const;
    String* Substring(int32_t start) const;
    String* Substring(int32_t start, int32_t length) const;
    ArrayOf<String*>* Split(char16_t separator, SplitOptions options = None) const;
    ArrayOf<String*>* Split(const ArrayOf<char16_t>* separators, SplitOptions options = None) const; // null or empty: white space
    ArrayOf<String*>* Split(const String* separator, SplitOptions options = None) const;
    String* Trim() const;
    String* TrimStart() const;
    String* TrimEnd() const;
    String* Trim(const ArrayOf<char16_t>* chars) const;
    String* ToUpperInvariant() const;
    String* ToLowerInvariant() const;
    String* ToUpper() const { return ToUpperInvariant(); }
    String* ToLower() const { return ToLowerInvariant(); }
    String* Replace(char16_t from, char16_t to) const;
    String* Replace(const String* from, const String* to) const;
    String* Insert(int32_t index, const String* value) const;
    String* Remove(int32_t start) const;
    String* Remove(int32_t start, int32_t count) const;
    String* PadLeft(int32_t width, char16_t pad = u' ') const;
    String* PadRight(int32_t width, char16_t pad = u' ') const;
    ArrayOf<char16_t>* ToCharArray() const;

    static inline Class s_Class{};
    static void VxDescribe(ClassBuilder& builder);
};

// Bounds of one dimension of an array of rank 2 or more.
struct ArrayBounds
{
    uint32_t length;
    int32_t lowerBound;
};

// Array header: bounds (null for one dimension) at 16, total length (u32) at 24, elements from
// 32. An array of rank 2 or more keeps its bounds after its elements, in its own allocation.
class Array : public Object
{
public:
    ArrayBounds* m_Bounds;
    uint32_t m_Length;
    uint32_t m_Reserved;

    uint32_t Length() const { return m_Length; }
    uint32_t Rank() const;
    // IndexOutOfRangeException for a dimension the array does not have.
    uint32_t GetLength(uint32_t dimension) const;
    void* Data() { return reinterpret_cast<char*>(this) + kDataOffset; }
    const void* Data() const { return reinterpret_cast<const char*>(this) + kDataOffset; }
    static constexpr size_t kDataOffset = 32;

    static inline Class s_Class{};
    static void VxDescribe(ClassBuilder& builder);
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

// Typed view of an array of rank R of T ("T[,]"), elements in row-major order.
template <class T, uint32_t R>
class MultiArrayOf : public ArrayOf<T>
{
    static_assert(R >= 2, "one-dimensional arrays are ArrayOf");

public:
    static MultiArrayOf* New(const int32_t (&lengths)[R]);
    // Checked access by one index per dimension.
    T& At(const int32_t (&index)[R])
    {
        int64_t flat = 0;
        for (uint32_t d = 0; d < R; ++d)
        {
            if (index[d] < 0 || uint32_t(index[d]) >= this->m_Bounds[d].length)
                RaiseIndexOutOfRange();
            flat = flat * this->m_Bounds[d].length + index[d];
        }
        return this->Elements()[flat];
    }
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
// As NewArray, with the C++ object made by `construct` (ArrayOf<T>::New makes an ArrayOf<T>).
Array* NewArray(Class* elementClass, int32_t length, Array* (*construct)(void* memory));
// An array of `rank` (2 or more) dimensions, zero lower bounds; a negative length:
// ArgumentOutOfRangeException, a total past the supported size: OutOfMemoryException.
Array* NewMultiRankArray(Class* elementClass, const int32_t* lengths, uint32_t rank);
Object* BoxValue(Class* klass, const void* value); // value-type classes only
// A box of a value-type class whose value the caller writes at once (null for other classes).
Object* AllocateBox(Class* klass);
inline void* Unbox(Object* boxed) { return reinterpret_cast<char*>(boxed) + sizeof(Object); }

String* NewString(const char16_t* chars, int32_t length);
String* NewString(int32_t length);                          // units left for the caller to fill; the terminator is set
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
    // Made as the typed array itself, so that the typed view is of an object of that type.
    Array* array = NewArray(ClassOf<T>(), length, [](void* memory) -> Array* { return new (memory) ArrayOf<T>(); });
    return static_cast<ArrayOf<T>*>(array);
}

template <class T, uint32_t R>
MultiArrayOf<T, R>* MultiArrayOf<T, R>::New(const int32_t (&lengths)[R])
{
    return static_cast<MultiArrayOf*>(NewMultiRankArray(ClassOf<T>(), lengths, R));
}

// The value's size is known here, so the copy is a store or two rather than a call.
template <class T>
Object* Box(const T& value)
{
    Object* box = AllocateBox(ClassOf<T>());
    if (box)
        std::memcpy(Unbox(box), &value, sizeof(T));
    return box;
}

template <class T>
T UnboxAs(Object* boxed)
{
    T value;
    std::memcpy(&value, Unbox(boxed), sizeof(T));
    return value;
}

} // namespace vexrt
