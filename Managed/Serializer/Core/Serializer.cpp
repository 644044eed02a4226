#include "Managed/Serializer/Core/Serializer.h"
#include <unordered_map>
#include "Managed/Engine/Debug.h"
#include "Managed/Serializer/Core/EnumSerializer.h"
#include "Managed/Serializer/Core/FormatterHelpers.h"
#include "Managed/Serializer/Core/CompositeSerializer.h"
#include "Managed/Serializer/DataFormats/BinaryDataReader.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace Parvex::Serialization
{
using vexrt::Class;
using vexrt::NewStringUTF8;
using vexrt::Object;
using vexrt::String;

namespace
{
// Held while a serializer is looked up or made; re-entrant, as a serializer being made may ask
// for the serializers of its parts.
std::recursive_mutex& RegistryLock()
{
    static std::recursive_mutex lock;
    return lock;
}

const std::unordered_map<const Class*, Class*>& PrimitiveTable()
{
    static const std::unordered_map<const Class*, Class*> table = {
        {vexrt::ClassOf<bool>(), vexrt::ClassOf<BooleanSerializer>()},
        {vexrt::ClassOf<uint8_t>(), vexrt::ClassOf<ByteSerializer>()},
        {vexrt::ClassOf<char16_t>(), vexrt::ClassOf<CharSerializer>()},
        {vexrt::ClassOf<vexrt::Decimal>(), vexrt::ClassOf<DecimalSerializer>()},
        {vexrt::ClassOf<double>(), vexrt::ClassOf<DoubleSerializer>()},
        {vexrt::ClassOf<vexrt::Guid>(), vexrt::ClassOf<GuidSerializer>()},
        {vexrt::ClassOf<int16_t>(), vexrt::ClassOf<Int16Serializer>()},
        {vexrt::ClassOf<int32_t>(), vexrt::ClassOf<Int32Serializer>()},
        {vexrt::ClassOf<int64_t>(), vexrt::ClassOf<Int64Serializer>()},
        {vexrt::ClassOf<void*>(), vexrt::ClassOf<IntPtrSerializer>()},
        {vexrt::ClassOf<int8_t>(), vexrt::ClassOf<SByteSerializer>()},
        {vexrt::ClassOf<float>(), vexrt::ClassOf<SingleSerializer>()},
        {vexrt::ClassOf<String*>(), vexrt::ClassOf<StringSerializer>()},
        {vexrt::ClassOf<uint16_t>(), vexrt::ClassOf<UInt16Serializer>()},
        {vexrt::ClassOf<uint32_t>(), vexrt::ClassOf<UInt32Serializer>()},
        {vexrt::ClassOf<uint64_t>(), vexrt::ClassOf<UInt64Serializer>()},
        {vexrt::ClassOf<UIntPtrValue>(), vexrt::ClassOf<UIntPtrSerializer>()},
    };
    return table;
}

String* Text(const std::string& utf8) { return NewStringUTF8(utf8.c_str()); }

// The closed generic serializer of the type; code never compiled for it ends the operation.
Class* ClosedSerializerClass(Class* definition, Class* type)
{
    try
    {
        return vexrt::MakeGenericType(definition, &type, 1);
    }
    catch (const vexrt::ManagedException& e)
    {
        if (!vexrt::IsSubclassOf(e.Get()->GetClass(), vexrt::ClassOf<vexrt::NotSupportedException>()))
            throw;
        std::string name = Utf8(TypeHelpers::FullDisplayName(type));
        VexalEngine::Debug::LogError(Text("No serializer could be made for " + name + ": the program holds no code for the serializer of " +
                                          name + ". Register the type with the serializer where it is declared."));
        vexrt::Raise(SerializationAbortException::Create(Text("The serializer of " + name + " is missing from this program."), e.Get()));
    }
}
} // namespace

Serializer* Serializer::Get(Class* type)
{
    if (!type)
        vexrt::RaiseArgumentNull("type");
    std::lock_guard<std::recursive_mutex> lock(RegistryLock());
    if (!s_Cache)
        s_Cache = SerializerMap::Create();
    Object* key = vexrt::TypeObjectOf(type);
    Object* found = nullptr;
    if (s_Cache->TryGetValue(key, found))
        return static_cast<Serializer*>(found);
    Serializer* made = Create(type);
    s_Cache->set_Item(key, made);
    return made;
}

Serializer* Serializer::GetForValue(Object* value) { return Get(value ? value->GetClass() : vexrt::ClassOf<Object*>()); }

Serializer* Serializer::Create(Class* type)
{
    Class* serializerClass = nullptr;
    if (type->IsEnum())
        serializerClass = ClosedSerializerClass(&EnumSerializerDefinition, type);
    else if (FormatterHelpers::IsWrittenAsPrimitive(type))
    {
        auto row = PrimitiveTable().find(type);
        if (row == PrimitiveTable().end())
        {
            std::string name = Utf8(TypeHelpers::FullDisplayName(type));
            VexalEngine::Debug::LogError(Text("There is no primitive serializer for the type " + name + "."));
            vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(),
                                                        ("No primitive serializer for " + name + ".").c_str(), "type"));
        }
        serializerClass = row->second;
    }
    else
        serializerClass = ClosedSerializerClass(&CompositeSerializerDefinition, type);

    vexrt::Exception* failure = nullptr;
    Object* made = vexrt::NewObjectWithConstructor(serializerClass, &failure);
    if (failure)
        vexrt::Raise(failure);
    if (!made || !vexrt::IsSubclassOf(made->GetClass(), vexrt::ClassOf<Serializer>(), false))
        RaiseCastFailure(serializerClass, vexrt::ClassOf<Serializer>());
    return static_cast<Serializer*>(made);
}

