#include "Host/ManagedRuntime/Collections.h"
#include "Host/ManagedRuntime/RuntimeInternal.h"

namespace vexrt
{

void* AllocateCoroutineFrame(size_t size)
{
    internal::OnManagedAllocation();
    void* p = GC_MALLOC(size);
    if (!p)
        throw std::bad_alloc();
    return p;
}

bool CoroutineEnumerator::MoveNext()
{
    if (m_Done || !m_Frame)
        return false;
    auto handle = std::coroutine_handle<Coroutine::promise_type>::from_address(m_Frame);
    m_Current = nullptr;
    try
    {
        handle.resume();
    }
    catch (...)
    {
        m_Done = true;
        m_Frame = nullptr;
        throw;
    }
    if (handle.done())
    {
        m_Done = true;
        m_Frame = nullptr; // locals are gone; the collector takes the frame
        return false;
    }
    return true;
}

void CoroutineEnumerator::Reset()
{
    Raise<NotSupportedException>(nullptr);
}

void CoroutineEnumerator::Dispose()
{
    m_Done = true;
    m_Current = nullptr;
    m_Frame = nullptr;
}

} // namespace vexrt
