#include "Managed/Engine/SynchronizationContext.h"
#include "Managed/Engine/Debug.h"

namespace VexalEngine
{
namespace
{
int32_t CurrentThreadId() { return vexrt::Thread::get_CurrentThread()->get_ManagedThreadId(); }
} // namespace

void WorkRequest::Invoke()
{
    // The sender is released whatever the callback does: also when something that is not a
    // managed exception passes through, or it would wait forever.
    try
    {
        try
        {
            if (!m_Callback)
                vexrt::RaiseNullReference();
            m_Callback->Invoke(m_State);
        }
        catch (const vexrt::ManagedException& e)
        {
            Debug::LogException(e.Get());
        }
    }
    catch (...)
    {
        if (m_WaitHandle)
            m_WaitHandle->Set();
        throw;
    }
    if (m_WaitHandle)
        m_WaitHandle->Set();
}

VexalSynchronizationContext* VexalSynchronizationContext::Create(int32_t mainThreadId)
{
    auto* context = vexrt::New<VexalSynchronizationContext>();
    context->Ctor(mainThreadId);
    return context;
}

void VexalSynchronizationContext::Ctor(int32_t mainThreadId) { Ctor(WorkRequestList::Create(kInitialCapacity), mainThreadId); }

void VexalSynchronizationContext::Ctor(WorkRequestList* queue, int32_t mainThreadId)
{
    m_FrameWork = WorkRequestList::Create(kInitialCapacity);
    SynchronizationContext::Ctor();
    m_PendingWork = queue;
    m_MainThreadId = mainThreadId;
}

void VexalSynchronizationContext::Enqueue(vexrt::SendOrPostCallback* callback, vexrt::Object* state, vexrt::ManualResetEvent* waitHandle)
{
    WorkRequest request;
    request.m_Callback = callback;
    request.m_State = state;
    request.m_WaitHandle = waitHandle;
    vexrt::MonitorScope lock(m_PendingWork);
    m_PendingWork->Add(request);
}

void VexalSynchronizationContext::Send(vexrt::SendOrPostCallback* callback, vexrt::Object* state)
{
    if (CurrentThreadId() == m_MainThreadId)
    {
        if (!callback)
            vexrt::RaiseNullReference();
        callback->Invoke(state);
        return;
    }
    vexrt::ManualResetEvent* waitHandle = vexrt::ManualResetEvent::Create(false);
    try
    {
        Enqueue(callback, state, waitHandle);
        waitHandle->WaitOne();
    }
    catch (...)
    {
        waitHandle->Dispose();
        throw;
    }
    waitHandle->Dispose();
}

void VexalSynchronizationContext::Post(vexrt::SendOrPostCallback* callback, vexrt::Object* state) { Enqueue(callback, state, nullptr); }

vexrt::SynchronizationContext* VexalSynchronizationContext::CreateCopy()
{
    auto* copy = vexrt::New<VexalSynchronizationContext>();
    copy->Ctor(m_PendingWork, m_MainThreadId);
    return copy;
}

void VexalSynchronizationContext::Exec()
{
    {
        vexrt::MonitorScope lock(m_PendingWork);
        m_FrameWork->AddRange(m_PendingWork);
        m_PendingWork->Clear();
    }
    int32_t next = 0;
    try
    {
        for (int32_t count = m_FrameWork->get_Count(); next < count;)
            (*m_FrameWork)[next++].Invoke();
    }
    catch (...)
    {
        // Something other than a managed exception ends the frame early. The frame list is
        // emptied so nothing runs twice, and what did not run yet goes back to the head of the
        // queue for the next frame, so no sender behind it is stranded.
        {
            vexrt::MonitorScope lock(m_PendingWork);
            for (int32_t i = next, at = 0; i < m_FrameWork->get_Count(); ++i, ++at)
                m_PendingWork->Insert(at, (*m_FrameWork)[i]);
        }
        m_FrameWork->Clear();
        throw;
    }
    m_FrameWork->Clear();
}

void VexalSynchronizationContext::InitializeSynchronizationContext()
{
    if (!vexrt::SynchronizationContext::get_Current())
        vexrt::SynchronizationContext::SetSynchronizationContext(Create(CurrentThreadId()));
}

void VexalSynchronizationContext::ExecuteTasks()
{
    vexrt::SynchronizationContext* current = vexrt::SynchronizationContext::get_Current();
    if (current && vexrt::IsSubclassOf(current->GetClass(), vexrt::ClassOf<VexalSynchronizationContext>(), false))
        static_cast<VexalSynchronizationContext*>(current)->Exec();
}
} // namespace VexalEngine
