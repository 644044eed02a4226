#include "Managed/Serializer/DataFormats/PrimitiveElements.h"
#include "Managed/Serializer/DataFormats/BinaryFormat.h"

namespace Parvex::Serialization
{
using namespace vexrt;

String* PrimitiveElementName(const Class* type)
{
#define VX_ELEMENT_NAME(t, op) \
    if (type == ClassOf<t>()) \
        return NewStringUTF8(#op);
    VX_PRIMITIVE_ELEMENTS(VX_ELEMENT_NAME)
#undef VX_ELEMENT_NAME
    return nullptr;
}

Class* PrimitiveElementNamed(const String* name)
{
#define VX_ELEMENT_NAMED(t, op) \
    if (StringEquals(name, #op)) \
        return ClassOf<t>();
    VX_PRIMITIVE_ELEMENTS(VX_ELEMENT_NAMED)
#undef VX_ELEMENT_NAMED
    return nullptr;
}

const Class* PrimitiveElementOf(Array* array)
{
    if (!array)
        RaiseArgumentNull("array");
    const Class* arrayClass = array->GetClass();
    if (arrayClass->arrayRank != 1 || !FindPrimitiveElement(arrayClass->elementClass))
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Only arrays of a primitive element type are written whole.", "array"));
    return arrayClass->elementClass;
}

void WriteElements(IDataWriter* writer, Array* array)
{
    const int32_t count = int32_t(array->Length());
    VisitPrimitiveElement(array->GetClass()->elementClass, [&](auto tag) {
        using E = decltype(tag);
        for (int32_t i = 0; i < count; ++i)
            WriteElement(writer, static_cast<const E*>(array->Data())[i]);
    });
}

bool ReadElements(IDataReader* reader, Class* elementType, int32_t count, Array*& array)
{
    array = nullptr;
    bool ok = true;
    Array* made = NewArray(elementType, count);
    VisitPrimitiveElement(elementType, [&](auto tag) {
        using E = decltype(tag);
        for (int32_t i = 0; i < count && ok; ++i)
        {
            E value{};
            ok = ReadElement(reader, value);
            static_cast<E*>(made->Data())[i] = value;
        }
    });
    if (ok)
        array = made;
    return ok;
}

} // namespace Parvex::Serialization
