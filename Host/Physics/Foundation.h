#pragma once
// The kit's foundation: the one allocator and error sink every kit object goes through.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

namespace host::physics
{
constexpr uint32_t kFoundationVersion = 0x01000000;
constexpr uint32_t kPhysicsVersion = 0x03040200;

// Kinds of kit report; the foundation's error mask holds one bit per kind.
enum class ErrorCode : int32_t
{
    DebugInfo = 1,
    DebugWarning = 2,
    InvalidParameter = 4,
    InvalidOperation = 8,
    PerfWarning = 128,
};

struct PxAllocatorCallback
{
    virtual ~PxAllocatorCallback() = default;
    // Blocks are 16-byte aligned; a null result is a fatal out-of-memory for the kit.
    virtual void* allocate(size_t size, const char* typeName, const char* file, int line) = 0;
    virtual void deallocate(void* block) = 0;
};

struct PxErrorCallback
{
    virtual ~PxErrorCallback() = default;
    virtual void reportError(ErrorCode code, const char* message, const char* file, int line) = 0;
};

class PxFoundation
{
public:
    PxAllocatorCallback& getAllocator() const { return *m_Allocator; }
    PxErrorCallback& getErrorCallback() const { return *m_Errors; }
    // Bits of ErrorCode values; reports of other kinds never reach the callback.
    void setErrorLevel(int32_t mask) { m_ErrorMask = mask; }
    int32_t getErrorLevel() const { return m_ErrorMask; }
    // Refused (code 8) while kit objects are still alive.
    bool release();

    PxFoundation(PxAllocatorCallback& allocator, PxErrorCallback& errors) : m_Allocator(&allocator), m_Errors(&errors) {}
    size_t m_LiveBlocks = 0;

private:
    PxAllocatorCallback* m_Allocator;
    PxErrorCallback* m_Errors;
    int32_t m_ErrorMask = -1;
};

// The one foundation of the process; a second while one exists, or a wrong version, gives null.
PxFoundation* PxCreateFoundation(uint32_t version, PxAllocatorCallback& allocator, PxErrorCallback& errors);
PxFoundation* PxGetFoundation();

// Sends a printf-style report through the foundation when its kind is in the mask.
void ReportError(ErrorCode code, const char* file, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));
#define VX_PHYSICS_REPORT(code, ...) ::host::physics::ReportError(code, __FILE__, __LINE__, __VA_ARGS__)
#define VX_PHYSICS_INVALID(...) VX_PHYSICS_REPORT(::host::physics::ErrorCode::InvalidParameter, __VA_ARGS__)

void* KitAllocate(size_t size, const char* typeName);
void KitFree(void* block);

template <class T, class... Args>
T* KitNew(Args&&... args)
{
    void* block = KitAllocate(sizeof(T), "kit object");
    return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
}
template <class T>
void KitDelete(T* object)
{
    if (!object)
        return;
    object->~T();
    KitFree(object);
}

// Routes a standard container's storage through the kit's allocator.
template <class T>
struct KitAllocator
{
    using value_type = T;
    KitAllocator() = default;
    template <class U>
    KitAllocator(const KitAllocator<U>&) {}
    T* allocate(size_t n)
    {
        if (n > std::numeric_limits<size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        void* block = KitAllocate(n * sizeof(T), "kit array");
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, size_t) { KitFree(p); }
    template <class U>
    bool operator==(const KitAllocator<U>&) const { return true; }
};

// A finite, non-negative number (masses, radii, damping, extents).
inline bool IsNonNegative(float v) { return v >= 0 && v <= std::numeric_limits<float>::max(); }
} // namespace host::physics
