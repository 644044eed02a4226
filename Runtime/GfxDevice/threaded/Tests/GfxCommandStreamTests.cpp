#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
using namespace gfxcmd;

// Expected bytes: -1 marks padding whose content carries no meaning.
using Layout = std::vector<int>;
void PushWord(Layout& layout, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        layout.push_back(int((word >> (8 * i)) & 0xFF));
}
void PushPadding(Layout& layout, int count) { layout.insert(layout.end(), count, -1); }
void PushPointer(Layout& layout, const void* p)
{
    uint64_t v = reinterpret_cast<uintptr_t>(p);
    PushWord(layout, uint32_t(v));
    PushWord(layout, uint32_t(v >> 32));
}

void ExpectRecorded(const ThreadedStreamBuffer& stream, const Layout& expected)
{
    ASSERT_EQ(stream.GetRecordedSize(), expected.size());
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(stream.GetReadBuffer());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        if (expected[i] >= 0)
        {
            EXPECT_EQ(int(bytes[i]), expected[i]) << "byte " << i;
        }
    }
}

struct Recording
{
    ThreadedStreamBuffer stream{kMemGfxThread};
    Recording() { stream.Create(ThreadedStreamBuffer::kModeGrowable, 0); }
};

TEST(GfxCommandStream, SetWorldMatrixIsItsIdAnd64BytesOfMatrix)
{
    Recording rec;
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = float(i + 1);
    WriteCommand<SetWorldMatrix>(rec.stream, m);

    // 1.0f .. 16.0f as IEEE singles, worked out by hand.
    const uint32_t floats[16] = {0x3F800000, 0x40000000, 0x40400000, 0x40800000, 0x40A00000, 0x40C00000, 0x40E00000, 0x41000000,
                                 0x41100000, 0x41200000, 0x41300000, 0x41400000, 0x41500000, 0x41600000, 0x41700000, 0x41800000};
    Layout expected;
    PushWord(expected, 10017);
    for (uint32_t f : floats)
        PushWord(expected, f);
    ExpectRecorded(rec.stream, expected);
}

TEST(GfxCommandStream, PointersStartEightAligned)
{
    int object = 0;
    struct Case
    {
        bool afterFourBytes;
        uint32_t pointerAt;
    } cases[] = {{false, 8}, {true, 8}};
    for (const Case& c : cases)
    {
        Recording rec;
        Layout expected;
        if (c.afterFourBytes)
        {
            WriteCommand<InvalidateState>(rec.stream);
            PushWord(expected, 10001);
        }
        WriteCommand<DeleteBuffer>(rec.stream, &object);
        PushWord(expected, 10125);
        // The id ends at 4 mod 8 only without the leading command: 4 padding bytes then.
        if (!c.afterFourBytes)
            PushPadding(expected, 4);
        PushPointer(expected, &object);
        ExpectRecorded(rec.stream, expected);
        EXPECT_EQ(expected.size(), c.pointerAt + 8);
    }
}

TEST(GfxCommandStream, PairsAndSmallValuesKeepTheirSlots)
{
    Recording rec;
    WriteCommand<CopyTexture>(rec.stream, MakePair32(7, 9));
    WriteCommand<SetOddNegativeScale>(rec.stream, uint8_t(1));
    WriteCommand<SetWireframe>(rec.stream, true);
    Layout expected;
    PushWord(expected, 10091);
    PushWord(expected, 7); // pair32 at 4: no realignment
    PushWord(expected, 9);
    PushWord(expected, 10026);
    expected.push_back(1);
    PushPadding(expected, 3);
    PushWord(expected, 10122);
    PushWord(expected, 1);
    ExpectRecorded(rec.stream, expected);
}

TEST(GfxCommandStream, UpdateBufferRangesHeadIsTheIdAnd32Bytes)
{
    Recording rec;
    int buffer = 0;
    struct Head
    {
        const void* buffer;
        uint32_t flags;
        uint32_t rangeCount;
        uint64_t begin;
        uint64_t end;
    } head = {&buffer, 0, 0, 16, 48};
    WriteCommand<InvalidateState>(rec.stream);
    WriteHead<UpdateBufferRanges>(rec.stream, head);
    FinishCommand(rec.stream, UpdateBufferRanges::kPublication);

    Layout expected;
    PushWord(expected, 10001);
    PushWord(expected, 10128);
    PushPointer(expected, &buffer);
    PushWord(expected, 0);
    PushWord(expected, 0);
    PushWord(expected, 16);
    PushWord(expected, 0);
    PushWord(expected, 48);
    PushWord(expected, 0);
    ExpectRecorded(rec.stream, expected);
}

