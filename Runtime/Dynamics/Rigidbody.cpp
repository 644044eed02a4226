#include "Runtime/Dynamics/Rigidbody.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsGlue.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsScene.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/Transform.h"

namespace px = host::physics;

namespace
{
constexpr float kMinimumMass = 1e-7f;
constexpr float kMaximumMass = 1e9f;
constexpr float kFloatEpsilon = 1.1920929e-7f;
constexpr float kPoseTolerance = 1e-5f;
const char* const kKinematicSpeculativeOnly = "Kinematic body only supports Speculative Continuous collision detection";

// An actor's shapes: on the stack while they fit in 2000 bytes, else a temporary allocation.
class ShapeList
{
public:
    explicit ShapeList(const px::PxRigidActor& actor) : m_Count(actor.getNbShapes())
    {
        if (m_Count > kStackCount)
        {
            m_Heap.resize_uninitialized(m_Count);
            m_Shapes = m_Heap.data();
        }
        actor.getShapes(m_Shapes, m_Count);
    }
    px::PxShape** begin() { return m_Shapes; }
    px::PxShape** end() { return m_Shapes + m_Count; }
    uint32_t size() const { return m_Count; }

private:
    static constexpr uint32_t kStackCount = 1999 / sizeof(px::PxShape*);
    px::PxShape* m_Stack[kStackCount];
    dynamic_array<px::PxShape*> m_Heap{kMemTempAlloc};
    px::PxShape** m_Shapes = m_Stack;
    uint32_t m_Count;
};

bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool IsUsableRotation(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w) && std::fabs(Magnitude(q) - 1.0f) < 0.01f;
}

bool PosesDiffer(const px::Pose& a, const px::Pose& b)
{
    const px::Vec3 d = a.p - b.p;
    if (d.dot(d) > kPoseTolerance * kPoseTolerance)
        return true;
    const Quaternionf qa = FromKit(a.q), qb = FromKit(b.q);
    const Quaternionf minus = qa - qb, plus = qa + qb;
    return Dot(minus, minus) > kPoseTolerance * kPoseTolerance && Dot(plus, plus) > kPoseTolerance * kPoseTolerance;
}

Vector3f ZeroFrozen(Vector3f v, int32_t constraints, int32_t firstBit)
{
    for (int axis = 0; axis < 3; ++axis)
        if ((constraints & (firstBit << axis)) != 0)
            v[axis] = 0.0f;
    return v;
}

void HandleRootMotionMessage(void* receiver, int32_t, MessageData& data)
{
    if (data.pointerValue != nullptr)
        static_cast<Rigidbody*>(receiver)->HandleRootMotion(*static_cast<RootMotionData*>(const_cast<void*>(data.pointerValue)));
}

px::ForceMode KitTorqueMode(int32_t mode)
{
    switch (mode)
    {
        case 1: return px::ForceMode::Impulse;
        case 2: return px::ForceMode::VelocityChange;
        case 5: return px::ForceMode::Acceleration;
        default: return px::ForceMode::Force;
    }
}
} // namespace

VX_IMPLEMENT_OBJECT(Rigidbody, Rigidbody, kTypeFlagsNone, info.initCallback = &Rigidbody::InitializeClass);

void Rigidbody::InitializeClass() { GetMessageHandlerTable().RegisterHandler(GetTypeStatic(), kOnAnimatorMoveBuiltin, &HandleRootMotionMessage, nullptr); }

Rigidbody::Rigidbody(MemLabelId label, CreationMode mode) : Super(label, mode) {}

Rigidbody::~Rigidbody()
{
    if (m_Interpolation != nullptr)
        VX_DELETE(m_Interpolation, kMemPhysics);
}

Transform& Rigidbody::GetTransformRef() const { return *static_cast<Transform*>(GetGameObject().QueryTransform()); }

void Rigidbody::ForEachAttachedCollider(void (*visit)(Collider&, void*), void* context) const
{
    if (m_Actor == nullptr)
        return;
    ShapeList shapes(*m_Actor);
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    for (px::PxShape* shape : shapes)
        if (shape->userData != nullptr)
            colliders.push_back(static_cast<Collider*>(shape->userData));
    for (Collider* collider : colliders)
        visit(*collider, context);
}

// ---- the actor ----

