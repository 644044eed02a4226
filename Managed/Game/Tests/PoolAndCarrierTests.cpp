// The object pool, projectiles, portals, the ballistic solver, carrying platforms, rope swings
// and the menu-action relay over the fake engine's objects, tags and parents.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include "Host/Input/InputKit.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Level/LevelTypes.h"
#include "Managed/Game/Menus/MenuTypes.h"
#include "Managed/Game/Player/PlayerTypes.h"
#include "Managed/Game/Tests/GameFakeEngine.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"

namespace gametests
{
namespace
{
using namespace Brellix::Game;
using VexalEngine::GameObject;
using VexalEngine::Rigidbody2D;
using VexalEngine::Transform;
using VexalEngine::Quaternion;

class GameLevelObjects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallGameFakes();
        Fake().Clear();
        Fake().cloneObjects = true;
        EnsureStatics<ObjectPool>();
        EnsureStatics<GameConstants>();
        EnsureStatics<GravitySwitcher>();
        ObjectPool::pools->Clear();
        Tweening::TweenKit::s_Runner = vexrt::New<Tweening::TweenRunner>();
    }
    void TearDown() override
    {
        ObjectPool::pools->Clear();
        Tweening::TweenKit::s_Runner = nullptr;
        PlayerController::Instance = nullptr;
        GravitySwitcher::gravityChanged = nullptr;
        GravitySwitcher::gravityDown = true;
    }
    static FakePose& Pose(vexrt::Object* object) { return Fake().poses[TransformOfObject(object)]; }
    static void Place(vexrt::Object* object, float x, float y)
    {
        Pose(object).position[0] = x;
        Pose(object).position[1] = y;
    }
    static void StepTweens(int frames, float seconds = 0.05f)
    {
        for (int i = 0; i < frames; ++i)
        {
            ++Fake().frameCount;
            Tweening::TweenKit::s_Runner->Step(Tweening::kNormalUpdate, Fake().frameCount, seconds, seconds);
        }
    }
    template <class T>
    static T* Collider(GameObject* object)
    {
        auto* collider = Bare<T>();
        Fake().gameObjects[collider] = object;
        if (Fake().components.count(object))
            Fake().components[collider] = Fake().components[object];
        return collider;
    }
};

TEST_F(GameLevelObjects, TheEleventhSpawnGrowsThePoolToTwentyAndSpawnsArePlacedAndSwitchedOn)
{
    GameObject* prefab = MakeGameObject("Spark");
    GameObject* parent = MakeGameObject("Holder");
    std::vector<PoolMember*> spawned;
    for (int i = 0; i < 11; ++i)
        spawned.push_back(ObjectPool::Spawn(prefab, nullptr, Vector3{float(i), 2.0f, 0.0f}, Quaternion::get_identity()));
    ASSERT_EQ(ObjectPool::pools->get_Count(), 1);
    ObjectPool* pool = ObjectPool::pools->get_Item(0);
    EXPECT_EQ(Fake().names[pool->poolObject], "Pool Spark");
    EXPECT_EQ(pool->members->get_Count(), 20);
    for (int i = 0; i < 11; ++i)
    {
        EXPECT_TRUE(spawned[size_t(i)]->pooledObject->get_activeSelf()) << i;
        EXPECT_FLOAT_EQ(Fake().poses[spawned[size_t(i)]->pooledTransform].position[0], float(i));
        EXPECT_EQ(Fake().parents.count(spawned[size_t(i)]->pooledTransform), 0u) << "a null parent leaves it at the root";
    }
    EXPECT_FALSE(pool->members->get_Item(11)->pooledObject->get_activeSelf());
    EXPECT_EQ(Fake().parents[pool->members->get_Item(11)->pooledTransform], pool->poolTransform);

    // Switched off, the first clone is the next one handed out.
    spawned[0]->pooledObject->SetActive(false);
    PoolMember* again = ObjectPool::Spawn(prefab, static_cast<Transform*>(TransformOfObject(parent)), Vector3{}, Quaternion::get_identity());
    EXPECT_EQ(again, spawned[0]);
    EXPECT_EQ(Fake().parents[again->pooledTransform], TransformOfObject(parent));
    EXPECT_EQ(pool->members->get_Count(), 20);
}

