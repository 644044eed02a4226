// Revolute and wheel joints in a world: holding, limits, motor, reactions, the
// collide-connected rule and the creation rules of the world.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include "Modules/Physics2D/Solver/b2RevoluteJoint.h"
#include "Modules/Physics2D/Solver/b2WheelJoint.h"
#include "Modules/Physics2D/Solver/Tests/SolverTestBodies.h"

namespace
{
constexpr float kStep = 1.0f / 60.0f;

void StepFor(b2World& world, int steps)
{
    for (int i = 0; i < steps; ++i)
        world.Step(kStep, 8, 3);
}

b2Body* AddAnchorBody(b2World& world)
{
    b2BodyDef def;
    return world.CreateBody(&def);
}

// A 0.2 x 0.2 box whose centre hangs `arm` away from a hinge at the origin.
struct Pendulum
{
    b2World world;
    b2Body* ground = nullptr;
    b2Body* bob = nullptr;
    b2RevoluteJoint* joint = nullptr;

    explicit Pendulum(b2Vec2 bobAt, b2RevoluteJointDef def = {}, b2Vec2 gravity = b2Vec2(0.0f, -10.0f)) : world(gravity)
    {
        ground = AddAnchorBody(world);
        b2PolygonShape box = TestBox(0.1f, 0.1f);
        bob = AddShapeBody(world, box, bobAt);
        def.bodyA = ground;
        def.bodyB = bob;
        def.localAnchorA = b2Vec2(0.0f, 0.0f);
        def.localAnchorB = -1.0f * bobAt;
        joint = static_cast<b2RevoluteJoint*>(world.CreateJoint(&def));
    }
    float JointAngle() const { return bob->GetAngle() - ground->GetAngle() - joint->GetReferenceAngle(); }
};
}

TEST(Physics2DJoints, PendulumKeepsItsLengthWithinTheLinearSlop)
{
    Pendulum p(b2Vec2(2.0f, 0.0f));
    ASSERT_NE(p.joint, nullptr);
    float lowestY = 0.0f;
    for (int i = 0; i < 300; ++i)
    {
        StepFor(p.world, 1);
        EXPECT_LE(b2Distance(p.joint->GetAnchorA(), p.joint->GetAnchorB()), b2_linearSlop) << "step " << i;
        EXPECT_NEAR(p.bob->GetWorldCenter().Length(), 2.0f, b2_linearSlop) << "step " << i;
        lowestY = std::fmin(lowestY, p.bob->GetWorldCenter().y);
    }
    EXPECT_LT(lowestY, -1.9f) << "the bob swings through the bottom";
}

TEST(Physics2DJoints, HangingBobReportsItsWeightAsReaction)
{
    Pendulum p(b2Vec2(0.0f, -1.0f));
    StepFor(p.world, 30);
    const float weight = p.bob->GetMass() * 10.0f;
    b2Vec2 force = p.joint->GetReactionForce(1.0f / kStep);
    // Body A is the ground: the impulse on the bob is positive along +y.
    EXPECT_NEAR(force.x, 0.0f, 1e-3f);
    EXPECT_NEAR(force.y, weight, weight * 1e-3f);
    EXPECT_FLOAT_EQ(p.joint->GetReactionTorque(1.0f / kStep), 0.0f) << "no limit, no axial impulse";
}

TEST(Physics2DJoints, LimitsHoldTheAngleInRange)
{
    struct Case
    {
        const char* name;
        float lower, upper;
        b2LimitState held;
    };
    // Starting horizontal the bob falls clockwise, so the angle decreases.
    const Case cases[] = {
        {"lower side", -0.5f, 0.25f, e_atLowerLimit},
        {"equal", 0.01f, 0.05f, e_equalLimits}, // less than twice the angular slop apart
    };
    for (const Case& c : cases)
    {
        b2RevoluteJointDef def;
        def.enableLimit = true;
        def.lowerAngle = c.lower;
        def.upperAngle = c.upper;
        Pendulum p(b2Vec2(1.0f, 0.0f), def);
        for (int i = 0; i < 120; ++i)
        {
            StepFor(p.world, 1);
            EXPECT_GE(p.JointAngle(), c.lower - 2.0f * b2_angularSlop) << c.name << " step " << i;
        }
        EXPECT_EQ(p.joint->GetLimitState(), c.held) << c.name;
        EXPECT_NEAR(p.JointAngle(), c.lower, b2_angularSlop) << c.name << ": held at the lower angle";
        EXPECT_GT(p.joint->GetReactionTorque(1.0f / kStep), 0.0f) << c.name << ": the limit pushes the angle up";
    }
}

