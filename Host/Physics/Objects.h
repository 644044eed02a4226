#pragma once
// The physics object and what it makes: materials, static and dynamic actors and their
// exclusive shapes with flags, filter data, offsets and materials.
#include <cstdint>
#include "Host/Physics/Foundation.h"
#include "Host/Physics/Geometry.h"
#include "Host/Physics/KitMath.h"
#include "Host/Physics/Meshes.h"

namespace host::physics
{
class PxScene;
class PxRigidActor;
class PxPhysics;
struct PxSceneDesc;
struct PxInputStream;
struct PxHeightFieldDesc;

// The kit's units: what 1 length, 1 mass and 1 speed mean for its default tolerances.
struct PxTolerancesScale
{
    float length = 1.0f;
    float mass = 1000.0f;
    float speed = 10.0f;
    bool isValid() const { return length > 0 && mass > 0 && speed > 0; }
};

// Four words the filters read; the kit gives them no meaning of its own.
struct PxFilterData
{
    uint32_t word0 = 0, word1 = 0, word2 = 0, word3 = 0;
    bool operator==(const PxFilterData& o) const { return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3; }
    bool isZero() const { return (word0 | word1 | word2 | word3) == 0; }
};

// How two touching materials mix a value; when they differ the larger mode wins.
enum class CombineMode : int32_t
{
    Average = 0,
    Multiply = 1,
    Minimum = 2,
    Maximum = 3,
};

class PxMaterial
{
public:
    void setStaticFriction(float v);
    void setDynamicFriction(float v);
    // Kept within 0 .. 1.
    void setRestitution(float v);
    void setFrictionCombineMode(CombineMode m) { m_FrictionCombine = m; }
    void setRestitutionCombineMode(CombineMode m) { m_RestitutionCombine = m; }
    float getStaticFriction() const { return m_StaticFriction; }
    float getDynamicFriction() const { return m_DynamicFriction; }
    float getRestitution() const { return m_Restitution; }
    CombineMode getFrictionCombineMode() const { return m_FrictionCombine; }
    CombineMode getRestitutionCombineMode() const { return m_RestitutionCombine; }
    // Drops the creator's reference; the physics object's default material (entry 0) stays.
    void release();
    uint32_t getReferenceCount() const { return m_References; }
    void* userData = nullptr;

    PxMaterial(PxPhysics& physics, float staticFriction, float dynamicFriction, float restitution);
    void acquireReference() { ++m_References; }
    void dropReference();

private:
    PxPhysics* m_Physics;
    float m_StaticFriction, m_DynamicFriction, m_Restitution;
    CombineMode m_FrictionCombine = CombineMode::Average;
    CombineMode m_RestitutionCombine = CombineMode::Average;
    uint32_t m_References = 1;
};

enum ShapeFlag : uint8_t
{
    ShapeFlag_SimulationShape = 1,
    ShapeFlag_SceneQueryShape = 2,
    ShapeFlag_TriggerShape = 4,
    ShapeFlag_Visualization = 8,
};

// A shape belongs to one actor for its whole life (exclusive); detaching it releases it.
class PxShape
{
public:
    GeometryType getGeometryType() const { return m_Geometry.getType(); }
    const PxGeometryHolder& getGeometry() const { return m_Geometry; }
    // A new geometry of the same kind; another kind or invalid dimensions are refused.
    void setGeometry(const PxGeometry& g);
    bool getBoxGeometry(PxBoxGeometry& out) const;
    bool getSphereGeometry(PxSphereGeometry& out) const;
    bool getCapsuleGeometry(PxCapsuleGeometry& out) const;
    bool getConvexMeshGeometry(PxConvexMeshGeometry& out) const;
    bool getTriangleMeshGeometry(PxTriangleMeshGeometry& out) const;
    bool getHeightFieldGeometry(PxHeightFieldGeometry& out) const;

