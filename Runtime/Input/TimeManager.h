#pragma once
// The global manager of engine time: the per-frame and fixed-step time lines, the one
// that everybody currently reads, time scale, real time, smoothing and frame count.
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/Slot.h"

struct TimeHolder
{
    double time = 0;
    double unscaledTime = 0;
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float smoothDeltaTime = 0;
    float smoothingWeight = 0;
    float inverseDeltaTime = 0;
};

// Seconds since the first call, never running backwards. Tests install their own.
typedef double TimeSinceStartupFunction();
double GetTimeSinceStartup();
extern Slot<TimeSinceStartupFunction> gTimeSinceStartup; // empty: the system clock

// Called at every time reset.
CallbackArray& GetTimeResetCallbacks();

class TimeManager : public GlobalGameManager
{
    VX_DECLARE_OBJECT(TimeManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    TimeManager(MemLabelId label, CreationMode mode);

    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;

    virtual void Update();
    bool StepFixedTime();
    bool IsFixedStepDue() const;
    void ResetTime(bool worldPlaying);
    void NotifySceneLoaded();
    void NotifyPauseChanged() { m_FirstFrame = true; }

    void SetTimeScale(float scale);
    float GetTimeScale() const { return m_TimeScale; }
    void SetFixedDeltaTime(float step) { m_FixedTime.deltaTime = step; }
    float GetFixedDeltaTime() const { return m_FixedTime.deltaTime; }
    void SetMaximumDeltaTime(float value) { m_MaximumTimestep = value; }
    float GetMaximumDeltaTime() const { return m_MaximumTimestep; }
    void SetMaximumParticleDeltaTime(float value) { m_MaximumParticleTimestep = value; }
    float GetMaximumParticleDeltaTime() const { return m_MaximumParticleTimestep; }

    double GetRealtimeSinceStartup() const;
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.time + m_LevelLoadOffset; }
    int32_t GetFrameCount() const { return m_FrameCount; }

    const TimeHolder& GetActiveTime() const { return m_ActiveTime; }
    const TimeHolder& GetDynamicTime() const { return m_DynamicTime; }
    const TimeHolder& GetFixedTime() const { return m_FixedTime; }
    double GetCurTime() const { return m_ActiveTime.time; }
    float GetDeltaTime() const { return m_ActiveTime.deltaTime; }

private:
    TimeHolder m_FixedTime; // deltaTime is "Fixed Timestep"
    TimeHolder m_DynamicTime;
    TimeHolder m_ActiveTime;
    bool m_SkipNextUpdate = false;
    bool m_FirstFrame = false;
    bool m_FirstFixedStep = false;
    int32_t m_FrameCount = 0;
    double m_ZeroTime = 0;
    double m_StartupTime = 0;
    double m_LevelLoadOffset = 0;
    float m_TimeScale = 1.0f;                // "m_TimeScale"
    float m_MaximumTimestep = 1.0f / 3.0f;   // "Maximum Allowed Timestep"
    float m_MaximumParticleTimestep = 0.03f; // "Maximum Particle Timestep"
};

TimeManager& GetTimeManager();
TimeManager* GetTimeManagerPtr();
