// Moving values between memory and the bytes of a save: primitives in little-endian order,
// hexadecimal dumps, string characters, and raw block copies.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Decimal.h"
#include "Host/ManagedRuntime/CoreLib/Guid.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"

namespace Parvex::Serialization
{
using Bytes = vexrt::ArrayOf<uint8_t>;

// Every position a value covers is checked (IndexOutOfRangeException); a writer stores in
// ascending order, so the bytes before a failing position are already written.
struct LittleEndianConverter
{
    static int16_t ToInt16(const Bytes* bytes, int32_t position);
    static uint16_t ToUInt16(const Bytes* bytes, int32_t position);
    static int32_t ToInt32(const Bytes* bytes, int32_t position);
    static uint32_t ToUInt32(const Bytes* bytes, int32_t position);
    static int64_t ToInt64(const Bytes* bytes, int32_t position);
    static uint64_t ToUInt64(const Bytes* bytes, int32_t position);
    static float ToSingle(const Bytes* bytes, int32_t position);
    static double ToDouble(const Bytes* bytes, int32_t position);
    static vexrt::Decimal ToDecimal(const Bytes* bytes, int32_t position);
    static vexrt::Guid ToGuid(const Bytes* bytes, int32_t position);

    static void PutInt16(Bytes* bytes, int32_t position, int16_t value);
    static void PutUInt16(Bytes* bytes, int32_t position, uint16_t value);
    static void PutInt32(Bytes* bytes, int32_t position, int32_t value);
    static void PutUInt32(Bytes* bytes, int32_t position, uint32_t value);
    static void PutInt64(Bytes* bytes, int32_t position, int64_t value);
    static void PutUInt64(Bytes* bytes, int32_t position, uint64_t value);
    static void PutSingle(Bytes* bytes, int32_t position, float value);
    static void PutDouble(Bytes* bytes, int32_t position, double value);
    static void PutDecimal(Bytes* bytes, int32_t position, const vexrt::Decimal& value);
    static void PutGuid(Bytes* bytes, int32_t position, const vexrt::Guid& value);

    static vexrt::String* ToHexString(const Bytes* bytes, bool lowerCase);
    // Odd lengths and non-digits raise ArgumentException (the message names the offender's index).
    static Bytes* FromHexString(const vexrt::String* text);

    struct Tables
    {
        uint32_t lowerHexPairs[256];
        uint32_t upperHexPairs[256];
        uint8_t hexDigitValues[256];
    };
    // Built once, thread-safely, on first use; read-only afterwards.
    static const Tables& GetTables();
    // Entry b: the first digit of b in the low 16 bits, the second in the high 16 bits.
    static void CreateHexPairTable(bool upperCase, uint32_t (&table)[256]);
};

struct RawMemory
{
    // Writes the characters to the start of the buffer (one or two bytes each) and answers the
    // byte count; a buffer too short raises ArgumentException before anything is written.
    static int32_t EncodeString(Bytes* buffer, const vexrt::String* text, bool twoByte);
    static vexrt::String* DecodeString(const Bytes* buffer, int32_t characterCount, bool twoByte);
    // Forward copy in 32-byte steps; no bounds check, overlapping areas unsupported.
    static void CopyBlock(const void* source, void* destination, int32_t byteCount);
    // Copies between the element storage of two arrays of plain values; offsets must be
    // multiples of 8. The caller guarantees both ranges lie inside the arrays.
    static void CopyBetweenArrays(const vexrt::Array* source, vexrt::Array* destination, int32_t byteCount, int32_t sourceOffset,
                                  int32_t destinationOffset);
};

} // namespace Parvex::Serialization
