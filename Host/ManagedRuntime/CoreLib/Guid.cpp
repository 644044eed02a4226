#include "Host/ManagedRuntime/CoreLib/Guid.h"
#include <random>
#include "Host/ManagedRuntime/CoreLib/Char.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace vexrt
{

Guid Guid::NewGuid()
{
    // random_device reads the system's entropy source; one generator per thread keeps it cheap.
    thread_local std::mt19937_64 generator{(uint64_t(std::random_device{}()) << 32) ^ std::random_device{}()};
    uint8_t bytes[16];
    for (int i = 0; i < 16; i += 8)
    {
        uint64_t r = generator();
        std::memcpy(bytes + i, &r, 8);
    }
    bytes[7] = uint8_t((bytes[7] & 0x0F) | 0x40); // version 4 in the high nibble of the third group
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80); // the standard variant
    return FromBytes(bytes);
}

Guid Guid::FromBytes(const uint8_t bytes[16])
{
    Guid g;
    g._a = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
    g._b = int16_t(bytes[4] | bytes[5] << 8);
    g._c = int16_t(bytes[6] | bytes[7] << 8);
    std::memcpy(&g._d, bytes + 8, 8);
    return g;
}

Guid Guid::FromByteArray(const ArrayOf<uint8_t>* bytes)
{
    if (!bytes)
        RaiseArgumentNull("b");
    if (bytes->Length() != 16)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Byte array for GUID must be exactly 16 bytes long.", "b"));
    return FromBytes(bytes->Elements());
}

void Guid::ToBytes(uint8_t bytes[16]) const
{
    uint32_t a = uint32_t(_a);
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(a >> (8 * i));
    bytes[4] = uint8_t(_b), bytes[5] = uint8_t(uint16_t(_b) >> 8);
    bytes[6] = uint8_t(_c), bytes[7] = uint8_t(uint16_t(_c) >> 8);
    std::memcpy(bytes + 8, &_d, 8);
}

ArrayOf<uint8_t>* Guid::ToByteArray() const
{
    auto* array = ArrayOf<uint8_t>::New(16);
    ToBytes(array->Elements());
    return array;
}

namespace
{
void AppendHex(TextSink& out, uint64_t value, int digits)
{
    static const char kHex[] = "0123456789abcdef";
    for (int i = digits - 1; i >= 0; --i)
        out.Append(char16_t(kHex[(value >> (4 * i)) & 0xF]));
}

void AppendHexX(TextSink& out, uint64_t value, int digits)
{
    out.AppendAscii("0x");
    AppendHex(out, value, digits);
}
} // namespace

void Guid::FormatTo(FormatSpec specifier, TextSink& out) const
{
    char16_t letter = specifier.length == 0 ? u'D' : char16_t(specifier.chars[0] & ~0x20);
    if (specifier.length > 1 || (letter != u'D' && letter != u'N' && letter != u'B' && letter != u'P' && letter != u'X'))
        Raise<FormatException>("Format String can be only \"D\", \"d\", \"N\", \"n\", \"P\", \"p\", \"B\", \"b\", \"X\" or \"x\".");
    const uint8_t* tail = &_d;
    if (letter == u'X')
    {
        out.Append(u'{');
        AppendHexX(out, uint32_t(_a), 8);
        out.Append(u',');
        AppendHexX(out, uint16_t(_b), 4);
        out.Append(u',');
        AppendHexX(out, uint16_t(_c), 4);
        out.AppendAscii(",{");
        for (int i = 0; i < 8; ++i)
        {
            AppendHexX(out, tail[i], 2);
            if (i < 7)
                out.Append(u',');
        }
        out.AppendAscii("}}");
        return;
    }
    bool dashes = letter != u'N';
    if (letter == u'B' || letter == u'P')
        out.Append(letter == u'B' ? u'{' : u'(');
    AppendHex(out, uint32_t(_a), 8);
    if (dashes)
        out.Append(u'-');
    AppendHex(out, uint16_t(_b), 4);
    if (dashes)
        out.Append(u'-');
    AppendHex(out, uint16_t(_c), 4);
    if (dashes)
        out.Append(u'-');
    AppendHex(out, uint64_t(tail[0]) << 8 | tail[1], 4);
    if (dashes)
        out.Append(u'-');
    for (int i = 2; i < 8; ++i)
        AppendHex(out, tail[i], 2);
    if (letter == u'B' || letter == u'P')
        out.Append(letter == u'B' ? u'}' : u')');
}

String* Guid::ToString(const String* format) const
{
    TextSink out;
    FormatTo(FormatSpec::Of(format), out);
    return out.ToString();
}

