#include "Runtime/File/PrimitiveConversions.h"
#include <cstring>
#include <type_traits>
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"

namespace
{
// A stored "bool" is read as its raw byte, so a stored 2 stays 2 in an integer; a bool takes
// it through the cursor's check, as 0 or 1.
struct StoredBool
{
    uint8_t value;
};
struct TypePointer
{
};

template <class Stored>
auto ReadStored(ConvertingBinaryRead& reader)
{
    if constexpr (std::is_same_v<Stored, StoredBool>)
    {
        uint8_t value;
        reader.GetCursor().ReadAt(reader.GetCurrentPosition(), value);
        return value;
    }
    else
    {
        Stored value;
        reader.GetCursor().ReadAt(reader.GetCurrentPosition(), value);
        if (reader.ConvertEndianess())
            SwapEndianBytes(value);
        return value;
    }
}

template <class Stored, class Expected, class Value>
void WriteConverted(void* destination, Value value)
{
    if constexpr (std::is_same_v<Expected, bool>)
    {
        const uint8_t out = std::is_same_v<Stored, StoredBool> ? uint8_t(StoredByteAsBool(value)) : uint8_t(value != 0);
        std::memcpy(destination, &out, 1);
    }
    else
    {
        Expected out = Expected(value);
        std::memcpy(destination, &out, sizeof(Expected));
    }
}

template <class Stored, class Expected>
bool ConvertPrimitive(void* destination, ConvertingBinaryRead& reader)
{
    WriteConverted<Stored, Expected>(destination, ReadStored<Stored>(reader));
    return true;
}

template <class Stored, class Expected>
void ConvertPrimitiveRun(void* destination, size_t destinationStride, const uint8_t* stored, size_t storedStride, size_t count)
{
    typedef std::conditional_t<std::is_same_v<Stored, StoredBool>, uint8_t, Stored> Value;
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (size_t i = 0; i < count; ++i, out += destinationStride, stored += storedStride)
    {
        Value value;
        std::memcpy(&value, stored, sizeof(Value));
        WriteConverted<Stored, Expected>(out, value);
    }
}

template <class Stored>
bool ConvertToTypePointer(void* destination, ConvertingBinaryRead& reader)
{
    Stored value = ReadStored<Stored>(reader);
    const RuntimeTypeInfo* type = nullptr;
    if (value != Stored(-1))
        type = GetTypeByPersistentTypeIDOrPlaceholder(int32_t(value));
    std::memcpy(destination, &type, sizeof(type));
    return true;
}

enum class RegistrationState
{
    kNotRegistered,
    kRegistered,
    kCleared,
};
RegistrationState gState = RegistrationState::kNotRegistered;

#define VX_EXPECTED_TYPES(X, stored, storedName) \
    X(stored, storedName, uint64_t, "UInt64") \
    X(stored, storedName, int64_t, "SInt64") \
    X(stored, storedName, int32_t, "int") \
    X(stored, storedName, uint32_t, "unsigned int") \
    X(stored, storedName, uint16_t, "UInt16") \
    X(stored, storedName, int16_t, "SInt16") \
    X(stored, storedName, uint8_t, "UInt8") \
    X(stored, storedName, int8_t, "SInt8") \
    X(stored, storedName, bool, "bool")
#define VX_REGISTER_PAIR(stored, storedName, expected, expectedName) \
    RegisterConversionFunction(storedName, expectedName, &ConvertPrimitive<stored, expected>, &ConvertPrimitiveRun<stored, expected>);
} // namespace

void RegisterPrimitiveConversions()
{
    if (gState != RegistrationState::kNotRegistered)
        return;
    gState = RegistrationState::kRegistered;

    RegisterConversionFunction("float", "double", &ConvertPrimitive<float, double>, &ConvertPrimitiveRun<float, double>);
    RegisterConversionFunction("double", "float", &ConvertPrimitive<double, float>, &ConvertPrimitiveRun<double, float>);
    RegisterConversionFunction("int", "float", &ConvertPrimitive<int32_t, float>, &ConvertPrimitiveRun<int32_t, float>);

    VX_EXPECTED_TYPES(VX_REGISTER_PAIR, uint64_t, "UInt64")
    VX_EXPECTED_TYPES(VX_REGISTER_PAIR, int32_t, "int")
    VX_EXPECTED_TYPES(VX_REGISTER_PAIR, uint32_t, "unsigned int")
    VX_EXPECTED_TYPES(VX_REGISTER_PAIR, uint16_t, "UInt16")
    VX_EXPECTED_TYPES(VX_REGISTER_PAIR, int16_t, "SInt16")
    VX_EXPECTED_TYPES(VX_REGISTER_PAIR, uint8_t, "UInt8")
    VX_EXPECTED_TYPES(VX_REGISTER_PAIR, int8_t, "SInt8")
    VX_EXPECTED_TYPES(VX_REGISTER_PAIR, StoredBool, "bool")

    RegisterConversionFunction("SInt16", "Type*", &ConvertToTypePointer<int16_t>);
    RegisterConversionFunction("UInt16", "Type*", &ConvertToTypePointer<uint16_t>);
    RegisterConversionFunction("int", "Type*", &ConvertToTypePointer<int32_t>);
    RegisterConversionFunction("unsigned int", "Type*", &ConvertToTypePointer<uint32_t>);
}

void ClearPrimitiveConversions()
{
    ClearConversionFunctions();
    gState = RegistrationState::kCleared;
}
