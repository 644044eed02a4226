#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/AnimationEvent.h"
#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// An operation with only the base answers.
class PlainOperation : public AsyncOperation
{
public:
    PlainOperation() : AsyncOperation(kMemDefault) {}
    bool IsDone() override { return false; }
    float GetProgress() override { return 0.0f; }
};
} // namespace

TEST(AsyncOperation, DefaultAnswers)
{
    PlainOperation plain;
    plain.SetPriority(5);
    EXPECT_EQ(plain.GetPriority(), 0);
    EXPECT_TRUE(plain.GetAllowSceneActivation());

    LoadOperation load(kMemDefault);
    EXPECT_EQ(load.GetPriority(), 0);
    load.SetPriority(5);
    EXPECT_EQ(load.GetPriority(), 5);
    load.SetAllowSceneActivation(false);
    EXPECT_TRUE(load.GetAllowSceneActivation());
    EXPECT_TRUE(load.GetDebugName().empty());
    EXPECT_TRUE(load.LoadingThreadContinues());
    EXPECT_FALSE(load.MustCompleteNextFrame());
    EXPECT_FALSE(load.IsDone());
    EXPECT_EQ(load.GetRefCount(), 1);

    UnloadUnusedAssetsOperation unload(kMemDefault);
    unload.SetAllowSceneActivation(false);
    EXPECT_TRUE(unload.GetAllowSceneActivation());
    EXPECT_TRUE(unload.IntegrateTimeSliced(0));
    EXPECT_FALSE(unload.LoadingThreadContinues());
}

TEST(AsyncOperation, LoadQueuesAndTeardown)
{
    LoadOperation* load = new (VX_MALLOC_ALIGNED(kMemDefault, sizeof(LoadOperation), 16)) LoadOperation(kMemDefault);
    LoadedObjectQueues& queues = load->GetQueues();
    ASSERT_NE(queues.instanceIDs, nullptr);
    ASSERT_NE(queues.entries, nullptr);
    EXPECT_EQ(queues.instanceIDs->GetTotalSlots(), 1024u);
    EXPECT_EQ(queues.entries->GetReadBlock()->elements.size(), 1024u);

    // Integration released the queues first; the destructor then touches none.
    queues.Destroy();
    EXPECT_EQ(queues.instanceIDs, nullptr);
    EXPECT_EQ(queues.entries, nullptr);
    load->Release();
}

TEST(AsyncOperation, ChainedBlocksAreFreedOldestFirst)
{
    BlockRingQueue<int32_t> queue(4294967295u, kMemDefault, 4);
    ASSERT_TRUE(queue.AddBlock(8));
    ASSERT_TRUE(queue.AddBlock(16));
    EXPECT_EQ(queue.GetTotalSlots(), 28u);
    EXPECT_EQ(queue.GetReadBlock()->next.load()->next.load(), queue.GetWriteBlock());
    queue.Destroy();
    EXPECT_EQ(queue.GetReadBlock(), nullptr);
    EXPECT_EQ(queue.GetWriteBlock(), nullptr);
    EXPECT_EQ(queue.GetTotalSlots(), 28u);

    BlockRingQueue<int32_t> capped(10, kMemDefault, 10);
    EXPECT_FALSE(capped.AddBlock(1)) << "the limit is reached";
}

namespace
{
struct CompletionJournal
{
    std::vector<std::string> calls;
    Object* behaviourSeen = nullptr;
};
void RecordContinue(Object* behaviour, void* userData)
{
    auto* journal = static_cast<CompletionJournal*>(userData);
    journal->calls.push_back("continue");
    journal->behaviourSeen = behaviour;
}
void RecordCleanup(void* userData) { static_cast<CompletionJournal*>(userData)->calls.push_back("cleanup"); }

// A wrapper that stays alive until the test says it was collected.
struct LiveWrapperBridge : IScriptingObjectBridge
{
    void AcquireStrong(ScriptingGCHandle& r, ScriptingObjectPtr o) override { r = ScriptingGCHandle{9, 2, o}; }
    void ReleaseAndClear(ScriptingGCHandle& r) override
    {
        ++released;
        r = ScriptingGCHandle();
    }
    ScriptingObjectPtr GetTarget(int32_t handle) override { return handle == 9 && !collected ? &wrapper : nullptr; }
    void ClearCachedPtr(ScriptingObjectPtr) override {}
    int wrapper = 0;
    bool collected = false;
    int released = 0;
};
std::vector<ScriptingObjectPtr> s_Raised;
void RecordRaise(ScriptingObjectPtr wrapper) { s_Raised.push_back(wrapper); }
} // namespace

