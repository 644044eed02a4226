// A particle system riding a 3D body: its emitter moves at the body's velocity.
#include "Runtime/Dynamics/PhysicsModuleInterface.h"
#include "Runtime/Dynamics/Tests/PhysicsWorldTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
class ParticleRigidbodyTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        SetIPhysics(&module);
    }
    void TearDown() override
    {
        SetIPhysics(nullptr);
        PhysicsWorldTest::TearDown();
    }
    // The frame's transform read, then one update of `dt`.
    void Step(ParticleSystem& ps, float dt)
    {
        ps.UpdateTransformState();
        ps.UpdateImmediate(0, dt);
    }
    PhysicsModule module;
};
} // namespace

TEST_F(ParticleRigidbodyTest, TheEmitterTakesTheNearestBodysVelocityAndItsOwnMotionOnTheBody)
{
    Rigidbody& body = MakeBody(Vector3f(1.0f, 2.0f, 3.0f));
    body.SetUseGravity(false);
    body.SetVelocity(Vector3f(3.0f, 4.0f, 5.0f));
    GameObject& emitter = Make("Emitter", {"ParticleSystem"}, Vector3f(1.0f, 2.0f, 3.0f));
    Transform& t = TransformOf(emitter);
    t.SetParent(&TransformOf(body));
    ParticleSystem& ps = *emitter.QueryComponent<ParticleSystem>();
    ps.GetModules().emission.enabled = false;
    ps.GetState().moveWithTransform = 1;
    const ParticleSystemRuntimeState& r = ps.GetRuntimeState();
    ps.Emit(1);

    // The body is on the parent: a still emitter on it moves at the body's velocity.
    Step(ps, 0.5f);
    EXPECT_TRUE(r.rigidbodyValid);
    EXPECT_EQ(r.rigidbodyPosition, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(r.emitterVelocity, Vector3f(3.0f, 4.0f, 5.0f));

    // Moved 1 along x on a body that stayed put: the body's velocity plus its own 2 per second.
    t.SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    Step(ps, 0.5f);
    EXPECT_EQ(r.emitterVelocity, Vector3f(5.0f, 4.0f, 5.0f));

    // A kinematic body gives no sample: only the emitter's own motion counts.
    body.SetIsKinematic(true);
    t.SetLocalPosition(Vector3f(2.0f, 0.0f, 0.0f));
    Step(ps, 0.5f);
    EXPECT_FALSE(r.rigidbodyValid);
    EXPECT_EQ(r.emitterVelocity, Vector3f(2.0f, 0.0f, 0.0f));

    // Nor with the option off.
    body.SetIsKinematic(false);
    body.SetVelocity(Vector3f(3.0f, 4.0f, 5.0f));
    ps.GetState().useRigidbodyForVelocity = false;
    Step(ps, 0.5f);
    EXPECT_FALSE(r.rigidbodyValid);
    EXPECT_EQ(r.emitterVelocity, Vector3f(0.0f, 0.0f, 0.0f));
}