TEST_F(GameLevelObjects, APoolOfAnUnloadedSceneIsDroppedAndTheNextSpawnMakesAFreshOne)
{
    GameObject* prefab = MakeGameObject("Spark");
    ObjectPool* old = ObjectPool::FindPool(prefab);
    old->m_CachedPtr = nullptr; // its scene was unloaded
    ObjectPool* fresh = ObjectPool::FindPool(prefab);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(ObjectPool::pools->get_Count(), 1);
    EXPECT_EQ(ObjectPool::pools->get_Item(0), fresh);
    EXPECT_EQ(ObjectPool::FindPool(prefab), fresh);
}

TEST_F(GameLevelObjects, AClonesSwitchedOffComesBackUnderThePoolWithItsScaleAtTheFramesEnd)
{
    GameObject* prefab = MakeGameObject("Spark");
    for (bool poolActive : {true, false})
    {
        SCOPED_TRACE(poolActive);
        ObjectPool::pools->Clear();
        ObjectPool* pool = ObjectPool::FindPool(prefab);
        PoolMember* member = ObjectPool::Spawn(prefab, static_cast<Transform*>(TransformOfObject(MakeGameObject("Holder"))), Vector3{}, Quaternion::get_identity());
        const FakePose start = Fake().poses[member->pooledTransform];
        Fake().poses[member->pooledTransform].localScale[0] = 7.0f;
        if (!poolActive)
            Fake().inactiveHierarchy.insert(pool->poolObject);
        Fake().lastRoutine = nullptr;
        member->pooledObject->SetActive(false);
        member->OnDisable(); // the engine's message on switching off
        if (!poolActive)
        {
            EXPECT_EQ(Fake().lastRoutine, nullptr);
            EXPECT_NE(Fake().parents[member->pooledTransform], pool->poolTransform);
            continue;
        }
        ASSERT_NE(Fake().lastRoutine, nullptr);
        EXPECT_TRUE(vexrt::IEnumerator::MoveNext(Fake().lastRoutine)); // waits for the frame's end
        EXPECT_NE(Fake().parents[member->pooledTransform], pool->poolTransform);
        EXPECT_FALSE(vexrt::IEnumerator::MoveNext(Fake().lastRoutine));
        EXPECT_EQ(Fake().parents[member->pooledTransform], pool->poolTransform);
        EXPECT_FLOAT_EQ(Fake().poses[member->pooledTransform].localScale[0], start.localScale[0]);
    }
}

struct ProjectileSetup
{
    GameObject* object;
    Projectile* projectile;
    Rigidbody2D* body;
};

ProjectileSetup MakeProjectile(bool ignorePlayer)
{
    ProjectileSetup s{};
    s.object = MakeGameObject("Bullet", "Projectile");
    s.projectile = AddTo<Projectile>(s.object);
    s.body = Bare<Rigidbody2D>();
    s.projectile->body = s.body;
    s.projectile->ignorePlayer = ignorePlayer;
    s.projectile->speed = 4.0f;
    s.projectile->portalDuration = 0.1f;
    s.projectile->divurPrefab = MakeGameObject("Burst");
    s.projectile->divurPoint = static_cast<Transform*>(TransformOfObject(MakeGameObject("Tip")));
    return s;
}

