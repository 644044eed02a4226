// The 128-bit decimal number of the core library (System.Decimal): a 96-bit coefficient, a
// power-of-ten scale 0-28 and a sign, with the platform's rounding and overflow rules.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Format.h"

namespace vexrt
{

#define VX_MEMBERS_Decimal(F, S, M, X) \
    F(int32_t, flags, FieldAttr::Private) \
    F(int32_t, hi, FieldAttr::Private) \
    F(int32_t, lo, FieldAttr::Private) \
    F(int32_t, mid, FieldAttr::Private)
// The fields in this order are the 16-byte image: flags (scale in bits 16-23, sign in bit 31),
// then the high, low and middle words of the coefficient.
struct Decimal
{
    VX_STRUCT(Decimal, "System", "Decimal", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)

    static constexpr int32_t kMaxScale = 28;
    static Decimal Zero() { return Decimal{}; }
    static Decimal One() { return FromInt64(1); }
    static Decimal MaxValue();
    static Decimal MinValue();

    static Decimal FromInt64(int64_t value);
    static Decimal FromUInt64(uint64_t value);
    // 15 significant digits for doubles, 7 for floats, as the platform converts; NaN, infinities
    // and magnitudes beyond the range raise OverflowException.
    static Decimal FromDouble(double value);
    static Decimal FromSingle(float value);
    // Scale beyond 28: ArgumentOutOfRangeException.
    static Decimal Create(int32_t lo, int32_t mid, int32_t hi, bool isNegative, uint8_t scale);
    // {lo, mid, hi, flags}; flags with other bits set: ArgumentException.
    static Decimal FromBits(const int32_t bits[4]);
    static Decimal FromBits(const ArrayOf<int32_t>* bits);
    ArrayOf<int32_t>* GetBits() const;

    int32_t Scale() const { return (flags >> 16) & 0xFF; }
    bool IsNegative() const { return flags < 0; }
    unsigned __int128 Coefficient() const
    {
        return (unsigned __int128)uint32_t(hi) << 64 | (unsigned __int128)uint32_t(mid) << 32 | uint32_t(lo);
    }

    double ToDouble() const;
    float ToSingle() const { return float(ToDouble()); }
    int64_t ToInt64() const; // truncates; OverflowException out of range
    int32_t ToInt32() const;

    static Decimal Add(Decimal a, Decimal b); // OverflowException
    static Decimal Subtract(Decimal a, Decimal b);
    static Decimal Multiply(Decimal a, Decimal b);
    static Decimal Divide(Decimal a, Decimal b); // DivideByZeroException
    static Decimal Remainder(Decimal a, Decimal b);
    static Decimal Negate(Decimal d);
    static Decimal Truncate(Decimal d);
    static Decimal Round(Decimal d, int32_t decimals = 0); // half to even
    static Decimal Floor(Decimal d);
    static Decimal Ceiling(Decimal d);
    static int32_t Compare(Decimal a, Decimal b);

    Decimal operator+(Decimal o) const { return Add(*this, o); }
    Decimal operator-(Decimal o) const { return Subtract(*this, o); }
    Decimal operator*(Decimal o) const { return Multiply(*this, o); }
    Decimal operator/(Decimal o) const { return Divide(*this, o); }
    Decimal operator-() const { return Negate(*this); }
    bool operator==(const Decimal& o) const { return Compare(*this, o) == 0; }
    bool Equals(const Decimal& o) const { return Compare(*this, o) == 0; }
    auto operator<=>(const Decimal& o) const { return Compare(*this, o) <=> 0; }
    int32_t GetHashCode() const; // equal values (1.0 and 1.00) hash alike

    // Default and "G": every digit at the value's own scale (1.50 stays "1.50"); the number
    // formats otherwise.
    void FormatTo(FormatSpec specifier, TextSink& out) const;
    String* ToString(const String* format = nullptr) const;
    // Number style: white space, a sign, thousands separators and one decimal point; digits past
    // 28 decimals are rounded. FormatException, OverflowException.
    static Decimal Parse(const String* s);
    static bool TryParse(const String* s, Decimal& result);
};
static_assert(sizeof(Decimal) == 16, "decimal is 16 bytes");

} // namespace vexrt
