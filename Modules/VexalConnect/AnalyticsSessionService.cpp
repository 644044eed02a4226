#include "Modules/VexalConnect/AnalyticsSessionService.h"
#include <cstdlib>
#include <cstring>
#include "Modules/VexalConnect/VexalConnectSettings.h"
#include "Runtime/Math/Random.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Export/IPlayerPrefsStore.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char kSessionIdKey[] = "vexal.player_sessionid";
const char kSessionCountKey[] = "vexal.player_session_count";
const char kCloudUserIdKey[] = "vexal.cloud_userid";
const char kZeroUserId[] = "00000000000000000000000000000000";

AnalyticsSessionService* s_Instance = nullptr;

core::string ReadPref(const char* key)
{
    core::string value;
    IPlayerPrefsStore* prefs = gPlayerPrefsStore.Get();
    if (!prefs || !prefs->GetString(core::string(key), value))
        return core::string();
    return value;
}

uint64_t ReadPrefNumber(const char* key, uint64_t fallback)
{
    IPlayerPrefsStore* prefs = gPlayerPrefsStore.Get();
    core::string value;
    if (!prefs || !prefs->GetString(core::string(key), value))
        return fallback;
    return std::strtoull(value.c_str(), nullptr, 10);
}

void WritePref(const char* key, const core::string& value)
{
    if (IPlayerPrefsStore* prefs = gPlayerPrefsStore.Get())
        prefs->SetString(core::string(key), value);
}

void WritePrefNumber(const char* key, uint64_t value) { WritePref(key, Format("%llu", (unsigned long long)value)); }

void SyncPrefs()
{
    if (IPlayerPrefsStore* prefs = gPlayerPrefsStore.Get())
        prefs->Sync();
}

// Under a fixed seed the run must replay exactly, saved preferences included: the GUID comes
// from a generator seeded from it, drawn on so each new session still gets its own.
void FixedSeedGUID(uint8_t out[16])
{
    static Rand generator = [] {
        Rand seeded;
        FillRandomState128(&seeded);
        return seeded;
    }();
    for (int word = 0; word < 4; ++word)
    {
        const uint32_t bits = generator.GetUInt();
        std::memcpy(out + 4 * word, &bits, sizeof(bits));
    }
    MarkRandomGUID(out);
}

uint64_t NewSessionId()
{
    uint8_t guid[16];
    if (&GetStartUpRandomSeedSources() == &GetFixedRandomSeedSources())
        FixedSeedGUID(guid);
    else
        GenerateGUID(guid);
    return CityHash64(guid, sizeof(guid)) & ~(1ull << 63);
}

core::string NewUserId()
{
    uint8_t guid[16];
    GenerateGUID(guid);
    char hex[33];
    BytesToHex(guid, sizeof(guid), hex);
    hex[32] = 0;
    return core::string(hex);
}

AnalyticsSessionService& Of(const void* user) { return *static_cast<AnalyticsSessionService*>(const_cast<void*>(user)); }

void OnPlayerPaused(const void* user, bool paused)
{
    if (paused)
        Of(user).SetState(kSessionPaused, kSessionReasonPaused);
    else
        Of(user).SetState(kSessionResumed, kSessionReasonResumed);
}
void OnPlayerQuit(const void* user) { Of(user).SetState(kSessionStopped, kSessionReasonQuitting); }
void OnPlayModeLeft(const void* user) { Of(user).SetState(kSessionStopped, kSessionReasonPlayModeLeft); }
void OnDomainUnload(const void* user) { Of(user).SetState(kSessionStopped, kSessionReasonDomainUnload); }
void OnSceneLoaded(const void* user, int32_t, PostLoadQueue*, int32_t mode)
{
    if (mode == 2 || mode == 4)
        Of(user).SetState(kSessionStarted, kSessionReasonFirstScene);
}

// What a preference wipe must not lose, held across it.
core::string s_WipedUserId;
uint64_t s_WipedSessionId = 0;
uint64_t s_WipedSessionCount = 0;
void OnPreferenceWipe(const void*, bool after)
{
    if (!after)
    {
        s_WipedUserId = ReadPref(kCloudUserIdKey);
        s_WipedSessionId = ReadPrefNumber(kSessionIdKey, 0);
        s_WipedSessionCount = ReadPrefNumber(kSessionCountKey, 0);
        return;
    }
    if (!s_WipedUserId.empty())
        WritePref(kCloudUserIdKey, s_WipedUserId);
    if (s_WipedSessionId != 0)
        WritePrefNumber(kSessionIdKey, s_WipedSessionId);
    if (s_WipedSessionCount != 0)
        WritePrefNumber(kSessionCountKey, s_WipedSessionCount);
}

void NotifyScripts(int32_t state, uint64_t sessionId, uint64_t elapsed, bool newSession)
{
    ScriptingClassPtr klass = FindScriptingClass("VexalEngine.VexalAnalyticsModule.dll", "VexalEngine.Analytics", "AnalyticsSessionInfo");
    ScriptingMethodPtr method = klass ? GetScriptingMethodByName(klass, "CallSessionStateChanged", 4) : nullptr;
    if (!method)
        return;
    int32_t managedState = state;
    int64_t managedId = (int64_t)sessionId;
    int64_t managedElapsed = (int64_t)elapsed;
    uint8_t managedNew = newSession ? 1 : 0; // a managed bool is one byte
    void* arguments[] = {&managedState, &managedId, &managedElapsed, &managedNew};
    ScriptingExceptionPtr exception = nullptr;
    ScriptingMethodInvoke(method, nullptr, arguments, &exception);
}
} // namespace