// ---- Reports ----

String* EntryReports::KindName(EntryType kind)
{
    switch (kind)
    {
#define VX_ENTRY_NAME(name, value) \
    case EntryType::name: return NewStringUTF8(#name);
        VX_VALUES_EntryType(VX_ENTRY_NAME)
#undef VX_ENTRY_NAME
    }
    return NewStringUTF8(std::to_string(int(kind)).c_str());
}

namespace
{
DebugContext* DebugOf(IDataReader* reader) { return reader->get_Context()->get_Config()->get_DebugContext(); }
std::string Quoted(String* name) { return "'" + (name ? Utf8(name) : std::string()) + "'"; }
} // namespace

void EntryReports::Mismatch(IDataReader* reader, EntryType accepted, EntryType alternative, bool hasAlternative, String* name, bool withName,
                            EntryType actual)
{
    std::string message = "Expected an entry of kind " + Utf8(KindName(accepted));
    if (hasAlternative)
        message += " or " + Utf8(KindName(alternative));
    if (withName)
        message += " for entry " + Quoted(name);
    message += ", but found " + Utf8(KindName(actual)) + ".";
    DebugOf(reader)->LogWarning(Text(message));
    reader->SkipEntry();
}

void EntryReports::ReadFailed(IDataReader* reader, String* name, bool withName, EntryType kind)
{
    std::string message = "Could not read the entry ";
    if (withName)
        message += Quoted(name) + " ";
    message += "of kind " + Utf8(KindName(kind)) + ".";
    DebugOf(reader)->LogWarning(Text(message));
}

void ReportEnumOutOfRange(IDataReader* reader, String* name, Class* type)
{
    DebugOf(reader)->LogWarning(Text("The value of entry " + Quoted(name) + " does not fit the enumeration " +
                                     Utf8(TypeHelpers::FullDisplayName(type)) + "; it reads as 0."));
}

// ---- The primitive serializers ----

namespace
{
// One entry of one of the accepted kinds through the reader's operation; a mismatch is reported
// and skipped, a failed read reported and the reader's value kept.
template <class T, class Read>
T ReadEntry(IDataReader* reader, EntryType accepted, EntryType alternative, bool hasAlternative, bool withName, Read read)
{
    // A value stored at its own width in the binary form reads the same either way, directly.
    if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, char16_t>)
    {
        T exact{};
        if (BinaryDataReader::TryReadExact(reader, exact) || JsonDataReader::TryReadExact(reader, exact))
            return exact;
    }
    String* name = nullptr;
    EntryType kind = reader->PeekEntry(name);
    if (kind != accepted && !(hasAlternative && kind == alternative))
    {
        EntryReports::Mismatch(reader, accepted, alternative, hasAlternative, name, withName, kind);
        return T{};
    }
    T value{};
    if (!read(value))
        EntryReports::ReadFailed(reader, name, withName, kind);
    return value;
}

template <class T, bool (IDataReader::*Read)(T&)>
T ReadInteger(IDataReader* reader)
{
    return ReadEntry<T>(reader, EntryType::Integer, EntryType::Invalid, false, true, [&](T& v) { return (reader->*Read)(v); });
}
template <class T, bool (IDataReader::*Read)(T&)>
T ReadFloat(IDataReader* reader)
{
    return ReadEntry<T>(reader, EntryType::FloatingPoint, EntryType::Integer, true, true, [&](T& v) { return (reader->*Read)(v); });
}
} // namespace

#define VX_INTEGER_SERIALIZER(Name, T, Read, Write) \
    T Name::ReadValue(IDataReader* reader) { return ReadInteger<T, &IDataReader::Read>(reader); } \
    void Name::WriteValue(String* name, T value, IDataWriter* writer) { writer->Write(name, value); }