void Rigidbody::SetContinuousFlags(px::PxRigidDynamic& actor, int32_t mode) const
{
    actor.setRigidBodyFlag(px::RigidBodyFlag_EnableCCD, false);
    actor.setRigidBodyFlag(px::RigidBodyFlag_EnableSpeculativeCCD, false);
    if (mode == 1 || mode == 2)
        actor.setRigidBodyFlag(m_IsKinematic ? px::RigidBodyFlag_EnableSpeculativeCCD : px::RigidBodyFlag_EnableCCD, true);
    else if (mode == 3)
        actor.setRigidBodyFlag(px::RigidBodyFlag_EnableSpeculativeCCD, true);
}

void Rigidbody::Create(bool addToScene)
{
    if (m_Actor != nullptr && m_InScene == addToScene)
        return;
    px::PxPhysics* physics = GetPhysicsSDK();
    px::PxRigidDynamic* actor = physics != nullptr ? physics->createRigidDynamic(px::Pose()) : nullptr;
    if (actor == nullptr)
        return;
    if (const PhysicsManager* manager = GetPhysicsManagerPtr())
    {
        actor->setSolverIterationCounts(uint32_t(std::clamp(manager->GetDefaultSolverIterations(), 1, 255)),
                                        uint32_t(std::clamp(manager->GetDefaultSolverVelocityIterations(), 1, 255)));
        actor->setSleepThreshold(manager->GetSleepThreshold());
    }
    actor->userData = this;

    SetContinuousFlags(*actor, m_CollisionDetection);
    px::PxRigidDynamic* old = m_Actor;

    if (old != nullptr)
    {
        const px::Pose massPose = old->getCMassLocalPose();
        const px::Vec3 tensor = old->getMassSpaceInertiaTensor();
        const px::Vec3 linear = old->getLinearVelocity(), angular = old->getAngularVelocity();
        uint32_t positionIterations = 0, velocityIterations = 0;
        old->getSolverIterationCounts(positionIterations, velocityIterations);
        const float sleepThreshold = old->getSleepThreshold();
        const float maxAngular = old->getMaxAngularVelocity(), maxDepenetration = old->getMaxDepenetrationVelocity();
        ReleaseActor(true);
        m_InScene = addToScene;
        m_Actor = actor;
        if (!m_ImplicitTensor)
        {
            SetInertiaTensorRotation(FromKit(massPose.q));
            SetInertiaTensor(FromKit(tensor));
        }
        if (!m_ImplicitCenterOfMass)
            SetCenterOfMass(FromKit(massPose.p));
        SetVelocity(FromKit(linear));
        SetAngularVelocity(FromKit(angular));
        SetSolverIterations(int32_t(positionIterations));
        SetSolverVelocityIterations(int32_t(velocityIterations));
        m_Actor->setSleepThreshold(sleepThreshold);
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        SetDrag(m_Drag);
        SetAngularDrag(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
        m_Actor->setMaxAngularVelocity(maxAngular);
        m_Actor->setMaxDepenetrationVelocity(maxDepenetration);
    }
    else
    {
        m_InScene = addToScene;
        m_Actor = actor;
        m_Actor->setMassSpaceInertiaTensor(px::Vec3(1.0f, 1.0f, 1.0f));
        m_Actor->setMass(m_Mass);
        m_Actor->setLinearDamping(m_Drag);
        m_Actor->setAngularDamping(m_AngularDrag);
        m_Actor->setActorFlag(px::ActorFlag_DisableGravity, !m_UseGravity);
        m_Actor->setRigidBodyFlag(px::RigidBodyFlag_Kinematic, m_IsKinematic);
        m_AppliedCollisionDetection = m_CollisionDetection;
    }

    if (addToScene && GetGameObjectPtr() != nullptr)
    {
        m_Scene = GetPhysicsSceneFromGameObject(GetGameObject());
        if (m_Scene != nullptr && m_Scene->GetKitScene() != nullptr)
            m_Scene->GetKitScene()->addActor(*m_Actor);
        SupportedMessagesChanged(GetGameObject().GetSupportedMessages());
    }
    UpdateInterpolation();
}

void Rigidbody::ReleaseActor(bool reattachColliders)
{
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    if (m_Actor != nullptr)
    {
        {
            ShapeList shapes(*m_Actor);
            for (px::PxShape* shape : shapes)
                if (shape->userData != nullptr)
                    colliders.push_back(static_cast<Collider*>(shape->userData));
        }
        for (Collider* collider : colliders)
            collider->Cleanup();
        if (m_InScene && m_Actor->getScene() != nullptr)
            m_Actor->getScene()->removeActor(*m_Actor, true);
        m_Actor->release();
        m_Actor = nullptr;
        if (reattachColliders)
            for (Collider* collider : colliders)
                collider->RecreateIgnoringRigidbody(*this);
        if (m_Interpolation != nullptr)
        {
            VX_DELETE(m_Interpolation, kMemPhysics);
            m_Interpolation = nullptr;
        }
        m_AppliedCollisionDetection = m_CollisionDetection;
        m_AppliedDetectCollisions = m_DetectCollisions;
    }
    m_SceneNode.Unlink();
    m_Scene = nullptr;
}

// ---- settings ----

void Rigidbody::SetMass(float mass)
{
    if (!std::isfinite(mass))
        return;
    m_Mass = mass < kMinimumMass ? kMinimumMass : std::min(mass, kMaximumMass);
    if (m_Actor == nullptr)
        return;
    if (m_ImplicitTensor)
        UpdateMassDistribution();
    else
        m_Actor->setMass(m_Mass);
}

void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    if (m_IsKinematic)
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    if (!m_ImplicitTensor && !m_ImplicitCenterOfMass)
        return;
    bool anySolid = false;
    {
        ShapeList shapes(*m_Actor);
        for (px::PxShape* shape : shapes)
            anySolid = anySolid || (shape->getFlags() & px::ShapeFlag_TriggerShape) == 0;
    }
    if (anySolid)
    {
        const px::Pose kept = m_Actor->getCMassLocalPose();
        const px::Vec3 keptTensor = m_Actor->getMassSpaceInertiaTensor();
        px::PxRigidBodyExt::setMassAndUpdateInertia(*m_Actor, m_Mass, m_ImplicitCenterOfMass ? nullptr : &kept.p, false);
        if (!m_ImplicitTensor)
        {
            px::Pose pose = m_Actor->getCMassLocalPose();
            pose.q = kept.q;
            m_Actor->setCMassLocalPose(pose);
            m_Actor->setMassSpaceInertiaTensor(keptTensor);
        }
        if (m_Constraints != 0)
            ApplyConstraints();
        return;
    }
    if (m_ImplicitCenterOfMass)
    {
        px::Pose pose = m_Actor->getCMassLocalPose();
        pose.p = px::Vec3(0.0f, 0.0f, 0.0f);
        m_Actor->setCMassLocalPose(pose);
    }
    if (m_ImplicitTensor)
    {
        m_Actor->setMass(m_Mass);
        m_Actor->setMassSpaceInertiaTensor(px::Vec3(1.0f, 1.0f, 1.0f));
        if (m_Constraints != 0)
            ApplyConstraints();
    }
}

