#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
// Sample{0x01020304, 1.0f, {AA BB CC}, "hi"}, laid out by hand: fields back to back, a pad
// byte after the 3 bytes (Align), the string's count and bytes, then two pad bytes.
const uint8_t kSampleBytes[] = {
    0x04,
    0x03,
    0x02,
    0x01,
    0x00,
    0x00,
    0x80,
    0x3F,
    0x03,
    0x00,
    0x00,
    0x00,
    0xAA,
    0xBB,
    0xCC,
    0x00,
    0x02,
    0x00,
    0x00,
    0x00,
    'h',
    'i',
    0x00,
    0x00,
};

TEST(DirectBinary, WriteGivesTheHandLaidOutBytesAndReadGivesTheValuesBack)
{
    Sample sample;
    sample.m_Int = 0x01020304;
    sample.m_Float = 1.0f;
    sample.m_Bytes = {0xAA, 0xBB, 0xCC};
    sample.m_Name = "hi";
    dynamic_array<uint8_t> bytes = WriteDirectBytes(sample);
    ASSERT_EQ(bytes.size(), sizeof(kSampleBytes));
    EXPECT_EQ(std::memcmp(bytes.data(), kSampleBytes, sizeof(kSampleBytes)), 0);

    Sample read;
    EXPECT_EQ(ReadDirectBytes(read, kSampleBytes, sizeof(kSampleBytes)), sizeof(kSampleBytes));
    EXPECT_EQ(read.m_Int, 0x01020304);
    EXPECT_EQ(read.m_Float, 1.0f);
    ASSERT_EQ(read.m_Bytes.size(), 3u);
    EXPECT_EQ(read.m_Bytes[2], 0xCC);
    EXPECT_EQ(read.m_Name, core::string("hi"));
}

struct Blobs
{
    dynamic_array<uint8_t> bytes;
    StreamingInfo info;
    static const char* GetTypeString() { return "Blobs"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        int32_t size = int32_t(bytes.size());
        transfer.TransferTypelessDataHeader(&size, "m_Blob");
        if constexpr (TransferFunction::IsReading())
            bytes.resize_uninitialized(size_t(size));
        transfer.TransferTypelessData(size_t(size), bytes.data());
        transfer.TransferStreamingInfo("m_Stream", info);
    }
};

TEST(DirectBinary, TypelessDataAndStreamingInfoSizes)
{
    struct Case
    {
        size_t blob;
        size_t pathLength;
        size_t expected;
    } cases[] = {
        {5, 1, (4 + 5 + 3) + (4 + 4 + 4 + 1 + 3)},
        {0, 1, 4 + (4 + 4 + 4 + 1 + 3)},
        {8, 0, (4 + 8) + (4 + 4 + 4)},
    };
    for (const Case& c : cases)
    {
        Blobs value;
        for (size_t i = 0; i < c.blob; ++i)
            value.bytes.push_back(uint8_t(i + 1));
        value.info.offset = 77;
        value.info.size = 99;
        value.info.path.assign("abcdefgh", c.pathLength);
        dynamic_array<uint8_t> bytes = WriteDirectBytes(value);
        EXPECT_EQ(bytes.size(), c.expected) << c.blob;

        Blobs read;
        EXPECT_EQ(ReadDirectBytes(read, bytes.data(), bytes.size()), c.expected);
        EXPECT_EQ(read.bytes.size(), c.blob);
        if (c.blob)
        {
            EXPECT_EQ(read.bytes[c.blob - 1], uint8_t(c.blob));
        }
        EXPECT_EQ(read.info.offset, 77u);
        EXPECT_EQ(read.info.size, 99u);
        EXPECT_EQ(read.info.path, value.info.path);
    }
}

TEST(DirectBinary, CountsThatCannotFitAreRejected)
{
    struct Case
    {
        int32_t count;
        size_t bytesAfter;
    } cases[] = {{0x7FFFFFFF, 8}, {-1, 8}, {9, 8}};
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.resize_initialized(4 + c.bytesAfter);
        std::memcpy(bytes.data(), &c.count, 4);
        Sample read;
        read.m_Int = 5;
        ScopedLogCapture log;
        DirectBinaryRead reader;
        reader.GetCursor().Init(bytes.data(), bytes.size());
        reader.Transfer(read.m_Bytes, "m_Bytes");
        EXPECT_TRUE(read.m_Bytes.empty()) << c.count;
        EXPECT_TRUE(reader.GetCursor().HasFailed());
        EXPECT_EQ(log.Count("is corrupted!"), 1);
        // Everything after the damage reads as zeros.
        reader.Transfer(read.m_Int, "m_Int");
        EXPECT_EQ(read.m_Int, 0);
    }
}

