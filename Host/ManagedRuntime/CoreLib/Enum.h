// Names and values of enumerations (System.Enum's static members) over the enum's metadata.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Format.h"

namespace vexrt
{

struct Enum
{
    // Every call checks that the class is an enum (ArgumentException otherwise; null:
    // ArgumentNullException). Names and values come in ascending unsigned value order.
    static ArrayOf<String*>* GetNames(Class* enumClass);
    static Array* GetValues(Class* enumClass);               // an array of the enum type
    static String* GetName(Class* enumClass, int64_t value); // null when no name has the value
    static Class* GetUnderlyingType(Class* enumClass);
    // A name, a number, or names and numbers joined by commas (their bits combined).
    // Bad text: ArgumentException; a number beyond the underlying type: OverflowException.
    static int64_t Parse(Class* enumClass, const String* text, bool ignoreCase = false);
    static bool TryParse(Class* enumClass, const String* text, bool ignoreCase, int64_t& value);
    // A name (string) or a boxed value of the enum or of its underlying type.
    static bool IsDefined(Class* enumClass, Object* value);
    static Object* ToObject(Class* enumClass, int64_t value); // the boxed enum value
    static bool HasFlag(int64_t value, int64_t flag) { return (value & flag) == flag; }
    static String* Format(Class* enumClass, int64_t value, const String* format);

    template <class E>
    static E Parse(const String* text, bool ignoreCase = false)
    {
        return E(Parse(ClassOf<E>(), text, ignoreCase));
    }
    template <class E>
    static String* ToString(E value)
    {
        TextSink out;
        FormatEnum(ClassOf<E>(), int64_t(value), FormatSpec{}, out);
        return out.ToString();
    }
};

} // namespace vexrt