TEST(AsyncOperation, CompletionContinuesTheWaitingCoroutineThenCleansUpOnce)
{
    PlainOperation operation;
    TestThing* behaviour = CreateObjectFromCode<TestThing>();
    CompletionJournal journal;
    operation.SetCoroutineCallback(&RecordContinue, behaviour, &journal, &RecordCleanup);
    EXPECT_TRUE(operation.HasCoroutineCallback());
    operation.InvokeCompletionEvent();
    operation.InvokeCompletionEvent();
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"continue", "cleanup"}));
    EXPECT_EQ(journal.behaviourSeen, behaviour);
    EXPECT_FALSE(operation.HasCoroutineCallback());

    // The behaviour went away meanwhile: no continuation, the clean-up still runs.
    journal = CompletionJournal();
    operation.SetCoroutineCallback(&RecordContinue, behaviour, &journal, &RecordCleanup);
    DeleteObjectInternal(behaviour);
    operation.InvokeCompletionEvent();
    EXPECT_EQ(journal.calls, std::vector<std::string>{"cleanup"});

    // An operation that will never complete only cleans up.
    journal = CompletionJournal();
    operation.SetCoroutineCallback(&RecordContinue, nullptr, &journal, &RecordCleanup);
    operation.RunPendingCleanup();
    operation.InvokeCompletionEvent();
    EXPECT_EQ(journal.calls, std::vector<std::string>{"cleanup"});
}

TEST(AsyncOperation, CompletionRaisesTheManagedEventOnceWhileTheWrapperLives)
{
    LiveWrapperBridge bridge;
    ScopedSlotInstall<IScriptingObjectBridge> installedBridge(gScriptingObjectBridge, &bridge);
    ScopedSlotInstall<AsyncOperationManagedCompletion> completion(gAsyncOperationManagedCompletion, &RecordRaise);
    s_Raised.clear();
    {
        PlainOperation operation;
        bridge.AcquireStrong(operation.GetScriptingObjectHandle(), &bridge.wrapper);
        operation.InvokeCompletionEvent();
        operation.InvokeCompletionEvent();
        EXPECT_EQ(s_Raised, std::vector<ScriptingObjectPtr>{&bridge.wrapper});
        EXPECT_FALSE(operation.GetScriptingObjectHandle().HasHandle()) << "released after raising";
        EXPECT_EQ(bridge.released, 1);
    }
    {
        PlainOperation collected;
        bridge.AcquireStrong(collected.GetScriptingObjectHandle(), &bridge.wrapper);
        bridge.collected = true;
        collected.InvokeCompletionEvent();
        EXPECT_EQ(s_Raised.size(), 1u);
        EXPECT_TRUE(collected.GetScriptingObjectHandle().HasHandle());
    }
    EXPECT_EQ(bridge.released, 2) << "the destructor releases what is still held";
}

TEST(AnimationEvent, DefaultsAndListResizing)
{
    AnimationEvent e;
    EXPECT_EQ(e.time, 0.0f);
    EXPECT_TRUE(e.functionName.empty());
    EXPECT_TRUE(e.data.empty());
    EXPECT_EQ(e.objectReferenceParameter.GetInstanceID(), 0);
    EXPECT_EQ(e.floatParameter, 0.0f);
    EXPECT_EQ(e.intParameter, 0);
    EXPECT_EQ(e.messageOptions, 0);

    AnimationEventList list(3);
    for (int i = 0; i < 3; ++i)
    {
        list[i].time = float(i);
        list[i].functionName = "OnStepWithAReasonablyLongMethodName";
        list[i].data = "left";
    }
    list.resize(5);
    EXPECT_EQ(list[2].functionName, core::string("OnStepWithAReasonablyLongMethodName"));
    EXPECT_TRUE(list[4].functionName.empty());
    list.resize(2);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].data, core::string("left"));
    AnimationEventList copy = list;
    EXPECT_EQ(copy[0].functionName, list[0].functionName);
}

TEST(AnimationEvent, AListPastTheSigned32BitCountIsALengthError)
{
    AnimationEventList list;
    EXPECT_EQ(list.max_size(), 2147483647u);
    EXPECT_THROW(list.reserve(size_t(2147483648u)), std::length_error);
    EXPECT_THROW(list.resize(size_t(2147483648u)), std::length_error);
    EXPECT_TRUE(list.empty()) << "a refused request leaves the list as it was";
}