TEST(DirectBinary, ReadingPastTheEndGivesZerosAndOneMessage)
{
    const uint8_t bytes[] = {1, 0, 0, 0, 2, 0};
    DirectBinaryRead reader;
    reader.GetCursor().Init(bytes, sizeof(bytes));
    int32_t a = 9, b = 9, c = 9;
    ScopedLogCapture log;
    reader.Transfer(a, "a");
    reader.Transfer(b, "b");
    reader.Transfer(c, "c");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(log.Count("[Position out of bounds!]"), 1);
}

struct References
{
    PPtr<Object> owned;
    PPtr<Object> plain;
    dynamic_array<PPtr<Object>> list;
    static const char* GetTypeString() { return "References"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(owned, "owned", kStrongPPtrMask);
        TRANSFER(plain);
        TRANSFER(list);
    }
};

class OffsetRemapper : public IPPtrRemapper
{
public:
    int32_t LocalToInstanceID(int32_t fileID, int64_t pathID) override { return fileID == 0 && pathID == 0 ? 0 : int32_t(fileID * 1000 + pathID); }
    void InstanceIDToLocal(int32_t instanceID, int32_t& fileID, int64_t& pathID) override
    {
        fileID = instanceID / 1000;
        pathID = instanceID % 1000;
    }
};

TEST(DirectBinary, ReferencesTravelAsFileAndPathIDs)
{
    References value;
    value.owned = 2004;
    value.plain = 0;
    value.list.push_back(PPtr<Object>(3006));
    OffsetRemapper remapper;
    dynamic_array<uint8_t> out(kMemTempAlloc);
    DirectBinaryWrite writer;
    writer.SetPPtrRemapper(&remapper);
    writer.GetCursor().InitWrite(out);
    writer.Transfer(value, "Base");
    writer.GetCursor().CompleteWriting();
    ASSERT_EQ(out.size(), 12u + 12u + 4u + 12u);
    int32_t fileID;
    int64_t pathID;
    std::memcpy(&fileID, out.data(), 4);
    std::memcpy(&pathID, out.data() + 4, 8);
    EXPECT_EQ(fileID, 2);
    EXPECT_EQ(pathID, 4);

    References read;
    DirectBinaryRead reader;
    reader.SetPPtrRemapper(&remapper);
    reader.GetCursor().Init(out.data(), out.size());
    reader.Transfer(read, "Base");
    EXPECT_EQ(read.owned.GetInstanceID(), 2004);
    EXPECT_EQ(read.plain.GetInstanceID(), 0);
    ASSERT_EQ(read.list.size(), 1u);
    EXPECT_EQ(read.list[0].GetInstanceID(), 3006);
}

class RecordingFunctor : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        seen.push_back({instanceID, metaFlags});
        return instanceID + 1;
    }
    std::vector<std::pair<int32_t, uint32_t>> seen;
};

TEST(ReferenceRemapTransfer, VisitsEveryReferenceWithItsMetaflags)
{
    for (bool writeBack : {false, true})
    {
        References value;
        value.owned = 10;
        value.plain = 20;
        value.list.push_back(PPtr<Object>(30));
        RecordingFunctor functor;
        ReferenceRemapTransfer remap(0, writeBack);
        remap.SetGenerateIDFunctor(&functor);
        remap.Transfer(value, "Base");
        ASSERT_EQ(functor.seen.size(), 3u);
        EXPECT_EQ(functor.seen[0], std::make_pair(10, uint32_t(kStrongPPtrMask)));
        EXPECT_EQ(functor.seen[1], std::make_pair(20, 0u));
        EXPECT_EQ(functor.seen[2], std::make_pair(30, 0u));
        EXPECT_EQ(value.owned.GetInstanceID(), writeBack ? 11 : 10);
        EXPECT_EQ(value.list[0].GetInstanceID(), writeBack ? 31 : 30);
    }
}

// A flag and a list of flags whose stored bytes are any value a damaged file may hold.
struct Flags
{
    bool flag = false;
    dynamic_array<bool> list;
    static const char* GetTypeString() { return "Flags"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(flag);
        transfer.Align();
        TRANSFER(list);
    }
};

// The byte a bool holds, looked at without loading it as a bool.
uint8_t ByteOf(const bool& value)
{
    uint8_t byte;
    std::memcpy(&byte, &value, 1);
    return byte;
}

