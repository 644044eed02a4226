#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/ApplicationBindings.h"
#include "Tests/Fixtures/BindingsTestAssembly.h"
#include "Tests/Fixtures/BindingsTestSupport.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogHooks.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Tests/Fixtures/NullServices.h"

namespace
{
std::string Text(ScriptingStringPtr s) { return s ? std::string(ScriptingStringToCoreString(s).c_str()) : std::string("<null>"); }
ScriptingStringPtr Managed(const char* text) { return ScriptingStringFromUTF8(text); }

struct Record
{
    std::string message, file;
    int32_t line, mode, instanceID;
};
std::vector<Record>* s_Records = nullptr;
void Listen(const LogEntry& e, LogType, bool)
{
    if (s_Records)
        s_Records->push_back(Record{e.message, e.file ? e.file : "", e.line, e.mode, e.instanceID});
}
struct RecordScope
{
    std::vector<Record> records;
    RecordScope()
    {
        s_Records = &records;
        GetLogListeners().Register(&Listen);
    }
    ~RecordScope()
    {
        GetLogListeners().Unregister(&Listen);
        s_Records = nullptr;
    }
};

TEST(ApplicationBindings, ScriptLogTypesMapToEngineModes)
{
    GetBindingsTestMonoManager();
    GameObject* go = CreateObjectFromCode<GameObject>();
    ScriptingObjectPtr context = Scripting::ConnectScriptingWrapperToObject(vexrt::New<fakeengine::EngineGameObject>(), go);

    const struct
    {
        int32_t level;
        int32_t mode;
    } cases[] = {{0, 0x4100}, {1, 0x204000}, {2, 0x4200}, {3, 0x4400}, {4, 0x24000}, {7, 0x204000}, {-1, 0x204000}};
    for (const auto& c : cases)
    {
        RecordScope scope;
        DebugLogHandlerBindings::Internal_Log(c.level, Managed("hello"), context);
        ASSERT_EQ(scope.records.size(), 1u) << c.level;
        EXPECT_EQ(scope.records[0].mode, c.mode) << c.level;
        EXPECT_EQ(scope.records[0].message, "hello");
        EXPECT_EQ(scope.records[0].file, "./Runtime/Export/Debug.bindings");
        EXPECT_EQ(scope.records[0].line, 45);
        EXPECT_EQ(scope.records[0].instanceID, go->GetInstanceID());
    }

    // Off the main thread the context object is not looked at.
    RecordScope scope;
    std::thread worker([&] {
        vexrt::ThreadAttachScope attach;
        DebugLogHandlerBindings::Internal_Log(3, Managed("from a worker"), context);
    });
    worker.join();
    ASSERT_EQ(scope.records.size(), 1u);
    EXPECT_EQ(scope.records[0].instanceID, 0);
    DestroyObjectHighLevel(go);
}

std::map<std::string, std::string> s_Strings;
std::map<std::string, int> s_Others; // values of other kinds
int s_Syncs = 0;

TEST(ApplicationBindings, PreferencesThroughTheShellStore)
{
    GetBindingsTestMonoManager();
    s_Strings.clear();
    s_Others.clear();
    s_Syncs = 0;
    // Without the shell's store nothing is kept, yet setting still answers true.
    EXPECT_EQ(PlayerPrefsBindings::TrySetSetString(Managed("a"), Managed("b")), 1);
    EXPECT_EQ(Text(PlayerPrefsBindings::GetString(Managed("a"), Managed("none"))), "none");

    struct RecordingStore : NullPlayerPrefsStore
    {
        bool SetString(const core::string& key, const core::string& value) override
        {
            s_Strings[key.c_str()] = value.c_str();
            return true;
        }
        bool GetString(const core::string& key, core::string& value) override
        {
            auto it = s_Strings.find(key.c_str());
            if (it == s_Strings.end())
                return false;
            value = it->second.c_str();
            return true;
        }
        bool HasKey(const core::string& key) override { return s_Strings.count(key.c_str()) + s_Others.count(key.c_str()) > 0; }
        void Sync() override { s_Syncs++; }
    } store;
    ScopedSlotInstall<IPlayerPrefsStore> installed(gPlayerPrefsStore, &store);

    EXPECT_EQ(PlayerPrefsBindings::TrySetSetString(Managed("player@name"), Managed("Ada")), 1);
    EXPECT_EQ(Text(PlayerPrefsBindings::GetString(Managed("player_name"), Managed("x"))), "Ada"); // "@" and "_" name one entry
    EXPECT_EQ(PlayerPrefsBindings::HasKey(Managed("player@name")), 1);
    s_Others["score"] = 12;
    EXPECT_EQ(PlayerPrefsBindings::HasKey(Managed("score")), 1);
    EXPECT_EQ(Text(PlayerPrefsBindings::GetString(Managed("score"), Managed("fallback"))), "fallback"); // not a string
    EXPECT_EQ(Text(PlayerPrefsBindings::GetString(Managed("score"), nullptr)), "");
    // A null key or value arrives as "".
    PlayerPrefsBindings::TrySetSetString(nullptr, nullptr);
    EXPECT_EQ(s_Strings.count(""), 1u);
    PlayerPrefsBindings::Save();
    EXPECT_EQ(s_Syncs, 1);

    static void* s_Destroyed = nullptr;
    s_Destroyed = nullptr;
    ScopedSlotInstall<void(void*)> destroyer(gDestroyRemoteSettings, [](void* record) { s_Destroyed = record; });
    RemoteConfigSettingsBindings::Internal_Destroy(nullptr); // null is ignored
    EXPECT_EQ(s_Destroyed, nullptr);
    RemoteConfigSettingsBindings::Internal_Destroy(&s_Syncs);
    EXPECT_EQ(s_Destroyed, &s_Syncs);
}

TEST(ApplicationBindings, ApplicationAndTimeValues)
{
    GetBindingsTestMonoManager();
    EXPECT_EQ(ApplicationBindings::get_isPlaying(), 1);
    EXPECT_EQ(ApplicationBindings::get_platform(), 8);
    EXPECT_EQ(ApplicationBindings::get_systemLanguage(), 42); // no shell: no language reported
    EXPECT_EQ(Text(ApplicationBindings::get_persistentDataPath()), "");
    EXPECT_EQ(PlayerConnectionInternalBindings::IsConnected(), 0);
    PlayerConnectionInternalBindings::SendMessage(Managed("id"), nullptr, 3);
    EXPECT_EQ(PlayerConnectionInternalBindings::IsConnected(), 0);

    bool ownInput = GetInputManagerPtr() == nullptr;
    if (ownInput)
        SetGlobalManager(kInputManagerSlot, CreateObjectFromCode<InputManager>());
    ApplicationBindings::Quit(3);
    EXPECT_TRUE(GetInputManager().GetQuitRequested());
    EXPECT_TRUE(GetInputManager().GetExitRequested());
    GetInputManager().SetQuitRequested(false);
    GetInputManager().SetExitRequested(false);

    bool ownTime = GetGlobalManagerPtr(kTimeManagerSlot) == nullptr;
    if (ownTime)
        SetGlobalManager(kTimeManagerSlot, CreateObjectFromCode<TimeManager>());
    TimeBindings::set_timeScale(0.5f);
    EXPECT_EQ(TimeBindings::get_timeScale(), 0.5f);
    {
        CapturedBindingLog log;
        TimeBindings::set_timeScale(-1.0f);
        EXPECT_EQ(TimeBindings::get_timeScale(), 0.5f);
        EXPECT_EQ(log.Count("Time.timeScale is out of range"), 1);
    }
    TimeBindings::set_timeScale(1.0f);
    EXPECT_EQ(TimeBindings::get_maximumDeltaTime(), GetTimeManager().GetMaximumDeltaTime());
    if (ownTime)
        SetGlobalManager(kTimeManagerSlot, nullptr);
    if (ownInput)
        SetGlobalManager(kInputManagerSlot, nullptr);
}

TEST(ApplicationBindings, JsonRefusalsAreRaised)
{
    GetBindingsTestMonoManager();
    vexrt::Exception* e = RaisedBy([] { JsonUtilityBindings::ToJsonInternal(nullptr, 0); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentNullException");
    EXPECT_EQ(ExceptionParamName(e), "obj");

    auto type = reinterpret_cast<ScriptingObjectPtr>(vexrt::TypeObjectOf(vexrt::ClassOf<bindingtests::Vector3>()));
    e = RaisedBy([&] { JsonUtilityBindings::FromJsonInternal(Managed("{ not json"), nullptr, type); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentException");
    EXPECT_FALSE(ExceptionMessage(e).empty());
}
} // namespace
