#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include <algorithm>
#include <cmath>
#include "Modules/Physics2D/Manager/Joint2DServices.h"
#include "Modules/Physics2D/Manager/PhysicsContacts2D.h"
#include "Modules/Physics2D/Manager/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/Physics2DValues.h"
#include "Modules/Physics2D/Public/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Solver/b2Contact.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/TransferPPtr.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr uint32_t kBodyTypeNodeFlags = 0x800000;
constexpr uint32_t kConstraintsNodeFlags = 0xC00000;
constexpr int32_t kModeBitsSkippingReapply = 1 | 2 | 4;

b2BodyType SolverBodyType(int32_t type)
{
    switch (type)
    {
        case kRigidbodyDynamic: return b2_dynamicBody;
        case kRigidbodyKinematic: return b2_kinematicBody;
        default: return b2_staticBody;
    }
}

void WarnStatic(const char* what, const Object& context)
{
    char message[96];
    std::snprintf(message, sizeof(message), "Cannot use '%s' on a static body.", what);
    WarningStringObject(message, context.GetInstanceID());
}

float FixedDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetFixedDeltaTime() : 0.02f;
}

// Every Rigidbody2D below `transform`, the first one on each branch.
template <class Visit>
void ForEachRigidbodyBelow(Transform& transform, Visit visit)
{
    for (Transform* child : transform.GetChildrenInternal())
    {
        if (Rigidbody2D* below = child->GetGameObject().QueryComponent<Rigidbody2D>())
            visit(*below);
        else
            ForEachRigidbodyBelow(*child, visit);
    }
}

void HandleLayersChanged(void* receiver, int32_t, MessageData&)
{
    Rigidbody2D& self = *static_cast<Rigidbody2D*>(receiver);
    if (self.GetBody() != nullptr)
        self.SetAsleep(false);
}

void HandleAnimatorMove(void* receiver, int32_t, MessageData& data)
{
    // The animator owns the record and expects it marked once applied.
    static_cast<Rigidbody2D*>(receiver)->ApplyRootMotion(*static_cast<RootMotionData*>(const_cast<void*>(data.pointerValue)));
}
} // namespace

float ZAngleOfRotation(const Quaternionf& q)
{
    const float sign = q.w < 0.0f ? -1.0f : 1.0f;
    return 2.0f * std::atan2(q.z * sign, q.w * sign);
}

VX_IMPLEMENT_OBJECT(Rigidbody2D, Rigidbody2D, kTypeFlagsNone, info.initCallback = &Rigidbody2D::InitializeClass);

void Rigidbody2D::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(GetTypeStatic(), kLayersChanged, &HandleLayersChanged, nullptr);
    GetMessageHandlerTable().RegisterHandler(GetTypeStatic(), kOnAnimatorMoveBuiltin, &HandleAnimatorMove, &MessageParameterTypes::RootMotionData);
}

Rigidbody2D::Rigidbody2D(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode), m_SceneNode(this)
{
    m_MoveAndPose.owner = this;
    ResetToDefaults();
}

Rigidbody2D::~Rigidbody2D() = default;

Transform& Rigidbody2D::GetTransform() const { return *static_cast<Transform*>(GetGameObject().QueryTransform()); }

void Rigidbody2D::ResetToDefaults()
{
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_Simulated = true;
    m_UseAutoMass = false;
    m_UseFullKinematicContacts = false;
    m_Constraints = 0;
    m_Interpolate = kInterpolateNone;
    m_SleepingMode = 1;
    m_CollisionDetection = 0;
    m_BodyType = kRigidbodyDynamic;
    m_Material = PPtr<PhysicsMaterial2D>();
}