TEST_F(GameLevelObjects, AProjectileBurstsOnWhatItHitsWithAnEffectSizedToIt)
{
    struct Case
    {
        const char* tag;
        bool ignorePlayer;
        bool bursts;
    } cases[] = {{"Player", false, true},
                 {"Player", true, false},
                 {"Catcher", true, true},
                 // A bolt just fired still overlaps the one its launcher reloads at the muzzle.
                 {"Projectile", false, false},
                 {"Untagged", false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.tag) + (c.ignorePlayer ? " ignoring the player" : ""));
        ObjectPool::pools->Clear();
        ProjectileSetup s = MakeProjectile(c.ignorePlayer);
        float* scale = Pose(s.object).localScale;
        scale[0] = scale[1] = scale[2] = 2.0f;
        Fake().poses[s.projectile->divurPoint].position[0] = 5.0f;
        Fake().poses[s.projectile->divurPoint].position[1] = 6.0f;
        s.projectile->OnTriggerEnter2D(Collider<VexalEngine::Collider2D>(MakeGameObject("Other", c.tag)));
        EXPECT_EQ(!s.object->get_activeSelf(), c.bursts);
        EXPECT_EQ(ObjectPool::pools->get_Count(), c.bursts ? 1 : 0);
        if (!c.bursts)
            continue;
        EXPECT_EQ(Fake().bodies[s.body].bodyType, 2); // static
        PoolMember* effect = ObjectPool::pools->get_Item(0)->members->get_Item(0);
        const FakePose& pose = Fake().poses[effect->pooledTransform];
        EXPECT_FLOAT_EQ(pose.position[0], 5.0f);
        EXPECT_FLOAT_EQ(pose.position[1], 6.0f);
        for (float axis : pose.localScale)
            EXPECT_FLOAT_EQ(axis, 1.98f); // (2 + 2 + 2) x 0.33
    }
}

TEST_F(GameLevelObjects, AProjectileCrossesAPortalAndLeavesAlongTheExitAtItsSpeed)
{
    ProjectileSetup s = MakeProjectile(false);
    GameObject* entryObject = MakeGameObject("Entry");
    GameObject* exitObject = MakeGameObject("Exit");
    Portal* entry = AddTo<Portal>(entryObject);
    Portal* exit = AddTo<Portal>(exitObject);
    entry->exit = exit;
    exit->particles = Bare<VexalEngine::ParticleSystem>();
    Fake().names[exit->particles] = "ExitParticles";
    Place(entryObject, 1.0f, 0.0f);
    Place(exitObject, 10.0f, 4.0f);
    // The exit faces down: its right vector is (0, -1).
    const Quaternion turned = Quaternion::AngleAxis(-90.0f, Vector3::get_forward());
    std::copy(&turned.x, &turned.x + 4, Pose(exitObject).rotation);
    Fake().bodies[s.body].velocity[0] = 3.0f;
    Fake().bodies[s.body].velocity[1] = -4.0f;

    entry->OnTriggerEnter2D(Collider<VexalEngine::Collider2D>(s.object));
    EXPECT_FLOAT_EQ(Fake().bodies[s.body].velocity[0], 0.0f);
    s.projectile->EnterPortal(entry, exit); // already in transit: ignored
    StepTweens(2);                          // shrunk into the entry
    EXPECT_FLOAT_EQ(Pose(s.object).position[0], 1.0f);
    EXPECT_FLOAT_EQ(Pose(s.object).localScale[0], 0.0f);
    StepTweens(2); // across to the exit
    EXPECT_FLOAT_EQ(Pose(s.object).position[0], 10.0f);
    EXPECT_FLOAT_EQ(Pose(s.object).position[1], 4.0f);
    EXPECT_EQ(Fake().bodies[s.body].bodyType, 0);
    EXPECT_NEAR(Fake().bodies[s.body].velocity[0], 0.0f, 1e-5f);
    EXPECT_NEAR(Fake().bodies[s.body].velocity[1], -5.0f, 1e-5f);                                // |(3, -4)| along the exit's right
    EXPECT_NEAR(static_cast<Transform*>(TransformOfObject(s.object))->get_up().y, -1.0f, 1e-5f); // turned to fly that way
    EXPECT_EQ(std::count(Fake().calls.begin(), Fake().calls.end(), "Play ExitParticles 1"), 1);  // the exit's burst, children too
    StepTweens(2);
    EXPECT_FLOAT_EQ(Pose(s.object).localScale[0], 1.0f);
    s.projectile->EnterPortal(entry, exit); // free again: a new crossing starts
    EXPECT_FLOAT_EQ(Fake().bodies[s.body].velocity[1], 0.0f);

    // An entry without an exit lets projectiles pass.
    ProjectileSetup other = MakeProjectile(false);
    Fake().bodies[other.body].velocity[0] = 3.0f;
    other.projectile->EnterPortal(exit, nullptr);
    EXPECT_FLOAT_EQ(Fake().bodies[other.body].velocity[0], 3.0f);
}

