#pragma once
// The kit's foundation: unit identifiers, the tagged allocator every kit allocation goes
// through, the log facility the host routes, and the byte streams the kit's readers use.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace host::gi
{
namespace Geo
{
struct GeoGuid
{
    uint64_t A = 0;
    uint64_t B = 0;
    friend bool operator==(const GeoGuid& a, const GeoGuid& b) { return a.A == b.A && a.B == b.B; }
    friend bool operator!=(const GeoGuid& a, const GeoGuid& b) { return !(a == b); }
    friend bool operator<(const GeoGuid& a, const GeoGuid& b) { return a.A != b.A ? a.A < b.A : a.B < b.B; }
};
static_assert(sizeof(GeoGuid) == 16);

class IGeoReleasable
{
public:
    virtual void Release() = 0;

protected:
    virtual ~IGeoReleasable() = default;
};

// Every kit allocation names a tag (what it is for) and its source.
class IGeoMemory
{
public:
    virtual ~IGeoMemory() = default;
    virtual void* Allocate(size_t size, size_t alignment, const char* tag, const char* file, int line) = 0;
    virtual void Free(void* pointer, const char* tag, const char* file, int line) = 0;
};

// The plain allocator over aligned malloc; counts what is live, so a leak shows.
class AnsiAllocator : public IGeoMemory
{
public:
    void* Allocate(size_t size, size_t alignment, const char* tag, const char* file, int line) override;
    void Free(void* pointer, const char* tag, const char* file, int line) override;
    int64_t LiveAllocations() const { return m_Live.load(std::memory_order_relaxed); }

private:
    std::atomic<int64_t> m_Live{0};
};

// The allocator kit allocations use; null puts the kit's own AnsiAllocator back.
void SetMemoryAllocator(IGeoMemory* allocator);
IGeoMemory& GetMemoryAllocator();

void* Allocate(size_t size, size_t alignment, const char* tag, const char* file = "", int line = 0);
void Free(void* pointer, const char* tag = "", const char* file = "", int line = 0);

template <class T, class... Args>
T* New(const char* tag, const char* file, int line, Args&&... args)
{
    void* memory = Allocate(sizeof(T), alignof(T) < 8 ? 8 : alignof(T), tag, file, line);
    return memory != nullptr ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
}
template <class T>
void Delete(T* object, const char* tag, const char* file = "", int line = 0)
{
    if (object == nullptr)
        return;
    object->~T();
    Free(object, tag, file, line);
}

// Kit messages: level 0 information, 1 warning, 2 error. Without a handler they are dropped.
typedef void LogHandler(int level, const char* text);
void SetLogHandler(LogHandler* handler);
void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

class IGeoInputStream
{
public:
    virtual ~IGeoInputStream() = default;
    // Elements read: the count, or 0 on failure.
    virtual size_t Read(void* destination, size_t elementSize, size_t count) = 0;
    // Appends everything up to the end, 1024 bytes at a time, to a buffer from the kit
    // allocator (freed with Geo::Free); false when the stream failed.
    virtual bool ReadToEnd(void*& data, size_t& size);
    virtual uint64_t Tell() const = 0;
    virtual bool Seek(uint64_t position) = 0;
    virtual bool IsEof() const = 0;
    virtual bool IsOk() const = 0;
    // Total bytes behind the stream, for the readers' bounds checks; unknown is UINT64_MAX.
    virtual uint64_t Length() const { return UINT64_MAX; }
};

class IGeoStream : public IGeoInputStream
{
public:
    virtual size_t Write(const void* source, size_t elementSize, size_t count) = 0;
};

// Whether `bytes` more can be read from the stream's position.
bool StreamHolds(const IGeoInputStream& stream, uint64_t bytes);
} // namespace Geo
} // namespace host::gi
