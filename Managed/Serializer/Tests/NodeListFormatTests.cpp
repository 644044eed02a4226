#include <gtest/gtest.h>
#include "Managed/Serializer/DataFormats/NodeListDataFormat.h"
#include "Managed/Serializer/Tests/DataFormatFixtures.h"

using namespace sertest;

namespace
{
struct Record
{
    const char* name; // nullptr: unnamed
    EntryType kind;
    const char* data;
};

std::vector<std::string> Texts(NodeList* nodes)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < nodes->get_Count(); ++i)
    {
        NodeListEntry e = nodes->get_Item(i);
        out.push_back((e.Name ? "\"" + U(e.Name) + "\"" : std::string("-")) + " " + std::to_string(int(e.Kind)) + " " + U(e.Data));
    }
    return out;
}

std::vector<std::string> Texts(std::initializer_list<Record> records)
{
    std::vector<std::string> out;
    for (const Record& r : records)
        out.push_back((r.name ? "\"" + std::string(r.name) + "\"" : std::string("-")) + " " + std::to_string(int(r.kind)) + " " + r.data);
    return out;
}

NodeList* ListOf(std::initializer_list<Record> records)
{
    NodeList* nodes = NodeList::Create();
    for (const Record& r : records)
        nodes->Add(NodeListEntry(r.name ? NewStringUTF8(r.name) : nullptr, r.kind, NewStringUTF8(r.data)));
    return nodes;
}

NodeListDataReader* ReaderOf(std::initializer_list<Record> records)
{
    NodeListDataReader* reader = NodeListDataReader::Create(RecordingContext());
    reader->get_Context()->set_Binder(New<LetterBinder>());
    reader->set_Nodes(ListOf(records));
    reader->PrepareNewSession();
    return reader;
}

template <class Fn>
NodeList* NodesWritten(Fn write)
{
    NodeListDataWriter* writer = NodeListDataWriter::Create(nullptr);
    writer->set_Binder(New<LetterBinder>());
    write(writer);
    return writer->get_Nodes();
}
} // namespace

