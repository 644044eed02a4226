// The plug-in interface registry, the graphics and profiler interfaces, render hooks, and the
// shader-compiler extension configuration.
#include <deque>
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/GfxDevice/ShaderCompilerExtPlugin.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Profiler/ProfilerMarkers.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
class PluginInterfaceTest : public testing::Test
{
protected:
    // Each case gets registries of its own: what one registers is gone before the next.
    ScopedRuntimeInitializations runtime;
    static PluginInterfaceRegistry& Registry() { return *GetPluginInterfaceRegistry(); }
    static PluginGraphicsInterface& Graphics()
    {
        return *reinterpret_cast<PluginGraphicsInterface*>(Registry().GetPluginInterface(kPluginGraphicsInterfaceGUID));
    }
    static PluginProfilerInterface& Profiler()
    {
        return *reinterpret_cast<PluginProfilerInterface*>(Registry().GetPluginInterfaceSplit(kPluginProfilerInterfaceGUID.first, kPluginProfilerInterfaceGUID.second));
    }
};

TEST_F(PluginInterfaceTest, TheFirstRegistrationOfAnIdentifierStays)
{
    int first = 0, second = 0;
    const VexalInterfaceGUID id{0x1234, 0x5678};
    EXPECT_EQ(Registry().GetPluginInterface(id), nullptr);
    Registry().RegisterPluginInterface(id, reinterpret_cast<IVexalInterface*>(&first));
    Registry().RegisterPluginInterfaceSplit(0x1234, 0x5678, reinterpret_cast<IVexalInterface*>(&second));
    EXPECT_EQ(Registry().GetPluginInterfaceSplit(0x1234, 0x5678), reinterpret_cast<IVexalInterface*>(&first));
    EXPECT_EQ(Registry().GetPluginInterface(VexalInterfaceGUID{0x1234, 0x5679}), nullptr);
    EXPECT_NE(Registry().GetPluginInterface(kPluginGraphicsInterfaceGUID), nullptr);
}

TEST(PluginGraphicsInterfaceRestart, AStartUpAfterAShutDownBeginsAsTheFirstDid)
{
    for (int run = 0; run < 2; ++run)
    {
        ScopedRuntimeInitializations runtime;
        auto& graphics = *reinterpret_cast<PluginGraphicsInterface*>(GetPluginInterfaceRegistry()->GetPluginInterface(kPluginGraphicsInterfaceGUID));
        EXPECT_EQ(graphics.GetRenderer(), 4) << "run " << run;
        EXPECT_EQ(graphics.ReserveEventIDRange(3), 14) << "run " << run;
        NotifyPluginGraphicsDeviceEvent(11, 0);
        EXPECT_EQ(graphics.GetRenderer(), 11);
    }
}

std::vector<int32_t> s_DeviceEvents;
void DeviceEventA(int32_t type) { s_DeviceEvents.push_back(100 + type); }
void DeviceEventB(int32_t type) { s_DeviceEvents.push_back(200 + type); }
void UnregisterBWhileInvoked(int32_t) { reinterpret_cast<PluginGraphicsInterface*>(GetPluginInterfaceRegistry()->GetPluginInterface(kPluginGraphicsInterfaceGUID))->UnregisterDeviceEventCallback(&DeviceEventB); }
void Filler(int32_t) {}

TEST_F(PluginInterfaceTest, TheGraphicsInterfaceReportsTheRendererAndReservesEventIDs)
{
    EXPECT_EQ(Graphics().GetRenderer(), 4) << "before the first initialise event";
    const int32_t first = Graphics().ReserveEventIDRange(1);
    EXPECT_EQ(first, 12) << "the counter starts at 11";
    EXPECT_EQ(Graphics().ReserveEventIDRange(5), 17);

    s_DeviceEvents.clear();
    Graphics().RegisterDeviceEventCallback(&DeviceEventA);
    NotifyPluginGraphicsDeviceEvent(11, 2);
    EXPECT_EQ(Graphics().GetRenderer(), 4) << "only the initialise event records it";
    NotifyPluginGraphicsDeviceEvent(11, 0);
    EXPECT_EQ(Graphics().GetRenderer(), 11);
    EXPECT_EQ(s_DeviceEvents, (std::vector<int32_t>{102, 100}));
    Graphics().UnregisterDeviceEventCallback(&DeviceEventA);
    NotifyPluginGraphicsDeviceEvent(4, 0);
}