uint64_t SessionClockMilliseconds() { return (uint64_t)(GetTimeSinceStartup() * 1000.0); }

CallbackArray1<bool>& GetPreferenceWipeCallbacks()
{
    static CallbackArray1<bool>* callbacks = new CallbackArray1<bool>();
    return *callbacks;
}

AnalyticsSessionService::~AnalyticsSessionService() { UnregisterCallbacks(); }

void AnalyticsSessionService::Create()
{
    if (s_Instance)
        return;
    s_Instance = new AnalyticsSessionService();
    s_Instance->RegisterCallbacks();
}

void AnalyticsSessionService::Destroy()
{
    if (!s_Instance)
        return;
    s_Instance->UnregisterCallbacks();
    delete s_Instance;
    s_Instance = nullptr;
}

AnalyticsSessionService* AnalyticsSessionService::Get() { return s_Instance; }

void AnalyticsSessionService::RegisterCallbacks()
{
    if (m_Registered)
        return;
    m_Registered = true;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.playerPaused.Register(&OnPlayerPaused, this);
    callbacks.playerQuit.Register(&OnPlayerQuit, this);
    callbacks.exitPlayMode.Register(&OnPlayModeLeft, this);
    if (CallbackArray* domainUnload = GetBeforeDomainUnloadCallbacks())
        domainUnload->Register(&OnDomainUnload, this);
    callbacks.sceneObjectsWoken.Register(&OnSceneLoaded, this);
    GetPreferenceWipeCallbacks().Register(&OnPreferenceWipe, this);
}

void AnalyticsSessionService::UnregisterCallbacks()
{
    if (!m_Registered)
        return;
    m_Registered = false;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.playerPaused.Unregister(&OnPlayerPaused, this);
    callbacks.playerQuit.Unregister(&OnPlayerQuit, this);
    callbacks.exitPlayMode.Unregister(&OnPlayModeLeft, this);
    if (CallbackArray* domainUnload = GetBeforeDomainUnloadCallbacks())
        domainUnload->Unregister(&OnDomainUnload, this);
    callbacks.sceneObjectsWoken.Unregister(&OnSceneLoaded, this);
    GetPreferenceWipeCallbacks().Unregister(&OnPreferenceWipe, this);
}

uint64_t AnalyticsSessionService::GetElapsedTime() const
{
    if ((m_State == kSessionStarted || m_State == kSessionResumed) && m_ResumeTime != 0)
        return m_Elapsed + (SessionClockMilliseconds() - m_ResumeTime);
    return m_Elapsed;
}

void AnalyticsSessionService::SetState(int32_t state, uint32_t reason)
{
    if (state == m_State)
    {
        // A quit while stopped still tells the native listeners, not scripts.
        if (state == kSessionStopped && reason == kSessionReasonQuitting)
            GlobalCallbacks::Get().analyticsSessionStateChanged.Invoke(kSessionStopped, m_SessionId, m_Elapsed, m_SessionCount, reason);
        return;
    }
    if (m_State == kSessionStopped && state != kSessionStarted)
        return;
    const uint64_t now = SessionClockMilliseconds();
    m_State = state;
    bool newSession = false;
    if (state == kSessionStarted || state == kSessionResumed)
    {
        m_ResumeTime = now;
        if (now - m_PauseTime > kSessionResumeTimeoutMs || state == kSessionStarted || m_SessionId == 0)
        {
            m_Elapsed = 0;
            m_SessionId = NewSessionId();
            m_PreviousSessionId = ReadPrefNumber(kSessionIdKey, 0);
            m_SessionCount = ReadPrefNumber(kSessionCountKey, m_SessionCount) + 1;
            WritePrefNumber(kSessionCountKey, m_SessionCount);
            WritePrefNumber(kSessionIdKey, m_SessionId);
            SyncPrefs();
            newSession = true;
        }
    }
    else
    {
        if (m_ResumeTime != 0)
            m_Elapsed += now - m_ResumeTime;
        m_PauseTime = now;
    }
    GlobalCallbacks::Get().analyticsSessionStateChanged.Invoke(m_State, m_SessionId, m_Elapsed, m_SessionCount, reason);
    NotifyScripts(m_State, m_SessionId, m_Elapsed, newSession);
}

core::string AnalyticsSessionService::GetCloudUserId()
{
    if (!m_CloudUserId.empty())
        return m_CloudUserId;
    m_CloudUserId = ReadPref(kCloudUserIdKey);
    if (!m_CloudUserId.empty() && m_CloudUserId != kZeroUserId)
        return m_CloudUserId;
    const core::string legacy = ReadLegacyCloudUserId();
    if (!legacy.empty())
    {
        m_CloudUserId = legacy;
        WritePref(kCloudUserIdKey, m_CloudUserId);
        return m_CloudUserId;
    }
    m_CloudUserId = NewUserId();
    WritePref(kCloudUserIdKey, m_CloudUserId);
    SyncPrefs();
    return m_CloudUserId;
}