TEST_F(GameLevelObjects, ALauncherHoldsOneFrozenBoltAndFiresItWithItsOwnPlayerRule)
{
    GameObject* prefab = MakeGameObject("Bolt", "Projectile");
    AddTo<Projectile>(prefab);
    // Made ahead so each clone can be given the body the prefab's data would carry.
    ObjectPool* pool = ObjectPool::FindPool(prefab);
    for (int i = 0; i < pool->members->get_Count(); ++i)
    {
        PoolMember* member = pool->members->get_Item(i);
        Projectile* bolt = member->pooledObject->GetComponent<Projectile>();
        bolt->body = Bare<Rigidbody2D>();
        bolt->speed = 1.0f;
        bolt->ignorePlayer = false;
        Pose(member->pooledObject).localScale[0] = 2.0f;
    }
    auto makeLauncher = [&](bool autoReload) {
        GameObject* object = MakeGameObject("Launcher");
        auto* launcher = AddTo<ProjectileLauncher>(object);
        launcher->projectilePrefab = prefab;
        GameObject* muzzle = MakeGameObject("Muzzle");
        Place(muzzle, 2.0f, 3.0f);
        launcher->spawnPoint = static_cast<Transform*>(TransformOfObject(muzzle));
        launcher->overrideSpeed = true;
        launcher->speed = 7.0f;
        launcher->autoReload = autoReload;
        return launcher;
    };

    auto boltOf = [](Projectile* bolt) { return static_cast<vexrt::Object*>(Fake().gameObjects[bolt]); };
    ProjectileLauncher* launcher = makeLauncher(true);
    launcher->Start();
    Projectile* first = launcher->loaded;
    ASSERT_NE(first, nullptr);
    launcher->Load(); // already holding one
    EXPECT_EQ(launcher->loaded, first);
    int shown = 0;
    for (int i = 0; i < pool->members->get_Count(); ++i)
        shown += pool->members->get_Item(i)->pooledObject->get_activeSelf() ? 1 : 0;
    EXPECT_EQ(shown, 1);
    EXPECT_FLOAT_EQ(Pose(boltOf(first)).position[0], 2.0f);
    EXPECT_FLOAT_EQ(Pose(boltOf(first)).position[1], 3.0f);
    EXPECT_EQ(Fake().bodies[first->body].bodyType, 2);
    EXPECT_TRUE(first->ignorePlayer);
    EXPECT_FLOAT_EQ(first->speed, 7.0f);
    EXPECT_FLOAT_EQ(Pose(boltOf(first)).localScale[0], 0.0f);
    StepTweens(4); // pops back in to its own scale
    EXPECT_FLOAT_EQ(Pose(boltOf(first)).localScale[0], 2.0f);

    launcher->Fire();
    EXPECT_FALSE(first->ignorePlayer); // its own rule again once it flies
    EXPECT_EQ(Fake().bodies[first->body].bodyType, 0);
    EXPECT_NEAR(Fake().bodies[first->body].velocity[1], 7.0f, 1e-5f);
    ASSERT_NE(launcher->loaded, nullptr);
    EXPECT_NE(launcher->loaded, first);

    // Without reloading it stays empty, and firing empty does nothing.
    ProjectileLauncher* single = makeLauncher(false);
    single->Load();
    Projectile* only = single->loaded;
    single->Fire();
    EXPECT_EQ(single->loaded, nullptr);
    Fake().bodies[only->body].velocity[1] = 0.0f;
    single->Fire();
    EXPECT_EQ(single->loaded, nullptr);
    EXPECT_FLOAT_EQ(Fake().bodies[only->body].velocity[1], 0.0f);

    // A switched-off launcher neither loads nor fires.
    ProjectileLauncher* off = makeLauncher(true);
    Fake().active[GameObjectOf(off)] = false;
    off->Load();
    EXPECT_EQ(off->loaded, nullptr);
}

