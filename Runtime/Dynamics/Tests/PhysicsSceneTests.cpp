#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Transform/Transform.h"

namespace
{
namespace px = host::physics;

using PhysicsSceneTest = PhysicsManagerTest;

px::PxFilterData Words(uint32_t w0, uint32_t w2, uint32_t w1 = 0, uint32_t w3 = 0) { return px::PxFilterData{w0, w1, w2, w3}; }

TEST_F(PhysicsSceneTest, PairFilterFollowsLayersKindsTriggersReportsAndContinuousDetection)
{
    constexpr uint32_t kTrigger = 32;
    constexpr uint32_t kSolveDiscrete = 0x401, kTouchDiscrete = 0x414, kContinuous = 0x801;
    struct Case
    {
        const char* what;
        uint32_t attributes0, attributes1;
        px::PxFilterData a, b;
        uint16_t expectedFilter;
        uint32_t expectedFlags; // read only when not suppressed
    };
    const uint32_t reports = uint32_t(px::PairFlag_NotifyTouchFound | px::PairFlag_NotifyContactPoints) << 8;
    const Case cases[] = {
        {"two plain shapes", 0, 1, Words(0, 1), Words(0, 2), px::FilterFlag_Default, kSolveDiscrete},
        {"collisions disabled on either side", 0, 1, Words(0, 1 | 16), Words(0, 2), px::FilterFlag_Suppress, 0},
        {"collisions disabled on the other side", 0, 1, Words(0, 1), Words(0, 2 | 16), px::FilterFlag_Suppress, 0},
        {"two meshes on colliding layers", 0, 0, Words(1, 1 | 32), Words(2, 1 | 32), px::FilterFlag_Suppress, 0},
        {"a mesh and a box", 0, 1, Words(0, 1 | 32), Words(0, 2), px::FilterFlag_Default, kSolveDiscrete},
        {"a trigger and a plain shape", kTrigger, 1, Words(0, 1), Words(0, 2), px::FilterFlag_Default, kTouchDiscrete},
        {"reports asked by one side", 0, 1, Words(reports, 1), Words(0, 2), px::FilterFlag_Default, kSolveDiscrete | (reports >> 8)},
        {"reports asked by the other side", 0, 1, Words(0, 1), Words(reports, 2), px::FilterFlag_Default, kSolveDiscrete | (reports >> 8)},
        // (32 >> 2) & 8 lands in bit 3, which the 0x3FF3 mask leaves out.
        {"a mesh bit against a continuous mode bit", 0, 1, Words(0, 32), Words(0, 8), px::FilterFlag_Default, kSolveDiscrete},
        {"continuous mode 1 against a static shape", 1, 0, Words(0, 2 | 4), Words(0, 1), px::FilterFlag_Default, kSolveDiscrete | kContinuous},
        {"continuous mode 1 against a dynamic shape", 1, 1, Words(0, 2 | 4), Words(0, 2), px::FilterFlag_Default, kSolveDiscrete},
        {"continuous mode 2 against a dynamic shape", 1, 1, Words(0, 2 | 4 | 8), Words(0, 2), px::FilterFlag_Default, kSolveDiscrete | kContinuous},
        {"continuous mode 2 against a static shape", 1, 0, Words(0, 2 | 4 | 8), Words(0, 1), px::FilterFlag_Default, kSolveDiscrete | kContinuous},
    };
    for (const Case& c : cases)
    {
        uint32_t flags = 0;
        EXPECT_EQ(PhysicsScenePairFilter(c.attributes0, c.a, c.attributes1, c.b, flags, nullptr, 0), c.expectedFilter) << c.what;
        if (c.expectedFilter == px::FilterFlag_Default)
        {
            EXPECT_EQ(flags, c.expectedFlags) << c.what;
        }
    }

    // Layers the matrix keeps apart never pair; a layer outside 0..31 logs and counts as colliding.
    manager->m_LayerCollisionMatrix[3] &= ~(1u << 4);
    uint32_t flags = 0;
    EXPECT_EQ(PhysicsScenePairFilter(0, Words(3, 1), 1, Words(4, 2), flags, nullptr, 0), px::FilterFlag_Suppress);
    EXPECT_EQ(PhysicsScenePairFilter(0, Words(4, 1), 1, Words(4, 2), flags, nullptr, 0), px::FilterFlag_Default);
    LogRecorder log;
    EXPECT_EQ(PhysicsScenePairFilter(0, Words(40, 1), 1, Words(4, 2), flags, nullptr, 0), px::FilterFlag_Default);
    EXPECT_EQ(log.Count(LogType_Error, "layer numbers must be between 0 and 31"), 1);
}

// A report whose actor or shape on either side was removed names something gone: no record.
TEST_F(PhysicsSceneTest, ContactReportsOfRemovedActorsOrShapesAreDropped)
{
    PhysicsScene* scene = GetPhysicsScene(manager->GetDefaultPhysicsSceneHandle());
    ASSERT_NE(scene, nullptr);
    SimulationCallbackReceiver receiver(*scene);
    struct Case
    {
        uint16_t headerFlags, pairFlags;
        size_t records;
    };
    const Case cases[] = {
        {0, 0, 1},
        {px::ContactPairHeaderFlag_RemovedActor0, 0, 0},
        {px::ContactPairHeaderFlag_RemovedActor1, 0, 0},
        {0, px::ContactPairFlag_RemovedShape0, 0},
        {0, px::ContactPairFlag_RemovedShape1, 0},
    };
    for (const Case& c : cases)
    {
        scene->GetCollisions().clear();
        px::PxContactPair pair;
        pair.flags = c.pairFlags;
        pair.events = 4;
        px::PxContactPairHeader header;
        header.flags = c.headerFlags;
        header.pairs = &pair;
        header.nbPairs = 1;
        receiver.onContact(header, &pair, 1);
        EXPECT_EQ(scene->GetCollisions().size(), c.records) << c.headerFlags << " " << c.pairFlags;
    }
    scene->GetCollisions().clear();
}

TEST(PhysicsSceneStartTest, TheKitsFirstSceneIsHandleZeroAndTheNextOne)
{
    PhysicsManager::CleanupClass();
    PhysicsManager::InitializeClass();
    PhysicsManager* manager = CreateObjectFromCode<PhysicsManager>();
    EXPECT_EQ(manager->GetDefaultPhysicsSceneHandle(), 0);
    EXPECT_EQ(manager->CreatePhysicsScene(), 1);
    manager->DestroyPhysicsScene(1);
    // The default scene answers by handle until it is destroyed, and again after a restart.
    PhysicsScene* first = GetPhysicsScene(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetHandle(), 0);
    manager->DestroyPhysicsScene(0);
    EXPECT_EQ(GetPhysicsScene(0), nullptr);
    DeleteObjectInternal(manager);
    PhysicsManager::CleanupClass();
    PhysicsManager::InitializeClass();
    ASSERT_NE(GetPhysicsScene(0), nullptr);
    EXPECT_EQ(GetPhysicsScene(0)->GetHandle(), 0);
}

TEST_F(PhysicsSceneTest, HandlesCountUpAndAreNeverReused)
{
    EXPECT_TRUE(manager->IsDefaultPhysicsScene(manager->GetDefaultPhysicsSceneHandle()));
    EXPECT_EQ(GetPhysicsState().scenes->size(), 1u);
    const PhysicsSceneHandle first = manager->CreatePhysicsScene();
    const PhysicsSceneHandle second = manager->CreatePhysicsScene();
    EXPECT_EQ(second, first + 1);
    EXPECT_GT(first, manager->GetDefaultPhysicsSceneHandle());
    EXPECT_FALSE(manager->IsDefaultPhysicsScene(first));
    ASSERT_NE(GetPhysicsScene(first), nullptr);
    EXPECT_NE(GetPhysicsScene(first)->GetKitScene(), nullptr);
    manager->DestroyPhysicsScene(first);
    EXPECT_EQ(GetPhysicsScene(first), nullptr);
    manager->DestroyPhysicsScene(first); // names no scene any more: nothing happens
    EXPECT_EQ(manager->CreatePhysicsScene(), second + 1);
    manager->DestroyPhysicsScene(second);
    manager->DestroyPhysicsScene(second + 1);
    EXPECT_EQ(GetPhysicsState().scenes->size(), 1u);
}

TEST_F(PhysicsSceneTest, EmptyScenesAreRecreatedUnderTheirHandleAndSceneswithActorsKeepTheirs)
{
    int marker = 0;
    PhysicsScene& empty = DefaultScene();
    const PhysicsSceneHandle handle = empty.GetHandle();
    empty.GetKitScene()->userData = &marker;
    empty.GetMaterial()->userData = &marker;

    const PhysicsSceneHandle busyHandle = manager->CreatePhysicsScene();
    PhysicsScene& busy = *GetPhysicsScene(busyHandle);
    busy.GetKitScene()->userData = &marker;
    px::PxRigidStatic* ground = GetPhysicsSDK()->createRigidStatic(px::Pose());
    busy.GetKitScene()->addActor(*ground);
    EXPECT_FALSE(busy.IsKitSceneEmpty());

    GlobalCallbacks::Get().afterLevelObjectsUnloaded.Invoke();
    EXPECT_EQ(GetPhysicsScene(handle), &empty);
    ASSERT_NE(empty.GetKitScene(), nullptr);
    EXPECT_EQ(empty.GetKitScene()->userData, nullptr) << "a new kit scene";
    EXPECT_EQ(empty.GetMaterial()->userData, nullptr) << "a new material";
    EXPECT_NE(empty.GetControllerManager(), nullptr);
    EXPECT_EQ(busy.GetKitScene()->userData, &marker) << "a scene holding an actor keeps its kit scene";
    ground->release();
    manager->DestroyPhysicsScene(busyHandle);
}

TEST_F(PhysicsSceneTest, KitScenesTakeTheSettingsTheyAreMadeWith)
{
    manager->m_BroadphaseType = 1;
    manager->m_WorldSubdivisions = 3;
    manager->m_ContactsGeneration = 0;
    manager->m_ContactPairsMode = 3;
    manager->m_FrictionType = 2;
    const PhysicsSceneHandle boxes = manager->CreatePhysicsScene();
    px::PxScene& kit = *GetPhysicsScene(boxes)->GetKitScene();
    EXPECT_EQ(kit.getNbBroadPhaseRegions(), 9u);
    EXPECT_EQ(GetPhysicsScene(boxes)->GetBroadPhaseRegions().size(), 9u);
    EXPECT_NE(kit.getFlags() & px::SceneFlag_PersistentContactManifold, 0u) << "whatever the contacts generation";
    EXPECT_NE(kit.getFlags() & px::SceneFlag_KinematicKinematicPairs, 0u);
    EXPECT_NE(kit.getFlags() & px::SceneFlag_KinematicStaticPairs, 0u);
    EXPECT_EQ(kit.getFlags() & px::SceneFlag_AdaptiveForce, 0u);
    EXPECT_EQ(kit.getFrictionType(), px::FrictionType::TwoDirectional);
    EXPECT_EQ(kit.getFilterShader(), &PhysicsScenePairFilter);
    EXPECT_EQ(kit.getCpuDispatcher(), &GetPhysicsKitObjects().dispatcher);
    EXPECT_EQ(GetPhysicsScene(boxes)->GetMaterial()->getRestitution(), 0.01f);
    manager->DestroyPhysicsScene(boxes);

    manager->m_BroadphaseType = 2;
    const PhysicsSceneHandle sweep = manager->CreatePhysicsScene();
    EXPECT_EQ(GetPhysicsScene(sweep)->GetKitScene()->getNbBroadPhaseRegions(), 0u) << "every other value sweeps and prunes";
    manager->DestroyPhysicsScene(sweep);
}

TEST_F(PhysicsSceneTest, BodiesGoToTheListOfTheirDepthAndObjectsOutsideScenesToTheDefaultScene)
{
    const char* components[] = {"Transform", nullptr};
    GameObject& root = CreateGameObject("Root", components);
    GameObject& child = CreateGameObject("Child", components);
    Transform& rootTransform = *static_cast<Transform*>(root.QueryTransform());
    static_cast<Transform*>(child.QueryTransform())->SetParent(&rootTransform);

    PhysicsScene& scene = DefaultScene();
    PhysicsListNode<Rigidbody> rootLink, childLink;
    scene.AddBodyToDepthList(rootLink, rootTransform);
    scene.AddBodyToDepthList(childLink, *static_cast<Transform*>(child.QueryTransform()));
    EXPECT_EQ(scene.GetDepthList(0).Size(), 1u);
    EXPECT_EQ(scene.GetDepthList(1).Size(), 1u);
    scene.AddBodyToDepthList(childLink, rootTransform); // relinking moves it
    EXPECT_EQ(scene.GetDepthList(0).Size(), 2u);
    EXPECT_TRUE(scene.GetDepthList(1).Empty());
    rootLink.Unlink();
    childLink.Unlink();

    EXPECT_EQ(GetPhysicsSceneFromGameObject(child), &scene);
    DestroyObjectHighLevel(&root);
}

TEST_F(PhysicsSceneTest, CaptureStoresThePosesOfInterpolatingBodiesOnly)
{
    PhysicsScene& scene = DefaultScene();
    JobFence fence;
    scene.ScheduleInterpolationCapture(fence);
    EXPECT_FALSE(fence.HasGroup()) << "no records, no jobs";

    const int kCount = 600; // more than two jobs' worth
    std::vector<px::PxRigidDynamic*> actors;
    std::vector<RigidbodyInterpolation> records(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        actors.push_back(GetPhysicsSDK()->createRigidDynamic(px::Pose(px::Vec3(float(i), 2.0f, 0.0f))));
        records[size_t(i)].actor = actors.back();
        records[size_t(i)].interpolate = i % 2 == 0 ? 1 : 2;
        scene.GetInterpolationList().PushBack(records[size_t(i)].link);
    }
    scene.ScheduleInterpolationCapture(fence);
    SyncJobFence(fence);
    for (int i = 0; i < kCount; ++i)
    {
        const RigidbodyInterpolation& r = records[size_t(i)];
        EXPECT_EQ(r.disabled, 0);
        EXPECT_EQ(r.previousPosition.x, i % 2 == 0 ? float(i) : 0.0f) << i;
    }
    scene.ReleaseKitScene(); // unlinks the records
    EXPECT_TRUE(scene.GetInterpolationList().Empty());
    scene.CreateKitScene();
    for (px::PxRigidDynamic* actor : actors)
        actor->release();
}
} // namespace