TEST_F(PluginInterfaceTest, UnregisteringDuringTheInvocationTakesEffectAfterIt)
{
    s_DeviceEvents.clear();
    Graphics().RegisterDeviceEventCallback(&UnregisterBWhileInvoked);
    Graphics().RegisterDeviceEventCallback(&DeviceEventB);
    NotifyPluginGraphicsDeviceEvent(4, 1);
    EXPECT_TRUE(s_DeviceEvents.empty()) << "the entry is cleared at once";
    EXPECT_FALSE(GlobalCallbacks::Get().pluginDeviceEvent.IsRegistered(&DeviceEventB));
    Graphics().UnregisterDeviceEventCallback(&UnregisterBWhileInvoked);
    EXPECT_EQ(GlobalCallbacks::Get().pluginDeviceEvent.GetNumRegistered(), 0u);
}

// The overflow error's console line, which carries the file and line it is reported at.
class PluginCallbackOverflowTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        LogCaptureTest::SetUp();
        runtime.emplace();
    }
    void TearDown() override
    {
        runtime.reset();
        LogCaptureTest::TearDown();
    }
    std::optional<ScopedRuntimeInitializations> runtime;
    static PluginGraphicsInterface& Graphics()
    {
        return *reinterpret_cast<PluginGraphicsInterface*>(GetPluginInterfaceRegistry()->GetPluginInterface(kPluginGraphicsInterfaceGUID));
    }
};

TEST_F(PluginCallbackOverflowTest, The129thDeviceEventCallbackIsRefused)
{
    ScopedLogCapture capture;
    auto& list = GlobalCallbacks::Get().pluginDeviceEvent;
    for (int i = 0; i < 128; ++i)
        Graphics().RegisterDeviceEventCallback(&Filler);
    EXPECT_EQ(capture.Count("Callback registration failed. Increase kMaxCallback."), 0);
    Graphics().RegisterDeviceEventCallback(&DeviceEventA);
    EXPECT_EQ(capture.Count("Callback registration failed. Increase kMaxCallback."), 1);
    int reported = 0;
    for (const CapturedLine& line : ConsoleSnapshot())
        if (line.text.find("Callback registration failed. Increase kMaxCallback.") != std::string::npos)
        {
            ++reported;
            EXPECT_NE(line.text.find("(Filename:  Line: 191)"), std::string::npos) << line.text;
        }
    EXPECT_EQ(reported, 1);
    EXPECT_FALSE(list.IsRegistered(&DeviceEventA));
    while (list.GetNumRegistered() > 0)
        Graphics().UnregisterDeviceEventCallback(&Filler);
}

std::vector<std::string> s_ProfilerLog;
void CategorySeen(const PluginProfilerCategoryDesc* d, void* user)
{
    s_ProfilerLog.push_back(std::string(static_cast<const char*>(user)) + ":" + std::to_string(d->index) + " " + d->name);
}
void MarkerSeen(const ProfilerMarker* m, void* user) { s_ProfilerLog.push_back(std::string(static_cast<const char*>(user)) + ":" + m->name); }
void MarkerEvent(const ProfilerMarker* m, int32_t type, void* user)
{
    s_ProfilerLog.push_back(std::string(static_cast<const char*>(user)) + ":" + m->name + " " + std::to_string(type));
}

// The profiler registry for the test's scope, when the run has none yet.
struct ProfilerScope
{
    bool created = !ProfilerRegistryExists();
    ProfilerScope()
    {
        if (created)
            CreateProfilerRegistry();
    }
    ~ProfilerScope()
    {
        if (created)
            DestroyProfilerRegistry();
    }
};

