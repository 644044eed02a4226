#include "Host/Physics/Foundation.h"
#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace host::physics
{
namespace
{
std::atomic<PxFoundation*> g_Foundation{nullptr};
}

PxFoundation* PxCreateFoundation(uint32_t version, PxAllocatorCallback& allocator, PxErrorCallback& errors)
{
    if (version != kFoundationVersion)
    {
        errors.reportError(ErrorCode::InvalidParameter, "PxCreateFoundation: version mismatch", __FILE__, __LINE__);
        return nullptr;
    }
    if (g_Foundation.load())
    {
        errors.reportError(ErrorCode::InvalidOperation, "PxCreateFoundation: a foundation already exists", __FILE__, __LINE__);
        return nullptr;
    }
    void* block = allocator.allocate(sizeof(PxFoundation), "PxFoundation", __FILE__, __LINE__);
    if (!block)
        return nullptr;
    PxFoundation* foundation = new (block) PxFoundation(allocator, errors);
    g_Foundation.store(foundation);
    return foundation;
}

PxFoundation* PxGetFoundation() { return g_Foundation.load(); }

bool PxFoundation::release()
{
    if (m_LiveBlocks != 0)
    {
        VX_PHYSICS_REPORT(ErrorCode::InvalidOperation, "PxFoundation::release: %zu kit allocations are still alive", m_LiveBlocks);
        return false;
    }
    g_Foundation.store(nullptr);
    PxAllocatorCallback* allocator = m_Allocator;
    this->~PxFoundation();
    allocator->deallocate(this);
    return true;
}

void ReportError(ErrorCode code, const char* file, int line, const char* format, ...)
{
    PxFoundation* foundation = g_Foundation.load();
    if (!foundation || (foundation->getErrorLevel() & int32_t(code)) == 0)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    foundation->getErrorCallback().reportError(code, text, file, line);
}

void* KitAllocate(size_t size, const char* typeName)
{
    PxFoundation* foundation = g_Foundation.load();
    if (!foundation)
        return nullptr;
    void* block = foundation->getAllocator().allocate(size, typeName, __FILE__, __LINE__);
    if (block)
        __atomic_add_fetch(&foundation->m_LiveBlocks, 1, __ATOMIC_RELAXED);
    return block;
}

void KitFree(void* block)
{
    PxFoundation* foundation = g_Foundation.load();
    if (!block || !foundation)
        return;
    __atomic_sub_fetch(&foundation->m_LiveBlocks, 1, __ATOMIC_RELAXED);
    foundation->getAllocator().deallocate(block);
}
} // namespace host::physics
