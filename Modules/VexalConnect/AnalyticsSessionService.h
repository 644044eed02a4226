#pragma once
// The player's analytics session: follows the life cycle (first scene, pause, resume,
// quit), decides when a resume begins a new session, keeps the ids and counts in the
// preferences and announces every change to native listeners and to scripts.
#include <cstdint>
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/CoreString.h"

enum AnalyticsSessionState : int32_t
{
    kSessionStopped = 0,
    kSessionStarted = 1,
    kSessionPaused = 2,
    kSessionResumed = 3,
};

enum AnalyticsSessionChangeReason : uint32_t
{
    kSessionReasonPaused = 0,
    kSessionReasonResumed = 1,
    kSessionReasonQuitting = 2,
    kSessionReasonPlayModeLeft = 3,
    kSessionReasonDomainUnload = 4,
    kSessionReasonFirstScene = 5,
};

// A resume after a pause longer than this begins a new session.
constexpr uint64_t kSessionResumeTimeoutMs = 1800000;

class AnalyticsSessionService
{
public:
    AnalyticsSessionService() = default;
    ~AnalyticsSessionService();

    static void Create();
    static void Destroy();
    static AnalyticsSessionService* Get();

    uint64_t GetSessionId() const { return m_SessionId; }
    uint64_t GetPreviousSessionId() const { return m_PreviousSessionId; }
    uint64_t GetSessionCount() const { return m_SessionCount; }
    int32_t GetState() const { return m_State; }
    uint64_t GetElapsedTime() const;
    core::string GetCloudUserId();

    void SetState(int32_t state, uint32_t reason);

    void RegisterCallbacks();
    void UnregisterCallbacks();

private:
    bool m_Registered = false;
    int32_t m_State = kSessionStopped;
    uint64_t m_SessionId = 0;
    uint64_t m_PreviousSessionId = 0;
    uint64_t m_SessionCount = 0;
    uint64_t m_Elapsed = 0;
    uint64_t m_ResumeTime = 0;
    uint64_t m_PauseTime = 0;
    core::string m_CloudUserId{kMemString};
};

// Called with false before the preference store is cleared and with true after it.
CallbackArray1<bool>& GetPreferenceWipeCallbacks();

// Milliseconds since engine start, as the session measures time.
uint64_t SessionClockMilliseconds();
