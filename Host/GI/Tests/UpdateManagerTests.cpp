#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "Host/GI/GIKit.h"

using namespace host::gi;
using namespace host::gi::Enlighten;

namespace
{
// Runs each task on the calling thread and records the protocol's calls.
class RecordingThreadGroup : public IThreadGroup
{
public:
    explicit RecordingThreadGroup(int32_t threads, std::atomic<int>& released) : m_Threads(threads), m_Released(released) {}
    void Release() override
    {
        m_Released.fetch_add(1);
        delete this;
    }
    void Start() override { ++starts; }
    void Stop() override { ++stops; }
    int32_t GetNumThreads() const override { return m_Threads; }
    void Execute(ThreadGroupTask* tasks) override
    {
        ++executes;
        for (int32_t i = 0; i < m_Threads; ++i)
        {
            EXPECT_EQ(tasks[i].m_ThreadIndex, i);
            while (ExecuteNextUnit(tasks[i].m_Worker, tasks[i].m_ThreadIndex))
                ++units;
        }
    }
    std::atomic<int> starts{0}, stops{0}, executes{0}, units{0};

private:
    int32_t m_Threads;
    std::atomic<int>& m_Released;
};

Geo::GeoGuid Guid(uint64_t a, uint64_t b = 0) { return Geo::GeoGuid{a, b}; }

struct ManagerFixture : testing::Test
{
    std::atomic<int> released{0};
    RecordingThreadGroup* group = new RecordingThreadGroup(2, released);
    MultithreadCpuUpdateManager* manager = nullptr;
    void SetUp() override
    {
        UpdateManagerProperties properties;
        properties.m_ThreadGroup = group;
        manager = CreateMultithreadCpuUpdateManager(properties);
    }
    void TearDown() override
    {
        if (manager != nullptr)
            manager->Release();
        EXPECT_EQ(released.load(), 1);
    }
};
} // namespace

TEST_F(ManagerFixture, CommandsRunOnTheWorkerThreadInOrderAndFlushWaitsForThem)
{
    ASSERT_TRUE(manager->WorkerHasOwnThread());
    manager->AddSystem(Guid(1));
    manager->AddSystem(Guid(2));
    manager->Update();
    manager->Update();
    manager->FlushCommands();
    EXPECT_FALSE(manager->IsBusy());
    EXPECT_EQ(manager->GetCompletedUpdates(), 2);
    EXPECT_EQ(group->starts.load(), 1);
    EXPECT_EQ(group->executes.load(), 2);
    // Each update solves each system once, through the group's threads.
    EXPECT_EQ(group->units.load(), 4);
    ASSERT_NE(manager->FindSystem(Guid(1)), nullptr);
    EXPECT_EQ(manager->FindSystem(Guid(1))->GetSolveCount(), 2);
    EXPECT_TRUE(manager->FindSystem(Guid(2))->HasValidOutput(kIrradianceOutput));
    manager->StopWorker();
    EXPECT_EQ(group->stops.load(), 1);
    EXPECT_FALSE(manager->WorkerHasOwnThread());
}

TEST_F(ManagerFixture, UpdateCountersLimitSolvesAndMinusOneKeepsSolving)
{
    manager->AddSystem(Guid(1));
    manager->FlushCommands();
    manager->SetUpdateCounters(1);
    manager->Update();
    manager->Update();
    manager->FlushCommands();
    CpuSystem* system = manager->FindSystem(Guid(1));
    EXPECT_EQ(system->GetSolveCount(), 1);
    EXPECT_EQ(system->GetUpdateCounter(), 0);
    manager->SetUpdateCounters(-1);
    for (int i = 0; i < 3; ++i)
        manager->Update();
    manager->FlushCommands();
    EXPECT_EQ(system->GetSolveCount(), 4);
}

