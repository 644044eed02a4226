// Conversions of the core library (System.Convert): numbers with the platform's rounding and
// overflow rules, invariant texts, Base64, and boxed values to another primitive type.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Decimal.h"
#include "Host/ManagedRuntime/CoreLib/Number.h"

namespace vexrt
{

struct Convert
{
    // Floating values round half to even first; outside the target range: OverflowException.
    static int32_t ToInt32(double value);
    static int64_t ToInt64(double value);
    static uint8_t ToByte(double value);
    static int32_t ToInt32(int64_t value);
    static uint8_t ToByte(int64_t value);
    // Texts parse in the invariant culture; null gives 0 as the platform's Convert does.
    static int32_t ToInt32(const String* value);
    static int64_t ToInt64(const String* value);
    static double ToDouble(const String* value);
    static float ToSingle(const String* value);
    static bool ToBoolean(const String* value); // null gives false; other texts: FormatException
    // Base 2, 8, 10 or 16 (ArgumentException otherwise); non-decimal bases read two's complement.
    static int32_t ToInt32(const String* value, int32_t fromBase);
    static String* ToString(int64_t value, int32_t toBase);
    static String* ToString(const FormatArg& value); // invariant text; null gives ""

    static String* ToBase64String(const ArrayOf<uint8_t>* bytes);
    // ArgumentOutOfRangeException when the range leaves the array.
    static String* ToBase64String(const ArrayOf<uint8_t>* bytes, int32_t offset, int32_t length);
    // White space is skipped; a bad character, length or padding: FormatException.
    static ArrayOf<uint8_t>* FromBase64String(const String* s);
    static ArrayOf<uint8_t>* FromBase64CharArray(const ArrayOf<char16_t>* chars, int32_t offset, int32_t length);

    // A boxed primitive, decimal, string or enum as the type: the platform's IConvertible rules
    // (InvalidCastException, FormatException, OverflowException). Null to a value type:
    // InvalidCastException; to a reference type: null.
    static Object* ChangeType(Object* value, Class* type);
};

} // namespace vexrt
