// Threading types of the core library (System.Threading): the current thread's identity, the
// lock statement's monitor, atomic operations, wait handles and the synchronization context.
#pragma once
#include <atomic>
#include <type_traits>
#include "Host/ManagedRuntime/Collections.h"
#include "Host/ManagedRuntime/Delegates.h"
#include "Host/ManagedRuntime/Runtime.h"

namespace vexrt
{

VX_EXCEPTION_CLASS(ThreadStateException, SystemException, "System.Threading")
VX_EXCEPTION_CLASS(AbandonedMutexException, SystemException, "System.Threading")

#define VX_MEMBERS_Thread(F, S, M, X) \
    F(String*, m_Name, FieldAttr::Private) \
    F(int32_t, m_ManagedThreadId, FieldAttr::Private) \
    F(bool, m_IsBackground, FieldAttr::Private) \
    M("get_CurrentThread", &Thread::get_CurrentThread, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_ManagedThreadId", &Thread::get_ManagedThreadId, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_Name", &Thread::get_Name, MethodAttr::Public | MethodAttr::SpecialName)
// One per operating-system thread that asks for it; ids count from 1, and the runtime's main
// thread always has 1.
class Thread : public Object
{
    VX_CLASS(Thread, Object, "System.Threading", "Thread", "mscorlib.dll", TypeAttr::Public | TypeAttr::Sealed)
    static Thread* get_CurrentThread(); // the calling thread must be attached
    int32_t get_ManagedThreadId() const { return m_ManagedThreadId; }
    String* get_Name() const { return m_Name; }
    void set_Name(String* name) { m_Name = name; }
    bool get_IsBackground() const { return m_IsBackground; }
    void set_IsBackground(bool value) { m_IsBackground = value; }
    // Negative other than -1 (forever): ArgumentOutOfRangeException.
    static void Sleep(int32_t milliseconds);
    static bool Yield();
    static void MemoryBarrier() { std::atomic_thread_fence(std::memory_order_seq_cst); }
};

// The lock statement and Wait/Pulse over the runtime's monitors. Null objects:
// ArgumentNullException; leaving or waiting without owning: SynchronizationLockException.
struct Monitor
{
    static void Enter(Object* o);
    static void Enter(Object* o, bool& lockTaken); // lockTaken must come in false (ArgumentException)
    static bool TryEnter(Object* o);
    static void Exit(Object* o);
    static void Wait(Object* o);
    static void Pulse(Object* o);
    static void PulseAll(Object* o);
    static bool IsEntered(Object* o);
};

// Atomic read-modify-write of 32- and 64-bit integers and of references, full barriers.
struct Interlocked
{
    // Overflow wraps, as the platform's does; the new value is worked out without signed overflow.
    template <class T>
    static T Increment(T& location) { return Add(location, T(1)); }
    template <class T>
    static T Decrement(T& location) { return Add(location, T(-1)); }
    template <class T>
    static T Add(T& location, T value)
    {
        using U = std::make_unsigned_t<T>;
        return T(U(std::atomic_ref<T>(location).fetch_add(value)) + U(value));
    }
    template <class T>
    static T Exchange(T& location, T value) { return std::atomic_ref<T>(location).exchange(value); }
    // Answers the value found; it was replaced only when it equalled comparand.
    template <class T>
    static T CompareExchange(T& location, T value, T comparand)
    {
        std::atomic_ref<T>(location).compare_exchange_strong(comparand, value);
        return comparand;
    }
    template <class T>
    static T Read(T& location) { return std::atomic_ref<T>(location).load(); }
};

struct WaitState;

#define VX_MEMBERS_WaitHandle(F, S, M, X) \
    F(void*, m_State, FieldAttr::Private) \
    F(bool, m_Closed, FieldAttr::Private) \
    M("WaitOne", static_cast<bool (WaitHandle::*)()>(&WaitHandle::WaitOne), MethodAttr::Public | MethodAttr::Virtual) \
    M("Close", &WaitHandle::Close, MethodAttr::Public | MethodAttr::Virtual) \
    M("Dispose", &WaitHandle::Dispose, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    X(vexrt::Implements<IDisposable>)
// A waitable event. The native state lives outside collected memory and holds no managed
// references; the finalizer frees it, so a handle closed while another thread still waits on
// it stays safe for that thread.
class WaitHandle : public Object
{
    VX_CLASS(WaitHandle, Object, "System.Threading", "WaitHandle", "mscorlib.dll", TypeAttr::Public | TypeAttr::Abstract)
    static constexpr int32_t kInfinite = -1;
    bool WaitOne() { return WaitOne(kInfinite); }
    // False when the time ran out; -1 waits forever, other negatives: ArgumentOutOfRangeException.
    // After Close: ObjectDisposedException.
    bool WaitOne(int32_t millisecondsTimeout);
    void Close() { m_Closed = true; }
    void Dispose() { Close(); }
    void Finalize() override;

protected:
    void InitializeState(bool initialState, bool autoReset);
    bool SetState(bool signalled);
    WaitState* State() const;
};

#define VX_MEMBERS_EventWaitHandle(F, S, M, X) \
    M("Set", &EventWaitHandle::Set, MethodAttr::Public) \
    M("Reset", &EventWaitHandle::Reset, MethodAttr::Public)
class EventWaitHandle : public WaitHandle
{
    VX_CLASS(EventWaitHandle, WaitHandle, "System.Threading", "EventWaitHandle", "mscorlib.dll", TypeAttr::Public)
    bool Set() { return SetState(true); }
    bool Reset() { return SetState(false); }
};

#define VX_MEMBERS_ManualResetEvent(F, S, M, X) \
    M(".ctor", &ManualResetEvent::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
// Stays signalled until Reset, releasing every waiter.
class ManualResetEvent : public EventWaitHandle
{
    VX_CLASS(ManualResetEvent, EventWaitHandle, "System.Threading", "ManualResetEvent", "mscorlib.dll", TypeAttr::Public | TypeAttr::Sealed)
    static ManualResetEvent* Create(bool initialState);
    void Ctor(bool initialState) { InitializeState(initialState, false); }
};

#define VX_MEMBERS_AutoResetEvent(F, S, M, X) \
    M(".ctor", &AutoResetEvent::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
// Releases one waiter per Set and resets itself.
class AutoResetEvent : public EventWaitHandle
{
    VX_CLASS(AutoResetEvent, EventWaitHandle, "System.Threading", "AutoResetEvent", "mscorlib.dll", TypeAttr::Public | TypeAttr::Sealed)
    static AutoResetEvent* Create(bool initialState);
    void Ctor(bool initialState) { InitializeState(initialState, true); }
};

#define VX_MEMBERS_SendOrPostCallback(F, S, M, X)
// The callback a synchronization context runs: one object argument, nothing returned.
class SendOrPostCallback : public Action<Object*>
{
    VX_CLASS(SendOrPostCallback, MulticastDelegate, "System.Threading", "SendOrPostCallback", "mscorlib.dll", TypeAttr::Public | TypeAttr::Sealed)
    static SendOrPostCallback* Create(Object* target, Thunk function)
    {
        auto* d = static_cast<SendOrPostCallback*>(
            AllocateObject(ClassOf<SendOrPostCallback>(), sizeof(SendOrPostCallback), &detail::Construct<SendOrPostCallback>));
        d->m_Target = target;
        d->m_Function = reinterpret_cast<void*>(function);
        return d;
    }
};

#define VX_MEMBERS_SynchronizationContext(F, S, M, X) \
    M(".ctor", &SynchronizationContext::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Send", &SynchronizationContext::Send, MethodAttr::Public | MethodAttr::Virtual) \
    M("Post", &SynchronizationContext::Post, MethodAttr::Public | MethodAttr::Virtual) \
    M("CreateCopy", &SynchronizationContext::CreateCopy, MethodAttr::Public | MethodAttr::Virtual) \
    M("get_Current", &SynchronizationContext::get_Current, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SetSynchronizationContext", &SynchronizationContext::SetSynchronizationContext, MethodAttr::Public)
// Where work for a thread runs. The base class runs Send at once on the caller and Post on the
// runtime's one worker thread; subclasses (the engine's main-thread context) queue instead.
class SynchronizationContext : public Object
{
    VX_CLASS(SynchronizationContext, Object, "System.Threading", "SynchronizationContext", "mscorlib.dll", TypeAttr::Public)
    static SynchronizationContext* Create() { return New<SynchronizationContext>(); }
    void Ctor() {}
    virtual void Send(SendOrPostCallback* callback, Object* state);
    virtual void Post(SendOrPostCallback* callback, Object* state);
    virtual SynchronizationContext* CreateCopy();
    // Per thread; null until one is set on it.
    static SynchronizationContext* get_Current();
    static void SetSynchronizationContext(SynchronizationContext* context);

    // Waits until the worker ran everything posted so far (for an orderly shutdown and tests).
    static void DrainPostedWork();
};

} // namespace vexrt
