#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include "Modules/VexalConnect/AnalyticsSessionService.h"
#include "Modules/VexalConnect/DeviceInfoSources.h"
#include "Modules/VexalConnect/VexalConnectSettings.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/IDeviceInfo.h"
#include "Runtime/Export/IPlayerPrefsStore.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IVRDeviceShim.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Tests/Fixtures/NullServices.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
class ObjectModelEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
};
testing::Environment* const gEnvironment = testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

template <class T>
struct Owned
{
    Owned() : settings(CreateObjectFromCode<T>()) {}
    ~Owned() { DeleteObjectInternal(settings); }
    T* operator->() const { return settings; }
    T* settings;
};
typedef Owned<VexalConnectSettings> SettingsObject;

TEST(CloudSettings, AFreshObjectHasEveryServiceOff)
{
    SettingsObject s;
    EXPECT_FALSE(s->m_Enabled);
    EXPECT_FALSE(s->m_TestMode);
    EXPECT_EQ(s->m_TestInitMode, 0);
    EXPECT_TRUE(s->m_EventUrl.empty() && s->m_EventOldUrl.empty() && s->m_ConfigUrl.empty());
    EXPECT_EQ(s->m_CrashReportingSettings.m_LogBufferSize, 10u);
    EXPECT_TRUE(s->m_AnalyticsSettings.m_InitializeOnStartup);
    EXPECT_TRUE(s->m_AdsSettings.m_InitializeOnStartup);
    ASSERT_EQ(s->m_Blocks.size(), 5u);
    EXPECT_EQ(s->m_Blocks[0], &s->m_CrashReportingSettings);
    EXPECT_EQ(s->m_Blocks[4], &s->m_PerformanceReportingSettings);
    for (BaseConnectSettings* block : s->m_Blocks)
    {
        EXPECT_FALSE(block->GetEnabled());
        EXPECT_EQ(block->GetOwner(), s.settings);
    }
}

TEST(CloudSettings, ResetKeepsTheUrlsAndRestoresTheSwitches)
{
    SettingsObject s;
    s->m_ConfigUrl = "https://config";
    s->m_Enabled = true;
    s->m_CrashReportingSettings.m_EventUrl = "https://crash";
    s->m_CrashReportingSettings.m_LogBufferSize = 30;
    s->m_CrashReportingSettings.m_Enabled = true;
    s->m_AdsSettings.m_GameId = "game";
    s->ResetToDefaults();
    EXPECT_FALSE(s->m_Enabled);
    EXPECT_STREQ(s->m_ConfigUrl.c_str(), "https://config");
    EXPECT_STREQ(s->m_CrashReportingSettings.m_EventUrl.c_str(), "https://crash");
    EXPECT_EQ(s->m_CrashReportingSettings.m_LogBufferSize, 10u);
    EXPECT_FALSE(s->m_CrashReportingSettings.m_Enabled);
    EXPECT_TRUE(s->m_AdsSettings.m_GameId.empty());
}

TEST(CloudSettings, PurchasingNeedsAnalytics)
{
    SettingsObject s;
    s->m_PurchasingSettings.SetEnabled(true);
    EXPECT_TRUE(s->m_AnalyticsSettings.GetEnabled());
    s->m_AnalyticsSettings.SetEnabled(false);
    EXPECT_FALSE(s->m_PurchasingSettings.GetEnabled());
    s->m_AnalyticsSettings.SetEnabled(true);
    EXPECT_FALSE(s->m_PurchasingSettings.GetEnabled());
    // The plain setters bypass the rule.
    s->m_AnalyticsSettings.SetEnabledOnly(false);
    s->m_PurchasingSettings.ForceSetEnabled(true);
    EXPECT_FALSE(s->m_AnalyticsSettings.GetEnabled());
}

