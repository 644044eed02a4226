#include <gtest/gtest.h>
#include <algorithm>
#include "Managed/Serializer/Core/CompositeSerializer.h"
#include "Managed/Serializer/Core/SerializationUtility.h"
#include "Managed/Serializer/Tests/DataFormatFixtures.h"
#include "Managed/Serializer/Tests/EngineNatives.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
// The engine headers after the test types: they bring a native Object the tests' names would meet.
#include "Managed/Serializer/Engine/EngineObjectIndexResolver.h"

using namespace sertest;
using B = std::vector<uint8_t>;

namespace entrytest
{
// An engine object, a field only the all-fields policy writes, and a record of its own kind.
#define VX_MEMBERS_EngineHolder(F, S, M, X) \
    F(VexalEngine::Object*, target, FieldAttr::Public) \
    F(int32_t, m_Count, FieldAttr::Private) \
    F(EngineHolder*, inner, FieldAttr::Public)
class EngineHolder : public vexrt::Object
{
    VX_CLASS(EngineHolder, vexrt::Object, "Tests.Entry", "EngineHolder", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
};
VX_SERIALIZABLE(EngineHolder)
} // namespace entrytest
using entrytest::EngineHolder;

namespace
{
B Bytes(ArrayOf<uint8_t>* array) { return array ? B(array->Elements(), array->Elements() + array->Length()) : B{}; }

VexalEngine::Object* AliveEngineObject()
{
    auto* object = New<VexalEngine::Object>();
    object->m_CachedPtr = object; // any non-zero native pointer
    return object;
}

EngineHolder* EngineHolderOf(VexalEngine::Object* target, int32_t count)
{
    auto* holder = New<EngineHolder>();
    holder->target = target;
    holder->m_Count = count;
    return holder;
}

// How many of each pooled object wait in their pools.
struct PoolCounts
{
    int32_t streams = Cache<CachedMemoryStream>::PooledCount();
    int32_t writers = Cache<BinaryDataWriter>::PooledCount();
    int32_t readers = Cache<BinaryDataReader>::PooledCount();
    int32_t writing = Cache<SerializationContext>::PooledCount();
    int32_t reading = Cache<DeserializationContext>::PooledCount();
    bool operator==(const PoolCounts&) const = default;
};
} // namespace

TEST(EntryPoints, SaveAndLoadThroughBytes)
{
    Initialize();
    // An unnamed string "ok" in the two-byte form.
    B expected = {40, 1, 2, 0, 0, 0, 'o', 0, 'k', 0};
    ArrayOf<uint8_t>* first = SerializationUtility::SerializeValue<String*>(S("ok"), DataFormat::Binary, nullptr);
    PoolCounts afterFirst;
    ArrayOf<uint8_t>* second = SerializationUtility::SerializeValue<String*>(S("ok"), DataFormat::Binary, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(Bytes(first), expected);
    EXPECT_EQ(Bytes(second), expected);
    // The second save took its stream, writer and context from the pools and gave them back.
    EXPECT_GE(afterFirst.streams, 1);
    EXPECT_GE(afterFirst.writers, 1);
    EXPECT_GE(afterFirst.writing, 1);
    EXPECT_TRUE(PoolCounts() == afterFirst);

    EXPECT_EQ(U(SerializationUtility::DeserializeValue<String*>(first, DataFormat::Binary, nullptr)), "ok");
    EXPECT_EQ(SerializationUtility::DeserializeValue<int32_t>(ByteArray({24, 0x2a, 0, 0, 0}), DataFormat::Binary, nullptr), 42);
    // No bytes read as an empty stream: nothing there, the zero value.
    EXPECT_EQ(SerializationUtility::DeserializeValue<int32_t>(static_cast<ArrayOf<uint8_t>*>(nullptr), DataFormat::Binary, nullptr), 0);
    PoolCounts afterLoads;
    EXPECT_GE(afterLoads.readers, 1);
    EXPECT_GE(afterLoads.reading, 1);

    // The stream and writer layers write the same entry.
    MemoryStream* stream = MemoryStream::Create();
    SerializationUtility::SerializeValue<String*>(S("ok"), stream, DataFormat::Binary, nullptr);
    EXPECT_EQ(StreamBytes(stream), expected);
    // The untyped form writes by the value's run-time type.
    EXPECT_EQ(Bytes(SerializationUtility::SerializeUntyped(S("ok"), DataFormat::Binary, nullptr)), expected);
}

TEST(EntryPoints, CallersContextIsUsedAndKept)
{
    Initialize();
    DeserializationContext* context = RecordingContext();
    ArrayOf<uint8_t>* aBool = ByteArray({44, 1});
    PoolCounts before;
    EXPECT_EQ(SerializationUtility::DeserializeValue<int32_t>(aBool, DataFormat::Binary, context), 0);
    EXPECT_EQ(Logged().size(), 1u); // the mismatch went to the caller's logger
    EXPECT_EQ(before.reading, Cache<DeserializationContext>::PooledCount());
    EXPECT_EQ(context->get_Config()->get_DebugContext()->get_LoggingPolicy(), LoggingPolicy::WarningsAndErrors);
}

TEST(EntryPoints, FailuresGiveEveryPooledObjectBack)
{
    Initialize();
    InstallEngineNatives();
    // Warm the pools so that their counts say something.
    SerializationUtility::DeserializeValue<int32_t>(SerializationUtility::SerializeValue<int32_t>(1, DataFormat::Binary, nullptr),
                                                    DataFormat::Binary, nullptr);
    PoolCounts before;
    {
        ScopedLogCapture log;
        // No serializer code for this type: the abort leaves the call.
        EXPECT_EQ(RaisedBy([] { SerializationUtility::SerializeUntyped(New<Loose>(), DataFormat::Binary, nullptr); }),
                  "SerializationAbortException");
    }
    EXPECT_TRUE(PoolCounts() == before);
    DeserializationContext* strict = RecordingContext(ErrorHandlingPolicy::ThrowOnWarnings);
    EXPECT_EQ(RaisedBy([&] { SerializationUtility::DeserializeValue<int32_t>(ByteArray({44, 1}), DataFormat::Binary, strict); }),
              "SerializationAbortException");
    EXPECT_TRUE(PoolCounts() == before);
    EXPECT_EQ(RaisedBy([] { SerializationUtility::SerializeValue<int32_t>(1, DataFormat::Nodes, nullptr); }), "InvalidOperationException");
    EXPECT_EQ(RaisedBy([] { SerializationUtility::DeserializeValue<int32_t>(ByteArray({}), DataFormat(7), nullptr); }), "NotImplementedException");
    EXPECT_TRUE(PoolCounts() == before);
}

TEST(EntryPoints, FormatsRefusedByNameOrValue)
{
    Initialize();
    InstallEngineNatives();
    MemoryStream* stream = MemoryStream::Create();
    {
        ScopedLogCapture log;
        EXPECT_EQ(SerializationUtility::CreateWriter(stream, nullptr, DataFormat::Nodes), nullptr);
        EXPECT_EQ(SerializationUtility::CreateReader(stream, nullptr, DataFormat::Nodes), nullptr);
        EXPECT_EQ(log.Count("Cannot create a data writer for the \"Nodes\" format: it is not supported"), 1);
        EXPECT_EQ(log.Count("Cannot create a data reader for the \"Nodes\" format: it is not supported"), 1);
    }
    EXPECT_EQ(MessageRaisedBy([&] { SerializationUtility::CreateWriter(stream, nullptr, DataFormat(7)); }), "7");
    EXPECT_EQ(RaisedBy([&] { SerializationUtility::CreateReader(stream, nullptr, DataFormat(-1)); }), "NotImplementedException");
    EXPECT_NE(MessageRaisedBy([&] { SerializationUtility::GetCachedWriter(DataFormat::Nodes, stream, nullptr); }).find("Nodes"), std::string::npos);
    EXPECT_EQ(RaisedBy([&] { SerializationUtility::GetCachedReader(DataFormat::Nodes, stream, nullptr); }), "InvalidOperationException");
    EXPECT_NE(dynamic_cast<BinaryDataWriter*>(SerializationUtility::CreateWriter(stream, nullptr, DataFormat::Binary)), nullptr);
    // The JSON writer a caller is handed lays its output out indented, one entry a line.
    IDataWriter* json = SerializationUtility::CreateWriter(stream, nullptr, DataFormat::Json);
    ASSERT_NE(dynamic_cast<JsonDataWriter*>(json), nullptr);
    json->BeginStructNode(nullptr, nullptr);
    json->WriteInt32(S("x"), 5);
    json->EndNode(nullptr);
    json->FlushToStream();
    B text = StreamBytes(stream);
    EXPECT_EQ(std::string(text.begin(), text.end()), "{\n    \"x\": 5\n}");
}

TEST(EntryPoints, PooledStreamsStayEmptyAndSmall)
{
    Initialize();
    // A save bigger than the largest kept capacity: exact length out, the stream trimmed back.
    std::u16string big(20000, u'x');
    String* text = NewString(big.data(), int32_t(big.size()));
    ArrayOf<uint8_t>* bytes = SerializationUtility::SerializeValue<String*>(text, DataFormat::Binary, nullptr);
    EXPECT_EQ(bytes->Length(), 1u + 5u + 40000u);
    {
        Lent<CachedMemoryStream> stream;
        EXPECT_LE(stream->get_MemoryStream()->get_Capacity(), CachedMemoryStream::MaxCapacity);
        EXPECT_EQ(stream->get_MemoryStream()->get_Length(), 0);
        EXPECT_EQ(stream->get_MemoryStream()->get_Position(), 0);
        // Closed by its user: replaced by a fresh one when next lent.
        stream->get_MemoryStream()->Dispose();
    }
    {
        Lent<CachedMemoryStream> stream;
        EXPECT_TRUE(stream->get_MemoryStream()->get_CanRead());
        EXPECT_EQ(stream->get_MemoryStream()->get_Capacity(), CachedMemoryStream::InitialCapacity);
    }
    Lent<CachedMemoryStream> filled(CachedMemoryStream::Claim(ByteArray({1, 2, 3})));
    EXPECT_EQ(filled->get_MemoryStream()->get_Length(), 3);
    EXPECT_EQ(filled->get_MemoryStream()->get_Position(), 0);
    Lent<CachedMemoryStream> roomy(CachedMemoryStream::Claim(50000));
    EXPECT_GE(roomy->get_MemoryStream()->get_Capacity(), 50000);
}

// JSON bytes are read where they stand: the text is never written, a byte-order mark before it
// is passed over, and the pooled reader goes back to its own buffer for a stream.
TEST(EntryPoints, JsonBytesAreReadWhereTheyStand)
{
    Initialize();
    // Longer than the scan's own buffer, with escapes and characters beyond ASCII throughout.
    std::u16string chars;
    for (int i = 0; i < 600; ++i)
        chars += u"a\"\u00e9\n";
    String* text = NewString(chars.data(), int32_t(chars.size()));
    ArrayOf<uint8_t>* json = SerializationUtility::SerializeValue<String*>(text, DataFormat::Json, nullptr);
    ASSERT_GT(json->Length(), size_t(JsonEntryScanner::kSourceBytes));
    const B plain = Bytes(json);
    B marked = {0xEF, 0xBB, 0xBF};
    marked.insert(marked.end(), plain.begin(), plain.end());
    ArrayOf<uint8_t>* markedJson = ByteArray(marked);

    const int32_t readers = Cache<JsonDataReader>::PooledCount();
    EXPECT_TRUE(String::Equals(SerializationUtility::DeserializeValue<String*>(json, DataFormat::Json, nullptr), text));
    EXPECT_TRUE(String::Equals(SerializationUtility::DeserializeValue<String*>(markedJson, DataFormat::Json, nullptr), text));
    EXPECT_EQ(Cache<JsonDataReader>::PooledCount(), std::max(readers, 1));
    MemoryStream* stream = MemoryStream::Create(ByteArray(plain), false);
    EXPECT_TRUE(String::Equals(SerializationUtility::DeserializeValue<String*>(stream, DataFormat::Json, nullptr), text));
    EXPECT_EQ(Bytes(json), plain);
    EXPECT_EQ(Bytes(markedJson), marked);
}

// A pooled reader was given its stream, and so its scan, before its caller's context: what
// the scan itself reports must still reach the caller, through bytes and through a stream.
TEST(EntryPoints, JsonScanErrorsReachTheCallersContext)
{
    Initialize();
    const std::string bad = "\"a\\uZZZZ\"";
    ArrayOf<uint8_t>* good = SerializationUtility::SerializeValue<String*>(S("a"), DataFormat::Json, nullptr);
    for (bool overStream : {false, true})
    {
        // The pooled reader first serves a run with a context of the pool's.
        ASSERT_TRUE(StringEquals(SerializationUtility::DeserializeValue<String*>(good, DataFormat::Json, nullptr), "a"));
        ArrayOf<uint8_t>* bytes = ByteArray(B(bad.begin(), bad.end()));
        DeserializationContext* context = RecordingContext();
        String* read = overStream ? SerializationUtility::DeserializeValue<String*>(MemoryStream::Create(bytes, false), DataFormat::Json, context)
                                  : SerializationUtility::DeserializeValue<String*>(bytes, DataFormat::Json, context);
        EXPECT_TRUE(StringEquals(read, "a\\uZZZZ")) << overStream;
        EXPECT_EQ(ErrorsLogged(), 1) << overStream;
    }
}

TEST(EntryPoints, EngineObjectsTravelInTheList)
{
    Initialize();
    InstallEngineNatives();
    VexalEngine::Object* engine = AliveEngineObject();
    EngineHolder* holder = EngineHolderOf(engine, 3);
    holder->inner = EngineHolderOf(engine, 4);

    EngineObjectList* objects = nullptr;
    ArrayOf<uint8_t>* bytes = SerializationUtility::SerializeValue<EngineHolder*>(holder, DataFormat::Binary, objects, nullptr);
    ASSERT_NE(objects, nullptr);
    ASSERT_EQ(objects->get_Count(), 1); // met twice, listed once
    EXPECT_EQ(objects->get_Item(0), engine);
    // The field holds an index into the list: a named external reference by index, 0.
    B indexEntry = {11, 1, 6, 0, 0, 0, 't', 0, 'a', 0, 'r', 0, 'g', 0, 'e', 0, 't', 0, 0, 0, 0, 0};
    B all = Bytes(bytes);
    EXPECT_NE(std::search(all.begin(), all.end(), indexEntry.begin(), indexEntry.end()), all.end());

    EngineHolder* back = SerializationUtility::DeserializeValue<EngineHolder*>(bytes, DataFormat::Binary, objects, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->target, engine);
    ASSERT_NE(back->inner, nullptr);
    EXPECT_EQ(back->inner->target, engine);
    // The indices resolve through whatever list the reader is given.
    EngineObjectList* other = EngineObjectList::Create();
    VexalEngine::Object* replacement = AliveEngineObject();
    other->Add(replacement);
    EXPECT_EQ(SerializationUtility::DeserializeValue<EngineHolder*>(bytes, DataFormat::Binary, other, nullptr)->target, replacement);
    // Without a list the index stands for nothing.
    EXPECT_EQ(SerializationUtility::DeserializeValue<EngineHolder*>(bytes, DataFormat::Binary, RecordingContext())->target, nullptr);

    // The untyped forms lay the same bytes and read them back the same way.
    EngineObjectList* untypedObjects = nullptr;
    EXPECT_EQ(Bytes(SerializationUtility::SerializeUntyped(holder, DataFormat::Binary, untypedObjects)), all);
    ASSERT_NE(untypedObjects, nullptr);
    EXPECT_EQ(untypedObjects->get_Count(), 1);
    auto* untyped = static_cast<EngineHolder*>(SerializationUtility::DeserializeUntyped(bytes, DataFormat::Binary, other));
    EXPECT_EQ(untyped->target, replacement);
}

TEST(EntryPoints, ListFormsGiveTheCallersContextItsOwnResolverBack)
{
    Initialize();
    InstallEngineNatives();
    // A first round fills the pools, whatever ran before: the measured one must leave them as it finds them.
    {
        MemoryStream* warm = MemoryStream::Create();
        EngineObjectList* list = nullptr;
        SerializationUtility::SerializeValue<EngineHolder*>(EngineHolderOf(AliveEngineObject(), 1), warm, DataFormat::Binary, list, SerializationContext::Create());
        warm->set_Position(0);
        SerializationUtility::DeserializeValue<EngineHolder*>(warm, DataFormat::Binary, list, RecordingContext());
    }
    SerializationContext* writing = SerializationContext::Create();
    vexrt::Object* own = EngineObjectIndexResolver::Create(nullptr);
    writing->set_IndexReferenceResolver(own);
    MemoryStream* stream = MemoryStream::Create();
    EngineObjectList* objects = nullptr;
    PoolCounts before;
    SerializationUtility::SerializeValue<EngineHolder*>(EngineHolderOf(AliveEngineObject(), 1), stream, DataFormat::Binary, objects, writing);
    EXPECT_EQ(writing->get_IndexReferenceResolver(), own);
    EXPECT_EQ(objects->get_Count(), 1);
    // The object went to the call's list, not to the resolver the context had.
    EXPECT_EQ(static_cast<EngineObjectIndexResolver*>(own)->GetReferencedObjects()->get_Count(), 0);

    DeserializationContext* reading = RecordingContext();
    stream->set_Position(0);
    EngineHolder* back = SerializationUtility::DeserializeValue<EngineHolder*>(stream, DataFormat::Binary, objects, reading);
    EXPECT_EQ(back->target, objects->get_Item(0));
    EXPECT_EQ(reading->get_IndexReferenceResolver(), nullptr);
    EXPECT_TRUE(PoolCounts() == before);
}

TEST(EntryPoints, CreateCopyCopiesAllButEngineObjects)
{
    Initialize();
    InstallEngineNatives();
    EXPECT_EQ(SerializationUtility::CreateCopy(nullptr), nullptr);
    String* text = S("same");
    EXPECT_EQ(SerializationUtility::CreateCopy(text), text);
    vexrt::Object* number = Box(int32_t(7));
    EXPECT_EQ(SerializationUtility::CreateCopy(number), number);
    VexalEngine::Object* engine = AliveEngineObject();
    EXPECT_EQ(SerializationUtility::CreateCopy(engine), engine);

    EngineHolder* holder = EngineHolderOf(engine, 5);
    holder->inner = EngineHolderOf(nullptr, 6);
    SerializationUtility::CreateCopy(holder); // fills the pools, whatever ran before
    PoolCounts before;
    auto* copy = static_cast<EngineHolder*>(SerializationUtility::CreateCopy(holder));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, holder);
    EXPECT_EQ(copy->target, engine);
    // Every field, the private one too.
    EXPECT_EQ(copy->m_Count, 5);
    ASSERT_NE(copy->inner, nullptr);
    EXPECT_NE(copy->inner, holder->inner);
    EXPECT_EQ(copy->inner->m_Count, 6);
    EXPECT_EQ(copy->inner->target, nullptr);
    EXPECT_TRUE(PoolCounts() == before);
}
