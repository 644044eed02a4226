// The main thread's synchronization context: work other threads post or send to it runs on the
// main thread once per frame, when the player loop drains the queue.
#pragma once
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Host/ManagedRuntime/CoreLib/Threading.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"

namespace VexalEngine
{
class VexalSynchronizationContext;

#define VX_MEMBERS_WorkRequest(F, S, M, X) \
    F(vexrt::SendOrPostCallback*, m_Callback, FieldAttr::Private) \
    F(vexrt::Object*, m_State, FieldAttr::Private) \
    F(vexrt::ManualResetEvent*, m_WaitHandle, FieldAttr::Private) \
    M("Invoke", &WorkRequest::Invoke, MethodAttr::Public) \
    X(vexrt::NestedIn<VexalSynchronizationContext>)
// One queued call; the wait handle is null for posted work.
struct WorkRequest
{
    VX_STRUCT(WorkRequest, "", "WorkRequest", "VexalEngine.CoreModule.dll", TypeAttr::NestedPrivate)
    void Invoke();
};

using WorkRequestList = vexrt::List<WorkRequest>;

#define VX_MEMBERS_VexalSynchronizationContext(F, S, M, X) \
    F(WorkRequestList*, m_PendingWork, FieldAttr::Private | FieldAttr::InitOnly) \
    F(WorkRequestList*, m_FrameWork, FieldAttr::Private | FieldAttr::InitOnly) \
    F(int32_t, m_MainThreadId, FieldAttr::Private | FieldAttr::InitOnly) \
    M(".ctor", static_cast<void (VexalSynchronizationContext::*)(int32_t)>(&VexalSynchronizationContext::Ctor), MethodAttr::Private | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (VexalSynchronizationContext::*)(WorkRequestList*, int32_t)>(&VexalSynchronizationContext::Ctor), \
      MethodAttr::Private | MethodAttr::RTSpecialName) \
    M("Send", &VexalSynchronizationContext::Send, MethodAttr::Public | MethodAttr::Virtual) \
    M("Post", &VexalSynchronizationContext::Post, MethodAttr::Public | MethodAttr::Virtual) \
    M("CreateCopy", &VexalSynchronizationContext::CreateCopy, MethodAttr::Public | MethodAttr::Virtual) \
    M("Exec", &VexalSynchronizationContext::Exec, MethodAttr::Private) \
    M("InitializeSynchronizationContext", &VexalSynchronizationContext::InitializeSynchronizationContext, MethodAttr::Private) \
    M("ExecuteTasks", &VexalSynchronizationContext::ExecuteTasks, MethodAttr::Private)
// The pending list is shared with copies and is the lock of every access to it; the frame list
// belongs to the thread running Exec.
class VexalSynchronizationContext : public vexrt::SynchronizationContext
{
    VX_CLASS(VexalSynchronizationContext, vexrt::SynchronizationContext, "VexalEngine", "VexalSynchronizationContext", "VexalEngine.CoreModule.dll",
             TypeAttr::NotPublic | TypeAttr::Sealed)
    static constexpr int32_t kInitialCapacity = 20;
    static VexalSynchronizationContext* Create(int32_t mainThreadId);
    void Ctor(int32_t mainThreadId);
    void Ctor(WorkRequestList* queue, int32_t mainThreadId);
    // From the main thread the callback runs at once; from any other the caller blocks until a
    // later Exec on the main thread ran it.
    void Send(vexrt::SendOrPostCallback* callback, vexrt::Object* state) override;
    void Post(vexrt::SendOrPostCallback* callback, vexrt::Object* state) override;
    vexrt::SynchronizationContext* CreateCopy() override;
    void Exec();
    static void InitializeSynchronizationContext();
    static void ExecuteTasks();

private:
    void Enqueue(vexrt::SendOrPostCallback* callback, vexrt::Object* state, vexrt::ManualResetEvent* waitHandle);
};
} // namespace VexalEngine