TEST(CloudSettings, PerformanceReportingFollowsAnalyticsOrItsOwnSwitch)
{
    EXPECT_FALSE(IsPerformanceReportingEnabled());
    SettingsObject s;
    SetGlobalManager(kVexalConnectSettingsSlot, s.settings);
    EXPECT_EQ(FindConnectSettings(), s.settings);
    EXPECT_FALSE(IsPerformanceReportingEnabled());
    s->m_AnalyticsSettings.m_Enabled = true;
    EXPECT_TRUE(IsPerformanceReportingEnabled());
    s->m_AnalyticsSettings.m_Enabled = false;
    s->m_PerformanceReportingSettings.m_Enabled = true;
    EXPECT_TRUE(IsPerformanceReportingEnabled());
    SetGlobalManager(kVexalConnectSettingsSlot, nullptr);
}

StoredBytes StoredSettings()
{
    StoredBytes b;
    b.UInt8(1).UInt8(0).Pad(); // m_Enabled, m_TestMode
    b.String("old").String("events").String("config");
    b.Int32(3);                                            // m_TestInitMode
    b.String("https://crash");                             // crash reporting: the text before the flag
    b.UInt8(1).Pad().UInt32(25);                           // its flag, then m_LogBufferSize
    b.UInt8(1).UInt8(1).Pad();                             // purchasing: enabled, test mode
    b.UInt8(1).UInt8(0).UInt8(0).Pad();                    // analytics: enabled, test mode, initialize on start-up
    b.UInt8(0).UInt8(1).UInt8(1).Pad().String("ads-game"); // ads
    b.UInt8(1).Pad();                                      // performance reporting
    return b;
}

// The tree's fields down to the blocks' members, strings without their arrays.
std::string Fields(const TypeTree& tree)
{
    std::string out;
    std::istringstream lines(DescribeTree(tree));
    for (std::string line; std::getline(lines, line);)
    {
        const size_t level = line.find_first_not_of(' ');
        if (level <= 2 && line.find("Array") == std::string::npos)
            out += line + "\n";
    }
    return out;
}

TEST(CloudSettings, TheStoredFormReadsFieldByFieldAndWritesTheSameBytes)
{
    SettingsObject s;
    const StoredBytes b = StoredSettings();
    ASSERT_EQ(ReadObject(*s.settings, b.bytes), b.bytes.size());
    EXPECT_TRUE(s->m_Enabled);
    EXPECT_STREQ(s->m_EventOldUrl.c_str(), "old");
    EXPECT_STREQ(s->m_EventUrl.c_str(), "events");
    EXPECT_STREQ(s->m_ConfigUrl.c_str(), "config");
    EXPECT_EQ(s->m_TestInitMode, 3);
    EXPECT_STREQ(s->m_CrashReportingSettings.m_EventUrl.c_str(), "https://crash");
    EXPECT_TRUE(s->m_CrashReportingSettings.m_Enabled);
    EXPECT_EQ(s->m_CrashReportingSettings.m_LogBufferSize, 25u);
    EXPECT_TRUE(s->m_PurchasingSettings.m_TestMode);
    EXPECT_FALSE(s->m_AnalyticsSettings.m_InitializeOnStartup);
    EXPECT_STREQ(s->m_AdsSettings.m_GameId.c_str(), "ads-game");
    EXPECT_TRUE(s->m_PerformanceReportingSettings.m_Enabled);
    EXPECT_EQ(WriteObject(*s.settings), b.bytes);

    TypeTree tree;
    GenerateTypeTree(*s.settings, tree, 0);
    EXPECT_EQ(Fields(tree), "Base:VexalConnectSettings\n"
                            " m_Enabled:bool\n"
                            " m_TestMode:bool\n"
                            " m_EventOldUrl:string\n"
                            " m_EventUrl:string\n"
                            " m_ConfigUrl:string\n"
                            " m_TestInitMode:int\n"
                            " CrashReportingSettings:CrashReportingSettings\n"
                            "  m_EventUrl:string\n"
                            "  m_Enabled:bool\n"
                            "  m_LogBufferSize:unsigned int\n"
                            " VexalPurchasingSettings:VexalPurchasingSettings\n"
                            "  m_Enabled:bool\n"
                            "  m_TestMode:bool\n"
                            " VexalAnalyticsSettings:VexalAnalyticsSettings\n"
                            "  m_Enabled:bool\n"
                            "  m_TestMode:bool\n"
                            "  m_InitializeOnStartup:bool\n"
                            " VexalAdsSettings:VexalAdsSettings\n"
                            "  m_Enabled:bool\n"
                            "  m_InitializeOnStartup:bool\n"
                            "  m_TestMode:bool\n"
                            "  m_GameId:string\n"
                            " PerformanceReportingSettings:PerformanceReportingSettings\n"
                            "  m_Enabled:bool\n");
}

