#pragma once
// Byte stream between one writer thread and one reader thread: a blocking ring
// (mode 0), a fixed buffer replayed without waiting (mode 1) or a growable
// recording (mode 2).
#include <atomic>
#include <cstdint>
#include <cstring>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threads/ProcessBarrier.h"

class Semaphore;

class ThreadedStreamBuffer
{
public:
    enum Mode : uint32_t
    {
        kModeThreaded = 0,
        kModeReadOnly = 1,
        kModeGrowable = 2,
    };

    typedef void WaitCallback(bool aboutToWait);
    typedef bool IdleCallback();
    typedef void ReaderHook(ThreadedStreamBuffer& stream);
    typedef uint64_t SpinClock(); // nanoseconds from any origin

    // How long a side waiting for the other spins before it blocks. Bounded in time rather than
    // in steps: a step's length depends on the processor and on whether it yields, and a count
    // that is short on one machine keeps another's core busy for milliseconds.
    static constexpr uint64_t kSpinNanosecondsBeforeBlocking = 200000;
    // A waiting reader looks at the writer's count (and a waiting side at the clock) only every
    // few spin steps (about a microsecond): each look takes that line away from a writer that is
    // still publishing.
    static constexpr uint32_t kStepsPerLook = 32;

    explicit ThreadedStreamBuffer(MemLabelId label);
    // Reads recorded data in memory owned by someone else; never frees it.
    ThreadedStreamBuffer(const void* buffer, uint32_t size);
    virtual ~ThreadedStreamBuffer();
    ThreadedStreamBuffer(const ThreadedStreamBuffer&) = delete;
    ThreadedStreamBuffer& operator=(const ThreadedStreamBuffer&) = delete;

    virtual void WakeConsumerVirtual() { WakeConsumer(); }
    virtual void Reset();
    // Slow paths of the inline reservations: move (start, end) to where the
    // value goes and make sure it can be used.
    virtual void HandleReadEnd(uint32_t& start, uint32_t& end);
    virtual void HandleWriteEnd(uint32_t& start, uint32_t& end);

    void Create(Mode mode, uint32_t size);

    // ---- writer ----
    template <typename T>
    void WriteValueType(const T& value)
    {
        void* dst = GetWriteDataPointer(sizeof(T), ValueAlignment<T>());
        std::memcpy(dst, &value, sizeof(T));
    }

    // Reserves size bytes (rounded up to 4) at the given alignment (4 or 8 on the
    // fast path) and returns where to write them.
    void* GetWriteDataPointer(uint32_t size, uint32_t alignment)
    {
        uint32_t start = AlignStart(m_Writer.position, alignment);
        const uint32_t length = AlignUp(size, 4);
        if (start + length > m_Writer.limit) [[unlikely]]
            start = MoveWriteStart(start, length);
        const uint32_t end = start + length;
        m_Writer.position = end;
        PrefetchAheadOfWriter(end);
        return m_Writer.buffer + start;
    }

    // Values written one after another into room already known free: each goes where
    // GetWriteDataPointer would put it, with one check, one position store and one prefetch for
    // the lot. Made only through WriteWithin.
    class WriteRun
    {
    public:
        void* GetWriteDataPointer(uint32_t size, uint32_t alignment)
        {
            const uint32_t start = AlignStart(m_Position, alignment);
            m_Position = start + AlignUp(size, 4);
            return m_Buffer + start;
        }

    private:
        friend class ThreadedStreamBuffer;
        WriteRun(char* buffer, uint32_t position) : m_Buffer(buffer), m_Position(position) {}
        char* m_Buffer;
        uint32_t m_Position;
    };

    // Calls write with a WriteRun when at most `most` bytes (padding included) fit below the
    // writer's limit, else with the stream itself, which checks each value (and may wrap or wait).
    template <typename Write>
    void WriteWithin(uint64_t most, Write&& write)
    {
        if (!WriteIfWithin(most, write))
            write(*this);
    }

