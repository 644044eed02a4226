#pragma once
// The base of every 2D collision shape component: finds the body its geometry belongs to,
// turns the geometry into fixtures with material and trigger flag, and keeps them in step
// with enabling, activation, the hierarchy and materials. Subclasses only describe geometry.
#include <cstdint>
#include "Modules/Physics2D/Solver/b2Shapes.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Modules/Physics2D/Public/CompositePaths2D.h"
#include "Runtime/Utilities/DynamicArray.h"

class b2Body;
class b2Fixture;
class CompositeCollider2D;
class PhysicsMaterial2D;
class Rigidbody2D;
struct PhysicsScene2D;

enum DestroyFixturesMode : int32_t
{
    kDestroyForRebuild = 0,
    kDestroyForRemoval = 1,
    kDestroyForDisable = 2,
    kDestroyForRigidbodyChange = 3,
};

struct Bounds2D
{
    Vector3f center;
    Vector3f extents;
};

class Collider2D : public Behaviour
{
    VX_DECLARE_OBJECT(Collider2D, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Collider2D(MemLabelId label, CreationMode mode);
    ~Collider2D() override;

    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void Deactivate(DeactivateMode mode) override;
    void SetEnabled(bool enabled) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    virtual void DestroyFixtures(int32_t mode, bool report);
    virtual void RecreateFixtures(Rigidbody2D* ignored);
    // 0 cannot be merged into a composite, 1 hands over shapes, 2 hands over paths.
    virtual int GetCompositeCapability() const = 0;
    // Template shapes in the scene world's block allocator; false for no usable geometry.
    virtual bool CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& relative) = 0;
    // Capability 2: the integer outline the composite unites; false for none.
    virtual bool CreateCompositePaths(IntPaths& paths, const Matrix4x4f& relative);

    bool CreateFixtures(Rigidbody2D* ignored);
    Rigidbody2D* GetAttachedRigidbody(bool search) const;
    void GetBodyAndRelativeTransform(b2Body*& body, Matrix4x4f& relative, const Rigidbody2D* ignored) const;
    void GetFrictionAndBounciness(float& friction, float& bounciness) const;
    void ApplyMaterial();
    void RefreshFixtureContacts();
    void ReattachToRigidbody();
    void BindToRigidbody(Rigidbody2D* rigidbody);
    // The first composite on the rigidbody's game object (the attached one by default), or
    // null when this collider cannot be merged.
    CompositeCollider2D* FindCompositeCollider(Rigidbody2D* rigidbody) const;
    CompositeCollider2D* GetComposite() const;
    // Linked to a composite, marked for it and able to hand geometry over.
    bool IsMerged() const;
    void OnCompositeColliderAdded(CompositeCollider2D& composite);
    void OnCompositeColliderRemoved(CompositeCollider2D& composite);
    Bounds2D GetBounds() const;
    bool OverlapPoint(const Vector2f& point) const;

    // New shapes of the scene world, radius the default contact offset, or a copy of `from`.
    static b2PolygonShape* ClonePolygonShape(PhysicsScene2D& scene, const b2PolygonShape* from);
    static b2ChainShape* CloneChainShape(PhysicsScene2D& scene, const b2ChainShape* from);
    static b2CapsuleShape* CloneCapsuleShape(PhysicsScene2D& scene, const b2CapsuleShape* from);
    static b2CircleShape* CloneCircleShape(PhysicsScene2D& scene);
    static void DestroyShape(PhysicsScene2D& scene, b2Shape* shape);

    bool HasFixtures() const { return !m_Fixtures.empty(); }
    const dynamic_array<b2Fixture*>& GetFixtures() const { return m_Fixtures; }
    const Matrix4x4f& GetRelativeTransform() const { return m_RelativeTransform; }
    const Vector3f& GetBodyScaleAtCreation() const { return m_BodyScaleAtCreation; }
    PhysicsScene2D* GetPhysicsScene() const { return m_Scene; }

    float GetDensity() const { return m_Density; }
    void SetDensity(float density);
    PPtr<PhysicsMaterial2D> GetMaterial() const { return m_Material; }
    void SetMaterial(PPtr<PhysicsMaterial2D> material);
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    bool GetUsedByComposite() const { return m_UsedByComposite; }
    // Capability 0 keeps it off; the geometry moves into or out of the composite.
    void SetUsedByComposite(bool value);
    const Vector2f& GetOffset() const { return m_Offset; }
    void SetOffset(const Vector2f& offset);

    static void InitializeClass();

protected:
    float m_Density;
    PPtr<PhysicsMaterial2D> m_Material;
    bool m_IsTrigger;
    bool m_UsedByEffector;
    bool m_UsedByComposite;
    Vector2f m_Offset;

private:
    dynamic_array<b2Fixture*> m_Fixtures;
    Matrix4x4f m_RelativeTransform;
    Vector3f m_BodyScaleAtCreation;
    PhysicsScene2D* m_Scene = nullptr;
    PPtr<CompositeCollider2D> m_Composite;
};
