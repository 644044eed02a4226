#include "Runtime/Application/PlayerLoop.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace
{
typedef dynamic_array<NativePlayerLoopSystem> PlayerLoopArray;

struct PlayerLoopStorage
{
    PlayerLoopArray defaultLoop{kMemDynamicArray};
    PlayerLoopArray replacements[2] = {PlayerLoopArray(kMemDynamicArray), PlayerLoopArray(kMemDynamicArray)};
    uint32_t swapIndex = 0; // the replacement array the next swap frees
    NativePlayerLoopSystem* current = nullptr;
    NativePlayerLoopSystem* pending = nullptr;
    bool running = false;
    bool worldPlayingThisFrame = false;
};

PlayerLoopStorage s_Loop;

void ReleaseRecords(PlayerLoopArray& records)
{
    IScriptingObjectBridge* bridge = GetIScriptingObjectBridge();
    for (NativePlayerLoopSystem& record : records)
    {
        record.name.clear();
        if (bridge != nullptr && record.delegateHandle.HasHandle())
            bridge->ReleaseAndClear(record.delegateHandle);
    }
    records.clear_dealloc();
}

bool OwnsRecord(const PlayerLoopArray& records, const NativePlayerLoopSystem* record)
{
    return record != nullptr && !records.empty() && record >= records.begin() && record < records.end();
}

bool StepFixedTimeCondition()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr && time->StepFixedTime();
}

void InvokeDelegate(const NativePlayerLoopSystem& record)
{
    PlayerLoopDelegateInvoker* invoke = GetPlayerLoopDelegateInvoker();
    if (invoke == nullptr)
        return;
    ScriptingObjectPtr target = nullptr;
    const ScriptingGCHandle& handle = record.delegateHandle;
    if (handle.weakness == kPlayerLoopDelegateHeldDirectly)
        target = handle.object;
    else if (handle.HasHandle())
    {
        IScriptingObjectBridge* bridge = GetIScriptingObjectBridge();
        target = bridge != nullptr ? bridge->GetTarget(handle.handle) : nullptr;
    }
    invoke(target, record.delegateMethod);
}

// Clears the guard however the frame is left.
struct RunningScope
{
    RunningScope() { s_Loop.running = true; }
    ~RunningScope() { s_Loop.running = false; }
};

// Every subtree must end inside its parent's and the array's.
bool IsLoopShapeValid(const NativePlayerLoopSystem* records, size_t count)
{
    if (count == 0 || records[0].descendantCount != count - 1)
        return false; // the root holds every other record
    size_t ends[64];  // deeper loops than this are refused

    size_t depth = 0;
    ends[depth++] = count;
    for (size_t i = 0; i < count; ++i)
    {
        while (depth > 0 && i >= ends[depth - 1])
            --depth;
        const uint64_t descendants = records[i].descendantCount;
        if (descendants >= ends[depth - 1] - i)
            return false;
        if (descendants > 0)
        {
            if (depth == sizeof(ends) / sizeof(ends[0]))
                return false;
            ends[depth++] = i + 1 + size_t(descendants);
        }
    }
    return true;
}
}

void PlayerLoopRun(NativePlayerLoopSystem* record)
{
    for (;;)
    {
        if (record->loopCondition != nullptr && !record->loopCondition())
            return;
        NativePlayerLoopSystem* child = record + 1;
        for (uint64_t counter = 0; counter < record->descendantCount; ++counter)
        {
            if (child->updateFunctionSlot != nullptr)
            {
                if (PlayerLoopUpdateFunction* update = *child->updateFunctionSlot)
                    update();
                ++child;
            }
            else if (child->delegateMethod != nullptr)
            {
                InvokeDelegate(*child);
                ++child;
            }
            else
            {
                PlayerLoopRun(child);
                const uint64_t skipped = child->descendantCount;
                child += skipped + 1;
                counter += skipped;
            }
        }
        if (record->loopCondition == nullptr)
            return;
    }
}