void Rigidbody::SetCenterOfMass(const Vector3f& center)
{
    if (!IsFinite(center))
        return;
    if (m_Actor != nullptr)
    {
        px::Pose pose = m_Actor->getCMassLocalPose();
        pose.p = ToKit(center);
        m_Actor->setCMassLocalPose(pose);
    }
    m_ImplicitCenterOfMass = false;
    UpdateMassDistribution();
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    m_ImplicitTensor = false;
    if (!(tensor.x > kFloatEpsilon && tensor.y > kFloatEpsilon && tensor.z > kFloatEpsilon))
    {
        ErrorStringObject("Inertia tensor must be larger then zero in all coordinates.", GetInstanceID());
        return;
    }
    if (m_Actor != nullptr)
        m_Actor->setMassSpaceInertiaTensor(ToKit(tensor));
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    m_ImplicitTensor = false;
    if (m_Actor == nullptr)
        return;
    px::Pose pose = m_Actor->getCMassLocalPose();
    pose.q = ToKit(rotation);
    m_Actor->setCMassLocalPose(pose);
}

void Rigidbody::WakeUpIfAsleep()
{
    if (m_Actor != nullptr && !m_Actor->isKinematic() && m_Actor->getScene() != nullptr && m_Actor->isSleeping())
        m_Actor->wakeUp();
}

