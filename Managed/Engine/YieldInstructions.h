// What coroutines wait on: engine operations and coroutines that own a native handle, the
// instructions the native scheduler recognises, and the polling ones whose subclasses say when
// waiting ends.
#pragma once
#include <cstddef>
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/Time.h"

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

// The native scheduler resumes a coroutine that yields one of these at the end of the frame or
// at the next fixed update; they carry nothing.
#define VX_MEMBERS_WaitForEndOfFrame(F, S, M, X) M(".ctor", &WaitForEndOfFrame::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class WaitForEndOfFrame : public YieldInstruction
{
    VX_CLASS(WaitForEndOfFrame, YieldInstruction, "VexalEngine", "WaitForEndOfFrame", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor() {}
};

#define VX_MEMBERS_WaitForFixedUpdate(F, S, M, X) M(".ctor", &WaitForFixedUpdate::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class WaitForFixedUpdate : public YieldInstruction
{
    VX_CLASS(WaitForFixedUpdate, YieldInstruction, "VexalEngine", "WaitForFixedUpdate", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor() {}
};

// Scaled seconds on the scheduler's clock; the scheduler reads m_Seconds straight from the object.
#define VX_MEMBERS_WaitForSeconds(F, S, M, X) \
    F(float, m_Seconds, FieldAttr::Assembly) \
    M(".ctor", &WaitForSeconds::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class WaitForSeconds : public YieldInstruction
{
    VX_CLASS(WaitForSeconds, YieldInstruction, "VexalEngine", "WaitForSeconds", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor(float seconds) { m_Seconds = seconds; }
    static WaitForSeconds* Make(float seconds)
    {
        WaitForSeconds* wait = vexrt::New<WaitForSeconds>();
        wait->Ctor(seconds);
        return wait;
    }
};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(WaitForSeconds, m_Seconds) == 16, "the scheduler reads the first field after the header");
#pragma GCC diagnostic pop

// Base of script-defined waits: the scheduler steps it once per frame while keepWaiting holds.
#define VX_MEMBERS_CustomYieldInstruction(F, S, M, X) \
    M(".ctor", &CustomYieldInstruction::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_keepWaiting", &CustomYieldInstruction::get_keepWaiting, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("get_Current", &CustomYieldInstruction::get_Current, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("MoveNext", &CustomYieldInstruction::MoveNext, MethodAttr::Public | MethodAttr::Virtual) \
    M("Reset", &CustomYieldInstruction::Reset, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<vexrt::IEnumerator>)
class CustomYieldInstruction : public vexrt::Object
{
    VX_CLASS(CustomYieldInstruction, vexrt::Object, "VexalEngine", "CustomYieldInstruction", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Abstract)
    void Ctor() {}
    virtual bool get_keepWaiting() { return false; }
    vexrt::Object* get_Current() { return nullptr; }
    bool MoveNext() { return get_keepWaiting(); }
    void Reset() {}
};

// Real seconds, tested at every step, so it runs on while the time scale is 0. A deadline below
// 0 means no wait is running; the step that ends a wait clears it, so the object can be reused.
#define VX_MEMBERS_WaitForSecondsRealtime(F, S, M, X) \
    F(float, waitTime, FieldAttr::Private) \
    F(float, m_WaitUntilTime, FieldAttr::Private) \
    M(".ctor", &WaitForSecondsRealtime::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_waitTime", &WaitForSecondsRealtime::get_waitTime, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_waitTime", &WaitForSecondsRealtime::set_waitTime, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_keepWaiting", &WaitForSecondsRealtime::get_keepWaiting, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName)
class WaitForSecondsRealtime : public CustomYieldInstruction
{
    VX_CLASS(WaitForSecondsRealtime, CustomYieldInstruction, "VexalEngine", "WaitForSecondsRealtime", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor(float time)
    {
        m_WaitUntilTime = -1.0f;
        CustomYieldInstruction::Ctor();
        waitTime = time;
    }
    static WaitForSecondsRealtime* Make(float time)
    {
        WaitForSecondsRealtime* wait = vexrt::New<WaitForSecondsRealtime>();
        wait->Ctor(time);
        return wait;
    }
    float get_waitTime() const { return waitTime; }
    void set_waitTime(float value) { waitTime = value; }
    bool get_keepWaiting() override
    {
        if (m_WaitUntilTime < 0.0f)
            m_WaitUntilTime = Time::get_realtimeSinceStartup() + waitTime;
        bool waiting = Time::get_realtimeSinceStartup() < m_WaitUntilTime;
        if (!waiting)
            m_WaitUntilTime = -1.0f;
        return waiting;
    }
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