TEST(GfxCommandStream, NamesCarryTheirTerminator)
{
    struct Case
    {
        const char* name;
        uint32_t length;
        Layout text;
    } cases[] = {
        {"", 1, {0, -1, -1, -1}},
        {nullptr, 1, {0, -1, -1, -1}},
        {"tex", 4, {'t', 'e', 'x', 0}},
        {"rock", 5, {'r', 'o', 'c', 'k', 0, -1, -1, -1}},
    };
    for (const Case& c : cases)
    {
        Recording rec;
        uint32_t length = NameLength(c.name);
        EXPECT_EQ(length, c.length);
        WriteHead<SetTextureName>(rec.stream, MakePair32(3, length));
        WriteName(rec.stream, c.name, length);
        FinishCommand(rec.stream, SetTextureName::kPublication);
        Layout expected;
        PushWord(expected, 10206);
        PushWord(expected, 3);
        PushWord(expected, c.length);
        expected.insert(expected.end(), c.text.begin(), c.text.end());
        ExpectRecorded(rec.stream, expected);

        ThreadedStreamBuffer replay(rec.stream.GetReadBuffer(), rec.stream.GetRecordedSize());
        ASSERT_EQ(U32::Read(replay), 10206u);
        uint64_t pair = std::get<0>(ReadHead<SetTextureName>(replay));
        EXPECT_EQ(std::string(ReadName(replay, PairHigh(pair))), c.name ? c.name : "");
    }
}

// Every row: ids in range, each once, the 22 reserved ids alone left out, and the reader's
// generated head consuming exactly what the writer's generated head wrote.
template <typename Command, typename... Items>
void WriteAndReadZeroHead(ItemList<Items...>*, ThreadedStreamBuffer& writer, uint32_t& written)
{
    uint32_t before = writer.GetWritePosition();
    WriteHead<Command>(writer, typename Items::Type{}...);
    written = writer.GetWritePosition() - before;
}
template <typename Command, typename... Items>
uint32_t ReadZeroHead(ItemList<Items...>*, ThreadedStreamBuffer& reader)
{
    uint32_t before = reader.GetReadPosition();
    EXPECT_EQ(U32::Read(reader), Command::kId);
    ReadHead<Command>(reader);
    return reader.GetReadPosition() - before;
}

TEST(GfxCommandStream, TheTableCoversEveryIdButTheReservedOnes)
{
    uint32_t count = 0;
    const CommandInfo* table = CommandTable(count);
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < count; ++i)
    {
        EXPECT_GE(table[i].id, kFirstCommandId);
        EXPECT_LE(table[i].id, kLastCommandId);
        EXPECT_TRUE(ids.insert(table[i].id).second) << table[i].id << " twice";
        EXPECT_EQ(FindCommand(table[i].id), &table[i]);
    }
    std::set<uint32_t> reserved = {10050, 10130, 10193};
    for (uint32_t id = 10138; id <= 10146; ++id)
        reserved.insert(id);
    for (uint32_t id = 10152; id <= 10161; ++id)
        reserved.insert(id);
    ASSERT_EQ(reserved.size(), 22u);
    EXPECT_EQ(count, kCommandIdCount - 22);
    for (uint32_t id : reserved)
        EXPECT_EQ(FindCommand(id), nullptr) << id;
    EXPECT_EQ(FindCommand(10000), nullptr);
    EXPECT_EQ(FindCommand(10216), nullptr);
    ASSERT_NE(FindCommand(10215), nullptr);
    EXPECT_STREQ(FindCommand(10215)->name, "EndGpuSyncRecord");
}