    void setLocalPose(const Pose& pose);
    const Pose& getLocalPose() const { return m_LocalPose; }
    // A simulation shape cannot be a trigger too: such a set is refused.
    void setFlag(ShapeFlag flag, bool value);
    void setFlags(uint8_t flags);
    uint8_t getFlags() const { return m_Flags; }
    void setSimulationFilterData(const PxFilterData& d) { m_SimulationFilter = d; }
    const PxFilterData& getSimulationFilterData() const { return m_SimulationFilter; }
    void setQueryFilterData(const PxFilterData& d) { m_QueryFilter = d; }
    const PxFilterData& getQueryFilterData() const { return m_QueryFilter; }
    // The contact offset stays above the rest offset.
    void setContactOffset(float v);
    float getContactOffset() const { return m_ContactOffset; }
    void setRestOffset(float v);
    float getRestOffset() const { return m_RestOffset; }
    void setMaterials(PxMaterial* const* materials, uint16_t count);
    uint16_t getNbMaterials() const { return uint16_t(m_Materials.size()); }
    uint32_t getMaterials(PxMaterial** buffer, uint32_t size, uint32_t start = 0) const;
    PxRigidActor* getActor() const { return m_Actor; }
    bool isExclusive() const { return true; }
    // The shape's world placement: its actor's pose composed with its local pose.
    Pose getWorldPose() const;
    void* userData = nullptr;

    PxShape(PxRigidActor& actor, const PxGeometry& geometry, PxMaterial* const* materials, uint16_t count, uint8_t flags);
    ~PxShape();
    // The scene's query tree slot, kept by the scene.
    uint32_t m_QuerySlot = UINT32_MAX;
    // Rises with every shape made: steps order pairs and reports by it.
    uint32_t m_CreationIndex = 0;

private:
    void noteMoved();
    PxRigidActor* m_Actor;
    PxGeometryHolder m_Geometry;
    Pose m_LocalPose;
    uint8_t m_Flags;
    PxFilterData m_SimulationFilter, m_QueryFilter;
    float m_ContactOffset = 0.02f, m_RestOffset = 0.0f;
    KitVector<PxMaterial*> m_Materials;
};

enum class ActorType : uint8_t
{
    RigidStatic,
    RigidDynamic,
};

enum ActorFlag : uint8_t
{
    ActorFlag_Visualization = 1,
    ActorFlag_DisableGravity = 2,
    ActorFlag_SendSleepNotifies = 4,
    ActorFlag_DisableSimulation = 8,
};

class PxActor
{
public:
    virtual ~PxActor() = default;
    ActorType getType() const { return m_Type; }
    PxScene* getScene() const { return m_Scene; }
    void setActorFlag(ActorFlag flag, bool value) { m_ActorFlags = value ? uint8_t(m_ActorFlags | flag) : uint8_t(m_ActorFlags & ~flag); }
    uint8_t getActorFlags() const { return m_ActorFlags; }
    // Leaves its scene first; its shapes go with it.
    virtual void release() = 0;
    void* userData = nullptr;

    PxScene* m_Scene = nullptr;

protected:
    explicit PxActor(ActorType type) : m_Type(type) {}
    ActorType m_Type;
    uint8_t m_ActorFlags = ActorFlag_Visualization;
};

class PxRigidActor : public PxActor
{
public:
    ~PxRigidActor() override;
    const Pose& getGlobalPose() const { return m_GlobalPose; }
    virtual void setGlobalPose(const Pose& pose, bool autowake = true);
    // An exclusive shape on this actor; invalid geometry or materials give null.
    PxShape* createExclusiveShape(const PxGeometry& geometry, PxMaterial* const* materials, uint16_t count, uint8_t flags = ShapeFlag_Visualization | ShapeFlag_SceneQueryShape | ShapeFlag_SimulationShape);
    PxShape* createExclusiveShape(const PxGeometry& geometry, PxMaterial& material, uint8_t flags = ShapeFlag_Visualization | ShapeFlag_SceneQueryShape | ShapeFlag_SimulationShape)
    {
        PxMaterial* one = &material;
        return createExclusiveShape(geometry, &one, 1, flags);
    }
    uint32_t getNbShapes() const { return uint32_t(m_Shapes.size()); }
    uint32_t getShapes(PxShape** buffer, uint32_t size, uint32_t start = 0) const;
    // Removes and releases the shape; touching actors are woken when asked.
    void detachShape(PxShape& shape, bool wakeOnLostTouch = true);
    void release() override;