void Rigidbody::SetConstraints(int32_t constraints)
{
    if (constraints == m_Constraints)
        return;
    if ((m_Constraints & ~constraints) != 0)
        WakeUpIfAsleep();
    m_Constraints = constraints;
    UpdateMassDistribution();
}

void Rigidbody::ApplyConstraints()
{
    if (m_Actor == nullptr || GetGameObjectPtr() == nullptr)
        return;
    Vector3f transformPosition;
    Quaternionf transformRotation;
    GetTransformRef().GetPositionAndRotation(transformPosition, transformRotation);
    const px::Vec3 P = ToKit(transformPosition);
    const px::Quat R = ToKit(transformRotation);
    const px::Pose actorPose = m_Actor->getGlobalPose();
    const px::Pose massPose = m_Actor->getCMassLocalPose();
    const px::Vec3 frozenTarget = P + R.rotate(massPose.p);
    const px::Vec3 freeTarget = actorPose.p + actorPose.q.rotate(massPose.p);

    px::Vec3 target = freeTarget;
    px::Vec3 velocity = m_Actor->getLinearVelocity();
    float* targetAxes[3] = {&target.x, &target.y, &target.z};
    float* velocityAxes[3] = {&velocity.x, &velocity.y, &velocity.z};
    const float frozenAxes[3] = {frozenTarget.x, frozenTarget.y, frozenTarget.z};
    for (int axis = 0; axis < 3; ++axis)
        if ((m_Constraints & (kFreezePositionX << axis)) != 0)
        {
            *targetAxes[axis] = frozenAxes[axis];
            *velocityAxes[axis] = 0.0f;
        }
    if (!m_IsKinematic)
        m_Actor->setLinearVelocity(velocity, false);

    if ((m_Constraints & kFreezeRotation) != 0)
    {
        const px::Quat principal = R * massPose.q;
        px::Vec3 angular = principal.rotateInv(m_Actor->getAngularVelocity());
        px::Vec3 tensor = m_Actor->getMassSpaceInertiaTensor();
        float* tensorAxes[3] = {&tensor.x, &tensor.y, &tensor.z};
        float* angularAxes[3] = {&angular.x, &angular.y, &angular.z};
        bool changed = false;
        for (int axis = 0; axis < 3; ++axis)
            if ((m_Constraints & (kFreezeRotationX << axis)) != 0 && *tensorAxes[axis] > 0.0f)
            {
                *tensorAxes[axis] = 0.0f;
                *angularAxes[axis] = 0.0f;
                changed = true;
            }
        if (changed)
        {
            m_Actor->setMassSpaceInertiaTensor(tensor);
            if (!m_IsKinematic)
                m_Actor->setAngularVelocity(principal.rotate(angular), true);
        }
    }
    m_Actor->setGlobalPose(px::Pose(target - R.rotate(massPose.p), R), false);
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Actor == nullptr || m_Actor->isKinematic() == kinematic)
        return;
    if (kinematic && (m_CollisionDetection == 1 || m_CollisionDetection == 2))
    {
        WarningStringObject(kKinematicSpeculativeOnly, GetInstanceID());
        m_Actor->setRigidBodyFlag(px::RigidBodyFlag_EnableCCD, false);
        m_Actor->setRigidBodyFlag(px::RigidBodyFlag_EnableSpeculativeCCD, true);
    }
    auto recreate = [](Collider& collider, void*) {
        if (collider.GetGameObjectPtr() != nullptr && collider.GetGameObject().IsActiveInHierarchy() && collider.GetEnabled())
            collider.HandleForceRecreate();
    };
    if (!kinematic && m_InScene)
        ForEachAttachedCollider(recreate, nullptr);
    m_Actor->setRigidBodyFlag(px::RigidBodyFlag_Kinematic, kinematic);
    if (kinematic && m_InScene)
        ForEachAttachedCollider(recreate, nullptr);
    UpdateInterpolation();
    UpdateMassDistribution();
    m_IsKinematic = m_Actor->isKinematic();
    m_FollowTransform = kinematic;
    if (!m_IsKinematic && m_Actor->getScene() != nullptr)
        m_Actor->wakeUp();
}