typedef MapPlayerPrefsStore Prefs;

struct Folders : NullDeviceInfo
{
    std::string data;
    core::string GetPersistentDataPath() override { return core::string(data.c_str()); }
};

class LegacyUserIdTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        folders.data = root.String();
    }
    void TearDown() override { DestroyFileSystem(); }
    void Write(const std::string& folder, const std::string& text)
    {
        std::filesystem::create_directories(root.Path() / folder);
        std::ofstream(root.Path() / folder / "values") << text;
    }
    TemporaryFolder root{"vx-connect-data"};
    Folders folders;
    ScopedSlotInstall<IDeviceInfo> device{gDeviceInfo, &folders};
};

TEST_F(LegacyUserIdTest, TheValuesFileGivesTheUserIdOrNothing)
{
    EXPECT_STREQ(ReadLegacyCloudUserId().c_str(), "");
    Write("Vexal/Cloud/Analytics", "{\"userid\":\"second\"}");
    EXPECT_STREQ(ReadLegacyCloudUserId().c_str(), "second");
    Write("Vexal/Analytics", "{\"a\":1,\"userid\":\"abc\",\"b\":2}");
    EXPECT_STREQ(ReadLegacyCloudUserId().c_str(), "abc");
    Write("Vexal/Analytics", "{\"userid\":\"abc");
    EXPECT_STREQ(ReadLegacyCloudUserId().c_str(), "");
    Write("Vexal/Analytics", "");
    EXPECT_STREQ(ReadLegacyCloudUserId().c_str(), "");
}

TEST(DeviceInfoTexts, VersionsLanguagesAndInstallModes)
{
    const struct
    {
        const char* version;
        const char* driver;
        const char* result;
    } versions[] = {
        {"OpenGL ES 3.2 Mesa 22.3.6", "Mesa 22.3.6", "OpenGL ES 3.2"},
        {"Mesa 22 x", "Mesa 22", "Mesa 22 x"},
        {"xMesa", "Mesa", "xMesa"},
        {"OpenGL ES 3.2", "Other", "OpenGL ES 3.2"},
        {"OpenGL ES 3.2", "", "OpenGL ES 3.2"},
    };
    for (const auto& v : versions)
        EXPECT_STREQ(DeviceInfo::VersionWithoutDriver(core::string(v.version), core::string(v.driver)).c_str(), v.result) << v.version;
    EXPECT_STREQ(DeviceInfo::LanguageCode(0).c_str(), "af");
    EXPECT_STREQ(DeviceInfo::LanguageCode(10).c_str(), "en");
    EXPECT_STREQ(DeviceInfo::LanguageCode(41).c_str(), "zh-hans");
    EXPECT_STREQ(DeviceInfo::LanguageCode(42).c_str(), "");
    EXPECT_STREQ(DeviceInfo::InstallModeName(1).c_str(), "store");
    EXPECT_STREQ(DeviceInfo::InstallModeName(5).c_str(), "editor");
    EXPECT_STREQ(DeviceInfo::InstallModeName(0).c_str(), "");
    EXPECT_STREQ(DeviceInfo::InstallModeName(6).c_str(), "");
    EXPECT_STREQ(DeviceInfo::ScreenText(750, 1334).c_str(), "750 x 1334");
    // Without a platform the fixed answers remain.
    EXPECT_STREQ(DeviceInfo::GetProcessorType().c_str(), "UNKNOWN");
    EXPECT_STREQ(DeviceInfo::GetPlatformName().c_str(), "iPhonePlayer");
    EXPECT_EQ(DeviceInfo::GetPlatformNumber(), 8u);
    EXPECT_EQ(DeviceInfo::GetSensorFlags(), 0x86u);
    EXPECT_EQ(DeviceInfo::GetDeviceFlags() & 0xFCFFFFFFu, 0xC0000840u);
}