void Rigidbody2D::CheckConsistency()
{
    m_Mass = ClampFinite(m_Mass, 1.0f, 0.0001f, kPhysics2DValueLimit);
    m_LinearDrag = ClampFinite(m_LinearDrag, 0.0f, 0.0f, kPhysics2DValueLimit);
    m_AngularDrag = ClampFinite(m_AngularDrag, 0.05f, 0.0f, kPhysics2DValueLimit);
    m_GravityScale = ClampFinite(m_GravityScale, 1.0f, -kPhysics2DValueLimit, kPhysics2DValueLimit);
    if (uint32_t(m_Interpolate) >= 3)
        m_Interpolate = kInterpolateNone;
    if (uint32_t(m_SleepingMode) >= 3)
        m_SleepingMode = 1;
    if (uint32_t(m_CollisionDetection) >= 2)
        m_CollisionDetection = 0;
    if (uint32_t(m_BodyType) >= 4)
        m_BodyType = kRigidbodyDynamic;
}

void Rigidbody2D::ResetPoses()
{
    m_MoveAndPose.poseValid = false;
    m_MoveAndPose.previous = m_MoveAndPose.current;
    m_MoveAndPose.lastSimulated = m_MoveAndPose.current;
}

void Rigidbody2D::ApplyDamping()
{
    if (m_Body == nullptr)
        return;
    if (!m_MoveAndPose.movePositionPending)
        m_Body->m_linearDamping = m_LinearDrag;
    if (!m_MoveAndPose.moveRotationPending)
        m_Body->m_angularDamping = m_AngularDrag;
}

void Rigidbody2D::InitAfterLoad(int32_t mode)
{
    Vexal::Component::InitAfterLoad(mode);
    if (IsActive() && m_Body == nullptr)
        CreateBody();

    if ((mode & kModeBitsSkippingReapply) == 0)
    {
        if (m_Body != nullptr)
            m_Body->SetActive(m_Simulated);
        SetBodyType(RigidbodyType2D(m_BodyType), true);
        if (m_UseAutoMass)
        {
            if (m_Body != nullptr)
                m_Body->ResetMassData();
        }
        else
            SetMass(m_Mass);
        m_LinearDrag = ClampFinite(m_LinearDrag, 0.0f, 0.0f, kPhysics2DValueLimit);
        m_AngularDrag = ClampFinite(m_AngularDrag, 0.05f, 0.0f, kPhysics2DValueLimit);
        ApplyDamping();
        SetGravityScale(m_GravityScale);
        ResetPoses();
        if (m_Body != nullptr)
            m_Body->SetBullet(m_CollisionDetection == 1);
        SetSleepMode(m_SleepingMode);
        if (m_SleepingMode == 0)
        {
            if (m_Body != nullptr)
                m_Body->Wake();
        }
        else if ((mode & kInitAfterLoadActivate) != 0)
            SetAsleep(m_SleepingMode == 2);
    }

    if ((mode & kInitAfterLoadInstantiate) != 0 && IsActive())
    {
        dynamic_array<Vexal::Component*> colliders(kMemTempAlloc);
        CollectComponentsInChildren(GetGameObject(), false, Collider2D::GetTypeStatic(), colliders);
        for (Vexal::Component* component : colliders)
        {
            Collider2D& collider = static_cast<Collider2D&>(*component);
            if (collider.GetEnabled())
                collider.BindToRigidbody(this);
        }
        ForEachRigidbodyBelow(GetTransform(), [](Rigidbody2D& below) { below.UpdateParentRigidbody(nullptr); });
    }

    if (mode == 0 || (mode & (kInitAfterLoadInstantiate | 16)) != 0)
    {
        SetMaterial(m_Material);
        RefreshAttachedColliders();
        UpdateParentRigidbody(nullptr);
    }
}

