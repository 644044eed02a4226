#include "Managed/Serializer/DataFormats/BinaryFormat.h"
#include "Host/ManagedRuntime/CoreLib/Decimal.h"
#include "Host/ManagedRuntime/CoreLib/Guid.h"

namespace Parvex::Serialization
{
using namespace vexrt;

const char* BinaryEntryTypeName(uint8_t code)
{
#define VX_ENTRY_NAME(name, value) #name,
    static const char* const kNames[] = {VX_VALUES_BinaryEntryType(VX_ENTRY_NAME)};
#undef VX_ENTRY_NAME
    static_assert(sizeof kNames / sizeof kNames[0] == kLastBinaryEntryType + 1);
    return code <= kLastBinaryEntryType ? kNames[code] : "Invalid";
}

const PrimitiveElement* FindPrimitiveElement(const Class* type)
{
    static const PrimitiveElement kElements[] = {
        {ClassOf<bool>(), 1},
        {ClassOf<int8_t>(), 1},
        {ClassOf<uint8_t>(), 1},
        {ClassOf<char16_t>(), 2},
        {ClassOf<int16_t>(), 2},
        {ClassOf<uint16_t>(), 2},
        {ClassOf<int32_t>(), 4},
        {ClassOf<uint32_t>(), 4},
        {ClassOf<float>(), 4},
        {ClassOf<int64_t>(), 8},
        {ClassOf<uint64_t>(), 8},
        {ClassOf<double>(), 8},
        {ClassOf<Decimal>(), 16},
        {ClassOf<Guid>(), 16},
    };
    for (const PrimitiveElement& e : kElements)
        if (e.type == type)
            return &e;
    return nullptr;
}

} // namespace Parvex::Serialization
