#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>
#include "Runtime/Jobs/ThreadedStreamBuffer.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Tests/Fixtures/GuardedBuffer.h"
#include "Tests/Fixtures/WaitUntil.h"

namespace
{
TEST(ThreadedStreamBuffer, ValueCrossingRingEndMovesToStartOnBothSides)
{
    ThreadedStreamBuffer stream(kMemThread);
    stream.Create(ThreadedStreamBuffer::kModeThreaded, 64);
    EXPECT_EQ(stream.GetMaxNonStreamedSize(), 32u);

    for (uint32_t i = 0; i < 15; ++i)
        stream.WriteValueType<uint32_t>(i);
    stream.WriteSubmitData();
    for (uint32_t i = 0; i < 15; ++i)
        ASSERT_EQ(stream.ReadValueType<uint32_t>(), i);
    stream.ReadReleaseData();

    // At 60 an 8-byte value aligns to 64, past the end: it goes to offset 0.
    const uint64_t value = 0x1122334455667788ull;
    stream.WriteValueType<uint64_t>(value);
    EXPECT_EQ(stream.GetWritePosition(), 8u);
    stream.WriteSubmitData();
    EXPECT_EQ(stream.ReadValueType<uint64_t>(), value);
    EXPECT_EQ(stream.GetReadPosition(), 8u);
    uint64_t atStart;
    std::memcpy(&atStart, stream.GetReadBuffer(), 8);
    EXPECT_EQ(atStart, value);
}

// The writer fills a small ring, blocks, and the reader's releases wake it.
std::atomic<int> gWriterWaits{0};
Semaphore* gWriterBlocked = nullptr;
void OnWriterWait(bool aboutToWait)
{
    if (aboutToWait)
    {
        gWriterWaits.fetch_add(1);
        gWriterBlocked->Signal();
    }
}

struct WriterJob
{
    ThreadedStreamBuffer* stream;
    uint32_t count;
};

void* WriteSequence(void* data)
{
    WriterJob& job = *static_cast<WriterJob*>(data);
    for (uint32_t i = 0; i < job.count; ++i)
    {
        job.stream->WriteValueType<uint32_t>(i * 3 + 1);
        job.stream->WriteSubmitData();
    }
    return nullptr;
}

TEST(ThreadedStreamBuffer, FullRingBlocksWriterUntilReaderReleases)
{
    Semaphore blocked;
    gWriterBlocked = &blocked;
    gWriterWaits = 0;
    ThreadedStreamBuffer stream(kMemThread);
    stream.Create(ThreadedStreamBuffer::kModeThreaded, 64);
    stream.SetWriterWaitCallback(OnWriterWait);

    WriterJob job{&stream, 64};
    Thread writer;
    writer.m_Name.assign("StreamWriter");
    writer.Run(WriteSequence, &job);
    blocked.Wait(); // the ring holds 16 values; the writer cannot finish alone
    EXPECT_GE(gWriterWaits.load(), 1);

    for (uint32_t i = 0; i < job.count; ++i)
    {
        ASSERT_EQ(stream.ReadValueType<uint32_t>(), i * 3 + 1);
        stream.ReadReleaseData();
    }
    writer.WaitForExit();
    gWriterBlocked = nullptr;
}

void* WriteUnpublished(void* data)
{
    WriterJob& job = *static_cast<WriterJob*>(data);
    // No publication of its own: only the wait for room may make the values visible.
    for (uint32_t i = 0; i < job.count; ++i)
        job.stream->WriteValueType<uint32_t>(i * 5 + 2);
    job.stream->WriteSubmitData();
    return nullptr;
}

// Rings of 64 KiB and more keep each side off the page the other one works in; smaller ones
// have no page to spare. The threaded cases run on both kinds.
class ThreadedStreamRing : public ::testing::TestWithParam<uint32_t>
{
};
INSTANTIATE_TEST_SUITE_P(SmallAndPaged, ThreadedStreamRing, ::testing::Values(256u, 65536u));

TEST(ThreadedStreamBuffer, AReaderTakesThePageTheWriterFillsOnceTheWriterStops)
{
    ThreadedStreamBuffer stream(kMemThread);
    stream.Create(ThreadedStreamBuffer::kModeThreaded, 65536);
    for (uint32_t round = 0; round < 3; ++round)
    {
        // A few values in the middle of a page, then the writer stops.
        for (uint32_t i = 0; i < 5; ++i)
            stream.WriteValueType<uint32_t>(round * 10 + i);
        stream.WriteSubmitData();
        for (uint32_t i = 0; i < 5; ++i)
            ASSERT_EQ(stream.ReadValueType<uint32_t>(), round * 10 + i);
        stream.ReadReleaseData();
    }
}

TEST_P(ThreadedStreamRing, AWriterWaitingForRoomPublishesWhatItWroteFirst)
{
    ThreadedStreamBuffer stream(kMemThread);
    stream.Create(ThreadedStreamBuffer::kModeThreaded, GetParam());
    WriterJob job{&stream, GetParam() / 4 * 6}; // six times the ring, never published by the writer
    Thread writer;
    writer.m_Name.assign("StreamWriter");
    writer.Run(WriteUnpublished, &job);
    for (uint32_t i = 0; i < job.count; ++i)
    {
        ASSERT_EQ(stream.ReadValueType<uint32_t>(), i * 5 + 2);
        stream.ReadReleaseData();
    }
    writer.WaitForExit();
}

// Two rings answering each other: every round both sides run dry and go to sleep, so a
// publish that missed a reader's flag would leave the exchange stuck for good.
struct EchoJob
{
    ThreadedStreamBuffer* requests;
    ThreadedStreamBuffer* answers;
    uint32_t rounds;
};

void* EchoValues(void* data)
{
    EchoJob& job = *static_cast<EchoJob*>(data);
    for (uint32_t i = 0; i < job.rounds; ++i)
    {
        const uint32_t value = job.requests->ReadValueType<uint32_t>();
        job.requests->ReadReleaseData();
        job.answers->WriteValueType<uint32_t>(value + 1);
        job.answers->WriteSubmitData();
    }
    return nullptr;
}

TEST_P(ThreadedStreamRing, EveryPublishWakesAReaderThatWentToSleep)
{
    ThreadedStreamBuffer requests(kMemThread), answers(kMemThread);
    requests.Create(ThreadedStreamBuffer::kModeThreaded, GetParam());
    answers.Create(ThreadedStreamBuffer::kModeThreaded, GetParam());
    EchoJob job{&requests, &answers, 300};
    Thread echo;
    echo.m_Name.assign("StreamEcho");
    echo.Run(EchoValues, &job);
    for (uint32_t i = 0; i < job.rounds; ++i)
    {
        requests.WriteValueType<uint32_t>(i * 2);
        requests.WriteSubmitData();
        ASSERT_EQ(answers.ReadValueType<uint32_t>(), i * 2 + 1);
        answers.ReadReleaseData();
    }
    echo.WaitForExit();
}

// The spin budget on clocks of the tests' own: one whose every read moves it on by a fixed step,
// and one that a reader's spin steps drive, so that the budget runs out at a known step.
std::atomic<uint32_t> gClockReads{0};
uint64_t gClockAdvance = 0;
uint64_t ReadSteppingClock() { return uint64_t(gClockReads.fetch_add(1) + 1) * gClockAdvance; }

constexpr uint32_t kBudgetSteps = 10000;
constexpr uint64_t kNanosecondsPerStep = ThreadedStreamBuffer::kSpinNanosecondsBeforeBlocking / kBudgetSteps;
// The first look at or past the budget is the last before sleeping.
constexpr uint32_t kLastLookStep = ThreadedStreamBuffer::AlignUp(kBudgetSteps, ThreadedStreamBuffer::kStepsPerLook);

std::atomic<uint32_t> gReaderSteps{0};
std::atomic<uint32_t> gStepsWhenBlocking{0};
std::atomic<uint32_t> gClockReadsWhenBlocking{0};
std::atomic<bool> gBlocked{false};
void CountStep(ThreadedStreamBuffer&) { gReaderSteps.fetch_add(1); }
void NoteBlocking(bool aboutToWait)
{
    if (!aboutToWait)
        return;
    gStepsWhenBlocking = gReaderSteps.load();
    gClockReadsWhenBlocking = gClockReads.load();
    gBlocked = true;
}

// A ring of `size` bytes on the stepping clock, with the counts of a fresh wait.
void StartOnSteppingClock(ThreadedStreamBuffer& stream, uint32_t size)
{
    gClockReads = 0;
    gReaderSteps = 0;
    gBlocked = false;
    stream.Create(ThreadedStreamBuffer::kModeThreaded, size);
    stream.SetSpinClock(ReadSteppingClock);
}

void* ReadOneValue(void* data)
{
    static_cast<ThreadedStreamBuffer*>(data)->ReadValueType<uint32_t>();
    return nullptr;
}

// However long a spin step takes on the machine, a side waiting for the other spins only until
// its time is spent: with a clock that moves a quarter of the budget at each read, the reader
// sleeps at its fourth look and the writer at its fourth reading of the clock after the first.
TEST(ThreadedStreamBuffer, AWaitingSideBlocksOnceItsSpinTimeIsSpent)
{
    struct Case
    {
        uint64_t advance;
        uint32_t looks;
    };
    const uint64_t budget = ThreadedStreamBuffer::kSpinNanosecondsBeforeBlocking;
    for (const Case c : {Case{budget, 1}, Case{budget / 4, 4}, Case{budget / 8 + 1, 8}})
    {
        SCOPED_TRACE(c.looks);
        gClockAdvance = c.advance;
        {
            ThreadedStreamBuffer stream(kMemThread);
            StartOnSteppingClock(stream, 65536);
            stream.SetReaderHook(CountStep);
            stream.SetReaderWaitCallback(NoteBlocking);
            Thread reader;
            reader.m_Name.assign("StreamReader");
            reader.Run(ReadOneValue, &stream);
            ASSERT_TRUE(WaitUntil([] { return gBlocked.load(); }));
            EXPECT_EQ(gStepsWhenBlocking.load(), c.looks * ThreadedStreamBuffer::kStepsPerLook);
            stream.WriteValueType<uint32_t>(1);
            stream.WriteSubmitData();
            reader.WaitForExit();
        }
        {
            ThreadedStreamBuffer stream(kMemThread);
            StartOnSteppingClock(stream, 64);
            stream.SetWriterWaitCallback(NoteBlocking);
            WriterJob job{&stream, 17}; // one more than the ring holds
            Thread writer;
            writer.m_Name.assign("StreamWriter");
            writer.Run(WriteSequence, &job);
            ASSERT_TRUE(WaitUntil([] { return gBlocked.load(); }));
            EXPECT_EQ(gClockReadsWhenBlocking.load(), c.looks + 1);
            for (uint32_t i = 0; i < job.count; ++i)
            {
                ASSERT_EQ(stream.ReadValueType<uint32_t>(), i * 3 + 1);
                stream.ReadReleaseData();
            }
            writer.WaitForExit();
        }
    }
}

// A writer that publishes at a chosen spin step of a waiting reader and then stops, as the main
// thread does while it waits for the render thread's answer. The reader's hook stands in for it.
struct LateWriter
{
    uint32_t step;
    uint32_t publishAt;
    bool announced;
    bool stranded;
};
LateWriter gLate;
uint64_t ReadLateClock() { return gLate.step * kNanosecondsPerStep; }

void NoteLateReaderWait(bool aboutToWait)
{
    if (aboutToWait)
        gLate.announced = true;
}

void PublishAtStep(ThreadedStreamBuffer& stream)
{
    if (++gLate.step == gLate.publishAt)
    {
        stream.WriteValueType<uint32_t>(77);
        stream.WriteSubmitData();
    }
    // A reader about to sleep with its flag still up has nobody left to wake it.
    if (gLate.announced && stream.WakeConsumer())
        gLate.stranded = true;
}

TEST(ThreadedStreamBuffer, APublishDuringTheLastLooksBeforeSleepingIsTaken)
{
    // The reader looks at the count every few spin steps and at the last, just before it sleeps.
    const uint32_t lastStep = kLastLookStep;
    for (uint32_t publishAt = lastStep - 12; publishAt <= lastStep + 1; ++publishAt)
    {
        ThreadedStreamBuffer stream(kMemThread);
        stream.Create(ThreadedStreamBuffer::kModeThreaded, 65536);
        gLate = {0, publishAt, false, false};
        stream.SetSpinClock(ReadLateClock);
        stream.SetReaderHook(PublishAtStep);
        stream.SetReaderWaitCallback(NoteLateReaderWait);
        EXPECT_EQ(stream.ReadValueType<uint32_t>(), 77u) << "published at spin step " << publishAt;
        EXPECT_FALSE(gLate.stranded) << "published at spin step " << publishAt;
    }
}

// The same on two threads, many short exchanges: each publish is timed by the reader's own spin
// steps to land near its last looks, then the writer stops until the value is read. A reader left
// asleep with its value published is woken by the test and counted.
struct SteppedExchange
{
    ThreadedStreamBuffer* stream;
    uint32_t rounds;
    std::atomic<uint32_t> steps{0};
    std::atomic<uint32_t> reading{0};
    std::atomic<uint32_t> announced{0};
    std::atomic<uint32_t> read{0};
    std::atomic<uint32_t> settled{0};
    std::atomic<uint32_t> wrongValues{0};
};
SteppedExchange* gExchange = nullptr;

void CountReaderStep(ThreadedStreamBuffer&) { gExchange->steps.fetch_add(1, std::memory_order_relaxed); }
uint64_t ReadExchangeClock() { return gExchange->steps.load(std::memory_order_relaxed) * kNanosecondsPerStep; }

void AnnounceSteppedWait(bool aboutToWait)
{
    if (aboutToWait)
        gExchange->announced.store(gExchange->reading.load(std::memory_order_relaxed), std::memory_order_release);
}

void* ReadSteppedValues(void* data)
{
    SteppedExchange& ex = *static_cast<SteppedExchange*>(data);
    for (uint32_t i = 0; i < ex.rounds; ++i)
    {
        if (!WaitUntil([&] { return ex.settled.load(std::memory_order_acquire) == i; }))
            break;
        ex.steps.store(0, std::memory_order_relaxed);
        ex.reading.store(i + 1, std::memory_order_release);
        if (ex.stream->ReadValueType<uint32_t>() != i)
            ex.wrongValues.fetch_add(1);
        ex.stream->ReadReleaseData();
        ex.read.store(i + 1, std::memory_order_release);
    }
    return nullptr;
}

TEST(ThreadedStreamBuffer, AWriterThatStopsAfterPublishingNeverLeavesTheReaderAsleep)
{
    ThreadedStreamBuffer stream(kMemThread);
    stream.Create(ThreadedStreamBuffer::kModeThreaded, 65536);
    SteppedExchange ex;
    ex.stream = &stream;
    ex.rounds = 600; // about one in fifty lands where a look could miss it
    gExchange = &ex;
    stream.SetReaderHook(CountReaderStep);
    stream.SetSpinClock(ReadExchangeClock);
    stream.SetReaderWaitCallback(AnnounceSteppedWait);
    Thread reader;
    reader.m_Name.assign("StreamReader");
    reader.Run(ReadSteppedValues, &ex);

    const uint32_t lastStep = kLastLookStep;
    uint32_t stranded = 0;
    for (uint32_t i = 0; i < ex.rounds; ++i)
    {
        ASSERT_TRUE(WaitUntil([&] { return ex.reading.load(std::memory_order_acquire) == i + 1; }));
        // The reader's hook runs once more, after its last look, just before it sleeps.
        const uint32_t publishAt = lastStep - 9 + i % 11;
        ASSERT_TRUE(WaitUntil([&] { return ex.steps.load(std::memory_order_relaxed) >= publishAt; }));
        stream.WriteValueType<uint32_t>(i);
        stream.WriteSubmitData();
        ASSERT_TRUE(WaitUntil([&] { return ex.read.load(std::memory_order_acquire) == i + 1 || ex.announced.load(std::memory_order_acquire) == i + 1; }));
        if (ex.read.load(std::memory_order_acquire) != i + 1 && stream.WakeConsumer())
            ++stranded;
        ASSERT_TRUE(WaitUntil([&] { return ex.read.load(std::memory_order_acquire) == i + 1; }));
        ex.settled.store(i + 1, std::memory_order_release);
    }
    reader.WaitForExit();
    gExchange = nullptr;
    EXPECT_EQ(stranded, 0u);
    EXPECT_EQ(ex.wrongValues.load(), 0u);
}

struct PayloadJob
{
    ThreadedStreamBuffer* stream;
    const std::vector<uint8_t>* payload;
    uint32_t rounds;
};

void* WritePayloads(void* data)
{
    PayloadJob& job = *static_cast<PayloadJob*>(data);
    for (uint32_t r = 0; r < job.rounds; ++r)
    {
        job.stream->WriteValueType<uint32_t>(r);
        job.stream->WriteData(job.payload->data(), static_cast<uint32_t>(job.payload->size()));
        job.stream->WriteValueType<uint64_t>(0xABCD000000000000ull | r);
        job.stream->WriteSubmitData();
    }
    return nullptr;
}

TEST_P(ThreadedStreamRing, PayloadsLargerThanTheRingArriveWhole)
{
    ThreadedStreamBuffer stream(kMemThread);
    stream.Create(ThreadedStreamBuffer::kModeThreaded, GetParam() * 4);
    std::vector<uint8_t> payload(GetParam() * 40 + 3);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 7 + 3);