void Rigidbody2D::CreateBody()
{
    if (m_Body != nullptr)
        return;
    PhysicsManager2D* manager = GetPhysicsManager2D();
    PhysicsScene2D* scene = manager ? manager->FindPhysicsSceneForGameObject(GetGameObject()) : nullptr;
    if (scene == nullptr || scene->world == nullptr)
        return;
    m_Scene = scene;

    b2BodyDef def;
    def.type = SolverBodyType(m_BodyType);
    def.linearDamping = m_LinearDrag;
    def.angularDamping = m_AngularDrag;
    def.gravityScale = m_GravityScale;
    def.bullet = m_CollisionDetection == 1;
    def.fixedRotation = (m_Constraints & kFreezeRotation) != 0;
    def.active = m_Simulated;
    def.userData = this;
    if (m_BodyType == kRigidbodyStatic)
    {
        def.allowSleep = true;
        def.awake = false;
    }
    else
    {
        def.allowSleep = m_SleepingMode != 0;
        def.awake = m_SleepingMode != 2;
    }
    if (IsActive())
    {
        Transform& transform = GetTransform();
        transform.GetPositionAndRotation(m_MoveAndPose.current.position, m_MoveAndPose.current.rotation);
        def.position = b2Vec2(m_MoveAndPose.current.position.x, m_MoveAndPose.current.position.y);
        def.angle = ZAngleOfRotation(m_MoveAndPose.current.rotation);
    }
    m_Body = scene->world->CreateBody(&def);
    if (m_Body == nullptr)
    {
        m_Scene = nullptr;
        return;
    }
    m_Body->ResetMassData();
    ResetPoses();
    manager->AddRigidbody(*scene, *this);
    manager->RegisterRigidbodyTransform(*this);
    UpdateParentRigidbody(nullptr);
}

void Rigidbody2D::Deactivate(DeactivateMode mode)
{
    if (m_Body != nullptr)
        DestroyBody(mode);
    Vexal::Component::Deactivate(mode);
}

void Rigidbody2D::DestroyBody(DeactivateMode mode)
{
    if (mode != DeactivateForGameObjectDestroy && GetGameObjectPtr() != nullptr)
        ForEachRigidbodyBelow(GetTransform(), [this](Rigidbody2D& below) { below.UpdateParentRigidbody(this); });

    if (m_Body->m_fixtureCount > 0)
    {
        dynamic_array<Collider2D*> colliders(kMemTempAlloc);
        GetAttachedColliders(colliders);
        const bool stillActive = IsActive();
        for (Collider2D* collider : colliders)
        {
            if (stillActive)
                collider->RecreateFixtures(this);
            else
                collider->DestroyFixtures(kDestroyForRemoval, mode != DeactivateForGameObjectDestroy);
        }
    }
    UpdateConstraints(true);
    // Joint components find their solver joints through the body's edges.
    for (b2JointEdge* edge = m_Body->m_jointList; edge != nullptr;)
    {
        b2JointEdge* next = edge->next;
        if (Joint2DServices* joints = GetJoint2DServices())
            joints->DestroySolverJoint(*edge->joint, mode == DeactivateForComponentDestroy || mode == DeactivateForGameObjectDestroy);
        edge = next;
    }

    PhysicsManager2D* manager = GetPhysicsManager2D();
    m_Scene->world->DestroyBody(m_Body);
    m_Body = nullptr;
    if (manager != nullptr)
    {
        manager->RemoveRigidbody(*m_Scene, *this);
        manager->UnregisterRigidbodyTransform(*this);
    }
    m_Scene = nullptr;
}

// ---- script-visible operations ----

Vector2f Rigidbody2D::GetPosition()
{
    AutoSyncPhysics2DTransforms();
    if (m_Body != nullptr)
        return Vector2f(m_Body->GetPosition().x, m_Body->GetPosition().y);
    const Vector3f p = GetTransform().GetPosition();
    return Vector2f(p.x, p.y);
}

void Rigidbody2D::SetPosition(const Vector2f& position)
{
    if (m_Body == nullptr)
        return;
    const b2Vec2 p(ClampFinite(position.x, 0.0f, -kPhysics2DValueLimit, kPhysics2DValueLimit),
                   ClampFinite(position.y, 0.0f, -kPhysics2DValueLimit, kPhysics2DValueLimit));
    m_Body->SetTransform(p, m_Body->GetAngle());
    m_Body->Wake();
    m_Body->m_sleepTime = 0.0f;
    FinishMovePosition();
    m_MoveAndPose.poseValid = false;
}

float Rigidbody2D::GetRotation()
{
    AutoSyncPhysics2DTransforms();
    if (m_Body != nullptr)
        return m_Body->GetAngle() * kRadiansToDegrees;
    return ZAngleOfRotation(GetTransform().GetRotation()) * kRadiansToDegrees;
}

