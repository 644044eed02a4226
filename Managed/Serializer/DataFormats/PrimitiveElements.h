// The element writes and reads of the 14 primitive element types, for the text formats, which
// write a primitive array element by element through their own (overridable) operations.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Guid.h"
#include "Managed/Serializer/DataFormats/DataReaderWriter.h"

namespace Parvex::Serialization
{

#define VX_PRIMITIVE_ELEMENTS(E) \
    E(char16_t, Char) \
    E(int8_t, SByte) \
    E(int16_t, Int16) \
    E(int32_t, Int32) \
    E(int64_t, Int64) \
    E(uint8_t, Byte) \
    E(uint16_t, UInt16) \
    E(uint32_t, UInt32) \
    E(uint64_t, UInt64) \
    E(vexrt::Decimal, Decimal) \
    E(bool, Boolean) \
    E(float, Single) \
    E(double, Double) \
    E(vexrt::Guid, Guid)

#define VX_ELEMENT_IO(type, op) \
    inline void WriteElement(IDataWriter* writer, type value) { writer->Write##op(nullptr, value); } \
    inline bool ReadElement(IDataReader* reader, type& value) { return reader->Read##op(value); }
VX_PRIMITIVE_ELEMENTS(VX_ELEMENT_IO)
#undef VX_ELEMENT_IO

// Calls fn with a value of the element type; false, without a call, for any other type.
template <class Fn>
bool VisitPrimitiveElement(const vexrt::Class* type, Fn&& fn)
{
#define VX_ELEMENT_VISIT(t, op) \
    if (type == vexrt::ClassOf<t>()) \
    { \
        fn(t{}); \
        return true; \
    }
    VX_PRIMITIVE_ELEMENTS(VX_ELEMENT_VISIT)
#undef VX_ELEMENT_VISIT
    return false;
}

// The element type's name in the text formats ("Int32", "Guid", ...), and back; null for others.
vexrt::String* PrimitiveElementName(const vexrt::Class* type);
vexrt::Class* PrimitiveElementNamed(const vexrt::String* name);

// The element type of a one-dimensional primitive array; ArgumentException otherwise.
const vexrt::Class* PrimitiveElementOf(vexrt::Array* array);

// Each element as an unnamed entry.
void WriteElements(IDataWriter* writer, vexrt::Array* array);
// count elements into a new array of the type; reading stops at the first that fails.
bool ReadElements(IDataReader* reader, vexrt::Class* elementType, int32_t count, vexrt::Array*& array);

} // namespace Parvex::Serialization