TEST(Physics2DJoints, ALimitCorrectsPastItsSlopByAtMostTheMaximumCorrectionAnIteration)
{
    struct Case
    {
        float startAngle, lower, upper;
    };
    // Beyond the upper angle by far (the correction is capped), by a little (the slop is left), and below the lower one.
    const Case cases[] = {{1.0f, 0.0f, 0.1f}, {0.15f, 0.0f, 0.1f}, {-0.3f, 0.0f, 0.1f}, {-0.05f, 0.0f, 0.1f}};
    for (const Case& c : cases)
    {
        b2RevoluteJointDef def;
        def.enableLimit = true;
        def.lowerAngle = c.lower;
        def.upperAngle = c.upper;
        Pendulum p(b2Vec2(0.0f, 0.0f), def, b2Vec2(0.0f, 0.0f)); // hinged at its centre: only the angle moves
        p.bob->SetTransform(b2Vec2(0.0f, 0.0f), c.startAngle);
        p.world.Step(kStep, 1, 1);
        const float maxCorrection = b2GetSolverTuning().maxAngularCorrection;
        const float beyond = c.startAngle > c.upper ? c.startAngle - c.upper : c.startAngle - c.lower;
        const float correction = beyond > 0.0f ? std::min(beyond - b2_angularSlop, maxCorrection) : std::max(beyond + b2_angularSlop, -maxCorrection);
        EXPECT_NEAR(p.JointAngle(), c.startAngle - correction, 1e-5f) << c.startAngle;
    }
}

TEST(Physics2DJoints, ALimitPushesButNeverPullsABodyLeavingIt)
{
    for (const float spin : {2.0f, -2.0f})
    {
        // At the lower angle turning up, or at the upper angle turning down: away from the limit.
        b2RevoluteJointDef def;
        def.enableLimit = true;
        def.lowerAngle = spin > 0.0f ? 0.0f : -1.0f;
        def.upperAngle = spin > 0.0f ? 1.0f : 0.0f;
        Pendulum p(b2Vec2(0.0f, 0.0f), def, b2Vec2(0.0f, 0.0f));
        p.bob->m_angularVelocity = spin;
        p.world.Step(kStep, 8, 3);
        EXPECT_EQ(p.joint->GetLimitState(), spin > 0.0f ? e_atLowerLimit : e_atUpperLimit);
        EXPECT_NEAR(p.bob->GetAngularVelocity(), spin, 1e-4f) << "the limit lets go";
    }
}

TEST(Physics2DJoints, EqualLimitsHoldTheLowerAngleAgainstBothDirections)
{
    for (float spin : {-20.0f, 20.0f})
    {
        b2RevoluteJointDef def;
        def.enableLimit = true;
        def.lowerAngle = 0.0f;
        def.upperAngle = 0.05f;
        Pendulum p(b2Vec2(1.0f, 0.0f), def, b2Vec2(0.0f, 0.0f));
        p.bob->m_angularVelocity = spin;
        StepFor(p.world, 60);
        EXPECT_NEAR(p.JointAngle(), 0.0f, b2_angularSlop) << "spin " << spin;
        EXPECT_EQ(p.joint->GetLimitState(), e_equalLimits);
    }
}

