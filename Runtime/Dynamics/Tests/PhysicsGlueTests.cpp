#include <limits>
#include <string>
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"

extern "C" void VxRegisterModule_Physics(ModuleRegistry& registry);

namespace
{
namespace px = host::physics;

TEST(PhysicsErrorStreamTest, WarningsAreDroppedAndReportsBecomeErrorsCutToTheBuffer)
{
    ErrorStream errors;
    LogRecorder log;
    errors.reportError(px::ErrorCode::DebugWarning, "quiet", "kit.cpp", 1);
    errors.reportError(px::ErrorCode::PerfWarning, "quiet", "kit.cpp", 2);
    EXPECT_TRUE(log.entries.empty());

    errors.reportError(px::ErrorCode::InvalidParameter, "bad radius", "kit.cpp", 3);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].type, LogType_Error);
    EXPECT_EQ(log.entries[0].text.rfind("[Physics.PhysX] bad radius", 0), 0u) << log.entries[0].text;

    log.entries.clear();
    errors.reportError(px::ErrorCode::DebugInfo, "note", "kit.cpp", 4);
    ASSERT_EQ(log.entries.size(), 2u) << "debug info is logged plainly, then as an error";
    EXPECT_EQ(log.entries[0].type, LogType_Log);
    EXPECT_EQ(log.entries[1].type, LogType_Error);

    log.entries.clear();
    const std::string longText(20000, 'x');
    errors.reportError(px::ErrorCode::InvalidOperation, longText.c_str(), "kit.cpp", 5);
    ASSERT_EQ(log.entries.size(), 1u);
    const std::string& logged = log.entries[0].text;
    EXPECT_EQ(logged.find('\n') == std::string::npos ? logged.size() : logged.find('\n'), 10239u);
    EXPECT_EQ(logged.substr(0, 16), "[Physics.PhysX] ");
}

TEST(PhysicsDispatcherTest, TasksRunThenReleaseAndTheCompletionTaskEndsTheWait)
{
    struct CountingTask : px::PxLightCpuTask
    {
        int runs = 0, releases = 0;
        void run() override { ++runs; }
        const char* getName() const override { return "counting"; }
        void release() override { ++releases; }
    } task;
    PhysxJobDispatcher dispatcher;
    dispatcher.submitTask(task);
    EXPECT_EQ(task.runs, 1);
    EXPECT_EQ(task.releases, 1);
    EXPECT_EQ(dispatcher.getWorkerCount(), uint32_t(GetJobQueueThreadCount()) + 1);

    // A one-body step through the engine's dispatcher and the completion task.
    px::PxPhysics& physics = *GetPhysicsSDK();
    px::PxSceneDesc desc(physics.getTolerancesScale());
    desc.gravity = px::Vec3(0, -10, 0);
    desc.cpuDispatcher = &dispatcher;
    px::PxScene* scene = physics.createScene(desc);
    px::PxRigidDynamic* body = physics.createRigidDynamic(px::Pose(px::Vec3(0, 10, 0)));
    body->createExclusiveShape(px::PxSphereGeometry(0.5f), *scene->getPhysics().createMaterial(0.5f, 0.5f, 0.0f));
    scene->addActor(*body);
    CompletionTask completion;
    completion.Prepare(*scene);
    EXPECT_FALSE(completion.IsDone());
    EXPECT_EQ(completion.GetScene(), scene);
    EXPECT_STREQ(completion.getName(), "Completion Task");
    ASSERT_TRUE(scene->simulate(0.1f, &completion));
    completion.removeReference(); // the caller's reference: the step's end drops the last
    completion.WaitUntilDone();
    EXPECT_TRUE(completion.IsDone());
    ASSERT_TRUE(scene->fetchResults(true));
    EXPECT_LT(body->getGlobalPose().p.y, 10.0f);
    body->release();
    scene->release();
}

