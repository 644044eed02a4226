#pragma once
// The base of the 3D collision shape components: one kit shape while the game object is active
// and the collider enabled, on the nearest body's actor or on its own static actor, with the
// layer, the report switches and the owning collider in its filter words. The concrete classes
// supply the geometry.
#include <cstdint>
#include "Host/Physics/PhysicsKit.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class PhysicMaterial;
class PhysicsScene;
struct RaycastHit;
struct Ray;
class Rigidbody;
class Transform;
struct EngineMessage;

// The report switches of simulation word 0: touch found, touch lost and contact points, and
// with stays also touch persists (the kit's pair flags shifted left by 8).
inline constexpr uint32_t kColliderReportContacts = 0x21400;
inline constexpr uint32_t kColliderReportContactsAndStays = 0x21C00;

class Collider : public Vexal::Component
{
    VX_DECLARE_OBJECT(Collider, Vexal::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Collider(MemLabelId label, CreationMode mode);
    ~Collider() override;

    static void InitializeClass();

    void InitAfterLoad(int32_t mode) override;
    void ResetToDefaults() override;
    void CleanupBeforeDestroy() override;
    void SupportedMessagesChanged(uint32_t mask) override;
    void Deactivate(DeactivateMode mode) override;
    bool SupportsEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsIsTrigger() const { return true; }
    virtual void SetIsTrigger(bool trigger);
    virtual bool GetIsTrigger() const { return m_IsTrigger; }
    // The body whose actor holds the shape; null for a static shape or none.
    virtual Rigidbody* GetAttachedRigidbody() const;
    virtual AABB GetBounds();
    virtual AABB ComputeBoundsAt(Transform& transform);
    // The ray against this collider alone; a ray starting on or inside it hits nothing.
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& out);
    // The nearest point of the collider at its transform; the point itself when inside.
    Vector3f ClosestPoint(const Vector3f& point);
    // Builds the class's geometry and hands it to FinalizeCreate.
    virtual void Create(void* ignoredBody) = 0;
    virtual void Cleanup();
    virtual void Recreate();
    virtual void CreateIfNeeded();
    // Re-creates the shape when the body it should hang on is no longer the one it does.
    virtual bool RecreateIfRigidbodyChanged();
    virtual void UpdateShapeGeometry() {}
    virtual void UpdateShapePose(bool forceMassUpdate) {}
    virtual void TransformChanged(bool moved, bool scaled, bool forceMassUpdate);
    // The shape's world pose without scale.
    virtual void GetShapeWorldMatrix(Transform& transform, Matrix4x4f& out);
    virtual void UpdateStaticActorPose();

    void SetMaterial(PPtr<PhysicMaterial> material);
    int32_t GetMaterial() const { return m_Material.GetInstanceID(); }

    void SetCollisionsDisabled(bool disabled);
    void SetShapeCollisionDetectionMode(int32_t mode);
    void IgnoreCollision(Collider& other, bool ignore);
    bool IsIgnoringCollision(const Collider& other) const;

    void HandleLayersChanged();
    void HandleForceRecreate();
    // A body letting go: the shape is rebuilt as if that body were not there.
    void RecreateIgnoringRigidbody(Rigidbody& body);
    Rigidbody* FindNewAttachedRigidbody(const Rigidbody* ignored) const;
    // The shape's pose in the body transform's space (position and rotation only); false, with
    // an error, when it is not finite.
    bool GetShapeMatrixRelativeTo(Transform& bodyTransform, Matrix4x4f& out);
    void UpdateAttachedRigidbodyMass();

    host::physics::PxShape* GetShape() const { return m_Shape; }
    PhysicsScene* GetPhysicsScene() const { return m_PhysicsScene; }
    float GetContactOffset() const { return m_ContactOffset; }

protected:
    void FinalizeCreate(const host::physics::PxGeometry& geometry, void* ignoredBody);
    void SetStaticActorPose(const Vector3f& localPoint);
    // Re-places the shape after a move or a change of centre or axis; the same for every class.
    void PlaceShape(bool forceMassUpdate);
    Transform& GetTransformRef() const;

    PPtr<PhysicMaterial> m_Material;
    bool m_IsTrigger = false;
    bool m_Enabled = true;

private:
    bool CreateShape(const host::physics::PxGeometry& geometry, host::physics::PxRigidActor& actor, int32_t detectionMode, bool collisionsDisabled);
    host::physics::PxMaterial* ResolveKitMaterial() const;
    bool IsLiveAndEnabled() const;
    void SetTransformInterest(bool enable);
    void ForgetTriggerPairs();

    PhysicsScene* m_PhysicsScene = nullptr;
    host::physics::PxShape* m_Shape = nullptr;
    dynamic_array<Collider*> m_IgnoredColliders;
    // Colliders whose ignore sets hold this one, so destruction can take it out of them.
    dynamic_array<Collider*> m_IgnoredBy;
    float m_ContactOffset = 0.0f;
    bool m_InterestRegistered = false;
};

inline host::physics::Vec3 ToKit(const Vector3f& v) { return {v.x, v.y, v.z}; }
inline host::physics::Quat ToKit(const Quaternionf& q) { return {q.x, q.y, q.z, q.w}; }
inline Vector3f FromKit(const host::physics::Vec3& v) { return {v.x, v.y, v.z}; }

// The collider whose address a shape's filter words carry.
inline Collider* ColliderFromFilterData(uint32_t low, uint32_t high) { return reinterpret_cast<Collider*>((uint64_t(high) << 32) | low); }
// A message's bit in a game object's supported-message mask; 0 for one without a bit.
uint32_t SupportedMessageBit(const EngineMessage& message);
// The report switches for a game object's supported-message mask.
uint32_t ColliderReportSwitches(uint32_t supportedMessages);
// Trigger shapes query only; others simulate unless a mesh or height field sits on a moving body.
uint8_t ColliderShapeFlags(uint8_t flags, bool trigger, host::physics::GeometryType type, const host::physics::PxRigidActor& actor);
// World-space box of a shape at its actor's pose.
AABB GetShapeWorldBounds(const host::physics::PxShape& shape);
void MakeShapeWorldMatrix(Transform& transform, const Vector3f& localPoint, Matrix4x4f& out);
host::physics::Pose PoseFromMatrix(const Matrix4x4f& matrix);
// The shape's local pose from a matrix; a moving body in a scene is woken.
void SetShapeLocalPoseAndWake(host::physics::PxShape& shape, host::physics::PxRigidActor& actor, const Matrix4x4f& matrix);
inline Quaternionf FromKit(const host::physics::Quat& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
// The report switches of a collider's game object's mask and, on a body, the body's.
uint32_t ColliderMessageMask(const Collider& collider, const host::physics::PxRigidActor& actor);