TEST(Physics2DJoints, MotorReachesItsSpeedWithinItsTorque)
{
    b2RevoluteJointDef def;
    def.enableMotor = true;
    def.motorSpeed = 2.0f;
    def.maxMotorTorque = 1000.0f;
    Pendulum p(b2Vec2(0.0f, 0.0f), def, b2Vec2(0.0f, 0.0f)); // a wheel on its axle
    StepFor(p.world, 10);
    EXPECT_NEAR(p.bob->GetAngularVelocity(), 2.0f, 1e-4f);

    // A weak motor only gets part of the way in one step: its impulse is capped at dt * torque.
    b2RevoluteJointDef weak = def;
    weak.maxMotorTorque = 0.01f;
    Pendulum q(b2Vec2(0.0f, 0.0f), weak, b2Vec2(0.0f, 0.0f));
    StepFor(q.world, 1);
    EXPECT_NEAR(q.joint->GetMotorImpulse(), kStep * 0.01f, 1e-7f);
    EXPECT_NEAR(q.bob->GetAngularVelocity(), kStep * 0.01f / q.bob->GetInertia(), 1e-4f);
}

TEST(Physics2DJoints, UnchangedLimitSettersNeitherWakeNorClearTheAxialImpulse)
{
    b2RevoluteJointDef def;
    def.enableLimit = true;
    def.lowerAngle = -0.5f;
    def.upperAngle = 0.25f;
    Pendulum p(b2Vec2(1.0f, 0.0f), def);
    StepFor(p.world, 60);
    const float axial = p.joint->GetImpulse().z;
    ASSERT_NE(axial, 0.0f);

    p.bob->Sleep();
    p.joint->EnableLimit(true);
    p.joint->SetLimits(-0.5f, 0.25f);
    EXPECT_FALSE(p.bob->IsAwake());
    EXPECT_EQ(p.joint->GetImpulse().z, axial);

    p.joint->SetLimits(-0.5f, 0.5f);
    EXPECT_TRUE(p.bob->IsAwake());
    EXPECT_EQ(p.joint->GetImpulse().z, 0.0f);
    EXPECT_FLOAT_EQ(p.joint->GetUpperLimit(), 0.5f);

    p.bob->Sleep();
    p.joint->EnableLimit(false);
    EXPECT_TRUE(p.bob->IsAwake());
    EXPECT_FALSE(p.joint->IsLimitEnabled());
}

TEST(Physics2DJoints, WheelJointHoldsTheLineAndIsNeverWarmStarted)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = AddAnchorBody(world);
    b2PolygonShape box = TestBox(0.5f, 0.5f);
    b2Body* body = AddShapeBody(world, box, b2Vec2(3.0f, 2.0f), {b2_dynamicBody, false, false, true, 0.0f, b2Vec2(4.0f, 1.0f)});
    b2WheelJointDef def;
    def.frequencyHz = 0.0f;
    def.Initialize(ground, body, body->GetWorldCenter(), b2Vec2(0.0f, 1.0f)); // slides on x = 3
    auto* wheel = static_cast<b2WheelJoint*>(world.CreateJoint(&def));
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->m_type, int32_t(e_wheelJoint));

    StepFor(world, 30);
    EXPECT_NEAR(body->GetWorldCenter().x, 3.0f, b2_linearSlop);
    EXPECT_LT(body->GetWorldCenter().y, 2.0f) << "free along the axis";

    // Initialising the velocity pass applies nothing of the last step's impulse.
    wheel->m_indexA = 0;
    wheel->m_indexB = 1;
    b2Position positions[2] = {{ground->GetWorldCenter(), 0.0f}, {body->GetWorldCenter(), 0.0f}};
    b2Velocity velocities[2] = {{b2Vec2(0.0f, 0.0f), 0.0f}, {b2Vec2(5.0f, 0.0f), 0.0f}};
    b2SolverData data{{kStep, 60.0f, 1.0f, 8, 3, true}, positions, velocities};
    wheel->InitVelocityConstraints(data);
    wheel->SolveVelocityConstraints(data);
    const float first = wheel->GetImpulse();
    EXPECT_NEAR(velocities[1].v.x, 0.0f, 1e-5f);
    EXPECT_NEAR(first, 5.0f * body->GetMass(), 1e-3f) << "the row's direction is the axis turned a quarter, -x";
    velocities[1].v = b2Vec2(0.0f, 0.0f);
    wheel->InitVelocityConstraints(data);
    EXPECT_EQ(wheel->GetImpulse(), 0.0f);
    EXPECT_EQ(velocities[1].v.x, 0.0f);
    EXPECT_EQ(wheel->GetReactionTorque(60.0f), 0.0f);
}

