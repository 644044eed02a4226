#pragma once
// The component that puts a game object under 2D physics: it owns one solver body in its
// physics scene's world, keeps the body's settings, carries kinematic move requests and the
// poses the manager interpolates between fixed steps.
#include <cstdint>
#include "Modules/Physics2D/Solver/b2Body.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ObjectListNode.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class Collider2D;
class PhysicsMaterial2D;
class Rigidbody2D;
class Transform;
struct PhysicsScene2D;
struct RootMotionData;

enum RigidbodyType2D : int32_t
{
    kRigidbodyDynamic = 0,
    kRigidbodyKinematic = 1,
    kRigidbodyStatic = 2,
};

enum RigidbodyConstraints2D : int32_t
{
    kFreezePositionX = 1,
    kFreezePositionY = 2,
    kFreezeRotation = 4,
};

enum RigidbodyInterpolation2D : int32_t
{
    kInterpolateNone = 0,
    kInterpolate = 1,
    kExtrapolate = 2,
};

struct Pose2D
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
};

// What the manager keeps per rigidbody between steps; the pose jobs touch only these.
struct RigidbodyMoveAndPose
{
    int32_t interpolationSlot = -1;
    Rigidbody2D* owner = nullptr;
    Pose2D previous;
    Pose2D current;
    Pose2D lastSimulated;
    Vector2f savedLinearVelocity;
    float savedAngularVelocity = 0.0f;
    bool poseValid = false;
    bool movePositionPending = false;
    bool moveRotationPending = false;
};

typedef ObjectListNode<Rigidbody2D> Rigidbody2DListNode;

// The Z angle of a rotation: 2 atan2(z, w) taken with w >= 0.
float ZAngleOfRotation(const Quaternionf& q);

class Rigidbody2D : public Vexal::Component, public b2BodyOwner
{
    VX_DECLARE_OBJECT(Rigidbody2D, Vexal::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Rigidbody2D(MemLabelId label, CreationMode mode);
    ~Rigidbody2D() override;

    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void Deactivate(DeactivateMode mode) override;

    // ---- script-visible operations ----
    Vector2f GetPosition();
    void SetPosition(const Vector2f& position);
    float GetRotation();
    void MovePosition(const Vector2f& position);
    void MoveRotation(float degrees);
    Vector2f GetVelocity();
    void SetVelocity(const Vector2f& velocity);
    float GetDrag() const { return m_LinearDrag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    float GetGravityScale() const { return m_GravityScale; }
    void SetGravityScale(float scale);
    RigidbodyType2D GetBodyType() const { return RigidbodyType2D(m_BodyType); }
    void SetBodyType(RigidbodyType2D type, bool force = false);
    void SetFreezeRotation(bool freeze);
    void AddForce(const Vector2f& force, int32_t mode);
    // An animator's root movement: kinematic bodies are placed, dynamic ones take it as a
    // velocity (gravity keeping its weight); a record already applied is left alone.
    void ApplyRootMotion(RootMotionData& motion);

    // ---- native operations ----
    void CreateBody();
    void SetMass(float mass);
    float GetMassValue() const { return m_Mass; }
    void SetUseAutoMass(bool value) { m_UseAutoMass = value; }
    void SetSleepMode(int32_t mode);
    void SetAsleep(bool asleep);
    void SetMaterial(PPtr<PhysicsMaterial2D> material);
    PPtr<PhysicsMaterial2D> GetMaterial() const { return m_Material; }
    void SetConstraints(int32_t bits);
    int32_t GetConstraints() const { return m_Constraints; }
    void SetSimulated(bool simulated);
    bool GetSimulated() const { return m_Simulated; }
    void SetInterpolation(int32_t mode) { m_Interpolate = mode; }
    int32_t GetInterpolation() const { return m_Interpolate; }
    bool GetUseFullKinematicContacts() const { return m_UseFullKinematicContacts; }
    void SetUseFullKinematicContacts(bool value) { m_UseFullKinematicContacts = value; }
    int GetAttachedColliders(dynamic_array<Collider2D*>& out) const;
    bool IsSleeping() const;
    float GetAngularVelocityDegrees() const;
    // The velocity as the getter gives it, without the transform synchronisation.
    Vector2f GetVelocityUnsynced() const;
    void FinishMovePosition();
    void FinishMoveRotation();
    void UpdateParentRigidbody(const Rigidbody2D* ignore);
    static Rigidbody2D* FindAttachedRigidbody(GameObject& gameObject, const Rigidbody2D* ignore);
    void RefreshAttachedColliders();
    void UpdateConstraints(bool removeOnly);
    void ResetBodyToOrigin();
    void RecreateJoints();
    void ReregisterWithScene();
    void ResetPoses();

    b2Body* GetBody() const { return m_Body; }
    Rigidbody2D* GetParentRigidbody() const { return m_ParentRigidbody; }
    PhysicsScene2D* GetPhysicsScene() const { return m_Scene; }
    // Tells the scene's pose write-back that a move waits to be finished.
    void NoteMoveAsked();
    RigidbodyMoveAndPose& GetMoveAndPose() { return m_MoveAndPose; }
    Rigidbody2DListNode& GetSceneNode() { return m_SceneNode; }
    Transform& GetTransform() const;

    // b2BodyOwner: the mass reset reads its values from here.
    bool UseAutoMass() const override { return m_UseAutoMass; }
    float GetMass() const override { return m_Mass; }
    void SetAutoMass(float mass) override;
    bool GetExplicitCenterOfMass(b2Vec2* center) const override;
    bool GetExplicitInertia(float* inertia) const override;
    void OnMassReset(b2Body* body) override;

    static void InitializeClass();

private:
    void DestroyBody(DeactivateMode mode);
    void DestroyFreezeJoints();
    void ApplyDamping();

    float m_Mass;
    float m_LinearDrag;
    float m_AngularDrag;
    float m_GravityScale;
    bool m_Simulated;
    bool m_UseAutoMass;
    bool m_UseFullKinematicContacts;
    int32_t m_Constraints;
    int32_t m_Interpolate;
    int32_t m_SleepingMode;
    int32_t m_CollisionDetection;
    int32_t m_BodyType;
    PPtr<PhysicsMaterial2D> m_Material;
    bool m_UseCustomCenterOfMass = false;
    bool m_UseCustomInertia = false;
    Vector2f m_CustomCenterOfMass;
    float m_CustomInertia = 1.0f;

    b2Body* m_Body = nullptr;
    b2Joint* m_FreezeXJoint = nullptr;
    b2Joint* m_FreezeYJoint = nullptr;
    Rigidbody2DListNode m_SceneNode;
    RigidbodyMoveAndPose m_MoveAndPose;
    Rigidbody2D* m_ParentRigidbody = nullptr;
    PhysicsScene2D* m_Scene = nullptr;
};
