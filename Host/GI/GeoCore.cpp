#include "Host/GI/GeoCore.h"
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace host::gi::Geo
{
namespace
{
AnsiAllocator gDefaultAllocator;
std::atomic<IGeoMemory*> gAllocator{nullptr};
std::atomic<LogHandler*> gLogHandler{nullptr};
} // namespace

void* AnsiAllocator::Allocate(size_t size, size_t alignment, const char*, const char*, int)
{
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    void* memory = nullptr;
    if (posix_memalign(&memory, alignment, size == 0 ? 1 : size) != 0)
        return nullptr;
    m_Live.fetch_add(1, std::memory_order_relaxed);
    return memory;
}

void AnsiAllocator::Free(void* pointer, const char*, const char*, int)
{
    if (pointer == nullptr)
        return;
    m_Live.fetch_sub(1, std::memory_order_relaxed);
    std::free(pointer);
}

void SetMemoryAllocator(IGeoMemory* allocator) { gAllocator.store(allocator, std::memory_order_release); }

IGeoMemory& GetMemoryAllocator()
{
    IGeoMemory* allocator = gAllocator.load(std::memory_order_acquire);
    return allocator != nullptr ? *allocator : gDefaultAllocator;
}

void* Allocate(size_t size, size_t alignment, const char* tag, const char* file, int line) { return GetMemoryAllocator().Allocate(size, alignment, tag, file, line); }
void Free(void* pointer, const char* tag, const char* file, int line)
{
    if (pointer != nullptr)
        GetMemoryAllocator().Free(pointer, tag, file, line);
}

void SetLogHandler(LogHandler* handler) { gLogHandler.store(handler, std::memory_order_release); }

void Log(int level, const char* format, ...)
{
    LogHandler* handler = gLogHandler.load(std::memory_order_acquire);
    if (handler == nullptr)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    handler(level, text);
}

bool IGeoInputStream::ReadToEnd(void*& data, size_t& size)
{
    data = nullptr;
    size = 0;
    size_t capacity = 0;
    unsigned char piece[1024];
    while (!IsEof())
    {
        size_t want = sizeof(piece);
        if (const uint64_t length = Length(); length != UINT64_MAX)
            want = length > Tell() ? size_t(std::min<uint64_t>(want, length - Tell())) : 0;
        if (want == 0 || Read(piece, 1, want) != want)
            break;
        if (size + want > capacity)
        {
            const size_t grown = (size + want) * 2;
            void* bigger = Allocate(grown, 16, "ReadToEnd");
            if (bigger == nullptr)
                return false;
            if (data != nullptr)
                std::memcpy(bigger, data, size);
            Free(data, "ReadToEnd");
            data = bigger;
            capacity = grown;
        }
        std::memcpy(static_cast<unsigned char*>(data) + size, piece, want);
        size += want;
    }
    return IsOk();
}

bool StreamHolds(const IGeoInputStream& stream, uint64_t bytes)
{
    const uint64_t length = stream.Length();
    const uint64_t position = stream.Tell();
    return length == UINT64_MAX || (position <= length && bytes <= length - position);
}
} // namespace host::gi::Geo
