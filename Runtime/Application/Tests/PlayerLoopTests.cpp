#include <gtest/gtest.h>
#include <stdexcept>
#include <utility>
#include <vector>
#include "Runtime/Application/PlayerLoop.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include <optional>

namespace
{
std::vector<size_t> s_Calls;

template <size_t I>
void RecordSystem() { s_Calls.push_back(I); }

template <size_t... I>
void InstallRecorders(std::index_sequence<I...>)
{
    PlayerLoopCallbackTable& table = GetPlayerLoopCallbacks();
    ((table.update[I] = &RecordSystem<I>), ...);
}

std::vector<size_t> Range(size_t first, size_t last)
{
    std::vector<size_t> out;
    for (size_t i = first; i <= last; ++i)
        out.push_back(i);
    return out;
}
std::vector<size_t> Concat(std::initializer_list<std::vector<size_t>> parts)
{
    std::vector<size_t> out;
    for (const std::vector<size_t>& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

const size_t kFixedFirst = size_t(PlayerLoopSystem::FixedUpdate_ClearLines);
const size_t kFixedLast = size_t(PlayerLoopSystem::FixedUpdate_ScriptRunDelayedFixedFrameRate);

// Fakes of the scripting side: handle releases, handle targets and delegate calls.
struct FakeBridge : IScriptingObjectBridge
{
    void AcquireStrong(ScriptingGCHandle&, ScriptingObjectPtr) override {}
    void ReleaseAndClear(ScriptingGCHandle& record) override
    {
        released.push_back(record.handle);
        record = ScriptingGCHandle();
    }
    ScriptingObjectPtr GetTarget(int32_t handle) override { return reinterpret_cast<ScriptingObjectPtr>(intptr_t(handle) * 16); }
    void ClearCachedPtr(ScriptingObjectPtr) override {}
    std::vector<int32_t> released;
};
FakeBridge s_Bridge;
std::vector<std::pair<ScriptingObjectPtr, ScriptingMethodPtr>> s_Delegates;
void RecordDelegate(ScriptingObjectPtr target, ScriptingMethodPtr method) { s_Delegates.push_back({target, method}); }

void (*s_QuitCallback)() = nullptr;
void StoreQuitCallback(void (*callback)()) { s_QuitCallback = callback; }

double s_Now = 0;
double FakeClock() { return s_Now; }

class PlayerLoopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ReleasePlayerLoopStorage();
        s_Calls.clear();
        s_Delegates.clear();
        s_Bridge.released.clear();
        s_QuitCallback = nullptr;
        InstallRecorders(std::make_index_sequence<kPlayerLoopSystemCount>());
        m_Bridge.emplace(gScriptingObjectBridge, &s_Bridge);
    }
    void TearDown() override
    {
        ReleasePlayerLoopStorage();
        PlayerLoopCallbackTable& table = GetPlayerLoopCallbacks();
        for (PlayerLoopUpdateFunction*& slot : table.update)
            slot = nullptr;
        m_Bridge.reset();
        if (time != nullptr)
        {
            SetGlobalManager(kTimeManagerSlot, nullptr);
            DeleteObjectInternal(time);
            m_Clock.reset();
        }
    }
    void InstallTimeManager()
    {
        s_Now = 100.0;
        m_Clock.emplace(gTimeSinceStartup, &FakeClock);
        time = CreateObjectFromCode<TimeManager>();
        SetGlobalManager(kTimeManagerSlot, time);
    }
    size_t FixedRuns() const
    {
        size_t runs = 0;
        for (size_t call : s_Calls)
            runs += call == kFixedFirst;
        return runs;
    }

    TimeManager* time = nullptr;
    std::optional<ScopedSlotInstall<IScriptingObjectBridge>> m_Bridge;
    std::optional<ScopedSlotInstall<TimeSinceStartupFunction>> m_Clock;
    ScopedTestHook<PlayerLoopDelegateInvoker> delegateInvoker{gPlayerLoopDelegateInvokerHook, &RecordDelegate};
    ScopedTestHook<PlayerQuitCallbackRegistrar> quitRegistrar{gPlayerQuitCallbackRegistrarHook, &StoreQuitCallback};
};

TEST_F(PlayerLoopTest, FirstFrameBuildsTheDefaultTreeAndRunsEverySlotInOrder)
{
    size_t count = 0;
    EXPECT_EQ(GetDefaultPlayerLoop(&count), nullptr);
    PlayerLoop(); // no time manager: no fixed step is due
    const NativePlayerLoopSystem* loop = GetDefaultPlayerLoop(&count);
    ASSERT_NE(loop, nullptr);
    ASSERT_EQ(count, 120u);
    EXPECT_EQ(GetCurrentPlayerLoop(), loop);
    EXPECT_EQ(loop[0].descendantCount, 119u);
    EXPECT_EQ(loop[0].updateFunctionSlot, nullptr);

    // Phase records and the first slot of each phase.
    const size_t phaseSizes[] = {5, 32, 12, 9, 4, 10, 40};
    size_t record = 1;
    size_t system = 0;
    for (size_t phase = 0; phase < 7; ++phase)
    {
        EXPECT_EQ(loop[record].descendantCount, phaseSizes[phase]) << phase;
        EXPECT_EQ(loop[record].updateFunctionSlot, nullptr);
        EXPECT_EQ(loop[record].loopCondition != nullptr, phase == 2) << phase;
        EXPECT_EQ(loop[record + 1].updateFunctionSlot, &GetPlayerLoopCallbacks().update[system]);
        EXPECT_EQ(loop[record + 1].descendantCount, 0u);
        record += phaseSizes[phase] + 1;
        system += phaseSizes[phase];
    }
    EXPECT_EQ(s_Calls, Concat({Range(0, kFixedFirst - 1), Range(kFixedLast + 1, 111)}));

    // Later frames reuse the same records; an emptied slot is skipped.
    GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::Update_DirectorUpdate) = nullptr;
    s_Calls.clear();
    PlayerLoop();
    EXPECT_EQ(GetDefaultPlayerLoop(nullptr), loop);
    EXPECT_EQ(s_Calls.size(), 112u - 12u - 1u);
}

