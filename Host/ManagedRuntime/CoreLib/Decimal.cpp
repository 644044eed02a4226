#include "Host/ManagedRuntime/CoreLib/Decimal.h"
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "Host/ManagedRuntime/CoreLib/Char.h"
#include "Host/ManagedRuntime/CoreLib/Number.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace vexrt
{

namespace
{
using u128 = unsigned __int128;
const u128 kMaxCoefficient = (u128(1) << 96) - 1;

[[noreturn]] void RaiseDecimalOverflow()
{
    Raise<OverflowException>("Value was either too large or too small for a Decimal.");
}

// Unsigned 192-bit integers: wide enough for a 96-bit coefficient times 10^28, or two
// coefficients multiplied.
struct U192
{
    uint64_t w[3] = {0, 0, 0};

    static U192 From(u128 v)
    {
        U192 r;
        r.w[0] = uint64_t(v);
        r.w[1] = uint64_t(v >> 64);
        return r;
    }
    bool IsZero() const { return !(w[0] | w[1] | w[2]); }
    bool FitsCoefficient() const { return w[2] == 0 && (w[1] >> 32) == 0; }
    u128 Low128() const { return u128(w[1]) << 64 | w[0]; }
    bool IsOdd() const { return w[0] & 1; }

    void MulSmall(uint32_t m)
    {
        u128 carry = 0;
        for (uint64_t& x : w)
        {
            u128 p = u128(x) * m + carry;
            x = uint64_t(p);
            carry = p >> 64;
        }
    }
    uint32_t DivSmall(uint32_t d)
    {
        u128 rem = 0;
        for (int i = 2; i >= 0; --i)
        {
            u128 cur = rem << 64 | w[i];
            w[i] = uint64_t(cur / d);
            rem = cur % d;
        }
        return uint32_t(rem);
    }
    void AddSmall(uint64_t v)
    {
        for (uint64_t& x : w)
        {
            uint64_t before = x;
            x += v;
            if (x >= before)
                return;
            v = 1;
        }
    }
    void Add(const U192& o)
    {
        uint64_t carry = 0;
        for (int i = 0; i < 3; ++i)
        {
            u128 s = u128(w[i]) + o.w[i] + carry;
            w[i] = uint64_t(s);
            carry = uint64_t(s >> 64);
        }
    }
    void Sub(const U192& o) // requires *this >= o
    {
        uint64_t borrow = 0;
        for (int i = 0; i < 3; ++i)
        {
            u128 d = u128(w[i]) - o.w[i] - borrow;
            w[i] = uint64_t(d);
            borrow = uint64_t(d >> 64) ? 1 : 0;
        }
    }
    int Compare(const U192& o) const
    {
        for (int i = 2; i >= 0; --i)
            if (w[i] != o.w[i])
                return w[i] < o.w[i] ? -1 : 1;
        return 0;
    }
    void ShiftLeft1()
    {
        w[2] = w[2] << 1 | w[1] >> 63;
        w[1] = w[1] << 1 | w[0] >> 63;
        w[0] <<= 1;
    }
    bool Bit(int i) const { return (w[i / 64] >> (i % 64)) & 1; }
    void SetBit(int i) { w[i / 64] |= uint64_t(1) << (i % 64); }

    static U192 Mul(u128 a, u128 b) // both below 2^96
    {
        uint64_t a0 = uint64_t(a), a1 = uint64_t(a >> 64), b0 = uint64_t(b), b1 = uint64_t(b >> 64);
        U192 r;
        u128 p00 = u128(a0) * b0;
        u128 p01 = u128(a0) * b1;
        u128 p10 = u128(a1) * b0;
        u128 p11 = u128(a1) * b1;
        r.w[0] = uint64_t(p00);
        u128 mid = (p00 >> 64) + uint64_t(p01) + uint64_t(p10);
        r.w[1] = uint64_t(mid);
        r.w[2] = uint64_t((mid >> 64) + (p01 >> 64) + (p10 >> 64) + p11);
        return r;
    }
    // Quotient and remainder by shifting and subtracting; d is not zero.
    static void DivMod(const U192& n, const U192& d, U192& q, U192& r)
    {
        q = U192{};
        r = U192{};
        for (int i = 191; i >= 0; --i)
        {
            r.ShiftLeft1();
            if (n.Bit(i))
                r.w[0] |= 1;
            if (r.Compare(d) >= 0)
            {
                r.Sub(d);
                q.SetBit(i);
            }
        }
    }
};

Decimal Make(u128 coefficient, int32_t scale, bool negative)
{
    Decimal d;
    d.lo = int32_t(uint32_t(coefficient));
    d.mid = int32_t(uint32_t(coefficient >> 32));
    d.hi = int32_t(uint32_t(coefficient >> 64));
    d.flags = int32_t((uint32_t(scale) << 16) | (negative ? 0x80000000u : 0u));
    return d;
}

// Brings an exact result into range: drops digits (rounding half to even, `sticky` telling of
// non-zero digits dropped before) until the coefficient fits 96 bits and the scale 28.
Decimal Reduce(U192 c, int32_t scale, bool negative, bool sticky = false)
{
    uint32_t last = 0;
    bool dropped = false;
    while (scale > Decimal::kMaxScale || !c.FitsCoefficient())
    {
        if (scale == 0)
            RaiseDecimalOverflow();
        if (dropped)
            sticky = sticky || last != 0;
        last = c.DivSmall(10);
        dropped = true;
        --scale;
    }
    if (dropped && (last > 5 || (last == 5 && (sticky || c.IsOdd()))))
    {
        c.AddSmall(1);
        if (!c.FitsCoefficient())
        {
            if (scale == 0)
                RaiseDecimalOverflow();
            c.DivSmall(10);
            --scale;
        }
    }
    return Make(c.Low128(), scale, negative);
}

// Both coefficients at the larger scale, exactly.
int32_t Align(const Decimal& a, const Decimal& b, U192& ca, U192& cb)
{
    ca = U192::From(a.Coefficient());
    cb = U192::From(b.Coefficient());
    int32_t sa = a.Scale(), sb = b.Scale();
    for (int32_t s = sa; s < sb; ++s)
        ca.MulSmall(10);
    for (int32_t s = sb; s < sa; ++s)
        cb.MulSmall(10);
    return sa > sb ? sa : sb;
}

bool IsZero(const Decimal& d)
{
    return (d.lo | d.mid | d.hi) == 0;
}

// Drops `digits` decimals toward zero; answers whether anything non-zero went.
Decimal TruncateTo(const Decimal& d, int32_t decimals, bool& inexact)
{
    U192 c = U192::From(d.Coefficient());
    int32_t scale = d.Scale();
    inexact = false;
    while (scale > decimals)
    {
        inexact = c.DivSmall(10) != 0 || inexact;
        --scale;
    }
    return Make(c.Low128(), scale, d.IsNegative() && !c.IsZero());
}

void Digits(const Decimal& d, NumberDigits& n)
{
    char buffer[40];
    int32_t count = 0;
    u128 c = d.Coefficient();
    while (c)
    {
        buffer[count++] = char('0' + int(c % 10));
        c /= 10;
    }
    n.negative = d.IsNegative();
    n.count = 0;
    for (int32_t i = count; i-- > 0;)
        n.digits[n.count++] = buffer[i];
    n.scale = count - d.Scale();
    while (n.count > 0 && n.digits[n.count - 1] == '0')
        --n.count;
    if (n.count == 0)
        n.scale = 0;
}

enum class DecimalParse
{
    Ok,
    Format,
    Overflow
};

DecimalParse ParseText(const char16_t* p, int32_t n, Decimal& out)
{
    int32_t i = 0;
    while (i < n && Char::IsWhiteSpace(p[i]))
        ++i;
    while (n > i && (Char::IsWhiteSpace(p[n - 1]) || p[n - 1] == 0))
        --n;
    bool negative = false;
    if (i < n && (p[i] == u'-' || p[i] == u'+'))
        negative = p[i++] == u'-';
    else if (n > i && (p[n - 1] == u'-' || p[n - 1] == u'+'))
        negative = p[--n] == u'-';
    U192 c;
    int32_t scale = 0, digits = 0;
    bool point = false, any = false, sticky = false;
    uint32_t firstDropped = 0;
    bool dropping = false;
    for (; i < n; ++i)
    {
        char16_t ch = p[i];
        if (ch == u'.' && !point)
        {
            point = true;
            continue;
        }
        if (ch == u',' && !point && any)
            continue;
        if (!Char::IsDigit(ch))
            return DecimalParse::Format;
        any = true;
        uint32_t v = uint32_t(ch - u'0');
        if (digits == 0 && v == 0)
        {
            if (point && scale < Decimal::kMaxScale)
                ++scale;
            continue;
        }
        // Digits past what the type holds are rounded away; those before the point still count.
        if (!dropping && digits < 29 && !(point && scale >= Decimal::kMaxScale))
        {
            U192 next = c;
            next.MulSmall(10);
            next.AddSmall(v);
            if (next.FitsCoefficient())
            {
                c = next;
                ++digits;
                if (point)
                    ++scale;
                continue;
            }
        }
        if (!point)
            return DecimalParse::Overflow; // an integer part beyond 96 bits
        if (!dropping)
            firstDropped = v, dropping = true;
        else
            sticky = sticky || v != 0;
    }
    if (!any)
        return DecimalParse::Format;
    if (dropping && (firstDropped > 5 || (firstDropped == 5 && (sticky || c.IsOdd()))))
    {
        c.AddSmall(1);
        if (!c.FitsCoefficient())
        {
            if (scale == 0)
                return DecimalParse::Overflow;
            c.DivSmall(10);
            --scale;
        }
    }
    out = Make(c.Low128(), scale, negative && !c.IsZero());
    return DecimalParse::Ok;
}
} // namespace

Decimal Decimal::MaxValue() { return Make(kMaxCoefficient, 0, false); }
Decimal Decimal::MinValue() { return Make(kMaxCoefficient, 0, true); }

Decimal Decimal::FromInt64(int64_t value)
{
    return Make(value < 0 ? u128(uint64_t(0) - uint64_t(value)) : u128(value), 0, value < 0);
}

Decimal Decimal::FromUInt64(uint64_t value) { return Make(value, 0, false); }

namespace
{
Decimal FromFloating(double value, int32_t significant)
{
    if (!std::isfinite(value) || std::fabs(value) >= 79228162514264337593543950335.0)
        RaiseDecimalOverflow();
    // Below the smallest step the platform answers a plain zero.
    if (std::fabs(value) < 1e-28)
        return Decimal{};
    char buffer[48];
    auto written = std::to_chars(buffer, buffer + sizeof(buffer) - 1, std::fabs(value), std::chars_format::scientific, significant - 1);
    *written.ptr = 0;
    u128 c = 0;
    char* p = buffer;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            c = c * 10 + u128(*p - '0');
    int32_t exponent = std::atoi(p + 1);
    int32_t scale = significant - 1 - exponent;
    while (scale > 0 && c % 10 == 0)
        c /= 10, --scale;
    U192 wide = U192::From(c);
    for (; scale < 0; ++scale)
        wide.MulSmall(10);
    return Reduce(wide, scale, value < 0);
}
} // namespace

Decimal Decimal::FromDouble(double value) { return FromFloating(value, 15); }
Decimal Decimal::FromSingle(float value) { return FromFloating(double(value), 7); }

Decimal Decimal::Create(int32_t lo, int32_t mid, int32_t hi, bool isNegative, uint8_t scale)
{
    if (scale > kMaxScale)
        Raise(CreateArgumentException(ClassOf<ArgumentOutOfRangeException>(), "Decimal's scale value must be between 0 and 28, inclusive.", "scale"));
    Decimal d;
    d.lo = lo;
    d.mid = mid;
    d.hi = hi;
    d.flags = int32_t((uint32_t(scale) << 16) | (isNegative ? 0x80000000u : 0u));
    return d;
}

Decimal Decimal::FromBits(const int32_t bits[4])
{
    uint32_t f = uint32_t(bits[3]);
    if ((f & 0x7F00FFFFu) != 0 || ((f >> 16) & 0xFF) > uint32_t(kMaxScale))
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Decimal byte array constructor requires an array of length four containing valid decimal bytes.", nullptr));
    Decimal d;
    d.lo = bits[0];
    d.mid = bits[1];
    d.hi = bits[2];
    d.flags = bits[3];
    return d;
}

Decimal Decimal::FromBits(const ArrayOf<int32_t>* bits)
{
    if (!bits)
        RaiseArgumentNull("bits");
    if (bits->Length() != 4)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Decimal byte array constructor requires an array of length four containing valid decimal bytes.", nullptr));
    return FromBits(bits->Elements());
}

ArrayOf<int32_t>* Decimal::GetBits() const
{
    auto* bits = ArrayOf<int32_t>::New(4);
    bits->Elements()[0] = lo;
    bits->Elements()[1] = mid;
    bits->Elements()[2] = hi;
    bits->Elements()[3] = flags;
    return bits;
}

double Decimal::ToDouble() const
{
    // Through the text: strtod rounds correctly, dividing by a power of ten would not.
    char buffer[48];
    int32_t n = 0;
    u128 c = Coefficient();
    char digits[40];
    int32_t count = 0;
    do
    {
        digits[count++] = char('0' + int(c % 10));
        c /= 10;
    } while (c);
    if (IsNegative())
        buffer[n++] = '-';
    while (count)
        buffer[n++] = digits[--count];
    n += std::snprintf(buffer + n, sizeof(buffer) - size_t(n), "e-%d", Scale());
    return std::strtod(buffer, nullptr);
}

int64_t Decimal::ToInt64() const
{
    bool inexact;
    Decimal t = TruncateTo(*this, 0, inexact);
    u128 c = t.Coefficient();
    if (t.IsNegative() ? c > u128(uint64_t(INT64_MAX) + 1) : c > u128(INT64_MAX))
        Raise<OverflowException>("Value was either too large or too small for an Int64.");
    return t.IsNegative() ? int64_t(uint64_t(0) - uint64_t(c)) : int64_t(c);
}

int32_t Decimal::ToInt32() const
{
    bool inexact;
    Decimal t = TruncateTo(*this, 0, inexact);
    u128 c = t.Coefficient();
    if (t.IsNegative() ? c > u128(2147483648u) : c > u128(INT32_MAX))
        Raise<OverflowException>("Value was either too large or too small for an Int32.");
    return t.IsNegative() ? int32_t(-int64_t(c)) : int32_t(c);
}

Decimal Decimal::Add(Decimal a, Decimal b)
{
    U192 ca, cb;
    int32_t scale = Align(a, b, ca, cb);
    if (a.IsNegative() == b.IsNegative())
    {
        ca.Add(cb);
        return Reduce(ca, scale, a.IsNegative() && !ca.IsZero());
    }
    if (ca.Compare(cb) >= 0)
    {
        ca.Sub(cb);
        return Reduce(ca, scale, a.IsNegative() && !ca.IsZero());
    }
    cb.Sub(ca);
    return Reduce(cb, scale, b.IsNegative());
}

Decimal Decimal::Subtract(Decimal a, Decimal b) { return Add(a, Negate(b)); }

Decimal Decimal::Multiply(Decimal a, Decimal b)
{
    U192 p = U192::Mul(a.Coefficient(), b.Coefficient());
    bool negative = a.IsNegative() != b.IsNegative() && !p.IsZero();
    int32_t scale = a.Scale() + b.Scale();
    if (p.IsZero())
        return Make(0, scale > kMaxScale ? kMaxScale : scale, false);
    return Reduce(p, scale, negative);
}

Decimal Decimal::Divide(Decimal a, Decimal b)
{
    if (IsZero(b))
        Raise<DivideByZeroException>("Attempted to divide by zero.");
    bool negative = a.IsNegative() != b.IsNegative();
    int32_t scale = a.Scale() - b.Scale();
    U192 n = U192::From(a.Coefficient());
    for (; scale < 0; ++scale)
        n.MulSmall(10);
    U192 d = U192::From(b.Coefficient());
    U192 q, r;
    U192::DivMod(n, d, q, r);
    // More digits while the division is inexact and they still fit.
    while (!r.IsZero() && scale < kMaxScale && q.FitsCoefficient())
    {
        U192 q10 = q;
        q10.MulSmall(10);
        U192 r10 = r;
        r10.MulSmall(10);
        U192 digit, rest;
        U192::DivMod(r10, d, digit, rest);
        q10.Add(digit);
        if (!q10.FitsCoefficient())
            break;
        q = q10;
        r = rest;
        ++scale;
    }
    if (!r.IsZero())
    {
        U192 twice = r;
        twice.ShiftLeft1();
        int cmp = twice.Compare(d);
        if (cmp > 0 || (cmp == 0 && q.IsOdd()))
            q.AddSmall(1);
    }
    return Reduce(q, scale, negative && !q.IsZero(), false);
}

Decimal Decimal::Remainder(Decimal a, Decimal b)
{
    if (IsZero(b))
        Raise<DivideByZeroException>("Attempted to divide by zero.");
    U192 ca, cb;
    int32_t scale = Align(a, b, ca, cb);
    U192 q, r;
    U192::DivMod(ca, cb, q, r);
    return Reduce(r, scale, a.IsNegative() && !r.IsZero());
}

Decimal Decimal::Negate(Decimal d)
{
    d.flags ^= int32_t(0x80000000u);
    if (IsZero(d))
        d.flags &= 0x7FFFFFFF;
    return d;
}

Decimal Decimal::Truncate(Decimal d)
{
    bool inexact;
    return TruncateTo(d, 0, inexact);
}

Decimal Decimal::Round(Decimal d, int32_t decimals)
{
    if (decimals < 0 || decimals > kMaxScale)
        Raise(CreateArgumentException(ClassOf<ArgumentOutOfRangeException>(), "Decimal can only round to between 0 and 28 digits of precision.", "decimals"));
    if (d.Scale() <= decimals)
        return d;
    U192 c = U192::From(d.Coefficient());
    int32_t scale = d.Scale();
    uint32_t last = 0;
    bool sticky = false;
    while (scale > decimals)
    {
        sticky = sticky || last != 0;
        last = c.DivSmall(10);
        --scale;
    }
    if (last > 5 || (last == 5 && (sticky || c.IsOdd())))
        c.AddSmall(1);
    return Make(c.Low128(), scale, d.IsNegative() && !c.IsZero());
}

Decimal Decimal::Floor(Decimal d)
{
    bool inexact;
    Decimal t = TruncateTo(d, 0, inexact);
    return inexact && d.IsNegative() ? Subtract(t, One()) : t;
}

Decimal Decimal::Ceiling(Decimal d)
{
    bool inexact;
    Decimal t = TruncateTo(d, 0, inexact);
    return inexact && !d.IsNegative() ? Add(t, One()) : t;
}

int32_t Decimal::Compare(Decimal a, Decimal b)
{
    bool za = IsZero(a), zb = IsZero(b);
    if (za && zb)
        return 0;
    bool na = a.IsNegative() && !za, nb = b.IsNegative() && !zb;
    if (na != nb)
        return na ? -1 : 1;
    U192 ca, cb;
    Align(a, b, ca, cb);
    int c = ca.Compare(cb);
    return na ? -c : c;
}

int32_t Decimal::GetHashCode() const
{
    double v = ToDouble();
    if (v == 0)
        return 0;
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return int32_t(uint32_t(bits) ^ uint32_t(bits >> 32));
}

void Decimal::FormatTo(FormatSpec specifier, TextSink& out) const
{
    bool general = specifier.length == 0 || (specifier.length == 1 && (specifier.chars[0] | 0x20) == u'g');
    if (general)
    {
        // Room for every digit a flags word can ask for: up to 29 of the coefficient, or zeros up
        // to a scale byte of 255 in an image that was copied in whole rather than made.
        char digits[257];
        int32_t count = 0;
        u128 c = Coefficient();
        do
        {
            digits[count++] = char('0' + int(c % 10));
            c /= 10;
        } while (c);
        int32_t scale = Scale();
        while (count <= scale)
            digits[count++] = '0';
        if (IsNegative() && !IsZero(*this))
            out.Append(u'-');
        for (int32_t i = count; i-- > 0;)
        {
            out.Append(char16_t(digits[i]));
            if (i == scale && i)
                out.Append(u'.');
        }
        return;
    }
    NumberDigits n;
    Digits(*this, n);
    FormatDigits(n, specifier, 0, false, out);
}

String* Decimal::ToString(const String* format) const
{
    TextSink out;
    FormatTo(FormatSpec::Of(format), out);
    return out.ToString();
}

Decimal Decimal::Parse(const String* s)
{
    if (!s)
        RaiseArgumentNull("s");
    Decimal d;
    switch (ParseText(s->Chars(), s->Length(), d))
    {
        case DecimalParse::Format: Raise<FormatException>("Input string was not in a correct format.");
        case DecimalParse::Overflow: RaiseDecimalOverflow();
        case DecimalParse::Ok: break;
    }
    return d;
}

bool Decimal::TryParse(const String* s, Decimal& result)
{
    Decimal d;
    bool ok = s && ParseText(s->Chars(), s->Length(), d) == DecimalParse::Ok;
    result = ok ? d : Decimal{};
    return ok;
}

VX_REGISTER_AT_START(DecimalFormatter)
{
    RegisterValueType<Decimal>();
}

} // namespace vexrt
