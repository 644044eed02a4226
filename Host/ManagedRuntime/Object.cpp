#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#include "Host/ManagedRuntime/Object.h"
#include <climits>
#include "Host/ManagedRuntime/Exceptions.h"
#include "Host/ManagedRuntime/RuntimeInternal.h"

namespace vexrt
{
using namespace internal;

static_assert(offsetof(Object, m_Class) == 8, "class pointer follows the vtable pointer");
static_assert(offsetof(String, m_Length) == 16 && offsetof(String, m_FirstChar) == String::kCharsOffset, "string layout");
static_assert(offsetof(Array, m_Length) == 24 && Array::kDataOffset == 32, "array layout");

namespace
{
void* AllocateScanned(size_t size)
{
    OnManagedAllocation();
    void* p = GC_MALLOC(size);
    if (!p)
        Raise<OutOfMemoryException>(nullptr);
    return p;
}

// Memory without managed references: the collector does not scan it and does not zero it.
void* AllocateAtomic(size_t size)
{
    OnManagedAllocation();
    void* p = GC_MALLOC_ATOMIC(size);
    if (!p)
        Raise<OutOfMemoryException>(nullptr);
    return p;
}
} // namespace

Object* AllocateObject(Class* klass, size_t size, Object* (*construct)(void*))
{
    Object* o = construct(AllocateScanned(size));
    o->m_Class = klass;
    if (klass->hasFinalizer)
        RegisterFinalizer(o);
    return o;
}

Object* NewObject(Class* klass)
{
    if (!klass)
        return nullptr;
    if (klass->initState.load(std::memory_order_acquire) != 2)
        RunStaticConstructor(klass);
    if (klass->IsValueType())
        return BoxValue(klass, nullptr);
    if (klass->IsArray())
        return NewArray(klass->elementClass, 0);
    if (!klass->construct || klass->IsInterface() || klass->IsGenericDefinition())
        Raise<InvalidOperationException>("Cannot create an instance of an abstract class, an interface or a generic type definition");
    return AllocateObject(klass, klass->instanceSize, klass->construct);
}

Object* NewObjectWithConstructor(Class* klass, Exception** exc)
{
    if (exc)
        *exc = nullptr;
    Object* o = NewObject(klass);
    if (!o)
        return nullptr;
    if (const MethodInfo* ctor = FindMethod(klass, ".ctor", 0))
        InvokeMethod(ctor, klass->IsValueType() ? Unbox(o) : o, nullptr, exc);
    return o;
}

Object* CloneObject(const Object* object)
{
    if (!object)
        return nullptr;
    size_t size = GC_size(object);
    void* p = GC_base(const_cast<Object*>(object)) == object ? AllocateScanned(size) : nullptr;
    if (!p)
        return nullptr;
    // The copy takes the C++ vtable pointer with the fields, as a memberwise clone must.
    std::memcpy(p, static_cast<const void*>(object), size);
    auto* copy = static_cast<Object*>(p);
    if (copy->m_Class->hasFinalizer)
        RegisterFinalizer(copy);
    return copy;
}

namespace
{
bool ElementsHaveNoReferences(const Class* element)
{
    return element->IsValueType() && (element->kind & kKindBlittable) != 0;
}
} // namespace

Array* NewArray(Class* elementClass, int32_t length)
{
    return NewArray(elementClass, length, [](void* memory) { return new (memory) Array(); });
}

Array* NewArray(Class* elementClass, int32_t length, Array* (*construct)(void* memory))
{
    if (!elementClass)
        return nullptr;
    if (length < 0)
        Raise<OverflowException>("Arithmetic operation resulted in an overflow.");
    Class* arrayClass = ArrayClassOf(elementClass);
    uint64_t bytes = uint64_t(Array::kDataOffset) + uint64_t(arrayClass->elementSize) * uint64_t(length);
    if (bytes > uint64_t(INT32_MAX) * 8)
        Raise<OutOfMemoryException>("Array dimensions exceeded supported range.");
    Array* a;
    if (ElementsHaveNoReferences(elementClass))
    {
        void* p = AllocateAtomic(size_t(bytes));
        std::memset(p, 0, size_t(bytes));
        a = construct(p);
    }
    else
        a = construct(AllocateScanned(size_t(bytes)));
    a->m_Class = arrayClass;
    a->m_Length = uint32_t(length);
    return a;
}

Object* AllocateBox(Class* klass)
{
    if (!klass || !klass->IsValueType())
        return nullptr;
    size_t size = klass->instanceSize;
    void* p = (klass->kind & kKindBlittable) ? AllocateAtomic(size) : AllocateScanned(size);
    Object* o = new (p) Object();
    o->m_Class = klass;
    return o;
}

Array* NewMultiRankArray(Class* elementClass, const int32_t* lengths, uint32_t rank)
{
    if (!elementClass)
        return nullptr;
    if (rank < 2 || rank > 32)
        Raise<ArgumentOutOfRangeException>("An array of this many dimensions is not supported.");
    uint64_t total = 1;
    for (uint32_t d = 0; d < rank; ++d)
    {
        if (lengths[d] < 0)
            Raise<ArgumentOutOfRangeException>("lengths");
        total *= uint64_t(lengths[d]);
        if (total > uint64_t(INT32_MAX))
            Raise<OutOfMemoryException>("Array dimensions exceeded supported range.");
    }
    Class* arrayClass = ArrayClassOf(elementClass, rank);
    uint64_t data = uint64_t(Array::kDataOffset) + uint64_t(arrayClass->elementSize) * total;
    data = (data + alignof(ArrayBounds) - 1) & ~uint64_t(alignof(ArrayBounds) - 1);
    size_t bytes = size_t(data + sizeof(ArrayBounds) * rank);
    void* p;
    if (ElementsHaveNoReferences(elementClass))
    {
        p = AllocateAtomic(bytes);
        std::memset(p, 0, bytes);
    }
    else
        p = AllocateScanned(bytes);
    Array* a = new (p) Array();
    a->m_Class = arrayClass;
    a->m_Length = uint32_t(total);
    a->m_Bounds = reinterpret_cast<ArrayBounds*>(static_cast<char*>(p) + data);
    for (uint32_t d = 0; d < rank; ++d)
        a->m_Bounds[d] = ArrayBounds{uint32_t(lengths[d]), 0};
    return a;
}

uint32_t Array::Rank() const { return m_Bounds ? m_Class->arrayRank : 1u; }

uint32_t Array::GetLength(uint32_t dimension) const
{
    if (dimension >= Rank())
        RaiseIndexOutOfRange();
    return m_Bounds ? m_Bounds[dimension].length : m_Length;
}

Object* BoxValue(Class* klass, const void* value)
{
    Object* o = AllocateBox(klass);
    if (!o)
        return nullptr;
    size_t size = klass->instanceSize - sizeof(Object);
    if (value)
        std::memcpy(Unbox(o), value, size);
    else
        std::memset(Unbox(o), 0, size);
    return o;
}

// ---- Strings ----
namespace
{
String* AllocateString(int32_t length)
{
    size_t bytes = offsetof(String, m_FirstChar) + (size_t(length) + 1) * sizeof(char16_t);
    if (bytes < sizeof(String))
        bytes = sizeof(String); // the C++ object itself must fit
    auto* s = new (AllocateAtomic(bytes)) String();
    s->m_Class = ClassOf<String>();
    s->m_Length = length;
    s->Chars()[length] = 0;
    return s;
}

// Decodes one UTF-8 sequence; malformed input gives U+FFFD and consumes one byte.
uint32_t DecodeUTF8(const unsigned char* p, size_t left, size_t& used)
{
    used = 1;
    unsigned char c = p[0];
    if (c < 0x80)
        return c;
    int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0           ? 2
                                        : c >= 0xC2 && c < 0xE0 ? 1
                                                                : -1;
    if (extra < 0 || size_t(extra) >= left)
        return 0xFFFD;
    uint32_t cp = c & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i)
    {
        if ((p[i] & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    used = size_t(extra) + 1;
    return cp;
}
} // namespace

String* NewString(const char16_t* chars, int32_t length)
{
    if (length < 0)
        Raise<ArgumentOutOfRangeException>("length");
    String* s = AllocateString(length);
    if (length)
        std::memcpy(s->Chars(), chars, size_t(length) * sizeof(char16_t));
    return s;
}

String* NewString(int32_t length)
{
    if (length < 0)
        Raise<ArgumentOutOfRangeException>("length");
    return AllocateString(length);
}

String* NewStringUTF8(const char* utf8, size_t byteLength)
{
    if (byteLength > size_t(INT32_MAX))
        Raise<OutOfMemoryException>(nullptr);
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    // Count first so the string is allocated once at its exact length.
    int32_t units = 0;
    for (size_t i = 0, used; i < byteLength; i += used)
        units += DecodeUTF8(p + i, byteLength - i, used) > 0xFFFF ? 2 : 1;
    String* s = AllocateString(units);
    char16_t* out = s->Chars();
    for (size_t i = 0, used; i < byteLength; i += used)
    {
        uint32_t cp = DecodeUTF8(p + i, byteLength - i, used);
        if (cp > 0xFFFF)
        {
            cp -= 0x10000;
            *out++ = char16_t(0xD800 + (cp >> 10));
            *out++ = char16_t(0xDC00 + (cp & 0x3FF));
        }
        else
            *out++ = char16_t(cp);
    }
    return s;
}

String* NewStringUTF8(const char* utf8)
{
    return utf8 ? NewStringUTF8(utf8, std::strlen(utf8)) : nullptr;
}

String* EmptyString()
{
    return AllocateString(0);
}

size_t StringToUTF8(const String* string, char* out, size_t capacity)
{
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < capacity)
            out[n] = c;
        ++n;
    };
    int32_t length = string ? string->m_Length : 0;
    const char16_t* u = string ? string->Chars() : nullptr;
    for (int32_t i = 0; i < length; ++i)
    {
        uint32_t cp = u[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < length && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (u[++i] - 0xDC00);
        else if (cp >= 0xD800 && cp < 0xE000)
            cp = 0xFFFD; // a lone surrogate has no UTF-8 form
        if (cp < 0x80)
            put(char(cp));
        else if (cp < 0x800)
        {
            put(char(0xC0 | (cp >> 6)));
            put(char(0x80 | (cp & 0x3F)));
        }
        else if (cp < 0x10000)
        {
            put(char(0xE0 | (cp >> 12)));
            put(char(0x80 | ((cp >> 6) & 0x3F)));
            put(char(0x80 | (cp & 0x3F)));
        }
        else
        {
            put(char(0xF0 | (cp >> 18)));
            put(char(0x80 | ((cp >> 12) & 0x3F)));
            put(char(0x80 | ((cp >> 6) & 0x3F)));
            put(char(0x80 | (cp & 0x3F)));
        }
    }
    if (capacity)
        out[n < capacity ? n : capacity - 1] = 0;
    return n;
}

bool StringEquals(const String* string, const char* utf8)
{
    if (!string || !utf8)
        return !string && !utf8;
    size_t n = std::strlen(utf8);
    char stackBuffer[256];
    size_t need = StringToUTF8(string, stackBuffer, sizeof(stackBuffer));
    if (need != n)
        return false;
    if (need < sizeof(stackBuffer))
        return std::memcmp(stackBuffer, utf8, n) == 0;
    Vector<char> heap(need + 1);
    StringToUTF8(string, heap.data(), heap.size());
    return std::memcmp(heap.data(), utf8, n) == 0;
}

[[noreturn]] void RaiseIndexOutOfRange()
{
    Raise<IndexOutOfRangeException>("Index was outside the bounds of the array.");
}

} // namespace vexrt
