#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include "Runtime/Export/FeatureModuleScriptingClasses.h"
#include "Tests/Fixtures/BindingsTestAssembly.h"
#include "Tests/Fixtures/BindingsTestSupport.h"

namespace
{
using namespace bindingtests;

struct ModuleTable
{
    const char* module;
    size_t slots;
    size_t logged; // lookups that report when absent
    const ScriptingClassTableRow* (*rows)();
    void (*build)();
    void (*free)();
    void* (*peek)();
};

#define VX_MODULE_ROW(Module, slots, logged) \
    ModuleTable \
    { \
#Module, slots, logged, &Get##Module##ModuleScriptingClassRows, &Build##Module##ModuleScriptingClasses, \
            &Free##Module##ModuleScriptingClasses, [] { return static_cast<void*>(Peek##Module##ModuleScriptingClasses()); } \
    }
// Slot counts of each table, and how many of its lookups log, counted from the module lists.
const ModuleTable kTables[] = {
    VX_MODULE_ROW(Director, 4, 4),
    VX_MODULE_ROW(UI, 1, 1),
    VX_MODULE_ROW(IMGUI, 14, 13),
    VX_MODULE_ROW(Physics, 9, 7),
    VX_MODULE_ROW(TextRendering, 6, 1),
    VX_MODULE_ROW(WebRequest, 7, 2),
    VX_MODULE_ROW(Analytics, 8, 8),
    VX_MODULE_ROW(Video, 22, 18),
    VX_MODULE_ROW(Animation, 35, 20),
    VX_MODULE_ROW(XR, 54, 18),
};
#undef VX_MODULE_ROW

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

class FeatureModuleScriptingClassTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GetBindingsTestMonoManager();
        // As a process starts: no table asked for yet.
        for (const ModuleTable& t : kTables)
        {
            t.free();
            GetScriptingClassCacheBeforeCallbacks().Unregister(t.build);
            GetScriptingClassCacheCleanupCallbacks().Unregister(t.free);
        }
        GUITargetAttribute::s_Throw = false;
        GUIUtility::s_Throw = false;
    }
};

TEST_F(FeatureModuleScriptingClassTest, TablesHoldTheirSlotsInOrderOfFullClassName)
{
    EXPECT_EQ(kIMGUIModuleScriptingClassCount, 14u);
    EXPECT_EQ(kXRModuleScriptingClassCount, 54u);
    EXPECT_EQ(sizeof(AnimationModuleScriptingClasses), 280u);
    for (const ModuleTable& t : kTables)
    {
        std::set<std::string> seen;
        std::string previous;
        size_t logged = 0;
        for (size_t i = 0; i < t.slots; ++i)
        {
            const ScriptingClassTableRow& row = t.rows()[i];
            std::string fullName = Lower(std::string(row.namespaze) + "." + row.className);
            EXPECT_LE(previous, fullName) << t.module << " slot " << i << " is out of order";
            previous = fullName;
            EXPECT_TRUE(seen.insert(fullName + "::" + (row.methodName ? row.methodName : "")).second) << t.module << " lists " << fullName << " twice";
            logged += !row.silent;
        }
        EXPECT_EQ(logged, t.logged) << t.module;
    }
    // Generic definitions are looked up with their arity mark.
    EXPECT_STREQ(GetXRModuleScriptingClassRows()[1].className, "IntegratedSubsystem`1");
    EXPECT_STREQ(GetXRModuleScriptingClassRows()[3].className, "IntegratedSubsystemDescriptor`1");
}

TEST_F(FeatureModuleScriptingClassTest, AnAbsentAssemblyGivesNullsAndOneMessagePerLoggedLookup)
{
    for (const ModuleTable& t : kTables)
    {
        if (std::string(t.module) == "IMGUI")
            continue; // loaded here
        CapturedBindingLog log;
        t.build();
        void* const* members = static_cast<void* const*>(t.peek());
        ASSERT_NE(members, nullptr);
        EXPECT_EQ(CountMissingScriptingClassTableMembers(members, t.slots), t.slots) << t.module;
        EXPECT_EQ(log.messages.size(), t.logged) << t.module;
        t.free();
        EXPECT_EQ(t.peek(), nullptr);
    }
    CapturedBindingLog log;
    GetVideoModuleScriptingClasses();
    EXPECT_EQ(log.Count("Unable to find type [VexalEngine.VideoModule.dll]VexalEngine.Video.VideoPlayer"), 1);
    EXPECT_EQ(log.Count("Unable to find method InvokeStartedCallback_Internal in [VexalEngine.VideoModule.dll]VexalEngine.Video.VideoPlayer"), 1);
    EXPECT_EQ(log.Count("VideoPlaybackMgr"), 0); // silent
}