TEST(PhysicsAllocatorTest, BlocksAreAlignedAndNullIsIgnored)
{
    NovodexAllocator allocator;
    void* block = allocator.allocate(100, "t", "f", 1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    allocator.deallocate(block);
    allocator.deallocate(nullptr);
}

// A foundation made ahead of the engine's keeps the kit from starting: the engine then runs
// without physics, and every operation that needs the kit does nothing.
TEST(PhysicsKitStartTest, AKitWhoseFoundationFailsLeavesEveryOperationDoingNothing)
{
    PhysicsManager::CleanupClass();
    ASSERT_EQ(GetPhysicsSDK(), nullptr);
    NovodexAllocator allocator;
    ErrorStream errors;
    px::PxFoundation* blocker = px::PxCreateFoundation(px::kFoundationVersion, allocator, errors);
    ASSERT_NE(blocker, nullptr);
    {
        LogRecorder log;
        PhysicsManager::InitializeClass();
        EXPECT_EQ(log.Count(LogType_Error, "Couldn't load physics"), 2);
    }
    EXPECT_EQ(GetPhysicsSDK(), nullptr);
    EXPECT_EQ(GetPhysicsCooking(), nullptr);
    {
        LogRecorder log;
        PhysicsManager* manager = CreateObjectFromCode<PhysicsManager>();
        EXPECT_EQ(log.Count(LogType_Warning, "Could not initialize FastCooker because PxFoundation is null."), 1);
        manager->SetDefaultContactOffset(0.5f);
        manager->SetClothInterCollisionDistance(3.0f);
        manager->m_BounceThreshold = 7.0f;
        manager->ResetToDefaults();
        manager->InitAfterLoad(0);
        EXPECT_EQ(manager->GetDefaultContactOffset(), 0.01f);
        EXPECT_EQ(manager->GetClothInterCollisionDistance(), 0.0f);
        EXPECT_EQ(manager->GetBounceThreshold(), 7.0f) << "resetting needs the kit";
        EXPECT_EQ(manager->CreatePhysicsScene(), kInvalidPhysicsSceneHandle);
        EXPECT_EQ(GetPhysicsScene(0), nullptr);
        EXPECT_FALSE(manager->GetInterpolationEnabled());
        PhysicsManager::RecreateEmptyScenes();
        DeleteObjectInternal(manager);
    }
    PhysicsManager::CleanupClass();
    ASSERT_TRUE(blocker->release());
    PhysicsManager::InitializeClass();
    EXPECT_NE(GetPhysicsSDK(), nullptr) << "the kit starts again for the other tests";
    EXPECT_EQ(GetPhysicsState().defaultHandle, 0) << "a fresh state counts from 0";
}

TEST(PhysicsModuleTest, InitialisationInstallsTheAfterLoadStepAndCleanUpRemovesIt)
{
    ModuleRegistry registry;
    VxRegisterModule_Physics(registry);
    ScopedSlotInstall<void()> none(gPhysicsAfterLevelLoad, nullptr);
    registry.initializeCallbacks.Invoke();
    ASSERT_NE(gPhysicsAfterLevelLoad.Get(), nullptr);
    const PlayerLoopSystem systems[] = {PlayerLoopSystem::EarlyUpdate_PhysicsResetInterpolatedTransformPosition, PlayerLoopSystem::FixedUpdate_PhysicsFixedUpdate,
                                        PlayerLoopSystem::PreUpdate_PhysicsUpdate};
    for (PlayerLoopSystem system : systems)
        EXPECT_NE(GetPlayerLoopCallbacks().Slot(system), nullptr) << "the physics systems run while the module is up";

    PhysicsManager* manager = CreateObjectFromCode<PhysicsManager>();
    GetManagerContext().managers[kPhysicsManagerSlot] = manager;
    manager->m_Gravity = Vector3f(0.0f, -2.0f, 0.0f);
    gPhysicsAfterLevelLoad.Get()();
    EXPECT_EQ(GetPhysicsScene(manager->GetDefaultPhysicsSceneHandle())->GetKitScene()->getGravity().y, -2.0f);
    manager->m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    manager->InitAfterLoad(0);
    GetManagerContext().managers[kPhysicsManagerSlot] = nullptr;
    DeleteObjectInternal(manager);

    registry.cleanupCallbacks.Invoke();
    EXPECT_EQ(gPhysicsAfterLevelLoad.Get(), nullptr);
    for (PlayerLoopSystem system : systems)
        EXPECT_EQ(GetPlayerLoopCallbacks().Slot(system), nullptr);
}

// ---- materials ----

using PhysicMaterialTest = PhysicsManagerTest;

TEST_F(PhysicMaterialTest, SettingsAreClampedToWhatTheKitTakes)
{
    PhysicMaterial* material = CreateObjectFromCode<PhysicMaterial>();
    ASSERT_NE(material->GetKitMaterial(), nullptr);
    struct Case
    {
        float dynamicFriction, staticFriction, bounciness;
        float expectedDynamic, expectedStatic, expectedRestitution;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.3f, 0.4f, 1.5f, 0.3f, 0.4f, 1.0f},
        {-1.0f, 0.2f, -0.2f, 0.0f, 0.2f, 0.0f},
        {inf, inf, 0.5f, 3.4028233e38f, 3.4028233e38f, 0.5f},
    };
    for (const Case& c : cases)
    {
        material->m_DynamicFriction = c.dynamicFriction;
        material->m_StaticFriction = c.staticFriction;
        material->m_Bounciness = c.bounciness;
        material->m_FrictionCombine = 2;
        material->m_BounceCombine = 3;
        material->ApplyToKitMaterial(nullptr);
        const px::PxMaterial& kit = *material->GetKitMaterial();
        EXPECT_EQ(kit.getDynamicFriction(), c.expectedDynamic);
        EXPECT_EQ(kit.getStaticFriction(), c.expectedStatic);
        EXPECT_EQ(kit.getRestitution(), c.expectedRestitution);
        EXPECT_EQ(kit.getFrictionCombineMode(), px::CombineMode::Minimum);
        EXPECT_EQ(kit.getRestitutionCombineMode(), px::CombineMode::Maximum);
    }
    const uint32_t materials = GetPhysicsSDK()->getNbMaterials();
    material->ReleaseKitMaterial();
    material->ReleaseKitMaterial();
    EXPECT_EQ(GetPhysicsSDK()->getNbMaterials(), materials - 1) << "released once";
    material->ApplyToKitMaterial(nullptr); // nothing to apply to
    DeleteObjectInternal(material);
}