TEST_F(GameLevelObjects, TheBallisticSpeedLandsOnTheTarget)
{
    // Flat 10 at 45 degrees under 9.81: speed sqrt(10 x 9.81) = 9.90454, half of it on each axis.
    Fake().gravity3D[1] = -9.81f;
    Vector3 v = BallisticSolver::LaunchVelocity(Vector3{0.0f, 0.0f, 0.0f}, Vector3{10.0f, 0.0f, 0.0f}, 45.0f);
    EXPECT_NEAR(v.x, 7.00357f, 1e-3f);
    EXPECT_NEAR(v.y, 7.00357f, 1e-3f);
    EXPECT_NEAR(v.z, 0.0f, 1e-5f);
    // Up 5 over 10 along z at 60 degrees: sqrt((10 + 5 / tan 60) x 9.81 / sin 120) = 12.08205.
    v = BallisticSolver::LaunchVelocity(Vector3{1.0f, 1.0f, 1.0f}, Vector3{1.0f, 6.0f, 11.0f}, 60.0f);
    EXPECT_NEAR(v.x, 0.0f, 1e-5f);
    EXPECT_NEAR(v.y, 12.08205f * 0.8660254f, 1e-3f);
    EXPECT_NEAR(v.z, 12.08205f * 0.5f, 1e-3f);
}

TEST_F(GameLevelObjects, APlatformCarriesThePlayerByItsContactsAndLetsAnyTaggedObjectGo)
{
    GameObject* platformObject = MakeGameObject("Platform");
    auto* platform = AddTo<PlatformCarrier>(platformObject);
    GameObject* player = MakeGameObject("Player", "Player");
    auto* collision = vexrt::New<VexalEngine::Collision2D>();
    Transform* playerTransform = static_cast<Transform*>(TransformOfObject(player));
    Transform* platformTransform = static_cast<Transform*>(TransformOfObject(platformObject));
    // The collision record names the collider; the fakes answer its object.
    auto* playerCollider = Collider<VexalEngine::Collider2D>(player);
    Fake().colliders = vexrt::List<vexrt::Object*>::Create();
    static_cast<vexrt::List<vexrt::Object*>*>(Fake().colliders)->Add(playerCollider);
    collision->m_Collider = 1;

    platform->carryOnCollision = false;
    platform->OnCollisionEnter2D(collision);
    EXPECT_EQ(Fake().parents.count(playerTransform), 0u);
    platform->OnTriggerEnter2D(playerCollider);
    EXPECT_EQ(Fake().parents[playerTransform], platformTransform);
    platform->OnTriggerEnter2D(Collider<VexalEngine::Collider2D>(MakeGameObject("Crate")));
    platform->OnTriggerExit2D(playerCollider);
    EXPECT_EQ(Fake().parents.count(playerTransform), 0u);

    // A release while nothing is carried still unparents; the stay handler takes it again.
    Fake().parents[playerTransform] = platformTransform;
    platform->OnTriggerExit2D(playerCollider);
    EXPECT_EQ(Fake().parents.count(playerTransform), 0u);
    platform->OnTriggerStay2D(playerCollider);
    EXPECT_EQ(Fake().parents[playerTransform], platformTransform);

    platform->carryOnCollision = true;
    platform->carryOnTrigger = false;
    platform->OnTriggerExit2D(playerCollider);
    EXPECT_EQ(Fake().parents[playerTransform], platformTransform); // trigger contacts no longer count
    platform->OnCollisionExit2D(collision);
    EXPECT_EQ(Fake().parents.count(playerTransform), 0u);
    platform->OnCollisionEnter2D(collision);
    EXPECT_EQ(Fake().parents[playerTransform], platformTransform);
}