struct DescribedVRDevice : IVRDeviceShim
{
    bool active = false;
    VRDeviceDescription description;
    bool AllowPauseChange(int32_t, int32_t) override { return true; }
    void SetPaused(bool) override {}
    bool PresentFrame() override { return false; }
    bool LoadsFirstScene() override { return false; }
    void LoadFirstScene() override {}
    bool IsActive() const override { return active; }
    VRDeviceDescription Describe() const override { return description; }
};

// Without a device, or with one not running, every VR value is its fallback.
void ExpectVRFallbacks()
{
    EXPECT_STREQ(DeviceInfo::GetVrDeviceName().c_str(), "");
    EXPECT_STREQ(DeviceInfo::GetVrDeviceModel().c_str(), "");
    EXPECT_EQ(DeviceInfo::GetVrRefreshRate(), 0.0f);
    EXPECT_EQ(DeviceInfo::GetVrPlayAreaDimension(), Vector3f(0, 0, 0));
    EXPECT_EQ(DeviceInfo::GetVrTrackedAreaDimension(), Vector3f(0, 0, 0));
    EXPECT_TRUE(DeviceInfo::GetVrPlayAreaGeometry().empty());
    EXPECT_TRUE(DeviceInfo::GetVrTrackedAreaGeometry().empty());
    EXPECT_EQ(DeviceInfo::GetVrRenderScale(), 0.0f);
    EXPECT_EQ(DeviceInfo::GetVrAspectRatio(), -1.0f);
    EXPECT_EQ(DeviceInfo::GetVrFieldOfView(), 0.0f);
    EXPECT_EQ(DeviceInfo::GetVrUserDeviceIpd(), 0.0f);
    EXPECT_EQ(DeviceInfo::GetVrDeviceMirrorMode(), -1);
    EXPECT_EQ(DeviceInfo::GetStereoRenderingMode(), -1);
}

TEST(DeviceInfoTexts, VRValuesComeFromAnActiveDeviceOnly)
{
    ExpectVRFallbacks();
    DescribedVRDevice device;
    device.description.name = "Visor";
    device.description.model = "V2";
    device.description.refreshRate = 90.0f;
    device.description.playAreaDimension = Vector3f(2, 0, 3);
    device.description.trackedAreaDimension = Vector3f(4, 0, 5);
    device.description.playAreaGeometry = {Vector3f(-1, 0, -1.5f), Vector3f(1, 0, 1.5f)};
    device.description.trackedAreaGeometry = {Vector3f(-2, 0, -2.5f)};
    device.description.renderScale = 1.25f;
    device.description.aspectRatio = 0.0f;
    device.description.fieldOfView = 110.0f;
    device.description.userDeviceIpd = 0.063f;
    device.description.mirrorMode = 2;
    device.description.stereoRenderingMode = 1;
    ScopedSlotInstall<IVRDeviceShim> install(gIVRDevice, &device);
    ExpectVRFallbacks();

    device.active = true;
    EXPECT_STREQ(DeviceInfo::GetVrDeviceName().c_str(), "Visor");
    EXPECT_STREQ(DeviceInfo::GetVrDeviceModel().c_str(), "V2");
    EXPECT_EQ(DeviceInfo::GetVrRefreshRate(), 90.0f);
    EXPECT_EQ(DeviceInfo::GetVrPlayAreaDimension(), Vector3f(2, 0, 3));
    EXPECT_EQ(DeviceInfo::GetVrTrackedAreaDimension(), Vector3f(4, 0, 5));
    ASSERT_EQ(DeviceInfo::GetVrPlayAreaGeometry().size(), 2u);
    EXPECT_EQ(DeviceInfo::GetVrPlayAreaGeometry()[1], Vector3f(1, 0, 1.5f));
    ASSERT_EQ(DeviceInfo::GetVrTrackedAreaGeometry().size(), 1u);
    EXPECT_EQ(DeviceInfo::GetVrRenderScale(), 1.25f);
    EXPECT_EQ(DeviceInfo::GetVrAspectRatio(), 0.0f);
    EXPECT_EQ(DeviceInfo::GetVrFieldOfView(), 110.0f);
    EXPECT_EQ(DeviceInfo::GetVrUserDeviceIpd(), 0.063f);
    EXPECT_EQ(DeviceInfo::GetVrDeviceMirrorMode(), 2);
    EXPECT_EQ(DeviceInfo::GetStereoRenderingMode(), 1);
}

