#include "Host/Physics/Tests/KitTestSupport.h"

namespace host::physics::testing
{
namespace
{
using FoundationTest = KitTest;

TEST_F(FoundationTest, EveryKitObjectIsAllocatedThroughTheCallback)
{
    int before = allocator.live;
    PxRigidDynamic* body = physics->createRigidDynamic(Pose());
    body->createExclusiveShape(PxBoxGeometry({1, 1, 1}), *material);
    PxMaterial* extra = physics->createMaterial(0.1f, 0.1f, 0.1f);
    EXPECT_GT(allocator.live, before + 2); // actor, shape, its material list, the material
    body->release();
    extra->release();
    EXPECT_EQ(allocator.live, before);
}

TEST_F(FoundationTest, ReleasingTheFoundationWhileObjectsLiveIsRefused)
{
    errors.clear();
    EXPECT_FALSE(foundation->release());
    EXPECT_TRUE(reportedOnce(ErrorCode::InvalidOperation, "PxFoundation::release"));
}

TEST_F(FoundationTest, OnlyOneFoundationAndTheKitsVersions)
{
    RecordingErrors other;
    EXPECT_EQ(PxCreateFoundation(kFoundationVersion, allocator, other), nullptr);
    ASSERT_EQ(other.reports.size(), 1u);
    EXPECT_EQ(other.reports[0].code, ErrorCode::InvalidOperation);
    errors.clear();
    EXPECT_EQ(PxCreatePhysics(0x03030000, *foundation, PxTolerancesScale()), nullptr);
    EXPECT_TRUE(reportedOnce(ErrorCode::InvalidParameter, "PxCreatePhysics"));
    errors.clear();
    EXPECT_EQ(PxCreateCooking(0x03040100, *foundation, PxCookingParams(PxTolerancesScale())), nullptr);
    EXPECT_TRUE(reportedOnce(ErrorCode::InvalidParameter, "PxCreateCooking"));
}

TEST_F(FoundationTest, TheErrorMaskDropsTheKindsItLeavesOut)
{
    foundation->setErrorLevel(-131); // all but debug (2) and performance (128) warnings
    errors.clear();
    for (ErrorCode code : {ErrorCode::DebugInfo, ErrorCode::DebugWarning, ErrorCode::InvalidParameter, ErrorCode::InvalidOperation, ErrorCode::PerfWarning})
        VX_PHYSICS_REPORT(code, "code %d", int(code));
    ASSERT_EQ(errors.reports.size(), 3u);
    EXPECT_EQ(errors.reports[0].code, ErrorCode::DebugInfo);
    EXPECT_EQ(errors.reports[1].code, ErrorCode::InvalidParameter);
    EXPECT_EQ(errors.reports[2].code, ErrorCode::InvalidOperation);
    EXPECT_EQ(errors.reports[1].message, "code 4");
}

// Each call with an invalid argument is refused with one code-4 report naming it, and the
// value it would have set stays.
TEST_F(FoundationTest, InvalidArgumentsAreRefusedNamingTheCall)
{
    PxRigidDynamic* body = addDynamic(PxSphereGeometry(1), Pose());
    PxShape* shape = nullptr;
    body->getShapes(&shape, 1);
    const float nan = std::nanf("");
    const Pose badPosition(Vec3(nan, 0, 0));
    const Pose badRotation(Vec3(), Quat(0, 0, 0.5f, 0.5f));
    struct Case
    {
        const char* call;
        std::function<void()> act;
        std::function<bool()> unchanged;
    };
    const Case cases[] = {
        {"PxRigidDynamic::setGlobalPose", [&] { body->setGlobalPose(badPosition); }, [&] { return body->getGlobalPose().p == Vec3(); }},
        {"PxRigidDynamic::setGlobalPose", [&] { body->setGlobalPose(badRotation); }, [&] { return body->getGlobalPose().q.w == 1; }},
        {"PxShape::setLocalPose", [&] { shape->setLocalPose(badRotation); }, [&] { return shape->getLocalPose().q.w == 1; }},
        {"PxRigidBody::setMass", [&] { body->setMass(-1); }, [&] { return body->getMass() == 1; }},
        {"PxRigidBody::setMass", [&] { body->setMass(nan); }, [&] { return body->getMass() == 1; }},
        {"PxRigidBody::setLinearDamping", [&] { body->setLinearDamping(-0.5f); }, [&] { return body->getLinearDamping() == 0; }},
        {"PxRigidBody::setAngularDamping", [&] { body->setAngularDamping(nan); }, [&] { return body->getAngularDamping() == 0.05f; }},
        {"PxRigidBody::setMassSpaceInertiaTensor", [&] { body->setMassSpaceInertiaTensor({1, -1, 1}); }, [&] { return body->getMassSpaceInertiaTensor() == Vec3(1, 1, 1); }},
        {"PxShape::setGeometry", [&] { shape->setGeometry(PxSphereGeometry(-2)); }, [&] { return shape->getGeometry().sphere().radius == 1; }},
        {"PxShape::setGeometry", [&] { shape->setGeometry(PxSphereGeometry(nan)); }, [&] { return shape->getGeometry().sphere().radius == 1; }},
        {"PxRigidActor::createExclusiveShape", [&] { body->createExclusiveShape(PxBoxGeometry({1, -1, 1}), *material); }, [&] { return body->getNbShapes() == 1; }},
        {"PxRigidActor::createExclusiveShape", [&] { body->createExclusiveShape(PxCapsuleGeometry(nan, 1), *material); }, [&] { return body->getNbShapes() == 1; }},
        {"PxRigidDynamic::setSolverIterationCounts", [&] { body->setSolverIterationCounts(0, 1); }, [&] {
             uint32_t p, v;
             body->getSolverIterationCounts(p, v);
             return p == 4; }},
        {"PxMaterial::setRestitution", [&] { material->setRestitution(1.5f); }, [&] { return material->getRestitution() == 0; }},
    };
    for (const Case& c : cases)
    {
        errors.clear();
        c.act();
        EXPECT_TRUE(reportedOnce(ErrorCode::InvalidParameter, c.call)) << c.call;
        EXPECT_TRUE(c.unchanged()) << c.call;
    }
}
} // namespace
} // namespace host::physics::testing