void PlayerLoop()
{
    if (s_Loop.running)
    {
        ErrorString("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. Please contact Customer Support with a sample project so that we can reproduce the problem and troubleshoot it.");
        return;
    }
    RunningScope scope;
    s_Loop.worldPlayingThisFrame = IsWorldPlaying();

    if (s_Loop.pending != nullptr)
    {
        s_Loop.swapIndex = 1 - s_Loop.swapIndex;
        ReleaseRecords(s_Loop.replacements[s_Loop.swapIndex]);
        s_Loop.current = s_Loop.pending;
        s_Loop.pending = nullptr;
    }
    if (s_Loop.defaultLoop.empty())
    {
        // A replacement installed before the first frame still wins over the new default.
        NativePlayerLoopSystem* replacement = s_Loop.current;
        BuildDefaultPlayerLoop();
        if (replacement != nullptr)
            s_Loop.current = replacement;
    }
    PlayerLoopRun(s_Loop.current);
}

bool IsWorldPlayingThisFrame() { return s_Loop.worldPlayingThisFrame; }

void BuildDefaultPlayerLoop()
{
    PlayerLoopArray& loop = s_Loop.defaultLoop;
    loop.clear();
    loop.resize_initialized(kDefaultPlayerLoopRecordCount);
    SetPlayerLoopSystemTypes();
    PlayerLoopCallbackTable& table = GetPlayerLoopCallbacks();

    loop[0].descendantCount = kDefaultPlayerLoopRecordCount - 1;
    size_t record = 1;
    size_t system = 0;
    for (size_t phase = 0; phase < kPlayerLoopPhaseCount; ++phase)
    {
        const size_t systems = GetPlayerLoopPhaseSystemCount(PlayerLoopPhase(phase));
        NativePlayerLoopSystem& phaseRecord = loop[record++];
        phaseRecord.type = table.phaseTypes[phase];
        phaseRecord.descendantCount = systems;
        if (PlayerLoopPhase(phase) == PlayerLoopPhase::FixedUpdate)
            phaseRecord.loopCondition = &StepFixedTimeCondition;
        for (size_t i = 0; i < systems; ++i, ++system)
        {
            NativePlayerLoopSystem& systemRecord = loop[record++];
            systemRecord.type = table.systemTypes[system];
            systemRecord.updateFunctionSlot = &table.update[system];
        }
    }

    s_Loop.current = loop.data();
    if (PlayerQuitCallbackRegistrar* registrar = GetPlayerQuitCallbackRegistrar())
        registrar(&ResetToDefaultPlayerLoop);
}

void ResetToDefaultPlayerLoop()
{
    // A replacement that runs right now stays until the next frame's swap frees it.
    for (PlayerLoopArray& replacement : s_Loop.replacements)
    {
        if (!(s_Loop.running && OwnsRecord(replacement, s_Loop.current)))
            ReleaseRecords(replacement);
    }
    s_Loop.pending = s_Loop.defaultLoop.empty() ? nullptr : s_Loop.defaultLoop.data();
    if (s_Loop.pending == nullptr)
        s_Loop.current = nullptr; // the next frame builds the default loop
}

void ReleasePlayerLoopStorage()
{
    ReleaseRecords(s_Loop.defaultLoop);
    ReleaseRecords(s_Loop.replacements[0]);
    ReleaseRecords(s_Loop.replacements[1]);
    s_Loop.current = nullptr;
    s_Loop.pending = nullptr;
    s_Loop.swapIndex = 0;
}

bool SetPlayerLoop(const NativePlayerLoopSystem* records, size_t count)
{
    if (records == nullptr || !IsLoopShapeValid(records, count))
    {
        ErrorString("SetPlayerLoop: the loop's descendant counts do not fit its records.");
        return false;
    }
    // The array the next swap keeps; it never holds the loop running now.
    PlayerLoopArray& target = s_Loop.replacements[s_Loop.swapIndex];
    ReleaseRecords(target);
    target.assign(records, records + count);
    s_Loop.pending = target.data();
    return true;
}

const NativePlayerLoopSystem* GetCurrentPlayerLoop() { return s_Loop.current; }

const NativePlayerLoopSystem* GetDefaultPlayerLoop(size_t* count)
{
    if (count != nullptr)
        *count = s_Loop.defaultLoop.size();
    return s_Loop.defaultLoop.empty() ? nullptr : s_Loop.defaultLoop.data();
}

TestHook<PlayerLoopDelegateInvoker> gPlayerLoopDelegateInvokerHook;
TestHook<PlayerQuitCallbackRegistrar> gPlayerQuitCallbackRegistrarHook;