TEST(GfxCommandStream, EveryHeadReadsBackWhatWasWrittenAtEitherAlignment)
{
    for (bool shifted : {false, true})
    {
        Recording rec;
        if (shifted)
            WriteCommand<InvalidateState>(rec.stream);
        std::vector<uint32_t> sizes;
        uint32_t size = 0;
#define GFX_CMD(id, name, publication, tail, ...) \
    WriteAndReadZeroHead<name>(static_cast<name::Items*>(nullptr), rec.stream, size); \
    sizes.push_back(size); \
    EXPECT_LE(size, kMostHeadSize<name>) << #name << ": a head written in one run would pass the room checked for it";
#include "Runtime/GfxDevice/threaded/GfxCommands.def"
#undef GFX_CMD
        ThreadedStreamBuffer replay(rec.stream.GetReadBuffer(), rec.stream.GetRecordedSize());
        if (shifted)
        {
            ASSERT_EQ(U32::Read(replay), 10001u);
        }
        size_t row = 0;
#define GFX_CMD(id, name, publication, tail, ...) \
    EXPECT_EQ(ReadZeroHead<name>(static_cast<name::Items*>(nullptr), replay), sizes[row]) << #name; \
    ++row;
#include "Runtime/GfxDevice/threaded/GfxCommands.def"
#undef GFX_CMD
        EXPECT_EQ(replay.GetReadPosition(), rec.stream.GetRecordedSize());
    }
}

TEST(GfxCommandStream, HeadSizesFollowTheItemPlacement)
{
    struct Case
    {
        uint32_t id;
        uint32_t headSize; // from an id at 0 mod 8
    } cases[] = {
        {10017, 64},     // mat4
        {10003, 28},     // rec4(28)
        {10131, 4 + 32}, // padding, rec8(32)
        {10021, 4 + 4 + 64},
        {10067, 4 + 8 + 4 + 4 + 4 + 4},
        {10191, 4 + 8 + 12},        // the ptr after a u32 is aligned already
        {10165, 4 + 8 + 4 + 4 + 8}, // padding before the ptr and again before the u64
        {10212, 4 + 16 + 8},        // pair32 right after the record
        {10202, 4 + 4192},
        {10001, 0},
    };
    for (const Case& c : cases)
    {
        const CommandInfo* info = FindCommand(c.id);
        ASSERT_NE(info, nullptr) << c.id;
        EXPECT_EQ(info->headSize, c.headSize) << info->name;
    }
}

// A small ring read on the same thread: the reader drains before the writer needs room.
struct Ring
{
    ThreadedStreamBuffer stream{kMemGfxThread};
    explicit Ring(uint32_t size) { stream.Create(ThreadedStreamBuffer::kModeThreaded, size); }
    void Advance(uint32_t bytes)
    {
        stream.GetWriteDataPointer(bytes, 4);
        stream.WriteSubmitData();
        stream.GetReadDataPointer(bytes, 4);
        stream.ReadReleaseData();
    }
};

TEST(GfxCommandStream, AValueEndingAtTheRingEndStaysOneWordMoreWraps)
{
    struct Case
    {
        uint32_t before;
        uint32_t matrixAt;
    } cases[] = {{256 - 68, 192}, {256 - 64, 0}};
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = float(i) * 0.5f;
    for (const Case& c : cases)
    {
        Ring ring(256);
        ring.Advance(c.before);
        WriteCommand<SetWorldMatrix>(ring.stream, m);
        ring.stream.WriteSubmitData();
        EXPECT_EQ(ring.stream.GetWritePosition(), c.matrixAt + 64);

        EXPECT_EQ(U32::Read(ring.stream), 10017u);
        const void* bytes = std::get<0>(ReadHead<SetWorldMatrix>(ring.stream));
        EXPECT_EQ(bytes, ring.stream.GetReadBuffer() + c.matrixAt) << "the reader skips what the writer skipped";
        EXPECT_EQ(std::memcmp(bytes, m.m_Data, 64), 0);
        EXPECT_EQ(ring.stream.GetReadPosition(), c.matrixAt + 64);
    }
}

// A ring whose writer, when it must wait for room, reads the oldest step itself (as the render
// thread would), so the test runs on one thread; each step's first word is its number.
struct SelfDrainingRing
{
    static constexpr uint32_t kRing = 8192, kStep = 4096;
    static inline SelfDrainingRing* current = nullptr;
    Ring ring{kRing};
    uint32_t written = 0, read = 0, waits = 0;
    bool inOrder = true;
    SelfDrainingRing()
    {
        current = this;
        ring.stream.SetWriterWaitCallback(&OnWriterWait);
        ring.stream.SetReaderWaitCallback(&OnReaderWait);
    }
    ~SelfDrainingRing() { current = nullptr; }
    void Write()
    {
        uint32_t* words = static_cast<uint32_t*>(ring.stream.GetWriteDataPointer(kStep, 4));
        words[0] = written++;
        ring.stream.WriteSubmitData();
    }
    void Read()
    {
        const uint32_t* words = static_cast<const uint32_t*>(ring.stream.GetReadDataPointer(kStep, 4));
        inOrder = inOrder && words[0] == read;
        ++read;
        ring.stream.ReadReleaseData();
    }
    static void OnWriterWait(bool aboutToWait)
    {
        if (!aboutToWait)
            return;
        ++current->waits;
        // Nothing to read means the writer misjudged the room and would wait for ever.
        if (current->read == current->written)
        {
            std::fprintf(stderr, "the writer waits on a drained ring\n");
            std::abort();
        }
        current->Read();
    }
    // Every read follows its write here, so a reader that waits misjudged what was written.
    static void OnReaderWait(bool aboutToWait)
    {
        if (!aboutToWait)
            return;
        std::fprintf(stderr, "the reader waits for bytes already written\n");
        std::abort();
    }
};