void Rigidbody::SetCollisionDetectionMode(int32_t mode)
{
    if (m_IsKinematic && (mode == 1 || mode == 2))
    {
        WarningStringObject(kKinematicSpeculativeOnly, GetInstanceID());
        mode = 3;
    }
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = m_AppliedCollisionDetection = mode;
    if (m_Actor == nullptr)
        return;
    SetContinuousFlags(*m_Actor, mode);
    ForEachAttachedCollider([](Collider& collider, void* m) { collider.SetShapeCollisionDetectionMode(*static_cast<int32_t*>(m)); }, &mode);
}

void Rigidbody::SetUseGravity(bool use)
{
    if (m_Actor != nullptr)
    {
        if (use && !m_UseGravity && m_Actor->getScene() != nullptr && !m_Actor->isKinematic())
            m_Actor->wakeUp();
        m_Actor->setActorFlag(px::ActorFlag_DisableGravity, !use);
    }
    m_UseGravity = use;
}

void Rigidbody::SetDrag(float drag)
{
    if (!std::isfinite(drag))
        return;
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    if (!std::isfinite(drag))
        return;
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(drag);
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    if (detect == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = m_AppliedDetectCollisions = detect;
    bool disabled = !detect;
    ForEachAttachedCollider([](Collider& collider, void* d) { collider.SetCollisionsDisabled(*static_cast<bool*>(d)); }, &disabled);
}

void Rigidbody::SetInterpolation(uint8_t mode)
{
    m_Interpolate = mode;
    UpdateInterpolation();
}

void Rigidbody::SetMaxAngularVelocity(float velocity)
{
    if (m_Actor != nullptr && !std::isnan(velocity))
        m_Actor->setMaxAngularVelocity(velocity);
}

void Rigidbody::SetSolverIterations(int32_t count)
{
    if (m_Actor == nullptr)
        return;
    uint32_t position = 0, velocity = 0;
    m_Actor->getSolverIterationCounts(position, velocity);
    m_Actor->setSolverIterationCounts(uint32_t(std::clamp(count, 1, 255)), velocity);
}

void Rigidbody::SetSolverVelocityIterations(int32_t count)
{
    if (m_Actor == nullptr)
        return;
    uint32_t position = 0, velocity = 0;
    m_Actor->getSolverIterationCounts(position, velocity);
    m_Actor->setSolverIterationCounts(position, uint32_t(std::clamp(count, 1, 255)));
}

// ---- motion ----

Vector3f Rigidbody::GetVelocity() const { return m_Actor != nullptr ? FromKit(m_Actor->getLinearVelocity()) : Vector3f(0.0f, 0.0f, 0.0f); }

Vector3f Rigidbody::GetAngularVelocity() const { return m_Actor != nullptr ? FromKit(m_Actor->getAngularVelocity()) : Vector3f(0.0f, 0.0f, 0.0f); }

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr && IsFinite(velocity))
        m_Actor->setLinearVelocity(ToKit(ZeroFrozen(velocity, m_Constraints, kFreezePositionX)), true);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr && IsFinite(velocity))
        m_Actor->setAngularVelocity(ToKit(ZeroFrozen(velocity, m_Constraints, kFreezeRotationX)), true);
}

Vector3f Rigidbody::GetPosition()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->AutoSyncTransforms();
    return m_Actor != nullptr ? FromKit(m_Actor->getGlobalPose().p) : Vector3f(0.0f, 0.0f, 0.0f);
}

Quaternionf Rigidbody::GetRotation()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->AutoSyncTransforms();
    return m_Actor != nullptr ? FromKit(m_Actor->getGlobalPose().q) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void Rigidbody::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    const px::Pose pose = m_Actor != nullptr ? m_Actor->getGlobalPose() : px::Pose();
    position = FromKit(pose.p);
    rotation = FromKit(pose.q);
}

void Rigidbody::SetKinematicTarget(const px::Pose& target)
{
    if (m_InScene)
        m_Actor->setKinematicTarget(target);
}