namespace
{
bool HexRun(const char16_t*& p, const char16_t* end, int digits, uint64_t& value)
{
    value = 0;
    if (end - p < digits)
        return false;
    for (int i = 0; i < digits; ++i)
    {
        int v = Char::HexValue(p[i]);
        if (v < 0)
            return false;
        value = value << 4 | uint64_t(v);
    }
    p += digits;
    return true;
}

// "0x" then 1 to `digits` hex digits (the X form's members).
bool HexMember(const char16_t*& p, const char16_t* end, int digits, uint64_t& value)
{
    if (end - p < 3 || p[0] != u'0' || (p[1] | 0x20) != u'x')
        return false;
    p += 2;
    int n = 0;
    value = 0;
    while (p < end && n < digits && Char::HexValue(*p) >= 0)
        value = value << 4 | uint64_t(Char::HexValue(*p++)), ++n;
    return n > 0 && (p == end || Char::HexValue(*p) < 0);
}

bool ParseGuid(const String* s, Guid& out)
{
    if (!s)
        return false;
    const char16_t* p = s->Chars();
    const char16_t* end = p + s->Length();
    while (p < end && Char::IsWhiteSpace(*p))
        ++p;
    while (end > p && Char::IsWhiteSpace(end[-1]))
        --end;
    uint8_t bytes[16];
    uint64_t a, b, c, d, e;
    auto store = [&] {
        for (int i = 0; i < 4; ++i)
            bytes[i] = uint8_t(a >> (8 * i));
        bytes[4] = uint8_t(b), bytes[5] = uint8_t(b >> 8), bytes[6] = uint8_t(c), bytes[7] = uint8_t(c >> 8);
    };
    ptrdiff_t length = end - p;
    if (length == 32)
    {
        if (!HexRun(p, end, 8, a) || !HexRun(p, end, 4, b) || !HexRun(p, end, 4, c) || !HexRun(p, end, 4, d) || !HexRun(p, end, 12, e))
            return false;
    }
    else if (length == 36 || (length == 38 && ((p[0] == u'{' && end[-1] == u'}') || (p[0] == u'(' && end[-1] == u')'))))
    {
        if (length == 38)
            ++p, --end;
        if (!HexRun(p, end, 8, a) || *p++ != u'-' || !HexRun(p, end, 4, b) || *p++ != u'-' || !HexRun(p, end, 4, c) ||
            *p++ != u'-' || !HexRun(p, end, 4, d) || *p++ != u'-' || !HexRun(p, end, 12, e))
            return false;
    }
    else if (length > 2 && p[0] == u'{' && end[-1] == u'}')
    {
        ++p;
        if (!HexMember(p, end, 8, a) || *p++ != u',' || !HexMember(p, end, 4, b) || *p++ != u',' || !HexMember(p, end, 4, c) ||
            end - p < 2 || *p++ != u',' || *p++ != u'{')
            return false;
        for (int i = 0; i < 8; ++i)
        {
            uint64_t v;
            if (!HexMember(p, end, 2, v) || p >= end || *p++ != (i < 7 ? u',' : u'}'))
                return false;
            bytes[8 + i] = uint8_t(v);
        }
        if (end - p != 1)
            return false;
        store();
        out = Guid::FromBytes(bytes);
        return true;
    }
    else
        return false;
    store();
    bytes[8] = uint8_t(d >> 8), bytes[9] = uint8_t(d);
    for (int i = 0; i < 6; ++i)
        bytes[10 + i] = uint8_t(e >> (8 * (5 - i)));
    out = Guid::FromBytes(bytes);
    return true;
}
} // namespace

Guid Guid::Parse(const String* s)
{
    if (!s)
        RaiseArgumentNull("input");
    Guid g{};
    if (!ParseGuid(s, g))
        Raise<FormatException>("Unrecognized Guid format.");
    return g;
}

bool Guid::TryParse(const String* s, Guid& result)
{
    Guid g{};
    bool ok = ParseGuid(s, g);
    result = ok ? g : Guid{};
    return ok;
}

bool Guid::operator==(const Guid& o) const
{
    return std::memcmp(this, &o, sizeof(Guid)) == 0;
}

int32_t Guid::CompareTo(const Guid& o) const
{
    auto cmp = [](uint64_t x, uint64_t y) { return x < y ? -1 : x > y ? 1
                                                                      : 0; };
    if (int r = cmp(uint32_t(_a), uint32_t(o._a)))
        return r;
    if (int r = cmp(uint16_t(_b), uint16_t(o._b)))
        return r;
    if (int r = cmp(uint16_t(_c), uint16_t(o._c)))
        return r;
    const uint8_t* x = &_d;
    const uint8_t* y = &o._d;
    for (int i = 0; i < 8; ++i)
        if (int r = cmp(x[i], y[i]))
            return r;
    return 0;
}

VX_REGISTER_AT_START(GuidFormatter)
{
    RegisterValueType<Guid>();
}

} // namespace vexrt