TEST(GfxCommandStream, TheRingKeepsWorkingAfterTheAbsolutePositionsPassTwoToThe32)
{
    // Start each case a few steps before the absolute positions wrap, and cross it: with the reader
    // keeping up, and with the writer filling the ring, which must wait for exactly one step each time.
    for (bool full : {false, true})
    {
        SelfDrainingRing r;
        const uint64_t before = (uint64_t(1) << 32) / SelfDrainingRing::kStep - 3;
        for (uint64_t i = 0; i < before; ++i)
            r.ring.Advance(SelfDrainingRing::kStep);
        for (int step = 0; step < 12; ++step)
        {
            r.Write();
            if (!full)
                r.Read();
        }
        while (r.read < r.written)
            r.Read();
        EXPECT_TRUE(r.inOrder) << full;
        EXPECT_EQ(r.waits, full ? 10u : 0u) << "the ring holds two steps; every further step waits for the oldest";
    }
}

TEST(GfxCommandStream, DataBlocksGoInPlaceUpToHalfTheRingAndStreamBeyond)
{
    constexpr uint32_t kRing = 2048;
    struct Case
    {
        uint32_t size;
        bool streamed;
    } cases[] = {{kRing / 2, false}, {kRing / 2 + 1, true}, {3, false}};
    for (const Case& c : cases)
    {
        Ring ring(kRing);
        std::vector<uint8_t> data(c.size);
        for (uint32_t i = 0; i < c.size; ++i)
            data[i] = uint8_t(i * 7 + 1);
        U32::Write(ring.stream, 10127);
        WriteBufferData(ring.stream, data.data(), c.size, false);

        // Laid out by hand: in place the bytes follow the id; streamed a byte count comes
        // first, then chunks of at most half the ring (the ring is smaller than 4096).
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(ring.stream.GetReadBuffer());
        uint32_t dataAt = 4;
        uint32_t end = 4 + ((c.size + 3) & ~3u);
        if (c.streamed)
        {
            uint32_t count;
            std::memcpy(&count, raw + 4, 4);
            EXPECT_EQ(count, c.size);
            dataAt = 8;
            end = 8 + kRing / 2 + 4;
        }
        EXPECT_EQ(ring.stream.GetWritePosition(), end);
        EXPECT_EQ(std::memcmp(raw + dataAt, data.data(), c.streamed ? kRing / 2 : c.size), 0);
        if (c.streamed)
        {
            EXPECT_EQ(raw[dataAt + kRing / 2], data[kRing / 2]);
        }

        std::vector<uint8_t> scratch;
        EXPECT_EQ(U32::Read(ring.stream), 10127u);
        const void* read = ReadBufferData(ring.stream, c.size, false, scratch);
        EXPECT_EQ(std::memcmp(read, data.data(), c.size), 0);
        EXPECT_EQ(read == raw + dataAt, !c.streamed) << "in-place blocks are used where they lie";
        EXPECT_EQ(ring.stream.GetReadPosition(), end);
    }
}

TEST(GfxCommandStream, DataBlocksByPointerAreNotCopied)
{
    Recording rec;
    uint8_t block[64] = {1, 2, 3};
    U32::Write(rec.stream, 10127);
    WriteBufferData(rec.stream, block, sizeof(block), true);
    Layout expected;
    PushWord(expected, 10127);
    PushPadding(expected, 4);
    PushPointer(expected, block);
    ExpectRecorded(rec.stream, expected);

    ThreadedStreamBuffer replay(rec.stream.GetReadBuffer(), rec.stream.GetRecordedSize());
    std::vector<uint8_t> scratch;
    U32::Read(replay);
    EXPECT_EQ(ReadBufferData(replay, sizeof(block), true, scratch), block);
}

