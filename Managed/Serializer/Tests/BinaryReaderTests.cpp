#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include "Managed/Serializer/Core/MemberwiseFormatter.h"
#include "Managed/Serializer/Tests/DataFormatFixtures.h"

using namespace sertest;
using B = std::vector<uint8_t>;

namespace
{
// A skipped node of a type the binder knows is read by that type's formatter, which must be compiled.
Class* (*const kCompiled[])() = {&ClassOf<MemberwiseFormatter<Outer*>>, &ClassOf<MemberwiseFormatter<Loose*>>};

B Int64Entry(int64_t v)
{
    B b = {0x1C};
    for (int i = 0; i < 8; ++i)
        b.push_back(uint8_t(uint64_t(v) >> (8 * i)));
    return b;
}
B UInt64Entry(uint64_t v)
{
    B b = {0x1E};
    for (int i = 0; i < 8; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
    return b;
}
// One of the integer reads, widened for a table of cases.
template <class T, bool (BinaryDataReader::*Read)(T&)>
bool ReadAs(BinaryDataReader* reader, int64_t& value)
{
    T read = 0;
    bool ok = (reader->*Read)(read);
    value = int64_t(read);
    return ok;
}
// Claims more bytes than a signed 32-bit length holds; has none to give.
#define VX_MEMBERS_HugeStream(F, S, M, X)
class HugeStream : public Stream
{
public:
    VX_CLASS(HugeStream, Stream, "Tests.Formats", "HugeStream", "Tests.dll", TypeAttr::Public)
    bool get_CanRead() override { return true; }
    bool get_CanSeek() override { return true; }
    bool get_CanWrite() override { return false; }
    int64_t get_Length() override { return int64_t(1) << 32; }
    int64_t get_Position() override { return 0; }
    void set_Position(int64_t) override {}
    int32_t Read(ArrayOf<uint8_t>*, int32_t, int32_t) override { return 0; }
    void Write(ArrayOf<uint8_t>*, int32_t, int32_t) override {}
    int64_t Seek(int64_t, SeekOrigin) override { return 0; }
    void SetLength(int64_t) override {}
    void Flush() override {}
};
} // namespace

TEST(BinaryDataReader, PeekAndRead)
{
    Initialize();
    BinaryDataReader* reader = ReaderOver({0x17, 1, 1, 0, 0, 0, 0x61, 0, 1, 0, 0, 0});
    String* name = nullptr;
    EXPECT_EQ(reader->PeekEntry(name), EntryType::Integer);
    EXPECT_EQ(U(name), "a");
    EXPECT_EQ(reader->PeekEntry(name), EntryType::Integer); // a peek consumes nothing
    int32_t value = 0;
    EXPECT_TRUE(reader->ReadInt32(value));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(reader->PeekEntry(name), EntryType::StreamEnd);
    EXPECT_EQ(name, nullptr);

    BinaryDataReader* empty = ReaderOver({});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(empty->PeekEntry(), EntryType::StreamEnd);
}

// A save is untrusted: codes that cannot stand as an entry are reported and passed over, never
// raised, unless the error policy asks for an abort.
TEST(BinaryDataReader, InvalidCodesAreReportedAndPassed)
{
    Initialize();
    for (uint8_t code : {uint8_t(0), uint8_t(47), uint8_t(48), uint8_t(52), uint8_t(255)})
    {
        BinaryDataReader* reader = ReaderOver({code, 0x2C, 1});
        EXPECT_EQ(RaisedBy([&] { EXPECT_EQ(reader->PeekEntry(), EntryType::Invalid); }), "") << int(code);
        EXPECT_EQ(ErrorsLogged(), 1) << int(code);
        EXPECT_EQ(reader->PeekEntry(), EntryType::Invalid); // the peek stays
        EXPECT_EQ(ErrorsLogged(), 1);
        bool flag = true;
        EXPECT_FALSE(reader->ReadBoolean(flag)); // skips the invalid entry
        EXPECT_TRUE(reader->ReadBoolean(flag));
        EXPECT_TRUE(flag);

        BinaryDataReader* strict = ReaderOver({code}, ErrorHandlingPolicy::ThrowOnErrors);
        EXPECT_EQ(RaisedBy([&] { strict->PeekEntry(); }), "SerializationAbortException") << int(code);
        EXPECT_EQ(strict->PeekEntry(), EntryType::Invalid);
    }
}

TEST(BinaryDataReader, IntegerConversions)
{
    Initialize();
    struct Case
    {
        const char* what;
        B data;
        bool (*read)(BinaryDataReader*, int64_t&);
        bool ok;
        int64_t value;
    };
    auto i32 = &ReadAs<int32_t, &BinaryDataReader::ReadInt32>;
    auto i8 = &ReadAs<int8_t, &BinaryDataReader::ReadSByte>;
    auto u8 = &ReadAs<uint8_t, &BinaryDataReader::ReadByte>;
    auto u16 = &ReadAs<uint16_t, &BinaryDataReader::ReadUInt16>;
    auto i64 = &ReadAs<int64_t, &BinaryDataReader::ReadInt64>;
    auto u64 = &ReadAs<uint64_t, &BinaryDataReader::ReadUInt64>;
    const Case cases[] = {
        {"int32 of int64 2^31", Int64Entry(2147483648LL), i32, false, 0},
        {"int32 of int64 -2^31-1", Int64Entry(-2147483649LL), i32, false, 0},
        {"int32 of int64 -2^31", Int64Entry(-2147483648LL), i32, true, -2147483648LL},
        {"int32 of uint32 7", {0x1A, 7, 0, 0, 0}, i32, true, 7},
        {"sbyte of sbyte -1", {0x10, 0xFF}, i8, true, -1},
        {"byte of sbyte -1", {0x10, 0xFF}, u8, false, 0},
        {"int64 of sbyte -1", {0x10, 0xFF}, i64, true, -1},
        {"uint16 of int32 65536", {0x18, 0, 0, 1, 0}, u16, false, 0},
        {"uint16 of byte 200", {0x12, 200}, u16, true, 200},
        {"uint64 of int32 -5", {0x18, 0xFB, 0xFF, 0xFF, 0xFF}, u64, false, 0},
        {"uint64 of uint64 2^63", UInt64Entry(1ull << 63), u64, true, int64_t(1ull << 63)},
        {"int64 of uint64 2^63", UInt64Entry(1ull << 63), i64, false, 0},
        {"int32 of int16 missing a byte", {0x14, 0x01}, i32, false, 0},
    };
    // After a first entry the data is in the buffer, where unnamed values of their own width are
    // taken directly: one cut by a byte fails there too.
    B afterFlag = {0x2C, 1, 0x18, 1, 0, 0};
    BinaryDataReader* cut = ReaderOver(afterFlag);
    bool flag = false;
    EXPECT_TRUE(cut->ReadBoolean(flag));
    int32_t narrow = 99;
    EXPECT_FALSE(cut->ReadInt32(narrow));
    EXPECT_EQ(narrow, 0);
    EXPECT_EQ(cut->PeekEntry(), EntryType::StreamEnd);
    afterFlag = {0x2C, 1, 0x1C, 1, 0, 0, 0, 0, 0, 0};
    cut = ReaderOver(afterFlag);
    EXPECT_TRUE(cut->ReadBoolean(flag));
    int64_t wide = 99;
    EXPECT_FALSE(cut->ReadInt64(wide));
    EXPECT_EQ(wide, 0);

    for (const Case& c : cases)
    {
        BinaryDataReader* reader = ReaderOver(c.data);
        int64_t value = 99;
        EXPECT_EQ(c.read(reader, value), c.ok) << c.what;
        EXPECT_EQ(value, c.value) << c.what;
        EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd) << c.what;
    }
}

