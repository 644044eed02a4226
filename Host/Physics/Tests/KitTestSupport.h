#pragma once
// A foundation over a counting allocator and a recording error sink, the physics object, a
// cooking object and a scene, for the kit's tests.
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>
#include "Host/Physics/PhysicsKit.h"

namespace host::physics::testing
{
struct CountingAllocator : PxAllocatorCallback
{
    // Steps allocate on worker threads too.
    std::atomic<int> live{0};
    std::atomic<int> total{0};
    void* allocate(size_t size, const char*, const char*, int) override
    {
        ++live, ++total;
        return ::operator new(size, std::align_val_t(16));
    }
    void deallocate(void* block) override
    {
        --live;
        ::operator delete(block, std::align_val_t(16));
    }
};

struct Report
{
    ErrorCode code;
    std::string message;
};

struct RecordingErrors : PxErrorCallback
{
    std::vector<Report> reports;
    void reportError(ErrorCode code, const char* message, const char*, int) override { reports.push_back({code, message}); }
    void clear() { reports.clear(); }
};

class KitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        foundation = PxCreateFoundation(kFoundationVersion, allocator, errors);
        ASSERT_NE(foundation, nullptr);
        physics = PxCreatePhysics(kPhysicsVersion, *foundation, PxTolerancesScale());
        ASSERT_NE(physics, nullptr);
        PxCookingParams params(physics->getTolerancesScale());
        cooking = PxCreateCooking(kPhysicsVersion, *foundation, params);
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = {0, -9.81f, 0};
        scene = physics->createScene(desc);
        material = physics->createMaterial(0.6f, 0.6f, 0.0f);
    }
    void TearDown() override
    {
        for (PxActor* a : actors)
            a->release();
        scene->release();
        material->release();
        cooking->release();
        EXPECT_TRUE(physics->release());
        EXPECT_TRUE(foundation->release());
        EXPECT_EQ(allocator.live, 0) << "kit memory left behind";
    }

    PxRigidStatic* addStatic(const PxGeometry& g, const Pose& pose, uint8_t flags = ShapeFlag_SimulationShape | ShapeFlag_SceneQueryShape)
    {
        PxRigidStatic* a = physics->createRigidStatic(pose);
        a->createExclusiveShape(g, *material, flags);
        scene->addActor(*a);
        actors.push_back(a);
        return a;
    }
    PxRigidDynamic* addDynamic(const PxGeometry& g, const Pose& pose, bool inScene = true)
    {
        PxRigidDynamic* a = physics->createRigidDynamic(pose);
        a->createExclusiveShape(g, *material);
        if (inScene)
            scene->addActor(*a);
        actors.push_back(a);
        return a;
    }
    // Whether exactly one report arrived, of `code`, whose text begins with `call`.
    ::testing::AssertionResult reportedOnce(ErrorCode code, const std::string& call)
    {
        if (errors.reports.size() != 1)
            return ::testing::AssertionFailure() << errors.reports.size() << " reports";
        const Report& r = errors.reports[0];
        if (r.code != code || r.message.rfind(call, 0) != 0)
            return ::testing::AssertionFailure() << "code " << int(r.code) << ": " << r.message;
        return ::testing::AssertionSuccess();
    }

    CountingAllocator allocator;
    RecordingErrors errors;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxCooking* cooking = nullptr;
    PxScene* scene = nullptr;
    PxMaterial* material = nullptr;
    std::vector<PxActor*> actors;
};

inline void ExpectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
} // namespace host::physics::testing
