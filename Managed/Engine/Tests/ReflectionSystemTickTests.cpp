// The engine's side of the managed reflection system, through the invocation path by name:
// install the built-in system, fetch the current instance, tick it, fetch again once dirty.
#include <gtest/gtest.h>
#include "Managed/Engine/RenderingHooks.h"
#include "Managed/Engine/Tests/GameObjectTestSupport.h"
#include "Managed/Engine/Tests/RenderingTestSupport.h"
#include "Runtime/Camera/ReflectionProbes/ScriptableReflectionSystem.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"

using namespace managedtests;
using namespace VexalEngine;
using namespace VexalEngine::Experimental::Rendering;

namespace
{
#define VX_MEMBERS_FakeReflectionSystem(F, S, M, X) \
    F(bool, answer, FieldAttr::Public) \
    F(bool, raises, FieldAttr::Public) \
    X(vexrt::Implements<IScriptableRuntimeReflectionSystem>) \
    X(vexrt::Implements<vexrt::IDisposable>)
class FakeReflectionSystem : public vexrt::Object
{
    VX_CLASS(FakeReflectionSystem, vexrt::Object, "ReflectionTickTests", "FakeReflectionSystem", "ReflectionTickTests.dll", TypeAttr::Public)
    bool TickRealtimeProbes()
    {
        Journal().push_back(answer ? "tick(true)" : "tick(false)");
        if (raises)
            vexrt::Raise<vexrt::InvalidOperationException>("tick failed");
        return answer;
    }
    void Dispose() {}
};

class ReflectionSystemTickTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        InstallRenderingFakes();
        StartEngineForGameObjects();
        // The table names the managed classes as the loaded assemblies hold them.
        BuildCoreModuleScriptingClasses();
    }
    void SetUp() override
    {
        Journal().clear();
        ClearScriptableReflectionSystemInstance();
    }
    void TearDown() override
    {
        ScriptableRuntimeReflectionSystemSettings::set_Internal_ScriptableRuntimeReflectionSystemSettings_system(nullptr);
        ClearScriptableReflectionSystemInstance();
    }
};

TEST_F(ReflectionSystemTickTest, TheFetchedSystemIsTickedAndItsAnswerReturned)
{
    auto* fake = vexrt::New<FakeReflectionSystem>();
    fake->answer = true;
    ScriptableRuntimeReflectionSystemSettings::set_Internal_ScriptableRuntimeReflectionSystemSettings_system(fake);
    ScriptingObjectPtr instance = ScriptableReflectionSystem::GetInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(ScriptableReflectionSystem::TickRealtimeProbes(instance));
    fake->answer = false;
    EXPECT_FALSE(ScriptableReflectionSystem::TickRealtimeProbes(instance));
    EXPECT_EQ(TakeJournal(), "tick(true); tick(false)");
    EXPECT_FALSE(ScriptableReflectionSystem::TickRealtimeProbes(nullptr));
}

TEST_F(ReflectionSystemTickTest, ATickThatRaisesAnswersFalseAndItsExceptionReachesTheInvoker)
{
    auto* fake = vexrt::New<FakeReflectionSystem>();
    fake->answer = true;
    fake->raises = true;
    ScriptableRuntimeReflectionSystemSettings::set_Internal_ScriptableRuntimeReflectionSystemSettings_system(fake);
    ScriptingObjectPtr instance = ScriptableReflectionSystem::GetInstance();
    EXPECT_FALSE(ScriptableReflectionSystem::TickRealtimeProbes(instance));
    // What the tick logs is the exception the invoker catches.
    bool ticked = true;
    ScriptingExceptionPtr exception = nullptr;
    CoreModuleInvokers::ScriptableRuntimeReflectionSystemWrapper_Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(instance, &ticked,
                                                                                                                                      &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ScriptingExceptionGetMessage(exception), core::string("tick failed"));
    EXPECT_TRUE(ticked) << "never written";
}

TEST_F(ReflectionSystemTickTest, TheInstanceIsFetchedAgainOnlyAfterItIsMarkedDirty)
{
    ScriptableRuntimeReflectionSystemWrapper* original = ScriptableRuntimeReflectionSystemSettings::get_Internal_ScriptableRuntimeReflectionSystemSettings_instance();
    ScriptingObjectPtr first = ScriptableReflectionSystem::GetInstance();
    EXPECT_EQ(first, original);
    auto* replacement = vexrt::New<ScriptableRuntimeReflectionSystemWrapper>();
    ScriptableRuntimeReflectionSystemSettings::instance = replacement;
    EXPECT_EQ(ScriptableReflectionSystem::GetInstance(), first) << "cached";
    ClearScriptableReflectionSystemInstance();
    EXPECT_EQ(ScriptableReflectionSystem::GetInstance(), replacement);
    ScriptableRuntimeReflectionSystemSettings::instance = original;
}

TEST_F(ReflectionSystemTickTest, EntryPointsThatAnswerThroughAPointerAreCalledWithAnAddress)
{
    const CoreModuleScriptingClassTable& table = GetCoreModuleScriptingClassTable();
    ASSERT_NE(table.scriptableRuntimeReflectionSystemWrapper_Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes, nullptr);
    ASSERT_NE(table.supportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef, nullptr);
    dynamic_array<core::string> problems(kMemTempAlloc);
    EXPECT_EQ(CheckCoreModuleInvokedMethods(table, problems), 0u) << (problems.empty() ? "" : problems[0].c_str());
}

TEST_F(ReflectionSystemTickTest, InstallMakesTheBuiltInSystemWhoseTickRunsTheBuiltInUpdate)
{
    ScriptableReflectionSystem::Install();
    EXPECT_TRUE(ScriptableReflectionSystem::TickRealtimeProbes(ScriptableReflectionSystem::GetInstance()));
    EXPECT_EQ(TakeJournal(), "BuiltinUpdate");
}
} // namespace
