// What coroutines wait on: engine operations and coroutines that own a native handle, and the
// polling instruction whose subclasses say when waiting ends.
#pragma once
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"

namespace VexalEngine
{
#define VX_MEMBERS_YieldInstruction(F, S, M, X)
class YieldInstruction : public vexrt::Object
{
    VX_CLASS(YieldInstruction, vexrt::Object, "VexalEngine", "YieldInstruction", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

class AsyncOperation;
using AsyncOperationCompleted = vexrt::Action<AsyncOperation*>;

// The engine builds these around a native operation and releases it when collected.
#define VX_MEMBERS_AsyncOperation(F, S, M, X) \
    F(void*, m_Ptr, FieldAttr::Assembly) \
    F(AsyncOperationCompleted*, completedHandler, FieldAttr::Private) \
    M("InvokeCompletionEvent", &AsyncOperation::InvokeCompletionEvent, MethodAttr::Private)
class AsyncOperation : public YieldInstruction
{
    VX_CLASS(AsyncOperation, YieldInstruction, "VexalEngine", "AsyncOperation", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void InvokeCompletionEvent()
    {
        if (AsyncOperationCompleted* handler = completedHandler)
        {
            handler->Invoke(this);
            completedHandler = nullptr;
        }
    }
    void Finalize() override
    {
        // The base finaliser runs also when the release raises.
        struct Base
        {
            AsyncOperation* self;
            ~Base() { self->YieldInstruction::Finalize(); }
        } base{this};
        icalls::AsyncOperation_InternalDestroy(m_Ptr);
    }
};

#define VX_MEMBERS_Coroutine(F, S, M, X) F(void*, m_Ptr, FieldAttr::Assembly)
class Coroutine : public YieldInstruction
{
    VX_CLASS(Coroutine, YieldInstruction, "VexalEngine", "Coroutine", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Finalize() override
    {
        struct Base
        {
            Coroutine* self;
            ~Base() { self->YieldInstruction::Finalize(); }
        } base{this};
        icalls::Coroutine_ReleaseCoroutine(m_Ptr);
    }
};

// Waiting goes on while get_keepWaiting says so; asked again at every step.
#define VX_MEMBERS_PollingYieldInstruction(F, S, M, X) \
    M("get_keepWaiting", &PollingYieldInstruction::get_keepWaiting, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("get_Current", &PollingYieldInstruction::get_Current, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("MoveNext", &PollingYieldInstruction::MoveNext, MethodAttr::Public | MethodAttr::Virtual) \
    M("Reset", &PollingYieldInstruction::Reset, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<vexrt::IEnumerator>)
class PollingYieldInstruction : public vexrt::Object
{
    VX_CLASS(PollingYieldInstruction, vexrt::Object, "VexalEngine", "PollingYieldInstruction", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Abstract)
    virtual bool get_keepWaiting() { return false; }
    vexrt::Object* get_Current() { return nullptr; }
    bool MoveNext() { return get_keepWaiting(); }
    void Reset() {}
};

// Layout components record the rect-transform properties they drive here; nothing to record
// in the player.
#define VX_MEMBERS_RectDriveTracker(F, S, M, X) \
    M("Add", &RectDriveTracker::Add, MethodAttr::Public) \
    M("Clear", &RectDriveTracker::Clear, MethodAttr::Public)
struct RectDriveTracker
{
    VX_STRUCT(RectDriveTracker, "VexalEngine", "RectDriveTracker", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Add(Object*, vexrt::Object*, int32_t) {}
    void Clear() {}
};

} // namespace VexalEngine
