// The runtime manager's bookkeeping: the worker count, the update manager it creates and the
// worker threads the kit drives, the frame update's order, deferral and uploads, the output
// test, and the environment it hands the kit.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderLoops/RenderSettings.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/EnvironmentInput.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Graphics/Lightmap/LightmapSettings.h"
#include "Runtime/Graphics/Texture/GISettings.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

using namespace host::gi;

struct EnlightenRuntimeManagerAccess
{
    static std::map<GIGuid, AtlasedSystem*>& Systems(EnlightenRuntimeManager& m) { return m.m_SystemByGuid; }
    static std::map<Hash128, GIAtlasTextures*>& Atlases(EnlightenRuntimeManager& m) { return m.m_AtlasTextures; }
    static void SetLightmapsModeInUse(EnlightenRuntimeManager& m, int32_t mode) { m.m_LightmapsModeInUse = mode; }
    static dynamic_array<GIGuid>& PendingApply(EnlightenRuntimeManager& m) { return m.m_PendingAlbedoApply; }
};

namespace
{
uint64_t gNow = 0;
// Every reading of the clock is one 8 ms albedo budget later.
uint64_t BudgetStepClock() { return gNow += 8'000'000; }

bool RealtimeSupported(int32_t bakeType) { return bakeType == kLightmapBakeTypeRealtime; }

GIAtlasTextures* NewAtlas()
{
    void* memory = VX_MALLOC(kMemGI, sizeof(GIAtlasTextures));
    return new (memory) GIAtlasTextures();
}

class RuntimeManagerTest : public LogCaptureTest
{
protected:
    static void SetUpTestSuite()
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
    void SetUp() override
    {
        LogCaptureTest::SetUp();
        ResetGIFrameDeferral();
        manager.SetClock(&BudgetStepClock);
        GIOutputTextureFormats[0] = kGIOutputFormatRGB9e5;
    }
    void TearDown() override
    {
        GIOutputTextureFormats[0] = kGIOutputFormatRGB9e5;
        LogCaptureTest::TearDown();
    }
    // One frame, once the kit has executed what it queued.
    void Frame()
    {
        manager.Update();
        if (HLRTManager* kit = manager.GetUpdateManagerIfAny())
            kit->FlushCommands();
    }
    int64_t KitUpdates() { return manager.GetUpdateManager()->GetCompletedUpdates(); }
    // A system the kit made, entered in the manager's table.
    AtlasedSystem* AddSystem(uint64_t id)
    {
        HLRTManager* kit = manager.GetUpdateManager();
        kit->AddSystem(GIGuid{id, 0});
        kit->FlushCommands();
        AtlasedSystem* system = dynamic_cast<AtlasedSystem*>(kit->FindSystem(GIGuid{id, 0}));
        EnlightenRuntimeManagerAccess::Systems(manager)[GIGuid{id, 0}] = system;
        return system;
    }

    ScopedSlotInstall<bool(int32_t)> realtime{gIsLightmapBakeTypeSupported, &RealtimeSupported};
    EnlightenRuntimeManager manager;
};
} // namespace