    PayloadJob job{&stream, &payload, GetParam() < 65536 ? 200u : 8u};
    Thread writer;
    writer.m_Name.assign("StreamWriter");
    writer.Run(WritePayloads, &job);
    std::vector<uint8_t> received(payload.size());
    for (uint32_t r = 0; r < job.rounds; ++r)
    {
        ASSERT_EQ(stream.ReadValueType<uint32_t>(), r);
        std::fill(received.begin(), received.end(), 0);
        stream.ReadData(received.data(), static_cast<uint32_t>(received.size()));
        ASSERT_EQ(received, payload) << "round " << r;
        ASSERT_EQ(stream.ReadValueType<uint64_t>(), 0xABCD000000000000ull | r);
        stream.ReadReleaseData();
    }
    writer.WaitForExit();
}

TEST(ThreadedStreamBuffer, StreamedPayloadLayoutIsSizeWordThenPaddedChunks)
{
    ThreadedStreamBuffer stream(kMemThread);
    stream.Create(ThreadedStreamBuffer::kModeGrowable, 0);
    const uint8_t bytes[6] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
    stream.WriteStreamingData(bytes, 6, false, 4, 4);
    // size word 6, chunk "A1 A2 A3 A4", chunk "A5 A6" padded to 4.
    const uint8_t expected[12] = {6, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
    ASSERT_EQ(stream.GetRecordedSize(), 12u);
    EXPECT_EQ(std::memcmp(stream.GetReadBuffer(), expected, 10), 0);

    ThreadedStreamBuffer replay(stream.GetReadBuffer(), stream.GetRecordedSize());
    uint8_t back[6] = {};
    replay.ReadStreamingData(back, 6, false, 4, 4);
    EXPECT_EQ(std::memcmp(back, bytes, 6), 0);
    EXPECT_EQ(replay.GetReadPosition(), 12u);
}

TEST(ThreadedStreamBuffer, RecordingGrowsFrom4096AndDoubles)
{
    ThreadedStreamBuffer stream(kMemThread);
    stream.Create(ThreadedStreamBuffer::kModeGrowable, 0);
    EXPECT_EQ(stream.GetBufferSize(), 0u);
    stream.WriteValueType<uint32_t>(1);
    EXPECT_EQ(stream.GetBufferSize(), 4096u);
    for (uint32_t i = 1; i < 1025; ++i)
        stream.WriteValueType<uint32_t>(i + 1);
    EXPECT_EQ(stream.GetBufferSize(), 8192u);
    EXPECT_EQ(stream.GetRecordedSize(), 4100u);
    // 4100 + 20000 is past twice 8192: grows to exactly the end of the write.
    stream.GetWriteDataPointer(20000, 4);
    EXPECT_EQ(stream.GetBufferSize(), 24100u);
    const uint32_t* words = reinterpret_cast<const uint32_t*>(stream.GetReadBuffer());
    for (uint32_t i = 0; i < 1025; ++i)
        ASSERT_EQ(words[i], i + 1) << "growth must keep the recorded data";

    stream.ResetWritePosition();
    EXPECT_EQ(stream.GetRecordedSize(), 0u);
}

TEST(ThreadedStreamBuffer, ReplayOverOutsideMemoryNeverWaitsNorFrees)
{
    uint32_t words[4] = {10, 20, 30, 40};
    {
        ThreadedStreamBuffer replay(words, sizeof(words));
        EXPECT_EQ(replay.GetMode(), ThreadedStreamBuffer::kModeReadOnly);
        EXPECT_EQ(replay.GetMaxNonStreamedSize(), 2147483647u);
        for (uint32_t expected : words)
            EXPECT_EQ(replay.ReadValueType<uint32_t>(), expected);
        // Running past the end reports, neither blocks nor reads the start again.
        ScopedLogCapture log;
        EXPECT_EQ(replay.ReadValueType<uint32_t>(), 0u);
        EXPECT_EQ(replay.ReadValueType<uint64_t>(), 0u);
        EXPECT_EQ(log.Count("access past the end of a fixed buffer"), 1);
    }
    EXPECT_EQ(words[3], 40u); // still ours, still intact
}

// A replay ending right before an inaccessible page: a read that does not fit what is left, even
// one longer than the whole replay, is refused with zeros and touches nothing past the end.
TEST(ThreadedStreamBuffer, ReadsPastTheEndOfAReplayAreRefusedWithZeros)
{
    struct Case
    {
        uint32_t readFirst; // bytes taken before the read that does not fit
        uint32_t size;
    };
    for (const Case c : {Case{0, 64}, Case{8, 16}, Case{12, 8}, Case{0, 20}})
    {
        GuardedBuffer memory(16);
        std::memset(memory.data(), 0xAB, 16);
        ThreadedStreamBuffer replay(memory.data(), 16);
        ScopedLogCapture log;
        if (c.readFirst != 0)
            replay.GetReadDataPointer(c.readFirst, 4);
        std::vector<uint8_t> value(c.size, 0xFF);
        std::memcpy(value.data(), replay.GetReadDataPointer(c.size, 4), c.size);
        EXPECT_EQ(value, std::vector<uint8_t>(c.size, 0)) << c.readFirst << " then " << c.size;
        // Later reads, in one piece or streamed, stay refused; the replay still names its buffer.
        EXPECT_EQ(replay.ReadValueType<uint32_t>(), 0u);
        std::vector<uint8_t> streamed(40, 0xFF);
        replay.ReadStreamingData(streamed.data(), 40, false, 4, 16);
        EXPECT_EQ(streamed, std::vector<uint8_t>(40, 0));
        EXPECT_EQ(log.Count("access past the end of a fixed buffer"), 1);
        EXPECT_EQ(replay.GetReadBuffer(), reinterpret_cast<const char*>(memory.data()));
    }
}

// A fixed buffer has no room to make: a value past its end, even one longer than the whole
// buffer, is reported once and lands neither in the buffer nor beyond it.
TEST(ThreadedStreamBuffer, WritesPastTheEndOfAFixedBufferLeaveItAsItWas)
{
    ThreadedStreamBuffer stream(kMemThread);
    stream.Create(ThreadedStreamBuffer::kModeReadOnly, 64);
    for (uint32_t i = 0; i < 16; ++i)
        stream.WriteValueType<uint32_t>(i + 1);
    const char* const buffer = stream.GetReadBuffer();
    ScopedLogCapture log;
    for (uint32_t size : {200u, 8u, 64u, 4u})
    {
        char* out = static_cast<char*>(stream.GetWriteDataPointer(size, 4));
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(out + size <= buffer || out >= buffer + 64) << size << " bytes handed out over the buffer";
        std::memset(out, 0xEE, size);
    }
    EXPECT_EQ(log.Count("access past the end of a fixed buffer"), 1);
    const uint32_t* words = reinterpret_cast<const uint32_t*>(buffer);
    for (uint32_t i = 0; i < 16; ++i)
        ASSERT_EQ(words[i], i + 1) << "word " << i;
    EXPECT_EQ(stream.GetRecordedSize(), 64u);

    // A fresh start writes into the buffer again.
    stream.Create(ThreadedStreamBuffer::kModeReadOnly, 64);
    stream.WriteValueType<uint32_t>(77);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(stream.GetReadBuffer()), 77u);
}

