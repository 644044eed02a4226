#include "Managed/Serializer/Core/CompositeSerializer.h"
#include <string>
#include "Managed/Serializer/Utilities/TypeQueries.h"

namespace Parvex::Serialization::general
{
using vexrt::Class;
using vexrt::Object;
using vexrt::String;

namespace
{
String* Text(const std::string& utf8) { return vexrt::NewStringUTF8(utf8.c_str()); }
std::string Name(Class* type) { return type ? Utf8(TypeHelpers::FullDisplayName(type)) : std::string("(none)"); }
std::string Entry(String* name) { return "'" + (name ? Utf8(name) : std::string()) + "'"; }
std::string Kind(EntryType kind) { return Utf8(EntryReports::KindName(kind)); }
} // namespace

bool IsAbort(const vexrt::ManagedException& e) { return vexrt::IsSubclassOf(e.Get()->GetClass(), vexrt::ClassOf<SerializationAbortException>()); }

bool CarriesTolerateInvalidData(Class* type) { return TypeHelpers::GetAttribute<TolerateInvalidDataAttribute*>(type, true) != nullptr; }

DebugContext* DebugOf(IDataWriter* writer) { return writer->get_Context()->get_Config()->get_DebugContext(); }
DebugContext* DebugOf(IDataReader* reader) { return reader->get_Context()->get_Config()->get_DebugContext(); }

bool AdmitsByPolicy(Object* policy)
{
    // The built-in policies' own class answers without the interface call.
    if (policy->GetClass() == vexrt::ClassOf<CustomSerializationPolicy>())
        return static_cast<CustomSerializationPolicy*>(policy)->get_AllowNonSerializableTypes();
    return ISerializationPolicy::get_AllowNonSerializableTypes(policy);
}

bool AdmitsType(Object* policy, Class* type, DebugContext* debug)
{
    if (AdmitsQuietly(policy, type))
        return true;
    debug->LogError(Text("The type " + Name(type) + " is not marked serializable, and the serialization policy " +
                         Utf8(ISerializationPolicy::get_Id(policy)) + " refuses such types."));
    return false;
}

Object* ReadAsStoredType(IDataReader* reader, Class* type, Object* policy)
{
    if (FormatterHelpers::IsWrittenAsPrimitive(type))
        return Serializer::Get(type)->ReadUntyped(reader);
    return IFormatter::Deserialize(RequireFormatter(FormatterLocator::GetFormatter(type, policy), type), reader);
}

void RaiseNoFormatter(Class* type)
{
    vexrt::Raise<vexrt::InvalidOperationException>(("No formatter serves " + Name(type) + ": a formatter locator claimed the type without one.").c_str());
}

bool IsInstanceOf(Object* value, Class* type) { return vexrt::Type::IsInstanceOfType(type, value); }

Object* ApplyCast(Class* from, Class* to, Object* value)
{
    if (vexrt::Type::IsAssignableFrom(to, from))
        return value;
    CastDelegate* cast = TypeHelpers::GetCastDelegate(from, to, false);
    return cast ? cast->Invoke(value) : value;
}

bool IsLoosePrimitive(EntryType kind)
{
    return kind == EntryType::String || kind == EntryType::Guid || kind == EntryType::Integer || kind == EntryType::FloatingPoint ||
           kind == EntryType::Boolean;
}

// Whatever the stored width, integers come back as 64-bit and floating points as doubles.
bool ReadLoosePrimitive(IDataReader* reader, EntryType kind, Object*& value)
{
    value = nullptr;
    switch (kind)
    {
        case EntryType::String:
        {
            String* text = nullptr;
            reader->ReadString(text);
            value = text;
            return true;
        }
        case EntryType::Guid:
        {
            vexrt::Guid guid{};
            reader->ReadGuid(guid);
            value = vexrt::Box(guid);
            return true;
        }
        case EntryType::Integer:
        {
            int64_t number = 0;
            reader->ReadInt64(number);
            value = vexrt::Box(number);
            return true;
        }
        case EntryType::FloatingPoint:
        {
            double number = 0;
            reader->ReadDouble(number);
            value = vexrt::Box(number);
            return true;
        }
        case EntryType::Boolean:
        {
            bool flag = false;
            reader->ReadBoolean(flag);
            value = vexrt::Box(flag);
            return true;
        }
        default: return false;
    }
}

void WarnMismatchedReference(DebugContext* debug, bool internal, Object* value, Class* type, String* name)
{
    debug->LogWarning(Text(std::string(internal ? "The internal reference " : "The external reference ") + Entry(name) + " leads to a " +
                           Name(value->GetClass()) + ", which is no " + Name(type) + "; it reads as null."));
}

void WarnLooseMismatch(DebugContext* debug, Object* value, Class* type, String* name)
{
    debug->LogWarning(Text("The entry " + Entry(name) + " holds a " + Name(value->GetClass()) + ", which is no " + Name(type) +
                           "; it reads as null."));
}

void WarnUnexpectedEntry(DebugContext* debug, EntryType kind)
{
    debug->LogWarning(Text("An entry of kind " + Kind(kind) + " cannot be read as a reference; it is skipped."));
}

void ErrorNodeNotEntered(DebugContext* debug, String* name) { debug->LogError(Text("The node " + Entry(name) + " could not be entered.")); }

void WarnStoredTypeDiffers(DebugContext* debug, Class* type, Class* stored)
{
    debug->LogWarning(Text("A value of " + Name(type) + " was expected, but the data holds a " + Name(stored) + "."));
}

void WarnNoStoredType(DebugContext* debug, Class* type, String* name, bool readAnyway)
{
    debug->LogWarning(Text("The node " + Entry(name) + " records no type where a " + Name(type) + " was expected; " +
                           (readAnyway ? "it is read as one." : "it reads as the default value.")));
}

void WarnNotCastable(DebugContext* debug, Class* stored, Class* type, String* name, bool readAnyway)
{
    debug->LogWarning(Text("The node " + Entry(name) + " holds a " + Name(stored) + ", which cannot become a " + Name(type) + "; " +
                           (readAnyway ? "its contents are read as one." : "it reads as nothing.")));
}

void WarnNullForValue(DebugContext* debug, Class* type)
{
    debug->LogWarning(Text("A null entry stands where a value of " + Utf8(TypeHelpers::FullDisplayName(type)) + " was expected."));
}

void WarnEntryForValue(DebugContext* debug, String* name, EntryType kind)
{
    debug->LogWarning(Text("The entry " + Entry(name) + " is of kind " + Kind(kind) + " where a " + Kind(EntryType::NodeStart) +
                           " was expected; it is skipped."));
}

} // namespace Parvex::Serialization::general

namespace Parvex::Serialization
{
// A node a reader passes over is read as its type's serializer or formatter would read it.
bool ReadNodeValue(IDataReader* reader, vexrt::Class* type, vexrt::Object*& value)
{
    vexrt::Object* policy = reader->get_Context()->get_Config()->get_SerializationPolicy();
    if (!general::AdmitsQuietly(policy, type))
        return false;
    try
    {
        value = general::ReadAsStoredType(reader, type, policy);
    }
    catch (const vexrt::ManagedException& e)
    {
        // A node passed over fails alone: what it left unread is walked over entry by entry.
        if (general::IsAbort(e))
            throw;
        general::DebugOf(reader)->LogException(e.Get());
        value = nullptr;
        return false;
    }
    return true;
}

VX_REGISTER_AT_START(ObjectSerializerRegistration)
{
    // Untyped reading goes through the object type's serializer.
    vexrt::ClassOf<CompositeSerializer<vexrt::Object*>>();
}

} // namespace Parvex::Serialization
