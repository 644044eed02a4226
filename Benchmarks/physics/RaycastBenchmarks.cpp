// 100,000 rays into 1,000 static boxes: the kit's scene raycast against Bullet's collision
// world over the same boxes, each returning the closest hit.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <new>
#include <random>
#include <vector>
#include "Benchmarks/physics/KitFoundation.h"
#include "Host/Physics/PhysicsKit.h"

namespace
{
using namespace host::physics;

constexpr int kBoxes = 1000;
constexpr int kRays = 100000;
constexpr float kWorld = 100.0f;
constexpr float kRayLength = 60.0f;

struct Box
{
    Vec3 centre, half;
    Quat rotation;
};

struct Ray
{
    Vec3 origin, dir;
};

// The same boxes and rays for both sides, from one seed.
struct Field
{
    std::vector<Box> boxes;
    std::vector<Ray> rays;
    Field()
    {
        std::mt19937 random(150);
        std::uniform_real_distribution<float> place(-kWorld / 2, kWorld / 2), size(0.5f, 3.0f), angle(0, 6.2831853f);
        std::normal_distribution<float> gauss;
        for (int i = 0; i < kBoxes; ++i)
        {
            Vec3 axis = Vec3(gauss(random), gauss(random), gauss(random)).getNormalized();
            boxes.push_back({{place(random), place(random), place(random)}, {size(random), size(random), size(random)}, Quat::fromAxisAngle(axis, angle(random))});
        }
        for (int i = 0; i < kRays; ++i)
            rays.push_back({{place(random), place(random), place(random)}, Vec3(gauss(random), gauss(random), gauss(random)).getNormalized()});
    }
};

const Field& TheField()
{
    static Field field;
    return field;
}

void BM_RaysIntoStaticBoxes_Vx(benchmark::State& state)
{
    PxPhysics* physics = PxCreatePhysics(kPhysicsVersion, kit_benchmarks::Foundation(), PxTolerancesScale());
    PxScene* scene = physics->createScene(PxSceneDesc(physics->getTolerancesScale()));
    PxMaterial* material = physics->createMaterial(0.5f, 0.5f, 0);
    std::vector<PxRigidStatic*> actors;
    for (const Box& b : TheField().boxes)
    {
        PxRigidStatic* a = physics->createRigidStatic(Pose(b.centre, b.rotation));
        a->createExclusiveShape(PxBoxGeometry(b.half), *material);
        scene->addActor(*a);
        actors.push_back(a);
    }
    int hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (const Ray& r : TheField().rays)
        {
            PxRaycastBuffer hit;
            hits += scene->raycast(r.origin, r.dir, kRayLength, hit) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    for (PxRigidStatic* a : actors)
        a->release();
    scene->release();
    material->release();
    physics->release();
}

void BM_RaysIntoStaticBoxes_Base(benchmark::State& state)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    std::vector<btBoxShape*> shapes;
    std::vector<btCollisionObject*> objects;
    for (const Box& b : TheField().boxes)
    {
        auto* shape = new btBoxShape(btVector3(b.half.x, b.half.y, b.half.z));
        shape->setMargin(0);
        auto* object = new btCollisionObject();
        object->setCollisionShape(shape);
        object->setWorldTransform(btTransform(btQuaternion(b.rotation.x, b.rotation.y, b.rotation.z, b.rotation.w), btVector3(b.centre.x, b.centre.y, b.centre.z)));
        world.addCollisionObject(object);
        shapes.push_back(shape);
        objects.push_back(object);
    }
    world.updateAabbs();
    int hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (const Ray& r : TheField().rays)
        {
            btVector3 from(r.origin.x, r.origin.y, r.origin.z);
            btVector3 to = from + btVector3(r.dir.x, r.dir.y, r.dir.z) * kRayLength;
            btCollisionWorld::ClosestRayResultCallback hit(from, to);
            world.rayTest(from, to, hit);
            hits += hit.hasHit() ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    for (btCollisionObject* o : objects)
    {
        world.removeCollisionObject(o);
        delete o;
    }
    for (btBoxShape* s : shapes)
        delete s;
}
} // namespace

BENCHMARK(BM_RaysIntoStaticBoxes_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RaysIntoStaticBoxes_Base)->Unit(benchmark::kMillisecond);
