#pragma once
// The pile the physics benchmarks step: a pyramid of 20 rows (210 boxes) and ten stacks of 10 on
// a static ground, 600 steps of 1/60 s, in a bare kit scene and in Bullet's world, and how far
// its top boxes drifted.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>
#include "Benchmarks/physics/KitFoundation.h"
#include "Host/Physics/PhysicsKit.h"

namespace pile_benchmarks
{
using namespace host::physics;

constexpr int kRows = 20;
constexpr int kStacks = 10;
constexpr int kStackHeight = 10;
constexpr int kSteps = 600;
constexpr float kStep = 1.0f / 60.0f;
constexpr float kHalf = 0.5f;

// Where every box starts; the last of the pyramid and of each stack are the tops.
struct Layout
{
    std::vector<Vec3> boxes;
    std::vector<size_t> tops;
    Layout()
    {
        for (int row = 0; row < kRows; ++row)
            for (int i = 0; i < kRows - row; ++i)
                boxes.push_back({(float(i) - float(kRows - row - 1) * 0.5f) * 1.05f, kHalf + float(row) * 1.0f, 0});
        tops.push_back(boxes.size() - 1);
        for (int s = 0; s < kStacks; ++s)
        {
            for (int k = 0; k < kStackHeight; ++k)
                boxes.push_back({-22.5f + float(s) * 5.0f, kHalf + float(k) * 1.0f, 10});
            tops.push_back(boxes.size() - 1);
        }
    }
};

inline const Layout& TheLayout()
{
    static Layout layout;
    return layout;
}

// The largest distance a top box ended from where it started.
inline float WorstDrift(const std::vector<Vec3>& end)
{
    float worst = 0;
    for (size_t t : TheLayout().tops)
        worst = std::fmax(worst, (end[t] - TheLayout().boxes[t]).magnitude());
    return worst;
}

using kit_benchmarks::Foundation;

inline void StepKitPile(benchmark::State& state, uint32_t workers)
{
    PxPhysics* physics = PxCreatePhysics(kPhysicsVersion, Foundation(), PxTolerancesScale());
    PxDefaultCpuDispatcher* dispatcher = workers > 1 ? PxDefaultCpuDispatcherCreate(workers) : nullptr;
    PxMaterial* material = physics->createMaterial(0.6f, 0.6f, 0);
    std::vector<Vec3> end;
    for (auto _ : state)
    {
        state.PauseTiming();
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = {0, -9.81f, 0};
        desc.cpuDispatcher = dispatcher;
        desc.flags = SceneFlag_EnableCCD | SceneFlag_PersistentContactManifold;
        PxScene* scene = physics->createScene(desc);
        PxRigidStatic* ground = physics->createRigidStatic(Pose(Vec3(0, -0.5f, 0)));
        ground->createExclusiveShape(PxBoxGeometry({50, 0.5f, 50}), *material);
        scene->addActor(*ground);
        std::vector<PxRigidDynamic*> bodies;
        for (const Vec3& at : TheLayout().boxes)
        {
            PxRigidDynamic* b = physics->createRigidDynamic(Pose(at));
            b->createExclusiveShape(PxBoxGeometry({kHalf, kHalf, kHalf}), *material);
            PxRigidBodyExt::setMassAndUpdateInertia(*b, 1);
            b->setSolverIterationCounts(6, 1);
            scene->addActor(*b);
            bodies.push_back(b);
        }
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i)
        {
            scene->simulate(kStep);
            scene->fetchResults(true);
        }
        state.PauseTiming();
        end.clear();
        for (PxRigidDynamic* b : bodies)
        {
            end.push_back(b->getGlobalPose().p);
            b->release();
        }
        ground->release();
        scene->release();
        state.ResumeTiming();
    }
    state.counters["top_drift_m"] = WorstDrift(end);
    state.counters["workers"] = workers;
    material->release();
    if (dispatcher)
        dispatcher->release();
    physics->release();
}

inline void StepBulletPile(benchmark::State& state)
{
    std::vector<Vec3> end;
    for (auto _ : state)
    {
        state.PauseTiming();
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher collisions(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&collisions, &broadphase, &solver, &configuration);
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = 7;
        btBoxShape groundShape(btVector3(50, 0.5f, 50));
        btBoxShape boxShape(btVector3(kHalf, kHalf, kHalf));
        btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &groundShape));
        ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        ground.setFriction(0.6f);
        world.addRigidBody(&ground);
        btVector3 inertia;
        boxShape.calculateLocalInertia(1, inertia);
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        for (const Vec3& at : TheLayout().boxes)
        {
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &boxShape, inertia);
            info.m_friction = 0.6f;
            auto body = std::make_unique<btRigidBody>(info);
            body->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
            world.addRigidBody(body.get());
            bodies.push_back(std::move(body));
        }
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i)
            world.stepSimulation(kStep, 0, kStep);
        state.PauseTiming();
        end.clear();
        for (auto& b : bodies)
        {
            const btVector3& p = b->getWorldTransform().getOrigin();
            end.push_back({float(p.x()), float(p.y()), float(p.z())});
            world.removeRigidBody(b.get());
        }
        world.removeRigidBody(&ground);
        state.ResumeTiming();
    }
    state.counters["top_drift_m"] = WorstDrift(end);
}
} // namespace pile_benchmarks
