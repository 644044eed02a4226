// The pile as game objects (a Rigidbody and a BoxCollider each, over a static ground collider)
// stepped through the physics manager, against the same pile in a bare kit scene on one worker:
// what the engine adds around the kit (transform sync, write-back, reports) shows as the ratio.
// Bullet's world steps the same pile in the same run. Then rays into the settled pile through
// the engine's queries, the bare kit scene and Bullet's world, and particles swept among boxes.
#include <benchmark/benchmark.h>
#include <random>
#include <vector>
#include "Benchmarks/physics/PileScenes.h"
#include "Runtime/Dynamics/PhysXRaycast.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/PhysicsGlue.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace pile_benchmarks
{
namespace
{
Transform& TransformOf(GameObject& go) { return *static_cast<Transform*>(go.QueryTransform()); }

// The engine starts the kit's one foundation; the bare scenes share it.
void StartEngine()
{
    if (!ObjectRegistryExists())
        StartObjectModelAsTheEngineDoes();
}

// The ground and the pile's boxes as game objects, the boxes first.
std::vector<GameObject*> MakePileObjects()
{
    std::vector<GameObject*> objects;
    const char* boxNames[] = {"Transform", "Rigidbody", "BoxCollider", nullptr};
    for (const Vec3& at : TheLayout().boxes)
    {
        GameObject& box = CreateGameObject("Box", boxNames);
        TransformOf(box).SetPosition(Vector3f(at.x, at.y, at.z));
        objects.push_back(&box);
    }
    const char* groundNames[] = {"Transform", "BoxCollider", nullptr};
    GameObject& ground = CreateGameObject("Ground", groundNames);
    TransformOf(ground).SetPosition(Vector3f(0.0f, -0.5f, 0.0f));
    ground.QueryComponent<BoxCollider>()->SetSize(Vector3f(100.0f, 1.0f, 100.0f));
    objects.push_back(&ground);
    return objects;
}

void DestroyObjects(std::vector<GameObject*>& objects)
{
    for (size_t i = objects.size(); i-- > 0;)
        DestroyObjectHighLevel(objects[i]);
    objects.clear();
}

struct EngineWorld
{
    PhysicsManager* manager = CreateObjectFromCode<PhysicsManager>();
    EngineWorld() { GetManagerContext().managers[kPhysicsManagerSlot] = manager; }
    ~EngineWorld()
    {
        GetManagerContext().managers[kPhysicsManagerSlot] = nullptr;
        DeleteObjectInternal(manager);
    }
};
} // namespace

void BM_PileObjects_Vx(benchmark::State& state)
{
    StartEngine();
    if (GetPhysicsSDK() == nullptr)
    {
        state.SkipWithError("the kit did not start");
        return;
    }
    EngineWorld world;
    PhysicsManager* manager = world.manager;
    const PhysicsSceneHandle handle = manager->GetDefaultPhysicsSceneHandle();
    std::vector<Vec3> end;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<GameObject*> objects = MakePileObjects();
        manager->SyncTransforms();
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i)
            manager->Simulate(handle, kStep);
        state.PauseTiming();
        end.clear();
        for (size_t i = 0; i + 1 < objects.size(); ++i)
        {
            const Vector3f p = TransformOf(*objects[i]).GetPosition();
            end.push_back({p.x, p.y, p.z});
        }
        DestroyObjects(objects);
        state.ResumeTiming();
    }
    state.counters["top_drift_m"] = WorstDrift(end);
}

void BM_PileObjects_Base(benchmark::State& state)
{
    StartEngine();
    StepKitPile(state, 1);
}

void BM_PileObjectsBullet(benchmark::State& state) { StepBulletPile(state); }

// ---- queries into the settled pile ----

constexpr int kRays = 100000;
constexpr float kRayLength = 100.0f;

struct QueryRay
{
    Vector3f origin, direction;
};

// Rays from above the pile, tilted at random, the same for every side.
const std::vector<QueryRay>& TheRays()
{
    static const std::vector<QueryRay> rays = [] {
        std::mt19937 random(154);
        std::uniform_real_distribution<float> x(-12.0f, 12.0f), z(-2.0f, 12.0f), tilt(-0.3f, 0.3f);
        std::vector<QueryRay> out;
        for (int i = 0; i < kRays; ++i)
        {
            const Vec3 d = Vec3(tilt(random), -1.0f, tilt(random)).getNormalized();
            out.push_back({Vector3f(x(random), 30.0f, z(random)), Vector3f(d.x, d.y, d.z)});
        }
        return out;
    }();
    return rays;
}

// The pile as game objects, stepped until it settles; every side queries these poses.
struct SettledPile
{
    EngineWorld world;
    std::vector<GameObject*> objects = MakePileObjects();
    std::vector<Pose> poses;
    SettledPile()
    {
        world.manager->SyncTransforms();
        for (int i = 0; i < kSteps; ++i)
            world.manager->Simulate(world.manager->GetDefaultPhysicsSceneHandle(), kStep);
        for (size_t i = 0; i + 1 < objects.size(); ++i)
        {
            Transform& t = TransformOf(*objects[i]);
            const Vector3f p = t.GetPosition();
            const Quaternionf q = t.GetRotation();
            poses.push_back(Pose(Vec3(p.x, p.y, p.z), Quat(q.x, q.y, q.z, q.w)));
        }
    }
    ~SettledPile() { DestroyObjects(objects); }
};

