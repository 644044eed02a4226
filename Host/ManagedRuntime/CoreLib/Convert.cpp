#include "Host/ManagedRuntime/CoreLib/Convert.h"
#include <charconv>
#include <cmath>
#include <cstdio>
#include "Host/ManagedRuntime/CoreLib/Char.h"
#include "Host/ManagedRuntime/CoreLib/Math.h"

namespace vexrt
{

namespace
{
[[noreturn]] void RaiseOverflowFor(const char* typeName)
{
    char message[96];
    std::snprintf(message, sizeof(message), "Value was either too large or too small for %s.", typeName);
    Raise<OverflowException>(message);
}

int64_t RoundToInt64(double value, double minimum, double maximum, const char* typeName)
{
    double r = std::nearbyint(value);
    if (!(r >= minimum && r <= maximum))
        RaiseOverflowFor(typeName);
    return int64_t(r);
}
} // namespace

int32_t Convert::ToInt32(double value) { return int32_t(RoundToInt64(value, -2147483648.0, 2147483647.0, "an Int32")); }

int64_t Convert::ToInt64(double value)
{
    // 2^63 is the first double beyond the range.
    double r = std::nearbyint(value);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        RaiseOverflowFor("an Int64");
    return int64_t(r);
}

uint8_t Convert::ToByte(double value) { return uint8_t(RoundToInt64(value, 0, 255, "an unsigned byte")); }

int32_t Convert::ToInt32(int64_t value)
{
    if (value < INT32_MIN || value > INT32_MAX)
        RaiseOverflowFor("an Int32");
    return int32_t(value);
}

uint8_t Convert::ToByte(int64_t value)
{
    if (value < 0 || value > 255)
        RaiseOverflowFor("an unsigned byte");
    return uint8_t(value);
}

int32_t Convert::ToInt32(const String* value) { return value ? Int32::Parse(value) : 0; }
int64_t Convert::ToInt64(const String* value) { return value ? Int64::Parse(value) : 0; }
double Convert::ToDouble(const String* value) { return value ? Double::Parse(value) : 0; }
float Convert::ToSingle(const String* value) { return value ? Single::Parse(value) : 0; }
bool Convert::ToBoolean(const String* value) { return value ? Boolean::Parse(value) : false; }

int32_t Convert::ToInt32(const String* value, int32_t fromBase)
{
    if (fromBase != 2 && fromBase != 8 && fromBase != 10 && fromBase != 16)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Invalid Base.", "fromBase"));
    if (!value)
        return 0;
    if (fromBase == 10)
        return Int32::Parse(value);
    const char16_t* p = value->Chars();
    int32_t n = value->Length();
    int32_t i = 0;
    if (fromBase == 16 && n >= 2 && p[0] == u'0' && (p[1] | 0x20) == u'x')
        i = 2;
    if (i >= n)
        Raise<FormatException>("Could not find any recognizable digits.");
    if (p[0] == u'-')
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "String cannot contain a minus sign if the base is not 10.", nullptr));
    uint64_t result = 0;
    for (; i < n; ++i)
    {
        int digit = Char::HexValue(p[i]);
        if (digit < 0 || digit >= fromBase)
            Raise<FormatException>("Additional non-parsable characters are at the end of the string.");
        result = result * uint64_t(fromBase) + uint64_t(digit);
        if (result > 0xFFFFFFFFull)
            RaiseOverflowFor("an Int32");
    }
    return int32_t(uint32_t(result));
}

String* Convert::ToString(int64_t value, int32_t toBase)
{
    if (toBase != 2 && toBase != 8 && toBase != 10 && toBase != 16)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Invalid Base.", "toBase"));
    if (toBase == 10)
        return Int64::ToString(value);
    char buffer[72];
    auto r = std::to_chars(buffer, buffer + sizeof(buffer), uint64_t(value), toBase);
    return NewStringUTF8(buffer, size_t(r.ptr - buffer));
}

String* Convert::ToString(const FormatArg& value)
{
    TextSink out;
    FormatValue(value, FormatSpec{}, out);
    return out.ToString();
}

