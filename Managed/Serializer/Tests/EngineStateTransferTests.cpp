#include <gtest/gtest.h>
// The test types first: the engine headers bring a native Object the tests' names would meet.
#include "Managed/Serializer/Tests/SaveFixtures.h"
#include "Managed/Serializer/Tests/EngineNatives.h"
#include "Managed/Serializer/Collections/CompiledCollections.h"
#include "Managed/Serializer/Engine/SerializedEngineBases.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"

using namespace sertest;

namespace enginetest
{
using Scores = Dictionary<String*, int32_t>;

// The hooks' calls, in order.
inline std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// What the engine cannot store: a dictionary, a field of the general object type; and what it
// stores itself: a plain number.

#define VX_MEMBERS_StateHolder(F, S, M, X) \
    F(Scores*, scores, FieldAttr::Public) \
    F(vexrt::Object*, anything, FieldAttr::Public) \
    F(int32_t, plain, FieldAttr::Public)
class StateHolder : public SerializedEngineObject
{
    VX_CLASS(StateHolder, SerializedEngineObject, "Tests.Engine", "StateHolder", "Tests.dll", TypeAttr::Public)
    void BeforeSerializeHook() override { Calls().push_back("before, bytes " + std::to_string(serializationData.Bytes ? int64_t(serializationData.Bytes->Length()) : int64_t(-1))); }
    void AfterDeserializeHook() override { Calls().push_back("after, scores " + std::to_string(scores ? scores->get_Count() : -1)); }
};

// A state's behaviour keeping a dictionary the engine would drop.
#define VX_MEMBERS_StateScores(F, S, M, X) F(Scores*, scores, FieldAttr::Public)
class StateScores : public SerializedStateMachineBehaviour
{
    VX_CLASS(StateScores, SerializedStateMachineBehaviour, "Tests.Engine", "StateScores", "Tests.dll", TypeAttr::Public)
    void BeforeSerializeHook() override { Calls().push_back("state before, bytes " + std::to_string(serializationData.Bytes ? 1 : -1)); }
    void AfterDeserializeHook() override { Calls().push_back("state after, scores " + std::to_string(scores ? scores->get_Count() : -1)); }
};

#define VX_MEMBERS_NodesRecordHolder(F, S, M, X) \
    F(Scores*, scores, FieldAttr::Public) \
    M("GetFormatToSerializeAs", &NodesRecordHolder::GetFormatToSerializeAs, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<ISerializationFormatOverride>)
class NodesRecordHolder : public SerializedEngineObject
{
    VX_CLASS(NodesRecordHolder, SerializedEngineObject, "Tests.Engine", "NodesRecordHolder", "Tests.dll", TypeAttr::Public)
    DataFormat GetFormatToSerializeAs(bool) { return DataFormat::Nodes; }
};

#define VX_MEMBERS_LoosePart(F, S, M, X) F(int32_t, n, FieldAttr::Public)
class LoosePart : public vexrt::Object
{
    VX_CLASS(LoosePart, vexrt::Object, "Tests.Engine", "LoosePart", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
};
// A component whose record prefab instances read.
#define VX_MEMBERS_PrefabState(F, S, M, X) \
    F(Scores*, scores, FieldAttr::Public) \
    F(vexrt::Object*, anything, FieldAttr::Public)
class PrefabState : public SerializedComponent
{
    VX_CLASS(PrefabState, SerializedComponent, "Tests.Engine", "PrefabState", "Tests.dll", TypeAttr::Public)
};

// A prefab that keeps no serialization record of its own.
#define VX_MEMBERS_PlainPrefab(F, S, M, X)
class PlainPrefab : public VexalEngine::Object
{
    VX_CLASS(PlainPrefab, VexalEngine::Object, "Tests.Engine", "PlainPrefab", "Tests.dll", TypeAttr::Public)
};
VX_SERIALIZABLE(StateHolder)
VX_SERIALIZABLE(PrefabState)
VX_SERIALIZABLE(NodesRecordHolder)
VX_SERIALIZABLE(LoosePart)
} // namespace enginetest

using namespace enginetest;

namespace
{

StateHolder* FilledStateHolder(VexalEngine::Object* other)
{
    StateHolder* holder = Alive<StateHolder>();
    holder->scores = Scores::Create();
    holder->scores->Add(S("a"), 1);
    holder->scores->Add(S("b"), 2);
    LoosePart* part = New<LoosePart>();
    part->n = 7;
    holder->anything = other ? static_cast<vexrt::Object*>(other) : part;
    holder->plain = 5;
    return holder;
}
} // namespace

TEST(EngineObjectIndexResolver, IndicesAndObjects)
{
    Initialize();
    auto* a = Alive<VexalEngine::Object>();
    auto* b = Alive<VexalEngine::Object>();
    auto* c = Alive<VexalEngine::Object>();
    EngineObjectList* list = EngineObjectList::Create();
    for (VexalEngine::Object* o : {a, b, a, static_cast<VexalEngine::Object*>(nullptr), c})
        list->Add(o);
    EngineObjectIndexResolver* resolver = EngineObjectIndexResolver::Create(list);
    int32_t index = -5;
    EXPECT_TRUE(resolver->CanReference(a, index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(resolver->CanReference(c, index));
    EXPECT_EQ(index, 4);
    vexrt::Object* value = nullptr;
    EXPECT_TRUE(resolver->TryResolveReference(2, value));
    EXPECT_EQ(value, a);
    // An in-range null is a valid null; an index outside the list is not.
    EXPECT_TRUE(resolver->TryResolveReference(3, value));
    EXPECT_EQ(value, nullptr);
    EXPECT_FALSE(resolver->TryResolveReference(5, value));
    EXPECT_FALSE(resolver->TryResolveReference(-1, value));
    // Not engine objects.
    EXPECT_FALSE(resolver->CanReference(S("text"), index));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(resolver->CanReference(Box(int32_t(3)), index));
    EXPECT_FALSE(resolver->CanReference(nullptr, index));
    // A new object is appended to the caller's list; a destroyed one still gets an index.
    auto* destroyed = New<VexalEngine::Object>();
    EXPECT_TRUE(resolver->CanReference(destroyed, index));
    EXPECT_EQ(index, 5);
    EXPECT_EQ(list->get_Count(), 6);
    resolver->Reset();
    EXPECT_TRUE(resolver->CanReference(b, index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(list->get_Count(), 6);
}

TEST(EngineStateTransfer, RecordRoundTripWithReferencedObjects)
{
    Initialize();
    InstallEngineNatives();
    for (DataFormat format : {DataFormat::Binary, DataFormat::Json})
    {
        auto* other = Alive<VexalEngine::Object>();
        StateHolder* holder = FilledStateHolder(other);
        SerializationData data{};
        data.ReferencedVexalObjects = EngineObjectList::Create();
        data.ReferencedVexalObjects->Add(Alive<VexalEngine::Object>()); // cleared by the write
        EngineSerializationUtility::SerializeEngineObject(holder, data.Bytes, data.ReferencedVexalObjects, format, false, nullptr);
        ASSERT_NE(data.Bytes, nullptr);
        ASSERT_EQ(data.ReferencedVexalObjects->get_Count(), 1);
        EXPECT_EQ(data.ReferencedVexalObjects->get_Item(0), other);
        if (format == DataFormat::Json)
        {
            EXPECT_EQ(data.Bytes->Elements()[0], uint8_t('"'));
        }
        data.Format = format;

        StateHolder* loaded = Alive<StateHolder>();
        EngineSerializationUtility::DeserializeEngineObject(loaded, data, nullptr);
        ASSERT_NE(loaded->scores, nullptr) << int(format);
        EXPECT_EQ(loaded->scores->get_Count(), 2);
        int32_t b = 0;
        EXPECT_TRUE(loaded->scores->TryGetValue(S("b"), b));
        EXPECT_EQ(b, 2);
        EXPECT_EQ(loaded->anything, other);
        // The engine stores these itself.
        EXPECT_EQ(loaded->plain, 0);
    }
}

TEST(EngineStateTransfer, NodesFormatAndText)
{
    Initialize();
    InstallEngineNatives();
    // A format override answering Nodes writes Binary with a warning.
    NodesRecordHolder* holder = Alive<NodesRecordHolder>();
    holder->scores = Scores::Create();
    holder->scores->Add(S("k"), 9);
    SerializationData data{};
    EngineSerializationUtility::SerializeEngineObject(holder, data);
    EXPECT_EQ(data.Format, DataFormat::Binary);
    ASSERT_NE(data.Bytes, nullptr);
    EXPECT_GT(data.Bytes->Length(), 0);

    // The same state as base-64 text read from a record without bytes.
    StateHolder* source = FilledStateHolder(nullptr);
    String* text = nullptr;
    EngineObjectList* objects = nullptr;
    EngineSerializationUtility::SerializeEngineObjectToText(source, text, objects, DataFormat::Binary, false, nullptr);
    ASSERT_NE(text, nullptr);
    SerializationData fromText{};
    fromText.BytesText = text;
    fromText.ReferencedVexalObjects = objects;
    StateHolder* loaded = Alive<StateHolder>();
    EngineSerializationUtility::DeserializeEngineObject(loaded, fromText, nullptr);
    ASSERT_NE(loaded->scores, nullptr);
    EXPECT_EQ(loaded->scores->get_Count(), 2);
    ASSERT_NE(loaded->anything, nullptr);
    EXPECT_EQ(static_cast<LoosePart*>(loaded->anything)->n, 7);

    // A record saying Nodes with bytes is read in the format its first byte suggests (Binary,
    // not an opening brace); its format stays.
    SerializationData json{};
    EngineSerializationUtility::SerializeEngineObject(source, json.Bytes, json.ReferencedVexalObjects, DataFormat::Binary, false, nullptr);
    json.Format = DataFormat::Nodes;
    StateHolder* fromJson = Alive<StateHolder>();
    EngineSerializationUtility::DeserializeEngineObject(fromJson, json, nullptr);
    EXPECT_EQ(json.Format, DataFormat::Nodes);
    ASSERT_NE(fromJson->scores, nullptr);
    EXPECT_EQ(fromJson->scores->get_Count(), 2);

    // The same with JSON bytes, which start with the first member's quoted name.
    SerializationData jsonBytes{};
    EngineSerializationUtility::SerializeEngineObject(source, jsonBytes.Bytes, jsonBytes.ReferencedVexalObjects, DataFormat::Json, false, nullptr);
    jsonBytes.Format = DataFormat::Nodes;
    StateHolder* fromJsonBytes = Alive<StateHolder>();
    EngineSerializationUtility::DeserializeEngineObject(fromJsonBytes, jsonBytes, nullptr);
    ASSERT_NE(fromJsonBytes->scores, nullptr);
    EXPECT_EQ(fromJsonBytes->scores->get_Count(), 2);

    // A node list record.
    NodeListDataWriter* writer = NodeListDataWriter::Create(nullptr);
    writer->WriteInt32(S("unknown"), 3);
    writer->WriteNull(S("scores"));
    SerializationData nodes{};
    nodes.Format = DataFormat::Nodes;
    nodes.Nodes = writer->get_Nodes();
    StateHolder* fromNodes = FilledStateHolder(nullptr);
    EngineSerializationUtility::DeserializeEngineObject(fromNodes, nodes, nullptr);
    EXPECT_EQ(fromNodes->scores, nullptr);

    EXPECT_EQ(RaisedBy([] { SerializationData d{}; EngineSerializationUtility::SerializeEngineObject(New<StateHolder>(), d); }),
              "ArgumentNullException");
}

// An instance whose own record holds no state reads its prefab's, resolving the references
// against its own list; a prefab without a record of its own leaves the instance's data.
TEST(EngineStateTransfer, PrefabInstancesReadThePrefabsState)
{
    Initialize();
    InstallEngineNatives();
    auto* prefabOther = Alive<VexalEngine::Object>();
    auto* instanceOther = Alive<VexalEngine::Object>();
    PrefabState* prefab = Alive<PrefabState>();
    prefab->scores = Scores::Create();
    prefab->scores->Add(S("a"), 1);
    prefab->scores->Add(S("b"), 2);
    prefab->anything = prefabOther;
    VexalEngine::ISerializationCallbackReceiver::OnBeforeSerialize(prefab);
    ASSERT_EQ(prefab->serializationData.ReferencedVexalObjects->get_Count(), 1);
    prefab->serializationData.Nodes = NodeList::Create();
    prefab->serializationData.Modifications = TextList::Create();
    ASSERT_TRUE(prefab->serializationData.ContainsData());
    auto emptyRecord = [](VexalEngine::Object* source, VexalEngine::Object* referenced) {
        SerializationData data{};
        data.Bytes = ArrayOf<uint8_t>::New(0);
        data.Nodes = NodeList::Create();
        data.Modifications = TextList::Create();
        data.ReferencedVexalObjects = EngineObjectList::Create();
        data.ReferencedVexalObjects->Add(referenced);
        data.SourcePrefab = source;
        return data;
    };
    PrefabState* instance = Alive<PrefabState>();
    SerializationData data = emptyRecord(prefab, instanceOther);
    EngineSerializationUtility::DeserializeEngineObject(instance, data, nullptr);
    ASSERT_NE(instance->scores, nullptr);
    EXPECT_EQ(instance->scores->get_Count(), 2);
    EXPECT_EQ(instance->anything, instanceOther);

    // The object as its own prefab, without modifications: its own record, as prefab data.
    PrefabState* self = Alive<PrefabState>();
    StateHolder* source = FilledStateHolder(prefabOther);
    SerializationData own = emptyRecord(self, instanceOther);
    EngineObjectList* ignored = nullptr;
    EngineSerializationUtility::SerializeEngineObjectToText(source, own.BytesText, ignored, DataFormat::Binary, false, nullptr);
    self->serializationData = own;
    EngineSerializationUtility::DeserializeEngineObject(self, own, nullptr);
    ASSERT_NE(self->scores, nullptr);
    EXPECT_EQ(self->scores->get_Count(), 2);
    EXPECT_EQ(self->anything, instanceOther);

    // A prefab of a class that keeps no record: a warning, unless it is the plain engine object.
    for (VexalEngine::Object* plain : {static_cast<VexalEngine::Object*>(Alive<PlainPrefab>()), Alive<VexalEngine::Object>()})
    {
        ScopedLogCapture log;
        SerializationData fallback = own;
        fallback.SourcePrefab = plain;
        PrefabState* loaded = Alive<PrefabState>();
        EngineSerializationUtility::DeserializeEngineObject(loaded, fallback, nullptr);
        ASSERT_NE(loaded->scores, nullptr);
        EXPECT_EQ(loaded->anything, instanceOther);
        EXPECT_EQ(log.Count("does not implement"), plain->GetClass() == ClassOf<PlainPrefab>() ? 1 : 0);
    }
}

TEST(EngineStateTransfer, MemberReadsAreBounded)
{
    Initialize();
    InstallEngineNatives();
    NodeListDataWriter* writer = NodeListDataWriter::Create(nullptr);
    writer->WriteInt32(S(""), 1);
    for (int i = 0; i < 1500; ++i)
        writer->WriteNull(S("scores"));
    NodeListDataReader* reader = NodeListDataReader::Create(RecordingContext());
    reader->set_Nodes(writer->get_Nodes());
    StateHolder* holder = Alive<StateHolder>();
    EngineSerializationUtility::DeserializeEngineObject(holder, reader);
    // One error for the unnamed entry, one for the bound; 1001 values read.
    EXPECT_EQ(ErrorsLogged(), 2);
    EXPECT_EQ(reader->Position(), 1001); // the last value read
}

TEST(SerializedEngineBases, CallbacksRunTheHooksAroundTheRecord)
{
    Initialize();
    InstallEngineNatives();
    Calls().clear();
    StateHolder* holder = FilledStateHolder(nullptr);
    VexalEngine::ISerializationCallbackReceiver::OnBeforeSerialize(holder);
    SerializationData saved = holder->serializationData;
    ASSERT_NE(saved.Bytes, nullptr);
    StateHolder* loaded = Alive<StateHolder>();
    loaded->serializationData = saved;
    VexalEngine::ISerializationCallbackReceiver::OnAfterDeserialize(loaded);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"before, bytes -1", "after, scores 2"}));
}

TEST(SerializedEngineBases, AStateBehaviourKeepsWhatTheEngineDrops)
{
    Initialize();
    InstallEngineNatives();
    Calls().clear();
    StateScores* state = Alive<StateScores>();
    state->scores = Scores::Create();
    state->scores->Add(S("dash"), 3);
    VexalEngine::ISerializationCallbackReceiver::OnBeforeSerialize(state);
    StateScores* loaded = Alive<StateScores>();
    loaded->serializationData = state->serializationData;
    VexalEngine::ISerializationCallbackReceiver::OnAfterDeserialize(loaded);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"state before, bytes -1", "state after, scores 1"}));
    ASSERT_NE(loaded->scores, nullptr);
    EXPECT_NE(loaded->scores, state->scores);
}

