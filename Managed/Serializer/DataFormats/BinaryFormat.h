// The binary save format's entry codes and the primitive element types its arrays may hold,
// shared by the binary writer, the binary reader and the save inspector.
#pragma once
#include <cstdint>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Serializer/Utilities/SerializerImage.h"

namespace Parvex::Serialization
{

// Value codes come in pairs, the named one first.
#define VX_VALUES_BinaryEntryType(V) \
    V(Invalid, 0) \
    V(NamedReferenceNodeStart, 1) \
    V(UnnamedReferenceNodeStart, 2) \
    V(NamedStructNodeStart, 3) \
    V(UnnamedStructNodeStart, 4) \
    V(NodeEnd, 5) \
    V(ArrayStart, 6) \
    V(ArrayEnd, 7) \
    V(PrimitiveArray, 8) \
    V(NamedInternalReference, 9) \
    V(UnnamedInternalReference, 10) \
    V(NamedExternalReferenceByIndex, 11) \
    V(UnnamedExternalReferenceByIndex, 12) \
    V(NamedExternalReferenceByGuid, 13) \
    V(UnnamedExternalReferenceByGuid, 14) \
    V(NamedSByte, 15) \
    V(UnnamedSByte, 16) \
    V(NamedByte, 17) \
    V(UnnamedByte, 18) \
    V(NamedInt16, 19) \
    V(UnnamedInt16, 20) \
    V(NamedUInt16, 21) \
    V(UnnamedUInt16, 22) \
    V(NamedInt32, 23) \
    V(UnnamedInt32, 24) \
    V(NamedUInt32, 25) \
    V(UnnamedUInt32, 26) \
    V(NamedInt64, 27) \
    V(UnnamedInt64, 28) \
    V(NamedUInt64, 29) \
    V(UnnamedUInt64, 30) \
    V(NamedSingle, 31) \
    V(UnnamedSingle, 32) \
    V(NamedDouble, 33) \
    V(UnnamedDouble, 34) \
    V(NamedDecimal, 35) \
    V(UnnamedDecimal, 36) \
    V(NamedChar, 37) \
    V(UnnamedChar, 38) \
    V(NamedString, 39) \
    V(UnnamedString, 40) \
    V(NamedGuid, 41) \
    V(UnnamedGuid, 42) \
    V(NamedBoolean, 43) \
    V(UnnamedBoolean, 44) \
    V(NamedNull, 45) \
    V(UnnamedNull, 46) \
    V(TypeName, 47) \
    V(TypeId, 48) \
    V(StreamEnd, 49) \
    V(NamedExternalReferenceByString, 50) \
    V(UnnamedExternalReferenceByString, 51)
VX_ENUM(BinaryEntryType, uint8_t, "Parvex.Serialization", "BinaryEntryType", kSerializerImage)

constexpr uint8_t kLastBinaryEntryType = 51;
// "Invalid" past the last code.
const char* BinaryEntryTypeName(uint8_t code);

// One of the 14 element types a primitive array entry may hold.
struct PrimitiveElement
{
    vexrt::Class* type;
    int32_t size;
};
// Null for any other element type.
const PrimitiveElement* FindPrimitiveElement(const vexrt::Class* type);

} // namespace Parvex::Serialization
