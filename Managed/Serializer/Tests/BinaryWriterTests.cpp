#include <gtest/gtest.h>
#include <algorithm>
#include "Managed/Serializer/Binary/ByteConversion.h"
#include "Managed/Serializer/Tests/DataFormatFixtures.h"

using namespace sertest;
using B = std::vector<uint8_t>;

namespace
{
Guid SampleGuid() { return Guid::Parse(S("00112233-4455-6677-8899-aabbccddeeff")); }
} // namespace

// Each entry worked out by hand from the format's tables: code, name as a string value, payload.
TEST(BinaryDataWriter, EntriesByteForByte)
{
    Initialize();
    struct Case
    {
        const char* what;
        void (*write)(BinaryDataWriter*);
        bool oneByte;
        B bytes;
    };
    const Case cases[] = {
        {"named int32", [](BinaryDataWriter* w) { w->WriteInt32(S("a"), 1); }, false, {0x17, 1, 1, 0, 0, 0, 0x61, 0, 1, 0, 0, 0}},
        {"named int32, one-byte name", [](BinaryDataWriter* w) { w->WriteInt32(S("a"), 1); }, true, {0x17, 0, 1, 0, 0, 0, 0x61, 1, 0, 0, 0}},
        {"unnamed boolean", [](BinaryDataWriter* w) { w->WriteBoolean(nullptr, true); }, false, {0x2C, 1}},
        {"named null", [](BinaryDataWriter* w) { w->WriteNull(S("x")); }, false, {0x2D, 1, 1, 0, 0, 0, 0x78, 0}},
        {"unnamed null", [](BinaryDataWriter* w) { w->WriteNull(nullptr); }, false, {0x2E}},
        {"struct node without type",
         [](BinaryDataWriter* w) {
             w->BeginStructNode(nullptr, nullptr);
             w->EndNode(nullptr);
         },
         false,
         {0x04, 0x2E, 0x05}},
        {"named reference node",
         [](BinaryDataWriter* w) {
             w->BeginReferenceNode(S("n"), nullptr, 7);
             w->EndNode(S("n"));
         },
         false,
         {0x01, 1, 1, 0, 0, 0, 0x6E, 0, 0x2E, 7, 0, 0, 0, 0x05}},
        {"array of three int32",
         [](BinaryDataWriter* w) {
             w->BeginArrayNode(3);
             for (int32_t i = 1; i <= 3; ++i)
                 w->WriteInt32(nullptr, i);
             w->EndArrayNode();
         },
         false,
         {0x06, 3, 0, 0, 0, 0, 0, 0, 0, 0x18, 1, 0, 0, 0, 0x18, 2, 0, 0, 0, 0x18, 3, 0, 0, 0, 0x07}},
        {"empty string", [](BinaryDataWriter* w) { w->WriteString(nullptr, S("")); }, false, {0x28, 1, 0, 0, 0, 0}},
        {"named empty string", [](BinaryDataWriter* w) { w->WriteString(S("s"), S("")); }, false, {0x27, 1, 1, 0, 0, 0, 0x73, 0, 1, 0, 0, 0, 0}},
        {"U+0100 keeps two bytes", [](BinaryDataWriter* w) { w->WriteString(nullptr, NewString(u"\u0100", 1)); }, true, {0x28, 1, 1, 0, 0, 0, 0x00, 0x01}},
        {"one-byte string", [](BinaryDataWriter* w) { w->WriteString(nullptr, NewString(u"\u00E9", 1)); }, true, {0x28, 0, 1, 0, 0, 0, 0xE9}},
        {"sbyte", [](BinaryDataWriter* w) { w->WriteSByte(nullptr, -1); }, false, {0x10, 0xFF}},
        {"byte", [](BinaryDataWriter* w) { w->WriteByte(nullptr, 200); }, false, {0x12, 200}},
        {"int16", [](BinaryDataWriter* w) { w->WriteInt16(nullptr, -2); }, false, {0x14, 0xFE, 0xFF}},
        {"uint16", [](BinaryDataWriter* w) { w->WriteUInt16(nullptr, 0x1234); }, false, {0x16, 0x34, 0x12}},
        {"uint32", [](BinaryDataWriter* w) { w->WriteUInt32(nullptr, 0x89ABCDEF); }, false, {0x1A, 0xEF, 0xCD, 0xAB, 0x89}},
        {"int64", [](BinaryDataWriter* w) { w->WriteInt64(nullptr, -2); }, false, {0x1C, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"uint64", [](BinaryDataWriter* w) { w->WriteUInt64(nullptr, 1ull << 63); }, false, {0x1E, 0, 0, 0, 0, 0, 0, 0, 0x80}},
        {"single 1.5", [](BinaryDataWriter* w) { w->WriteSingle(nullptr, 1.5f); }, false, {0x20, 0, 0, 0xC0, 0x3F}},
        {"double 1.0", [](BinaryDataWriter* w) { w->WriteDouble(nullptr, 1.0); }, false, {0x22, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        // Flags (scale 2, sign), high, low, middle words.
        {"decimal -1.23",
         [](BinaryDataWriter* w) { w->WriteDecimal(nullptr, Decimal::Create(123, 0, 0, true, 2)); },
         false,
         {0x24, 0, 0, 2, 0x80, 0, 0, 0, 0, 123, 0, 0, 0, 0, 0, 0, 0}},
        {"char", [](BinaryDataWriter* w) { w->WriteChar(nullptr, u'A'); }, false, {0x26, 0x41, 0}},
        {"guid",
         [](BinaryDataWriter* w) { w->WriteGuid(nullptr, SampleGuid()); },
         false,
         {0x2A, 0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
        {"external by guid", [](BinaryDataWriter* w) { w->WriteExternalReferenceByGuid(nullptr, SampleGuid()); }, false, {0x0E, 0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
        {"internal reference", [](BinaryDataWriter* w) { w->WriteInternalReference(nullptr, 5); }, false, {0x0A, 5, 0, 0, 0}},
        {"named external by index", [](BinaryDataWriter* w) { w->WriteExternalReferenceByIndex(S("i"), 2); }, false, {0x0B, 1, 1, 0, 0, 0, 0x69, 0, 2, 0, 0, 0}},
        {"external by string", [](BinaryDataWriter* w) { w->WriteExternalReferenceByString(nullptr, S("id")); }, false, {0x33, 1, 2, 0, 0, 0, 0x69, 0, 0x64, 0}},
        {"int16 primitive array",
         [](BinaryDataWriter* w) {
             auto* a = ArrayOf<int16_t>::New(2);
             a->Elements()[0] = 1;
             a->Elements()[1] = -1;
             w->WritePrimitiveArray(a);
         },
         false,
         {0x08, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0xFF, 0xFF}},
        {"byte primitive array",
         [](BinaryDataWriter* w) {
             auto* a = ArrayOf<uint8_t>::New(1);
             a->Elements()[0] = 9;
             w->WritePrimitiveArray(a);
         },
         false,
         {0x08, 1, 0, 0, 0, 1, 0, 0, 0, 9}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Written(c.write, c.oneByte), c.bytes) << c.what;
}

TEST(BinaryDataWriter, TypeNamesOncePerRun)
{
    Initialize();
    MemoryStream* stream = MemoryStream::Create();
    BinaryDataWriter* writer = BinaryDataWriter::Create(stream, nullptr);
    writer->set_Binder(New<LetterBinder>());
    writer->PrepareNewSession();
    writer->BeginStructNode(nullptr, ClassOf<Outer>());
    writer->EndNode(nullptr);
    writer->BeginStructNode(nullptr, ClassOf<Outer>());
    writer->EndNode(nullptr);
    writer->BeginStructNode(nullptr, ClassOf<Loose>());
    writer->EndNode(nullptr);
    writer->FlushToStream();
    const B firstRun = {0x04, 0x2F, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0x54, 0, 0x05, // "T" by name, id 0
                        0x04, 0x30, 0, 0, 0, 0, 0x05,                         // then by id
                        0x04, 0x2F, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0x55, 0, 0x05};
    EXPECT_EQ(StreamBytes(stream), firstRun);

    MemoryStream* second = MemoryStream::Create();
    writer->set_Stream(second);
    writer->PrepareNewSession();
    writer->BeginStructNode(nullptr, ClassOf<Loose>());
    writer->EndNode(nullptr);
    writer->FlushToStream();
    EXPECT_EQ(StreamBytes(second), (B{0x04, 0x2F, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0x55, 0, 0x05}));
}

TEST(BinaryDataWriter, BufferingAndLargeItems)
{
    Initialize();
    auto text = [](int32_t n) {
        String* s = NewString(n);
        std::fill(s->Chars(), s->Chars() + n, u'\u0101');
        return s;
    };
    struct Case
    {
        const char* what;
        void (*write)(BinaryDataWriter*, String*);
        int32_t characters;
        int64_t inStreamBeforeFlush;
        int32_t buffered;
    };
    auto writeString = [](BinaryDataWriter* w, String* s) { w->WriteString(nullptr, s); };
    // 51197 two-byte characters and their flag and count are 102399 bytes: with the code they
    // fill the buffer exactly. One more goes to the stream after the code is flushed.
    const Case cases[] = {
        {"string that fits", writeString, 51197, 0, 102400},
        {"string too large", writeString, 51198, 1 + 5 + 102396, 0},
        {"int32 array that fits", [](BinaryDataWriter* w, String*) { w->WritePrimitiveArray(ArrayOf<int32_t>::New(25600)); }, 0, 9, 102400},
        {"int32 array too large", [](BinaryDataWriter* w, String*) { w->WritePrimitiveArray(ArrayOf<int32_t>::New(25601)); }, 0, 9 + 102404, 0},
    };
    for (const Case& c : cases)
    {
        MemoryStream* stream = MemoryStream::Create();
        BinaryDataWriter* writer = BinaryDataWriter::Create(stream, nullptr);
        writer->PrepareNewSession();
        c.write(writer, text(c.characters));
        EXPECT_EQ(stream->get_Length(), c.inStreamBeforeFlush) << c.what;
        EXPECT_EQ(writer->BufferedByteCount(), c.buffered) << c.what;
        writer->FlushToStream();
        B bytes = StreamBytes(stream);
        ASSERT_GE(bytes.size(), 10u) << c.what;
        // The entry's head stays in front of its body whichever way the body went.
        EXPECT_EQ(bytes[0], c.characters ? 0x28 : 0x08) << c.what;
        if (c.characters)
        {
            EXPECT_EQ(bytes[1], 1) << c.what;
            EXPECT_EQ(LittleEndianConverter::ToInt32(ByteArray(bytes), 2), c.characters) << c.what;
            EXPECT_EQ(bytes.size(), size_t(6 + 2 * c.characters)) << c.what;
            EXPECT_EQ(bytes.back(), 0x01) << c.what;
        }
    }
}

// Items too large for the buffer reach the stream with their own bytes: a one-byte string keeps
// its form and characters, an array its elements.
TEST(BinaryDataWriter, LargeItemsKeepTheirContent)
{
    Initialize();
    MemoryStream* stream = MemoryStream::Create();
    BinaryDataWriter* writer = BinaryDataWriter::Create(stream, nullptr);
    writer->PreferOneByteStrings = true;
    writer->PrepareNewSession();
    const int32_t characters = 102396; // with flag and count one byte more than the buffer
    String* text = NewString(characters);
    std::fill(text->Chars(), text->Chars() + characters, u'\u00E9');
    writer->WriteString(nullptr, text);
    const int32_t elements = 25601;
    auto* array = ArrayOf<int32_t>::New(elements);
    for (int32_t i = 0; i < elements; ++i)
        array->Elements()[i] = i * 7919;
    writer->WritePrimitiveArray(array);
    writer->FlushToStream();

    const B bytes = StreamBytes(stream);
    auto le32 = [&](size_t at) { return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24; };
    ASSERT_EQ(bytes.size(), size_t(6 + characters + 9 + 4 * elements));
    EXPECT_EQ(bytes[0], 0x28);
    EXPECT_EQ(bytes[1], 0); // one byte per character
    EXPECT_EQ(le32(2), uint32_t(characters));
    EXPECT_TRUE(std::all_of(bytes.begin() + 6, bytes.begin() + 6 + characters, [](uint8_t b) { return b == 0xE9; }));
    const size_t head = 6 + size_t(characters);
    EXPECT_EQ(bytes[head], 0x08);
    EXPECT_EQ(le32(head + 1), uint32_t(elements));
    EXPECT_EQ(le32(head + 5), 4u);
    for (int32_t i = 0; i < elements; i += 1000)
        EXPECT_EQ(le32(head + 9 + 4 * size_t(i)), uint32_t(i * 7919)) << i;
}

TEST(BinaryDataWriter, SmallWritesStayBufferedUntilFlushed)
{
    Initialize();
    MemoryStream* stream = MemoryStream::Create();
    BinaryDataWriter* writer = BinaryDataWriter::Create(stream, nullptr);
    writer->PrepareNewSession();
    for (int i = 0; i < 1000; ++i)
        writer->WriteInt32(S("v"), i);
    EXPECT_EQ(stream->get_Length(), 0);
    writer->Dispose();
    EXPECT_EQ(stream->get_Length(), 1000 * 12);
}

TEST(BinaryDataWriter, RefusedOperationsWriteNothing)
{
    Initialize();
    struct Case
    {
        const char* what;
        void (*write)(BinaryDataWriter*);
        const char* raised;
    };
    const Case cases[] = {
        {"end of node with nothing open", [](BinaryDataWriter* w) { w->EndNode(nullptr); }, "InvalidOperationException"},
        {"end of array inside a node",
         [](BinaryDataWriter* w) {
             w->BeginStructNode(nullptr, nullptr);
             w->EndArrayNode();
         },
         "InvalidOperationException"},
        {"external reference without id", [](BinaryDataWriter* w) { w->WriteExternalReferenceByString(S("n"), nullptr); }, "ArgumentNullException"},
        {"array of strings whole", [](BinaryDataWriter* w) { w->WritePrimitiveArray(ArrayOf<String*>::New(1)); }, "ArgumentException"},
    };
    for (const Case& c : cases)
    {
        MemoryStream* stream = MemoryStream::Create();
        BinaryDataWriter* writer = BinaryDataWriter::Create(stream, nullptr);
        writer->PrepareNewSession();
        EXPECT_EQ(RaisedBy([&] { c.write(writer); }), c.raised) << c.what;
        writer->FlushToStream();
        // Only the struct node start of the second case was written.
        EXPECT_EQ(stream->get_Length(), std::string(c.what) == "end of array inside a node" ? 2 : 0) << c.what;
    }
}

TEST(BinaryDataWriter, DumpShowsTheDataSoFar)
{
    Initialize();
    MemoryStream* stream = MemoryStream::Create();
    BinaryDataWriter* writer = BinaryDataWriter::Create(stream, nullptr);
    writer->PrepareNewSession();
    writer->WriteBoolean(nullptr, true);
    writer->WriteByte(nullptr, 0xAB);
    EXPECT_EQ(U(writer->DumpData()), "Binary data: 2c0112ab");
    EXPECT_EQ(stream->get_Position(), 4);
}