void Rigidbody2D::MovePosition(const Vector2f& target)
{
    AutoSyncPhysics2DTransforms();
    if (m_BodyType == kRigidbodyStatic)
    {
        WarningStringObject("Cannot use 'MovePosition' on a static body.", GetInstanceID());
        return;
    }
    if (m_Body == nullptr)
        return;
    if (!m_MoveAndPose.movePositionPending)
        m_MoveAndPose.savedLinearVelocity = Vector2f(m_Body->GetLinearVelocity().x, m_Body->GetLinearVelocity().y);
    const float step = FixedDeltaTime();
    const b2Vec2 velocity((target.x - m_Body->GetPosition().x) / step, (target.y - m_Body->GetPosition().y) / step);
    if (m_Body->GetType() != b2_staticBody)
    {
        if (b2Dot(velocity, velocity) > 0.0f)
            m_Body->Wake();
        m_Body->m_linearVelocity = velocity;
    }
    m_Body->m_linearDamping = 0.0f;
    m_MoveAndPose.movePositionPending = true;
    NoteMoveAsked();
}

void Rigidbody2D::NoteMoveAsked()
{
    if (m_Scene != nullptr)
        m_Scene->moveAsked = true;
}

void Rigidbody2D::MoveRotation(float degrees)
{
    AutoSyncPhysics2DTransforms();
    if (m_BodyType == kRigidbodyStatic)
    {
        WarningStringObject("Cannot use 'MoveRotation' on a static body.", GetInstanceID());
        return;
    }
    if (m_Body == nullptr)
        return;
    if (!m_MoveAndPose.moveRotationPending)
        m_MoveAndPose.savedAngularVelocity = m_Body->GetAngularVelocity();
    const float difference = degrees * kDegreesToRadians - m_Body->GetAngle();
    const float error = std::atan2(std::sin(difference), std::cos(difference));
    const bool fixedRotation = (m_Body->m_flags & b2Body::e_fixedRotationFlag) != 0;
    if (m_Body->GetType() != b2_staticBody && !fixedRotation)
    {
        const float angular = error / FixedDeltaTime();
        if (angular * angular > 0.0f)
            m_Body->Wake();
        m_Body->m_angularVelocity = angular;
    }
    m_Body->m_angularDamping = 0.0f;
    m_MoveAndPose.moveRotationPending = true;
    NoteMoveAsked();
}

Vector2f Rigidbody2D::GetVelocityUnsynced() const
{
    if (m_Body == nullptr || m_BodyType == kRigidbodyStatic)
        return Vector2f(0.0f, 0.0f);
    if (m_MoveAndPose.movePositionPending)
        return m_MoveAndPose.savedLinearVelocity;
    return Vector2f(m_Body->GetLinearVelocity().x, m_Body->GetLinearVelocity().y);
}

Vector2f Rigidbody2D::GetVelocity()
{
    AutoSyncPhysics2DTransforms();
    return GetVelocityUnsynced();
}

void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    if (m_BodyType == kRigidbodyStatic)
    {
        WarnStatic("velocity", *this);
        return;
    }
    if (m_Body == nullptr)
        return;
    const Vector2f v(ClampFinite(velocity.x, 0.0f, -kPhysics2DValueLimit, kPhysics2DValueLimit),
                     ClampFinite(velocity.y, 0.0f, -kPhysics2DValueLimit, kPhysics2DValueLimit));
    if (m_MoveAndPose.movePositionPending)
    {
        m_MoveAndPose.savedLinearVelocity = v;
        return;
    }
    if (m_Body->GetType() == b2_staticBody)
        return;
    if (v.x * v.x + v.y * v.y > 0.0f)
        m_Body->Wake();
    m_Body->m_linearVelocity = b2Vec2(v.x, v.y);
}

void Rigidbody2D::SetDrag(float drag)
{
    m_LinearDrag = ClampFinite(drag, 0.0f, 0.0f, kPhysics2DValueLimit);
    if (m_Body != nullptr && !m_MoveAndPose.movePositionPending)
        m_Body->m_linearDamping = m_LinearDrag;
}

