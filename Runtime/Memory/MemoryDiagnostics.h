#pragma once
// Small helpers the allocators share: zero-filled bookkeeping memory with an
// overflow test, and error reports that are safe to make from inside an allocator.
#include <cstddef>
#include <cstring>

// Logs once per nesting level: a report that itself needs memory from a failing
// allocator must not recurse.
void LogAllocatorError(const char* message, int mode);

void ReportPageTableRefusal(const void* p);
void ReportAllocationOverflow(bool mayFail);

template <class LLAlloc>
void* AllocateZeroed(size_t count, size_t size)
{
    size_t bytes;
    if (__builtin_mul_overflow(count, size, &bytes))
    {
        ReportAllocationOverflow(false);
        return nullptr;
    }
    void* p = LLAlloc::Malloc(bytes);
    if (p)
        memset(p, 0, bytes);
    return p;
}