TEST(BinaryDataReader, OtherValues)
{
    Initialize();
    bool flag = true;
    EXPECT_TRUE(ReaderOver({0x2C, 2})->ReadBoolean(flag));
    EXPECT_FALSE(flag);

    char16_t c = 0;
    EXPECT_TRUE(ReaderOver({0x28, 0, 2, 0, 0, 0, 'x', 'y'})->ReadChar(c));
    EXPECT_EQ(c, u'x');
    c = 7;
    EXPECT_FALSE(ReaderOver({0x28, 1, 0, 0, 0, 0})->ReadChar(c));
    EXPECT_EQ(c, 0);

    float f = 0;
    EXPECT_TRUE(ReaderOver({0x22, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F})->ReadSingle(f)); // double 1.5
    EXPECT_EQ(f, 1.5f);
    double d = 0;
    EXPECT_TRUE(ReaderOver({0x20, 0, 0, 0xC0, 0x3F})->ReadDouble(d)); // float 1.5
    EXPECT_EQ(d, 1.5);
    EXPECT_TRUE(ReaderOver({0x18, 0xFE, 0xFF, 0xFF, 0xFF})->ReadDouble(d)); // int32 -2
    EXPECT_EQ(d, -2.0);
    EXPECT_TRUE(ReaderOver({0x24, 0, 0, 2, 0x80, 0, 0, 0, 0, 123, 0, 0, 0, 0, 0, 0, 0})->ReadDouble(d)); // decimal -1.23
    EXPECT_DOUBLE_EQ(d, -1.23);
    Decimal m = Decimal::One();
    EXPECT_TRUE(ReaderOver({0x18, 0xFE, 0xFF, 0xFF, 0xFF})->ReadDecimal(m)); // int32 -2
    EXPECT_EQ(m, Decimal::Create(2, 0, 0, true, 0));
    EXPECT_TRUE(ReaderOver({0x22, 0, 0, 0, 0, 0, 0, 0xF8, 0x7F})->ReadDecimal(m)); // double NaN
    EXPECT_EQ(m, Decimal::Zero());
    EXPECT_TRUE(ReaderOver({0x22, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F})->ReadDecimal(m));
    EXPECT_EQ(m, Decimal::Create(15, 0, 0, false, 1));

    // A value of another kind than asked is skipped whole; the next read is in step.
    BinaryDataReader* reader = ReaderOver({0x28, 1, 1, 0, 0, 0, 'q', 0, 0x18, 9, 0, 0, 0});
    int32_t i = 5;
    EXPECT_FALSE(reader->ReadInt32(i));
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(reader->ReadNull());
    EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd);

    reader = ReaderOver({0x28, 1, 1, 0, 0, 0, 'q', 0, 0x18, 9, 0, 0, 0});
    String* s = nullptr;
    EXPECT_TRUE(reader->ReadString(s));
    EXPECT_EQ(U(s), "q");
    EXPECT_TRUE(reader->ReadInt32(i));
    EXPECT_EQ(i, 9);

    Guid g;
    const B guid = {0x2A, 0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_TRUE(ReaderOver(guid)->ReadGuid(g));
    EXPECT_EQ(U(g.ToString()), "00112233-4455-6677-8899-aabbccddeeff");
    int32_t id = 0;
    EXPECT_FALSE(ReaderOver(guid)->ReadInternalReference(id));
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(ReaderOver({0x33, 1, 2, 0, 0, 0, 'i', 0, 'd', 0})->ReadExternalReferenceByString(s));
    EXPECT_EQ(U(s), "id");
    EXPECT_TRUE(ReaderOver({0x0C, 4, 0, 0, 0})->ReadExternalReferenceByIndex(id));
    EXPECT_EQ(id, 4);
    EXPECT_TRUE(ReaderOver({0x2D, 1, 1, 0, 0, 0, 'x', 0})->ReadNull());

    ArrayOf<int16_t>* shorts = nullptr;
    EXPECT_TRUE(ReaderOver({0x08, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0xFF, 0xFF})->ReadPrimitiveArray(shorts));
    ASSERT_NE(shorts, nullptr);
    EXPECT_EQ(shorts->Length(), 2u);
    EXPECT_EQ(shorts->Elements()[1], -1);
    ArrayOf<int32_t>* wrongSize = nullptr;
    EXPECT_FALSE(ReaderOver({0x08, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0xFF, 0xFF})->ReadPrimitiveArray(wrongSize));
}