void Rigidbody2D::SetAngularDrag(float drag)
{
    m_AngularDrag = ClampFinite(drag, 0.05f, 0.0f, kPhysics2DValueLimit);
    if (m_Body != nullptr && !m_MoveAndPose.moveRotationPending)
        m_Body->m_angularDamping = m_AngularDrag;
}

void Rigidbody2D::SetGravityScale(float scale)
{
    m_GravityScale = ClampFinite(scale, 1.0f, -kPhysics2DValueLimit, kPhysics2DValueLimit);
    if (m_Body == nullptr || std::fabs(m_GravityScale - m_Body->m_gravityScale) <= 0.000001f)
        return;
    m_Body->m_gravityScale = m_GravityScale;
    if (m_GravityScale != 0.0f)
        m_Body->Wake();
}

void Rigidbody2D::SetBodyType(RigidbodyType2D type, bool force)
{
    const bool changed = m_BodyType != type;
    m_BodyType = type;
    if ((!changed && !force) || m_Body == nullptr)
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    if (m_Scene != nullptr && m_Scene->contacts != nullptr)
        for (Collider2D* collider : colliders)
            m_Scene->contacts->KeepColliderContacts(*collider);
    for (Collider2D* collider : colliders)
        collider->RecreateFixtures(nullptr);
    m_Body->SetType(SolverBodyType(m_BodyType));
    if (m_BodyType == kRigidbodyStatic)
    {
        m_Body->m_linearVelocity.SetZero();
        m_Body->m_angularVelocity = 0.0f;
    }
    ResetPoses();
    FinishMovePosition();
    FinishMoveRotation();
    UpdateConstraints(false);
    RefreshAttachedColliders();
    UpdateParentRigidbody(nullptr);
}

void Rigidbody2D::SetFreezeRotation(bool freeze) { SetConstraints(freeze ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation)); }

void Rigidbody2D::AddForce(const Vector2f& force, int32_t mode)
{
    if (m_BodyType != kRigidbodyDynamic || m_Body == nullptr || m_Body->GetType() != b2_dynamicBody)
        return;
    if (!std::isfinite(force.x) || !std::isfinite(force.y))
        return;
    if (!m_Body->IsAwake())
        m_Body->Wake();
    if (mode == 0)
        m_Body->m_force += b2Vec2(force.x, force.y);
    else
        m_Body->m_linearVelocity += m_Body->m_invMass * b2Vec2(force.x, force.y);
}

void Rigidbody2D::ApplyRootMotion(RootMotionData& motion)
{
    if (m_Body == nullptr || m_BodyType == kRigidbodyStatic || motion.didApply)
        return;
    const float angle = ZAngleOfRotation(motion.targetRotation);
    if (m_BodyType == kRigidbodyKinematic)
    {
        const b2Vec2 p = m_Body->GetPosition();
        m_Body->SetTransform(b2Vec2(p.x + motion.deltaPosition.x, p.y + motion.deltaPosition.y), angle);
    }
    else
    {
        const Vector2f current = GetVelocity();
        const TimeManager* time = GetTimeManagerPtr();
        const float inverseStep = time ? time->GetActiveTime().inverseDeltaTime : 1.0f / FixedDeltaTime();
        const Vector3f motionVelocity = motion.deltaPosition * inverseStep;
        const float weight = motion.gravityWeight;
        const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
        if (m_GravityScale > 0.0f && settings != nullptr)
            AddForce(settings->GetGravity() * (m_GravityScale * m_Mass * -(1.0f - weight)), 0);
        // Gravity keeps its share of the vertical velocity in the object's own frame.
        const Quaternionf rotation = GetTransform().GetRotation();
        const Quaternionf inverse = Conjugate(rotation);
        const Vector3f localMotion = RotateVectorByQuat(inverse, motionVelocity);
        const Vector3f localCurrent = RotateVectorByQuat(inverse, Vector3f(current.x, current.y, 0.0f));
        const Vector3f local(localMotion.x, weight * localCurrent.y + (1.0f - weight) * localMotion.y, localMotion.z);
        const Vector3f velocity = RotateVectorByQuat(rotation, local);
        if (m_Body->GetType() != b2_staticBody)
        {
            if (velocity.x != 0.0f || velocity.y != 0.0f)
                m_Body->Wake();
            m_Body->m_linearVelocity = b2Vec2(velocity.x, velocity.y);
        }
        MoveRotation(angle * kRadiansToDegrees);
    }
    m_Body->Wake();
    motion.didApply = true;
}

