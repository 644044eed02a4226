// EngineSerializationUtility's state transfer: an engine object's remaining members into its
// SerializationData (bytes, a base-64 text, or through a writer) and back.
#include <initializer_list>
#include <map>
#include <string>
#include "Host/ManagedRuntime/CoreLib/Convert.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Serializer/Binary/ByteConversion.h"
#include "Managed/Serializer/Core/EngineSerializationUtility.h"
#include "Managed/Serializer/Core/FormatterHelpers.h"
#include "Managed/Serializer/Config/SerializerSettings.h"
#include "Managed/Serializer/Core/SerializationPolicies.h"
#include "Managed/Serializer/Utilities/EngineChecks.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace Parvex::Serialization
{
using namespace vexrt;
using VexalEngine::Debug;

namespace
{
constexpr int32_t kMaxMemberValues = 1001;

std::string Name(DataFormat format) { return DataFormatName(format); }
String* Text(const std::string& text) { return NewStringUTF8(text.c_str()); }

// Engine equality: a destroyed object equals null.
void RefuseNullObject(VexalEngine::Object* object)
{
    if (!VexalEngine::Object::op_Implicit(object))
        RaiseArgumentNull("vexalObject");
}

template <class Context>
void SetUpDefault(Context* context)
{
    SerializationConfig* config = context->get_Config();
    config->set_SerializationPolicy(SerializationPolicies::EngineRules());
    DebugContext* debug = config->get_DebugContext();
    if (GlobalSerializerSettings::HasInstance())
    {
        GlobalSerializerSettings* settings = GlobalSerializerSettings::Instance();
        debug->set_ErrorHandlingPolicy(settings->ErrorHandlingPolicy());
        debug->set_LoggingPolicy(settings->LoggingPolicy());
        debug->set_Logger(settings->Logger());
    }
    else
    {
        debug->set_ErrorHandlingPolicy(ErrorHandlingPolicy::Continue);
        debug->set_LoggingPolicy(LoggingPolicy::ErrorsOnly);
        debug->set_Logger(DefaultLoggerHolder::DefaultLogger());
    }
}

// The caller's context, or a pooled one set up for engine objects and given back at the end.
template <class Context>
class ContextOrDefault
{
public:
    explicit ContextOrDefault(Context* given) : m_Context(given)
    {
        if (!given)
        {
            m_Handle = Cache<Context>::Claim();
            m_Context = m_Handle->Value();
            SetUpDefault(m_Context);
        }
    }
    ContextOrDefault(const ContextOrDefault&) = delete;
    ContextOrDefault& operator=(const ContextOrDefault&) = delete;
    ~ContextOrDefault()
    {
        if (m_Handle)
            Cache<Context>::Release(m_Handle);
    }
    Context* Get() const { return m_Context; }

private:
    Context* m_Context;
    Cache<Context>* m_Handle = nullptr;
};

Exception* ExceptionOf(const ManagedException& e) { return e.Get(); }

String* Join(std::initializer_list<String*> parts)
{
    String* text = NewString(0);
    for (String* part : parts)
        text = String::Concat(text, part);
    return text;
}

RuntimeFieldInfo* AsField(MemberInfo* member)
{
    return IsSubclassOf(member->GetClass(), ClassOf<RuntimeFieldInfo>()) ? static_cast<RuntimeFieldInfo*>(member) : nullptr;
}
RuntimePropertyInfo* AsProperty(MemberInfo* member)
{
    return IsSubclassOf(member->GetClass(), ClassOf<RuntimePropertyInfo>()) ? static_cast<RuntimePropertyInfo*>(member) : nullptr;
}

// Kept for the process: the collector cannot see the maps below.
template <class T>
T* Keep(T* o)
{
    if (o)
        NewHandle(o, HandleType::Strong);
    return o;
}

// What the member write and read do with errors that escape a whole object.
template <class Run>
void GuardWholeObject(VexalEngine::Object* object, Run run)
{
    try
    {
        run();
    }
    catch (const ManagedException& e)
    {
        Exception* caught = ExceptionOf(e);
        String* type = TypeHelpers::FullDisplayName(object->GetClass());
        if (IsSubclassOf(caught->GetClass(), ClassOf<SerializationAbortException>(), false))
            Raise(SerializationAbortException::Create(
                String::Concat(Text("The serialization of the engine object "), type, Text(" was aborted.")), caught));
        Exception* wrapped = CreateException(ClassOf<Exception>(), nullptr);
        wrapped->_message = (Join(
            {Text("An error stopped the serialization of the engine object "), type, Text(": "), caught->get_Message()}));
        wrapped->_innerException = caught;
        Debug::LogException(wrapped);
    }
}

vexrt::Object* PolicyOverrideOf(VexalEngine::Object* object)
{
    return Implements<ISerializationPolicyOverride>(object) ? ISerializationPolicyOverride::get_SerializationPolicy(object) : nullptr;
}
} // namespace

// ---- The record ----

bool SerializationData::ContainsData() const { return Bytes && Nodes && Modifications && ReferencedVexalObjects; }

bool SerializationData::HasDataForFormat() const
{
    switch (Format)
    {
        case DataFormat::Binary:
        case DataFormat::Json:
            if (!String::IsNullOrWhiteSpace(BytesText))
                return true;
            return Bytes && Bytes->Length() > 0;
        case DataFormat::Nodes: return Nodes && Nodes->get_Count() > 0;
    }
    Raise<NotImplementedException>(DataFormatName(Format).c_str());
}

void SerializationData::Reset()
{
    Format = DataFormat::Binary;
    if (Bytes && Bytes->Length() > 0)
        Bytes = ArrayOf<uint8_t>::New(0);
    if (ReferencedVexalObjects && ReferencedVexalObjects->get_Count() > 0)
        ReferencedVexalObjects->Clear();
    if (Nodes && Nodes->get_Count() > 0)
        Nodes->Clear();
    if (ModificationReferencedVexalObjects && ModificationReferencedVexalObjects->get_Count() > 0)
        ModificationReferencedVexalObjects->Clear();
    if (Modifications && Modifications->get_Count() > 0)
        Modifications->Clear();
    SourcePrefab = nullptr;
    if (BytesText && BytesText->Length() > 0)
        BytesText = NewString(0);
}

// ---- Writing ----

void EngineSerializationUtility::SerializeEngineObject(VexalEngine::Object* object, SerializationData& data)
{
    RefuseNullObject(object);
    DataFormat format = DataFormat::Binary;
    if (Implements<ISerializationFormatOverride>(object))
        format = ISerializationFormatOverride::GetFormatToSerializeAs(object, true);
    else if (GlobalSerializerSettings::HasInstance())
        format = GlobalSerializerSettings::Instance()->EngineObjectDataFormat();
    if (format == DataFormat::Nodes)
    {
        Debug::LogWarning(Text("The engine object asked for its state in the " + Name(DataFormat::Nodes) +
                               " format, which engine objects are not written in; the " + Name(DataFormat::Binary) + " format is used."));
        format = DataFormat::Binary;
    }
    SerializeEngineObject(object, data.Bytes, data.ReferencedVexalObjects, format, false, nullptr);
    data.Format = format;
}

void EngineSerializationUtility::SerializeEngineObject(VexalEngine::Object* object, ArrayOf<uint8_t>*& bytes, EngineObjectList*& objects,
                                                       DataFormat format, bool serializeEngineFields, SerializationContext* context)
{
    RefuseNullObject(object);
    if (format == DataFormat::Nodes)
    {
        Debug::LogError(Text("Engine objects cannot be written in the " + Name(format) + " format to bytes."));
        return;
    }
    if (objects)
        objects->Clear();
    else
        objects = EngineObjectList::Create();
    Lent<CachedMemoryStream> stream(CachedMemoryStream::Claim());
    EngineObjectIndexResolver::Lent resolver(objects);
    ContextOrDefault<SerializationContext> used(context);
    used.Get()->set_IndexReferenceResolver(resolver.Get());
    IDataWriter* writer = GetSharedWriter(format, stream->get_MemoryStream(), used.Get());
    SerializeEngineObject(object, writer, serializeEngineFields);
    bytes = stream->get_MemoryStream()->ToArray();
}

void EngineSerializationUtility::SerializeEngineObjectToText(VexalEngine::Object* object, String*& text, EngineObjectList*& objects,
                                                             DataFormat format, bool serializeEngineFields, SerializationContext* context)
{
    ArrayOf<uint8_t>* bytes = nullptr;
    SerializeEngineObject(object, bytes, objects, format, serializeEngineFields, context);
    text = bytes ? Convert::ToBase64String(bytes) : nullptr;
}

void EngineSerializationUtility::SerializeEngineObject(VexalEngine::Object* object, IDataWriter* writer, bool serializeEngineFields)
{
    RefuseNullObject(object);
    if (!writer)
        RaiseArgumentNull("writer");
    GuardWholeObject(object, [&] {
        writer->PrepareNewSession();
        SerializationConfig* config = writer->get_Context()->get_Config();
        MemberArray* members = FormatterHelpers::GetSerializedMembers(object->GetClass(), config->get_SerializationPolicy());
        for (MemberInfo* member : *members)
        {
            if (!WillSerializeMember(member, serializeEngineFields, writer->get_Context()->get_Config()->get_SerializationPolicy()))
                continue;
            MemberValueGetter* getter = GetMemberGetter(member);
            if (!getter)
                continue;
            try
            {
                vexrt::Object* instance = object;
                vexrt::Object* value = getter->Invoke(instance);
                if (value && value->GetClass() == NeverWrittenValueType())
                    continue;
                Serializer::Get(FormatterHelpers::GetMemberValueType(member))->WriteUntyped(member->get_Name(), value, writer);
            }
            catch (const ManagedException& e)
            {
                writer->get_Context()->get_Config()->get_DebugContext()->LogException(ExceptionOf(e));
            }
        }
        writer->FlushToStream();
    });
}

// ---- Reading ----

void EngineSerializationUtility::DeserializeEngineObject(VexalEngine::Object* object, SerializationData& data, DeserializationContext* context,
                                                         bool isPrefabData, EngineObjectList* prefabInstanceObjects)
{
    RefuseNullObject(object);
    if (isPrefabData && !prefabInstanceObjects)
        prefabInstanceObjects = EngineObjectList::Create();
    const bool hasBytes = data.Bytes && data.Bytes->Length() > 0;
    if (hasBytes && (!data.Nodes || data.Nodes->get_Count() == 0))
    {
        DataFormat format = data.Format;
        if (format == DataFormat::Nodes)
        {
            // The JSON form of an object's members starts with the first member's quoted name; an
            // opening brace is kept too. Binary member data starts with a named code, never 34.
            const uint8_t first = data.Bytes->Elements()[0];
            format = first == '{' || first == '"' ? DataFormat::Json : DataFormat::Binary;
            try
            {
                Debug::LogWarning(String::Concat(Text("Serialization data says " + Name(DataFormat::Nodes) + " but holds bytes; they are read as " +
                                                      Name(format) + ": "),
                                                 LittleEndianConverter::ToHexString(data.Bytes, true)));
            }
            catch (const ManagedException&)
            {
            }
        }
        // A prefab's bytes name the instance's counterparts of the prefab's objects.
        DeserializeEngineObject(object, data.Bytes, isPrefabData ? prefabInstanceObjects : data.ReferencedVexalObjects, format, context);
        ApplyModifications(object, data.Modifications, data.ModificationReferencedVexalObjects);
        return;
    }
    ContextOrDefault<DeserializationContext> used(context);
    if (vexrt::Object* policy = PolicyOverrideOf(object))
        used.Get()->get_Config()->set_SerializationPolicy(policy);
    EngineObjectList* objects = data.ReferencedVexalObjects;
    if (isPrefabData)
        objects = prefabInstanceObjects;
    else if (!EngineObjectCheck::IsNullOrDestroyed(data.SourcePrefab))
    {
        VexalEngine::Object* prefab = data.SourcePrefab;
        if (Implements<IPrefabSerializationSupport>(prefab))
        {
            const bool ownData = prefab == object && data.Modifications && data.Modifications->get_Count() > 0;
            if (!ownData)
            {
                SerializationData prefabData = IPrefabSerializationSupport::get_SerializationData(prefab);
                if (prefabData.ContainsData())
                    DeserializeEngineObject(object, prefabData, used.Get(), true, data.ReferencedVexalObjects);
                else
                    DeserializeEngineObject(object, data, used.Get(), true, data.ReferencedVexalObjects);
                ApplyModifications(object, data.Modifications, data.ModificationReferencedVexalObjects);
                return;
            }
        }
        else if (prefab->GetClass() != ClassOf<VexalEngine::Object>())
            Debug::LogWarning((Join(
                {Text("The prefab's type "), TypeHelpers::DisplayName(prefab->GetClass()), Text(" does not implement "),
                 TypeHelpers::DisplayName(ClassOf<IPrefabSerializationSupport>()), Text("; the instance's own data is read.")})));
    }
    if (data.Format == DataFormat::Nodes)
    {
        NodeListDataReader* reader = NodeListDataReader::Create(used.Get());
        EngineObjectIndexResolver::Lent resolver(objects);
        used.Get()->set_IndexReferenceResolver(resolver.Get());
        reader->set_Nodes(data.Nodes ? data.Nodes : NodeList::Create());
        struct DisposeOnLeave
        {
            NodeListDataReader* reader;
            ~DisposeOnLeave() { reader->Dispose(); }
        } dispose{reader};
        DeserializeEngineObject(object, reader);
    }
    else if (hasBytes)
        DeserializeEngineObject(object, data.Bytes, objects, data.Format, used.Get());
    else
        DeserializeEngineObjectFromText(object, data.BytesText, objects, data.Format, used.Get());
    ApplyModifications(object, data.Modifications, data.ModificationReferencedVexalObjects);
}

void EngineSerializationUtility::DeserializeEngineObject(VexalEngine::Object* object, ArrayOf<uint8_t>*& bytes, EngineObjectList*& objects,
                                                         DataFormat format, DeserializationContext* context)
{
    RefuseNullObject(object);
    if (!bytes || bytes->Length() == 0)
        return;
    if (format == DataFormat::Nodes)
    {
        Debug::LogError(Text("Engine objects cannot be read in the " + Name(format) + " format from bytes."));
        return;
    }
    if (!objects)
        objects = EngineObjectList::Create();
    Lent<CachedMemoryStream> stream(CachedMemoryStream::Claim(bytes));
    EngineObjectIndexResolver::Lent resolver(objects);
    ContextOrDefault<DeserializationContext> used(context);
    used.Get()->set_IndexReferenceResolver(resolver.Get());
    IDataReader* reader = GetSharedReader(format, stream->get_MemoryStream(), used.Get());
    DeserializeEngineObject(object, reader);
}

void EngineSerializationUtility::DeserializeEngineObjectFromText(VexalEngine::Object* object, String*& text, EngineObjectList*& objects,
                                                                 DataFormat format, DeserializationContext* context)
{
    if (String::IsNullOrEmpty(text))
        return;
    ArrayOf<uint8_t>* bytes = nullptr;
    try
    {
        bytes = Convert::FromBase64String(text);
    }
    catch (const ManagedException&)
    {
        Debug::LogError(String::Concat(Text("Serialization data holds a text that is not base-64: "), text));
        return;
    }
    DeserializeEngineObject(object, bytes, objects, format, context);
}

void EngineSerializationUtility::DeserializeEngineObject(VexalEngine::Object* object, IDataReader* reader)
{
    RefuseNullObject(object);
    if (!reader)
        RaiseArgumentNull("reader");
    if (vexrt::Object* policy = PolicyOverrideOf(object))
        reader->get_Context()->get_Config()->set_SerializationPolicy(policy);
    GuardWholeObject(object, [&] {
        reader->PrepareNewSession();
        DeserializationContext* context = reader->get_Context();
        DebugContext* debug = context->get_Config()->get_DebugContext();
        MemberMap* members = FormatterHelpers::GetSerializedMemberMap(object->GetClass(), context->get_Config()->get_SerializationPolicy());
        int32_t count = 0;
        for (;;)
        {
            String* name = nullptr;
            EntryType kind = reader->PeekEntry(name);
            if (kind == EntryType::NodeEnd || kind == EntryType::ArrayEnd || kind == EntryType::StreamEnd)
                return;
            if (kind == EntryType::Invalid)
            {
                String* message = (Join({Text("Invalid entry while reading the engine object "),
                                         TypeHelpers::FullDisplayName(object->GetClass()), Text(" with "),
                                         NewStringUTF8(reader->GetClass()->name), Text(".")}));
                try
                {
                    message = String::Concat(message, Text(" Data: "), reader->DumpData());
                }
                catch (const ManagedException&)
                {
                    debug->LogError(message);
                    throw;
                }
                debug->LogError(message);
                reader->SkipEntry();
                continue;
            }
            if (String::IsNullOrEmpty(name))
            {
                debug->LogError((Join({Text("An entry of kind " + std::string(EntryTypeName(kind)) +
                                            " without a name stands in the node \""),
                                       reader->get_CurrentNodeName(), Text("\"; it is skipped.")})));
                reader->SkipEntry();
                continue;
            }
            MemberInfo* member = nullptr;
            MemberValueSetter* setter = nullptr;
            if (!members->TryGetValue(name, member) || !(setter = GetMemberSetter(member)))
            {
                reader->SkipEntry();
                continue;
            }
            try
            {
                vexrt::Object* value = Serializer::Get(FormatterHelpers::GetMemberValueType(member))->ReadUntyped(reader);
                vexrt::Object* instance = object;
                setter->Invoke(instance, value);
            }
            catch (const ManagedException& e)
            {
                debug->LogException(ExceptionOf(e));
            }
            if (++count >= kMaxMemberValues)
            {
                debug->LogError(Text("An engine object's data holds more than " + std::to_string(kMaxMemberValues - 1) +
                                     " member values; the rest is not read."));
                return;
            }
        }
    });
}

// ---- Shared writers, readers and accessors ----

namespace
{
struct Shared
{
    std::map<int32_t, IDataWriter*> writers;
    std::map<int32_t, IDataReader*> readers;
    std::map<MemberInfo*, MemberValueGetter*> getters;
    std::map<MemberInfo*, MemberValueSetter*> setters;
};
Shared& SharedState()
{
    static Shared* shared = new Shared(); // never destroyed: kept for the process
    return *shared;
}

template <class Format, class Context, class Create>
Format* SharedFormat(std::map<int32_t, Format*>& formats, DataFormat format, Stream* stream, Context* context, Create create)
{
    auto found = formats.find(int32_t(format));
    if (found == formats.end())
    {
        Format* made = Keep(create());
        formats[int32_t(format)] = made;
        return made;
    }
    Format* shared = found->second;
    if (shared)
    {
        shared->set_Context(context);
        if (format != DataFormat::Nodes && stream)
            shared->set_Stream(stream);
    }
    return shared;
}
} // namespace

IDataWriter* EngineSerializationUtility::GetSharedWriter(DataFormat format, Stream* stream, SerializationContext* context)
{
    return SharedFormat(SharedState().writers, format, stream, context, [&] { return SerializationUtility::CreateWriter(stream, context, format); });
}

IDataReader* EngineSerializationUtility::GetSharedReader(DataFormat format, Stream* stream, DeserializationContext* context)
{
    return SharedFormat(SharedState().readers, format, stream, context, [&] { return SerializationUtility::CreateReader(stream, context, format); });
}

MemberValueGetter* EngineSerializationUtility::GetMemberGetter(MemberInfo* member)
{
    auto& getters = SharedState().getters;
    auto found = getters.find(member);
    if (found != getters.end())
        return found->second;
    MemberValueGetter* getter = nullptr;
    Class* declaring = member->DeclaringType();
    if (auto* field = AsField(member))
        getter = AccessorFactory::InstanceFieldGetter(declaring, field);
    else if (auto* property = AsProperty(member))
        getter = AccessorFactory::InstancePropertyGetter(declaring, property);
    else
        getter = MemberValueGetter::Create(
            member, [](vexrt::Object* target, vexrt::Object*& instance) { return FormatterHelpers::ReadMemberValue(static_cast<MemberInfo*>(target), instance); });
    getters[member] = Keep(getter);
    return getter;
}

MemberValueSetter* EngineSerializationUtility::GetMemberSetter(MemberInfo* member)
{
    auto& setters = SharedState().setters;
    auto found = setters.find(member);
    if (found != setters.end())
        return found->second;
    MemberValueSetter* setter = nullptr;
    Class* declaring = member->DeclaringType();
    if (auto* field = AsField(member))
        setter = AccessorFactory::InstanceFieldSetter(declaring, field);
    else if (auto* property = AsProperty(member))
        setter = AccessorFactory::InstancePropertySetter(declaring, property);
    else
        setter = MemberValueSetter::Create(member, [](vexrt::Object* target, vexrt::Object*& instance, vexrt::Object* value) {
            FormatterHelpers::WriteMemberValue(static_cast<MemberInfo*>(target), instance, value);
        });
    setters[member] = Keep(setter);
    return setter;
}

} // namespace Parvex::Serialization