// A decimal image carries its scale in the third byte of its flags; the format defines 0 to 28.
TEST(BinaryDataReader, DecimalsOfAScaleBeyond28AreRefused)
{
    Initialize();
    const struct
    {
        uint8_t scale;
        bool accepted;
    } cases[] = {{0, true}, {28, true}, {29, false}, {39, false}, {255, false}};
    for (const auto& c : cases)
    {
        // An unnamed decimal 1 at the scale: flags, then the high, low and middle words.
        const B image = {0x24, 0, 0, c.scale, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
        BinaryDataReader* reader = ReaderOver(image);
        Decimal m = Decimal::One();
        EXPECT_EQ(reader->ReadDecimal(m), c.accepted) << int(c.scale);
        EXPECT_EQ(m, c.accepted ? Decimal::Create(1, 0, 0, false, c.scale) : Decimal::Zero()) << int(c.scale);
        const std::string refusal = "error The decimal at byte 1 has the scale " + std::to_string(c.scale);
        EXPECT_EQ(std::count_if(Logged().begin(), Logged().end(), [&](const std::string& l) { return l.rfind(refusal, 0) == 0; }),
                  c.accepted ? 0 : 1)
            << int(c.scale);
        EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd) << int(c.scale);
        // The same image as the second element of a decimal array refuses the array.
        B array = {0x08, 2, 0, 0, 0, 16, 0, 0, 0};
        array.insert(array.end(), image.begin() + 1, image.end());
        array.insert(array.end(), image.begin() + 1, image.end());
        array[9 + 2] = 0; // the first element at scale 0
        ArrayOf<Decimal>* decimals = nullptr;
        EXPECT_EQ(ReaderOver(array)->ReadPrimitiveArray(decimals), c.accepted) << int(c.scale);
        EXPECT_EQ(decimals != nullptr, c.accepted) << int(c.scale);
    }
}

