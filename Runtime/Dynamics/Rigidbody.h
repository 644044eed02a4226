#pragma once
// The component that puts a game object under 3D simulation: one kit dynamic actor that its
// colliders (and those of children without a nearer body) hang their shapes on, the stored body
// settings pushed to the kit, and the rules the engine adds on top (clamps, constraints,
// kinematic and continuous detection, report bits, interpolation, depth ordering).
#include <cstdint>
#include "Host/Physics/PhysicsKit.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Dynamics/PhysicsList.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Collider;
class PhysicsScene;
class Transform;
struct RigidbodyInterpolation;
struct RootMotionData;

// Bits of "m_Constraints".
enum RigidbodyConstraints : int32_t
{
    kFreezePositionX = 2,
    kFreezePositionY = 4,
    kFreezePositionZ = 8,
    kFreezeRotationX = 16,
    kFreezeRotationY = 32,
    kFreezeRotationZ = 64,
    kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
    kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
};

class Rigidbody : public Vexal::Component
{
    VX_DECLARE_OBJECT(Rigidbody, Vexal::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Rigidbody(MemLabelId label, CreationMode mode);
    ~Rigidbody() override;

    static void InitializeClass();

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void SupportedMessagesChanged(uint32_t mask) override;
    void Deactivate(DeactivateMode mode) override;

    // ---- the actor ----
    void Create(bool addToScene);
    void ReleaseActor(bool reattachColliders);
    host::physics::PxRigidDynamic* GetActor() const { return m_Actor; }
    PhysicsScene* GetPhysicsScene() const { return m_Scene; }
    bool IsInScene() const { return m_InScene; }

    // ---- settings (a non-finite value is refused and the field keeps its value) ----
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetUseGravity(bool use);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool kinematic);
    int32_t GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(int32_t mode);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);
    int32_t GetConstraints() const { return m_Constraints; }
    void SetConstraints(int32_t constraints);
    uint8_t GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(uint8_t mode);
    void SetMaxAngularVelocity(float velocity);
    void SetSolverIterations(int32_t count);
    void SetSolverVelocityIterations(int32_t count);

    void SetCenterOfMass(const Vector3f& center);
    void SetInertiaTensor(const Vector3f& tensor);
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    void UpdateMassDistribution();

    // ---- motion ----
    Vector3f GetVelocity() const;
    Vector3f GetAngularVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    void SetAngularVelocity(const Vector3f& velocity);
    Vector3f GetPosition();
    Quaternionf GetRotation();
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    void SetPosition(const Vector3f& position) { SetPositionFromTransform(position, true, false); }
    void SetRotation(const Quaternionf& rotation);
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);
    void AddForce(const Vector3f& force, int32_t mode);
    void AddRelativeTorque(const Vector3f& torque, int32_t mode);
    bool IsSleeping() const;
    void WakeUpIfAsleep();

    // ---- following the transform ----
    void SyncFromTransform(bool teleport);
    void SetPositionFromTransform(const Vector3f& position, bool teleport, bool follow);
    void SetRotationFromTransform(const Quaternionf& rotation, bool teleport, bool follow);
    void ApplyConstraints();
    bool GetFollowTransform() const { return m_FollowTransform; }
    void HandleRootMotion(RootMotionData& motion);

    // ---- hierarchy and interpolation ----
    void FindParentBody(const Rigidbody* ignore);
    void RefreshChildBodies(const Rigidbody* ignore);
    void RelinkSceneNode();
    void UpdateInterpolation();
    Rigidbody* GetParentBody() const { return m_ParentBody; }
    RigidbodyInterpolation* GetInterpolationRecord() const { return m_Interpolation; }
    PhysicsListNode<Rigidbody>& GetSceneNode() { return m_SceneNode; }

    // The stored fields, in stream order.
    float m_Mass = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    bool m_UseGravity = true;
    bool m_IsKinematic = false;
    uint8_t m_Interpolate = 0;
    int32_t m_Constraints = 0;
    int32_t m_CollisionDetection = 0;

private:
    void SetContinuousFlags(host::physics::PxRigidDynamic& actor, int32_t mode) const;
    void ForEachAttachedCollider(void (*visit)(Collider&, void*), void* context) const;
    void SetKinematicTarget(const host::physics::Pose& target);
    Transform& GetTransformRef() const;

    PhysicsListNode<Rigidbody> m_SceneNode{this};
    host::physics::PxRigidDynamic* m_Actor = nullptr;
    PhysicsScene* m_Scene = nullptr;
    bool m_InScene = false;
    bool m_ImplicitTensor = true;
    bool m_ImplicitCenterOfMass = true;
    int32_t m_AppliedCollisionDetection = 0;
    bool m_DetectCollisions = true;
    bool m_AppliedDetectCollisions = true;
    bool m_FollowTransform = false;
    Rigidbody* m_ParentBody = nullptr;
    RigidbodyInterpolation* m_Interpolation = nullptr;
};

// The body a kit actor belongs to, or null for a static actor.
inline Rigidbody* RigidbodyFromActor(const host::physics::PxRigidActor* actor)
{
    return actor != nullptr && actor->getType() == host::physics::ActorType::RigidDynamic ? static_cast<Rigidbody*>(actor->userData) : nullptr;
}