    // The run of WriteWithin alone: false, with nothing written, when the bytes do not fit. A
    // caller that takes the other way out of line makes no call on its common path, and so keeps
    // no register safe across one.
    template <typename Write>
    bool WriteIfWithin(uint64_t most, Write&& write)
    {
        const uint32_t start = m_Writer.position;
        // The room as one signed 32-bit value rather than a 64-bit end, which takes registers of
        // its own: a position past the limit (a fixed buffer overrun) is no room, and so is room
        // beyond 2 GiB, which only sends the run the checked way.
        const uint32_t room = m_Writer.limit - start;
        if (int64_t(int32_t(room)) < int64_t(most))
            return false;
        // Each line the run enters is asked for before the run: afterwards the limit and the
        // buffer would be read again (the run's stores may alias them for all the compiler knows)
        // or kept in registers that the run needs. Near the limit nothing is asked for: those
        // lines may still be the reader's.
        if (most + kWritePrefetchDistance < room)
            PrefetchRun(m_Writer.buffer + kWritePrefetchDistance, start, uint32_t(most));
        WriteRun run(m_Writer.buffer, start);
        write(run);
        m_Writer.position = run.m_Position;
        return true;
    }

    void WriteSubmitData()
    {
        // The flag read below must not pass the publish: a reader about to sleep sets its
        // flag and re-reads the count behind a process barrier, which pairs with this one.
        m_WriteCount.store(m_Writer.position + m_Writer.base, std::memory_order_release);
        LightBarrier();
        if (m_Writer.readerWaiting.load(std::memory_order_relaxed))
            WakeConsumer();
    }

    // Copies a payload in one piece when it is small enough, else streams it.
    void WriteData(const void* data, uint32_t size);

    void WriteStreamingData(const void* data, uint32_t size, bool wake = false, uint32_t alignment = 4, uint32_t chunkSize = 4096);

    // ---- reader ----
    template <typename T>
    T ReadValueType()
    {
        T value;
        std::memcpy(&value, GetReadDataPointer(sizeof(T), ValueAlignment<T>()), sizeof(T));
        return value;
    }

    const void* GetReadDataPointer(uint32_t size, uint32_t alignment)
    {
        uint32_t start = AlignStart(m_Reader.position, alignment);
        const uint32_t length = AlignUp(size, 4);
        if (start + length > m_Reader.limit) [[unlikely]]
            start = MoveReadStart(start, length);
        m_Reader.position = start + length;
        return m_Reader.buffer + start;
    }

    // The mirror of WriteRun: values read one after another from room already known written.
    class ReadRun
    {
    public:
        const void* GetReadDataPointer(uint32_t size, uint32_t alignment)
        {
            const uint32_t start = AlignStart(m_Position, alignment);
            m_Position = start + AlignUp(size, 4);
            return m_Buffer + start;
        }

    private:
        friend class ThreadedStreamBuffer;
        ReadRun(const char* buffer, uint32_t position) : m_Buffer(buffer), m_Position(position) {}
        const char* m_Buffer;
        uint32_t m_Position;
    };

    // Calls read with a ReadRun when at most `most` bytes (padding included) lie below the
    // reader's limit, else with the stream itself. Below the limit nothing wraps, so each value
    // is where value-by-value reading finds it.
    template <typename Read>
    void ReadWithin(uint64_t most, Read&& read)
    {
        if (!ReadIfWithin(most, read))
            read(*this);
    }

    // The run of ReadWithin alone: false, with nothing read, when fewer than `most` bytes lie
    // below the limit. The run's position is kept when read returns, so a run that only looks
    // ahead through a copy takes nothing it did not keep.
    template <typename Read>
    bool ReadIfWithin(uint64_t most, Read&& read)
    {
        if (m_Reader.position + most > m_Reader.limit)
            return false;
        ReadRun run(m_Reader.buffer, m_Reader.position);
        read(run);
        m_Reader.position = run.m_Position;
        return true;
    }

    // The reader's lines arrive from the writer's core one miss at a time unless asked for
    // ahead; only what is already published is asked for, so no line is taken from a writer
    // still filling it.
    void PrefetchReadAhead() const
    {
        const uint32_t ahead = m_Reader.position + kReadPrefetchDistance;
        if (ahead < m_Reader.limit)
            __builtin_prefetch(m_Reader.buffer + ahead, 0, 3);
    }

    void ReadReleaseData()
    {
        m_ReadCount.store(m_Reader.position + m_Reader.base, std::memory_order_release);
        LightBarrier();
        if (m_Reader.writerWaiting.load(std::memory_order_relaxed))
            WakeProducer();
    }

