// The serializer of an enumeration: its underlying integer at the underlying type's own width.
// Reading accepts any integer entry and refuses values the underlying type cannot hold.
#pragma once
#include <limits>
#include <type_traits>
#include "Managed/Serializer/Core/Serializer.h"

namespace Parvex::Serialization
{

VX_GENERIC_DEFINITION(EnumSerializerDefinition, "Parvex.Serialization", "EnumSerializer`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

void ReportEnumOutOfRange(IDataReader* reader, vexrt::String* name, vexrt::Class* type);

template <class T>
class EnumSerializer : public TypedSerializer<T>
{
    static_assert(std::is_enum_v<T>);
    using Underlying = std::underlying_type_t<T>;

public:
#define VX_MEMBERS_EnumSerializer(F, S, M, X) X(vexrt::GenericInstanceOf<&EnumSerializerDefinition, T>)
    VX_CLASS(EnumSerializer, TypedSerializer<T>, "Parvex.Serialization", "EnumSerializer`1", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

    T ReadValue(IDataReader* reader) override
    {
        vexrt::String* name = nullptr;
        EntryType kind = reader->PeekEntry(name);
        if (kind != EntryType::Integer)
        {
            EntryReports::Mismatch(reader, EntryType::Integer, EntryType::Invalid, false, name, true, kind);
            return T{};
        }
        if constexpr (std::is_same_v<Underlying, uint64_t>)
        {
            uint64_t value = 0;
            if (!reader->ReadUInt64(value))
                EntryReports::ReadFailed(reader, name, true, kind);
            return T(value);
        }
        else
        {
            int64_t value = 0;
            if (!reader->ReadInt64(value))
            {
                EntryReports::ReadFailed(reader, name, true, kind);
                return T{};
            }
            if (value < int64_t(std::numeric_limits<Underlying>::min()) || value > int64_t(std::numeric_limits<Underlying>::max()))
            {
                ReportEnumOutOfRange(reader, name, vexrt::ClassOf<T>());
                return T{};
            }
            return T(Underlying(value));
        }
    }

    void WriteValue(vexrt::String* name, T value, IDataWriter* writer) override
    {
        auto raw = Underlying(value);
        if constexpr (std::is_same_v<Underlying, int8_t>)
            writer->WriteSByte(name, raw);
        else if constexpr (std::is_same_v<Underlying, uint8_t>)
            writer->WriteByte(name, raw);
        else if constexpr (std::is_same_v<Underlying, int16_t>)
            writer->WriteInt16(name, raw);
        else if constexpr (std::is_same_v<Underlying, uint16_t>)
            writer->WriteUInt16(name, raw);
        else if constexpr (std::is_same_v<Underlying, int32_t>)
            writer->WriteInt32(name, raw);
        else if constexpr (std::is_same_v<Underlying, uint32_t>)
            writer->WriteUInt32(name, raw);
        else if constexpr (std::is_same_v<Underlying, int64_t>)
            writer->WriteInt64(name, raw);
        else
            writer->WriteUInt64(name, raw);
    }
    using TypedSerializer<T>::WriteValue;
};

} // namespace Parvex::Serialization

// Compiles the enumeration's serializer into the program, so that the registry can make it.
#define VX_SERIALIZABLE_ENUM(E) \
    inline ::vexrt::Class* (*const VxEnumSerializerOf_##E)() = &::vexrt::ClassOf<::Parvex::Serialization::EnumSerializer<E>>;