TEST_F(PluginInterfaceTest, CategoryAndMarkerCallbacksAreLimitedToFourEach)
{
    ProfilerScope profiler;
    char names[5][2] = {"a", "b", "c", "d", "e"};
    s_ProfilerLog.clear();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Profiler().RegisterCategoryCreatedCallback(&CategorySeen, names[i]), 0);
    EXPECT_EQ(Profiler().RegisterCategoryCreatedCallback(&CategorySeen, names[4]), -1);
    EXPECT_EQ(s_ProfilerLog.front(), "a:0 Render") << "existing categories are reported at once";
    EXPECT_EQ(s_ProfilerLog.size(), 4u * 29);
    EXPECT_EQ(Profiler().UnregisterCategoryCreatedCallback(&CategorySeen, names[4]), -1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Profiler().UnregisterCategoryCreatedCallback(&CategorySeen, names[i]), 0);

    s_ProfilerLog.clear();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Profiler().RegisterMarkerCreatedCallback(&MarkerSeen, names[i]), 0);
    EXPECT_EQ(Profiler().RegisterMarkerCreatedCallback(&MarkerSeen, names[4]), -1);
    EXPECT_EQ(Profiler().UnregisterMarkerCreatedCallback(&MarkerSeen, names[1]), 0);
    EXPECT_EQ(Profiler().UnregisterMarkerCreatedCallback(&MarkerSeen, names[4]), 0) << "no match still answers 0";
    s_ProfilerLog.clear();
    // Markers live as long as the process and a name is made once: each run of the case makes
    // a marker of its own, under a name no earlier run made.
    static std::deque<ProfilerMarker> markers;
    static std::deque<std::string> markerNames;
    const std::string& name = markerNames.emplace_back("Test.PluginMarker" + std::to_string(markerNames.size()));
    ConstructProfilerMarker(markers.emplace_back(), 1, name.c_str(), 8);
    EXPECT_EQ(s_ProfilerLog, (std::vector<std::string>{"a:" + name, "c:" + name, "d:" + name}));
    for (int i : {0, 2, 3})
        Profiler().UnregisterMarkerCreatedCallback(&MarkerSeen, names[i]);
}

TEST_F(PluginInterfaceTest, MarkerEventCallbacksAreUnlinkedByCallbackAndOptionalUserData)
{
    ProfilerScope profiler;
    static ProfilerMarker first, second;
    ConstructProfilerMarker(first, 1, "Test.First", 8);
    ConstructProfilerMarker(second, 1, "Test.Second", 8);
    char x[] = "x", y[] = "y";
    ASSERT_EQ(Profiler().RegisterMarkerEventCallback(&first, &MarkerEvent, x), 0);
    ASSERT_EQ(Profiler().RegisterMarkerEventCallback(&first, &MarkerEvent, y), 0);
    ASSERT_EQ(Profiler().RegisterMarkerEventCallback(&second, &MarkerEvent, x), 0);
    s_ProfilerLog.clear();
    InvokeMarkerEventCallbacks(first, 0);
    EXPECT_EQ(s_ProfilerLog, (std::vector<std::string>{"y:Test.First 0", "x:Test.First 0"})) << "the newest is at the head";

    EXPECT_EQ(Profiler().UnregisterMarkerEventCallback(&first, &MarkerEvent, nullptr), 0);
    s_ProfilerLog.clear();
    InvokeMarkerEventCallbacks(first, 1);
    EXPECT_EQ(s_ProfilerLog.size(), 1u) << "with a marker only its first matching pair goes";

    EXPECT_EQ(Profiler().UnregisterMarkerEventCallback(nullptr, &MarkerEvent, y), 0);
    s_ProfilerLog.clear();
    InvokeMarkerEventCallbacks(first, 3);
    InvokeMarkerEventCallbacks(second, 3);
    EXPECT_EQ(s_ProfilerLog, (std::vector<std::string>{"x:Test.Second 3"})) << "given user data, only its pairs go";

    EXPECT_EQ(Profiler().UnregisterMarkerEventCallback(nullptr, &MarkerEvent, nullptr), 0);
    s_ProfilerLog.clear();
    InvokeMarkerEventCallbacks(first, 2);
    InvokeMarkerEventCallbacks(second, 2);
    EXPECT_TRUE(s_ProfilerLog.empty()) << "null user data removes whatever the user data";
    EXPECT_EQ(Profiler().UnregisterMarkerEventCallback(nullptr, &MarkerEvent, nullptr), -1);
}