TEST(PlayerLoopSystems, TableNamesAndPhasesFollowTheListOrder)
{
    EXPECT_STREQ(GetPlayerLoopSystemName(PlayerLoopSystem(0)), "PlayerUpdateTime");
    EXPECT_STREQ(GetPlayerLoopSystemName(PlayerLoopSystem(36)), "PerformanceAnalyticsUpdate");
    EXPECT_STREQ(GetPlayerLoopSystemName(PlayerLoopSystem(37)), "ClearLines");
    EXPECT_STREQ(GetPlayerLoopSystemName(PlayerLoopSystem(111)), "ProfilerEndFrame");
    EXPECT_EQ(size_t(PlayerLoopSystem::PreUpdate_PhysicsUpdate), 49u);
    EXPECT_EQ(size_t(PlayerLoopSystem::Update_ScriptRunBehaviourUpdate), 58u);
    EXPECT_EQ(size_t(PlayerLoopSystem::PreLateUpdate_AIUpdatePostScript), 62u);
    EXPECT_EQ(size_t(PlayerLoopSystem::PostLateUpdate_PlayerSendFrameStarted), 72u);
    EXPECT_EQ(GetPlayerLoopSystemPhase(PlayerLoopSystem::PostLateUpdate_UpdateVideo), PlayerLoopPhase::PostLateUpdate);
    EXPECT_STREQ(GetPlayerLoopPhaseName(PlayerLoopPhase::PreLateUpdate), "PreLateUpdate");
}

