// The serializer of every type that is neither primitive nor an enumeration: it frames a value
// as null, an outside or earlier reference, or a node recording the run-time type, and lets the
// formatter of that type write and read the node's contents. Reading reconciles whatever entry
// comes with the declared type, warning where the data does not fit.
#pragma once
#include <type_traits>
#include "Host/ManagedRuntime/CoreLib/Nullable.h"
#include "Managed/Serializer/Core/FormatterLocator.h"
#include "Managed/Serializer/Core/MemberwiseFormatter.h"
#include "Managed/Serializer/Core/SerializationPolicies.h"
#include "Managed/Serializer/Core/Serializer.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace Parvex::Serialization
{

// Policies, by identity, to the formatter of one type under each.
using PolicyFormatterMap = vexrt::Dictionary<vexrt::Object*, vexrt::Object*>;

VX_GENERIC_DEFINITION(CompositeSerializerDefinition, "Parvex.Serialization", "CompositeSerializer`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

#define VX_MEMBERS_TolerateInvalidDataAttribute(F, S, M, X)
// On a type (inherited by its subclasses): stored data is read as this type even when the type
// the data records is missing or does not fit.
class TolerateInvalidDataAttribute : public vexrt::Attribute
{
    VX_CLASS(TolerateInvalidDataAttribute, vexrt::Attribute, "Parvex.Serialization", "TolerateInvalidDataAttribute", kSerializerImage,
             vexrt::TypeAttr::Public)
};

// What the general serializers share, whatever their type.
namespace general
{
bool IsAbort(const vexrt::ManagedException& e);
bool CarriesTolerateInvalidData(vexrt::Class* type);
DebugContext* DebugOf(IDataWriter* writer);
DebugContext* DebugOf(IDataReader* reader);
// False, after the refusal error, when the policy refuses types without the serializable mark.
bool AdmitsType(vexrt::Object* policy, vexrt::Class* type, DebugContext* debug);
bool AdmitsByPolicy(vexrt::Object* policy);
// The mark first, inline: it spares the policy's call on every marked value.
inline bool AdmitsQuietly(vexrt::Object* policy, vexrt::Class* type)
{
    return (type->typeFlags & vexrt::TypeAttr::Serializable) != 0 || !policy || AdmitsByPolicy(policy);
}
// The content of the node just entered, read as its stored type would read it.
vexrt::Object* ReadAsStoredType(IDataReader* reader, vexrt::Class* type, vexrt::Object* policy);
// The serializer's casts: null or a T, else InvalidCastException.
bool IsInstanceOf(vexrt::Object* value, vexrt::Class* type);
vexrt::Object* ApplyCast(vexrt::Class* from, vexrt::Class* to, vexrt::Object* value);
// A boxed loose primitive of the entry, answering false (nothing read) for the other kinds.
bool ReadLoosePrimitive(IDataReader* reader, EntryType kind, vexrt::Object*& value);
bool IsLoosePrimitive(EntryType kind);

void WarnMismatchedReference(DebugContext* debug, bool internal, vexrt::Object* value, vexrt::Class* type, vexrt::String* name);
void WarnLooseMismatch(DebugContext* debug, vexrt::Object* value, vexrt::Class* type, vexrt::String* name);
void WarnUnexpectedEntry(DebugContext* debug, EntryType kind);
void ErrorNodeNotEntered(DebugContext* debug, vexrt::String* name);
void WarnStoredTypeDiffers(DebugContext* debug, vexrt::Class* type, vexrt::Class* stored);
void WarnNoStoredType(DebugContext* debug, vexrt::Class* type, vexrt::String* name, bool readAnyway);
void WarnNotCastable(DebugContext* debug, vexrt::Class* stored, vexrt::Class* type, vexrt::String* name, bool readAnyway);
void WarnNullForValue(DebugContext* debug, vexrt::Class* type);
void WarnEntryForValue(DebugContext* debug, vexrt::String* name, EntryType kind);
// A formatter locator may claim a type and give no formatter. Such a value can be neither
// written nor read, which fails its node as a formatter's own failure would.
[[noreturn, gnu::cold]] void RaiseNoFormatter(vexrt::Class* type);
inline vexrt::Object* RequireFormatter(vexrt::Object* formatter, vexrt::Class* type)
{
    if (!formatter) [[unlikely]]
        RaiseNoFormatter(type);
    return formatter;
}

// Runs a node's body; an abort leaves the node open, anything else closes it and passes on.
template <class Body>
void WriteInNode(IDataWriter* writer, vexrt::String* name, Body body)
{
    try
    {
        body();
    }
    catch (const vexrt::ManagedException& e)
    {
        if (!IsAbort(e))
            writer->EndNode(name);
        throw;
    }
    catch (...)
    {
        writer->EndNode(name);
        throw;
    }
    writer->EndNode(name);
}

// Reads a node's body; an abort leaves the node open, any other failure is logged and gives the
// zero value. The node is exited on every other path, also when it could not be entered.
template <class T, class Body>
[[gnu::always_inline]] inline T ReadInNode(IDataReader* reader, Body body)
{
    T value{};
    try
    {
        value = body();
    }
    catch (const vexrt::ManagedException& e)
    {
        if (IsAbort(e))
            throw;
        value = T{};
        DebugOf(reader)->LogException(e.Get());
    }
    BinaryDataReader::ExitNodeOf(reader);
    return value;
}
} // namespace general

template <class T>
class CompositeSerializer : public TypedSerializer<T>
{
    static constexpr bool kIsValue = !kIsReference<T>;

public:
#define VX_MEMBERS_CompositeSerializer(F, S, M, X) \
    S(vexrt::Object*, s_EngineRulesFormatter, vexrt::FieldAttr::Private) \
    S(vexrt::Object*, s_MarkedOnlyFormatter, vexrt::FieldAttr::Private) \
    S(vexrt::Object*, s_AllFieldsFormatter, vexrt::FieldAttr::Private) \
    S(PolicyFormatterMap*, s_FormatterCache, vexrt::FieldAttr::Private) \
    X(vexrt::GenericInstanceOf<&CompositeSerializerDefinition, T>)
    VX_CLASS(CompositeSerializer, TypedSerializer<T>, "Parvex.Serialization", "CompositeSerializer`1", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

    // The formatter of exactly T under a policy: the three built-in policies by identity and no
    // lock, any other through a map under a lock.
    [[gnu::always_inline]] static TypedFormatter<T>* GetBaseFormatter(vexrt::Object* policy)
    {
        TypedFormatter<T>* formatter = nullptr;
        if (vexrt::Object** slot = BuiltInSlot(policy))
            formatter = FormatterSlot(*slot, policy);
        else
            formatter = MappedFormatter(policy);
        general::RequireFormatter(formatter, Type());
        return formatter;
    }
    // Out of line, so the built-in policies' lookup stays inline in every value's read.
    [[gnu::noinline]] static TypedFormatter<T>* MappedFormatter(vexrt::Object* policy)
    {
        static std::mutex lock;
        std::lock_guard<std::mutex> guard(lock);
        if (!s_FormatterCache)
            s_FormatterCache = PolicyFormatterMap::Create(0, vexrt::New<ReferenceIdentityComparer>());
        vexrt::Object* found = nullptr;
        if (!s_FormatterCache->TryGetValue(policy, found))
        {
            found = FormatterLocator::GetFormatter<T>(policy);
            s_FormatterCache->set_Item(policy, found);
        }
        return static_cast<TypedFormatter<T>*>(found);
    }

    void WriteValue(vexrt::String* name, T value, IDataWriter* writer) override
    {
        vexrt::Object* policy = writer->get_Context()->get_Config()->get_SerializationPolicy();
        if (!general::AdmitsType(policy, Type(), general::DebugOf(writer)))
            return;
        if constexpr (kIsValue)
        {
            writer->BeginStructNode(name, Type());
            general::WriteInNode(writer, name, [&] { GetBaseFormatter(policy)->Serialize(value, writer); });
        }
        else
        {
            vexrt::Object* object = ToObject(value);
            if (!object)
            {
                writer->WriteNull(name);
                return;
            }
            SerializationContext* context = writer->get_Context();
            int32_t index = -1;
            vexrt::Guid guid{};
            vexrt::String* key = nullptr;
            int32_t id = -1;
            if (context->TryRegisterExternalReference(object, index))
                writer->WriteExternalReferenceByIndex(name, index);
            else if (context->TryRegisterExternalReference(object, guid))
                writer->WriteExternalReferenceByGuid(name, guid);
            else if (context->TryRegisterExternalReference(object, key))
                writer->WriteExternalReferenceByString(name, key);
            else if (!context->TryRegisterInternalReference(object, id))
                writer->WriteInternalReference(name, id);
            else
                WriteNode(name, object, id, policy, writer);
        }
    }

    T ReadValue(IDataReader* reader) override
    {
        vexrt::Object* policy = reader->get_Context()->get_Config()->get_SerializationPolicy();
        if (!general::AdmitsQuietly(policy, Type())) [[unlikely]]
        {
            general::AdmitsType(policy, Type(), general::DebugOf(reader));
            // The refused entry is still consumed, so that whoever reads next makes progress.
            reader->SkipEntry();
            return T{};
        }
        if constexpr (kIsValue)
            if (BinaryDataReader* binary = BinaryDataReader::AsBinary(reader))
                if (TypedFormatter<T>* formatter = MadeBaseFormatter(policy))
                {
                    T value{};
                    if (formatter->TryReadWholeNode(binary, TypeObject(), value))
                        return value;
                }
        if constexpr (kIsValue)
            if (EnterNodeOfExactType(reader))
                return general::ReadInNode<T>(reader, [&] { return GetBaseFormatter(policy)->Deserialize(reader); });
        DebugContext* debug = general::DebugOf(reader);
        vexrt::String* name = nullptr;
        EntryType kind = reader->PeekEntry(name);
        if constexpr (kIsValue)
            return ReadStruct(reader, kind, name, policy, debug);
        else
            return ReadReference(reader, kind, name, policy, debug);
    }
    using TypedSerializer<T>::WriteValue;

private:
    static vexrt::Class* Type() { return vexrt::ClassOf<T>(); }
    // Interfaces and the roots of objects, values and enumerations can hold a boxed primitive.
    static bool MayHoldBoxedValue()
    {
        vexrt::Class* type = Type();
        return type->IsInterface() || type == vexrt::ClassOf<vexrt::Object*>() || type == &vexrt::corlib::ValueType || type == &vexrt::corlib::Enum;
    }
    static bool IsAbstractType() { return Type()->IsAbstract() || Type()->IsInterface(); }
    static bool IsNullableType()
    {
        return Type()->IsGenericInstance() && Type()->genericDefinition == &vexrt::NullableDefinition;
    }
    static bool IsNullable(vexrt::Class* type) { return type->IsGenericInstance() && type->genericDefinition == &vexrt::NullableDefinition; }
    static bool IsTolerant(IDataReader* reader)
    {
        static const bool marked = general::CarriesTolerateInvalidData(Type());
        return marked || reader->get_Context()->get_Config()->AcceptMismatchedData;
    }
    static TypedFormatter<T>* FormatterSlot(vexrt::Object*& slot, vexrt::Object* policy)
    {
        vexrt::Object* found = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
        if (!found)
        {
            found = FormatterLocator::GetFormatter<T>(policy);
            __atomic_store_n(&slot, found, __ATOMIC_RELEASE);
        }
        return static_cast<TypedFormatter<T>*>(found);
    }
    static T AsT(vexrt::Object* value) { return FromObject<T>(value); }
    static vexrt::Object* TypeObject()
    {
        static vexrt::Object* const typeObject = vexrt::TypeObjectOf(Type());
        return typeObject;
    }
    // The formatter slot of a built-in policy, by identity; null for any other policy.
    [[gnu::always_inline]] static vexrt::Object** BuiltInSlot(vexrt::Object* policy)
    {
        if (policy == SerializationPolicies::EngineRules())
            return &s_EngineRulesFormatter;
        if (policy == SerializationPolicies::AllFields())
            return &s_AllFieldsFormatter;
        if (policy == SerializationPolicies::MarkedOnly())
            return &s_MarkedOnlyFormatter;
        return nullptr;
    }
    // A built-in policy's formatter once it is made, else null: nothing is looked up here.
    static TypedFormatter<T>* MadeBaseFormatter(vexrt::Object* policy)
    {
        vexrt::Object** slot = BuiltInSlot(policy);
        return static_cast<TypedFormatter<T>*>(slot ? __atomic_load_n(slot, __ATOMIC_ACQUIRE) : nullptr);
    }
    // The binary reader's inline entry into a node of exactly T: what EnterNode answers for it.
    static bool EnterNodeOfExactType(IDataReader* reader)
    {
        if (reader->GetClass() != vexrt::ClassOf<BinaryDataReader>())
            return false;
        return static_cast<BinaryDataReader*>(reader)->TryEnterNodeOf(TypeObject());
    }

    void WriteNode(vexrt::String* name, vexrt::Object* object, int32_t id, vexrt::Object* policy, IDataWriter* writer)
    {
        vexrt::Class* runtimeType = object->GetClass();
        if (MayHoldBoxedValue() && FormatterHelpers::IsWrittenAsPrimitive(runtimeType))
        {
            writer->BeginReferenceNode(name, runtimeType, id);
            general::WriteInNode(writer, name, [&] { Serializer::Get(runtimeType)->WriteUntyped(nullptr, object, writer); });
            return;
        }
        if (runtimeType == Type())
        {
            TypedFormatter<T>* formatter = GetBaseFormatter(policy);
            writer->BeginReferenceNode(name, runtimeType, id);
            general::WriteInNode(writer, name, [&] { formatter->Serialize(AsT(object), writer); });
            return;
        }
        vexrt::Object* formatter = general::RequireFormatter(FormatterLocator::GetFormatter(runtimeType, policy), runtimeType);
        writer->BeginReferenceNode(name, runtimeType, id);
        general::WriteInNode(writer, name, [&] { IFormatter::Serialize(formatter, object, writer); });
    }

    T ReadReference(IDataReader* reader, EntryType kind, vexrt::String* name, vexrt::Object* policy, DebugContext* debug)
    {
        DeserializationContext* context = reader->get_Context();
        auto resolved = [&](vexrt::Object* object, bool internal) -> T {
            if (!object)
                return nullptr;
            if (!general::IsInstanceOf(object, Type()))
            {
                general::WarnMismatchedReference(debug, internal, object, Type(), name);
                return nullptr;
            }
            return AsT(object);
        };
        switch (kind)
        {
            case EntryType::Null: reader->ReadNull(); return nullptr;
            case EntryType::NodeStart: return ReadReferenceNode(reader, name, policy, debug);
            case EntryType::StreamEnd:
                reader->ReportDataEnd();
                reader->SkipEntry();
                return nullptr;
            case EntryType::InternalReference:
            {
                int32_t id = -1;
                reader->ReadInternalReference(id);
                return resolved(context->GetInternalReference(id), true);
            }
            case EntryType::ExternalReferenceByIndex:
            {
                int32_t index = -1;
                reader->ReadExternalReferenceByIndex(index);
                return resolved(context->GetExternalObject(index), false);
            }
            case EntryType::ExternalReferenceByGuid:
            {
                vexrt::Guid guid{};
                reader->ReadExternalReferenceByGuid(guid);
                return resolved(context->GetExternalObject(guid), false);
            }
            case EntryType::ExternalReferenceByString:
            {
                vexrt::String* key = nullptr;
                reader->ReadExternalReferenceByString(key);
                return resolved(context->GetExternalObject(key), false);
            }
            default: break;
        }
        vexrt::Object* loose = nullptr;
        if (MayHoldBoxedValue() && general::IsLoosePrimitive(kind))
        {
            general::ReadLoosePrimitive(reader, kind, loose);
            if (loose && !general::IsInstanceOf(loose, Type()))
            {
                general::WarnLooseMismatch(debug, loose, Type(), name);
                return nullptr;
            }
            return AsT(loose);
        }
        general::WarnUnexpectedEntry(debug, kind);
        reader->SkipEntry();
        return nullptr;
    }

    T ReadReferenceNode(IDataReader* reader, vexrt::String* name, vexrt::Object* policy, DebugContext* debug)
    {
        return general::ReadInNode<T>(reader, [&]() -> T {
            vexrt::Class* stored = nullptr;
            if (EnterNodeOfExactType(reader))
                stored = Type();
            else if (!reader->EnterNode(stored))
            {
                general::ErrorNodeNotEntered(debug, name);
                return nullptr;
            }
            const int32_t id = reader->get_CurrentNodeId();
            T value = nullptr;
            bool confirm = true;
            if (!stored || stored == Type())
                value = IsAbstractType() ? nullptr : GetBaseFormatter(policy)->Deserialize(reader);
            else if (FormatterHelpers::IsWrittenAsPrimitive(stored) && MayHoldBoxedValue())
                value = AsT(Serializer::Get(stored)->ReadUntyped(reader));
            else if (vexrt::Type::IsAssignableFrom(Type(), stored) || TypeHelpers::IsCastableTo(stored, Type(), false))
            {
                try
                {
                    vexrt::Object* object = general::ReadAsStoredType(reader, stored, policy);
                    value = AsT(general::ApplyCast(stored, Type(), object));
                }
                catch (const vexrt::ManagedException& e)
                {
                    if (!vexrt::IsSubclassOf(e.Get()->GetClass(), vexrt::ClassOf<vexrt::InvalidCastException>()))
                        throw;
                    general::WarnNotCastable(debug, stored, Type(), name, false);
                    value = nullptr;
                }
            }
            else if (!IsAbstractType() && IsTolerant(reader))
            {
                general::WarnNotCastable(debug, stored, Type(), name, true);
                value = GetBaseFormatter(policy)->Deserialize(reader);
            }
            else
            {
                // Read whole as what it is, so the reader stands after it; what it read keeps its id.
                general::ReadAsStoredType(reader, stored, policy);
                general::WarnNotCastable(debug, stored, Type(), name, false);
                confirm = false;
            }
            if (confirm && id >= 0)
                reader->get_Context()->RegisterInternalReference(id, ToObject(value));
            return value;
        });
    }

    T ReadStruct(IDataReader* reader, EntryType kind, vexrt::String* name, vexrt::Object* policy, DebugContext* debug)
    {
        if (kind == EntryType::Null)
        {
            general::WarnNullForValue(debug, Type());
            reader->ReadNull();
            return T{};
        }
        if (kind == EntryType::StreamEnd)
        {
            reader->ReportDataEnd();
            reader->SkipEntry();
            return T{};
        }
        if (kind != EntryType::NodeStart)
        {
            general::WarnEntryForValue(debug, name, kind);
            reader->SkipEntry();
            return T{};
        }
        return general::ReadInNode<T>(reader, [&]() -> T {
            vexrt::Class* stored = nullptr;
            if (!reader->EnterNode(stored))
            {
                general::ErrorNodeNotEntered(debug, name);
                return T{};
            }
            if (stored == Type())
                return GetBaseFormatter(policy)->Deserialize(reader);
            if (!stored)
            {
                general::WarnNoStoredType(debug, Type(), name, IsTolerant(reader));
                return IsTolerant(reader) ? GetBaseFormatter(policy)->Deserialize(reader) : T{};
            }
            general::WarnStoredTypeDiffers(debug, Type(), stored);
            if (TypeHelpers::IsCastableTo(stored, Type(), false))
            {
                vexrt::Object* object = general::ReadAsStoredType(reader, stored, policy);
                if (!IsNullable(stored) && !IsNullableType())
                    object = general::ApplyCast(stored, Type(), object);
                return AsT(object);
            }
            general::WarnNotCastable(debug, stored, Type(), name, IsTolerant(reader));
            return IsTolerant(reader) ? GetBaseFormatter(policy)->Deserialize(reader) : T{};
        });
    }
};

} // namespace Parvex::Serialization

// Described once (Core/SharedInstances.cpp).
#define VX_COMPOSITE_SERIALIZER_SHARED_INSTANCES(X) X(Parvex::Serialization::CompositeSerializer<vexrt::Object*>)
VX_COMPOSITE_SERIALIZER_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)

// VX_SERIALIZABLE, which also compiles the formatters of the collections a type holds.
#include "Managed/Serializer/Collections/CompiledCollections.h"