TEST_F(ManagerFixture, WorkerPropertiesWhoseSixthFieldIsNotPositiveAreIgnored)
{
    UpdateManagerWorkerProperties sent;
    sent.m_Version = 2;
    sent.m_BounceScale = 0.5f;
    manager->SetWorkerProperties(sent);
    UpdateManagerWorkerProperties refused = sent;
    refused.m_BounceScale = 0.25f;
    refused.m_TemporalScale = 0.0f;
    manager->SetWorkerProperties(refused);
    refused.m_TemporalScale = -1.0f;
    manager->SetWorkerProperties(refused);
    manager->FlushCommands();
    EXPECT_EQ(manager->GetWorkerProperties().m_Version, 2);
    EXPECT_EQ(manager->GetWorkerProperties().m_BounceScale, 0.5f);
}

TEST_F(ManagerFixture, LightsAreKeptByIdentifierUntilRemoved)
{
    PointLight point;
    point.m_Range = 7.0f;
    manager->EnqueueCommand(UpdateLightCommandGeneric<PointLight>(point, Guid(5), 0, 1));
    Spotlight spot;
    spot.m_SpotAngle = 1.5f;
    manager->EnqueueCommand(UpdateLightCommandGeneric<Spotlight>(spot, Guid(6), 0, 1));
    point.m_Range = 9.0f;
    manager->EnqueueCommand(UpdateLightCommandGeneric<PointLight>(point, Guid(5), 0, 1));
    manager->FlushCommands();
    ASSERT_EQ(manager->GetLightCount(), 2u);
    const StoredLight* stored = manager->FindLight(Guid(5));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->m_Type, kPointLightKind);
    EXPECT_EQ(reinterpret_cast<const PointLight*>(stored->m_Payload)->m_Range, 9.0f);
    EXPECT_EQ(stored->m_Values[1], 1);
    manager->RemoveLight(Guid(5));
    manager->FlushCommands();
    EXPECT_EQ(manager->FindLight(Guid(5)), nullptr);
    EXPECT_EQ(reinterpret_cast<const Spotlight*>(manager->FindLight(Guid(6))->m_Payload)->m_SpotAngle, 1.5f);
}

TEST_F(ManagerFixture, EnvironmentIsCopiedAndProbeSetsResolveAgainAfterItChanges)
{
    manager->AddProbeSet(Guid(9));
    manager->SetProbeSetParameter(
        Guid(9), [](ProbeSet& set, const Geo::GeoGuid& value) { set.m_EnvironmentGuid = value; }, Guid(0, 8));
    manager->FlushCommands();
    manager->SetUpdateCounters(0);
    manager->Update();
    manager->FlushCommands();
    ProbeSet* set = manager->FindProbeSet(Guid(9));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_EnvironmentGuid, Guid(0, 8));
    const int32_t before = set->m_OutputCounter.load();
    std::vector<float> values(1 * 1 * 24, 0.5f);
    manager->UpdateEnvironment(Guid(0, 8), 1, values.data());
    manager->Update();
    manager->FlushCommands();
    values[0] = 2.0f; // the kit holds its own copy
    ASSERT_NE(manager->FindEnvironment(Guid(0, 8)), nullptr);
    EXPECT_EQ(manager->FindEnvironment(Guid(0, 8))->m_Values.size(), 24u);
    EXPECT_EQ(manager->FindEnvironment(Guid(0, 8))->m_Values[0], 0.5f);
    EXPECT_EQ(set->m_OutputCounter.load(), before + 1);
    manager->RemoveEnvironment(Guid(0, 8));
    manager->FlushCommands();
    EXPECT_EQ(manager->FindEnvironment(Guid(0, 8)), nullptr);
}

TEST(CpuUpdateManagerTest, WithoutAWorkerThreadCommandsRunAtOnce)
{
    std::atomic<int> released{0};
    UpdateManagerProperties properties;
    properties.m_ThreadGroup = new RecordingThreadGroup(1, released);
    CpuUpdateManager* manager = Geo::New<CpuUpdateManager>("test", __FILE__, __LINE__, properties);
    EXPECT_FALSE(manager->WorkerHasOwnThread());
    manager->AddSystem(Guid(3));
    manager->Update();
    EXPECT_EQ(manager->FindSystem(Guid(3))->GetSolveCount(), 1);
    EXPECT_FALSE(manager->IsBusy());
    manager->Release();
    EXPECT_EQ(released.load(), 1);
}