// ---- native operations ----

void Rigidbody2D::SetMass(float mass)
{
    if (m_UseAutoMass)
    {
        WarningStringObject("Mass cannot be set on the rigid-body when it is using auto-mass.", GetInstanceID());
        return;
    }
    m_Mass = ClampFinite(mass, 1.0f, 0.0001f, kPhysics2DValueLimit);
    if (m_Body != nullptr)
        m_Body->ResetMassData();
}

void Rigidbody2D::SetAutoMass(float mass) { m_Mass = ClampFinite(mass, 1.0f, 0.0001f, kPhysics2DValueLimit); }

bool Rigidbody2D::GetExplicitCenterOfMass(b2Vec2* center) const
{
    if (m_UseCustomCenterOfMass)
        *center = b2Vec2(m_CustomCenterOfMass.x, m_CustomCenterOfMass.y);
    return m_UseCustomCenterOfMass;
}

bool Rigidbody2D::GetExplicitInertia(float* inertia) const
{
    if (m_UseCustomInertia)
        *inertia = m_CustomInertia;
    return m_UseCustomInertia;
}

void Rigidbody2D::OnMassReset(b2Body*) { UpdateConstraints(false); }

void Rigidbody2D::SetSleepMode(int32_t mode)
{
    m_SleepingMode = mode;
    if (m_Body == nullptr)
        return;
    if (mode == 0)
    {
        m_Body->m_flags &= uint16_t(~b2Body::e_autoSleepFlag);
        m_Body->Wake();
    }
    else
        m_Body->m_flags |= b2Body::e_autoSleepFlag;
    if (mode == 2)
        m_Body->MarkStartAsleep();
    else
        m_Body->m_flags &= uint16_t(~b2Body::e_startAsleepFlag);
    if (mode == 2 && b2Dot(m_Body->m_linearVelocity, m_Body->m_linearVelocity) < 1.1920929e-7f &&
        std::fabs(m_Body->m_angularVelocity) < 1.1920929e-7f)
        m_Body->Sleep();
}

void Rigidbody2D::SetAsleep(bool asleep)
{
    if (m_Body == nullptr)
        return;
    if (asleep)
        m_Body->Sleep();
    else
        m_Body->Wake();
}

void Rigidbody2D::SetMaterial(PPtr<PhysicsMaterial2D> material)
{
    m_Material = material;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->ApplyMaterial();
}

void Rigidbody2D::SetSimulated(bool simulated)
{
    m_Simulated = simulated;
    if (m_Body != nullptr)
        m_Body->SetActive(simulated);
}

void Rigidbody2D::SetConstraints(int32_t bits)
{
    if (bits == m_Constraints)
        return;
    m_Constraints = bits;
    if (m_Body != nullptr)
        UpdateConstraints(false);
    if (bits != 0 && m_BodyType == kRigidbodyStatic)
        WarnStatic("constraints", *this);
}

int Rigidbody2D::GetAttachedColliders(dynamic_array<Collider2D*>& out) const
{
    if (m_Body == nullptr)
        return 0;
    const size_t first = out.size();
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        if (Collider2D* collider = static_cast<Collider2D*>(fixture->m_userData))
            out.push_back(collider);
    std::sort(out.begin() + first, out.end());
    out.resize_uninitialized(size_t(std::unique(out.begin() + first, out.end()) - out.begin()));
    return int(out.size() - first);
}

bool Rigidbody2D::IsSleeping() const { return m_Body != nullptr && !m_Body->IsAwake(); }

