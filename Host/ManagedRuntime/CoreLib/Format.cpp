#include "Host/ManagedRuntime/CoreLib/Format.h"
#include <atomic>
#include <cstdlib>
#include <mutex>
#include "Host/ManagedRuntime/CoreLib/CoreTypes.h"
#include "Host/ManagedRuntime/CoreLib/Number.h"

namespace vexrt
{

// ---- TextSink ----
TextSink::~TextSink()
{
    if (m_Data != m_Inline)
        std::free(m_Data);
}

void TextSink::Grow(size_t extra)
{
    size_t capacity = m_Capacity * 2;
    if (capacity < m_Length + extra)
        capacity = m_Length + extra;
    auto* grown = static_cast<char16_t*>(std::malloc(capacity * sizeof(char16_t)));
    if (!grown)
        Raise<OutOfMemoryException>(nullptr);
    std::memcpy(grown, m_Data, m_Length * sizeof(char16_t));
    if (m_Data != m_Inline)
        std::free(m_Data);
    m_Data = grown;
    m_Capacity = capacity;
}

void TextSink::Append(const char16_t* chars, size_t count)
{
    if (m_Length + count > m_Capacity)
        Grow(count);
    std::memcpy(m_Data + m_Length, chars, count * sizeof(char16_t));
    m_Length += count;
}

void TextSink::AppendAscii(const char* text, size_t count)
{
    if (m_Length + count > m_Capacity)
        Grow(count);
    for (size_t i = 0; i < count; ++i)
        m_Data[m_Length + i] = char16_t(static_cast<unsigned char>(text[i]));
    m_Length += count;
}

void TextSink::AppendUTF8(const char* text)
{
    if (!text)
        return;
    // Names and most texts are ASCII: no temporary string for them.
    size_t n = 0;
    bool ascii = true;
    for (; text[n]; ++n)
        ascii = ascii && static_cast<unsigned char>(text[n]) < 0x80;
    if (ascii)
        AppendAscii(text, n);
    else
        Append(NewStringUTF8(text, n));
}

void TextSink::Repeat(char16_t c, int32_t count)
{
    if (count <= 0)
        return;
    if (m_Length + size_t(count) > m_Capacity)
        Grow(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        m_Data[m_Length++] = c;
}

void TextSink::Insert(size_t at, char16_t c, int32_t count)
{
    if (count <= 0 || at > m_Length)
        return;
    if (m_Length + size_t(count) > m_Capacity)
        Grow(size_t(count));
    std::memmove(m_Data + at + count, m_Data + at, (m_Length - at) * sizeof(char16_t));
    for (int32_t i = 0; i < count; ++i)
        m_Data[at + size_t(i)] = c;
    m_Length += size_t(count);
}

String* TextSink::NewStringFrom(const char16_t* chars, size_t length)
{
    if (length > size_t(INT32_MAX))
        Raise<OutOfMemoryException>(nullptr);
    return NewString(chars, int32_t(length));
}

// ---- Value formatters ----
namespace
{
struct FormatterEntry
{
    std::atomic<const Class*> klass{nullptr};
    ValueFormatter formatter = nullptr;
};
constexpr int kMaxFormatters = 64;
FormatterEntry gFormatters[kMaxFormatters];
std::atomic<int> gFormatterCount{0};
std::mutex gFormatterMutex;
} // namespace

void RegisterValueFormatter(Class* klass, ValueFormatter formatter)
{
    std::lock_guard<std::mutex> lock(gFormatterMutex);
    int n = gFormatterCount.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
        if (gFormatters[i].klass.load(std::memory_order_relaxed) == klass)
        {
            gFormatters[i].formatter = formatter;
            return;
        }
    if (n == kMaxFormatters)
        return;
    gFormatters[n].formatter = formatter;
    gFormatters[n].klass.store(klass, std::memory_order_relaxed);
    gFormatterCount.store(n + 1, std::memory_order_release);
}

ValueFormatter FindValueFormatter(const Class* klass)
{
    int n = gFormatterCount.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (gFormatters[i].klass.load(std::memory_order_relaxed) == klass)
            return gFormatters[i].formatter;
    return nullptr;
}

namespace
{
struct EqualityEntry
{
    std::atomic<const Class*> klass{nullptr};
    ValueEquals equals = nullptr;
    ValueHash hash = nullptr;
};
EqualityEntry gEqualities[kMaxFormatters];
std::atomic<int> gEqualityCount{0};

const EqualityEntry* FindEquality(const Class* klass)
{
    int n = gEqualityCount.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (gEqualities[i].klass.load(std::memory_order_relaxed) == klass)
            return &gEqualities[i];
    return nullptr;
}
} // namespace

void RegisterValueEquality(Class* klass, ValueEquals equals, ValueHash hash)
{
    std::lock_guard<std::mutex> lock(gFormatterMutex);
    int n = gEqualityCount.load(std::memory_order_relaxed);
    if (FindEquality(klass) || n == kMaxFormatters)
        return;
    gEqualities[n].equals = equals;
    gEqualities[n].hash = hash;
    gEqualities[n].klass.store(klass, std::memory_order_relaxed);
    gEqualityCount.store(n + 1, std::memory_order_release);
}

// ---- Enums ----
namespace
{
bool IsUnsignedCode(uint8_t code)
{
    return code == ElementType::U1 || code == ElementType::U2 || code == ElementType::U4 || code == ElementType::U8 ||
           code == ElementType::Char || code == ElementType::Boolean;
}

uint32_t UnderlyingSize(const Class* enumClass)
{
    const Class* base = enumClass->enumBase ? enumClass->enumBase : &corlib::Int32;
    return base->instanceSize - uint32_t(sizeof(Object));
}

uint64_t MaskTo(int64_t value, uint32_t size)
{
    return size >= 8 ? uint64_t(value) : uint64_t(value) & ((uint64_t(1) << (size * 8)) - 1);
}
} // namespace

int64_t ReadEnumValue(const Class* enumClass, const void* address)
{
    uint32_t size = UnderlyingSize(enumClass);
    bool isUnsigned = IsUnsignedCode(enumClass->enumBase ? enumClass->enumBase->typeCode : uint8_t(ElementType::I4));
    switch (size)
    {
        case 1:
            return isUnsigned ? int64_t(*static_cast<const uint8_t*>(address)) : int64_t(*static_cast<const int8_t*>(address));
        case 2:
            return isUnsigned ? int64_t(*static_cast<const uint16_t*>(address)) : int64_t(*static_cast<const int16_t*>(address));
        case 4:
            return isUnsigned ? int64_t(*static_cast<const uint32_t*>(address)) : int64_t(*static_cast<const int32_t*>(address));
        default:
            return *static_cast<const int64_t*>(address);
    }
}

void FormatEnum(const Class* enumClass, int64_t value, FormatSpec specifier, TextSink& out)
{
    char16_t letter = specifier.length ? char16_t(specifier.chars[0] & ~0x20) : u'G';
    if (specifier.length > 1 || (letter != u'G' && letter != u'D' && letter != u'X' && letter != u'F'))
        Raise<FormatException>("Format String can be only \"G\", \"g\", \"X\", \"x\", \"F\", \"f\", \"D\" or \"d\".");
    uint32_t size = UnderlyingSize(enumClass);
    bool isUnsigned = IsUnsignedCode(enumClass->enumBase ? enumClass->enumBase->typeCode : uint8_t(ElementType::I4));
    auto number = [&] {
        if (isUnsigned)
            FormatUInt64(uint64_t(value), int(size * 8), FormatSpec{}, out);
        else
            FormatInt64(value, int(size * 8), FormatSpec{}, out);
    };
    if (letter == u'D')
        return number();
    if (letter == u'X')
    {
        static const char16_t kHex[4][4] = {u"X2", u"X4", u"X8", u"X16"};
        int which = size == 1 ? 0 : size == 2 ? 1
                                : size == 4   ? 2
                                              : 3;
        FormatSpec hex{kHex[which], which == 3 ? 3 : 2};
        FormatUInt64(MaskTo(value, size), int(size * 8), hex, out);
        return;
    }
    const FieldInfo* exact = nullptr;
    for (uint32_t i = 0; i < enumClass->fieldCount && !exact; ++i)
    {
        const FieldInfo& f = enumClass->fields[i];
        if ((f.flags & FieldAttr::Literal) && f.constant == value)
            exact = &f;
    }
    if (exact)
    {
        out.AppendUTF8(exact->name);
        return;
    }
    bool flags = letter == u'F' || HasAttribute(enumClass, ClassOf<FlagsAttribute>());
    uint64_t bits = MaskTo(value, size);
    if (!flags || bits == 0)
        return number();
    // Flag names in ascending value order, each taking its bits once.
    uint64_t left = bits;
    const FieldInfo* chosen[64];
    int32_t chosenCount = 0;
    for (uint32_t pass = 0; pass < enumClass->fieldCount; ++pass)
    {
        const FieldInfo* best = nullptr;
        for (uint32_t i = 0; i < enumClass->fieldCount; ++i)
        {
            const FieldInfo& f = enumClass->fields[i];
            uint64_t v = MaskTo(f.constant, size);
            if (!(f.flags & FieldAttr::Literal) || v == 0 || (v & left) != v)
                continue;
            if (!best || v > MaskTo(best->constant, size))
                best = &f;
        }
        if (!best || chosenCount == 64)
            break;
        left &= ~MaskTo(best->constant, size);
        chosen[chosenCount++] = best;
    }
    if (left != 0)
        return number();
    for (int32_t i = chosenCount; i-- > 0;)
    {
        out.AppendUTF8(chosen[i]->name);
        if (i)
            out.AppendAscii(", ");
    }
}

// ---- Values and composite formats ----
namespace
{
void FormatBoxed(Object* o, FormatSpec specifier, TextSink& out)
{
    const Class* c = o->GetClass();
    if (c == ClassOf<String>())
    {
        out.Append(static_cast<String*>(o));
        return;
    }
    if (c->kind & kKindPrimitive)
    {
        const void* p = Unbox(o);
        switch (c->typeCode)
        {
            case ElementType::Boolean: out.AppendAscii(*static_cast<const bool*>(p) ? "True" : "False"); return;
            case ElementType::Char: out.Append(*static_cast<const char16_t*>(p)); return;
            case ElementType::I1: FormatInt64(*static_cast<const int8_t*>(p), 8, specifier, out); return;
            case ElementType::U1: FormatUInt64(*static_cast<const uint8_t*>(p), 8, specifier, out); return;
            case ElementType::I2: FormatInt64(*static_cast<const int16_t*>(p), 16, specifier, out); return;
            case ElementType::U2: FormatUInt64(*static_cast<const uint16_t*>(p), 16, specifier, out); return;
            case ElementType::I4: FormatInt64(*static_cast<const int32_t*>(p), 32, specifier, out); return;
            case ElementType::U4: FormatUInt64(*static_cast<const uint32_t*>(p), 32, specifier, out); return;
            case ElementType::I8:
            case ElementType::I: FormatInt64(*static_cast<const int64_t*>(p), 64, specifier, out); return;
            case ElementType::U8:
            case ElementType::U: FormatUInt64(*static_cast<const uint64_t*>(p), 64, specifier, out); return;
            case ElementType::R4: FormatSingle(*static_cast<const float*>(p), specifier, out); return;
            case ElementType::R8: FormatDouble(*static_cast<const double*>(p), specifier, out); return;
            default: break;
        }
    }
    if (c->IsEnum())
    {
        FormatEnum(c, ReadEnumValue(c, Unbox(o)), specifier, out);
        return;
    }
    if (c->IsValueType())
        if (ValueFormatter f = FindValueFormatter(c))
        {
            f(Unbox(o), specifier, out);
            return;
        }
    out.Append(o->ToString());
}
} // namespace

void FormatValue(const FormatArg& arg, FormatSpec specifier, TextSink& out)
{
    switch (arg.kind)
    {
        case FormatArg::kNull: return;
        case FormatArg::kBool: out.AppendAscii(arg.i ? "True" : "False"); return;
        case FormatArg::kChar: out.Append(char16_t(arg.u)); return;
        case FormatArg::kInt: FormatInt64(arg.i, arg.bits, specifier, out); return;
        case FormatArg::kUInt: FormatUInt64(arg.u, arg.bits, specifier, out); return;
        case FormatArg::kSingle: FormatSingle(arg.f, specifier, out); return;
        case FormatArg::kDouble: FormatDouble(arg.d, specifier, out); return;
        case FormatArg::kUTF8: out.AppendUTF8(arg.text); return;
        case FormatArg::kObject: FormatBoxed(arg.o, specifier, out); return;
        case FormatArg::kValue: arg.formatter(arg.value, specifier, out); return;
        case FormatArg::kEnum: FormatEnum(arg.klass, arg.i, specifier, out); return;
    }
}

namespace
{
[[noreturn]] void RaiseBadFormat()
{
    Raise<FormatException>("Input string was not in a correct format.");
}
} // namespace

void AppendFormat(TextSink& out, const char16_t* format, int32_t length, const FormatArg* args, int32_t count)
{
    int32_t i = 0;
    while (i < length)
    {
        // Literal run up to the next brace.
        int32_t start = i;
        while (i < length && format[i] != u'{' && format[i] != u'}')
            ++i;
        if (i > start)
            out.Append(format + start, size_t(i - start));
        if (i >= length)
            break;
        char16_t brace = format[i];
        if (i + 1 < length && format[i + 1] == brace)
        {
            out.Append(brace);
            i += 2;
            continue;
        }
        if (brace == u'}')
            RaiseBadFormat();
        ++i;
        int32_t index = 0, digits = 0;
        while (i < length && format[i] >= u'0' && format[i] <= u'9' && digits < 7)
        {
            index = index * 10 + (format[i++] - u'0');
            ++digits;
        }
        if (digits == 0)
            RaiseBadFormat();
        while (i < length && format[i] == u' ')
            ++i;
        int32_t alignment = 0;
        bool leftAlign = false;
        if (i < length && format[i] == u',')
        {
            ++i;
            while (i < length && format[i] == u' ')
                ++i;
            if (i < length && format[i] == u'-')
            {
                leftAlign = true;
                ++i;
            }
            int32_t alignDigits = 0;
            while (i < length && format[i] >= u'0' && format[i] <= u'9' && alignDigits < 7)
            {
                alignment = alignment * 10 + (format[i++] - u'0');
                ++alignDigits;
            }
            if (alignDigits == 0)
                RaiseBadFormat();
            while (i < length && format[i] == u' ')
                ++i;
        }
        FormatSpec specifier;
        if (i < length && format[i] == u':')
        {
            ++i;
            specifier.chars = format + i;
            while (i < length && format[i] != u'}')
            {
                if (format[i] == u'{')
                    RaiseBadFormat();
                ++i;
            }
            specifier.length = int32_t(format + i - specifier.chars);
        }
        if (i >= length || format[i] != u'}')
            RaiseBadFormat();
        ++i;
        if (index >= count)
            Raise<FormatException>("Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
        size_t before = out.Length();
        FormatValue(args[index], specifier, out);
        int32_t written = int32_t(out.Length() - before);
        if (written < alignment)
        {
            if (leftAlign)
                out.Repeat(u' ', alignment - written);
            else
                out.Insert(before, u' ', alignment - written);
        }
    }
}

String* String::Format(const String* format, const FormatArg* args, int32_t count)
{
    if (!format)
        RaiseArgumentNull("format");
    TextSink out;
    AppendFormat(out, format->Chars(), format->Length(), args, count);
    return out.ToString();
}

String* ObjectToString(Object* o)
{
    if (!o)
        return nullptr;
    return o->ToString();
}

// ---- The object protocol ----
String* Object::ToString()
{
    const Class* c = GetClass();
    if (c && c->IsValueType())
    {
        TextSink out;
        if ((c->kind & (kKindPrimitive)) || c->IsEnum() || FindValueFormatter(c))
        {
            FormatBoxed(this, FormatSpec{}, out);
            return out.ToString();
        }
    }
    char* name = TypeName(c ? c->byval : TypeRef{});
    String* s = NewStringUTF8(name ? name : "");
    std::free(name);
    return s;
}

bool Object::Equals(Object* other)
{
    if (other == this)
        return true;
    const Class* c = GetClass();
    if (!other || !c || !c->IsValueType() || other->GetClass() != c)
        return false;
    if (const EqualityEntry* e = FindEquality(c))
        return e->equals(Unbox(this), Unbox(other));
    // Boxed values compare by their bytes, as the platform does for values without references.
    size_t size = c->instanceSize - sizeof(Object);
    if (c->typeCode == ElementType::R8)
        return *static_cast<double*>(Unbox(this)) == *static_cast<double*>(Unbox(other)) ||
               (*static_cast<double*>(Unbox(this)) != *static_cast<double*>(Unbox(this)) &&
                *static_cast<double*>(Unbox(other)) != *static_cast<double*>(Unbox(other)));
    if (c->typeCode == ElementType::R4)
        return *static_cast<float*>(Unbox(this)) == *static_cast<float*>(Unbox(other)) ||
               (*static_cast<float*>(Unbox(this)) != *static_cast<float*>(Unbox(this)) &&
                *static_cast<float*>(Unbox(other)) != *static_cast<float*>(Unbox(other)));
    return std::memcmp(Unbox(this), Unbox(other), size) == 0;
}

int32_t Object::GetHashCode()
{
    const Class* c = GetClass();
    if (c && c->IsValueType())
    {
        if (const EqualityEntry* e = FindEquality(c))
            return e->hash(Unbox(this));
        const auto* bytes = static_cast<const unsigned char*>(Unbox(this));
        size_t size = c->instanceSize - sizeof(Object);
        if (size <= 4)
        {
            uint32_t v = 0;
            std::memcpy(&v, bytes, size);
            return int32_t(v);
        }
        if (size == 8 && (c->kind & kKindPrimitive))
        {
            uint64_t v;
            std::memcpy(&v, bytes, 8);
            return int32_t(uint32_t(v) ^ uint32_t(v >> 32));
        }
        uint32_t h = 2166136261u;
        for (size_t i = 0; i < size; ++i)
            h = (h ^ bytes[i]) * 16777619u;
        return int32_t(h);
    }
    // Objects never move, so the address is a stable identity.
    uintptr_t p = reinterpret_cast<uintptr_t>(this);
    return int32_t(uint32_t(p >> 4) ^ uint32_t(p >> 36));
}

} // namespace vexrt