TEST(GfxCommandStream, CopiedBufferRangesArePairsThenBytesInOneBlock)
{
    Recording rec;
    GfxBufferRange ranges[2] = {{4, 3, "abc"}, {16, 2, "de"}};
    WriteBufferRanges(rec.stream, ranges, 2, false);
    Layout expected;
    PushWord(expected, 21); // u64 total: 2 x 8 + 3 + 2
    PushWord(expected, 0);
    for (uint32_t w : {4u, 3u, 16u, 2u})
        PushWord(expected, w);
    for (char c : std::string("abcde"))
        expected.push_back(c);
    PushPadding(expected, 3);
    ExpectRecorded(rec.stream, expected);

    ThreadedStreamBuffer replay(rec.stream.GetReadBuffer(), rec.stream.GetRecordedSize());
    std::vector<uint8_t> scratch;
    std::vector<GfxBufferRange> records;
    const GfxBufferRange* back = ReadBufferRanges(replay, 2, false, scratch, records);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back[0].offset, 4u);
    EXPECT_EQ(std::string(static_cast<const char*>(back[0].source), back[0].size), "abc");
    EXPECT_EQ(back[1].offset, 16u);
    EXPECT_EQ(std::string(static_cast<const char*>(back[1].source), back[1].size), "de");
    EXPECT_EQ(replay.GetReadPosition(), rec.stream.GetRecordedSize());
}

TEST(GfxCommandStream, BufferRangesByPointerOrTooLargeForTheStackArriveWhole)
{
    std::vector<uint8_t> big(3000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 13);
    GfxBufferRange ranges[2] = {{0, 3000, big.data()}, {3000, 1, "z"}};
    for (bool byPointer : {false, true})
    {
        Recording rec;
        WriteBufferRanges(rec.stream, ranges, 2, byPointer);
        EXPECT_EQ(rec.stream.GetRecordedSize(), byPointer ? 8u : 8u + ((2 * 8 + 3001 + 3) & ~3u));
        ThreadedStreamBuffer replay(rec.stream.GetReadBuffer(), rec.stream.GetRecordedSize());
        std::vector<uint8_t> scratch;
        std::vector<GfxBufferRange> records;
        const GfxBufferRange* back = ReadBufferRanges(replay, 2, byPointer, scratch, records);
        if (byPointer)
        {
            EXPECT_EQ(back, ranges);
        }
        EXPECT_EQ(back[0].size, 3000u);
        EXPECT_EQ(std::memcmp(back[0].source, big.data(), 3000), 0);
        EXPECT_EQ(back[1].offset, 3000u);
        EXPECT_EQ(*static_cast<const char*>(back[1].source), 'z');
    }
    Recording none;
    WriteBufferRanges(none.stream, ranges, 0, false);
    EXPECT_EQ(none.stream.GetRecordedSize(), 0u) << "no ranges: nothing after the head";
}

TEST(GfxCommandStream, PluginEventDataIsCopiedOrPassedAsItsPointer)
{
    int callback = 0;
    int payload = 0x01020304;
    struct Case
    {
        uint64_t size;
        Layout tail;
    } cases[] = {
        {4, {4, 3, 2, 1}},
        {0, {}},
    };
    for (const Case& c : cases)
    {
        Recording rec;
        WriteHead<IssuePluginEventAndData>(rec.stream, &callback, 7u, c.size);
        WritePluginEventData(rec.stream, &payload, c.size);
        FinishCommand(rec.stream, IssuePluginEventAndData::kPublication);
        Layout expected;
        PushWord(expected, 10165);
        PushPadding(expected, 4);
        PushPointer(expected, &callback);
        PushWord(expected, 7);
        PushPadding(expected, 4);
        PushWord(expected, uint32_t(c.size));
        PushWord(expected, 0);
        if (c.size == 0)
            PushPointer(expected, &payload);
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        ExpectRecorded(rec.stream, expected);

        ThreadedStreamBuffer replay(rec.stream.GetReadBuffer(), rec.stream.GetRecordedSize());
        U32::Read(replay);
        auto [fn, eventId, size] = ReadHead<IssuePluginEventAndData>(replay);
        EXPECT_EQ(fn, &callback);
        EXPECT_EQ(eventId, 7u);
        const void* data = ReadPluginEventData(replay, size);
        EXPECT_EQ(*static_cast<const int*>(data), payload);
        EXPECT_EQ(data == &payload, c.size == 0);
    }
}
// One writer thread and one reader on a ring small enough to wrap often: every head and data
// block (in place and streamed past the ring's size) arrives as written.
struct RandomCommand
{
    uint32_t kind;
    uint32_t value;
    uint32_t size;
};
RandomCommand NextCommand(uint32_t& seed, uint32_t index)
{
    seed = seed * 1664525u + 1013904223u;
    uint32_t kind = (seed >> 24) % 4;
    if (index % 8 == 7)
        kind = 2; // a published command at least every eight, as draws are in a frame
    return {kind, seed, (seed >> 8) % 5000};
}
uint8_t DataByte(uint32_t value, uint32_t i) { return uint8_t(value + i * 31); }