TEST(SerializedEngineBases, RecordAccessorsCopy)
{
    Initialize();
    auto* component = New<SerializedComponent>();
    SerializationData data{};
    data.Format = DataFormat::Json;
    data.Modifications = TextList::Create();
    IPrefabSerializationSupport::set_SerializationData(component, data);
    data.Format = DataFormat::Binary;
    SerializationData read = IPrefabSerializationSupport::get_SerializationData(component);
    EXPECT_EQ(read.Format, DataFormat::Json);
    EXPECT_EQ(read.Modifications, data.Modifications);
    EXPECT_FALSE(read.ContainsData());
    read.Bytes = ArrayOf<uint8_t>::New(0);
    read.Nodes = NodeList::Create();
    read.ReferencedVexalObjects = EngineObjectList::Create();
    EXPECT_TRUE(read.ContainsData());
    read.Reset();
    EXPECT_EQ(read.Format, DataFormat::Binary);
    EXPECT_TRUE(read.ContainsData());
}

// A reset keeps the list objects and empties them; the data test asks the field of the format.
TEST(SerializationData, ResetAndDataPresence)
{
    Initialize();
    SerializationData data{};
    data.Format = DataFormat::Json;
    data.Bytes = ArrayOf<uint8_t>::New(2);
    data.ReferencedVexalObjects = EngineObjectList::Create();
    data.ReferencedVexalObjects->Add(Alive<VexalEngine::Object>());
    data.Modifications = TextList::Create();
    data.Modifications->Add(S("m"));
    data.Nodes = NodeList::Create();
    data.SourcePrefab = Alive<VexalEngine::Object>();
    data.BytesText = S(" \t");
    EXPECT_TRUE(data.HasDataForFormat()); // blank text: the bytes count
    data.Bytes = ArrayOf<uint8_t>::New(0);
    EXPECT_FALSE(data.HasDataForFormat());
    data.BytesText = S(" AA== ");
    EXPECT_TRUE(data.HasDataForFormat());
    data.Format = DataFormat::Nodes;
    EXPECT_FALSE(data.HasDataForFormat());
    data.Nodes->Add(NodeListEntry(nullptr, EntryType::Null, S("")));
    EXPECT_TRUE(data.HasDataForFormat());
    data.Format = DataFormat(7);
    EXPECT_EQ(RaisedBy([&] { data.HasDataForFormat(); }), "NotImplementedException");

    data.Bytes = ArrayOf<uint8_t>::New(2);
    ArrayOf<uint8_t>* bytes = data.Bytes;
    EngineObjectList* objects = data.ReferencedVexalObjects;
    data.Reset();
    EXPECT_EQ(data.Format, DataFormat::Binary);
    ASSERT_NE(data.Bytes, nullptr);
    EXPECT_NE(data.Bytes, bytes);
    EXPECT_EQ(data.Bytes->Length(), 0);
    EXPECT_EQ(data.ReferencedVexalObjects, objects);
    EXPECT_EQ(objects->get_Count(), 0);
    EXPECT_EQ(data.Modifications->get_Count(), 0);
    EXPECT_EQ(data.Nodes->get_Count(), 0);
    EXPECT_EQ(data.SourcePrefab, nullptr);
    EXPECT_EQ(U(data.BytesText), "");
    EXPECT_EQ(data.ModificationReferencedVexalObjects, nullptr);
}

