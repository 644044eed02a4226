#include <gtest/gtest.h>
#include <functional>
#include "Managed/Engine/MonoBehaviour.h"
#include "Managed/Engine/NoAllocHelpers.h"
#include "Managed/Engine/VexalException.h"
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Managed/Engine/Tests/ObjectTestSupport.h"
#include "Runtime/Export/MathBindings.h"

using namespace managedtests;
using namespace objecttests;
using VexalEngine::CoroutineHandle;
using VexalEngine::MonoBehaviour;

namespace
{
vexrt::String* S(const char* text) { return vexrt::NewStringUTF8(text); }

vexrt::Coroutine Blink()
{
    co_yield nullptr;
}

class ManagedScriptTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InstallObjectFakes(); }
    void SetUp() override
    {
        Journal().clear();
        ObjectAnswers() = ObjectFakeAnswers{};
        script = NewBound<MonoBehaviour>(40, "Player", true);
        notScript = NewBound<MonoBehaviour>(42, "Not a script", false);
    }
    void TearDown() override
    {
        ObjectAnswers() = ObjectFakeAnswers{};
        UnbindAll();
    }

    MonoBehaviour* script = nullptr;
    MonoBehaviour* notScript = nullptr;
};

TEST_F(ManagedScriptTest, RepeatingCallsNeedZeroOrAUsablePeriod)
{
    struct Case
    {
        float repeatRate;
        bool queued;
    };
    const Case cases[] = {{0.0f, true}, {0.00001f, false}, {0.0000101f, true}, {-1.0f, false}, {0.000005f, false}, {2.5f, true}};
    for (const Case& c : cases)
    {
        vexrt::Exception* raised = RaisedBy([&] { script->InvokeRepeating(S("Spawn"), 1.0f, c.repeatRate); });
        std::string journal = TakeJournal();
        if (c.queued)
        {
            EXPECT_EQ(raised, nullptr) << c.repeatRate;
            EXPECT_EQ(journal.rfind("InvokeDelayed(#40,Spawn,1,", 0), 0u) << c.repeatRate;
        }
        else
        {
            ASSERT_NE(raised, nullptr) << c.repeatRate;
            EXPECT_EQ(raised->GetClass(), vexrt::ClassOf<VexalEngine::VexalException>());
            EXPECT_EQ(journal, "") << c.repeatRate;
        }
    }
    script->Invoke(S("Jump"), 0.5f);
    EXPECT_EQ(TakeJournal(), "InvokeDelayed(#40,Jump,0.5,0)");
}

TEST_F(ManagedScriptTest, DelayedCallQueriesAndLayoutGoStraightToTheEngine)
{
    script->CancelInvoke();
    script->CancelInvoke(S("Spawn"));
    EXPECT_TRUE(script->IsInvoking());
    EXPECT_FALSE(script->IsInvoking(S("Spawn")));
    EXPECT_EQ(TakeJournal(), "Internal_CancelInvokeAll(#40); CancelInvoke(#40,Spawn); Internal_IsInvokingAll(#40); IsInvoking(#40,Spawn)");
    script->set_useGUILayout(false);
    EXPECT_FALSE(script->get_useGUILayout());
    EXPECT_EQ(Utf8(script->GetScriptClassName()), "MonoBehaviour");
    EXPECT_TRUE(MonoBehaviour::IsObjectMonoBehaviour(script));
    EXPECT_FALSE(MonoBehaviour::IsObjectMonoBehaviour(notScript));
}