TEST_F(PhysicMaterialTest, TheDefaultMaterialReachesTheKitsFirstMaterial)
{
    px::PxMaterial* first = nullptr;
    ASSERT_EQ(GetPhysicsSDK()->getMaterials(&first, 1), 1u);
    PhysicMaterial* material = CreateObjectFromCode<PhysicMaterial>();
    material->m_DynamicFriction = 0.1f;
    material->m_StaticFriction = 0.2f;
    material->m_Bounciness = 0.7f;
    manager->m_DefaultMaterial = material;
    manager->ApplyDefaultMaterial();
    EXPECT_EQ(manager->GetCachedDefaultMaterial(), material);
    EXPECT_EQ(first->getDynamicFriction(), 0.1f);
    EXPECT_EQ(first->getStaticFriction(), 0.2f);
    EXPECT_EQ(first->getRestitution(), 0.7f);

    // A reference to an object that is gone leaves the kit's defaults.
    DeleteObjectInternal(material);
    manager->ApplyDefaultMaterial();
    EXPECT_EQ(manager->GetCachedDefaultMaterial(), nullptr);
    EXPECT_EQ(first->getDynamicFriction(), 0.6f);
    EXPECT_EQ(first->getStaticFriction(), 0.6f);
    EXPECT_EQ(first->getRestitution(), 0.0f);
}
} // namespace