    void ReadData(void* data, uint32_t size);

    // Takes a streamed payload; with no destination the bytes are just consumed.
    void ReadStreamingData(void* data, uint32_t size, bool wake = false, uint32_t alignment = 4, uint32_t chunkSize = 4096);

    // ---- both ----
    // True when the reader was asleep (or about to be) and is now woken.
    bool WakeConsumer();
    void WakeProducer();

    // The buffer read from, also once a fixed buffer's reader has run past its end.
    const char* GetReadBuffer() const { return OnSink(m_ReadSink, m_Reader.buffer) ? m_ReadSink.left : m_Reader.buffer; }
    uint32_t GetRecordedSize() const { return m_Mode == kModeGrowable ? m_Writer.position : m_Writer.bufferSize; }
    void ResetWritePosition();

    Mode GetMode() const { return m_Mode; }
    uint32_t GetMaxNonStreamedSize() const { return m_MaxNonStreamedSize; }
    uint32_t GetBufferSize() const { return m_Writer.bufferSize > m_Reader.bufferSize ? m_Writer.bufferSize : m_Reader.bufferSize; }
    uint32_t GetWritePosition() const { return m_Writer.position; }
    uint32_t GetReadPosition() const { return m_Reader.position; }

    void SetReaderWaitCallback(WaitCallback* cb) { m_ReaderWaitCallback = cb; }
    void SetWriterWaitCallback(WaitCallback* cb) { m_WriterWaitCallback = cb; }
    void SetReaderIdleCallback(IdleCallback* cb) { m_ReaderIdleCallback = cb; }
    void SetReaderHook(ReaderHook* hook) { m_ReaderHook.store(hook, std::memory_order_release); }
    // The clock the spin budget is measured on; the monotonic clock unless a test sets its own.
    void SetSpinClock(SpinClock* clock) { m_SpinClock = clock; }

    static constexpr uint32_t AlignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
    // Where a value starts: every position is a multiple of 4 (each value's length is rounded up
    // to 4 from a start of 0), so only a larger alignment moves it.
    static constexpr uint32_t AlignStart(uint32_t position, uint32_t alignment) { return alignment > 4 ? AlignUp(position, alignment) : position; }

private:
    template <typename T>
    static constexpr uint32_t ValueAlignment()
    {
        static_assert(sizeof(T) % 4 == 0, "stream values are whole 32-bit words");
        return (sizeof(T) == 8 || alignof(T) >= 8) ? 8 : 4;
    }

    struct SemaphoreRecord;

    // A page ahead: a line the reader released comes back from another core's cache or from
    // memory, and asked for any later it is not there when the writer gets to it.
    static constexpr uint32_t kWritePrefetchDistance = 4096;
    static constexpr uint32_t kReadPrefetchDistance = 1024;
    static constexpr uint32_t kLineSize = 64;
    static constexpr uint32_t kPausesPerPoll = 1;
    // Looks in a row without a new count (some tens of microseconds) before a spinning reader
    // gives its processor up at each look.
    static constexpr uint32_t kQuietLooksBeforeYield = 32;
    static constexpr uint32_t kPageSize = 4096;
    static constexpr uint32_t kSmallestGuardedRing = 64 * 1024;
    // How many looks a reader waits for a still-publishing writer to leave its page.
    static constexpr uint32_t kMostPollsHeldOffPage = 16;