std::vector<std::string> s_Hooks;
bool s_HookAnswer = false;
void HookNotify(int32_t flag, int32_t index) { s_Hooks.push_back(std::to_string(flag) + "/" + std::to_string(index)); }
bool HookQuery(int32_t, int32_t kind)
{
    s_Hooks.push_back("query " + std::to_string(kind));
    return s_HookAnswer;
}

TEST_F(PluginInterfaceTest, RenderHooksAnswerByQueryKind)
{
    EXPECT_FALSE(QueryRenderHooks(0, 0)) << "an empty list answers false";
    GetRenderHooks().push_back(RenderHook{&HookNotify, &HookQuery});
    s_Hooks.clear();
    NotifyRenderHooks(1, 3);
    EXPECT_EQ(s_Hooks, (std::vector<std::string>{"1/3"}));
    struct Case
    {
        bool answer;
        int32_t kind;
        bool result;
    };
    const Case cases[] = {{true, 1, true}, {false, 1, false}, {true, 0, false}, {false, 0, true}, {true, 2, false}, {true, 7, false}};
    for (const Case& c : cases)
    {
        s_HookAnswer = c.answer;
        EXPECT_EQ(QueryRenderHooks(0, c.kind), c.result) << c.answer << " kind " << c.kind;
    }
    GetRenderHooks().clear();
}

// A registry of four keywords and then a full one, which answers no index.
int32_t KeywordIndex(const char* name)
{
    const std::string n = name;
    return n == "A" ? 3 : n == "B" ? 64
                      : n == "C"   ? 200
                      : n == "D"   ? 255
                                   : -1;
}

TEST(ShaderCompilerExtPlugin, ReservedKeywordsAndFlagsAccumulate)
{
    ScopedSlotInstall<int32_t(const char*)> keywords(gShaderKeywordIndex, &KeywordIndex);
    VexalShaderCompilerExtPluginConfigure config;
    config.ReserveKeyword("A");
    config.ReserveKeyword("A");
    config.ReserveKeyword("B");
    config.ReserveKeyword("D");
    config.ReserveKeyword("Full");
    config.ReserveKeyword(nullptr);
    const uint64_t* r = config.GetReservedKeywords();
    EXPECT_EQ(r[0], uint64_t(1) << 3) << "twice leaves one bit";
    EXPECT_EQ(r[1], uint64_t(1));
    EXPECT_EQ(r[2], 0u);
    EXPECT_EQ(r[3], uint64_t(1) << 63);
    config.SetFirstFlags(1);
    config.SetFirstFlags(4);
    config.SetSecondFlags(2);
    EXPECT_EQ(config.GetFirstFlags(), 5u);
    EXPECT_EQ(config.GetSecondFlags(), 2u);
}

TEST(ShaderCompilerExtPlugin, KeywordSetsAndEntriesAreAskedByOverlap)
{
    ScopedSlotInstall<int32_t(const char*)> keywords(gShaderKeywordIndex, &KeywordIndex);
    GetShaderCompilerExtPluginConfigure().ReserveKeyword("C");
    // Keyword 200 is bit 8 of word 3.
    const uint64_t disjoint[4] = {~uint64_t(0), ~uint64_t(0), ~uint64_t(0), ~(uint64_t(1) << 8)};
    const uint64_t shared[4] = {0, 0, 0, uint64_t(1) << 8};
    EXPECT_FALSE(UsesReservedKeyword(disjoint)) << "both non-empty but no shared bit";
    EXPECT_TRUE(UsesReservedKeyword(shared));

    for (int32_t kind : {0, 5, 31, 37})
    {
        EXPECT_FALSE(AnyEntryInFirstMask(kind));
        EXPECT_FALSE(AnyEntryInSecondMask(kind));
    }
    GetShaderCompilerExtEntries().push_back(ShaderCompilerExtEntry{{}, 1u << 5, 1u << 2});
    EXPECT_TRUE(AnyEntryInFirstMask(5));
    EXPECT_TRUE(AnyEntryInFirstMask(37)) << "kinds wrap at 32";
    EXPECT_FALSE(AnyEntryInSecondMask(5));
    EXPECT_TRUE(AnyEntryInSecondMask(2));
    GetShaderCompilerExtEntries().clear();
}
} // namespace