TEST(GfxCommandStream, ARandomSequenceCrossesThreadsIntact)
{
    constexpr uint32_t kCount = 3000;
    ThreadedStreamBuffer ring(kMemGfxThread);
    ring.Create(ThreadedStreamBuffer::kModeThreaded, 4096);
    std::thread writer([&] {
        uint32_t seed = 12345;
        std::vector<uint8_t> data;
        for (uint32_t i = 0; i < kCount; ++i)
        {
            RandomCommand c = NextCommand(seed, i);
            Matrix4x4f m;
            switch (c.kind)
            {
                case 0:
                    for (int k = 0; k < 16; ++k)
                        m.m_Data[k] = float(c.value % 1000 + k);
                    WriteCommand<SetWorldMatrix>(ring, m);
                    break;
                case 1:
                    WriteCommand<SetStencilState>(ring, reinterpret_cast<const void*>(uintptr_t(c.value)), c.value);
                    break;
                case 2:
                    WriteCommand<CopyTexture>(ring, MakePair32(c.value, ~c.value));
                    break;
                default:
                {
                    struct
                    {
                        const void* buffer;
                        uint64_t offset;
                        uint64_t size;
                    } head = {nullptr, c.value, c.size};
                    data.resize(c.size);
                    for (uint32_t k = 0; k < c.size; ++k)
                        data[k] = DataByte(c.value, k);
                    WriteHead<EndBufferWrite>(ring, head);
                    WriteBufferData(ring, data.data(), c.size, false);
                    break;
                }
            }
        }
        WriteCommand<Quit>(ring);
    });

    uint32_t seed = 12345;
    std::vector<uint8_t> scratch;
    uint32_t mismatches = 0;
    for (uint32_t i = 0; i < kCount; ++i)
    {
        RandomCommand c = NextCommand(seed, i);
        uint32_t id = U32::Read(ring);
        const CommandInfo* info = FindCommand(id);
        ASSERT_NE(info, nullptr) << "command " << i;
        switch (c.kind)
        {
            case 0:
            {
                ASSERT_EQ(id, SetWorldMatrix::kId);
                Matrix4x4f m = As<Matrix4x4f>(std::get<0>(ReadHead<SetWorldMatrix>(ring)));
                mismatches += m.m_Data[15] != float(c.value % 1000 + 15);
                break;
            }
            case 1:
            {
                ASSERT_EQ(id, SetStencilState::kId);
                auto [state, ref] = ReadHead<SetStencilState>(ring);
                mismatches += state != reinterpret_cast<const void*>(uintptr_t(c.value)) || ref != c.value;
                break;
            }
            case 2:
                ASSERT_EQ(id, CopyTexture::kId);
                mismatches += std::get<0>(ReadHead<CopyTexture>(ring)) != MakePair32(c.value, ~c.value);
                break;
            default:
            {
                ASSERT_EQ(id, EndBufferWrite::kId);
                struct Head
                {
                    const void* buffer;
                    uint64_t offset;
                    uint64_t size;
                };
                Head head = As<Head>(std::get<0>(ReadHead<EndBufferWrite>(ring)));
                ASSERT_EQ(head.size, c.size);
                const uint8_t* bytes = static_cast<const uint8_t*>(ReadBufferData(ring, c.size, false, scratch));
                for (uint32_t k = 0; k < c.size; ++k)
                    mismatches += bytes[k] != DataByte(c.value, k);
                break;
            }
        }
        ring.ReadReleaseData();
    }
    EXPECT_EQ(U32::Read(ring), Quit::kId);
    ring.ReadReleaseData();
    writer.join();
    EXPECT_EQ(mismatches, 0u);
}
} // namespace