    // A hint: it never faults, so the address may lie past the end of the storage.
    static void PrefetchForWrite(uintptr_t address)
    {
#if defined(__x86_64__) || defined(__i386__)
        // As a memory operand, so that an offset from a register costs no instruction of its own.
        __asm__ __volatile__("prefetchw %0"
                             :
                             : "m"(*reinterpret_cast<const char*>(address)));
#else
        __builtin_prefetch(reinterpret_cast<const void*>(address), 1, 3);
#endif
    }
    // Each line a run of at most `most` bytes from start enters, at ahead from where it lies; the
    // one it begins in was asked for by whatever entered it.
    [[gnu::always_inline]] static void PrefetchRun(const char* ahead, uint32_t start, uint32_t most)
    {
        if (most <= 2 * kLineSize)
        {
            // A command's run enters at most two: the line of its 64th byte and the line of its
            // last. Asking for both, even when one is the line it began in, takes no loop.
            const char* first = ahead + start - 1;
            PrefetchForWrite(reinterpret_cast<uintptr_t>(first + (most < kLineSize ? most : kLineSize)));
            PrefetchForWrite(reinterpret_cast<uintptr_t>(first + most));
            return;
        }
        for (uint32_t line = AlignUp(start, kLineSize); line < start + most; line += kLineSize)
            PrefetchForWrite(reinterpret_cast<uintptr_t>(ahead + line));
    }
    // The ring comes back to a line only 8 MiB later, long out of every cache; without asking
    // ahead the writer stalls on each line in turn. Never past the room it has: a line there may
    // still be the reader's, and asking for it to write takes it away mid-read.
    void PrefetchAheadOfWriter(uint32_t end) const
    {
        if (end + kWritePrefetchDistance < m_Writer.limit)
            PrefetchForWrite(reinterpret_cast<uintptr_t>(m_Writer.buffer) + end + kWritePrefetchDistance);
    }
    static void PauseBetweenPolls();
    // The slow paths behind the inline reservations, out of line so that the fast path keeps its
    // range in registers; each returns where the value of length bytes goes.
    [[gnu::noinline]] uint32_t MoveWriteStart(uint32_t start, uint32_t length);
    [[gnu::noinline]] uint32_t MoveReadStart(uint32_t start, uint32_t length);

    uint32_t ComputeWriteLimit() const;
    uint32_t ComputeReadLimit() const;
    uint32_t ReadLimitFor(uint32_t writeCount) const;
    // The limit moved back to the start of its page, in a ring big enough to spare one.
    static uint32_t KeepOffPage(const char* buffer, uint32_t limit, uint32_t bufferSize);
    void ReserveStreamChunkForWrite(uint32_t& start, uint32_t& end, uint32_t length, uint32_t alignment);
    void Grow(uint32_t end);
    // Where a fixed buffer's side goes once it has run past the end: nothing written then lands
    // in the buffer or beyond it, and nothing read comes from beyond it.
    struct Sink
    {
        char* memory;
        uint32_t size;
        char* left; // the buffer the side was on before
    };
    static bool OnSink(const Sink& sink, const char* buffer) { return sink.memory != nullptr && buffer == sink.memory; }
    static void LeaveSink(const Sink& sink, char*& buffer)
    {
        if (OnSink(sink, buffer))
            buffer = sink.left;
    }
    void FreeSink(Sink& sink);
    void RunIntoSink(Sink& sink, char*& buffer, uint32_t& limit, uint32_t& start, uint32_t& end);
    void CallReaderHook()
    {
        if (ReaderHook* hook = m_ReaderHook.load(std::memory_order_acquire))
            hook(*this);
    }
    void FreeOwnedBuffer();
    void DestroySemaphores();

    struct alignas(64) ReaderState
    {
        char* buffer;
        uint32_t position;
        uint32_t limit;
        uint32_t bufferSize;
        uint32_t base;
        std::atomic<uint32_t> writerWaiting; // set by the writer, read after each release
    };
    struct alignas(64) WriterState
    {
        char* buffer;
        uint32_t position;
        uint32_t limit;
        uint32_t bufferSize;
        uint32_t base;
        std::atomic<uint32_t> readerWaiting;
    };

    Mode m_Mode;
    uint32_t m_MaxNonStreamedSize;
    char* m_Buffer;
    MemLabelId m_Label;
    SemaphoreRecord* m_WriterSemaphore;
    SemaphoreRecord* m_ReaderSemaphore;
    alignas(64) std::atomic<uint32_t> m_ReadCount;
    alignas(64) std::atomic<uint32_t> m_WriteCount;
    ReaderState m_Reader;
    WriterState m_Writer;
    WaitCallback* m_ReaderWaitCallback;
    WaitCallback* m_WriterWaitCallback;
    IdleCallback* m_ReaderIdleCallback;
    std::atomic<ReaderHook*> m_ReaderHook;
    SpinClock* m_SpinClock;
    Sink m_WriteSink;
    Sink m_ReadSink;
};
