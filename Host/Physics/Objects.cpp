#include "Host/Physics/Objects.h"
#include <algorithm>
#include <atomic>
#include "Host/Physics/Cooking.h"
#include "Host/Physics/Scene.h"

namespace host::physics
{
namespace
{
template <class T>
uint32_t CopyOut(const KitVector<T>& from, T* buffer, uint32_t size, uint32_t start)
{
    uint32_t n = 0;
    for (size_t i = start; i < from.size() && n < size; ++i)
        buffer[n++] = from[i];
    return n;
}

void AcquireMesh(const PxGeometryHolder& g, int delta)
{
    KitRefCounted* mesh = nullptr;
    switch (g.getType())
    {
        case GeometryType::ConvexMesh: mesh = g.convexMesh().convexMesh; break;
        case GeometryType::TriangleMesh: mesh = g.triangleMesh().triangleMesh; break;
        case GeometryType::HeightField: mesh = g.heightField().heightField; break;
        default: break;
    }
    if (!mesh)
        return;
    if (delta > 0)
        mesh->acquireReference();
    else
        mesh->release();
}
} // namespace

void PxGeometryHolder::store(const PxGeometry& g)
{
    switch (g.getType())
    {
        case GeometryType::Box: m_Box = static_cast<const PxBoxGeometry&>(g); break;
        case GeometryType::Sphere: m_Sphere = static_cast<const PxSphereGeometry&>(g); break;
        case GeometryType::Capsule: m_Capsule = static_cast<const PxCapsuleGeometry&>(g); break;
        case GeometryType::ConvexMesh: m_Convex = static_cast<const PxConvexMeshGeometry&>(g); break;
        case GeometryType::TriangleMesh: m_Triangles = static_cast<const PxTriangleMeshGeometry&>(g); break;
        case GeometryType::HeightField: m_HeightField = static_cast<const PxHeightFieldGeometry&>(g); break;
        case GeometryType::Invalid: break;
    }
}

bool IsValidGeometry(const PxGeometry& g)
{
    auto positive = [](float v) { return v > 0 && std::isfinite(v); };
    switch (g.getType())
    {
        case GeometryType::Box:
        {
            const Vec3& h = static_cast<const PxBoxGeometry&>(g).halfExtents;
            return positive(h.x) && positive(h.y) && positive(h.z);
        }
        case GeometryType::Sphere: return positive(static_cast<const PxSphereGeometry&>(g).radius);
        case GeometryType::Capsule:
        {
            const auto& c = static_cast<const PxCapsuleGeometry&>(g);
            return positive(c.radius) && IsNonNegative(c.halfHeight);
        }
        case GeometryType::ConvexMesh: return static_cast<const PxConvexMeshGeometry&>(g).convexMesh != nullptr;
        case GeometryType::TriangleMesh: return static_cast<const PxTriangleMeshGeometry&>(g).triangleMesh != nullptr;
        case GeometryType::HeightField:
        {
            const auto& h = static_cast<const PxHeightFieldGeometry&>(g);
            auto nonZero = [](float v) { return v != 0 && std::isfinite(v); };
            return h.heightField && nonZero(h.heightScale) && nonZero(h.rowScale) && nonZero(h.columnScale);
        }
        case GeometryType::Invalid: return false;
    }
    return false;
}

void KitRefCounted::release()
{
    if (m_References == 0)
        return;
    if (--m_References == 0)
        KitDelete(this);
}

// ---- materials ----

PxMaterial::PxMaterial(PxPhysics& physics, float staticFriction, float dynamicFriction, float restitution) : m_Physics(&physics), m_StaticFriction(staticFriction), m_DynamicFriction(dynamicFriction), m_Restitution(restitution) {}

void PxMaterial::setStaticFriction(float v)
{
    if (!IsNonNegative(v))
        return VX_PHYSICS_INVALID("PxMaterial::setStaticFriction: friction must be finite and not negative");
    m_StaticFriction = v;
}

void PxMaterial::setDynamicFriction(float v)
{
    if (!IsNonNegative(v))
        return VX_PHYSICS_INVALID("PxMaterial::setDynamicFriction: friction must be finite and not negative");
    m_DynamicFriction = v;
}

void PxMaterial::setRestitution(float v)
{
    if (!(v >= 0 && v <= 1))
        return VX_PHYSICS_INVALID("PxMaterial::setRestitution: restitution must be within 0 .. 1");
    m_Restitution = v;
}

void PxMaterial::release()
{
    PxMaterial* first = nullptr;
    m_Physics->getMaterials(&first, 1);
    if (first == this)
        return VX_PHYSICS_REPORT(ErrorCode::InvalidOperation, "PxMaterial::release: the default material belongs to the physics object");
    dropReference();
}

void PxMaterial::dropReference()
{
    if (m_References && --m_References == 0)
    {
        m_Physics->forgetMaterial(this);
        KitDelete(this);
    }
}

// ---- shapes ----

PxShape::PxShape(PxRigidActor& actor, const PxGeometry& geometry, PxMaterial* const* materials, uint16_t count, uint8_t flags) : m_Actor(&actor), m_Geometry(geometry), m_Flags(flags)
{
    static std::atomic<uint32_t> created{0};
    m_CreationIndex = created.fetch_add(1, std::memory_order_relaxed);
    AcquireMesh(m_Geometry, +1);
    m_Materials.assign(materials, materials + count);
    for (PxMaterial* m : m_Materials)
        m->acquireReference();
}

PxShape::~PxShape()
{
    AcquireMesh(m_Geometry, -1);
    for (PxMaterial* m : m_Materials)
        m->dropReference();
}

Pose PxShape::getWorldPose() const { return m_Actor->getGlobalPose() * m_LocalPose; }

void PxShape::noteMoved()
{
    if (m_Actor->getScene() && (m_Flags & ShapeFlag_SceneQueryShape))
        m_Actor->getScene()->noteShapeMoved(*this);
}

void PxShape::setGeometry(const PxGeometry& g)
{
    if (g.getType() != m_Geometry.getType())
        return VX_PHYSICS_INVALID("PxShape::setGeometry: a shape keeps the kind of geometry it was made with");
    if (!IsValidGeometry(g))
        return VX_PHYSICS_INVALID("PxShape::setGeometry: geometry is not valid");
    PxGeometryHolder old = m_Geometry;
    m_Geometry.store(g);
    AcquireMesh(m_Geometry, +1);
    AcquireMesh(old, -1);
    noteMoved();
}

#define VX_SHAPE_GEOMETRY_GETTER(Name, Kind, Member) \
    bool PxShape::Name(Px##Kind##Geometry& out) const \
    { \
        if (m_Geometry.getType() != GeometryType::Kind) \
            return false; \
        out = m_Geometry.Member(); \
        return true; \
    }
VX_SHAPE_GEOMETRY_GETTER(getBoxGeometry, Box, box)
VX_SHAPE_GEOMETRY_GETTER(getSphereGeometry, Sphere, sphere)
VX_SHAPE_GEOMETRY_GETTER(getCapsuleGeometry, Capsule, capsule)
VX_SHAPE_GEOMETRY_GETTER(getConvexMeshGeometry, ConvexMesh, convexMesh)
VX_SHAPE_GEOMETRY_GETTER(getTriangleMeshGeometry, TriangleMesh, triangleMesh)
VX_SHAPE_GEOMETRY_GETTER(getHeightFieldGeometry, HeightField, heightField)
#undef VX_SHAPE_GEOMETRY_GETTER

void PxShape::setLocalPose(const Pose& pose)
{
    if (!pose.isValid())
        return VX_PHYSICS_INVALID("PxShape::setLocalPose: pose is not valid");
    m_LocalPose = pose;
    noteMoved();
}

void PxShape::setFlag(ShapeFlag flag, bool value) { setFlags(value ? uint8_t(m_Flags | flag) : uint8_t(m_Flags & ~flag)); }

void PxShape::setFlags(uint8_t flags)
{
    if ((flags & ShapeFlag_SimulationShape) && (flags & ShapeFlag_TriggerShape))
        return VX_PHYSICS_INVALID("PxShape::setFlags: a trigger shape cannot be a simulation shape");
    bool queryChanged = ((flags ^ m_Flags) & ShapeFlag_SceneQueryShape) != 0;
    m_Flags = flags;
    if (queryChanged && m_Actor->getScene())
        m_Actor->getScene()->noteShapeSetChanged();
}

void PxShape::setContactOffset(float v)
{
    if (!IsNonNegative(v) || v <= m_RestOffset)
        return VX_PHYSICS_INVALID("PxShape::setContactOffset: the contact offset must be finite and above the rest offset");
    m_ContactOffset = v;
}

void PxShape::setRestOffset(float v)
{
    if (!std::isfinite(v) || v >= m_ContactOffset)
        return VX_PHYSICS_INVALID("PxShape::setRestOffset: the rest offset must be finite and below the contact offset");
    m_RestOffset = v;
}

void PxShape::setMaterials(PxMaterial* const* materials, uint16_t count)
{
    if (!materials || count == 0 || std::find(materials, materials + count, nullptr) != materials + count)
        return VX_PHYSICS_INVALID("PxShape::setMaterials: at least one material, none of them null");
    for (uint16_t i = 0; i < count; ++i)
        materials[i]->acquireReference();
    for (PxMaterial* m : m_Materials)
        m->dropReference();
    m_Materials.assign(materials, materials + count);
}

uint32_t PxShape::getMaterials(PxMaterial** buffer, uint32_t size, uint32_t start) const { return CopyOut(m_Materials, buffer, size, start); }

// ---- actors ----

PxRigidActor::~PxRigidActor()
{
    for (PxShape* s : m_Shapes)
        KitDelete(s);
}

void PxRigidActor::setGlobalPose(const Pose& pose, bool)
{
    if (!pose.isValid())
        return VX_PHYSICS_INVALID("PxRigidActor::setGlobalPose: pose is not valid");
    m_GlobalPose = pose;
    if (m_Scene)
        for (PxShape* s : m_Shapes)
            if (s->getFlags() & ShapeFlag_SceneQueryShape)
                m_Scene->noteShapeMoved(*s);
}

PxShape* PxRigidActor::createExclusiveShape(const PxGeometry& geometry, PxMaterial* const* materials, uint16_t count, uint8_t flags)
{
    if (!IsValidGeometry(geometry))
    {
        VX_PHYSICS_INVALID("PxRigidActor::createExclusiveShape: geometry is not valid");
        return nullptr;
    }
    if (!materials || count == 0 || std::find(materials, materials + count, nullptr) != materials + count)
    {
        VX_PHYSICS_INVALID("PxRigidActor::createExclusiveShape: at least one material, none of them null");
        return nullptr;
    }
    if ((flags & ShapeFlag_SimulationShape) && (flags & ShapeFlag_TriggerShape))
    {
        VX_PHYSICS_INVALID("PxRigidActor::createExclusiveShape: a trigger shape cannot be a simulation shape");
        return nullptr;
    }
    PxShape* shape = KitNew<PxShape>(*this, geometry, materials, count, flags);
    if (!shape)
        return nullptr;
    m_Shapes.push_back(shape);
    if (m_Scene)
        m_Scene->noteShapeSetChanged();
    onShapesChanged();
    return shape;
}

uint32_t PxRigidActor::getShapes(PxShape** buffer, uint32_t size, uint32_t start) const { return CopyOut(m_Shapes, buffer, size, start); }

void PxRigidActor::detachShape(PxShape& shape, bool wakeOnLostTouch)
{
    auto it = std::find(m_Shapes.begin(), m_Shapes.end(), &shape);
    if (it == m_Shapes.end())
        return VX_PHYSICS_INVALID("PxRigidActor::detachShape: the shape is not on this actor");
    if (m_Scene)
        m_Scene->noteShapeRemoved(shape, wakeOnLostTouch, false);
    m_Shapes.erase(it);
    KitDelete(&shape);
    if (m_Scene)
        m_Scene->noteShapeSetChanged();
    onShapesChanged();
}

void PxRigidActor::release()
{
    if (m_Scene)
        m_Scene->removeActor(*this, true);
    --m_Physics.m_LiveActors;
    KitDelete(this);
}

// ---- bodies ----

void PxRigidBody::setCMassLocalPose(const Pose& pose)
{
    if (!pose.isValid())
        return VX_PHYSICS_INVALID("PxRigidBody::setCMassLocalPose: pose is not valid");
    m_CMassLocalPose = pose;
}

void PxRigidBody::setMass(float mass)
{
    if (!IsNonNegative(mass))
        return VX_PHYSICS_INVALID("PxRigidBody::setMass: mass must be finite and not negative");
    m_Mass = mass;
}

void PxRigidBody::setMassSpaceInertiaTensor(const Vec3& inertia)
{
    if (!IsNonNegative(inertia.x) || !IsNonNegative(inertia.y) || !IsNonNegative(inertia.z))
        return VX_PHYSICS_INVALID("PxRigidBody::setMassSpaceInertiaTensor: inertia must be finite and not negative");
    m_Inertia = inertia;
}

Vec3 PxRigidBody::getMassSpaceInvInertiaTensor() const
{
    auto inv = [](float v) { return v > 0 ? 1.0f / v : 0.0f; };
    return {inv(m_Inertia.x), inv(m_Inertia.y), inv(m_Inertia.z)};
}

Mat33 PxRigidBody::getWorldInvInertia() const
{
    Mat33 r = Mat33::fromQuat(m_GlobalPose.q * m_CMassLocalPose.q);
    return r * Mat33::diagonal(getMassSpaceInvInertiaTensor()) * r.getTranspose();
}

void PxRigidBody::setLinearDamping(float v)
{
    if (!IsNonNegative(v))
        return VX_PHYSICS_INVALID("PxRigidBody::setLinearDamping: damping must be finite and not negative");
    m_LinearDamping = v;
}

void PxRigidBody::setAngularDamping(float v)
{
    if (!IsNonNegative(v))
        return VX_PHYSICS_INVALID("PxRigidBody::setAngularDamping: damping must be finite and not negative");
    m_AngularDamping = v;
}

void PxRigidBody::setLinearVelocity(const Vec3& v, bool autowake)
{
    if (!v.isFinite())
        return VX_PHYSICS_INVALID("PxRigidBody::setLinearVelocity: velocity is not finite");
    m_LinearVelocity = v;
    if (autowake && !v.isZero())
        wakeFromCall();
}

void PxRigidBody::setAngularVelocity(const Vec3& v, bool autowake)
{
    if (!v.isFinite())
        return VX_PHYSICS_INVALID("PxRigidBody::setAngularVelocity: velocity is not finite");
    m_AngularVelocity = v;
    if (autowake && !v.isZero())
        wakeFromCall();
}

void PxRigidBody::setMaxAngularVelocity(float v)
{
    if (!IsNonNegative(v))
        return VX_PHYSICS_INVALID("PxRigidBody::setMaxAngularVelocity: the limit must be finite and not negative");
    m_MaxAngularVelocity = v;
}

void PxRigidBody::setMaxDepenetrationVelocity(float v)
{
    if (!(v > 0) || !std::isfinite(v))
        return VX_PHYSICS_INVALID("PxRigidBody::setMaxDepenetrationVelocity: the limit must be finite and positive");
    m_MaxDepenetrationVelocity = v;
}

void PxRigidBody::addForce(const Vec3& f, ForceMode mode, bool autowake)
{
    if (!f.isFinite() || uint8_t(mode) > 3)
        return VX_PHYSICS_INVALID("PxRigidBody::addForce: force is not finite or mode unknown");
    if (isKinematic())
        return VX_PHYSICS_REPORT(ErrorCode::InvalidOperation, "PxRigidBody::addForce: not allowed on a kinematic body");
    switch (mode)
    {
        case ForceMode::Force: m_PendingForce += f; break;
        case ForceMode::Acceleration: m_PendingAcceleration += f; break;
        case ForceMode::Impulse: m_LinearVelocity += f * getInvMass(); break;
        case ForceMode::VelocityChange: m_LinearVelocity += f; break;
    }
    if (autowake)
        wakeFromCall();
}

void PxRigidBody::addTorque(const Vec3& t, ForceMode mode, bool autowake)
{
    if (!t.isFinite() || uint8_t(mode) > 3)
        return VX_PHYSICS_INVALID("PxRigidBody::addTorque: torque is not finite or mode unknown");
    if (isKinematic())
        return VX_PHYSICS_REPORT(ErrorCode::InvalidOperation, "PxRigidBody::addTorque: not allowed on a kinematic body");
    switch (mode)
    {
        case ForceMode::Force: m_PendingTorque += t; break;
        case ForceMode::Acceleration: m_PendingAngularAcceleration += t; break;
        case ForceMode::Impulse: m_AngularVelocity += getWorldInvInertia() * t; break;
        case ForceMode::VelocityChange: m_AngularVelocity += t; break;
    }
    if (autowake)
        wakeFromCall();
}

void PxRigidBody::setRigidBodyFlag(RigidBodyFlag flag, bool value) { setRigidBodyFlags(value ? uint8_t(m_BodyFlags | flag) : uint8_t(m_BodyFlags & ~flag)); }

void PxRigidBody::setRigidBodyFlags(uint8_t flags)
{
    constexpr uint8_t known = RigidBodyFlag_Kinematic | RigidBodyFlag_KinematicTargetForQueries | RigidBodyFlag_EnableCCD | RigidBodyFlag_EnableSpeculativeCCD;
    if (flags & ~known)
        return VX_PHYSICS_INVALID("PxRigidBody::setRigidBodyFlags: unknown flag bits 0x%x", unsigned(flags & ~known));
    if ((flags & RigidBodyFlag_Kinematic) && (flags & RigidBodyFlag_EnableCCD))
    {
        flags &= uint8_t(~RigidBodyFlag_EnableCCD);
        VX_PHYSICS_REPORT(ErrorCode::DebugWarning, "PxRigidBody::setRigidBodyFlags: a kinematic body gets no swept continuous detection");
    }
    if ((flags & RigidBodyFlag_Kinematic) && !isKinematic())
    {
        clearForce();
        clearTorque();
    }
    m_BodyFlags = flags;
}

PxRigidDynamic::PxRigidDynamic(PxPhysics& physics, const Pose& pose) : PxRigidBody(physics, ActorType::RigidDynamic, pose)
{
    float speed = physics.getTolerancesScale().speed;
    m_SleepThreshold = 5e-5f * speed * speed;
}

void PxRigidDynamic::setGlobalPose(const Pose& pose, bool autowake)
{
    if (!pose.isValid())
        return VX_PHYSICS_INVALID("PxRigidDynamic::setGlobalPose: pose is not valid");
    PxRigidActor::setGlobalPose(pose, autowake);
    if (autowake)
        wakeFromCall();
}

void PxRigidDynamic::setKinematicTarget(const Pose& target)
{
    if (!target.isValid())
        return VX_PHYSICS_INVALID("PxRigidDynamic::setKinematicTarget: pose is not valid");
    if (!isKinematic() || !m_Scene)
        return VX_PHYSICS_REPORT(ErrorCode::InvalidOperation, "PxRigidDynamic::setKinematicTarget: the body must be kinematic and in a scene");
    m_Target = target;
    m_HasTarget = true;
    wakeUp();
}

bool PxRigidDynamic::getKinematicTarget(Pose& target) const
{
    if (!m_HasTarget || !isKinematic())
        return false;
    target = m_Target;
    return true;
}

void PxRigidDynamic::setSleepThreshold(float v)
{
    if (!IsNonNegative(v))
        return VX_PHYSICS_INVALID("PxRigidDynamic::setSleepThreshold: threshold must be finite and not negative");
    m_SleepThreshold = v;
}

void PxRigidDynamic::setWakeCounter(float v)
{
    if (!IsNonNegative(v))
        return VX_PHYSICS_INVALID("PxRigidDynamic::setWakeCounter: counter must be finite and not negative");
    m_WakeCounter = v;
    m_Sleeping = v == 0 && m_LinearVelocity.isZero() && m_AngularVelocity.isZero();
}

void PxRigidDynamic::wakeUp()
{
    m_Sleeping = false;
    m_WakeCounter = m_WakeCounterReset;
}

void PxRigidDynamic::wakeFromCall()
{
    if (m_Scene)
        wakeUp();
}

void PxRigidDynamic::putToSleep()
{
    m_Sleeping = true;
    m_WakeCounter = 0;
    m_LinearVelocity = m_AngularVelocity = {};
    clearForce();
    clearTorque();
}

void PxRigidDynamic::setSolverIterationCounts(uint32_t positionIterations, uint32_t velocityIterations)
{
    if (positionIterations < 1 || positionIterations > 255 || velocityIterations < 1 || velocityIterations > 255)
        return VX_PHYSICS_INVALID("PxRigidDynamic::setSolverIterationCounts: counts must be within 1 .. 255");
    m_PositionIterations = uint8_t(positionIterations);
    m_VelocityIterations = uint8_t(velocityIterations);
}

void PxRigidDynamic::getSolverIterationCounts(uint32_t& positionIterations, uint32_t& velocityIterations) const
{
    positionIterations = m_PositionIterations;
    velocityIterations = m_VelocityIterations;
}

// ---- the physics object ----

PxPhysics* PxCreatePhysics(uint32_t version, PxFoundation& foundation, const PxTolerancesScale& scale)
{
    if (version != kPhysicsVersion)
    {
        VX_PHYSICS_INVALID("PxCreatePhysics: version 0x%08x is not the kit's 0x%08x", version, kPhysicsVersion);
        return nullptr;
    }
    if (!scale.isValid())
    {
        VX_PHYSICS_INVALID("PxCreatePhysics: tolerance scale must be positive");
        return nullptr;
    }
    return KitNew<PxPhysics>(foundation, scale);
}

PxPhysics::PxPhysics(PxFoundation& foundation, const PxTolerancesScale& scale) : m_Foundation(&foundation), m_Scale(scale) { createMaterial(0.5f, 0.5f, 0.0f); }

PxMaterial* PxPhysics::createMaterial(float staticFriction, float dynamicFriction, float restitution)
{
    if (!IsNonNegative(staticFriction) || !IsNonNegative(dynamicFriction) || !(restitution >= 0 && restitution <= 1))
    {
        VX_PHYSICS_INVALID("PxPhysics::createMaterial: frictions must be finite and not negative, restitution within 0 .. 1");
        return nullptr;
    }
    PxMaterial* m = KitNew<PxMaterial>(*this, staticFriction, dynamicFriction, restitution);
    if (m)
        m_Materials.push_back(m);
    return m;
}

uint32_t PxPhysics::getMaterials(PxMaterial** buffer, uint32_t size, uint32_t start) const { return CopyOut(m_Materials, buffer, size, start); }

void PxPhysics::forgetMaterial(PxMaterial* m)
{
    auto it = std::find(m_Materials.begin(), m_Materials.end(), m);
    if (it != m_Materials.end())
        m_Materials.erase(it);
}

PxRigidStatic* PxPhysics::createRigidStatic(const Pose& pose)
{
    if (!pose.isValid())
    {
        VX_PHYSICS_INVALID("PxPhysics::createRigidStatic: pose is not valid");
        return nullptr;
    }
    PxRigidStatic* a = KitNew<PxRigidStatic>(*this, pose);
    m_LiveActors += a ? 1 : 0;
    return a;
}

PxRigidDynamic* PxPhysics::createRigidDynamic(const Pose& pose)
{
    if (!pose.isValid())
    {
        VX_PHYSICS_INVALID("PxPhysics::createRigidDynamic: pose is not valid");
        return nullptr;
    }
    PxRigidDynamic* a = KitNew<PxRigidDynamic>(*this, pose);
    m_LiveActors += a ? 1 : 0;
    return a;
}

PxScene* PxPhysics::createScene(const PxSceneDesc& desc)
{
    if (!desc.gravity.isFinite() || !desc.scale.isValid() || !IsNonNegative(desc.bounceThresholdVelocity) || !IsNonNegative(desc.wakeCounterResetValue))
    {
        VX_PHYSICS_INVALID("PxPhysics::createScene: scene description is not valid");
        return nullptr;
    }
    PxScene* s = KitNew<PxScene>(*this, desc);
    m_SceneCount += s ? 1 : 0;
    return s;
}

PxConvexMesh* PxPhysics::createConvexMesh(PxInputStream& stream)
{
    PxConvexMesh* mesh = ReadCookedConvex(stream);
    if (mesh)
        meshInserted(GeometryType::ConvexMesh);
    return mesh;
}

PxTriangleMesh* PxPhysics::createTriangleMesh(PxInputStream& stream)
{
    PxTriangleMesh* mesh = ReadCookedTriangles(stream);
    if (mesh)
        meshInserted(GeometryType::TriangleMesh);
    return mesh;
}

PxHeightField* PxPhysics::createHeightField(const PxHeightFieldDesc& desc)
{
    PxCookingParams params(m_Scale);
    PxCooking cooking(params);
    return cooking.createHeightField(desc, *this);
}

bool PxPhysics::release()
{
    if (m_LiveActors || m_SceneCount)
    {
        VX_PHYSICS_REPORT(ErrorCode::InvalidOperation, "PxPhysics::release: %u actors and %u scenes are still alive", m_LiveActors, m_SceneCount);
        return false;
    }
    for (PxMaterial* m : KitVector<PxMaterial*>(m_Materials))
        KitDelete(m);
    m_Materials.clear();
    KitDelete(this);
    return true;
}
} // namespace host::physics