// Skipping passes exactly the entry: the next peek lands on the boolean after it.
TEST(BinaryDataReader, SkipPassesWholeEntries)
{
    Initialize();
    struct Case
    {
        const char* what;
        B entry;
    };
    const Case cases[] = {
        {"unnamed decimal", {0x24, 0, 0, 2, 0x80, 0, 0, 0, 0, 123, 0, 0, 0, 0, 0, 0, 0}},
        {"named guid", {0x29, 1, 1, 0, 0, 0, 'g', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"one-byte string", {0x28, 0, 3, 0, 0, 0, 'a', 'b', 'c'}},
        {"primitive array", {0x08, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 2, 0, 3, 0}},
        {"array of arrays", {0x06, 1, 0, 0, 0, 0, 0, 0, 0, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0x07, 0x07}},
        {"stream end code", {0x31}},
    };
    for (const Case& c : cases)
    {
        B data = c.entry;
        data.push_back(0x2C);
        data.push_back(1);
        BinaryDataReader* reader = ReaderOver(data);
        reader->SkipEntry();
        // Skipping peeks the next entry: its code is read too.
        EXPECT_EQ(reader->Position(), int32_t(c.entry.size()) + 1) << c.what;
        EXPECT_EQ(reader->PeekEntry(), EntryType::Boolean) << c.what;
    }
}

// A small value's members are read as one run only when the whole run is there: a run cut by
// a byte takes nothing, and the reads that follow fail where the data ends.
TEST(BinaryDataReader, RunsOfValuesReadWholeOrNotAtAll)
{
    Initialize();
    // A boolean first, so that the data is in the buffer; then unnamed floats 1.5 and -2.5.
    const B run = {0x2C, 1, 0x20, 0, 0, 0xC0, 0x3F, 0x20, 0, 0, 0x20, 0xC0};
    float x = 0, y = 0;
    bool flag = false;
    BinaryDataReader* whole = ReaderOver(run);
    EXPECT_TRUE(whole->ReadBoolean(flag));
    EXPECT_TRUE(BinaryDataReader::TryReadExactRun(whole, x, y));
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(y, -2.5f);
    EXPECT_EQ(whole->PeekEntry(), EntryType::StreamEnd);

    BinaryDataReader* cut = ReaderOver(B(run.begin(), run.end() - 1));
    EXPECT_TRUE(cut->ReadBoolean(flag));
    EXPECT_FALSE(BinaryDataReader::TryReadExactRun(cut, x, y));
    EXPECT_EQ(cut->Position(), 2);
    EXPECT_TRUE(cut->ReadSingle(x));
    EXPECT_FALSE(cut->ReadSingle(y));
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(cut->PeekEntry(), EntryType::StreamEnd);
}

// Every fixed-size code, named (odd) and unnamed (even), with the payload width of the format's
// table: skipping it lands on the boolean after it.
TEST(BinaryDataReader, SkipPassesEveryFixedSizeEntry)
{
    Initialize();
    const struct
    {
        uint8_t first, last;
        int width;
    } ranges[] = {{9, 12, 4}, {13, 14, 16}, {15, 18, 1}, {19, 22, 2}, {23, 26, 4}, {27, 30, 8}, {31, 32, 4}, {33, 34, 8}, {35, 36, 16}, {37, 38, 2}, {41, 42, 16}, {43, 44, 1}, {45, 46, 0}};
    for (const auto& range : ranges)
        for (int code = range.first; code <= range.last; ++code)
        {
            B data = {uint8_t(code)};
            if (code % 2 == 1)
                data.insert(data.end(), {1, 1, 0, 0, 0, 'k', 0});
            data.insert(data.end(), size_t(range.width), 0xAB);
            const size_t entry = data.size();
            data.insert(data.end(), {0x2C, 1});
            BinaryDataReader* reader = ReaderOver(data);
            reader->SkipEntry();
            EXPECT_EQ(reader->Position(), int32_t(entry) + 1) << code;
            EXPECT_EQ(reader->PeekEntry(), EntryType::Boolean) << code;
        }
}

TEST(BinaryDataReader, NodesAndArrays)
{
    Initialize();
    // A named struct node whose type id was never defined: reported, opened without a type.
    BinaryDataReader* reader = ReaderOver({0x03, 1, 1, 0, 0, 0, 'n', 0, 0x30, 9, 0, 0, 0, 0x05});
    Class* type = ClassOf<Outer>();
    EXPECT_TRUE(reader->EnterNode(type));
    EXPECT_EQ(type, nullptr);
    EXPECT_EQ(ErrorsLogged(), 1);
    EXPECT_EQ(U(reader->get_CurrentNodeName()), "n");
    EXPECT_TRUE(reader->ExitNode());
    EXPECT_EQ(reader->get_NodeDepth(), 0);

    // Types by name then by id; a second definition of the id keeps the first binding.
    reader = ReaderOver({0x04, 0x2F, 0, 0, 0, 0, 1, 1, 0, 0, 0, 'T', 0, 0x05, 0x04, 0x2F, 0, 0, 0, 0, 1, 1, 0, 0, 0, 'U', 0, 0x05,
                         0x04, 0x30, 0, 0, 0, 0, 0x05});
    reader->get_Context()->set_Binder(New<LetterBinder>());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(reader->EnterNode(type)) << i;
        EXPECT_EQ(type, ClassOf<Outer>()) << i;
        EXPECT_TRUE(reader->ExitNode()) << i;
    }
    EXPECT_EQ(ErrorsLogged(), 1);

    // A reference node's id, and ExitNode at the end of the data.
    reader = ReaderOver({0x02, 0x2E, 4, 0, 0, 0, 0x18, 1, 0, 0, 0});
    EXPECT_TRUE(reader->EnterNode(type));
    EXPECT_EQ(reader->get_CurrentNodeId(), 4);
    EXPECT_FALSE(reader->ExitNode());
    EXPECT_EQ(reader->get_NodeDepth(), 1);

    // A reference node cut inside its id opens nothing.
    reader = ReaderOver({0x02, 0x2E, 4, 0});
    EXPECT_FALSE(reader->EnterNode(type));
    EXPECT_EQ(reader->get_NodeDepth(), 0);

    int64_t length = 7;
    reader = ReaderOver({0x06, 2, 0, 0, 0, 0, 0, 0, 0, 0x18, 1, 0, 0, 0, 0x05, 0x18, 2, 0, 0, 0, 0x07});
    EXPECT_TRUE(reader->EnterArray(length));
    EXPECT_EQ(length, 2);
    EXPECT_TRUE(reader->ExitArray()); // the elements and a stray node end are passed
    EXPECT_EQ(ErrorsLogged(), 1);
    EXPECT_EQ(reader->get_NodeDepth(), 0);

    // Negative, and more elements than there are bytes left: reported, 0, false, array open.
    for (int64_t bad : {int64_t(-1), int64_t(1) << 40, int64_t(3)})
    {
        B data = {0x06};
        for (int i = 0; i < 8; ++i)
            data.push_back(uint8_t(uint64_t(bad) >> (8 * i)));
        data.push_back(0x07);
        reader = ReaderOver(data);
        length = 7;
        EXPECT_FALSE(reader->EnterArray(length)) << bad;
        EXPECT_EQ(length, 0) << bad;
        EXPECT_EQ(ErrorsLogged(), 1) << bad;
        EXPECT_TRUE(reader->get_IsInArrayNode()) << bad;
    }
}