    PxPhysics& m_Physics;
    // The actor's place among the bodies of the running step, kept by the step.
    uint32_t m_StepIndex = UINT32_MAX;

protected:
    PxRigidActor(PxPhysics& physics, ActorType type, const Pose& pose) : PxActor(type), m_Physics(physics), m_GlobalPose(pose) {}
    virtual void onShapesChanged() {}
    Pose m_GlobalPose;
    KitVector<PxShape*> m_Shapes;
};

class PxRigidStatic : public PxRigidActor
{
public:
    PxRigidStatic(PxPhysics& physics, const Pose& pose) : PxRigidActor(physics, ActorType::RigidStatic, pose) {}
};

// Kit force modes.
enum class ForceMode : uint8_t
{
    Force = 0,
    Impulse = 1,
    VelocityChange = 2,
    Acceleration = 3,
};

enum RigidBodyFlag : uint8_t
{
    RigidBodyFlag_Kinematic = 1,
    RigidBodyFlag_KinematicTargetForQueries = 2,
    RigidBodyFlag_EnableCCD = 4,
    RigidBodyFlag_EnableSpeculativeCCD = 32,
};

class PxRigidBody : public PxRigidActor
{
public:
    void setCMassLocalPose(const Pose& pose);
    const Pose& getCMassLocalPose() const { return m_CMassLocalPose; }
    // 0 is an infinite mass.
    void setMass(float mass);
    float getMass() const { return m_Mass; }
    float getInvMass() const { return m_Mass > 0 ? 1.0f / m_Mass : 0.0f; }
    // About the principal axes of the centre-of-mass pose; a 0 element is infinite inertia.
    void setMassSpaceInertiaTensor(const Vec3& inertia);
    const Vec3& getMassSpaceInertiaTensor() const { return m_Inertia; }
    Vec3 getMassSpaceInvInertiaTensor() const;
    void setLinearDamping(float v);
    float getLinearDamping() const { return m_LinearDamping; }
    void setAngularDamping(float v);
    float getAngularDamping() const { return m_AngularDamping; }
    void setLinearVelocity(const Vec3& v, bool autowake = true);
    const Vec3& getLinearVelocity() const { return m_LinearVelocity; }
    void setAngularVelocity(const Vec3& v, bool autowake = true);
    const Vec3& getAngularVelocity() const { return m_AngularVelocity; }
    void setMaxAngularVelocity(float v);
    float getMaxAngularVelocity() const { return m_MaxAngularVelocity; }
    void setMaxDepenetrationVelocity(float v);
    float getMaxDepenetrationVelocity() const { return m_MaxDepenetrationVelocity; }
    // Force and acceleration wait for the next step; impulse and velocity change apply now.
    // Refused on a kinematic body.
    void addForce(const Vec3& f, ForceMode mode = ForceMode::Force, bool autowake = true);
    void addTorque(const Vec3& t, ForceMode mode = ForceMode::Force, bool autowake = true);
    void clearForce() { m_PendingForce = m_PendingAcceleration = {}; }
    void clearTorque() { m_PendingTorque = m_PendingAngularAcceleration = {}; }
    void setRigidBodyFlag(RigidBodyFlag flag, bool value);
    void setRigidBodyFlags(uint8_t flags);
    uint8_t getRigidBodyFlags() const { return m_BodyFlags; }
    bool isKinematic() const { return (m_BodyFlags & RigidBodyFlag_Kinematic) != 0; }
    // Inverse inertia in world axes, from the global and centre-of-mass poses.
    Mat33 getWorldInvInertia() const;

    // What the next step integrates: forces (world), accelerations and torques.
    Vec3 m_PendingForce, m_PendingAcceleration, m_PendingTorque, m_PendingAngularAcceleration;

protected:
    PxRigidBody(PxPhysics& physics, ActorType type, const Pose& pose) : PxRigidActor(physics, type, pose) {}
    virtual void wakeFromCall() {}
    Pose m_CMassLocalPose;
    float m_Mass = 1.0f;
    Vec3 m_Inertia{1, 1, 1};
    float m_LinearDamping = 0.0f, m_AngularDamping = 0.05f;
    Vec3 m_LinearVelocity, m_AngularVelocity;
    float m_MaxAngularVelocity = 100.0f;
    float m_MaxDepenetrationVelocity = 1e32f;
    uint8_t m_BodyFlags = 0;
};

class PxRigidDynamic : public PxRigidBody
{
public:
    PxRigidDynamic(PxPhysics& physics, const Pose& pose);
    void setGlobalPose(const Pose& pose, bool autowake = true) override;
    // Only a kinematic body in a scene takes a target; the next step moves it there.
    void setKinematicTarget(const Pose& target);
    bool getKinematicTarget(Pose& target) const;
    void setSleepThreshold(float v);
    float getSleepThreshold() const { return m_SleepThreshold; }
    void setWakeCounter(float v);
    float getWakeCounter() const { return m_WakeCounter; }
    bool isSleeping() const { return m_Sleeping; }
    void wakeUp();
    // Clears the velocities and waiting forces.
    void putToSleep();
    // Position iterations and velocity iterations, each 1 .. 255.
    void setSolverIterationCounts(uint32_t positionIterations, uint32_t velocityIterations = 1);
    void getSolverIterationCounts(uint32_t& positionIterations, uint32_t& velocityIterations) const;

