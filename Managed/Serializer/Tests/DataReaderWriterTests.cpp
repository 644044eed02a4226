#include <gtest/gtest.h>
#include "Managed/Serializer/Tests/DataFormatFixtures.h"

using namespace sertest;
using B = std::vector<uint8_t>;

TEST(DataReaderWriter, NodeStack)
{
    Initialize();
    BinaryDataReader* reader = BinaryDataReader::Create();
    EXPECT_EQ(reader->get_NodeDepth(), 0);
    EXPECT_FALSE(reader->get_IsInArrayNode());
    EXPECT_EQ(reader->get_CurrentNodeName(), nullptr);
    EXPECT_EQ(reader->get_CurrentNodeId(), -1);

    // 33 pushes double the capacity and keep every record in order.
    for (int32_t i = 0; i < 33; ++i)
        reader->PushNode(nullptr, i, nullptr);
    EXPECT_EQ(reader->NodeCapacity(), 64);
    for (int32_t i = 32; i >= 0; --i)
    {
        EXPECT_EQ(reader->get_CurrentNodeId(), i);
        reader->PopNode(nullptr);
    }

    // An array inside a node takes the node's name and id; inside an array it has none.
    reader->PushNode(S("items"), 5, ClassOf<Outer>());
    reader->PushArray();
    EXPECT_TRUE(reader->get_IsInArrayNode());
    EXPECT_EQ(U(reader->get_CurrentNodeName()), "items");
    EXPECT_EQ(reader->get_CurrentNodeId(), 5);
    EXPECT_EQ(reader->CurrentNode().Type(), ClassOf<Outer>());
    reader->PushArray();
    EXPECT_EQ(reader->get_CurrentNodeName(), nullptr);
    EXPECT_EQ(reader->get_CurrentNodeId(), -1);
    reader->PopNode(nullptr); // an array record goes without complaint
    reader->PopArray();
    EXPECT_EQ(RaisedBy([&] { reader->PopArray(); }), "InvalidOperationException");
    EXPECT_EQ(reader->get_NodeDepth(), 1);
    reader->PopNode(S("another name"));
    EXPECT_EQ(RaisedBy([&] { reader->PopNode(nullptr); }), "InvalidOperationException");
    EXPECT_EQ(RaisedBy([&] { reader->PopArray(); }), "InvalidOperationException");
}

TEST(DataReaderWriter, StreamsAndContexts)
{
    Initialize();
    auto* bytes = ArrayOf<uint8_t>::New(4);
    MemoryStream* readOnly = MemoryStream::Create(bytes, false);
    MemoryStream* closed = MemoryStream::Create();
    closed->Dispose();
    BinaryDataReader* reader = BinaryDataReader::Create();
    BinaryDataWriter* writer = BinaryDataWriter::Create();
    EXPECT_EQ(RaisedBy([&] { reader->set_Stream(nullptr); }), "ArgumentNullException");
    EXPECT_EQ(RaisedBy([&] { reader->set_Stream(closed); }), "ArgumentException");
    EXPECT_EQ(RaisedBy([&] { writer->set_Stream(nullptr); }), "ArgumentNullException");
    EXPECT_EQ(RaisedBy([&] { writer->set_Stream(readOnly); }), "ArgumentException");
    EXPECT_EQ(writer->get_Stream(), nullptr);
    reader->set_Stream(readOnly);
    EXPECT_EQ(reader->get_Stream(), readOnly);

    DeserializationContext* made = reader->get_Context();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(reader->get_Context(), made);
    SerializationContext* writing = writer->get_Context();
    EXPECT_EQ(writer->get_Context(), writing);
    // The binder lives in the context.
    auto* binder = New<LetterBinder>();
    writer->set_Binder(binder);
    EXPECT_EQ(writing->get_Binder(), binder);
    EXPECT_EQ(writer->get_Binder(), binder);
}

namespace
{
vexrt::Object* s_ReadValue;
int s_ReadCalls;
// Reads the node's content as the one formatter of the test would: an int32 member.
bool ReadOuter(IDataReader* reader, Class* type, vexrt::Object*& value)
{
    ++s_ReadCalls;
    int32_t member = 0;
    reader->ReadInt32(member);
    value = type == ClassOf<Outer>() && member == 42 ? s_ReadValue : nullptr;
    return value != nullptr;
}
} // namespace

TEST(DataReaderWriter, SkipEntry)
{
    Initialize();
    // A reference node "n" of type "T" with id 3 holding one int32 and a stray array end, then a
    // boolean.
    const B typed = {0x01, 1, 1, 0, 0, 0, 0x6E, 0, 0x2F, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0x54, 0, 3, 0, 0, 0,
                     0x17, 1, 1, 0, 0, 0, 0x76, 0, 42, 0, 0, 0, 0x05, 0x2C, 1};
    // The same with a type the binder does not know ("Z"), holding an array and a stray node end.
    const B untyped = {0x02, 0x2F, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0x5A, 0, 3, 0, 0, 0, 0x06, 2, 0, 0, 0, 0, 0, 0, 0,
                       0x18, 1, 0, 0, 0, 0x05, 0x2C, 0, 0x07, 0x07, 0x05, 0x2C, 1};

    s_ReadValue = New<Outer>();
    ScopedTestHook<bool(IDataReader*, Class*, vexrt::Object*&)> hook(gReadNodeValueHook, &ReadOuter);
    for (const B* data : {&typed, &untyped})
    {
        s_ReadCalls = 0;
        BinaryDataReader* reader = ReaderOver(*data);
        reader->get_Context()->set_Binder(New<LetterBinder>());
        reader->SkipEntry();
        EXPECT_EQ(reader->get_NodeDepth(), 0);
        EXPECT_EQ(reader->PeekEntry(), EntryType::Boolean);
        bool flag = false;
        EXPECT_TRUE(reader->ReadBoolean(flag));
        EXPECT_TRUE(flag);
        EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd);
        if (data == &typed)
        {
            EXPECT_EQ(s_ReadCalls, 1);
            EXPECT_EQ(reader->get_Context()->GetInternalReference(3), s_ReadValue);
        }
        else
        {
            EXPECT_EQ(s_ReadCalls, 0);
            EXPECT_EQ(reader->get_Context()->GetInternalReference(3), nullptr);
        }
    }

    // Id 0 is an id like any other: the value read is registered under it.
    B typedAtZero = typed;
    typedAtZero[20] = 0;
    BinaryDataReader* atZero = ReaderOver(typedAtZero);
    atZero->get_Context()->set_Binder(New<LetterBinder>());
    atZero->SkipEntry();
    EXPECT_EQ(atZero->get_Context()->GetInternalReference(0), s_ReadValue);

    // An error while the content is read passes to the caller once the node is exited.
    ScopedTestHook<bool(IDataReader*, Class*, vexrt::Object*&)> raising(
        gReadNodeValueHook, [](IDataReader*, Class*, vexrt::Object*&) -> bool { Raise<FormatException>("bad member"); });
    BinaryDataReader* failing = ReaderOver(typed);
    failing->get_Context()->set_Binder(New<LetterBinder>());
    EXPECT_EQ(RaisedBy([&] { failing->SkipEntry(); }), "FormatException");
    EXPECT_EQ(failing->get_NodeDepth(), 0);
    EXPECT_EQ(failing->PeekEntry(), EntryType::Boolean);

    // An end belongs to the caller: nothing is consumed.
    BinaryDataReader* ends = ReaderOver({0x05, 0x07});
    ends->SkipEntry();
    EXPECT_EQ(ends->PeekEntry(), EntryType::NodeEnd);
    EXPECT_EQ(ends->Position(), 1);
}