// The records of each operation, worked out by hand from the format's table.
TEST(NodeListDataWriter, RecordsOfEachEntry)
{
    Initialize();
    struct Case
    {
        const char* what;
        void (*write)(NodeListDataWriter*);
        std::vector<std::string> records;
    };
    using K = EntryType;
    const Case cases[] = {
        {"reference node with a type",
         [](NodeListDataWriter* w) { w->BeginReferenceNode(S("n"), ClassOf<Outer>(), 3), w->EndNode(S("n")); },
         Texts({{"n", K::NodeStart, "3|T"}, {"", K::NodeEnd, ""}})},
        {"reference node without a type", [](NodeListDataWriter* w) { w->BeginReferenceNode(nullptr, nullptr, 4), w->EndNode(nullptr); },
         Texts({{nullptr, K::NodeStart, "4"}, {"", K::NodeEnd, ""}})},
        {"struct nodes", [](NodeListDataWriter* w) {
             w->BeginStructNode(nullptr, ClassOf<Outer>()), w->EndNode(nullptr);
             w->BeginStructNode(S("s"), nullptr), w->EndNode(nullptr);
         },
         Texts({{nullptr, K::NodeStart, "T"}, {"", K::NodeEnd, ""}, {"s", K::NodeStart, ""}, {"", K::NodeEnd, ""}})},
        {"array of two", [](NodeListDataWriter* w) {
             w->BeginArrayNode(2);
             w->WriteInt32(nullptr, 1);
             w->WriteInt32(nullptr, -2);
             w->EndArrayNode();
         },
         Texts({{"", K::ArrayStart, "2"}, {nullptr, K::Integer, "1"}, {nullptr, K::Integer, "-2"}, {"", K::ArrayEnd, ""}})},
        {"primitive array", [](NodeListDataWriter* w) {
             auto* bytes = ArrayOf<uint8_t>::New(1);
             bytes->Elements()[0] = 200;
             w->WritePrimitiveArray(bytes);
         },
         Texts({{"", K::ArrayStart, "1"}, {nullptr, K::Integer, "200"}, {"", K::ArrayEnd, ""}})},
        {"values", [](NodeListDataWriter* w) {
             w->WriteNull(S("a"));
             w->WriteBoolean(S("b"), true);
             w->WriteUInt64(nullptr, UINT64_MAX);
             w->WriteDouble(S("d"), 0.1);
             w->WriteDecimal(nullptr, Decimal::Create(5, 0, 0, false, 1));
             w->WriteChar(S("c"), u'x');
             w->WriteString(S("s"), S("a \"b\""));
             w->WriteGuid(nullptr, Guid::Parse(S("00112233-4455-6677-8899-aabbccddeeff")));
         },
         Texts({{"a", K::Null, ""}, {"b", K::Boolean, "true"}, {nullptr, K::Integer, "18446744073709551615"}, {"d", K::FloatingPoint, "0.1"}, {nullptr, K::FloatingPoint, "0.5"}, {"c", K::String, "x"}, {"s", K::String, "a \"b\""}, {nullptr, K::Guid, "00112233445566778899aabbccddeeff"}})},
        {"references", [](NodeListDataWriter* w) {
             w->WriteInternalReference(nullptr, 7);
             w->WriteExternalReferenceByIndex(S("i"), 0);
             w->WriteExternalReferenceByGuid(nullptr, Guid::Empty());
             w->WriteExternalReferenceByString(nullptr, S("k"));
         },
         Texts({{nullptr, K::InternalReference, "7"}, {"i", K::ExternalReferenceByIndex, "0"}, {nullptr, K::ExternalReferenceByGuid, "00000000000000000000000000000000"}, {nullptr, K::ExternalReferenceByString, "k"}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Texts(NodesWritten(c.write)), c.records) << c.what;
}

TEST(NodeListDataWriter, ListAndStream)
{
    Initialize();
    NodeListDataWriter* writer = NodeListDataWriter::Create(nullptr);
    EXPECT_EQ(RaisedBy([&] { writer->set_Stream(MemoryStream::Create()); }), "NotSupportedException");
    EXPECT_EQ(RaisedBy([&] { writer->set_Nodes(nullptr); }), "ArgumentNullException");
    EXPECT_EQ(RaisedBy([&] { writer->EndNode(nullptr); }), "InvalidOperationException");
    writer->WriteInt32(nullptr, 1);
    writer->PrepareNewSession();
    EXPECT_EQ(writer->get_Nodes()->get_Count(), 1);
    writer->Dispose();
    EXPECT_EQ(writer->get_Nodes()->get_Count(), 0);
}

TEST(NodeListDataReader, Nodes)
{
    Initialize();
    using K = EntryType;
    NodeListDataReader* reader = ReaderOf({{"n", K::NodeStart, "3|T"}, {"x", K::Integer, "5"}, {"", K::NodeEnd, ""}, {nullptr, K::NodeStart, "4"}, {"", K::ArrayEnd, ""}, {"", K::NodeEnd, ""}, {nullptr, K::NodeStart, "U"}, {"", K::NodeEnd, ""}, {nullptr, K::NodeStart, ""}, {"", K::NodeEnd, ""}, {nullptr, K::NodeStart, "x|T"}, {"", K::NodeEnd, ""}, {nullptr, K::NodeStart, " -6"}, {"", K::NodeEnd, ""}});
    struct Expected
    {
        int32_t id;
        Class* type;
    };
    const Expected expected[] = {{3, ClassOf<Outer>()}, {4, nullptr}, {-1, ClassOf<Loose>()}, {-1, nullptr}, {-1, ClassOf<Outer>()}, {-6, nullptr}};
    for (const Expected& e : expected)
    {
        Class* type = ClassOf<Guid>();
        ASSERT_TRUE(reader->EnterNode(type));
        EXPECT_EQ(reader->get_CurrentNodeId(), e.id);
        EXPECT_EQ(type, e.type);
        EXPECT_TRUE(reader->ExitNode());
    }
    // The stray array end inside the second node, and the id before "|" that is no number.
    EXPECT_EQ(ErrorsLogged(), 2);
    EXPECT_EQ(reader->PeekEntry(), K::StreamEnd);
    EXPECT_EQ(reader->PeekEntry(), K::StreamEnd);
    // A new session reads the same list from its start.
    reader->PrepareNewSession();
    String* name = nullptr;
    EXPECT_EQ(reader->PeekEntry(name), K::NodeStart);
    EXPECT_EQ(U(name), "n");
}

TEST(NodeListDataReader, ValuesAndArrays)
{
    Initialize();
    using K = EntryType;
    NodeListDataReader* reader = ReaderOf({{"", K::ArrayStart, "2"},
                                           {nullptr, K::Integer, "1"},
                                           {nullptr, K::Integer, "2"},
                                           {"", K::ArrayEnd, ""},
                                           {nullptr, K::String, "ab"},
                                           {nullptr, K::String, "ab"},
                                           {nullptr, K::Guid, "00000000000000000000000000000000"},
                                           {nullptr, K::Integer, "7"},
                                           {nullptr, K::Boolean, "true"},
                                           {nullptr, K::Integer, "40000"},
                                           {nullptr, K::FloatingPoint, "1.5"},
                                           {nullptr, K::Integer, "x1"},
                                           {nullptr, K::ExternalReferenceByIndex, "2"},
                                           {"", K::ArrayStart, "5"},
                                           {"", K::ArrayEnd, ""}});
    int64_t length = 0;
    ASSERT_TRUE(reader->EnterArray(length));
    EXPECT_EQ(length, 2);
    int32_t v = 0;
    EXPECT_TRUE(reader->ReadInt32(v));
    EXPECT_TRUE(reader->ExitArray());
    char16_t c = 0;
    EXPECT_FALSE(reader->ReadChar(c));
    EXPECT_EQ(Logged().size(), 1u); // the warning
    String* s = nullptr;
    EXPECT_TRUE(reader->ReadString(s));
    EXPECT_EQ(U(s), "ab");
    Guid g;
    EXPECT_FALSE(reader->ReadGuid(g));
    // A boolean read consumes the integer record; an integer read skips the boolean record.
    bool b = true;
    EXPECT_FALSE(reader->ReadBoolean(b));
    EXPECT_FALSE(reader->ReadInt32(v));
    int16_t narrow = 1;
    EXPECT_FALSE(reader->ReadInt16(narrow));
    EXPECT_EQ(narrow, 0);
    double d = 0;
    EXPECT_TRUE(reader->ReadDouble(d));
    EXPECT_EQ(d, 1.5);
    EXPECT_FALSE(reader->ReadInt32(v));
    EXPECT_EQ(ErrorsLogged(), 1);
    EXPECT_TRUE(reader->ReadExternalReferenceByIndex(v));
    EXPECT_EQ(v, 2);
    // A length beyond the records left: logged, 0.
    EXPECT_FALSE(reader->EnterArray(length));
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(reader->ExitArray());
    EXPECT_EQ(ErrorsLogged(), 2);
    EXPECT_EQ(reader->PeekEntry(), K::StreamEnd);

    // A length that is no number: logged, length 0, the array still entered.
    NodeListDataReader* bad = ReaderOf({{"", K::ArrayStart, "2x"}, {"", K::NodeEnd, ""}, {"", K::ArrayEnd, ""}});
    length = -1;
    EXPECT_TRUE(bad->EnterArray(length));
    EXPECT_EQ(length, 0);
    // A node end met on the way to the array's end is logged and dropped.
    EXPECT_TRUE(bad->ExitArray());
    EXPECT_EQ(ErrorsLogged(), 2); // a new reader's logger starts empty
    EXPECT_EQ(bad->get_NodeDepth(), 0);
}

// A reference read that fails, on a record of another kind or on text that is no number, hands
// its caller 0 whatever the id held before; only the text is logged.
TEST(NodeListDataReader, AFailedReferenceReadGivesZero)
{
    Initialize();
    using K = EntryType;
    NodeListDataReader* reader = ReaderOf({{nullptr, K::Integer, "7"},
                                           {nullptr, K::String, "8"},
                                           {nullptr, K::InternalReference, "x"},
                                           {nullptr, K::ExternalReferenceByIndex, "y"}});
    using Read = bool (NodeListDataReader::*)(int32_t&);
    const Read reads[] = {&NodeListDataReader::ReadInternalReference, &NodeListDataReader::ReadExternalReferenceByIndex,
                          &NodeListDataReader::ReadInternalReference, &NodeListDataReader::ReadExternalReferenceByIndex};
    for (size_t i = 0; i < std::size(reads); ++i)
    {
        int32_t id = 5;
        EXPECT_FALSE((reader->*reads[i])(id)) << i;
        EXPECT_EQ(id, 0) << i;
    }
    EXPECT_EQ(ErrorsLogged(), 2);
    EXPECT_EQ(reader->PeekEntry(), K::StreamEnd);
}

TEST(NodeListDataFormat, WhatTheWriterWritesReadsBack)
{
    Initialize();
    NodeList* nodes = NodesWritten([](NodeListDataWriter* w) {
        w->BeginReferenceNode(S("r"), ClassOf<Outer>(), 1);
        w->WriteSingle(S("f"), 0.3f);
        auto* ints = ArrayOf<int32_t>::New(2);
        ints->Elements()[0] = -5;
        ints->Elements()[1] = 6;
        w->WritePrimitiveArray(ints);
        w->WriteGuid(S("g"), Guid::Parse(S("00112233-4455-6677-8899-aabbccddeeff")));
        w->EndNode(S("r"));
    });
    NodeListDataReader* reader = NodeListDataReader::Create(RecordingContext());
    reader->get_Context()->set_Binder(New<LetterBinder>());
    reader->set_Nodes(nodes);
    Class* type = nullptr;
    ASSERT_TRUE(reader->EnterNode(type));
    EXPECT_EQ(type, ClassOf<Outer>());
    float f = 0;
    EXPECT_TRUE(reader->ReadSingle(f));
    EXPECT_EQ(f, 0.3f);
    ArrayOf<int32_t>* ints = nullptr;
    ASSERT_TRUE(reader->ReadPrimitiveArray(ints));
    EXPECT_EQ(ints->Elements()[0], -5);
    Guid g;
    EXPECT_TRUE(reader->ReadGuid(g));
    EXPECT_EQ(U(g.ToString()), "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_TRUE(reader->ExitNode());
    EXPECT_EQ(ErrorsLogged(), 0);
}