TEST_F(FeatureModuleScriptingClassTest, FirstGetBuildsOnceAndLoadsRebuildIt)
{
    IMGUIModuleScriptingClasses* first = nullptr;
    {
        CapturedBindingLog log;
        first = &GetIMGUIModuleScriptingClasses();
        EXPECT_EQ(&GetIMGUIModuleScriptingClasses(), first);
        // Found where the test module has them; the rest null, each logged lookup reported once.
        EXPECT_NE(first->gUITargetAttribute_GetGUITargetAttrValue, nullptr);
        EXPECT_NE(first->gUIUtility_EndGUIFromException, nullptr);
        EXPECT_EQ(first->gUIUtility_TakeCapture, nullptr);
        EXPECT_EQ(first->gUISkin, nullptr);
        EXPECT_EQ(first->gUIContent, nullptr);
        EXPECT_EQ(log.messages.size(), 11u); // 13 logged lookups, two of them found
        EXPECT_EQ(log.Count("Unable to find type [VexalEngine.IMGUIModule.dll]VexalEngine.GUISkin"), 1);
        EXPECT_EQ(log.Count("Unable to find method TakeCapture in [VexalEngine.IMGUIModule.dll]VexalEngine.GUIUtility"), 1);
        EXPECT_EQ(log.Count("GUIContent"), 0);
    }
    GetIMGUIModuleScriptingClasses(); // a third Get registers nothing more
    GetScriptingClassCacheBeforeCallbacks().Unregister(&BuildIMGUIModuleScriptingClasses);
    EXPECT_FALSE(GetScriptingClassCacheBeforeCallbacks().IsRegistered(&BuildIMGUIModuleScriptingClasses));
    GetScriptingClassCacheBeforeCallbacks().Register(&BuildIMGUIModuleScriptingClasses);

    ExpectLoadsRebuildClassTable(&GetIMGUIModuleScriptingClasses, &PeekIMGUIModuleScriptingClasses, &BuildIMGUIModuleScriptingClasses,
                                 &FreeIMGUIModuleScriptingClasses);
    EXPECT_EQ(PeekVideoModuleScriptingClasses(), nullptr); // never asked for: never built, nor by the load
}

TEST_F(FeatureModuleScriptingClassTest, InvokersLogOrHandOverExceptions)
{
    GetIMGUIModuleScriptingClasses();
    {
        // No slot: the exception is logged and the caller goes on with the neutral answer.
        CapturedBindingLog log;
        GUITargetAttribute::s_Throw = true;
        EXPECT_EQ(IMGUIModuleInvokers::GUITargetAttribute_GetGUITargetAttrValue(nullptr, "OnGUI"), 0);
        EXPECT_EQ(log.Count("no target"), 1);
    }
    {
        // A slot: the exception lands there, unlogged, and the next call clears it.
        CapturedBindingLog log;
        ScriptingExceptionPtr exception = nullptr;
        IMGUIModuleInvokers::GUITargetAttribute_GetGUITargetAttrValue(nullptr, "OnGUI", &exception);
        EXPECT_NE(exception, nullptr);
        EXPECT_TRUE(log.messages.empty());
        GUITargetAttribute::s_Throw = false;
        EXPECT_EQ(IMGUIModuleInvokers::GUITargetAttribute_GetGUITargetAttrValue(nullptr, "OnGUI", &exception), 6);
        EXPECT_EQ(exception, nullptr);
    }
    {
        // A method the module does not have: nothing is invoked.
        CapturedBindingLog log;
        ScriptingExceptionPtr exception = reinterpret_cast<ScriptingExceptionPtr>(1);
        EXPECT_EQ(IMGUIModuleInvokers::GUIUtility_MarkGUIChanged(&exception), nullptr);
        EXPECT_EQ(exception, nullptr);
        EXPECT_EQ(log.Count("parameters do not match"), 0);
    }
}

TEST_F(FeatureModuleScriptingClassTest, InvokersReadTheirBoxedResults)
{
    GetIMGUIModuleScriptingClasses(); // its messages are another test's
    CapturedBindingLog log;
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(IMGUIModuleInvokers::GUITargetAttribute_GetGUITargetAttrValue(nullptr, "OnGUI", &exception), 6);
    ASSERT_NE(GUITargetAttribute::s_LastMethod, nullptr);
    EXPECT_EQ(ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(GUITargetAttribute::s_LastMethod)), "OnGUI");
    GUITargetAttribute::s_Throw = true;
    EXPECT_EQ(IMGUIModuleInvokers::GUITargetAttribute_GetGUITargetAttrValue(nullptr, "OnGUI", &exception), 0);
    EXPECT_NE(exception, nullptr);
    EXPECT_TRUE(log.messages.empty());

    for (bool answer : {true, false})
    {
        GUIUtility::s_Answer = answer;
        EXPECT_EQ(IMGUIModuleInvokers::GUIUtility_EndGUIFromException(nullptr, &exception), answer);
        EXPECT_EQ(exception, nullptr);
    }
    GUIUtility::s_Answer = true;
    GUIUtility::s_Throw = true;
    EXPECT_FALSE(IMGUIModuleInvokers::GUIUtility_EndGUIFromException(nullptr, &exception));
    EXPECT_NE(exception, nullptr);
    // The rest of the module is absent: the invokers answer null.
    EXPECT_EQ(IMGUIModuleInvokers::GUIUtility_TakeCapture(&exception), nullptr);
    EXPECT_EQ(exception, nullptr);
}
} // namespace
