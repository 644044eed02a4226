// A model of the engine's own serialization rules, so that a member of a script object is stored
// by exactly one of the two serializers: whether the engine stores a field or a value of a type
// at this engine version, whether this serializer stores a member under a policy, and the value
// the engine gives a field of a type that has nothing stored.
//
// The state transfer: the members of an engine object that the engine does not store are written
// into its SerializationData (or bytes, or a base-64 text, or through a writer) and read back,
// engine objects among them as indices of the record's object list.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Serializer/Engine/ObjectModification.h"
#include "Managed/Serializer/Engine/SerializationData.h"
#include "Managed/Serializer/Utilities/AccessorFactory.h"

namespace Parvex::Serialization
{

using ModificationList = vexrt::List<ObjectModification*>;

// Which halves of a member's decision are known, and their results.
struct MemberDecision
{
    bool knownWithEngineFields = false;
    bool knownWithoutEngineFields = false;
    bool resultWithEngineFields = false;
    bool resultWithoutEngineFields = false;
};

struct EngineSerializationUtility
{
    // True when this serializer writes and reads the member. A null policy: the engine rules policy.
    // Safe from several threads; every decision is made once per member, policy and flag.
    static bool WillSerializeMember(vexrt::MemberInfo* member, bool serializeEngineFields, vexrt::Object* policy = nullptr);
    // Null: ArgumentNullException. These two and CreateDefaultEngineInstance run on one thread at a time.
    static bool EngineWillSerializeMember(vexrt::MemberInfo* member);
    static bool EngineWillSerializeType(vexrt::Class* type);
    // What the engine puts in a field of the type with nothing stored: value types come boxed;
    // fields are filled five levels deep at most.
    static vexrt::Object* CreateDefaultEngineInstance(vexrt::Class* type) { return CreateDefaultEngineInstance(type, 0); }

    // The engine attribute that makes the engine store any field carrying it; null when this
    // engine has none.
    static vexrt::Class* OptionalEngineAttribute();
    // The one engine type the serializer never stores (its formatter writes nothing).
    static bool IsNeverSerialized(vexrt::Class* type);
    // Member values of this run-time type are never written: they hold no references and have
    // no form in the data (a boxed unmanaged pointer).
    static vexrt::Class* NeverWrittenValueType() { return vexrt::ClassOf<void*>(); }

    // ---- State transfer. One thread at a time; never two operations of one format nested. ----
    // A null or destroyed object: ArgumentNullException. The format is the object's override,
    // else the global settings' (Nodes falls back to Binary with a warning).
    static void SerializeEngineObject(VexalEngine::Object* object, SerializationData& data);
    // The list is cleared (made when null) and filled with the engine objects met, in that order.
    // Nodes logs an error and changes nothing. A null context: a pooled one for engine objects.
    static void SerializeEngineObject(VexalEngine::Object* object, vexrt::ArrayOf<uint8_t>*& bytes, EngineObjectList*& objects,
                                      DataFormat format, bool serializeEngineFields, SerializationContext* context);
    // The bytes as base-64; null when nothing was written.
    static void SerializeEngineObjectToText(VexalEngine::Object* object, vexrt::String*& text, EngineObjectList*& objects, DataFormat format,
                                            bool serializeEngineFields, SerializationContext* context);
    // Starts a new session of the writer, writes each member the engine leaves out, flushes.
    static void SerializeEngineObject(VexalEngine::Object* object, IDataWriter* writer, bool serializeEngineFields);
    // From bytes, a node list or the text, with the prefab's state first when the record names
    // a prefab; then the prefab modifications.
    static void DeserializeEngineObject(VexalEngine::Object* object, SerializationData& data, DeserializationContext* context,
                                        bool isPrefabData = false, EngineObjectList* prefabInstanceObjects = nullptr);
    static void DeserializeEngineObject(VexalEngine::Object* object, vexrt::ArrayOf<uint8_t>*& bytes, EngineObjectList*& objects,
                                        DataFormat format, DeserializationContext* context);
    // Text that is not base-64: a logged error, nothing read.
    static void DeserializeEngineObjectFromText(VexalEngine::Object* object, vexrt::String*& text, EngineObjectList*& objects,
                                                DataFormat format, DeserializationContext* context);
    // Starts a new session of the reader and reads member entries up to the end of the node or
    // data: 1001 values at most.
    static void DeserializeEngineObject(VexalEngine::Object* object, IDataReader* reader);
    // One writer and one reader per format for the process, given the stream and the context;
    // null for Nodes (logged once by the factory).
    static IDataWriter* GetSharedWriter(DataFormat format, vexrt::Stream* stream, SerializationContext* context);
    static IDataReader* GetSharedReader(DataFormat format, vexrt::Stream* stream, DeserializationContext* context);
    static MemberValueGetter* GetMemberGetter(vexrt::MemberInfo* member);
    static MemberValueSetter* GetMemberSetter(vexrt::MemberInfo* member);
    // ---- Prefab modification texts: one compact JSON text per record. One thread at a time. ----
    // Sorts the caller's records in place (by path, a value before other kinds); the list is
    // cleared (made when null) and filled with the engine objects the texts refer to.
    static TextList* SerializeModifications(ModificationList* records, EngineObjectList*& objects);
    // Texts without a path give no record; unknown or nameless entries are logged and skipped.
    static ModificationList* DeserializeModifications(TextList* texts, EngineObjectList* objects);
    // A null or destroyed object: ArgumentNullException. A record that fails is logged and the
    // next one applied.
    static void ApplyModifications(VexalEngine::Object* object, TextList* modifications, EngineObjectList* objects);
    // The UTF-8 text of the stream's bytes up to its position; the position goes back to 0.
    static vexrt::String* StreamToText(vexrt::Stream* stream);

private:
    static vexrt::Object* CreateDefaultEngineInstance(vexrt::Class* type, int32_t depth);
    static bool DecideUncached(vexrt::MemberInfo* member, bool serializeEngineFields, vexrt::Object* policy);
    static bool DecideType(vexrt::Class* type);
};

} // namespace Parvex::Serialization
