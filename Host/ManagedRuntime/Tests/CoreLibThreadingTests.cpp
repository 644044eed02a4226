#include <gtest/gtest.h>
#include <thread>
#include "Host/ManagedRuntime/CoreLib/Threading.h"
#include "Host/ManagedRuntime/Tests/CoreLibTestSupport.h"

using namespace vexrt;
using namespace corelibtest;

namespace
{
// Notes what the callbacks saw: their order (state values) and the thread they ran on.
#define VX_MEMBERS_Recorder(F, S, M, X) \
    F(ArrayOf<int32_t>*, order, FieldAttr::Public) \
    F(int32_t, count, FieldAttr::Public) \
    F(int32_t, threadId, FieldAttr::Public)
class Recorder : public Object
{
    VX_CLASS(Recorder, Object, "Tests", "Recorder", "Tests.dll", TypeAttr::Public)
    static Recorder* Create()
    {
        auto* r = New<Recorder>();
        r->order = ArrayOf<int32_t>::New(16);
        return r;
    }
    static void Note(Object* target, Object* state)
    {
        auto* r = static_cast<Recorder*>(target);
        int32_t value = UnboxAs<int32_t>(state);
        if (value < 0)
            Raise<InvalidOperationException>("callback failed");
        r->order->Elements()[r->count++] = value;
        r->threadId = Thread::get_CurrentThread()->get_ManagedThreadId();
    }
};

// Runs fn on a new attached thread and waits for it.
template <class Fn>
void OnOtherThread(Fn fn)
{
    std::thread t([&] {
        ThreadAttachScope attach;
        fn();
    });
    t.join();
}
} // namespace

TEST(CoreThread, IdentityIsPerThread)
{
    Initialize();
    Thread* main = Thread::get_CurrentThread();
    EXPECT_EQ(main, Thread::get_CurrentThread());
    EXPECT_EQ(main->get_ManagedThreadId(), 1);
    main->set_Name(S("Main"));
    EXPECT_EQ(U(Thread::get_CurrentThread()->get_Name()), "Main");
    int32_t otherId = 0, otherAgain = 0;
    OnOtherThread([&] {
        otherId = Thread::get_CurrentThread()->get_ManagedThreadId();
        Collect(); // the thread object is held for the thread, not by this stack alone
        otherAgain = Thread::get_CurrentThread()->get_ManagedThreadId();
    });
    EXPECT_GE(otherId, 2);
    EXPECT_EQ(otherAgain, otherId);
    EXPECT_EQ(RaisedBy([] { Thread::Sleep(-2); }), "ArgumentOutOfRangeException");
}