void BM_PileRaycast_Vx(benchmark::State& state)
{
    StartEngine();
    SettledPile pile;
    const PhysicsSceneHandle handle = pile.world.manager->GetDefaultPhysicsSceneHandle();
    int hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (const QueryRay& r : TheRays())
        {
            RaycastHit hit;
            hits += PhysicsQuery::Raycast(handle, Ray(r.origin, r.direction), hit, -1, 0, kRayLength) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}

void BM_PileRaycast_Base(benchmark::State& state)
{
    StartEngine();
    SettledPile pile;
    PxPhysics* physics = GetPhysicsSDK();
    PxScene* scene = physics->createScene(PxSceneDesc(physics->getTolerancesScale()));
    PxMaterial* material = physics->createMaterial(0.6f, 0.6f, 0);
    std::vector<PxRigidActor*> actors;
    PxRigidStatic* ground = physics->createRigidStatic(Pose(Vec3(0, -0.5f, 0)));
    ground->createExclusiveShape(PxBoxGeometry({50, 0.5f, 50}), *material);
    scene->addActor(*ground);
    actors.push_back(ground);
    for (const Pose& pose : pile.poses)
    {
        PxRigidDynamic* b = physics->createRigidDynamic(pose);
        b->createExclusiveShape(PxBoxGeometry({kHalf, kHalf, kHalf}), *material);
        scene->addActor(*b);
        actors.push_back(b);
    }
    const uint16_t flags = HitFlag_Position | HitFlag_Normal | HitFlag_Distance | HitFlag_UV;
    int hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (const QueryRay& r : TheRays())
        {
            PxRaycastBuffer hit;
            hits += scene->raycast(Vec3(r.origin.x, r.origin.y, r.origin.z), Vec3(r.direction.x, r.direction.y, r.direction.z), kRayLength, hit, flags) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    for (PxRigidActor* a : actors)
        a->release();
    scene->release();
    material->release();
}

void BM_PileRaycastBullet(benchmark::State& state)
{
    StartEngine();
    SettledPile pile;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    btBoxShape groundShape(btVector3(50, 0.5f, 50));
    btBoxShape boxShape(btVector3(kHalf, kHalf, kHalf));
    groundShape.setMargin(0);
    boxShape.setMargin(0);
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    auto add = [&](btCollisionShape& shape, const Pose& pose) {
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(&shape);
        object->setWorldTransform(btTransform(btQuaternion(pose.q.x, pose.q.y, pose.q.z, pose.q.w), btVector3(pose.p.x, pose.p.y, pose.p.z)));
        world.addCollisionObject(object.get());
        objects.push_back(std::move(object));
    };
    add(groundShape, Pose(Vec3(0, -0.5f, 0)));
    for (const Pose& pose : pile.poses)
        add(boxShape, pose);
    world.updateAabbs();
    int hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (const QueryRay& r : TheRays())
        {
            const btVector3 from(r.origin.x, r.origin.y, r.origin.z);
            const btVector3 to = from + btVector3(r.direction.x, r.direction.y, r.direction.z) * kRayLength;
            btCollisionWorld::ClosestRayResultCallback hit(from, to);
            world.rayTest(from, to, hit);
            hits += hit.hasHit() ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    for (auto& o : objects)
        world.removeCollisionObject(o.get());
}

// 10,000 particles (2,500 packets) falling a short way among 200 static boxes.
void BM_BatchParticleCollision(benchmark::State& state)
{
    StartEngine();
    EngineWorld world;
    std::vector<GameObject*> boxes;
    const char* names[] = {"Transform", "BoxCollider", nullptr};
    for (int i = 0; i < 200; ++i)
    {
        GameObject& box = CreateGameObject("Box", names);
        TransformOf(box).SetPosition(Vector3f(float(i % 20) * 2.0f - 19.0f, 0.0f, float(i / 20) * 2.0f - 9.0f));
        boxes.push_back(&box);
    }
    world.manager->SyncTransforms();
    std::mt19937 random(125);
    std::uniform_real_distribution<float> x(-20.0f, 20.0f), z(-10.0f, 10.0f), y(0.0f, 2.0f);
    dynamic_array<ParticleSweepPacket> packets(kMemTempAlloc);
    for (int p = 0; p < 2500; ++p)
    {
        ParticleSweepPacket packet;
        for (int i = 0; i < 4; ++i)
        {
            packet.index[i] = p * 4 + i;
            packet.startX[i] = packet.endX[i] = x(random);
            packet.startZ[i] = packet.endZ[i] = z(random);
            packet.startY[i] = y(random);
            packet.endY[i] = packet.startY[i] - 0.2f;
            packet.radius[i] = 0.05f;
        }
        packets.push_back(packet);
    }
    PhysXRaycast raycast;
    const ParticleCollisionParams params{-1, 256, 1.0f, false, false, false, false};
    dynamic_array<ParticleCollisionHit> hits(kMemTempAlloc);
    dynamic_array<ParticleCollisionForce> forces(kMemTempAlloc);
    for (auto _ : state)
    {
        hits.clear();
        forces.clear();
        raycast.BatchParticleCollision(world.manager->GetDefaultPhysicsSceneHandle(), Vector4f(1.0f / 60.0f, 0, 0, 0), packets, 10000, params, hits, forces);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = double(hits.size());
    DestroyObjects(boxes);
}

BENCHMARK(BM_PileObjects_Vx)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PileObjects_Base)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PileObjectsBullet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PileRaycast_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PileRaycast_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PileRaycastBullet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchParticleCollision)->Unit(benchmark::kMicrosecond);
} // namespace pile_benchmarks
