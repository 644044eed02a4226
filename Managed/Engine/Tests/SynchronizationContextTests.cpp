#include <gtest/gtest.h>
#include <chrono>
#include <future>
#include <thread>
#include "Managed/Engine/SynchronizationContext.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Tests/Fixtures/WaitUntil.h"

using namespace managedtests;
using namespace VexalEngine;

namespace
{
// Callbacks run on the main thread (or on the sender's, which the test then waits for), so the
// journal needs no lock. The state names the request.
void Record(vexrt::Object*, vexrt::Object* state) { Journal().push_back("ran " + Utf8(static_cast<vexrt::String*>(state))); }
void Fail(vexrt::Object*, vexrt::Object* state)
{
    Record(nullptr, state);
    vexrt::Raise<vexrt::InvalidOperationException>("callback failed");
}
void ThrowForeign(vexrt::Object*, vexrt::Object* state)
{
    Record(nullptr, state);
    throw 7; // not a managed exception: it must pass through
}

vexrt::SendOrPostCallback* Callback(vexrt::SendOrPostCallback::Thunk f) { return vexrt::SendOrPostCallback::Create(nullptr, f); }
vexrt::String* S(const char* text) { return vexrt::NewStringUTF8(text); }

int32_t PendingCount(VexalSynchronizationContext* context)
{
    vexrt::MonitorScope lock(context->m_PendingWork);
    return context->m_PendingWork->get_Count();
}

// Until a sender's request is in the queue.
bool WaitUntilPending(VexalSynchronizationContext* context, int32_t count)
{
    return WaitUntil([&] { return PendingCount(context) >= count; });
}

// Send from a thread of its own; the future is ready once Send returned.
struct Sender
{
    std::promise<void> done;
    std::future<void> returned = done.get_future();
    std::thread thread;
    Sender(VexalSynchronizationContext* context, vexrt::SendOrPostCallback::Thunk f, const char* name)
    {
        // The context stays reachable through the main thread's current-context slot.
        std::string label = name;
        thread = std::thread([this, context, f, label] {
            vexrt::ThreadAttachScope attach;
            try
            {
                context->Send(Callback(f), S(label.c_str()));
            }
            catch (...)
            {
            }
            done.set_value();
        });
    }
    bool Released() { return returned.wait_for(std::chrono::seconds(20)) == std::future_status::ready; }
    ~Sender()
    {
        if (returned.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            thread.join();
        else
            thread.detach(); // already reported as a failure; never block the run on it
    }
};

class ManagedSynchronizationContext : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InstallFakeNatives(); }
    void SetUp() override
    {
        Journal().clear();
        previous = vexrt::SynchronizationContext::get_Current();
        vexrt::SynchronizationContext::SetSynchronizationContext(nullptr);
        VexalSynchronizationContext::InitializeSynchronizationContext();
        context = static_cast<VexalSynchronizationContext*>(vexrt::SynchronizationContext::get_Current());
    }
    void TearDown() override
    {
        vexrt::SynchronizationContext::SetSynchronizationContext(previous);
        Journal().clear();
    }
    vexrt::SynchronizationContext* previous = nullptr;
    VexalSynchronizationContext* context = nullptr;
};

TEST_F(ManagedSynchronizationContext, InitializationInstallsAContextForTheCallingThreadOnlyOnce)
{
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(vexrt::ClassOf<VexalSynchronizationContext>(), context->GetClass());
    EXPECT_EQ(context->m_MainThreadId, vexrt::Thread::get_CurrentThread()->get_ManagedThreadId());
    VexalSynchronizationContext::InitializeSynchronizationContext();
    EXPECT_EQ(vexrt::SynchronizationContext::get_Current(), context);

    // Another kind of context stays, and the frame step leaves it alone.
    vexrt::SynchronizationContext* other = vexrt::SynchronizationContext::Create();
    vexrt::SynchronizationContext::SetSynchronizationContext(other);
    VexalSynchronizationContext::InitializeSynchronizationContext();
    EXPECT_EQ(vexrt::SynchronizationContext::get_Current(), other);
    context->Post(Callback(&Record), S("queued on the engine context"));
    VexalSynchronizationContext::ExecuteTasks();
    EXPECT_EQ(TakeJournal(), "");
}

TEST_F(ManagedSynchronizationContext, SendOnTheMainThreadRunsAtOnceAndPostWaitsForTheFrameInOrder)
{
    context->Post(Callback(&Record), S("p1"));
    context->Send(Callback(&Record), S("s-main"));
    EXPECT_EQ(TakeJournal(), "ran s-main");
    {
        VexalSynchronizationContext* target = context;
        std::thread poster([target] {
            vexrt::ThreadAttachScope attach;
            target->Post(Callback(&Record), S("p2"));
        });
        poster.join();
    }
    context->CreateCopy()->Post(Callback(&Record), S("p3 via copy"));
    EXPECT_EQ(PendingCount(context), 3);
    VexalSynchronizationContext::ExecuteTasks();
    EXPECT_EQ(TakeJournal(), "ran p1; ran p2; ran p3 via copy");
    VexalSynchronizationContext::ExecuteTasks();
    EXPECT_EQ(TakeJournal(), "");
}

TEST_F(ManagedSynchronizationContext, WorkQueuedByACallbackRunsInTheNextFrame)
{
    auto* again = vexrt::SendOrPostCallback::Create(context, [](vexrt::Object* target, vexrt::Object* state) {
        Record(nullptr, state);
        static_cast<VexalSynchronizationContext*>(target)->Post(Callback(&Record), S("follow-up"));
    });
    context->Post(again, S("first"));
    VexalSynchronizationContext::ExecuteTasks();
    EXPECT_EQ(TakeJournal(), "ran first");
    VexalSynchronizationContext::ExecuteTasks();
    EXPECT_EQ(TakeJournal(), "ran follow-up");
}

TEST_F(ManagedSynchronizationContext, AFailingCallbackIsLoggedOnceAndItsSenderIsReleased)
{
    Sender sender(context, &Fail, "sent");
    ASSERT_TRUE(WaitUntilPending(context, 1));
    EXPECT_FALSE(sender.returned.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    context->Post(Callback(&Record), S("after"));
    VexalSynchronizationContext::ExecuteTasks();
    EXPECT_TRUE(sender.Released());
    EXPECT_EQ(TakeJournal(), "ran sent; Internal_LogException(callback failed,null); ran after");
}

TEST_F(ManagedSynchronizationContext, AForeignThrowReleasesItsSenderAndNothingRunsTwiceOrIsLost)
{
    Sender sender(context, &ThrowForeign, "foreign");
    ASSERT_TRUE(WaitUntilPending(context, 1));
    Sender behind(context, &Record, "behind");
    ASSERT_TRUE(WaitUntilPending(context, 2));
    EXPECT_THROW(VexalSynchronizationContext::ExecuteTasks(), int);
    EXPECT_TRUE(sender.Released());
    EXPECT_EQ(TakeJournal(), "ran foreign");
    EXPECT_EQ(context->m_FrameWork->get_Count(), 0);

    // The request the throw cut off runs next frame, once, ahead of newer work.
    context->Post(Callback(&Record), S("newer"));
    VexalSynchronizationContext::ExecuteTasks();
    EXPECT_TRUE(behind.Released());
    EXPECT_EQ(TakeJournal(), "ran behind; ran newer");
    VexalSynchronizationContext::ExecuteTasks();
    EXPECT_EQ(TakeJournal(), "");
}
} // namespace