TEST(StoredBool, EveryReaderMakesAStoredByteZeroOrOne)
{
    // flag 0x05, three pad bytes, then 18 flags (enough for the converting reader's element
    // matching) of 0x00, 0x02 and 0xFF in turn.
    std::vector<uint8_t> bytes = {0x05, 0, 0, 0, 18, 0, 0, 0};
    for (int i = 0; i < 18; ++i)
        bytes.push_back(uint8_t(i % 3 == 0 ? 0x00 : i % 3 == 1 ? 0x02
                                                               : 0xFF));
    auto expectNormal = [](const Flags& read, const char* reader) {
        EXPECT_EQ(ByteOf(read.flag), 1) << reader;
        ASSERT_EQ(read.list.size(), 18u) << reader;
        for (size_t i = 0; i < read.list.size(); ++i)
            EXPECT_EQ(ByteOf(read.list[i]), i % 3 == 0 ? 0 : 1) << reader << " element " << i;
    };
    Flags direct;
    EXPECT_EQ(ReadDirectBytes(direct, bytes.data(), bytes.size()), bytes.size());
    expectNormal(direct, "direct");

    Flags layout;
    TypeTree tree;
    BuildTypeTree(layout, tree);
    Flags converted;
    ReadConverting(converted, tree, bytes.data(), bytes.size());
    expectNormal(converted, "converting");
}

// Array elements are read through a copy of the reader kept by the element loop: where it
// stopped and whether it failed must come back to the reader for the fields after the array.
struct Point
{
    int32_t x = 9;
    uint8_t kind = 9;
    bool on = false;
    static const char* GetTypeString() { return "Point"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(kind);
        TRANSFER(on);
    }
};
struct Named
{
    int16_t n = 9;
    core::string s;
    static const char* GetTypeString() { return "Named"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(n);
        TRANSFER(s);
    }
};
template <class Element>
struct ListThenTail
{
    dynamic_array<Element> list{kMemTempAlloc};
    int32_t tail = 9;
    static const char* GetTypeString() { return "ListThenTail"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(list);
        TRANSFER(tail);
    }
};

TEST(DirectBinary, ElementLoopsHandTheirPositionAndFailureBack)
{
    // Three points of 6 bytes (the second's bool stored as 0x02), then the tail 42.
    const uint8_t points[] = {3, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 7, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 2, 5, 0, 0, 0, 0, 0, 42, 0, 0, 0};
    ListThenTail<Point> read;
    EXPECT_EQ(ReadDirectBytes(read, points, sizeof(points)), sizeof(points));
    ASSERT_EQ(read.list.size(), 3u);
    EXPECT_EQ(read.list[0].x, 0x11223344);
    EXPECT_EQ(read.list[0].kind, 7);
    EXPECT_TRUE(read.list[0].on);
    EXPECT_EQ(read.list[1].x, -1);
    EXPECT_EQ(read.list[1].kind, 0xFE);
    EXPECT_EQ(ByteOf(read.list[1].on), 1);
    EXPECT_EQ(read.list[2].x, 5);
    EXPECT_FALSE(read.list[2].on);
    EXPECT_EQ(read.tail, 42);

    // Cut three bytes into the second point: it and everything after read as zeros, one message.
    ScopedLogCapture log;
    ListThenTail<Point> cut;
    DirectBinaryRead reader;
    reader.GetCursor().Init(points, 13);
    reader.Transfer(cut, "Base");
    ASSERT_EQ(cut.list.size(), 3u);
    EXPECT_EQ(cut.list[0].x, 0x11223344);
    EXPECT_EQ(cut.list[1].x, 0);
    EXPECT_EQ(cut.list[1].kind, 0);
    EXPECT_EQ(cut.list[2].kind, 0);
    EXPECT_EQ(cut.tail, 0);
    EXPECT_TRUE(reader.GetCursor().HasFailed());
    EXPECT_EQ(log.Count("[Position out of bounds!]"), 1);

    // Elements with a string, read by a call of its own; each string pads to 4.
    const uint8_t named[] = {2, 0, 0, 0, 0x02, 0x01, 3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 42, 0, 0, 0};
    ListThenTail<Named> names;
    EXPECT_EQ(ReadDirectBytes(names, named, sizeof(named)), sizeof(named));
    ASSERT_EQ(names.list.size(), 2u);
    EXPECT_EQ(names.list[0].n, 0x0102);
    EXPECT_EQ(names.list[0].s, core::string("abc"));
    EXPECT_EQ(names.list[1].n, 7);
    EXPECT_TRUE(names.list[1].s.empty());
    EXPECT_EQ(names.tail, 42);
}

TEST(ReferenceRemapTransfer, MetaflagStack)
{
    ReferenceRemapTransfer remap(0, false);
    EXPECT_EQ(remap.GetMetaFlags(), 0u);
    remap.PushMetaFlag(0x1);
    remap.PushMetaFlag(0x40);
    EXPECT_EQ(remap.GetMetaFlags(), 0x41u);
    remap.PopMetaFlag();
    EXPECT_EQ(remap.GetMetaFlags(), 0x1u);
}
} // namespace
