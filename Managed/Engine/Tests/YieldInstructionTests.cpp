#include <gtest/gtest.h>
#include "Managed/Engine/AttributeHelperEngine.h"
#include "Managed/Engine/YieldInstructions.h"
#include "Managed/Engine/Tests/GameObjectTestSupport.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/Scripting/ScriptingApi.h"

using namespace managedtests;
using namespace VexalEngine;

namespace yieldtests
{
#define VX_MEMBERS_EarlyOrder(F, S, M, X) M(".ctor", &EarlyOrder::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class EarlyOrder : public DefaultExecutionOrder
{
    VX_CLASS(EarlyOrder, DefaultExecutionOrder, "Tests", "EarlyOrder", "ManagedEngineTests.dll", TypeAttr::Public)
    void Ctor() { m_Order = -50; }
};

#define VX_MEMBERS_EditorBase(F, S, M, X) X(vexrt::WithAttribute<ExecuteInEditMode>) X(vexrt::WithAttribute<EarlyOrder>)
class EditorBase : public vexrt::Object
{
    VX_CLASS(EditorBase, vexrt::Object, "Tests", "EditorBase", "ManagedEngineTests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_EditorChild(F, S, M, X)
class EditorChild : public EditorBase
{
    VX_CLASS(EditorChild, EditorBase, "Tests", "EditorChild", "ManagedEngineTests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_AlwaysScript(F, S, M, X) X(vexrt::WithAttribute<ExecuteAlways>) X(vexrt::WithAttribute<ExecuteInEditMode>)
class AlwaysScript : public EditorBase
{
    VX_CLASS(AlwaysScript, EditorBase, "Tests", "AlwaysScript", "ManagedEngineTests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_Unmarked(F, S, M, X)
class Unmarked : public vexrt::Object
{
    VX_CLASS(Unmarked, vexrt::Object, "Tests", "Unmarked", "ManagedEngineTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_WaitThreeTimes(F, S, M, X) F(int32_t, asked, FieldAttr::Public)
class WaitThreeTimes : public PollingYieldInstruction
{
    VX_CLASS(WaitThreeTimes, PollingYieldInstruction, "Tests", "WaitThreeTimes", "ManagedEngineTests.dll", TypeAttr::Public)
    bool get_keepWaiting() override { return ++asked < 3; }
};
} // namespace yieldtests

namespace
{
using namespace yieldtests;
template <class T>
vexrt::Object* TypeOf() { return vexrt::TypeObjectOf(vexrt::ClassOf<T>()); }

TEST(ExecutionAttributesTest, ModesAndOrdersAlongTheChain)
{
    EXPECT_EQ(AttributeHelperEngine::CheckIsEditorScript(TypeOf<EditorChild>()), 1);  // from the base
    EXPECT_EQ(AttributeHelperEngine::GetExecuteMode(TypeOf<EditorChild>()), 0);       // own attributes only
    EXPECT_EQ(AttributeHelperEngine::CheckIsEditorScript(TypeOf<AlwaysScript>()), 2); // the first mark declared
    EXPECT_EQ(AttributeHelperEngine::CheckIsEditorScript(TypeOf<Unmarked>()), 0);
    EXPECT_EQ(AttributeHelperEngine::CheckIsEditorScript(nullptr), 0);
    EXPECT_EQ(AttributeHelperEngine::GetDefaultExecutionOrderFor(TypeOf<EditorChild>()), -50);
    EXPECT_EQ(AttributeHelperEngine::GetDefaultExecutionOrderFor(TypeOf<Unmarked>()), 0);
}

class YieldInstructionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InstallFakeNatives(); }
    void SetUp() override { Journal().clear(); }
};

TEST_F(YieldInstructionTest, TheCompletionHandlerRunsOnce)
{
    auto* op = vexrt::New<VexalEngine::AsyncOperation>();
    op->InvokeCompletionEvent(); // nothing set: nothing happens
    op->completedHandler = AsyncOperationCompleted::Create(vexrt::NewStringUTF8("t"), [](vexrt::Object*, VexalEngine::AsyncOperation* o) {
        Journal().push_back(o ? "completed" : "null");
    });
    op->InvokeCompletionEvent();
    op->InvokeCompletionEvent();
    EXPECT_EQ(TakeJournal(), "completed");
    EXPECT_EQ(op->completedHandler, nullptr);
}

TEST_F(YieldInstructionTest, FinalisersReleaseTheirNativeHandle)
{
    int native = 0;
    auto* op = vexrt::New<VexalEngine::AsyncOperation>();
    op->m_Ptr = &native;
    op->Finalize();
    auto* coroutine = vexrt::New<Coroutine>();
    coroutine->Finalize();
    EXPECT_EQ(TakeJournal(), "InternalDestroy(handle); ReleaseCoroutine(0)");
}

TEST_F(YieldInstructionTest, PollingAsksKeepWaitingAtEveryStep)
{
    auto* wait = vexrt::New<WaitThreeTimes>();
    EXPECT_TRUE(vexrt::IEnumerator::MoveNext(wait));
    EXPECT_TRUE(vexrt::IEnumerator::MoveNext(wait));
    EXPECT_FALSE(vexrt::IEnumerator::MoveNext(wait));
    EXPECT_EQ(wait->asked, 3);
    EXPECT_EQ(vexrt::IEnumerator::get_Current(wait), nullptr);
}
} // namespace

TEST(AsyncOperationCompletion, TheNativeOperationRaisesItsWrappersEvent)
{
    StartEngineForGameObjects();
    struct Finished : ::AsyncOperation
    {
        Finished() : ::AsyncOperation(kMemDefault) {}
        bool IsDone() override { return true; }
        float GetProgress() override { return 1.0f; }
    } native;
    auto* wrapper = vexrt::New<VexalEngine::AsyncOperation>();
    ScriptingGCHandleAcquireWeak(native.GetScriptingObjectHandle(), wrapper);
    wrapper->completedHandler = AsyncOperationCompleted::Create(vexrt::NewStringUTF8("t"), [](vexrt::Object*, VexalEngine::AsyncOperation* o) {
        Journal().push_back(o ? "completed" : "null");
    });
    Journal().clear();
    native.InvokeCompletionEvent();
    EXPECT_EQ(TakeJournal(), "completed");
    EXPECT_FALSE(native.GetScriptingObjectHandle().HasHandle());
    EXPECT_EQ(wrapper->completedHandler, nullptr);
}