// ---- Base64 ----
namespace
{
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

bool IsBase64Space(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

[[noreturn]] void RaiseBadBase64Length()
{
    Raise<FormatException>("Invalid length for a Base-64 char array or string.");
}

[[noreturn]] void RaiseBadBase64()
{
    Raise<FormatException>("The input is not a valid Base-64 string as it contains a non-base 64 character, more than two padding characters, or an illegal character among the padding characters.");
}

ArrayOf<uint8_t>* DecodeBase64(const char16_t* p, int32_t n)
{
    // First pass: count significant characters and check where padding stands.
    int32_t significant = 0, padding = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        char16_t c = p[i];
        if (IsBase64Space(c))
            continue;
        if (c == u'=')
        {
            ++padding;
            continue;
        }
        if (Base64Value(c) < 0 || padding)
            RaiseBadBase64();
        ++significant;
    }
    if ((significant + padding) % 4 != 0)
        RaiseBadBase64Length();
    if (padding > 2 || (padding && significant % 4 + padding != 4))
        RaiseBadBase64();
    int32_t bytes = significant / 4 * 3 + (significant % 4 == 3 ? 2 : significant % 4 == 2 ? 1
                                                                                           : 0);
    auto* out = ArrayOf<uint8_t>::New(bytes);
    uint8_t* o = out->Elements();
    uint32_t buffer = 0; // only the low 14 bits matter
    int32_t bits = 0, written = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        int v = Base64Value(p[i]);
        if (v < 0)
            continue;
        buffer = (buffer << 6 | uint32_t(v)) & 0x3FFF;
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            if (written < bytes)
                o[written++] = uint8_t(buffer >> bits);
        }
    }
    return out;
}
} // namespace

String* Convert::ToBase64String(const ArrayOf<uint8_t>* bytes)
{
    if (!bytes)
        RaiseArgumentNull("inArray");
    return ToBase64String(bytes, 0, int32_t(bytes->Length()));
}

String* Convert::ToBase64String(const ArrayOf<uint8_t>* bytes, int32_t offset, int32_t length)
{
    if (!bytes)
        RaiseArgumentNull("inArray");
    if (length < 0)
        Raise(CreateArgumentException(ClassOf<ArgumentOutOfRangeException>(), "Index was out of range. Must be non-negative and less than the size of the collection.", "length"));
    if (offset < 0)
        Raise(CreateArgumentException(ClassOf<ArgumentOutOfRangeException>(), "Value must be positive.", "offset"));
    if (int64_t(offset) + length > int64_t(bytes->Length()))
        Raise(CreateArgumentException(ClassOf<ArgumentOutOfRangeException>(), "Offset and length must refer to a position in the string.", "offset"));
    int64_t chars = (int64_t(length) + 2) / 3 * 4;
    if (chars > INT32_MAX)
        Raise<OutOfMemoryException>(nullptr);
    String* s = NewString(int32_t(chars));
    char16_t* o = s->Chars();
    const uint8_t* p = bytes->Elements() + offset;
    int32_t i = 0;
    for (; i + 3 <= length; i += 3)
    {
        uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
        *o++ = char16_t(kBase64[v >> 18]);
        *o++ = char16_t(kBase64[(v >> 12) & 63]);
        *o++ = char16_t(kBase64[(v >> 6) & 63]);
        *o++ = char16_t(kBase64[v & 63]);
    }
    if (length - i == 1)
    {
        uint32_t v = uint32_t(p[i]) << 16;
        *o++ = char16_t(kBase64[v >> 18]);
        *o++ = char16_t(kBase64[(v >> 12) & 63]);
        *o++ = u'=';
        *o++ = u'=';
    }
    else if (length - i == 2)
    {
        uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8;
        *o++ = char16_t(kBase64[v >> 18]);
        *o++ = char16_t(kBase64[(v >> 12) & 63]);
        *o++ = char16_t(kBase64[(v >> 6) & 63]);
        *o++ = u'=';
    }
    return s;
}

ArrayOf<uint8_t>* Convert::FromBase64String(const String* s)
{
    if (!s)
        RaiseArgumentNull("s");
    return DecodeBase64(s->Chars(), s->Length());
}

ArrayOf<uint8_t>* Convert::FromBase64CharArray(const ArrayOf<char16_t>* chars, int32_t offset, int32_t length)
{
    if (!chars)
        RaiseArgumentNull("inArray");
    if (offset < 0 || length < 0 || int64_t(offset) + length > int64_t(chars->Length()))
        Raise(CreateArgumentException(ClassOf<ArgumentOutOfRangeException>(), "Index and length must refer to a location within the string.", "offset"));
    return DecodeBase64(chars->Elements() + offset, length);
}