// Counts in the data are never trusted: a string or array that claims more bytes than remain
// fails and leaves the reader at the end.
TEST(BinaryDataReader, CountsBeyondTheData)
{
    Initialize();
    struct Case
    {
        const char* what;
        B data;
    };
    const Case cases[] = {
        {"string past the end", {0x28, 1, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}},
        {"negative string count", {0x28, 1, 0xFE, 0xFF, 0xFF, 0xFF, 'a', 0}},
        {"name past the end", {0x27, 0, 9, 0, 0, 0, 'a'}},
        {"primitive array past the end", {0x08, 0xFF, 0xFF, 0xFF, 0x7F, 4, 0, 0, 0, 1, 2, 3, 4}},
        {"negative primitive array", {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        BinaryDataReader* reader = ReaderOver(c.data);
        String* s = nullptr;
        ArrayOf<int32_t>* ints = nullptr;
        bool ok = c.data[0] == 0x08 ? reader->ReadPrimitiveArray(ints) : reader->ReadString(s);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(s, nullptr) << c.what;
        EXPECT_EQ(ints, nullptr) << c.what;
        EXPECT_EQ(reader->Position(), int32_t(c.data.size())) << c.what;
        EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd) << c.what;
    }
}

TEST(BinaryDataReader, NestingIsBounded)
{
    Initialize();
    for (bool arrays : {false, true})
    {
        B data;
        for (int i = 0; i < 5000; ++i)
        {
            if (arrays)
                data.insert(data.end(), {0x06, 1, 0, 0, 0, 0, 0, 0, 0});
            else
                data.insert(data.end(), {0x04, 0x2E});
        }
        BinaryDataReader* reader = ReaderOver(data);
        reader->SkipEntry();
        EXPECT_EQ(ErrorsLogged(), 1) << arrays;
        EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd) << arrays;
        EXPECT_EQ(reader->get_NodeDepth(), arrays ? 0 : IDataReader::kMaxNestingDepth) << arrays;
    }
}

