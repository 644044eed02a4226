#include <gtest/gtest.h>
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

using namespace managedtests;
using namespace VexalEngine;

namespace
{
class ApplicationTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InstallFakeNatives(); }
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear()
    {
        Journal().clear();
        Application::lowMemoryHandlers = nullptr;
        Application::logHandlersMainThread = nullptr;
        Application::logHandlersAnyThread = nullptr;
        Application::focusChangedHandlers = nullptr;
        Application::wantsToQuitHandlers = nullptr;
        Application::quittingHandlers = nullptr;
        BeforeRenderHelper::Blocks()->Clear();
    }
};

void Note(const std::string& text) { Journal().push_back(text); }
vexrt::Object* Tag(const char* name) { return vexrt::NewStringUTF8(name); } // the handler's target names it

TEST_F(ApplicationTest, PropertiesGoThroughTheirInternalCalls)
{
    Application::Quit();
    Application::set_targetFrameRate(30);
    EXPECT_EQ(TakeJournal(), "Quit(0); set_targetFrameRate(30)");
    EXPECT_EQ(Utf8(Application::get_persistentDataPath()), "/data");
    Answers().isPlaying = true;
    EXPECT_TRUE(Application::get_isPlaying());
    EXPECT_FALSE(Application::get_isEditor());
}

TEST_F(ApplicationTest, MobilePlatformsByCodeAndDeviceType)
{
    struct Case
    {
        int32_t platform;
        int32_t deviceType;
        bool mobile;
    };
    const Case cases[] = {{8, 0, true}, {11, 3, true}, {9, 1, false}, {10, 1, false}, {18, 1, true}, {19, 2, false}, {20, 1, true}, {20, 0, false}, {0, 1, false}, {21, 1, false}};
    for (const Case& c : cases)
    {
        Answers().platform = c.platform;
        Answers().deviceType = c.deviceType;
        EXPECT_EQ(Application::get_isMobilePlatform(), c.mobile) << c.platform << "/" << c.deviceType;
    }
}

TEST_F(ApplicationTest, QuitHandlersMayVetoAndAFailingOneDoesNot)
{
    EXPECT_TRUE(Application::Internal_ApplicationWantsToQuit());

    auto yes = WantsToQuitCallback::Create(Tag("yes"), [](vexrt::Object*) { Note("yes"); return true; });
    auto fails = WantsToQuitCallback::Create(Tag("fails"), [](vexrt::Object*) -> bool {
        Note("fails");
        vexrt::Raise<vexrt::InvalidOperationException>("no answer");
    });
    auto no = WantsToQuitCallback::Create(Tag("no"), [](vexrt::Object*) { Note("no"); return false; });
    Application::wantsToQuitHandlers = WantsToQuitCallback::Combine(WantsToQuitCallback::Combine(yes, fails), yes);
    EXPECT_TRUE(Application::Internal_ApplicationWantsToQuit());
    EXPECT_EQ(TakeJournal(), "yes; fails; Internal_LogException(no answer,null); yes");

    Application::wantsToQuitHandlers = WantsToQuitCallback::Combine(WantsToQuitCallback::Combine(yes, no), yes);
    EXPECT_FALSE(Application::Internal_ApplicationWantsToQuit());
    EXPECT_EQ(TakeJournal(), "yes; no");
}

TEST_F(ApplicationTest, LogCallbacksOffTheMainThreadSkipTheMainThreadHandlers)
{
    Application::logHandlersMainThread = LogCallback::Create(Tag("main"), [](vexrt::Object*, vexrt::String* s, vexrt::String*, VexalEngine::LogType t) {
        Note("main " + Utf8(s) + " " + std::to_string(int(t)));
    });
    Application::logHandlersAnyThread = LogCallback::Create(Tag("any"), [](vexrt::Object*, vexrt::String* s, vexrt::String* trace, VexalEngine::LogType) {
        Note("any " + Utf8(s) + " " + Utf8(trace));
    });
    Application::CallLogCallback(vexrt::NewStringUTF8("m"), vexrt::NewStringUTF8("t"), VexalEngine::LogType::Warning, true);
    Application::CallLogCallback(vexrt::NewStringUTF8("o"), nullptr, VexalEngine::LogType::Error, false);
    EXPECT_EQ(TakeJournal(), "main m 2; any m t; any o null");
}

TEST_F(ApplicationTest, EmptyEntryPointsDoNothingAndSetOnesRunTheirHandlers)
{
    Application::CallLowMemory();
    Application::Internal_ApplicationQuit();
    Application::InvokeFocusChanged(true);
    Application::InvokeOnBeforeRender();
    EXPECT_EQ(TakeJournal(), "");

    Application::lowMemoryHandlers = LowMemoryCallback::Create(Tag("low"), [](vexrt::Object*) { Note("low"); });
    Application::quittingHandlers = QuittingCallback::Create(Tag("quit"), [](vexrt::Object*) { Note("quitting"); });
    Application::focusChangedHandlers = FocusChangedCallback::Create(Tag("focus"), [](vexrt::Object*, bool f) { Note(f ? "focus" : "blur"); });
    Application::CallLowMemory();
    Application::Internal_ApplicationQuit();
    Application::InvokeFocusChanged(false);
    EXPECT_EQ(TakeJournal(), "low; quitting; blur");
}

TEST_F(ApplicationTest, BeforeRenderSkipsEmptyBlocksAndVisitsBlocksAddedDuringTheWalk)
{
    vexrt::List<OrderBlock>* blocks = BeforeRenderHelper::Blocks();
    auto adds = vexrt::Action<>::Create(Tag("adds"), [](vexrt::Object*) {
        Note("adds");
        if (BeforeRenderHelper::Blocks()->get_Count() < 3)
            BeforeRenderHelper::Blocks()->Add(OrderBlock{2, vexrt::Action<>::Create(Tag("late"), [](vexrt::Object*) { Note("late"); })});
    });
    blocks->Add(OrderBlock{0, nullptr});
    blocks->Add(OrderBlock{1, adds});
    Application::InvokeOnBeforeRender();
    EXPECT_EQ(TakeJournal(), "adds; late");

    // A raising callback leaves the lock released and the exception goes to the caller.
    blocks->Add(OrderBlock{3, vexrt::Action<>::Create(Tag("bad"), [](vexrt::Object*) { vexrt::Raise<vexrt::InvalidOperationException>("bad"); })});
    EXPECT_EQ(ClassNameOf(RaisedBy([] { Application::InvokeOnBeforeRender(); })), "System.InvalidOperationException");
    EXPECT_FALSE(vexrt::MonitorIsEntered(blocks));
}

TEST_F(ApplicationTest, BootConfigDataNeedsAHandle)
{
    int config = 0;
    EXPECT_EQ(BootConfigData::WrapBootConfigData(&config)->m_Ptr, &config);
    EXPECT_EQ(ClassNameOf(RaisedBy([] { BootConfigData::WrapBootConfigData(nullptr); })), "System.ArgumentException");
}
} // namespace
