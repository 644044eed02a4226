#pragma once
// Shared pieces of the memory tests: a log recorder that keeps each record's
// text and mode, and a system-heap stand-in that hands out blocks at chosen addresses.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogHooks.h"

struct RecordedLog
{
    std::string message;
    int32_t mode;
};

class LogRecorder
{
public:
    LogRecorder() : m_Quiet(gConsoleOutputHook, Quiet)
    {
        Records().clear();
        GetLogListeners().Register(Listen);
    }
    ~LogRecorder() { GetLogListeners().Unregister(Listen); }
    std::vector<RecordedLog> Logs()
    {
        std::lock_guard<std::mutex> lock(Lock());
        return Records();
    }
    int Count(const std::string& text)
    {
        int n = 0;
        for (const RecordedLog& r : Logs())
            n += r.message.find(text) != std::string::npos;
        return n;
    }

private:
    ScopedSlotInstall<ConsoleOutputHook> m_Quiet;

    static std::vector<RecordedLog>& Records()
    {
        static std::vector<RecordedLog> records;
        return records;
    }
    static std::mutex& Lock()
    {
        static std::mutex m;
        return m;
    }
    static bool Quiet(int, const char*, va_list) { return false; }
    static void Listen(const LogEntry& entry, LogType, bool)
    {
        std::lock_guard<std::mutex> lock(Lock());
        Records().push_back({entry.message ? entry.message : "", entry.mode});
    }
};

// The system heap as a test wants it: blocks come from a pool at a chosen
// offset, reallocation can be made to move or fail, and live node-sized blocks are counted.
struct FakeHeap
{
    static inline char* pool = nullptr;
    static inline size_t poolSize = 0;
    static inline size_t next = 0;
    static inline size_t nextOffset = 0; // added before the next block (keeps 16-byte steps)
    static inline bool failRealloc = false;
    static inline bool failMalloc = false;
    static inline int liveBlocks = 0;
    static inline char* redirect = nullptr; // when set, the next block (not a page-table node) is placed here

    static void Reset(char* memory, size_t size)
    {
        pool = memory;
        poolSize = size;
        next = 0;
        nextOffset = 0;
        failRealloc = false;
        failMalloc = false;
        liveBlocks = 0;
        redirect = nullptr;
    }
    static void* Malloc(size_t size)
    {
        char* p;
        const bool nodeSized = size == 1032 || size == 264 || size == 68;
        if (redirect && !nodeSized)
        {
            p = redirect;
            redirect = nullptr;
        }
        else
        {
            if (failMalloc)
                return nullptr;
            next = (next + nextOffset + 15) & ~size_t(15);
            nextOffset = 0;
            if (next + size > poolSize)
                return nullptr;
            p = pool + next;
            next += size;
        }
        ++liveBlocks;
        return p;
    }
    static void* Realloc(void* p, size_t newSize, size_t oldSize)
    {
        if (failRealloc)
            return nullptr;
        void* q = Malloc(newSize);
        if (q)
        {
            memcpy(q, p, oldSize < newSize ? oldSize : newSize);
            --liveBlocks;
        }
        return q;
    }
    static void Free(void* p, size_t) { --liveBlocks; }
};

// A 64-byte aligned pool for FakeHeap.
struct FakeHeapPool
{
    explicit FakeHeapPool(size_t size) : size(size)
    {
        memory = static_cast<char*>(aligned_alloc(4096, size));
        memset(memory, 0, size);
        FakeHeap::Reset(memory, size);
    }
    ~FakeHeapPool() { free(memory); }
    char* memory;
    size_t size;
};
