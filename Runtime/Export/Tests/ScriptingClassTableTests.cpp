#include <gtest/gtest.h>
#include <set>
#include <string>
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Tests/Fixtures/BindingsTestAssembly.h"
#include "Tests/Fixtures/BindingsTestSupport.h"

namespace
{
using namespace bindingtests;

ScriptingClassPtr ClassPtr(vexrt::Class* klass) { return reinterpret_cast<ScriptingClassPtr>(klass); }

// The tables in this file's order: asked for first here, rebuilt and freed by reloads below.
class ScriptingClassTableTest : public testing::Test
{
protected:
    void SetUp() override { GetBindingsTestMonoManager(); }
    static void Reload()
    {
        CommonScriptingClasses& common = GetBindingsTestMonoManager().GetCommonClasses();
        CleanupScriptingClassCaches(common);
        InitializeScriptingClassCaches(common);
    }
};

TEST_F(ScriptingClassTableTest, RowsMatchTheirCountsAndLookups)
{
    EXPECT_EQ(kCoreModuleScriptingClassCount, 345u);
    EXPECT_EQ(kGameCenterModuleScriptingClassCount, 26u);
    size_t methods = 0, silent = 0, playerLoop = 0;
    std::set<std::string> seen;
    for (size_t i = 0; i < kCoreModuleScriptingClassCount; ++i)
    {
        const ScriptingClassTableRow& row = GetCoreModuleScriptingClassRows()[i];
        methods += row.methodName != nullptr;
        silent += row.silent;
        playerLoop += std::string(row.namespaze) == "VexalEngine.Experimental.PlayerLoop";
        std::string key = std::string(row.namespaze) + "." + row.className + "::" + (row.methodName ? row.methodName : "");
        EXPECT_TRUE(seen.insert(key).second) << key << " is listed twice";
    }
    EXPECT_EQ(methods, 76u);
    EXPECT_EQ(silent, 87u);
    EXPECT_EQ(playerLoop, 124u);
}

TEST_F(ScriptingClassTableTest, FirstRequestBuildsOnceAndRegistersForReloads)
{
    // The manager's load made the first request.
    ASSERT_NE(PeekCoreModuleScriptingClassTable(), nullptr);
    EXPECT_TRUE(GetScriptingClassCacheBeforeCallbacks().IsRegistered(&BuildCoreModuleScriptingClasses));
    // Back to no table and no callbacks, to watch a first request on its own.
    FreeCoreModuleScriptingClasses();
    GetScriptingClassCacheBeforeCallbacks().Unregister(&BuildCoreModuleScriptingClasses);
    GetScriptingClassCacheCleanupCallbacks().Unregister(&FreeCoreModuleScriptingClasses);
    ASSERT_EQ(PeekCoreModuleScriptingClassTable(), nullptr);

    CapturedBindingLog log;
    CoreModuleScriptingClassTable& table = GetCoreModuleScriptingClassTable();
    EXPECT_TRUE(GetScriptingClassCacheBeforeCallbacks().IsRegistered(&BuildCoreModuleScriptingClasses));
    EXPECT_TRUE(GetScriptingClassCacheCleanupCallbacks().IsRegistered(&FreeCoreModuleScriptingClasses));

    // Found members, a nested class by its path, a method found in the class.
    EXPECT_EQ(table.object, ClassPtr(vexrt::ClassOf<fakeengine::EngineObject>()));
    EXPECT_EQ(table.monoBehaviour, ClassPtr(vexrt::ClassOf<fakeengine::MonoBehaviour>()));
    EXPECT_EQ(table.earlyUpdate_ClearLines, ClassPtr(vexrt::ClassOf<ClearLines>()));
    EXPECT_NE(table.application_InvokeFocusChanged, nullptr);
    EXPECT_NE(table.stackTraceUtility_SetProjectFolder, nullptr);
    // Missing ones: the logging lookup reports, the silent one does not.
    EXPECT_EQ(table.application_CallLogCallback, nullptr);
    EXPECT_EQ(log.Count("Unable to find method CallLogCallback in [VexalEngine.CoreModule.dll]VexalEngine.Application"), 1);
    EXPECT_EQ(table.profilerMarker_AutoScope, nullptr);
    EXPECT_EQ(log.Count("AutoScope"), 0);
    EXPECT_EQ(log.Count("Unable to find type [VexalEngine.CoreModule.dll]VexalEngine.AnimationCurve"), 1);
    EXPECT_EQ(log.Count("Unable to find type [VexalEngine.CoreModule.dll]VexalEngine.Bounds"), 0); // silent
    // The one invoked method built with another shape is told apart from those not built.
    EXPECT_EQ(log.Count("Core module method sendMouseEvents_SetMouseMoved has other parameters"), 1);
    EXPECT_EQ(log.Count("Core module method"), 1);

    size_t messages = log.messages.size();
    EXPECT_EQ(&GetCoreModuleScriptingClassTable(), &table);
    EXPECT_EQ(log.messages.size(), messages); // no second lookup

    // Each load builds a new table; each clean-up frees it.
    CleanupScriptingClassCaches(GetBindingsTestMonoManager().GetCommonClasses());
    EXPECT_EQ(PeekCoreModuleScriptingClassTable(), nullptr);
    InitializeScriptingClassCaches(GetBindingsTestMonoManager().GetCommonClasses());
    ASSERT_NE(PeekCoreModuleScriptingClassTable(), nullptr);
    EXPECT_EQ(PeekCoreModuleScriptingClassTable()->object, ClassPtr(vexrt::ClassOf<fakeengine::EngineObject>()));
}

TEST_F(ScriptingClassTableTest, InvokedMethodCheckSeparatesWrongShapesFromMissingMembers)
{
    CoreModuleScriptingClassTable table = GetCoreModuleScriptingClassTable();
    dynamic_array<core::string> problems(kMemTempAlloc);
    EXPECT_EQ(CheckCoreModuleInvokedMethods(table, problems), 1u);

    // A focus handler taking the wrong type, a quit answer that is no boolean.
    table.application_InvokeFocusChanged = table.supportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef;
    table.application_Internal_ApplicationWantsToQuit = table.application_Internal_ApplicationQuit;
    table.sendMouseEvents_SetMouseMoved = nullptr; // missing is not a problem
    problems.clear();
    EXPECT_EQ(CheckCoreModuleInvokedMethods(table, problems), 2u);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(std::string(problems[0].c_str()).find("application_Internal_ApplicationWantsToQuit"), std::string::npos);
    EXPECT_NE(std::string(problems[1].c_str()).find("application_InvokeFocusChanged"), std::string::npos);
}

TEST_F(ScriptingClassTableTest, InvokersCallTheirMethodAndFillTheSlotInsteadOfLogging)
{
    GetCoreModuleScriptingClassTable();
    Application::s_WantsToQuit = true;
    Application::s_Throw = false;
    EXPECT_TRUE(CoreModuleInvokers::Application_Internal_ApplicationWantsToQuit());

    {
        CapturedBindingLog log;
        Application::s_Throw = true;
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_FALSE(CoreModuleInvokers::Application_Internal_ApplicationWantsToQuit(&exception));
        ASSERT_NE(exception, nullptr);
        EXPECT_EQ(ScriptingExceptionGetMessage(exception), core::string("quit handler failed"));
        EXPECT_TRUE(log.messages.empty());
        // Without a slot the exception is logged.
        EXPECT_FALSE(CoreModuleInvokers::Application_Internal_ApplicationWantsToQuit());
        EXPECT_GE(log.Count("quit handler failed"), 1);
        Application::s_Throw = false;
    }

    int quits = Application::s_Quits;
    CoreModuleInvokers::Application_Internal_ApplicationQuit();
    EXPECT_EQ(Application::s_Quits, quits + 1);
    CoreModuleInvokers::Application_InvokeFocusChanged(true);
    EXPECT_TRUE(Application::s_LastFocus);
    CoreModuleInvokers::Application_InvokeFocusChanged(false);
    EXPECT_FALSE(Application::s_LastFocus);

    bool supported = false;
    CoreModuleInvokers::SupportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef(4, &supported);
    EXPECT_TRUE(supported);
    CoreModuleInvokers::SupportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef(1, &supported);
    EXPECT_FALSE(supported);
    EXPECT_EQ(SupportedRenderingFeatures::s_LastBakeType, 1);

    // A member with the wrong parameter count is not called; a missing one does nothing.
    CapturedBindingLog log;
    CoreModuleInvokers::SendMouseEvents_SetMouseMoved();
    EXPECT_EQ(SendMouseEvents::s_Calls, 0);
    EXPECT_EQ(log.Count("parameters do not match"), 1);
    ScriptingExceptionPtr exception = reinterpret_cast<ScriptingExceptionPtr>(1);
    CoreModuleInvokers::VexalSynchronizationContext_ExecuteTasks(&exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(CoreModuleInvokers::BuiltinRuntimeReflectionSystem_Internal_BuiltinRuntimeReflectionSystem_New(), nullptr);
}

TEST_F(ScriptingClassTableTest, ModuleTablesBuildOnlyWhenAskedAndLogTheirLoggedLookups)
{
    // As a process starts: the table not asked for yet.
    FreeGameCenterModuleScriptingClasses();
    GetScriptingClassCacheBeforeCallbacks().Unregister(&BuildGameCenterModuleScriptingClasses);
    GetScriptingClassCacheCleanupCallbacks().Unregister(&FreeGameCenterModuleScriptingClasses);
    Reload();
    EXPECT_EQ(PeekGameCenterModuleScriptingClasses(), nullptr); // never asked for: never built
    EXPECT_FALSE(GetScriptingClassCacheBeforeCallbacks().IsRegistered(&BuildGameCenterModuleScriptingClasses));

    {
        // The Game Center module is not loaded: five classes and 21 methods, each logged.
        CapturedBindingLog log;
        GameCenterModuleScriptingClasses& gc = GetGameCenterModuleScriptingClasses();
        EXPECT_EQ(gc.gameCenterPlatform, nullptr);
        EXPECT_EQ(gc.gameCenterPlatform_SetUserImage, nullptr);
        EXPECT_EQ(log.Count("Unable to find type [VexalEngine.GameCenterModule.dll]VexalEngine.SocialPlatforms.GameCenter."), 5);
        EXPECT_EQ(log.Count("Unable to find method "), 21);
        EXPECT_EQ(log.Count("Unable to find method AuthenticateCallbackWrapper in [VexalEngine.GameCenterModule.dll]"
                            "VexalEngine.SocialPlatforms.GameCenter.GameCenterPlatform"),
                  1);
    }
    CleanupScriptingClassCaches(GetBindingsTestMonoManager().GetCommonClasses());
    EXPECT_EQ(PeekGameCenterModuleScriptingClasses(), nullptr);
    InitializeScriptingClassCaches(GetBindingsTestMonoManager().GetCommonClasses());
    EXPECT_NE(PeekGameCenterModuleScriptingClasses(), nullptr) << "once asked for, every load rebuilds it";
}
} // namespace