struct SessionEvent
{
    int32_t state;
    uint64_t id, elapsed, count;
    uint32_t reason;
};

class SessionTest : public testing::Test
{
protected:
    static inline double s_Now = 0;
    static inline std::vector<SessionEvent> s_Events;
    static double Clock() { return s_Now; }
    static void Listen(int32_t state, uint64_t id, uint64_t elapsed, uint64_t count, uint32_t reason)
    {
        s_Events.push_back({state, id, elapsed, count, reason});
    }
    void SetUp() override
    {
        s_Now = 1;
        s_Events.clear();
        GlobalCallbacks::Get().analyticsSessionStateChanged.Register(&Listen);
        AnalyticsSessionService::Create();
    }
    void TearDown() override
    {
        AnalyticsSessionService::Destroy();
        GlobalCallbacks::Get().analyticsSessionStateChanged.Unregister(&Listen);
    }
    AnalyticsSessionService& Session() { return *AnalyticsSessionService::Get(); }
    void At(uint64_t milliseconds) { s_Now = milliseconds / 1000.0; }
    void FirstScene() { GlobalCallbacks::Get().sceneObjectsWoken.Invoke(0, nullptr, 2); }

    Prefs prefs;
    ScopedSlotInstall<IPlayerPrefsStore> installedPrefs{gPlayerPrefsStore, &prefs};
    ScopedSlotInstall<TimeSinceStartupFunction> clock{gTimeSinceStartup, &Clock};
};

TEST_F(SessionTest, TheFirstSceneStartsASessionStoredInThePreferences)
{
    prefs.values["vexal.player_sessionid"] = "77";
    prefs.values["vexal.player_session_count"] = "4";
    At(1000);
    GlobalCallbacks::Get().sceneObjectsWoken.Invoke(0, nullptr, 0); // not a start
    EXPECT_EQ(Session().GetState(), kSessionStopped);
    FirstScene();
    EXPECT_EQ(Session().GetState(), kSessionStarted);
    EXPECT_EQ(Session().GetPreviousSessionId(), 77u);
    EXPECT_EQ(Session().GetSessionCount(), 5u);
    EXPECT_NE(Session().GetSessionId(), 0u);
    EXPECT_EQ(Session().GetSessionId() >> 63, 0u);
    EXPECT_EQ(prefs.values["vexal.player_session_count"], "5");
    EXPECT_EQ(prefs.values["vexal.player_sessionid"], std::to_string(Session().GetSessionId()));
    EXPECT_EQ(prefs.syncs, 1);
    ASSERT_EQ(s_Events.size(), 1u);
    EXPECT_EQ(s_Events[0].state, 1);
    EXPECT_EQ(s_Events[0].reason, 5u);
    At(4000);
    EXPECT_EQ(Session().GetElapsedTime(), 3000u);
    // A second start (loading mode 4) begins another session.
    const uint64_t first = Session().GetSessionId();
    GlobalCallbacks::Get().sceneObjectsWoken.Invoke(0, nullptr, 4);
    EXPECT_EQ(Session().GetState(), kSessionStarted);
    EXPECT_EQ(s_Events.size(), 1u); // the same state: nothing changes
    GlobalCallbacks::Get().playerPaused.Invoke(true);
    GlobalCallbacks::Get().sceneObjectsWoken.Invoke(0, nullptr, 4);
    EXPECT_NE(Session().GetSessionId(), first);
    EXPECT_EQ(Session().GetPreviousSessionId(), first);
    EXPECT_EQ(Session().GetSessionCount(), 6u);
}