// ---- ChangeType ----
namespace
{
// A primitive value read out of its box.
struct Scalar
{
    enum Kind
    {
        kBool,
        kChar,
        kSigned,
        kUnsigned,
        kFloat,
        kDecimal
    } kind;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    Decimal m{};
};

const char* ShortName(const Class* c)
{
    return c && c->name ? c->name : "?";
}

[[noreturn]] void RaiseCast(const Class* from, const Class* to)
{
    char message[160];
    std::snprintf(message, sizeof(message), "Invalid cast from 'System.%s' to 'System.%s'.", ShortName(from), ShortName(to));
    Raise<InvalidCastException>(message);
}

bool ReadScalar(Object* value, Scalar& s)
{
    const Class* c = value->GetClass();
    const void* p = Unbox(value);
    uint8_t code = c->IsEnum() && c->enumBase ? c->enumBase->typeCode : c->typeCode;
    if (c == ClassOf<Decimal>())
    {
        s.kind = Scalar::kDecimal;
        s.m = *static_cast<const Decimal*>(p);
        return true;
    }
    if (!(c->kind & kKindPrimitive) && !c->IsEnum())
        return false;
    switch (code)
    {
        case ElementType::Boolean: s.kind = Scalar::kBool, s.i = *static_cast<const bool*>(p); return true;
        case ElementType::Char: s.kind = Scalar::kChar, s.u = *static_cast<const char16_t*>(p); return true;
        case ElementType::I1: s.kind = Scalar::kSigned, s.i = *static_cast<const int8_t*>(p); return true;
        case ElementType::I2: s.kind = Scalar::kSigned, s.i = *static_cast<const int16_t*>(p); return true;
        case ElementType::I4: s.kind = Scalar::kSigned, s.i = *static_cast<const int32_t*>(p); return true;
        case ElementType::I8: s.kind = Scalar::kSigned, s.i = *static_cast<const int64_t*>(p); return true;
        case ElementType::U1: s.kind = Scalar::kUnsigned, s.u = *static_cast<const uint8_t*>(p); return true;
        case ElementType::U2: s.kind = Scalar::kUnsigned, s.u = *static_cast<const uint16_t*>(p); return true;
        case ElementType::U4: s.kind = Scalar::kUnsigned, s.u = *static_cast<const uint32_t*>(p); return true;
        case ElementType::U8: s.kind = Scalar::kUnsigned, s.u = *static_cast<const uint64_t*>(p); return true;
        case ElementType::R4: s.kind = Scalar::kFloat, s.d = *static_cast<const float*>(p); return true;
        case ElementType::R8: s.kind = Scalar::kFloat, s.d = *static_cast<const double*>(p); return true;
        default: return false;
    }
}

// The value as a whole number within [minimum, maximum]; floating values round half to even.
bool ToWhole(const Scalar& s, __int128& out)
{
    switch (s.kind)
    {
        case Scalar::kBool:
        case Scalar::kSigned: out = s.i; return true;
        case Scalar::kChar:
        case Scalar::kUnsigned: out = s.u; return true;
        case Scalar::kFloat:
        {
            double r = std::nearbyint(s.d);
            if (!(r > -1.8446744073709552e19 && r < 1.8446744073709552e19))
                return false;
            out = r < 0 ? -__int128(uint64_t(-r)) : __int128(uint64_t(r));
            return true;
        }
        case Scalar::kDecimal:
        {
            Decimal r = Decimal::Round(s.m);
            unsigned __int128 c = r.Coefficient();
            if (c > UINT64_MAX)
                return false;
            out = r.IsNegative() ? -__int128(c) : __int128(c);
            return true;
        }
    }
    return false;
}

double ToFloating(const Scalar& s)
{
    switch (s.kind)
    {
        case Scalar::kBool:
        case Scalar::kSigned: return double(s.i);
        case Scalar::kChar:
        case Scalar::kUnsigned: return double(s.u);
        case Scalar::kFloat: return s.d;
        case Scalar::kDecimal: return s.m.ToDouble();
    }
    return 0;
}

template <class T>
Object* BoxWhole(const Scalar& s, const Class* target, const char* typeName)
{
    __int128 v;
    if (!ToWhole(s, v) || v < __int128(std::numeric_limits<T>::min()) || v > __int128(std::numeric_limits<T>::max()))
        RaiseOverflowFor(typeName);
    (void)target;
    return Box(T(v));
}

Object* FromText(String* text, Class* type)
{
    switch (type->typeCode)
    {
        case ElementType::Boolean: return Box(Boolean::Parse(text));
        case ElementType::Char:
            if (text->Length() != 1)
                Raise<FormatException>("String must be exactly one character long.");
            return Box(text->Chars()[0]);
        case ElementType::I1: return Box(SByte::Parse(text));
        case ElementType::U1: return Box(Byte::Parse(text));
        case ElementType::I2: return Box(Int16::Parse(text));
        case ElementType::U2: return Box(UInt16::Parse(text));
        case ElementType::I4: return Box(Int32::Parse(text));
        case ElementType::U4: return Box(UInt32::Parse(text));
        case ElementType::I8: return Box(Int64::Parse(text));
        case ElementType::U8: return Box(UInt64::Parse(text));
        case ElementType::R4: return Box(Single::Parse(text));
        case ElementType::R8: return Box(Double::Parse(text));
        default: break;
    }
    if (type == ClassOf<Decimal>())
        return Box(Decimal::Parse(text));
    RaiseCast(text->GetClass(), type);
}
} // namespace

