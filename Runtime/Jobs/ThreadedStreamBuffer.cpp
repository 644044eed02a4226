#include "Runtime/Jobs/ThreadedStreamBuffer.h"

#include <algorithm>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/SpinPause.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/TimeTicks.h"

struct ThreadedStreamBuffer::SemaphoreRecord
{
    Semaphore semaphore;
};

namespace
{
constexpr uint32_t kUnlimitedNonStreamedSize = 2147483647u;
constexpr uint32_t kBufferAlignment = 64;
constexpr uint32_t kMinGrowSize = 4096;
}

ThreadedStreamBuffer::ThreadedStreamBuffer(MemLabelId label)
    : m_Label(label)
{
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    m_Buffer = nullptr;
    m_WriteSink = {};
    m_ReadSink = {};
    Reset();
}

ThreadedStreamBuffer::ThreadedStreamBuffer(const void* buffer, uint32_t size)
    : m_Label(kMemThread)
{
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    m_Buffer = nullptr;
    m_WriteSink = {};
    m_ReadSink = {};
    Reset();
    m_Mode = kModeReadOnly;
    m_MaxNonStreamedSize = kUnlimitedNonStreamedSize;
    m_Reader.buffer = static_cast<char*>(const_cast<void*>(buffer));
    m_Reader.bufferSize = size;
    m_Reader.limit = size;
    m_WriteCount.store(size, std::memory_order_release);
}

ThreadedStreamBuffer::~ThreadedStreamBuffer()
{
    FreeOwnedBuffer();
    DestroySemaphores();
}

void ThreadedStreamBuffer::FreeOwnedBuffer()
{
    if (m_Buffer)
        VX_FREE(m_Label, m_Buffer);
    m_Buffer = nullptr;
    FreeSink(m_WriteSink);
    FreeSink(m_ReadSink);
}

void ThreadedStreamBuffer::FreeSink(Sink& sink)
{
    if (sink.memory)
        VX_FREE(m_Label, sink.memory);
    sink = {};
}

void ThreadedStreamBuffer::DestroySemaphores()
{
    VX_DELETE(m_WriterSemaphore, kMemThread);
    VX_DELETE(m_ReaderSemaphore, kMemThread);
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
}

void ThreadedStreamBuffer::Reset()
{
    // Whatever the stream still owns is released here rather than dropped, so
    // resetting a live stream does not leak its ring or its semaphores.
    FreeOwnedBuffer();
    DestroySemaphores();
    m_Mode = kModeReadOnly;
    m_MaxNonStreamedSize = 0;
    m_ReadCount.store(0, std::memory_order_relaxed);
    m_WriteCount.store(0, std::memory_order_relaxed);
    m_Reader.buffer = nullptr;
    m_Reader.position = m_Reader.limit = m_Reader.bufferSize = m_Reader.base = 0;
    m_Reader.writerWaiting.store(0, std::memory_order_relaxed);
    m_Writer.buffer = nullptr;
    m_Writer.position = m_Writer.limit = m_Writer.bufferSize = m_Writer.base = 0;
    m_Writer.readerWaiting.store(0, std::memory_order_relaxed);
    m_ReaderWaitCallback = nullptr;
    m_WriterWaitCallback = nullptr;
    m_ReaderIdleCallback = nullptr;
    m_ReaderHook.store(nullptr, std::memory_order_relaxed);
    m_SpinClock = MonotonicNanoseconds;
}