TEST(CoreInterlocked, ReadModifyWrite)
{
    Initialize();
    int32_t counter = 5;
    EXPECT_EQ(Interlocked::Increment(counter), 6);
    EXPECT_EQ(Interlocked::Decrement(counter), 5);
    EXPECT_EQ(Interlocked::Add(counter, 10), 15);
    EXPECT_EQ(Interlocked::Exchange(counter, 1), 15);
    EXPECT_EQ(Interlocked::CompareExchange(counter, 7, 2), 1); // no match: unchanged
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(Interlocked::CompareExchange(counter, 7, 1), 1);
    EXPECT_EQ(counter, 7);
    int64_t wide = INT64_MAX;
    EXPECT_EQ(Interlocked::Increment(wide), INT64_MIN); // wraps, as the platform's does
    Object* slot = nullptr;
    Object* a = New<Recorder>();
    EXPECT_EQ(Interlocked::CompareExchange(slot, a, static_cast<Object*>(nullptr)), nullptr);
    EXPECT_EQ(slot, a);
    // Many threads, no lost updates.
    int32_t shared = 0;
    std::thread workers[4];
    for (auto& w : workers)
        w = std::thread([&] {
            for (int i = 0; i < 10000; ++i)
                Interlocked::Increment(shared);
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(shared, 40000);
}

TEST(CoreMonitor, OwnershipAndErrors)
{
    Initialize();
    Object* gate = New<Recorder>();
    EXPECT_EQ(RaisedBy([&] { Monitor::Exit(gate); }), "SynchronizationLockException");
    EXPECT_EQ(RaisedBy([&] { Monitor::Enter(nullptr); }), "ArgumentNullException");
    bool taken = true;
    EXPECT_EQ(RaisedBy([&] { Monitor::Enter(gate, taken); }), "ArgumentException");
    taken = false;
    Monitor::Enter(gate, taken);
    EXPECT_TRUE(taken);
    EXPECT_TRUE(Monitor::IsEntered(gate));
    bool otherGot = true;
    OnOtherThread([&] { otherGot = Monitor::TryEnter(gate); });
    EXPECT_FALSE(otherGot);
    std::string otherExit;
    OnOtherThread([&] { otherExit = RaisedBy([&] { Monitor::Exit(gate); }); });
    EXPECT_EQ(otherExit, "SynchronizationLockException"); // only the owner may leave
    Monitor::Exit(gate);
    EXPECT_FALSE(Monitor::IsEntered(gate));
    EXPECT_EQ(RaisedBy([&] { Monitor::Pulse(gate); }), "SynchronizationLockException");
}

TEST(CoreWaitHandle, ManualAndAutomaticReset)
{
    Initialize();
    ManualResetEvent* manual = ManualResetEvent::Create(false);
    EXPECT_FALSE(manual->WaitOne(0));
    manual->Set();
    EXPECT_TRUE(manual->WaitOne(0));
    EXPECT_TRUE(manual->WaitOne(0)); // stays signalled
    manual->Reset();
    EXPECT_FALSE(manual->WaitOne(0));
    EXPECT_EQ(RaisedBy([&] { manual->WaitOne(-2); }), "ArgumentOutOfRangeException");

    AutoResetEvent* automatic = AutoResetEvent::Create(true);
    EXPECT_TRUE(automatic->WaitOne(0));
    EXPECT_FALSE(automatic->WaitOne(0)); // one waiter per signal

    // A waiter on another thread is released by Set.
    manual->Reset();
    Handle<ManualResetEvent> keep(manual);
    bool released = false;
    std::thread waiter([&] {
        ThreadAttachScope attach;
        released = keep.Get()->WaitOne();
    });
    manual->Set();
    waiter.join();
    EXPECT_TRUE(released);

    manual->Dispose();
    EXPECT_EQ(RaisedBy([&] { manual->WaitOne(0); }), "ObjectDisposedException");
    EXPECT_EQ(RaisedBy([&] { manual->Set(); }), "ObjectDisposedException");
    // Made through metadata without its constructor, it refuses instead of crashing.
    auto* bare = New<ManualResetEvent>();
    EXPECT_EQ(RaisedBy([&] { bare->WaitOne(0); }), "InvalidOperationException");
}

TEST(CoreSynchronizationContext, SendRunsHerePostRunsOnTheWorkerInOrder)
{
    Initialize();
    OnOtherThread([] {
        EXPECT_EQ(SynchronizationContext::get_Current(), nullptr); // nothing until a thread sets one
        SynchronizationContext* context = SynchronizationContext::Create();
        SynchronizationContext::SetSynchronizationContext(context);
        Collect();
        EXPECT_EQ(SynchronizationContext::get_Current(), context);
        SynchronizationContext::SetSynchronizationContext(nullptr);
        EXPECT_EQ(SynchronizationContext::get_Current(), nullptr);
    });

    SynchronizationContext* context = SynchronizationContext::Create();
    Recorder* recorder = Recorder::Create();
    Handle<Recorder> keep(recorder);
    SendOrPostCallback* note = SendOrPostCallback::Create(recorder, &Recorder::Note);
    EXPECT_EQ(note->GetClass(), ClassOf<SendOrPostCallback>());
    context->Send(note, Box(int32_t(1)));
    EXPECT_EQ(recorder->count, 1);
    EXPECT_EQ(recorder->threadId, 1);
    EXPECT_EQ(RaisedBy([&] { context->Send(note, Box(int32_t(-1))); }), "InvalidOperationException");

    // A failing callback does not stop the ones after it.
    for (int32_t v : {2, -1, 3, 4})
        context->Post(note, Box(v));
    SynchronizationContext::DrainPostedWork();
    ASSERT_EQ(recorder->count, 4);
    EXPECT_EQ(recorder->order->Elements()[1], 2);
    EXPECT_EQ(recorder->order->Elements()[3], 4);
    EXPECT_NE(recorder->threadId, 1);
    EXPECT_NE(context->CreateCopy(), context);
    EXPECT_EQ(RaisedBy([&] { context->Post(nullptr, nullptr); }), "NullReferenceException");
}