TEST_F(GameLevelObjects, ARopeHoldsThePlayerUntilReleasedThenRefusesThemForHalfASecond)
{
    GameObject* ropeObject = MakeGameObject("Rope");
    auto* rope = AddTo<RopeSwing>(ropeObject);
    auto* joint = Bare<Joint2D>();
    rope->joint = joint;
    Place(ropeObject, 3.0f, 8.0f);
    rope->Start();
    EXPECT_EQ(Fake().anchors[joint], (std::vector<float>{3.0f, 8.0f}));

    auto* player = NewLive<PlayerController>();
    PlayerController::Instance = player;
    GameObject* playerObject = MakeGameObject("Player", "Player");
    auto* playerCollider = Collider<VexalEngine::Collider2D>(playerObject);
    auto* body = Bare<Rigidbody2D>();
    Fake().components[playerCollider] = body;
    Fake().bodies[body].freezeRotation = true;

    rope->OnTriggerEnter2D(Collider<VexalEngine::Collider2D>(MakeGameObject("Crate")));
    EXPECT_FALSE(player->onRope);
    rope->OnTriggerEnter2D(playerCollider);
    EXPECT_TRUE(player->onRope);
    EXPECT_EQ(player->rope, rope);
    EXPECT_TRUE(Fake().enabled[joint]);
    EXPECT_EQ(Fake().anchors[joint], (std::vector<float>{0.0f, -2.0f}));
    EXPECT_EQ(Fake().connectedBodies[joint], body);
    EXPECT_FALSE(Fake().bodies[body].freezeRotation);

    player->onRope = false;
    rope->OnTriggerEnter2D(playerCollider); // held already: nothing changes
    EXPECT_FALSE(player->onRope);

    rope->Release();
    EXPECT_EQ(player->rope, nullptr);
    EXPECT_FALSE(Fake().enabled[joint]);
    EXPECT_EQ(Fake().connectedBodies[joint], nullptr);
    EXPECT_EQ(Fake().anchors[joint], (std::vector<float>{3.0f, 8.0f}));
    vexrt::Object* cooldown = Fake().lastRoutine;
    ASSERT_TRUE(vexrt::IEnumerator::MoveNext(cooldown)); // waits half a second of game time
    rope->OnTriggerEnter2D(playerCollider);
    EXPECT_FALSE(player->onRope);
    EXPECT_FALSE(vexrt::IEnumerator::MoveNext(cooldown));
    rope->OnTriggerEnter2D(playerCollider);
    EXPECT_TRUE(player->onRope);
}

TEST_F(GameLevelObjects, EveryRopeHangsUpsideDownWhileGravityIsFlipped)
{
    GameObject* first = MakeGameObject("Rope A");
    GameObject* second = MakeGameObject("Rope B");
    RopeSwing* ropes[] = {AddTo<RopeSwing>(first), AddTo<RopeSwing>(second)};
    for (RopeSwing* rope : ropes)
    {
        rope->joint = Bare<Joint2D>();
        rope->Start();
    }
    Pose(first).localScale[0] = 2.0f;
    GravitySwitcher::SetGravity(false);
    for (GameObject* object : {first, second})
        EXPECT_FLOAT_EQ(Pose(object).localScale[1], -1.0f);
    EXPECT_FLOAT_EQ(Pose(first).localScale[0], 2.0f);
    GravitySwitcher::SetGravity(true);
    for (GameObject* object : {first, second})
        EXPECT_FLOAT_EQ(Pose(object).localScale[1], 1.0f);
    ropes[1]->OnDestroy();
    GravitySwitcher::SetGravity(false);
    EXPECT_FLOAT_EQ(Pose(first).localScale[1], -1.0f);
    EXPECT_FLOAT_EQ(Pose(second).localScale[1], 1.0f); // no longer told
}
} // namespace
} // namespace gametests
