// Text building and composite formatting of the core library: a UTF-16 text buffer, format
// arguments that carry C++ values without boxing them, and per-type value formatters.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include "Host/ManagedRuntime/Exceptions.h"
#include "Host/ManagedRuntime/Ref.h"

namespace vexrt
{

// Growable UTF-16 text in native memory. It holds characters only, never managed references.
class TextSink
{
public:
    TextSink() = default;
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;
    ~TextSink();

    void Append(char16_t c)
    {
        if (m_Length == m_Capacity)
            Grow(1);
        m_Data[m_Length++] = c;
    }
    void Append(const char16_t* chars, size_t count);
    void Append(const String* s)
    {
        if (s)
            Append(s->Chars(), size_t(s->Length()));
    }
    void AppendAscii(const char* text, size_t count);
    void AppendAscii(const char* text) { AppendAscii(text, std::strlen(text)); }
    void AppendUTF8(const char* text);
    void Repeat(char16_t c, int32_t count);
    void Insert(size_t at, char16_t c, int32_t count); // count copies of c at position at
    void Truncate(size_t length) { m_Length = length < m_Length ? length : m_Length; }

    size_t Length() const { return m_Length; }
    char16_t* Data() { return m_Data; }
    const char16_t* Data() const { return m_Data; }
    String* ToString() const { return NewStringFrom(m_Data, m_Length); }

private:
    static String* NewStringFrom(const char16_t* chars, size_t length);
    void Grow(size_t extra);

    char16_t m_Inline[128];
    char16_t* m_Data = m_Inline;
    size_t m_Length = 0;
    size_t m_Capacity = 128;
};

// A format specifier: the text after ':' in "{0:F2}", or a ToString argument.
struct FormatSpec
{
    const char16_t* chars = nullptr;
    int32_t length = 0;
    static FormatSpec Of(const String* s) { return s ? FormatSpec{s->Chars(), s->Length()} : FormatSpec{}; }
};

// Writes a value of one value type into text under a specifier. Registered per class so that
// boxed values format like unboxed ones (Guid, DateTime, TimeSpan, Decimal, ...).
using ValueFormatter = void (*)(const void* value, FormatSpec specifier, TextSink& out);
void RegisterValueFormatter(Class* klass, ValueFormatter formatter);
ValueFormatter FindValueFormatter(const Class* klass);

// Equality and hash of one value type, so that boxed values compare as the type defines
// (1.0 and 1.00 are equal decimals; dates compare by ticks whatever their kind).
using ValueEquals = bool (*)(const void* a, const void* b);
using ValueHash = int32_t (*)(const void* value);
void RegisterValueEquality(Class* klass, ValueEquals equals, ValueHash hash);
template <class T>
void RegisterValueEquality()
{
    RegisterValueEquality(
        ClassOf<T>(), [](const void* a, const void* b) { return static_cast<const T*>(a)->Equals(*static_cast<const T*>(b)); },
        [](const void* v) { return static_cast<const T*>(v)->GetHashCode(); });
}
// And both with the value's text.
template <class T>
void RegisterValueType()
{
    RegisterValueFormatter(ClassOf<T>(), [](const void* v, FormatSpec s, TextSink& o) { static_cast<const T*>(v)->FormatTo(s, o); });
    RegisterValueEquality<T>();
}

// Enum texts: the name, names joined by ", " for flag combinations, else the number.
void FormatEnum(const Class* enumClass, int64_t value, FormatSpec specifier, TextSink& out);
// The enum's value stored at address (its underlying type decides the width).
int64_t ReadEnumValue(const Class* enumClass, const void* address);

// One argument of a composite format, as its C++ value.
struct FormatArg
{
    enum Kind : uint8_t
    {
        kNull,
        kBool,
        kChar,
        kInt,
        kUInt,
        kSingle,
        kDouble,
        kObject,
        kUTF8,
        kValue,
        kEnum
    };
    Kind kind = kNull;
    uint8_t bits = 0; // width of integers, for hexadecimal forms
    const Class* klass = nullptr;
    union
    {
        int64_t i;
        uint64_t u;
        double d;
        float f;
        Object* o;
        const char* text;
        const void* value;
    };

    FormatArg() : i(0) {}
    FormatArg(std::nullptr_t) : i(0) {}
    FormatArg(bool v) : kind(kBool), i(v) {}
    FormatArg(char16_t v) : kind(kChar), u(v) {}
    FormatArg(float v) : kind(kSingle), f(v) {}
    FormatArg(double v) : kind(kDouble), d(v) {}
    FormatArg(const char* utf8) : kind(utf8 ? kUTF8 : kNull), text(utf8) {}
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char16_t> && !std::is_same_v<T, char>)
        FormatArg(T v) : kind(std::is_signed_v<T> ? kInt : kUInt), bits(uint8_t(sizeof(T) * 8))
    {
        if constexpr (std::is_signed_v<T>)
            i = int64_t(v);
        else
            u = uint64_t(v);
    }
    template <class T>
    requires std::is_base_of_v<Object, T>
    FormatArg(T* v) : kind(v ? kObject : kNull), o(const_cast<std::remove_cv_t<T>*>(v))
    {
    }
    template <class T>
    requires std::is_base_of_v<Object, T>
    FormatArg(Ref<T> v) : FormatArg(v.Get())
    {
    }
    template <class T>
    requires std::is_enum_v<T>
    FormatArg(T v) : kind(kEnum), klass(ClassOf<T>()), i(int64_t(v))
    {
    }
    // Value types that format themselves: `void FormatTo(FormatSpec, TextSink&) const`.
    template <class T>
    requires requires(const T& t, FormatSpec s, TextSink& o) { t.FormatTo(s, o); }
    FormatArg(const T& v) : kind(kValue), klass(nullptr), value(&v)
    {
        formatter = [](const void* p, FormatSpec s, TextSink& o) { static_cast<const T*>(p)->FormatTo(s, o); };
    }

    ValueFormatter formatter = nullptr;
};

// Writes one argument under a specifier (alignment is the caller's).
void FormatValue(const FormatArg& arg, FormatSpec specifier, TextSink& out);
// Composite formatting into out; FormatException on a malformed format or a missing argument.
void AppendFormat(TextSink& out, const char16_t* format, int32_t length, const FormatArg* args, int32_t count);

template <class... A>
String* String::Format(const String* format, const A&... args)
{
    if constexpr (sizeof...(A) == 0)
        return Format(format, nullptr, 0);
    else
    {
        const FormatArg list[] = {FormatArg(args)...};
        return Format(format, list, int32_t(sizeof...(A)));
    }
}

// A boxed value's text, or the object's ToString.
String* ObjectToString(Object* o);

} // namespace vexrt