TEST(Physics2DJoints, ConnectedBodiesDoNotCollideUntilTheJointGoes)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2PolygonShape box = TestBox(0.5f, 0.5f);
    b2Body* a = AddShapeBody(world, box, b2Vec2(0.0f, 0.0f));
    b2Body* b = AddShapeBody(world, box, b2Vec2(0.5f, 0.0f)); // overlapping
    StepFor(world, 1);
    ASSERT_NE(a->GetContactList(), nullptr);

    b2RevoluteJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    def.localAnchorA = b2Vec2(0.25f, 0.0f);
    def.localAnchorB = b2Vec2(-0.25f, 0.0f);
    b2Joint* joint = world.CreateJoint(&def);
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(a->m_jointList->other, b);
    EXPECT_EQ(b->m_jointList->other, a);
    StepFor(world, 1);
    EXPECT_EQ(a->GetContactList(), nullptr) << "the filter drops the pair";
    EXPECT_FALSE(b->ShouldCollide(a));
    EXPECT_NEAR(b->GetWorldCenter().x - a->GetWorldCenter().x, 0.5f, b2_linearSlop) << "the bodies keep their overlap";

    world.DestroyJoint(joint);
    EXPECT_EQ(a->m_jointList, nullptr);
    EXPECT_EQ(b->m_jointList, nullptr);
    EXPECT_EQ(world.GetJointCount(), 0);
    EXPECT_TRUE(b->ShouldCollide(a)) << "the pair may collide again";
    // The broad phase reports pairs of proxies that left their fat boxes: move away and back.
    b->SetTransform(b2Vec2(5.0f, 0.0f), 0.0f);
    StepFor(world, 1);
    b->SetTransform(b2Vec2(0.5f, 0.0f), 0.0f);
    StepFor(world, 1);
    EXPECT_NE(a->GetContactList(), nullptr) << "the pair is found again";
}

TEST(Physics2DJoints, OnlyRevoluteAndWheelCodesMakeAJoint)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2PolygonShape box = TestBox(0.5f, 0.5f);
    b2Body* a = AddShapeBody(world, box, b2Vec2(0.0f, 0.0f));
    b2Body* b = AddShapeBody(world, box, b2Vec2(3.0f, 0.0f));
    for (int32_t code = 0; code <= 12; ++code)
    {
        b2RevoluteJointDef def; // large enough for either built type
        def.type = code;
        def.bodyA = a;
        def.bodyB = b;
        b2Joint* joint = world.CreateJoint(&def);
        const bool built = code == e_revoluteJoint || code == e_wheelJoint;
        EXPECT_EQ(joint != nullptr, built) << "code " << code;
        EXPECT_EQ(world.GetJointCount(), built ? 1 : 0) << "code " << code;
        EXPECT_EQ(a->m_jointList != nullptr, built) << "code " << code;
        if (joint)
            world.DestroyJoint(joint);
    }
}

TEST(Physics2DJoints, DestroyingABodyDestroysItsJoints)
{
    Pendulum p(b2Vec2(1.0f, 0.0f));
    ASSERT_EQ(p.world.GetJointCount(), 1);
    p.world.DestroyBody(p.bob);
    EXPECT_EQ(p.world.GetJointCount(), 0);
    EXPECT_EQ(p.ground->m_jointList, nullptr);
    StepFor(p.world, 1);
}