void Rigidbody::SetPositionFromTransform(const Vector3f& position, bool teleport, bool follow)
{
    if (m_Actor == nullptr || !IsFinite(position))
        return;
    px::Pose pose = m_Actor->getGlobalPose();
    pose.p = ToKit(position);
    if (m_IsKinematic)
    {
        px::Pose target;
        const px::Quat rotation = m_Actor->getKinematicTarget(target) ? target.q : ToKit(GetRotation());
        SetKinematicTarget(px::Pose(pose.p, rotation));
        m_FollowTransform = follow;
    }
    else if (m_Interpolation != nullptr)
        m_Interpolation->disabled = 1;
    if (teleport)
        m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetRotationFromTransform(const Quaternionf& rotation, bool teleport, bool follow)
{
    if (m_Actor == nullptr)
        return;
    px::Pose pose = m_Actor->getGlobalPose();
    pose.q = ToKit(rotation);
    if (m_IsKinematic)
    {
        px::Pose target;
        const px::Vec3 position = m_Actor->getKinematicTarget(target) ? target.p : ToKit(GetPosition());
        SetKinematicTarget(px::Pose(position, pose.q));
        m_FollowTransform = follow;
    }
    else if (m_Interpolation != nullptr)
        m_Interpolation->disabled = 1;
    if (teleport)
        m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (!IsUsableRotation(rotation))
    {
        ErrorStringObject("Rotation quaternions must be unit length.", GetInstanceID());
        return;
    }
    SetRotationFromTransform(rotation, true, false);
}

void Rigidbody::MovePosition(const Vector3f& position)
{
    if (m_Actor == nullptr || !IsFinite(position))
        return;
    if (m_IsKinematic)
    {
        px::Pose target;
        const px::Quat rotation = m_Actor->getKinematicTarget(target) ? target.q : ToKit(GetRotation());
        SetKinematicTarget(px::Pose(ToKit(position), rotation));
        m_FollowTransform = false;
        return;
    }
    px::Pose pose = m_Actor->getGlobalPose();
    pose.p = ToKit(position);
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (!IsUsableRotation(rotation))
    {
        ErrorStringObject("Rotation quaternions must be unit length.", GetInstanceID());
        return;
    }
    if (m_Actor == nullptr)
        return;
    if (m_IsKinematic)
    {
        px::Pose target;
        const px::Vec3 position = m_Actor->getKinematicTarget(target) ? target.p : ToKit(GetPosition());
        SetKinematicTarget(px::Pose(position, ToKit(rotation)));
        m_FollowTransform = false;
        return;
    }
    px::Pose pose = m_Actor->getGlobalPose();
    pose.q = ToKit(rotation);
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::AddForce(const Vector3f& force, int32_t mode)
{
    if (!m_InScene || m_Actor == nullptr || m_IsKinematic || !IsFinite(force) || (force.x == 0.0f && force.y == 0.0f && force.z == 0.0f))
        return;
    px::ForceMode kitMode = px::ForceMode::Force;
    Vector3f passed = force;
    if (mode == 1)
        kitMode = px::ForceMode::Impulse;
    else if (mode == 2)
    {
        kitMode = px::ForceMode::Impulse;
        passed = force * m_Mass;
    }
    else if (mode == 5)
        passed = force * m_Mass;
    m_Actor->addForce(ToKit(passed), kitMode, true);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int32_t mode)
{
    if (!m_InScene || m_Actor == nullptr || m_IsKinematic || !IsFinite(torque) || (torque.x == 0.0f && torque.y == 0.0f && torque.z == 0.0f))
        return;
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->AutoSyncTransforms();
    m_Actor->addTorque(m_Actor->getGlobalPose().q.rotate(ToKit(torque)), KitTorqueMode(mode), true);
}

bool Rigidbody::IsSleeping() const { return m_Actor == nullptr || m_Actor->isSleeping(); }

void Rigidbody::HandleRootMotion(RootMotionData& motion)
{
    if (m_Actor == nullptr || motion.didApply)
        return;
    if (m_IsKinematic)
    {
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->AutoSyncTransforms();
        SetPosition(FromKit(m_Actor->getGlobalPose().p) + motion.deltaPosition);
        SetRotation(motion.targetRotation);
    }
    else
    {
        const px::Quat q = ToKit(GetRotation());
        const TimeManager* time = GetTimeManagerPtr();
        const float inverseDelta = time != nullptr ? time->GetActiveTime().inverseDeltaTime : 0.0f;
        const px::Vec3 local = q.rotateInv(m_Actor->getLinearVelocity());
        const px::Vec3 animated = q.rotateInv(ToKit(motion.deltaPosition * inverseDelta));
        const float w = motion.gravityWeight;
        const px::Vec3 next(animated.x, w * local.y + (1.0f - w) * animated.y, animated.z);
        if ((m_Actor->getActorFlags() & px::ActorFlag_DisableGravity) == 0)
            if (const PhysicsManager* manager = GetPhysicsManagerPtr())
                AddForce(manager->GetGravity() * -(1.0f - w), 0);
        SetVelocity(FromKit(q.rotate(next)));
        MoveRotation(motion.targetRotation);
    }
    motion.didApply = true;
}

// ---- following the transform ----

void Rigidbody::SyncFromTransform(bool teleport)
{
    if (m_Actor == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    GetTransformRef().GetPositionAndRotation(position, rotation);
    const px::Pose pose(ToKit(position), ToKit(rotation));
    if (m_IsKinematic)
    {
        px::Pose target;
        if (!m_Actor->getKinematicTarget(target))
            target = m_Actor->getGlobalPose();
        if (PosesDiffer(pose, target))
            SetKinematicTarget(pose);
        m_FollowTransform = true;
    }
    else if (m_Interpolation != nullptr)
        m_Interpolation->disabled = 1;
    if (teleport && PosesDiffer(m_Actor->getGlobalPose(), pose))
        m_Actor->setGlobalPose(pose, true);
}

// ---- report bits ----

void Rigidbody::SupportedMessagesChanged(uint32_t mask)
{
    if (m_Actor == nullptr)
        return;
    const uint32_t report = ColliderReportSwitches(mask);
    if ((mask & SupportedMessageBit(kStayContact)) != 0 && m_Scene != nullptr)
        m_Scene->AddBodyTriggerPairsToStaySet(*this);
    px::PxShape* batch[8];
    const uint32_t count = m_Actor->getNbShapes();
    for (uint32_t start = 0; start < count; start += 8)
    {
        const uint32_t n = m_Actor->getShapes(batch, 8, start);
        for (uint32_t i = 0; i < n; ++i)
        {
            px::PxFilterData data = batch[i]->getSimulationFilterData();
            data.word0 = (data.word0 & 0xFFu) | report;
            batch[i]->setSimulationFilterData(data);
        }
    }
}

// ---- hierarchy and interpolation ----

void Rigidbody::FindParentBody(const Rigidbody* ignore)
{
    m_ParentBody = nullptr;
    for (Transform* t = GetTransformRef().GetParent(); t != nullptr; t = t->GetParent())
    {
        Rigidbody* body = t->GetGameObject().QueryComponent<Rigidbody>();
        if (body != nullptr && body != ignore)
        {
            m_ParentBody = body;
            return;
        }
    }
}

namespace
{
void CollectChildBodies(Transform& transform, dynamic_array<Rigidbody*>& out)
{
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = *transform.GetChild(int(i));
        if (Rigidbody* body = child.GetGameObject().QueryComponent<Rigidbody>())
            out.push_back(body);
        else
            CollectChildBodies(child, out);
    }
}
} // namespace

void Rigidbody::RefreshChildBodies(const Rigidbody* ignore)
{
    dynamic_array<Rigidbody*> children(kMemTempAlloc);
    CollectChildBodies(GetTransformRef(), children);
    for (Rigidbody* child : children)
        child->FindParentBody(ignore);
}

void Rigidbody::RelinkSceneNode()
{
    m_SceneNode.Unlink();
    if (m_InScene && m_Scene != nullptr && GetGameObjectPtr() != nullptr)
        m_Scene->AddBodyToDepthList(m_SceneNode, GetTransformRef());
}

void Rigidbody::UpdateInterpolation()
{
    if (m_Interpolate != 0 && m_InScene)
    {
        if (m_Interpolation == nullptr && m_Scene != nullptr)
        {
            m_Interpolation = VX_NEW(RigidbodyInterpolation, kMemPhysics);
            m_Interpolation->body = this;
            m_Interpolation->disabled = 1;
            m_Scene->GetInterpolationList().PushBack(m_Interpolation->link);
        }
        if (m_Interpolation != nullptr)
        {
            m_Interpolation->actor = m_Actor;
            m_Interpolation->interpolate = m_Interpolate;
        }
        return;
    }
    if (m_Interpolation != nullptr)
    {
        VX_DELETE(m_Interpolation, kMemPhysics);
        m_Interpolation = nullptr;
    }
}

// ---- lifecycle ----

void Rigidbody::ResetToDefaults()
{
    Super::ResetToDefaults();
    if (m_Actor == nullptr)
    {
        m_Mass = 1.0f;
        m_Drag = 0.0f;
        m_AngularDrag = 0.05f;
        m_Constraints = 0;
        m_UseGravity = true;
        m_IsKinematic = false;
        m_CollisionDetection = m_AppliedCollisionDetection = 0;
        m_DetectCollisions = m_AppliedDetectCollisions = true;
    }
    else
    {
        SetMass(1.0f);
        SetAngularDrag(0.05f);
        SetDrag(0.0f);
        SetConstraints(0);
        SetIsKinematic(false);
        SetUseGravity(true);
        SetCollisionDetectionMode(0);
    }
    m_Interpolate = 0;
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    if (!(m_Mass > kMinimumMass))
        m_Mass = kMinimumMass;
}

void Rigidbody::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    const bool active = GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy();
    if (PhysicsManager* manager = GetPhysicsManagerPtr(); manager != nullptr && GetGameObjectPtr() != nullptr)
        manager->UpdateRigidbodyTransformInterest(*this, active);
    Create(active);
    if ((mode & 1) == 0)
    {
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        SetDrag(m_Drag);
        SetAngularDrag(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
    }
    UpdateInterpolation();
    if (active && m_Actor != nullptr)
    {
        Vector3f position;
        Quaternionf rotation;
        GetTransformRef().GetPositionAndRotation(position, rotation);
        const px::Pose pose(ToKit(position), ToKit(rotation));
        if (m_IsKinematic)
        {
            SetKinematicTarget(pose);
            m_FollowTransform = true;
        }
        m_Actor->setGlobalPose(pose, true);
    }
    if (!m_IsKinematic)
        m_FollowTransform = false;
    // Colliders below a body added or activated on a live object move onto it; this object
    // model adds components with the instantiate mode.
    if ((mode & (kInitAfterLoadActivate | kInitAfterLoadInstantiate)) != 0 && active)
    {
        MessageData none;
        GetTransformRef().BroadcastMessageAny(kForceRecreateCollider, none);
    }
    if ((mode & 32) == 0 && GetGameObjectPtr() != nullptr && m_ParentBody == nullptr)
        FindParentBody(nullptr);
    if ((mode & kInitAfterLoadInstantiate) != 0)
        RefreshChildBodies(nullptr);
    RelinkSceneNode();
}

void Rigidbody::Deactivate(DeactivateMode mode)
{
    Super::Deactivate(mode);
    if (m_Scene != nullptr)
        m_Scene->ForgetBodyTriggerPairs(*this);
    if (PhysicsManager* manager = GetPhysicsManagerPtr(); manager != nullptr && GetGameObjectPtr() != nullptr)
        manager->UpdateRigidbodyTransformInterest(*this, false);
    m_ParentBody = nullptr;
    if (mode != DeactivateForGameObjectDestroy)
    {
        if (GetGameObjectPtr() != nullptr)
            RefreshChildBodies(this);
        Create(false);
    }
    m_SceneNode.Unlink();
}

void Rigidbody::CleanupBeforeDestroy()
{
    ReleaseActor(false);
    Super::CleanupBeforeDestroy();
}

// ---- transfer ----

template <class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_Mass);
    TRANSFER(m_Drag);
    TRANSFER(m_AngularDrag);
    TRANSFER(m_UseGravity);
    TRANSFER(m_IsKinematic);
    TRANSFER(m_Interpolate);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            bool freezeRotation = false;
            transfer.Transfer(freezeRotation, "m_FreezeRotation");
            m_Constraints = freezeRotation ? kFreezeRotation : 0;
        }
        else
            TRANSFER_WITH_FLAGS(m_Constraints, 1);
    }
    else
        TRANSFER_WITH_FLAGS(m_Constraints, 1);
    TRANSFER_WITH_FLAGS(m_CollisionDetection, 0x800000);
}
IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)