TEST_F(ManagedScriptTest, CoroutineStartsAndStopsCheckTheirArgumentsFirst)
{
    vexrt::Object* routine = Blink().enumerator;
    auto* handle = vexrt::New<CoroutineHandle>();
    struct Case
    {
        const char* label;
        std::function<void()> call;
        const char* exceptionClass;
        const char* paramName;
    };
    const Case cases[] = {
        {"start by null name", [&] { script->StartCoroutine(static_cast<vexrt::String*>(nullptr)); }, "System.ArgumentNullException", "methodName"},
        {"start by empty name", [&] { script->StartCoroutine(S(""), nullptr); }, "System.ArgumentNullException", "methodName"},
        {"start a null routine", [&] { script->StartCoroutine(static_cast<vexrt::IEnumerator*>(nullptr)); }, "System.ArgumentNullException", "routine"},
        {"stop a null routine", [&] { script->StopCoroutine(static_cast<vexrt::IEnumerator*>(nullptr)); }, "System.ArgumentNullException", "routine"},
        {"stop a null handle", [&] { script->StopCoroutine(static_cast<CoroutineHandle*>(nullptr)); }, "System.ArgumentNullException", "routine"},
        {"start by name on a non-script", [&] { notScript->StartCoroutine(S("Run")); }, "System.ArgumentException", nullptr},
        {"start a routine on a non-script", [&] { notScript->StartCoroutine(MonoBehaviour::AsRoutine(routine)); }, "System.ArgumentException", nullptr},
        {"stop a routine on a non-script", [&] { notScript->StopCoroutine(MonoBehaviour::AsRoutine(routine)); }, "System.ArgumentException", nullptr},
        {"stop a handle on a non-script", [&] { notScript->StopCoroutine(handle); }, "System.ArgumentException", nullptr},
    };
    for (const Case& c : cases)
    {
        vexrt::Exception* raised = RaisedBy(c.call);
        EXPECT_EQ(ClassNameOf(raised), c.exceptionClass) << c.label;
        if (c.paramName && raised)
        {
            EXPECT_EQ(Utf8(static_cast<vexrt::ArgumentException*>(raised)->get_ParamName()), c.paramName) << c.label;
        }
    }
    EXPECT_EQ(TakeJournal(), ""); // the engine was never asked to start or stop anything

    // A destroyed behaviour fails at the type check, which is itself an engine call.
    Unbind(notScript);
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { notScript->StartCoroutine(S("Run")); })), "System.NullReferenceException");
}

TEST_F(ManagedScriptTest, CoroutinesReachTheEngineWithTheirRoutineOrName)
{
    EXPECT_NE(script->StartCoroutine(S("Run")), nullptr);
    script->StartCoroutine(S("Run"), S("argument"));
    CoroutineHandle* handle = script->StartCoroutine(Blink());
    ASSERT_NE(handle, nullptr);
    script->StartCoroutine_Auto(MonoBehaviour::AsRoutine(Blink().enumerator));
    script->StopCoroutine(handle);
    script->StopCoroutine(MonoBehaviour::AsRoutine(Blink().enumerator));
    EXPECT_EQ(TakeJournal(), "StartCoroutineManaged(#40,Run,null); StartCoroutineManaged(#40,Run,value); "
                             "StartCoroutineManaged2(#40,VexalEngine.Runtime.CoroutineEnumerator); StartCoroutineManaged2(#40,VexalEngine.Runtime.CoroutineEnumerator); "
                             "StopCoroutineManaged(#40,VexalEngine.Coroutine); StopCoroutineFromEnumeratorManaged(#40,VexalEngine.Runtime.CoroutineEnumerator)");
    // Stopping by name or all at once checks nothing here, not even the name.
    EXPECT_EQ(RaisedBy([&] { script->StopCoroutine(static_cast<vexrt::String*>(nullptr)); }), nullptr);
    EXPECT_EQ(RaisedBy([&] { notScript->StopAllCoroutines(); }), nullptr);
    EXPECT_EQ(TakeJournal(), "StopCoroutine(#40,null); StopAllCoroutines(#42)");
}

TEST_F(ManagedScriptTest, ACoroutineOnAnInactiveObjectGivesNullWhichCannotBeStopped)
{
    ObjectAnswers().coroutineStarts = false;
    CoroutineHandle* handle = script->StartCoroutine(Blink());
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { script->StopCoroutine(handle); })), "System.ArgumentNullException");
}

TEST_F(ManagedScriptTest, PrintLogsThroughTheDefaultLogger)
{
    MonoBehaviour::print(S("hello"));
    EXPECT_EQ(TakeJournal(), "Internal_Log(3,hello,null)");
}

TEST(ManagedNoAllocHelpers, LengthsAndAListsOwnStorage)
{
    InstallObjectFakes();
    vexrt::RegisterInternalCall("VexalEngine.NoAllocHelpers::ExtractArrayFromList", &NoAllocHelpersBindings::ExtractArrayFromList);
    EXPECT_EQ(VexalEngine::NoAllocHelpers::SafeLength(nullptr), 0);
    EXPECT_EQ(VexalEngine::NoAllocHelpers::SafeLength(vexrt::ArrayOf<float>::New(7)), 7);
    auto* list = vexrt::List<int32_t>::Create(8);
    for (int32_t i = 0; i < 5; ++i)
        list->Add(i * 10);
    vexrt::Array* storage = VexalEngine::NoAllocHelpers::ExtractArrayFromList(list);
    EXPECT_EQ(storage, list->_items); // the list's own array, not a copy
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->Length(), 8u); // the capacity, not the count
    EXPECT_EQ(static_cast<vexrt::ArrayOf<int32_t>*>(storage)->Elements()[3], 30);
    EXPECT_EQ(VexalEngine::NoAllocHelpers::ExtractArrayFromList(nullptr), nullptr);
}
} // namespace