TEST_F(PlayerLoopTest, FixedUpdateRepeatsWhileFixedStepsAreDue)
{
    InstallTimeManager();
    // The time manager advances in the first system, as the player's time update does.
    GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::Initialization_PlayerUpdateTime) = [] { GetTimeManager().Update(); };

    PlayerLoop(); // the reset frame grants its first step
    EXPECT_EQ(FixedRuns(), 1u);
    std::vector<size_t> once(s_Calls.begin() + 4, s_Calls.end());
    EXPECT_EQ(once, Concat({Range(5, 111)}));

    s_Calls.clear();
    time->SetTimeScale(2.5f); // the next frame advances by 0.05: two steps of 0.02
    s_Now += 1.0;
    PlayerLoop();
    EXPECT_EQ(FixedRuns(), 2u);
    const std::vector<size_t> fixed = Range(kFixedFirst, kFixedLast);
    std::vector<size_t> expected = Concat({Range(1, kFixedFirst - 1), fixed, fixed, Range(kFixedLast + 1, 111)});
    EXPECT_EQ(s_Calls, expected);

    s_Calls.clear();
    time->SetTimeScale(0.0f); // time stands still: nothing is due
    s_Now += 1.0;
    PlayerLoop();
    EXPECT_EQ(FixedRuns(), 0u);
    EXPECT_EQ(s_Calls.size(), 100u - 1u);
}

TEST_F(PlayerLoopTest, RecursiveCallIsRefusedAndAThrowingSystemReleasesTheGuard)
{
    GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::Update_DirectorUpdate) = [] { PlayerLoop(); };
    ScopedLogCapture log;
    PlayerLoop();
    EXPECT_EQ(log.Count("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. Please contact Customer Support with a sample project so that we can reproduce the problem and troubleshoot it."), 1);
    // The inner call ran nothing and the outer frame went on to the end.
    EXPECT_EQ(s_Calls.size(), 112u - 12u - 1u);
    EXPECT_EQ(s_Calls.back(), 111u);

    GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::Update_DirectorUpdate) = [] { throw std::runtime_error("system failed"); };
    EXPECT_THROW(PlayerLoop(), std::runtime_error);
    GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::Update_DirectorUpdate) = nullptr;
    s_Calls.clear();
    PlayerLoop();
    EXPECT_EQ(log.Count("called recursively"), 1);
    EXPECT_EQ(s_Calls.size(), 112u - 12u - 1u);
}

// A root holding one slot system, a delegate system and a phase of two slot systems.
std::vector<NativePlayerLoopSystem> MakeCustomLoop(int32_t handle)
{
    PlayerLoopCallbackTable& table = GetPlayerLoopCallbacks();
    std::vector<NativePlayerLoopSystem> loop(6);
    loop[0].descendantCount = 5;
    loop[1].updateFunctionSlot = &table.update[111];
    loop[2].delegateMethod = reinterpret_cast<ScriptingMethodPtr>(0x70);
    loop[2].delegateHandle.handle = handle;
    loop[3].descendantCount = 2;
    loop[3].name = "Custom";
    loop[4].updateFunctionSlot = &table.update[7];
    loop[5].delegateMethod = reinterpret_cast<ScriptingMethodPtr>(0x80);
    loop[5].delegateHandle.weakness = kPlayerLoopDelegateHeldDirectly;
    loop[5].delegateHandle.object = reinterpret_cast<ScriptingObjectPtr>(0x900);
    return loop;
}