void ThreadedStreamBuffer::Create(Mode mode, uint32_t size)
{
    m_Mode = mode;
    m_ReadCount.store(0, std::memory_order_relaxed);
    m_WriteCount.store(0, std::memory_order_relaxed);
    m_Reader.position = m_Reader.limit = m_Reader.bufferSize = m_Reader.base = 0;
    m_Writer.position = m_Writer.limit = m_Writer.bufferSize = m_Writer.base = 0;
    m_Reader.writerWaiting.store(0, std::memory_order_relaxed);
    m_Writer.readerWaiting.store(0, std::memory_order_relaxed);
    LeaveSink(m_WriteSink, m_Writer.buffer);
    LeaveSink(m_ReadSink, m_Reader.buffer);
    if (size != 0)
    {
        m_Buffer = static_cast<char*>(VX_REALLOC_ALIGNED(m_Label, m_Buffer, size, kBufferAlignment));
        m_Reader.buffer = m_Writer.buffer = m_Buffer;
        m_Reader.bufferSize = m_Writer.bufferSize = size;
        m_Writer.limit = size;
    }
    if (mode == kModeThreaded)
    {
        // Decided before either side publishes, so both pair their barriers alike.
        ProcessBarrierIsCheap();
        if (!m_WriterSemaphore)
            m_WriterSemaphore = VX_NEW(SemaphoreRecord, kMemThread);
        if (!m_ReaderSemaphore)
            m_ReaderSemaphore = VX_NEW(SemaphoreRecord, kMemThread);
    }
    m_MaxNonStreamedSize = mode == kModeThreaded ? size / 2 : kUnlimitedNonStreamedSize;
    std::atomic_thread_fence(std::memory_order_release);
}

void ThreadedStreamBuffer::ResetWritePosition()
{
    if (OnSink(m_WriteSink, m_Writer.buffer))
    {
        LeaveSink(m_WriteSink, m_Writer.buffer);
        m_Writer.limit = m_Writer.bufferSize;
    }
    m_Writer.position = 0;
    m_WriteCount.store(0, std::memory_order_release);
}

uint32_t ThreadedStreamBuffer::ComputeWriteLimit() const
{
    int64_t ahead = static_cast<int32_t>(m_ReadCount.load(std::memory_order_acquire) - m_Writer.base);
    // The writer's own copy of the size: the reader's sits on the line the reader stores its
    // position to on every value, and a waiting writer re-reads this in a tight loop.
    int64_t limit = ahead + m_Writer.bufferSize;
    if (limit >= m_Writer.bufferSize)
        return m_Writer.bufferSize;
    if (limit <= 0)
        return 0;
    // The processor's own prefetching runs ahead of the writer to the end of the page it writes
    // in; stopping short of the reader's page keeps it off the lines the reader has yet to read.
    return KeepOffPage(m_Writer.buffer, uint32_t(limit), m_Writer.bufferSize);
}

uint32_t ThreadedStreamBuffer::ReadLimitFor(uint32_t writeCount) const
{
    int64_t written = static_cast<int32_t>(writeCount - m_Reader.base);
    return static_cast<uint32_t>(std::clamp<int64_t>(written, 0, m_Reader.bufferSize));
}

uint32_t ThreadedStreamBuffer::ComputeReadLimit() const { return ReadLimitFor(m_WriteCount.load(std::memory_order_acquire)); }

uint32_t ThreadedStreamBuffer::KeepOffPage(const char* buffer, uint32_t limit, uint32_t bufferSize)
{
    // A small ring has no page to spare: waiting for one could wait for ever.
    if (bufferSize < kSmallestGuardedRing || limit >= bufferSize)
        return limit;
    const uint32_t intoPage = uint32_t(reinterpret_cast<uintptr_t>(buffer + limit) & (kPageSize - 1));
    return intoPage < limit ? limit - intoPage : 0;
}

void ThreadedStreamBuffer::PauseBetweenPolls()
{
    for (uint32_t i = 0; i < kPausesPerPoll; ++i)
        SpinPause();
}