VX_INTEGER_SERIALIZER(ByteSerializer, uint8_t, ReadByte, WriteByte)
VX_INTEGER_SERIALIZER(SByteSerializer, int8_t, ReadSByte, WriteSByte)
VX_INTEGER_SERIALIZER(Int16Serializer, int16_t, ReadInt16, WriteInt16)
VX_INTEGER_SERIALIZER(UInt16Serializer, uint16_t, ReadUInt16, WriteUInt16)
VX_INTEGER_SERIALIZER(Int32Serializer, int32_t, ReadInt32, WriteInt32)
VX_INTEGER_SERIALIZER(UInt32Serializer, uint32_t, ReadUInt32, WriteUInt32)
VX_INTEGER_SERIALIZER(Int64Serializer, int64_t, ReadInt64, WriteInt64)
VX_INTEGER_SERIALIZER(UInt64Serializer, uint64_t, ReadUInt64, WriteUInt64)
#undef VX_INTEGER_SERIALIZER

float SingleSerializer::ReadValue(IDataReader* reader)
{
    return ReadFloat<float, &IDataReader::ReadSingle>(reader);
}
void SingleSerializer::WriteValue(String* name, float value, IDataWriter* writer) { writer->WriteSingle(name, value); }
double DoubleSerializer::ReadValue(IDataReader* reader) { return ReadFloat<double, &IDataReader::ReadDouble>(reader); }
void DoubleSerializer::WriteValue(String* name, double value, IDataWriter* writer) { writer->WriteDouble(name, value); }

vexrt::Decimal DecimalSerializer::ReadValue(IDataReader* reader)
{
    return ReadEntry<vexrt::Decimal>(reader, EntryType::FloatingPoint, EntryType::Integer, true, false,
                                     [&](vexrt::Decimal& v) { return reader->ReadDecimal(v); });
}
void DecimalSerializer::WriteValue(String* name, vexrt::Decimal value, IDataWriter* writer) { writer->WriteDecimal(name, value); }

bool BooleanSerializer::ReadValue(IDataReader* reader)
{
    return ReadEntry<bool>(reader, EntryType::Boolean, EntryType::Invalid, false, true, [&](bool& v) { return reader->ReadBoolean(v); });
}
void BooleanSerializer::WriteValue(String* name, bool value, IDataWriter* writer) { writer->WriteBoolean(name, value); }

char16_t CharSerializer::ReadValue(IDataReader* reader)
{
    return ReadEntry<char16_t>(reader, EntryType::String, EntryType::Invalid, false, true, [&](char16_t& v) { return reader->ReadChar(v); });
}
void CharSerializer::WriteValue(String* name, char16_t value, IDataWriter* writer) { writer->WriteChar(name, value); }

vexrt::Guid GuidSerializer::ReadValue(IDataReader* reader)
{
    return ReadEntry<vexrt::Guid>(reader, EntryType::Guid, EntryType::Invalid, false, true, [&](vexrt::Guid& v) { return reader->ReadGuid(v); });
}
void GuidSerializer::WriteValue(String* name, vexrt::Guid value, IDataWriter* writer) { writer->WriteGuid(name, value); }

void* IntPtrSerializer::ReadValue(IDataReader* reader)
{
    return reinterpret_cast<void*>(intptr_t(ReadInteger<int64_t, &IDataReader::ReadInt64>(reader)));
}
void IntPtrSerializer::WriteValue(String* name, void* value, IDataWriter* writer) { writer->WriteInt64(name, int64_t(intptr_t(value))); }

UIntPtrValue UIntPtrSerializer::ReadValue(IDataReader* reader) { return {uintptr_t(ReadInteger<uint64_t, &IDataReader::ReadUInt64>(reader))}; }
void UIntPtrSerializer::WriteValue(String* name, UIntPtrValue value, IDataWriter* writer) { writer->WriteUInt64(name, uint64_t(value.value)); }

String* StringSerializer::ReadValue(IDataReader* reader)
{
    String* name = nullptr;
    EntryType kind = reader->PeekEntry(name);
    String* value = nullptr;
    if (kind == EntryType::String)
    {
        if (!reader->ReadString(value))
            EntryReports::ReadFailed(reader, name, true, kind);
        return value;
    }
    if (kind == EntryType::Null)
    {
        if (!reader->ReadNull())
            EntryReports::ReadFailed(reader, name, true, kind);
        return nullptr;
    }
    EntryReports::Mismatch(reader, EntryType::String, EntryType::Null, true, name, true, kind);
    return nullptr;
}
void StringSerializer::WriteValue(String* name, String* value, IDataWriter* writer)
{
    if (value)
        writer->WriteString(name, value);
    else
        writer->WriteNull(name);
}

} // namespace Parvex::Serialization
