#include "Runtime/Input/TimeManager.h"
#include <chrono>
#include <cmath>
#include <cstdio>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
double SystemTimeSinceStartup()
{
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void SetInverseDeltaTime(TimeHolder& holder, float delta) { holder.inverseDeltaTime = delta > 0.00001f ? 1.0f / delta : 1.0f; }
}

Slot<TimeSinceStartupFunction> gTimeSinceStartup("TimeSinceStartup", SlotUse::kOptional);

double GetTimeSinceStartup()
{
    TimeSinceStartupFunction* clock = gTimeSinceStartup.Get();
    return clock ? clock() : SystemTimeSinceStartup();
}

CallbackArray& GetTimeResetCallbacks()
{
    static CallbackArray callbacks;
    return callbacks;
}

VX_IMPLEMENT_OBJECT(TimeManager, TimeManager, kTypeFlagsNone);

TimeManager& GetTimeManager() { return static_cast<TimeManager&>(GetGlobalManager(kTimeManagerSlot)); }
TimeManager* GetTimeManagerPtr() { return static_cast<TimeManager*>(GetGlobalManagerPtr(kTimeManagerSlot)); }

TimeManager::TimeManager(MemLabelId label, CreationMode mode) : GlobalGameManager(label, mode)
{
    m_FixedTime.deltaTime = 0.02f;
    ResetTime(IsWorldPlaying());
}

void TimeManager::ResetToDefaults()
{
    m_FixedTime.deltaTime = 0.02f;
    m_TimeScale = 1.0f;
    m_MaximumTimestep = 1.0f / 3.0f;
    m_MaximumParticleTimestep = 0.03f;
}

void TimeManager::CheckConsistency()
{
    float& step = m_FixedTime.deltaTime;
    step = step < 0.0001f ? 0.0001f : (step > 10.0f ? 10.0f : step);
    if (m_MaximumTimestep < step)
        m_MaximumTimestep = step;
    if (m_MaximumParticleTimestep < step)
        m_MaximumParticleTimestep = step;
}

void TimeManager::InitAfterLoad(int32_t)
{
    m_FixedTime.smoothDeltaTime = m_FixedTime.deltaTime;
    m_FixedTime.inverseDeltaTime = 1.0f / m_FixedTime.deltaTime;
}

void TimeManager::ResetTime(bool worldPlaying)
{
    m_DynamicTime.time = m_DynamicTime.unscaledTime = 0;
    if (worldPlaying)
    {
        m_DynamicTime.deltaTime = m_DynamicTime.unscaledDeltaTime = 0.02f;
        m_DynamicTime.inverseDeltaTime = 50.0f;
    }
    else
    {
        m_DynamicTime.deltaTime = 0;
        m_DynamicTime.inverseDeltaTime = 0;
    }
    m_DynamicTime.smoothDeltaTime = m_DynamicTime.smoothingWeight = 0;

    m_FixedTime.time = m_FixedTime.unscaledTime = 0;
    m_FixedTime.unscaledDeltaTime = m_FixedTime.deltaTime;
    m_FixedTime.inverseDeltaTime = 1.0f / m_FixedTime.deltaTime;

    m_ActiveTime = m_DynamicTime;
    m_SkipNextUpdate = m_FirstFrame = m_FirstFixedStep = true;
    m_FrameCount = 0;
    m_ZeroTime = m_StartupTime = GetTimeSinceStartup();
    m_LevelLoadOffset = 0;
    GetTimeResetCallbacks().Invoke();
}

void TimeManager::Update()
{
    ++m_FrameCount;
    const double now = GetTimeSinceStartup();
    m_DynamicTime.unscaledDeltaTime = float((now - m_StartupTime) - m_DynamicTime.unscaledTime);
    m_DynamicTime.unscaledTime = now - m_StartupTime;
    if (m_SkipNextUpdate)
    {
        m_SkipNextUpdate = false;
        return;
    }

    const double old = m_DynamicTime.time;
    double next;
    if (m_FirstFrame)
        next = old + double(0.02f * m_TimeScale);
    else
    {
        const double elapsed = (now - m_ZeroTime) - old;
        if (elapsed > m_MaximumTimestep)
            next = old + double(m_MaximumTimestep * m_TimeScale);
        else if (elapsed < 0.00001)
            next = old + double(0.00001f * m_TimeScale);
        else if (std::fabs(m_TimeScale - 1.0f) <= 0.000001f)
            next = now - m_ZeroTime;
        else
            next = old + double(float(elapsed) * m_TimeScale);
    }

    const float delta = float(next - old);
    SetInverseDeltaTime(m_DynamicTime, delta);
    const float weight = m_DynamicTime.smoothingWeight * 0.8f + 0.2f;
    m_DynamicTime.smoothingWeight = weight;
    const float k = 0.2f / weight;
    m_DynamicTime.smoothDeltaTime = delta * k + m_DynamicTime.smoothDeltaTime * (1.0f - k);
    m_DynamicTime.time = next;
    m_DynamicTime.deltaTime = delta;
    m_ActiveTime = m_DynamicTime;
    m_ZeroTime = now - next;
    if (m_FirstFrame)
    {
        m_FirstFrame = false;
        m_DynamicTime.smoothingWeight = 0;
    }
}

bool TimeManager::StepFixedTime()
{
    const double next = m_FixedTime.time + double(m_FixedTime.deltaTime);
    if (next <= m_DynamicTime.time)
    {
        if (!m_FirstFixedStep)
            m_FixedTime.time = next;
    }
    else if (!m_FirstFixedStep)
    {
        m_ActiveTime = m_DynamicTime;
        return false;
    }

    if (m_TimeScale != 0.0f)
    {
        const double real = m_DynamicTime.unscaledTime + (m_FixedTime.time - m_DynamicTime.time) / double(m_TimeScale);
        m_FixedTime.unscaledDeltaTime = float(real - m_FixedTime.unscaledTime);
        m_FixedTime.unscaledTime = real;
    }
    m_ActiveTime = m_FixedTime;
    m_FirstFixedStep = false;
    return true;
}

bool TimeManager::IsFixedStepDue() const
{
    return m_FixedTime.time + double(m_FixedTime.deltaTime) <= m_DynamicTime.time || m_FirstFixedStep;
}

void TimeManager::NotifySceneLoaded()
{
    m_LevelLoadOffset = -m_DynamicTime.time;
    m_SkipNextUpdate = true;
    m_FirstFrame = true;
}

void TimeManager::SetTimeScale(float scale)
{
    if (scale < 0.0f)
    {
        char text[128];
        std::snprintf(text, sizeof(text), "Time.timeScale is out of range. The value cannot be less than %.1f", 0.0);
        ErrorStringObject(text, GetInstanceID());
        return;
    }
    m_TimeScale = scale;
}

double TimeManager::GetRealtimeSinceStartup() const { return GetTimeSinceStartup() - m_StartupTime; }

// ---- serialized form ----

template <class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedTime.deltaTime, "Fixed Timestep");
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep");
    TRANSFER(m_TimeScale);
    transfer.Transfer(m_MaximumParticleTimestep, "Maximum Particle Timestep");
}
IMPLEMENT_OBJECT_SERIALIZE(TimeManager)
