#pragma once
// A time manager for a test on a clock that stands still at 0: installed as the global time
// manager for the scope, then removed and deleted, and the clock given back.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Utilities/Slot.h"

class ScopedTestTimeManager
{
public:
    ScopedTestTimeManager() : m_Clock(gTimeSinceStartup, &Zero), m_Time(CreateObjectFromCode<TimeManager>())
    {
        SetGlobalManager(kTimeManagerSlot, m_Time);
    }
    ~ScopedTestTimeManager()
    {
        SetGlobalManager(kTimeManagerSlot, nullptr);
        DeleteObjectInternal(m_Time);
    }
    ScopedTestTimeManager(const ScopedTestTimeManager&) = delete;
    ScopedTestTimeManager& operator=(const ScopedTestTimeManager&) = delete;

    TimeManager* Get() const { return m_Time; }

private:
    static double Zero() { return 0; }
    ScopedSlotInstall<TimeSinceStartupFunction> m_Clock;
    TimeManager* m_Time;
};