TEST_F(SessionTest, AResumeAfterThirtyMinutesBeginsANewSession)
{
    for (uint64_t pause : {1800000ull, 1800001ull})
    {
        SCOPED_TRACE(pause);
        At(1000);
        FirstScene();
        At(3000);
        GlobalCallbacks::Get().playerPaused.Invoke(true);
        EXPECT_EQ(Session().GetElapsedTime(), 2000u);
        // A second pause changes nothing: the time is not counted twice.
        At(5000);
        GlobalCallbacks::Get().playerPaused.Invoke(true);
        EXPECT_EQ(Session().GetElapsedTime(), 2000u);
        const uint64_t id = Session().GetSessionId();
        const uint64_t count = Session().GetSessionCount();
        At(3000 + pause);
        GlobalCallbacks::Get().playerPaused.Invoke(false);
        EXPECT_EQ(Session().GetState(), kSessionResumed);
        const bool renewed = pause > 1800000;
        EXPECT_EQ(Session().GetSessionId() != id, renewed);
        EXPECT_EQ(Session().GetSessionCount(), count + (renewed ? 1 : 0));
        EXPECT_EQ(Session().GetElapsedTime(), renewed ? 0u : 2000u);
        GlobalCallbacks::Get().playerQuit.Invoke();
        EXPECT_EQ(Session().GetState(), kSessionStopped);
    }
}

TEST_F(SessionTest, WhileStoppedOnlyAQuitIsAnnouncedAndOnlyToNativeListeners)
{
    GlobalCallbacks::Get().playerPaused.Invoke(true);
    GlobalCallbacks::Get().playerPaused.Invoke(false);
    EXPECT_TRUE(s_Events.empty());
    GlobalCallbacks::Get().playerQuit.Invoke();
    ASSERT_EQ(s_Events.size(), 1u);
    EXPECT_EQ(s_Events[0].state, 0);
    EXPECT_EQ(s_Events[0].reason, 2u);
    GlobalCallbacks::Get().exitPlayMode.Invoke();
    EXPECT_EQ(s_Events.size(), 1u);
    // Without a stored count the in-memory one goes on.
    FirstScene();
    prefs.values.erase("vexal.player_session_count");
    GlobalCallbacks::Get().exitPlayMode.Invoke();
    FirstScene();
    EXPECT_EQ(Session().GetSessionCount(), 2u);
    EXPECT_EQ(s_Events.back().reason, 5u);
    EXPECT_EQ(s_Events[s_Events.size() - 2].reason, 3u);
}

TEST_F(SessionTest, TheCloudUserIdIsStoredFoundOrMade)
{
    prefs.values["vexal.cloud_userid"] = "00000000000000000000000000000000";
    const std::string made = Session().GetCloudUserId().c_str();
    EXPECT_EQ(made.size(), 32u);
    EXPECT_NE(made, "00000000000000000000000000000000");
    EXPECT_EQ(prefs.values["vexal.cloud_userid"], made);
    EXPECT_EQ(prefs.syncs, 1);
    AnalyticsSessionService other;
    EXPECT_EQ(other.GetCloudUserId().c_str(), made);

    // A preference wipe keeps the ids.
    prefs.values["vexal.player_sessionid"] = "9";
    GetPreferenceWipeCallbacks().Invoke(false);
    prefs.values.clear();
    GetPreferenceWipeCallbacks().Invoke(true);
    EXPECT_EQ(prefs.values["vexal.cloud_userid"], made);
    EXPECT_EQ(prefs.values["vexal.player_sessionid"], "9");
    EXPECT_EQ(prefs.values.count("vexal.player_session_count"), 0u);
}
} // namespace
