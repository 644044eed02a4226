#pragma once
// The base of the 2D joint components: owns one solver joint between this game object's
// Rigidbody2D and a connected one (or the scene's ground body), rebuilds it whenever the
// component's life or settings change it, and breaks it when its reaction exceeds a limit.
#include <cstdint>
#include "Modules/Physics2D/Solver/b2Math.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ObjectListNode.h"
#include "Runtime/BaseClasses/PPtr.h"

class b2Joint;
struct b2JointDef;
class Joint2D;
class Rigidbody2D;
struct PhysicsScene2D;

typedef ObjectListNode<Joint2D> Joint2DListNode;

class Joint2D : public Behaviour
{
    VX_DECLARE_OBJECT(Joint2D, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Joint2D(MemLabelId label, CreationMode mode);
    ~Joint2D() override;

    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void Deactivate(DeactivateMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    virtual bool CreateSolverJoint() = 0;
    virtual void DestroySolverJoint(bool forgetReferenceAngle);
    virtual bool ConnectedBodyIsBodyA() const { return false; }
    virtual bool AllowsConnectedBody() const { return true; }

    void RecreateJoint(bool connectedBodyChanged);
    // The native side of the script's connectedBody setter; 0 is the ground.
    void SetConnectedBody(int32_t rigidbodyInstanceID);
    PPtr<Rigidbody2D> GetConnectedBody() const { return m_ConnectedRigidBody; }
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnableCollision(bool value) { m_EnableCollision = value; }
    float GetBreakForce() const { return m_BreakForce; }
    void SetBreakForce(float force) { m_BreakForce = force; }
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakTorque(float torque) { m_BreakTorque = torque; }

    // Zero for a step below 0.0001 or without a solver joint.
    b2Vec2 GetReactionForce(float step) const;
    float GetReactionTorque(float step) const;

    b2Joint* GetSolverJoint() const { return m_SolverJoint; }
    PhysicsScene2D* GetPhysicsScene() const { return m_Scene; }
    bool IsBreakable() const { return m_BreakableNode.IsInList(); }

    // Joints of the scene whose reaction over `step` exceeded a limit are sent
    // "OnJointBreak2D" and destroyed.
    static void BreakJoints(PhysicsScene2D& scene, float step);
    static void InitializeClass();
    static void CleanupClass();

protected:
    // The connected rigidbody when the reference resolves.
    Rigidbody2D* ResolveConnectedRigidbody() const;
    // Adds the bodies, collision flag and user data to `def` and creates the solver joint.
    void CreateJointFromDefinition(b2JointDef& def);

    PPtr<Rigidbody2D> m_ConnectedRigidBody;
    bool m_EnableCollision;
    float m_BreakForce;
    float m_BreakTorque;

private:
    int32_t m_LastConnectedBody = 0;
    b2Joint* m_SolverJoint = nullptr;
    Joint2DListNode m_BreakableNode;
    PhysicsScene2D* m_Scene = nullptr;
};