TEST(EnlightenWorkerCountTest, ShareOfTheProcessorsAtLeastOne)
{
    const struct
    {
        int32_t processors, percent, workers;
    } cases[] = {{6, 0, 1}, {6, 25, 1}, {6, 50, 3}, {6, 100, 6}, {6, 150, 6}, {6, -20, 1}, {3, 50, 1}, {4, 50, 2}, {1, 100, 1}, {16, 33, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(ComputeEnlightenWorkerCountFor(c.processors, c.percent), c.workers) << c.processors << " at " << c.percent;
}

TEST(HLRTThreadGroupTest, ExecuteRunsEveryUnitOnTheWorkersAndRestartingReplacesThem)
{
    HLRTThreadGroup group(3);
    group.Stop(); // nothing started: nothing happens
    EXPECT_EQ(group.GetLiveThreadCount(), 0);
    group.Start();
    group.Start();
    EXPECT_EQ(group.GetLiveThreadCount(), 3);

    Enlighten::UpdateManagerProperties properties;
    Enlighten::CpuUpdateManager owner(properties);
    for (uint64_t i = 1; i <= 7; ++i)
        owner.AddSystem(GIGuid{i, 0});
    Enlighten::UpdateManagerWorker& worker = owner.GetWorker();
    for (auto& [guid, system] : worker.m_Systems)
        worker.m_Units.push_back(system);
    Enlighten::ThreadGroupTask tasks[3];
    for (int32_t i = 0; i < 3; ++i)
    {
        tasks[i].m_Worker = &worker;
        tasks[i].m_ThreadIndex = i;
    }
    group.Execute(tasks);
    for (auto& [guid, system] : worker.m_Systems)
        EXPECT_EQ(system->GetSolveCount(), 1);
    worker.m_Units.clear();
    group.Stop();
    EXPECT_EQ(group.GetLiveThreadCount(), 0);
}

TEST_F(RuntimeManagerTest, TheUpdateManagerIsMadeOnDemandWithItsProperties)
{
    Frame(); // no update manager yet: nothing at all
    EXPECT_EQ(manager.GetUpdateManagerIfAny(), nullptr);
    HLRTManager* kit = manager.GetUpdateManager();
    ASSERT_NE(kit, nullptr);
    EXPECT_TRUE(kit->WorkerHasOwnThread());
    const Enlighten::UpdateManagerProperties& p = kit->GetProperties();
    EXPECT_EQ(p.m_IrradianceOutputFormat, 5);
    EXPECT_EQ(p.m_OutputFormatByteOrder, 1);
    EXPECT_EQ(p.m_Reserved2, 4);
    EXPECT_EQ(p.m_WorkerThreadAffinity, -1);
    ASSERT_NE(p.m_ThreadGroup, nullptr);
    EXPECT_EQ(p.m_ThreadGroup->GetNumThreads(), manager.GetWorkerCount());
    kit->FlushCommands();
    const Enlighten::UpdateManagerWorkerProperties& sent = kit->GetWorkerProperties();
    EXPECT_EQ(sent.m_Version, 2);
    EXPECT_FLOAT_EQ(sent.m_TransparencyScale, 0.2f);
    EXPECT_EQ(sent.m_Flags, 0x3C);
    EXPECT_EQ(sent.m_BounceScale, 1.0f);
    bool announced = false;
    for (const CapturedLine& line : ConsoleSnapshot())
        announced |= line.text == "Setting up " + std::to_string(manager.GetWorkerCount()) + " worker threads for Enlighten.\n";
    EXPECT_TRUE(announced);

    // An RGBM device: the next frame makes a new manager with output format 6.
    GIOutputTextureFormats[0] = kGIOutputFormatRGBM;
    EXPECT_TRUE(manager.NeedsUpdateManagerRecreate());
    manager.SetSceneDataPending();
    Frame();
    EXPECT_EQ(manager.GetUpdateManager()->GetProperties().m_IrradianceOutputFormat, 6);
    EXPECT_FALSE(manager.IsRealtimeGIOutputRGB9E5());
    EXPECT_EQ(KitUpdates(), 0); // pending scene data: nothing else happened
}

// Directional lightmaps solve directionally; a change of the lightmaps mode makes a new manager.
TEST_F(RuntimeManagerTest, TheSolveTypeFollowsTheLightmapsMode)
{
    LightmapSettings* settings = CreateObjectFromCode<LightmapSettings>();
    SetGlobalManager(kLightmapSettingsSlot, settings);
    settings->SetLightmapsMode(kDirectionalLightmapsMode);
    EXPECT_EQ(manager.GetUpdateManager()->GetProperties().m_SolveType, 1);
    EXPECT_FALSE(manager.NeedsUpdateManagerRecreate());
    settings->SetLightmapsMode(kNonDirectionalLightmapsMode);
    EXPECT_TRUE(manager.NeedsUpdateManagerRecreate());
    manager.SetSceneDataPending();
    Frame();
    EXPECT_EQ(manager.GetUpdateManager()->GetProperties().m_SolveType, 0);
    EXPECT_FALSE(manager.NeedsUpdateManagerRecreate());
    SetGlobalManager(kLightmapSettingsSlot, nullptr);
    DeleteObjectInternal(settings);
}

TEST_F(RuntimeManagerTest, WorkerPropertiesAreResentOnlyWhenForcedOrChanged)
{
    AtlasedSystem* system = AddSystem(1);
    system->SetUpdateCounter(0);
    manager.UpdateWorkerProperties(false);
    manager.GetUpdateManager()->FlushCommands();
    EXPECT_EQ(system->GetUpdateCounter(), 0);
    manager.UpdateWorkerProperties(true);
    manager.GetUpdateManager()->FlushCommands();
    EXPECT_EQ(system->GetUpdateCounter(), -1);
}

TEST_F(RuntimeManagerTest, AShrinkingAlbedoQueueHoldsTheKitBackUntilItEmpties)
{
    manager.GetUpdateManager();
    for (uint64_t i = 1; i <= 6; ++i)
        manager.InsertPendingAlbedoRender(GIGuid{i, 0});
    EXPECT_EQ(manager.GetPendingAlbedoRenderCount(), 6);
    for (int frame = 1; frame <= 5; ++frame)
    {
        Frame();
        EXPECT_EQ(KitUpdates(), 0) << frame;
        EXPECT_EQ(manager.GetPendingAlbedoRenderCount(), 6 - frame);
    }
    Frame(); // the last one renders: the kit goes on
    EXPECT_EQ(KitUpdates(), 1);
    Frame();
    EXPECT_EQ(KitUpdates(), 2);
}

TEST_F(RuntimeManagerTest, AnAlbedoQueueThatDoesNotShrinkLetsEveryFifthFrameThrough)
{
    manager.GetUpdateManager();
    manager.InsertPendingAlbedoRender(GIGuid{100, 0});
    std::vector<int64_t> updates;
    for (uint64_t frame = 1; frame <= 10; ++frame)
    {
        manager.InsertPendingAlbedoRender(GIGuid{frame, 0}); // a renderer keeps queueing
        Frame();
        updates.push_back(KitUpdates());
    }
    EXPECT_EQ(updates, (std::vector<int64_t>{0, 0, 0, 0, 1, 1, 1, 1, 1, 2}));
}

// An albedo that cannot be applied is reported and stays first for the next try; the pass
// still counts, and without a drained queue no dependent update is forced.
TEST_F(RuntimeManagerTest, AnAlbedoThatCannotBeAppliedStaysFirstAndIsReported)
{
    manager.GetUpdateManager();
    EnlightenRuntimeManagerAccess::PendingApply(manager).push_back(GIGuid{5, 0});
    const int32_t before = manager.GetAlbedoUpdateCount();
    Frame();
    const std::vector<std::string> errors = ErrorTexts();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "Failed to issue albedo update."), 1);
    ASSERT_EQ(manager.GetPendingAlbedoApply().size(), 1u);
    EXPECT_EQ(manager.GetPendingAlbedoApply()[0], (GIGuid{5, 0}));
    EXPECT_EQ(manager.GetAlbedoUpdateCount(), before + 1);
}