// Nodes asked of the byte forms and a text that is not base-64: logged, and nothing changes.
TEST(EngineStateTransfer, RefusedFormatsAndTexts)
{
    Initialize();
    InstallEngineNatives();
    StateHolder* holder = FilledStateHolder(nullptr);
    ArrayOf<uint8_t>* bytes = ArrayOf<uint8_t>::New(1);
    EngineObjectList* objects = EngineObjectList::Create();
    objects->Add(Alive<VexalEngine::Object>());
    {
        ScopedLogCapture log;
        ArrayOf<uint8_t>* kept = bytes;
        EngineSerializationUtility::SerializeEngineObject(holder, bytes, objects, DataFormat::Nodes, false, nullptr);
        EXPECT_EQ(bytes, kept);
        EXPECT_EQ(objects->get_Count(), 1);
        EXPECT_EQ(log.Count("Engine objects cannot be written in the Nodes format to bytes."), 1);
    }
    StateHolder* loaded = Alive<StateHolder>();
    ArrayOf<uint8_t>* stored = nullptr;
    EngineObjectList* none = nullptr;
    EngineSerializationUtility::SerializeEngineObject(holder, stored, none, DataFormat::Binary, false, nullptr);
    {
        ScopedLogCapture log;
        EngineSerializationUtility::DeserializeEngineObject(loaded, stored, none, DataFormat::Nodes, nullptr);
        EXPECT_EQ(loaded->scores, nullptr);
        EXPECT_EQ(log.Count("Engine objects cannot be read in the Nodes format from bytes."), 1);
    }
    {
        ScopedLogCapture log;
        String* text = S("not base-64!");
        EngineSerializationUtility::DeserializeEngineObjectFromText(loaded, text, none, DataFormat::Binary, nullptr);
        EXPECT_EQ(loaded->scores, nullptr);
        EXPECT_EQ(log.Count("not base-64!"), 1);
    }
    // The shared writer of Nodes is none, every time; only its first making logs.
    MemoryStream* stream = MemoryStream::Create();
    EXPECT_EQ(EngineSerializationUtility::GetSharedWriter(DataFormat::Nodes, stream, SerializationContext::Create()), nullptr);
    ScopedLogCapture log;
    EXPECT_EQ(EngineSerializationUtility::GetSharedWriter(DataFormat::Nodes, stream, SerializationContext::Create()), nullptr);
    EXPECT_TRUE(log.lines.empty());
}