bool ThreadedStreamBuffer::WakeConsumer()
{
    uint32_t expected = 1;
    if (!m_Writer.readerWaiting.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
        return false;
    m_ReaderSemaphore->semaphore.Signal();
    return true;
}

void ThreadedStreamBuffer::WakeProducer()
{
    uint32_t expected = 1;
    if (m_Reader.writerWaiting.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
        m_WriterSemaphore->semaphore.Signal();
}

void ThreadedStreamBuffer::Grow(uint32_t end)
{
    uint32_t newSize = std::max(m_Writer.bufferSize * 2, std::max(kMinGrowSize, end));
    m_Buffer = static_cast<char*>(VX_REALLOC_ALIGNED(m_Label, m_Buffer, newSize, kBufferAlignment));
    m_Reader.buffer = m_Writer.buffer = m_Buffer;
    m_Reader.bufferSize = m_Writer.bufferSize = newSize;
    m_Writer.limit = newSize;
}

// A value that does not fit a fixed buffer has nowhere in it to go: wrapping to the start would
// overwrite what was written (or read it again), and a value longer than the buffer would still
// run past its end. It and every value after it go to a zeroed sink instead, reported once; the
// buffer keeps what it held.
void ThreadedStreamBuffer::RunIntoSink(Sink& sink, char*& buffer, uint32_t& limit, uint32_t& start, uint32_t& end)
{
    if (!OnSink(sink, buffer))
    {
        ErrorString("ThreadedStreamBuffer: access past the end of a fixed buffer");
        sink.left = buffer;
    }
    const uint32_t length = end - start;
    if (sink.memory == nullptr || length > sink.size)
    {
        sink.size = std::max(length, kLineSize);
        sink.memory = static_cast<char*>(VX_REALLOC_ALIGNED(m_Label, sink.memory, sink.size, kBufferAlignment));
    }
    std::memset(sink.memory, 0, length);
    buffer = sink.memory;
    // Every later value comes back here, to the start of the sink.
    limit = length;
    start = 0;
    end = length;
}

uint32_t ThreadedStreamBuffer::MoveWriteStart(uint32_t start, uint32_t length)
{
    uint32_t end = start + length;
    HandleWriteEnd(start, end);
    return start;
}

uint32_t ThreadedStreamBuffer::MoveReadStart(uint32_t start, uint32_t length)
{
    uint32_t end = start + length;
    HandleReadEnd(start, end);
    return start;
}

void ThreadedStreamBuffer::HandleWriteEnd(uint32_t& start, uint32_t& end)
{
    if (m_Mode == kModeGrowable)
    {
        Grow(end);
        return;
    }
    if (m_Mode != kModeThreaded)
    {
        if (end > m_Writer.bufferSize || OnSink(m_WriteSink, m_Writer.buffer))
            RunIntoSink(m_WriteSink, m_Writer.buffer, m_Writer.limit, start, end);
        else
            m_Writer.limit = m_Writer.bufferSize;
        return;
    }

    // Everything reserved so far is written; the reader may need it to make room.
    const uint32_t written = m_Writer.base + m_Writer.position;
    if (end > m_Writer.bufferSize)
    {
        uint32_t length = end - start;
        m_Writer.position = 0;
        m_Writer.base += m_Writer.bufferSize;
        start = 0;
        end = length;
    }

    uint32_t limit = ComputeWriteLimit();
    if (end <= limit)
    {
        m_Writer.limit = limit;
        return;
    }
    // A writer waiting for room behind its own unpublished data would wait for ever.
    if (m_WriteCount.load(std::memory_order_relaxed) != written)
    {
        m_WriteCount.store(written, std::memory_order_release);
        LightBarrier();
        if (m_Writer.readerWaiting.load(std::memory_order_relaxed))
            WakeConsumer();
    }
    uint32_t seenReadCount = m_ReadCount.load(std::memory_order_acquire);
    const uint64_t spinStart = m_SpinClock();
    for (uint32_t spin = 1;; ++spin)
    {
        seenReadCount = m_ReadCount.load(std::memory_order_acquire);
        limit = ComputeWriteLimit();
        if (end <= limit)
        {
            m_Writer.limit = limit;
            return;
        }
        // As the reader's spin: leaves the core's other thread, and the reader's line, alone.
        PauseBetweenPolls();
        if (spin % kStepsPerLook == 0 && m_SpinClock() - spinStart >= kSpinNanosecondsBeforeBlocking)
            break;
    }

    while (end > limit)
    {
        m_Reader.writerWaiting.store(1, std::memory_order_relaxed);
        // Either the reader's next release sees the flag, or the count read here sees that release.
        ProcessBarrier();
        if (m_ReadCount.load(std::memory_order_acquire) != seenReadCount)
        {
            // The reader moved on after our last look: take the flag back and
            // make the wait below return at once.
            uint32_t expected = 1;
            if (m_Reader.writerWaiting.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
                m_WriterSemaphore->semaphore.Signal();
        }
        if (m_Writer.readerWaiting.load(std::memory_order_seq_cst))
            WakeConsumer();
        if (m_WriterWaitCallback)
            m_WriterWaitCallback(true);
        m_WriterSemaphore->semaphore.Wait();
        if (m_WriterWaitCallback)
            m_WriterWaitCallback(false);
        seenReadCount = m_ReadCount.load(std::memory_order_acquire);
        limit = ComputeWriteLimit();
    }
    m_Writer.limit = limit;
}

void ThreadedStreamBuffer::HandleReadEnd(uint32_t& start, uint32_t& end)
{
    if (m_Mode != kModeThreaded)
    {
        // Nothing more will be written for a fixed buffer's reader to wait for.
        const uint32_t limit = ComputeReadLimit();
        if (end > limit || OnSink(m_ReadSink, m_Reader.buffer))
            RunIntoSink(m_ReadSink, m_Reader.buffer, m_Reader.limit, start, end);
        else
            m_Reader.limit = limit;
        return;
    }
    if (end > m_Reader.bufferSize)
    {
        uint32_t length = end - start;
        m_Reader.position = 0;
        m_Reader.base += m_Reader.bufferSize;
        start = 0;
        end = length;
    }

    uint32_t seenWriteCount = m_WriteCount.load(std::memory_order_acquire);
    uint32_t limit = ReadLimitFor(seenWriteCount);
    // While the writer keeps publishing, the page it is filling is left to it: reading there
    // takes its lines away from it (the processor's prefetching reaches the rest of the page).
    if (uint32_t clear = KeepOffPage(m_Reader.buffer, limit, m_Reader.bufferSize); end <= clear)
    {
        m_Reader.limit = clear;
        return;
    }

    uint32_t heldPolls = 0;
    uint32_t quietLooks = 0;
    for (;;)
    {
        uint64_t spinStart = m_SpinClock();
        bool lastLook = false;
        for (uint32_t spin = 0; !lastLook;)
        {
            CallReaderHook();
            if (m_ReaderIdleCallback)
            {
                if (m_ReaderIdleCallback())
                {
                    // Useful work done: the budget starts again.
                    spin = 0;
                    spinStart = m_SpinClock();
                }
                else
                {
                    Thread::Yield();
                    ++spin;
                }
            }
            else
                ++spin;
            PauseBetweenPolls();
            // Each look takes the line of the writer's count away from it. The look that finds
            // the budget spent is the last before sleeping.
            if (spin % kStepsPerLook != 0)
                continue;
            lastLook = m_SpinClock() - spinStart >= kSpinNanosecondsBeforeBlocking;
            const uint32_t writeCount = m_WriteCount.load(std::memory_order_acquire);
            limit = ReadLimitFor(writeCount);
            if (end <= limit)
            {
                // A count that stood still between two looks means the writer stopped: take
                // everything. Otherwise wait for it to leave the page, but not for long, and
                // never past the last look: a writer that published and then stopped would not
                // wake a reader that went to sleep with the count already seen.
                const uint32_t clear = KeepOffPage(m_Reader.buffer, limit, m_Reader.bufferSize);
                if (end <= clear || writeCount == seenWriteCount || ++heldPolls > kMostPollsHeldOffPage || lastLook)
                {
                    m_Reader.limit = end <= clear ? clear : limit;
                    return;
                }
            }
            // A writer on this same processor cannot publish while we spin here; one that runs
            // elsewhere moves the count between looks, and then the processor is kept.
            quietLooks = writeCount == seenWriteCount ? quietLooks + 1 : 0;
            if (quietLooks >= kQuietLooksBeforeYield && !m_ReaderIdleCallback)
                Thread::Yield();
            seenWriteCount = writeCount;
        }

        m_Writer.readerWaiting.store(1, std::memory_order_relaxed);
        // Either the writer's next publish sees the flag, or the count read here sees that publish.
        ProcessBarrier();
        if (m_WriteCount.load(std::memory_order_acquire) != seenWriteCount)
        {
            uint32_t expected = 1;
            if (m_Writer.readerWaiting.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
                m_ReaderSemaphore->semaphore.Signal();
        }
        if (m_Reader.writerWaiting.load(std::memory_order_seq_cst))
            WakeProducer();
        if (m_ReaderWaitCallback)
            m_ReaderWaitCallback(true);
        CallReaderHook();
        m_ReaderSemaphore->semaphore.Wait();
        CallReaderHook();
        if (m_ReaderWaitCallback)
            m_ReaderWaitCallback(false);
        limit = ComputeReadLimit();
        if (end <= limit)
        {
            m_Reader.limit = limit;
            return;
        }
    }
}

void ThreadedStreamBuffer::WriteData(const void* data, uint32_t size)
{
    if (size <= m_MaxNonStreamedSize)
    {
        // Publish what is already written so a reader can drain it while we
        // wait for room.
        WriteSubmitData();
        std::memcpy(GetWriteDataPointer(size, 4), data, size);
    }
    else
        WriteStreamingData(data, size);
}

void ThreadedStreamBuffer::ReadData(void* data, uint32_t size)
{
    if (size <= m_MaxNonStreamedSize)
        std::memcpy(data, GetReadDataPointer(size, 4), size);
    else
        ReadStreamingData(data, size);
}

namespace
{
// Chunks must fit the ring together with their alignment padding, or the
// writer would wait for room that can never exist.
uint32_t UsableChunkSize(uint32_t chunkSize, uint32_t alignment, uint32_t bufferSize, bool ring)
{
    if (chunkSize == 0)
        chunkSize = 4;
    if (ring)
    {
        uint32_t roomy = (bufferSize / 2) & ~(alignment - 1);
        if (roomy >= alignment && chunkSize > roomy)
            chunkSize = roomy;
    }
    return chunkSize;
}
}

void ThreadedStreamBuffer::WriteStreamingData(const void* data, uint32_t size, bool wake, uint32_t alignment, uint32_t chunkSize)
{
    alignment = std::max<uint32_t>(alignment, 4);
    WriteValueType<uint32_t>(size);
    chunkSize = UsableChunkSize(chunkSize, alignment, m_Writer.bufferSize, m_Mode == kModeThreaded);
    const char* src = static_cast<const char*>(data);
    uint32_t left = size;
    while (left > 0)
    {
        uint32_t length = std::min(chunkSize, left);
        void* dst = GetWriteDataPointer(AlignUp(length, alignment), alignment);
        std::memcpy(dst, src, length);
        WriteSubmitData();
        src += length;
        left -= length;
    }
    WriteSubmitData();
    if (wake)
        WakeConsumer();
}

void ThreadedStreamBuffer::ReadStreamingData(void* data, uint32_t size, bool wake, uint32_t alignment, uint32_t chunkSize)
{
    alignment = std::max<uint32_t>(alignment, 4);
    (void)ReadValueType<uint32_t>();
    chunkSize = UsableChunkSize(chunkSize, alignment, m_Reader.bufferSize, m_Mode == kModeThreaded);
    char* dst = static_cast<char*>(data);
    uint32_t left = size;
    while (left > 0)
    {
        uint32_t length = std::min(chunkSize, left);
        const void* src = GetReadDataPointer(AlignUp(length, alignment), alignment);
        if (dst)
        {
            std::memcpy(dst, src, length);
            dst += length;
        }
        ReadReleaseData();
        left -= length;
    }
    ReadReleaseData();
    if (wake)
        WakeProducer();
}