TEST(ThreadedStreamBuffer, AWriteToAReplayOverOutsideMemoryTouchesNothing)
{
    uint32_t words[4] = {10, 20, 30, 40};
    {
        ThreadedStreamBuffer replay(words, sizeof(words));
        ScopedLogCapture log;
        replay.WriteValueType<uint32_t>(5);
        uint32_t block[8] = {};
        replay.WriteData(block, sizeof(block));
        EXPECT_EQ(log.Count("access past the end of a fixed buffer"), 1);
        EXPECT_EQ(replay.ReadValueType<uint32_t>(), 10u);
    }
    EXPECT_EQ(words[0], 10u);
    EXPECT_EQ(words[3], 40u);
}

TEST(ThreadedStreamBuffer, ResetForgetsBufferAndCallbacks)
{
    ThreadedStreamBuffer stream(kMemThread);
    stream.Create(ThreadedStreamBuffer::kModeThreaded, 256);
    stream.SetReaderIdleCallback([] { return false; });
    stream.Reset();
    EXPECT_EQ(stream.GetMode(), ThreadedStreamBuffer::kModeReadOnly);
    EXPECT_EQ(stream.GetMaxNonStreamedSize(), 0u);
    EXPECT_EQ(stream.GetReadBuffer(), nullptr);
    EXPECT_EQ(stream.GetBufferSize(), 0u);
    stream.Create(ThreadedStreamBuffer::kModeThreaded, 128);
    stream.WriteValueType<uint32_t>(5);
    stream.WriteSubmitData();
    EXPECT_EQ(stream.ReadValueType<uint32_t>(), 5u);
}
} // namespace