TEST(BinaryDataReader, Buffers)
{
    Initialize();
    // A memory stream is read in place from its position, and within its own length only: the
    // capacity beyond it holds stale bytes.
    MemoryStream* stream = MemoryStream::Create(64);
    B data(10, 0x2E);
    data.insert(data.end(), {0x2C, 1});
    stream->Write(ByteArray(data), 0, int32_t(data.size()));
    stream->Write(ByteArray({0x2C, 0}), 0, 2);
    stream->SetLength(12);
    stream->set_Position(10);
    BinaryDataReader* reader = BinaryDataReader::Create(stream, RecordingContext());
    reader->PrepareNewSession();
    bool flag = false;
    EXPECT_TRUE(reader->ReadBoolean(flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd);
    EXPECT_EQ(stream->get_Position(), 10);
    EXPECT_EQ(U(reader->DumpData()), "Binary data: 2e2e2e2e2e2e2e2e2e2e2c01");

    // A stream over part of an array starts at its origin.
    auto* whole = ByteArray({0x2C, 0, 0x2C, 0, 0x2C, 1, 0x2C, 0});
    reader->set_Stream(MemoryStream::Create(whole, 4, 2, false, true));
    reader->PrepareNewSession();
    EXPECT_TRUE(reader->ReadBoolean(flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd);

    // More than a 32-bit length: reported, and read as no data.
    reader->set_Stream(New<HugeStream>());
    reader->PrepareNewSession();
    Logged().clear();
    EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd);
    EXPECT_EQ(ErrorsLogged(), 1);

    // A stream that does not expose its array is copied: 5 MiB becomes the reusable buffer,
    // 20 MiB gets an array of its own for one run.
    reader = BinaryDataReader::Create();
    for (int32_t mib : {5, 20, 1})
    {
        auto* bytes = ArrayOf<uint8_t>::New(mib << 20);
        std::fill(bytes->Elements(), bytes->Elements() + bytes->Length(), 0x2E);
        reader->set_Stream(MemoryStream::Create(bytes, 0, int32_t(bytes->Length()), false, false));
        reader->PrepareNewSession();
        EXPECT_TRUE(reader->ReadNull());
        EXPECT_EQ(reader->End(), mib << 20);
        EXPECT_EQ(reader->CurrentBuffer()->Length(), mib == 20 ? 20u << 20 : 5u << 20) << mib;
    }
}

// Everything the writer writes reads back as written.
TEST(BinaryDataReader, ReadsWhatTheWriterWrote)
{
    Initialize();
    const Guid guid = Guid::Parse(S("00112233-4455-6677-8899-aabbccddeeff"));
    B bytes = Written([&](BinaryDataWriter* w) {
        w->set_Binder(New<LetterBinder>());
        w->BeginReferenceNode(S("root"), ClassOf<Outer>(), 0);
        w->WriteString(S("name"), NewString(u"h\u00e9llo \u4e16", 7));
        w->WriteDouble(S("d"), 0.1);
        w->WriteSingle(nullptr, -3.25f);
        w->WriteUInt64(nullptr, UINT64_MAX);
        w->WriteDecimal(nullptr, Decimal::Create(5, 0, 0, false, 1));
        w->WriteGuid(S("g"), guid);
        w->BeginArrayNode(2);
        w->WriteChar(nullptr, u'z');
        w->WriteExternalReferenceByGuid(nullptr, guid);
        w->EndArrayNode();
        w->WriteInternalReference(S("self"), 0);
        w->EndNode(S("root"));
    });
    BinaryDataReader* reader = ReaderOver(bytes);
    reader->get_Context()->set_Binder(New<LetterBinder>());
    Class* type = nullptr;
    ASSERT_TRUE(reader->EnterNode(type));
    EXPECT_EQ(type, ClassOf<Outer>());
    EXPECT_EQ(U(reader->get_CurrentNodeName()), "root");
    String* s = nullptr;
    String* name = nullptr;
    EXPECT_EQ(reader->PeekEntry(name), EntryType::String);
    EXPECT_EQ(U(name), "name");
    EXPECT_TRUE(reader->ReadString(s));
    EXPECT_EQ(U(s), "h\xc3\xa9llo \xe4\xb8\x96");
    double d = 0;
    EXPECT_TRUE(reader->ReadDouble(d));
    EXPECT_EQ(d, 0.1);
    float f = 0;
    EXPECT_TRUE(reader->ReadSingle(f));
    EXPECT_EQ(f, -3.25f);
    uint64_t u = 0;
    EXPECT_TRUE(reader->ReadUInt64(u));
    EXPECT_EQ(u, UINT64_MAX);
    Decimal m;
    EXPECT_TRUE(reader->ReadDecimal(m));
    EXPECT_EQ(m, Decimal::Create(5, 0, 0, false, 1));
    Guid g;
    EXPECT_TRUE(reader->ReadGuid(g));
    EXPECT_EQ(g, guid);
    int64_t length = 0;
    EXPECT_TRUE(reader->EnterArray(length));
    EXPECT_EQ(length, 2);
    char16_t c = 0;
    EXPECT_TRUE(reader->ReadChar(c));
    EXPECT_EQ(c, u'z');
    EXPECT_TRUE(reader->ReadExternalReferenceByGuid(g));
    EXPECT_EQ(g, guid);
    EXPECT_TRUE(reader->ExitArray());
    int32_t id = -1;
    EXPECT_TRUE(reader->ReadInternalReference(id));
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(reader->ExitNode());
    EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd);
    EXPECT_EQ(ErrorsLogged(), 0);
}