    // The wake counter a wake-up restores (the scene's, once the actor is in one).
    float m_WakeCounterReset = 0.4f;

    // What a step reads and writes: the target it takes (once), the counter it runs down.
    bool takeKinematicTarget(Pose& target)
    {
        bool had = m_HasTarget && isKinematic();
        if (had)
            target = m_Target;
        m_HasTarget = false;
        return had;
    }
    void setStepState(const Vec3& linear, const Vec3& angular, float wakeCounter)
    {
        m_LinearVelocity = linear;
        m_AngularVelocity = angular;
        m_WakeCounter = wakeCounter;
        m_Sleeping = false;
    }

protected:
    void wakeFromCall() override;
    bool m_HasTarget = false;
    Pose m_Target;
    float m_SleepThreshold;
    float m_WakeCounter = 0.4f;
    bool m_Sleeping = false;
    uint8_t m_PositionIterations = 4, m_VelocityIterations = 1;
};

// Where cooking hands the meshes it makes directly: the physics object counts them.
struct PxPhysicsInsertionCallback
{
    virtual ~PxPhysicsInsertionCallback() = default;
    virtual void meshInserted(GeometryType kind) = 0;
};

class PxPhysics : private PxPhysicsInsertionCallback
{
public:
    const PxTolerancesScale& getTolerancesScale() const { return m_Scale; }
    PxFoundation& getFoundation() const { return *m_Foundation; }
    PxMaterial* createMaterial(float staticFriction, float dynamicFriction, float restitution);
    // Live materials in creation order; entry 0 is the default material.
    uint32_t getNbMaterials() const { return uint32_t(m_Materials.size()); }
    uint32_t getMaterials(PxMaterial** buffer, uint32_t size, uint32_t start = 0) const;
    PxRigidStatic* createRigidStatic(const Pose& pose);
    PxRigidDynamic* createRigidDynamic(const Pose& pose);
    PxScene* createScene(const PxSceneDesc& desc);
    uint32_t getNbScenes() const { return m_SceneCount; }
    // Meshes from cooked bytes; damaged bytes give null with a report.
    PxConvexMesh* createConvexMesh(PxInputStream& stream);
    PxTriangleMesh* createTriangleMesh(PxInputStream& stream);
    PxHeightField* createHeightField(const PxHeightFieldDesc& desc);
    PxPhysicsInsertionCallback& getPhysicsInsertionCallback() { return *this; }
    uint32_t getNbMeshes(GeometryType kind) const { return m_MeshesMade[int(kind)]; }
    // Refused (code 8) while actors or scenes made by it are alive.
    bool release();

    PxPhysics(PxFoundation& foundation, const PxTolerancesScale& scale);
    void forgetMaterial(PxMaterial* m);
    uint32_t m_LiveActors = 0;
    uint32_t m_SceneCount = 0;

private:
    void meshInserted(GeometryType kind) override { ++m_MeshesMade[int(kind)]; }
    PxFoundation* m_Foundation;
    PxTolerancesScale m_Scale;
    KitVector<PxMaterial*> m_Materials;
    uint32_t m_MeshesMade[int(GeometryType::Invalid)] = {};
};

// Version 0x03040200 only; null with a report otherwise.
PxPhysics* PxCreatePhysics(uint32_t version, PxFoundation& foundation, const PxTolerancesScale& scale);

struct PxRigidBodyExt
{
    // Mass, centre and inertia from the body's simulation shapes (and the others when asked) at
    // a uniform density, scaled to `mass`; a given centre of mass is kept and the inertia taken
    // about it. False, with the body unchanged, when no shape has volume.
    static bool setMassAndUpdateInertia(PxRigidBody& body, float mass, const Vec3* massLocalPose = nullptr, bool includeNonSimShapes = false);
};
} // namespace host::physics