TEST_F(RuntimeManagerTest, SynchronousModeSolvesEverySystemWithinTheFrame)
{
    manager.SetSynchronousUpdates(true);
    Frame();
    EXPECT_EQ(KitUpdates(), 0); // no manager yet
    manager.GetUpdateManager();
    Frame(); // no system: one update
    EXPECT_EQ(KitUpdates(), 1);
    AtlasedSystem* system = AddSystem(7);
    const int32_t solved = system->GetSolveCount();
    manager.Update(); // no flush: the frame itself waits for the solve
    EXPECT_EQ(system->GetUpdateCounter(), 0);
    EXPECT_GE(system->GetSolveCount(), solved + 1);
}

TEST_F(RuntimeManagerTest, SolvedSystemsFlagTheirAtlasForUploadAndFreedAtlasesGo)
{
    AtlasedSystem* system = AddSystem(3);
    GIAtlasTextures* atlas = NewAtlas();
    int32_t ids[3];
    for (int i = 0; i < 3; ++i)
        ids[i] = atlas->textureIds[i] = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture)->GetInstanceID();
    atlas->systemRefCount = 2;
    system->m_AtlasTextures = atlas;
    EnlightenRuntimeManagerAccess::Atlases(manager)[Hash128(9, 9)] = atlas;
    EXPECT_FALSE(manager.IsOutputUpToDate()); // nothing solved yet

    manager.GetUpdateManager()->Update();
    manager.GetUpdateManager()->FlushCommands();
    EXPECT_TRUE(atlas->needsUpload[kGIAtlasIrradiance]);
    EXPECT_TRUE(atlas->hasOutput[kGIAtlasDirectionality]);
    EXPECT_FALSE(manager.IsOutputUpToDate()); // waiting for upload
    system->SetUpdateCounter(0);              // the frame's own solve leaves this system alone
    Frame();
    EXPECT_FALSE(atlas->needsUpload[kGIAtlasIrradiance]);
    EXPECT_EQ(manager.GetOutputUpdateCount(), 1);
    // The RGBX slot never gets output: with its texture present the output is not complete.
    EXPECT_FALSE(manager.IsOutputUpToDate());
    DeleteObjectInternal(Object::IDToPointer(ids[2]));
    EXPECT_TRUE(manager.IsOutputUpToDate());
    // Only directional lightmaps wait for the directionality texture.
    atlas->needsUpload[kGIAtlasDirectionality] = true;
    EXPECT_TRUE(manager.IsOutputUpToDate());
    EnlightenRuntimeManagerAccess::SetLightmapsModeInUse(manager, 1);
    EXPECT_FALSE(manager.IsOutputUpToDate());
    EnlightenRuntimeManagerAccess::SetLightmapsModeInUse(manager, 0);

    // An atlas still in use is kept, with an error.
    ReleaseAtlasTextures(*atlas);
    EXPECT_NE(Object::IDToPointer(ids[0]), nullptr);
    size_t refused = 0;
    for (const CapturedWrite& w : writes)
        refused += w.type == LogType_Error && w.text.find("Attempting to release atlas texture that is in use. Cannot release texture.") != std::string::npos;
    EXPECT_EQ(refused, 1u);
    // The system goes, and its two references with it; the next frame frees the atlas.
    EnlightenRuntimeManagerAccess::Systems(manager).clear();
    manager.GetUpdateManager()->RemoveSystem(GIGuid{3, 0});
    manager.GetUpdateManager()->FlushCommands();
    EXPECT_EQ(atlas->systemRefCount.load(), 0);
    Frame();
    EXPECT_TRUE(EnlightenRuntimeManagerAccess::Atlases(manager).empty());
    EXPECT_EQ(Object::IDToPointer(ids[0]), nullptr);
    EXPECT_EQ(Object::IDToPointer(ids[1]), nullptr);
}