// Every cut of a valid save reads to its end without reading past it (the sanitizer build
// checks the "past it").
TEST(BinaryDataReader, EveryCutOfAValidFile)
{
    Initialize();
    B bytes = Written([](BinaryDataWriter* w) {
        w->set_Binder(New<LetterBinder>());
        w->BeginReferenceNode(S("root"), ClassOf<Outer>(), 0);
        w->WriteString(S("name"), S("abc"));
        w->WriteInt64(S("i"), -7);
        w->BeginStructNode(nullptr, ClassOf<Outer>());
        w->WritePrimitiveArray(ArrayOf<double>::New(3));
        w->EndNode(nullptr);
        w->BeginArrayNode(1);
        w->WriteDecimal(nullptr, Decimal::One());
        w->EndArrayNode();
        w->WriteExternalReferenceByString(nullptr, S("x"));
        w->EndNode(S("root"));
    });
    for (size_t cut = 0; cut <= bytes.size(); ++cut)
    {
        B data(bytes.begin(), bytes.begin() + cut);
        // The exact size, so that a read past the cut is a read past the array.
        BinaryDataReader* reader = ReaderOver(data);
        reader->get_Context()->set_Binder(New<LetterBinder>());
        int guard = 0;
        while (reader->PeekEntry() != EntryType::StreamEnd && ++guard < 1000)
        {
            reader->SkipEntry();
            if (reader->PeekEntry() == EntryType::NodeEnd || reader->PeekEntry() == EntryType::ArrayEnd)
                reader->MoveToNextEntry();
        }
        EXPECT_LT(guard, 1000) << cut;
        EXPECT_LE(reader->Position(), int32_t(cut)) << cut;
    }
}