float Rigidbody2D::GetAngularVelocityDegrees() const
{
    if (m_Body == nullptr || m_BodyType == kRigidbodyStatic)
        return 0.0f;
    const float radians = m_MoveAndPose.moveRotationPending ? m_MoveAndPose.savedAngularVelocity : m_Body->GetAngularVelocity();
    return radians * kRadiansToDegrees;
}

void Rigidbody2D::FinishMovePosition()
{
    if (!m_MoveAndPose.movePositionPending)
        return;
    m_MoveAndPose.movePositionPending = false;
    if (m_Body == nullptr)
        return;
    if (m_Body->GetType() != b2_staticBody)
    {
        const Vector2f v = m_MoveAndPose.savedLinearVelocity;
        if (v.x != 0.0f || v.y != 0.0f)
            m_Body->Wake();
        m_Body->m_linearVelocity = b2Vec2(v.x, v.y);
    }
    m_Body->m_linearDamping = m_LinearDrag;
}

void Rigidbody2D::FinishMoveRotation()
{
    if (!m_MoveAndPose.moveRotationPending)
        return;
    m_MoveAndPose.moveRotationPending = false;
    if (m_Body == nullptr)
        return;
    const bool fixedRotation = (m_Body->m_flags & b2Body::e_fixedRotationFlag) != 0;
    if (m_Body->GetType() != b2_staticBody && !fixedRotation)
    {
        if (m_MoveAndPose.savedAngularVelocity != 0.0f)
            m_Body->Wake();
        m_Body->m_angularVelocity = m_MoveAndPose.savedAngularVelocity;
    }
    m_Body->m_angularDamping = m_AngularDrag;
}

void Rigidbody2D::UpdateParentRigidbody(const Rigidbody2D* ignore)
{
    m_ParentRigidbody = nullptr;
    if (m_BodyType == kRigidbodyStatic || GetGameObjectPtr() == nullptr)
        return;
    for (Transform* t = GetTransform().GetParent(); t != nullptr; t = t->GetParent())
    {
        Rigidbody2D* above = t->GetGameObject().QueryComponent<Rigidbody2D>();
        if (above != nullptr && above != ignore)
        {
            m_ParentRigidbody = above;
            return;
        }
    }
}

Rigidbody2D* Rigidbody2D::FindAttachedRigidbody(GameObject& gameObject, const Rigidbody2D* ignore)
{
    Rigidbody2D* own = gameObject.QueryComponent<Rigidbody2D>();
    if (own != nullptr && own != ignore && gameObject.IsActiveInHierarchy())
        return own;
    Transform* transform = static_cast<Transform*>(gameObject.QueryTransform());
    for (Transform* t = transform ? transform->GetParent() : nullptr; t != nullptr; t = t->GetParent())
    {
        GameObject& above = t->GetGameObject();
        Rigidbody2D* candidate = above.QueryComponent<Rigidbody2D>();
        if (candidate != nullptr && candidate != ignore && above.IsActiveInHierarchy())
            return candidate;
    }
    return nullptr;
}

void Rigidbody2D::RefreshAttachedColliders()
{
    if (m_Body == nullptr)
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
    {
        if (!collider->GetEnabled() || collider->GetUsedByEffector() || !collider->HasFixtures())
            continue;
        collider->RefreshFixtureContacts();
        if (m_BodyType == kRigidbodyStatic && m_Scene != nullptr && m_Scene->contacts != nullptr)
            m_Scene->contacts->WakeColliderContacts(*collider);
    }
    if (!colliders.empty())
        m_Body->Wake();
}

void Rigidbody2D::DestroyFreezeJoints()
{
    for (b2Joint** joint : {&m_FreezeXJoint, &m_FreezeYJoint})
        if (*joint != nullptr)
        {
            m_Scene->world->DestroyJoint(*joint);
            *joint = nullptr;
        }
}