Object* Convert::ChangeType(Object* value, Class* type)
{
    if (!type)
        RaiseArgumentNull("conversionType");
    if (!value)
    {
        if (type->IsValueType())
            Raise<InvalidCastException>("Null object cannot be converted to a value type.");
        return nullptr;
    }
    Class* from = value->GetClass();
    if (from == type || IsSubclassOf(from, type))
        return value;
    if (type == ClassOf<String>())
    {
        TextSink out;
        FormatValue(FormatArg(value), FormatSpec{}, out);
        return out.ToString();
    }
    bool primitiveTarget = (type->kind & kKindPrimitive) && type->typeCode != ElementType::I && type->typeCode != ElementType::U;
    if (!primitiveTarget && type != ClassOf<Decimal>())
        RaiseCast(from, type);
    if (from == ClassOf<String>())
        return FromText(static_cast<String*>(value), type);
    Scalar s;
    if (!ReadScalar(value, s))
        Raise<InvalidCastException>("Object must implement IConvertible.");
    bool charTarget = type->typeCode == ElementType::Char;
    bool floatTarget = type->typeCode == ElementType::R4 || type->typeCode == ElementType::R8 || type == ClassOf<Decimal>();
    // Characters convert to and from integers only.
    if ((s.kind == Scalar::kChar && (floatTarget || type->typeCode == ElementType::Boolean)) ||
        (charTarget && (s.kind == Scalar::kBool || s.kind == Scalar::kFloat || s.kind == Scalar::kDecimal)))
        RaiseCast(from, type);
    switch (type->typeCode)
    {
        case ElementType::Boolean:
        {
            bool b = s.kind == Scalar::kDecimal                             ? !(s.m == Decimal::Zero())
                     : s.kind == Scalar::kFloat                             ? s.d != 0
                     : s.kind == Scalar::kSigned || s.kind == Scalar::kBool ? s.i != 0
                                                                            : s.u != 0;
            return Box(b);
        }
        case ElementType::Char: return BoxWhole<char16_t>(s, type, "a character");
        case ElementType::I1: return BoxWhole<int8_t>(s, type, "a signed byte");
        case ElementType::U1: return BoxWhole<uint8_t>(s, type, "an unsigned byte");
        case ElementType::I2: return BoxWhole<int16_t>(s, type, "an Int16");
        case ElementType::U2: return BoxWhole<uint16_t>(s, type, "a UInt16");
        case ElementType::I4: return BoxWhole<int32_t>(s, type, "an Int32");
        case ElementType::U4: return BoxWhole<uint32_t>(s, type, "a UInt32");
        case ElementType::I8: return BoxWhole<int64_t>(s, type, "an Int64");
        case ElementType::U8: return BoxWhole<uint64_t>(s, type, "a UInt64");
        case ElementType::R4: return Box(float(ToFloating(s)));
        case ElementType::R8: return Box(ToFloating(s));
        default: break;
    }
    // Decimal.
    switch (s.kind)
    {
        case Scalar::kBool:
        case Scalar::kSigned: return Box(Decimal::FromInt64(s.i));
        case Scalar::kUnsigned: return Box(Decimal::FromUInt64(s.u));
        case Scalar::kFloat:
            return Box(from->typeCode == ElementType::R4 ? Decimal::FromSingle(float(s.d)) : Decimal::FromDouble(s.d));
        default: return Box(s.m);
    }
}

} // namespace vexrt