TEST_F(PlayerLoopTest, ScriptLoopTakesOverAtTheNextFrameAndTheOldOneIsFreedAtTheSwap)
{
    PlayerLoop();
    std::vector<NativePlayerLoopSystem> custom = MakeCustomLoop(5);

    // Set from inside a frame: the running frame finishes on the default loop.
    static const NativePlayerLoopSystem* s_Records;
    static size_t s_Count;
    s_Records = custom.data();
    s_Count = custom.size();
    GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::Update_DirectorUpdate) = [] { EXPECT_TRUE(SetPlayerLoop(s_Records, s_Count)); };
    s_Calls.clear();
    PlayerLoop();
    EXPECT_EQ(s_Calls.back(), 111u);
    EXPECT_EQ(s_Calls.size(), 112u - 12u - 1u);
    GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::Update_DirectorUpdate) = nullptr;

    s_Calls.clear();
    PlayerLoop();
    EXPECT_EQ(s_Calls, (std::vector<size_t>{111, 7}));
    ASSERT_EQ(s_Delegates.size(), 2u);
    EXPECT_EQ(s_Delegates[0].first, reinterpret_cast<ScriptingObjectPtr>(5 * 16)); // resolved through the handle
    EXPECT_EQ(s_Delegates[0].second, reinterpret_cast<ScriptingMethodPtr>(0x70));
    EXPECT_EQ(s_Delegates[1].first, reinterpret_cast<ScriptingObjectPtr>(0x900)); // held directly
    EXPECT_STREQ(GetCurrentPlayerLoop()[3].name.c_str(), "Custom");

    // A second replacement frees the first when it takes over, not before.
    std::vector<NativePlayerLoopSystem> second = MakeCustomLoop(6);
    ASSERT_TRUE(SetPlayerLoop(second.data(), second.size()));
    EXPECT_TRUE(s_Bridge.released.empty());
    PlayerLoop();
    EXPECT_EQ(s_Bridge.released, (std::vector<int32_t>{5}));
    EXPECT_EQ(s_Delegates.back().first, reinterpret_cast<ScriptingObjectPtr>(0x900));
    EXPECT_EQ(s_Delegates[s_Delegates.size() - 2].first, reinterpret_cast<ScriptingObjectPtr>(6 * 16));

    // The player-quit callback brings the default loop back and frees the replacements.
    ASSERT_NE(s_QuitCallback, nullptr);
    s_QuitCallback();
    EXPECT_EQ(s_Bridge.released, (std::vector<int32_t>{5, 6}));
    s_Calls.clear();
    PlayerLoop();
    EXPECT_EQ(GetCurrentPlayerLoop(), GetDefaultPlayerLoop(nullptr));
    EXPECT_EQ(s_Calls.size(), 112u - 12u - 1u);
}

TEST_F(PlayerLoopTest, ScriptLoopWithCountsPastItsRecordsIsRefused)
{
    std::vector<NativePlayerLoopSystem> loop = MakeCustomLoop(-1);
    struct Case
    {
        size_t record;
        uint64_t descendants;
    } cases[] = {
        {0, 6}, // root past the array
        {3, 3}, // phase past the root's end
        {0, 2}, // records left after the root's subtree
        {4, 2}, // leaf claiming a child past its parent
    };
    ScopedLogCapture log;
    for (const Case& c : cases)
    {
        std::vector<NativePlayerLoopSystem> broken = loop;
        broken[c.record].descendantCount = c.descendants;
        EXPECT_FALSE(SetPlayerLoop(broken.data(), broken.size())) << c.record << " " << c.descendants;
    }
    EXPECT_FALSE(SetPlayerLoop(loop.data(), 0));
    EXPECT_EQ(log.Count("SetPlayerLoop"), 5);
    PlayerLoop();
    EXPECT_EQ(GetCurrentPlayerLoop(), GetDefaultPlayerLoop(nullptr));
    EXPECT_TRUE(SetPlayerLoop(loop.data(), loop.size()));
}

TEST_F(PlayerLoopTest, ReplacementSetBeforeTheFirstFrameRunsAndWorldPlayingIsCaptured)
{
    std::vector<NativePlayerLoopSystem> custom = MakeCustomLoop(-1);
    ASSERT_TRUE(SetPlayerLoop(custom.data(), custom.size()));
    PlayerLoop();
    EXPECT_NE(GetDefaultPlayerLoop(nullptr), nullptr);
    EXPECT_EQ(s_Calls, (std::vector<size_t>{111, 7}));
    EXPECT_EQ(s_Delegates.front().first, nullptr); // no handle: no target
    EXPECT_EQ(IsWorldPlayingThisFrame(), IsWorldPlaying());

    ReleasePlayerLoopStorage();
    EXPECT_EQ(GetCurrentPlayerLoop(), nullptr);
    s_Calls.clear();
    PlayerLoop();
    EXPECT_EQ(s_Calls.size(), 112u - 12u);
}
}