void Rigidbody2D::UpdateConstraints(bool removeOnly)
{
    if (m_Body == nullptr)
        return;
    const bool freezeRotation = (m_Constraints & kFreezeRotation) != 0;
    if (freezeRotation != ((m_Body->m_flags & b2Body::e_fixedRotationFlag) != 0))
        m_Body->SetFixedRotation(freezeRotation); // zeroes the spin and resets the mass
    DestroyFreezeJoints();
    if (removeOnly || m_BodyType == kRigidbodyStatic || m_Scene == nullptr)
        return;
    // Wheel joints from the ground hold the frozen axes.
    const b2Vec2 anchor = m_Body->GetWorldCenter();
    struct Freeze
    {
        int32_t bit;
        b2Vec2 axis;
        b2Joint** joint;
    };
    const Freeze freezes[] = {{kFreezePositionX, b2Vec2(0.0f, 1.0f), &m_FreezeXJoint}, {kFreezePositionY, b2Vec2(1.0f, 0.0f), &m_FreezeYJoint}};
    for (const Freeze& f : freezes)
    {
        if ((m_Constraints & f.bit) == 0)
            continue;
        b2WheelJointDef def;
        def.Initialize(m_Scene->groundBody, m_Body, anchor, f.axis);
        def.enableMotor = false;
        def.maxMotorTorque = 0.0f;
        def.motorSpeed = 0.0f;
        def.frequencyHz = 0.0f;
        def.dampingRatio = 0.7f;
        def.collideConnected = true;
        *f.joint = m_Scene->world->CreateJoint(&def);
    }
}

void Rigidbody2D::ResetBodyToOrigin()
{
    if (m_Body == nullptr)
        return;
    m_Body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    if (m_Body->GetType() != b2_staticBody)
    {
        m_Body->m_linearVelocity.SetZero();
        if ((m_Body->m_flags & b2Body::e_fixedRotationFlag) == 0)
            m_Body->m_angularVelocity = 0.0f;
    }
    RecreateJoints();
}

void Rigidbody2D::RecreateJoints()
{
    if (m_Body == nullptr)
        return;
    Joint2DServices* joints = GetJoint2DServices();
    if (joints == nullptr)
        return;
    for (b2JointEdge* edge = m_Body->m_jointList; edge != nullptr;)
    {
        b2JointEdge* next = edge->next;
        joints->RecreateSolverJoint(*edge->joint);
        edge = next;
    }
}

void Rigidbody2D::ReregisterWithScene()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager == nullptr || m_Scene == nullptr)
        return;
    manager->RemoveRigidbody(*m_Scene, *this);
    manager->AddRigidbody(*m_Scene, *this);
}

template <class TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    TRANSFER_WITH_FLAGS(m_BodyType, kBodyTypeNodeFlags);
    TRANSFER(m_Simulated);
    TRANSFER(m_UseFullKinematicContacts);
    TRANSFER(m_UseAutoMass);
    transfer.Align();
    TRANSFER(m_Mass);
    TRANSFER(m_LinearDrag);
    TRANSFER(m_AngularDrag);
    TRANSFER(m_GravityScale);
    TRANSFER(m_Material);
    TRANSFER(m_Interpolate);
    TRANSFER(m_SleepingMode);
    TRANSFER(m_CollisionDetection);
    TRANSFER_WITH_FLAGS(m_Constraints, kConstraintsNodeFlags);
    if constexpr (std::is_same_v<TransferFunction, ConvertingBinaryRead>)
    {
        // Old data names the two switches the body type and constraints replaced; data of
        // those versions that lacks them leaves the current values alone.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            bool fixedAngle = false;
            transfer.Transfer(fixedAngle, "m_FixedAngle");
            if (transfer.DidReadLastProperty())
                m_Constraints = fixedAngle ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation);
        }
        if (transfer.IsVersionSmallerOrEqual(3))
        {
            bool isKinematic = false;
            transfer.Transfer(isKinematic, "m_IsKinematic");
            if (transfer.DidReadLastProperty())
                m_BodyType = isKinematic ? kRigidbodyKinematic : kRigidbodyDynamic;
        }
    }
}
IMPLEMENT_OBJECT_SERIALIZE(Rigidbody2D)
