#include "Runtime/Dynamics/Collider.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsGlue.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Dynamics/PhysicsScene.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Math/VertexKernels.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/TransferPPtr.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

namespace px = host::physics;

namespace
{
constexpr uint32_t kEnabledNodeFlags = 0x101;
const char* const kCouldNotCreateActor = "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";


AABB FromKitBounds(const px::Bounds3& b)
{
    return AABB(FromKit((b.minimum + b.maximum) * 0.5f), FromKit((b.maximum - b.minimum) * 0.5f));
}

void HandleLayersChangedMessage(void* receiver, int32_t, MessageData&) { static_cast<Collider*>(receiver)->HandleLayersChanged(); }
void HandleForceRecreateMessage(void* receiver, int32_t, MessageData&) { static_cast<Collider*>(receiver)->HandleForceRecreate(); }

void WriteAddress(px::PxFilterData& data, const Collider& collider)
{
    const uint64_t address = reinterpret_cast<uint64_t>(&collider);
    data.word1 = uint32_t(address);
    data.word3 = uint32_t(address >> 32);
}
} // namespace

uint32_t SupportedMessageBit(const EngineMessage& message)
{
    return message.HasOption(kEngineMessageSupportedMask) && uint32_t(message.messageIndex) < 32 ? 1u << message.messageIndex : 0u;
}

uint32_t ColliderReportSwitches(uint32_t mask)
{
    if ((mask & SupportedMessageBit(kCollisionStay)) != 0)
        return kColliderReportContactsAndStays;
    if ((mask & (SupportedMessageBit(kCollisionEnter) | SupportedMessageBit(kCollisionExit))) != 0)
        return kColliderReportContacts;
    return 0;
}

uint8_t ColliderShapeFlags(uint8_t flags, bool trigger, px::GeometryType type, const px::PxRigidActor& actor)
{
    if (trigger)
        return uint8_t((flags & ~px::ShapeFlag_SimulationShape) | px::ShapeFlag_TriggerShape | px::ShapeFlag_SceneQueryShape);
    flags = uint8_t((flags & ~px::ShapeFlag_TriggerShape) | px::ShapeFlag_SceneQueryShape | px::ShapeFlag_SimulationShape);
    const bool meshLike = type == px::GeometryType::TriangleMesh || type == px::GeometryType::HeightField;
    const bool movingBody = actor.getType() == px::ActorType::RigidDynamic && !static_cast<const px::PxRigidBody&>(actor).isKinematic();
    if (meshLike && movingBody)
        flags = uint8_t(flags & ~px::ShapeFlag_SimulationShape);
    return flags;
}

AABB GetShapeWorldBounds(const px::PxShape& shape)
{
    const px::Pose pose = shape.getActor()->getGlobalPose() * shape.getLocalPose();
    return FromKitBounds(px::PxGeometryQuery::getWorldBounds(shape.getGeometry().any(), pose, 1.0f));
}

void MakeShapeWorldMatrix(Transform& transform, const Vector3f& localPoint, Matrix4x4f& out)
{
    out.MakeTranslationRotation(transform.TransformPoint(localPoint), transform.GetRotation());
}

px::Pose PoseFromMatrix(const Matrix4x4f& matrix)
{
    Matrix3x3f rotation;
    rotation.FromMatrix4x4(matrix);
    Quaternionf q;
    MatrixToQuaternion(rotation, q);
    return px::Pose(ToKit(matrix.GetPosition()), ToKit(q));
}

void SetShapeLocalPoseAndWake(px::PxShape& shape, px::PxRigidActor& actor, const Matrix4x4f& matrix)
{
    shape.setLocalPose(PoseFromMatrix(matrix));
    if (actor.getType() != px::ActorType::RigidDynamic || actor.getScene() == nullptr)
        return;
    px::PxRigidDynamic& dynamic = static_cast<px::PxRigidDynamic&>(actor);
    if (!dynamic.isKinematic())
        dynamic.wakeUp();
}

uint32_t ColliderMessageMask(const Collider& collider, const px::PxRigidActor& actor)
{
    uint32_t mask = collider.GetGameObject().GetSupportedMessages();
    if (const Rigidbody* body = RigidbodyFromActor(&actor); body != nullptr && body->GetGameObjectPtr() != nullptr)
        mask |= body->GetGameObject().GetSupportedMessages();
    return mask;
}

VX_IMPLEMENT_OBJECT(Collider, Collider, kTypeAbstract, info.initCallback = &Collider::InitializeClass);

void Collider::InitializeClass()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(GetTypeStatic(), kLayersChanged, &HandleLayersChangedMessage, nullptr);
    table.RegisterHandler(GetTypeStatic(), kForceRecreateCollider, &HandleForceRecreateMessage, nullptr);
}

Collider::Collider(MemLabelId label, CreationMode mode) : Super(label, mode), m_IgnoredColliders(kMemPhysics), m_IgnoredBy(kMemPhysics)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        m_ContactOffset = manager->GetDefaultContactOffset();
}

Collider::~Collider() = default;

Transform& Collider::GetTransformRef() const { return *static_cast<Transform*>(GetGameObject().QueryTransform()); }

bool Collider::IsLiveAndEnabled() const { return GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy() && GetEnabled(); }

void Collider::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_IsTrigger = false;
}

// ---- creation and release ----

void Collider::FinalizeCreate(const px::PxGeometry& geometry, void* ignoredBody)
{
    m_PhysicsScene = GetPhysicsSceneFromGameObject(GetGameObject());
    if (Rigidbody* body = FindNewAttachedRigidbody(static_cast<const Rigidbody*>(ignoredBody)))
    {
        body->Create(true);
        px::PxRigidDynamic* bodyActor = body->GetActor();
        if (bodyActor == nullptr)
        {
            ErrorStringObject(kCouldNotCreateActor, GetInstanceID());
            return;
        }
        if (!CreateShape(geometry, *bodyActor, body->GetCollisionDetectionMode(), !body->GetDetectCollisions()))
            return;
        Matrix4x4f relative;
        // The body is not woken by a shape it has just been given.
        if (GetShapeMatrixRelativeTo(*static_cast<Transform*>(body->GetGameObject().QueryTransform()), relative))
            m_Shape->setLocalPose(PoseFromMatrix(relative));
        body->UpdateMassDistribution();
        return;
    }
    px::PxPhysics* physics = GetPhysicsSDK();
    px::PxRigidStatic* actor = physics != nullptr ? physics->createRigidStatic(px::Pose()) : nullptr;
    if (actor == nullptr)
    {
        ErrorStringObject(kCouldNotCreateActor, GetInstanceID());
        return;
    }
    actor->userData = nullptr;
    if (!CreateShape(geometry, *actor, 0, false))
    {
        actor->release();
        return;
    }
    UpdateStaticActorPose();
    if (m_PhysicsScene != nullptr && m_PhysicsScene->GetKitScene() != nullptr)
        m_PhysicsScene->GetKitScene()->addActor(*actor);
    SupportedMessagesChanged(GetGameObject().GetSupportedMessages());
}

Rigidbody* Collider::FindNewAttachedRigidbody(const Rigidbody* ignored) const
{
    auto qualifies = [ignored](GameObject& go) -> Rigidbody* {
        Rigidbody* body = go.QueryComponent<Rigidbody>();
        return body != nullptr && body != ignored && go.IsActiveInHierarchy() ? body : nullptr;
    };
    if (Rigidbody* own = qualifies(GetGameObject()))
        return own;
    for (Transform* t = GetTransformRef().GetParent(); t != nullptr; t = t->GetParent())
        if (Rigidbody* body = qualifies(t->GetGameObject()))
            return body;
    return nullptr;
}

bool Collider::GetShapeMatrixRelativeTo(Transform& bodyTransform, Matrix4x4f& out)
{
    Matrix4x4f world;
    GetShapeWorldMatrix(GetTransformRef(), world);
    const Matrix4x4f toBody = bodyTransform.GetWorldToLocalMatrixNoScale();
    MultiplyMatrices4x4(&toBody, &world, &out);
    bool finite = std::isfinite(out.m_Data[15]);
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 3; ++row)
            finite = finite && std::isfinite(out.m_Data[column * 4 + row]);
    if (finite)
        return true;
    const core::string text = core::string("Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. ") + GetSceneHierarchyPathText(this);
    ErrorStringObject(text.c_str(), GetInstanceID());
    return false;
}

Rigidbody* Collider::GetAttachedRigidbody() const { return m_Shape != nullptr ? RigidbodyFromActor(m_Shape->getActor()) : nullptr; }

void Collider::UpdateAttachedRigidbodyMass()
{
    if (Rigidbody* body = GetAttachedRigidbody())
        body->UpdateMassDistribution();
}

void Collider::RecreateIgnoringRigidbody(Rigidbody& body)
{
    if (IsLiveAndEnabled())
        Create(&body);
}

bool Collider::RecreateIfRigidbodyChanged()
{
    if (m_Shape == nullptr || FindNewAttachedRigidbody(nullptr) == GetAttachedRigidbody())
        return false;
    Recreate();
    return true;
}

px::PxMaterial* Collider::ResolveKitMaterial() const
{
    if (PhysicMaterial* material = m_Material)
        if (material->GetKitMaterial() != nullptr)
            return material->GetKitMaterial();
    px::PxMaterial* first = nullptr;
    if (px::PxPhysics* physics = GetPhysicsSDK())
        physics->getMaterials(&first, 1);
    return first;
}

bool Collider::CreateShape(const px::PxGeometry& geometry, px::PxRigidActor& actor, int32_t detectionMode, bool collisionsDisabled)
{
    px::PxMaterial* material = ResolveKitMaterial();
    px::PxShape* shape = material != nullptr ? actor.createExclusiveShape(geometry, *material) : nullptr;
    if (shape == nullptr)
    {
        ErrorStringObject("Could not create shape for collider. Maybe you are attaching too many shapes to rigidbody?", GetInstanceID());
        return false;
    }
    m_Shape = shape;
    shape->userData = this;
    const uint8_t flags = ColliderShapeFlags(shape->getFlags(), m_IsTrigger, geometry.getType(), actor);

    const uint32_t word0 = GetGameObject().GetLayer() | ColliderReportSwitches(ColliderMessageMask(*this, actor));
    const bool meshLike = geometry.getType() == px::GeometryType::TriangleMesh || geometry.getType() == px::GeometryType::HeightField;
    px::PxFilterData simulation;
    simulation.word0 = word0;
    simulation.word2 = (meshLike ? kShapeFilterMeshOrHeightField : 0u) |
                       (actor.getType() == px::ActorType::RigidDynamic ? kShapeFilterDynamicActor : kShapeFilterStaticActor);
    WriteAddress(simulation, *this);
    px::PxFilterData query;
    query.word0 = word0;
    WriteAddress(query, *this);

    shape->setSimulationFilterData(simulation);
    shape->setQueryFilterData(query);
    shape->setFlags(flags);
    shape->setRestOffset(0.0f);
    shape->setContactOffset(m_ContactOffset);
    SetCollisionsDisabled(collisionsDisabled);
    SetShapeCollisionDetectionMode(detectionMode);
    return true;
}

void Collider::Cleanup()
{
    if (m_Shape != nullptr)
    {
        px::PxRigidActor* actor = m_Shape->getActor();
        if (actor->userData != nullptr)
            actor->detachShape(*m_Shape, true);
        else
            actor->release();
        m_Shape = nullptr;
    }
    m_PhysicsScene = nullptr;
}

void Collider::Recreate()
{
    if (m_Shape == nullptr)
        return;
    Cleanup();
    Create(nullptr);
}

void Collider::CreateIfNeeded()
{
    if (m_Shape == nullptr && IsLiveAndEnabled())
        Create(nullptr);
}

void Collider::SetCollisionsDisabled(bool disabled)
{
    if (m_Shape == nullptr)
        return;
    px::PxFilterData data = m_Shape->getSimulationFilterData();
    data.word2 = disabled ? (data.word2 | kShapeFilterCollisionsDisabled) : (data.word2 & ~uint32_t(kShapeFilterCollisionsDisabled));
    m_Shape->setSimulationFilterData(data);
}

void Collider::SetShapeCollisionDetectionMode(int32_t mode)
{
    if (m_Shape == nullptr)
        return;
    px::PxFilterData data = m_Shape->getSimulationFilterData();
    data.word2 &= ~uint32_t(kShapeFilterContinuousAgainstStatic | kShapeFilterContinuousAgainstDynamic);
    if (mode == 1)
        data.word2 |= kShapeFilterContinuousAgainstStatic;
    else if (mode == 2 || mode == 3)
        data.word2 |= kShapeFilterContinuousAgainstStatic | kShapeFilterContinuousAgainstDynamic;
    m_Shape->setSimulationFilterData(data);
}

// ---- poses ----

void Collider::GetShapeWorldMatrix(Transform& transform, Matrix4x4f& out) { out.MakeTranslationRotation(transform.GetPosition(), transform.GetRotation()); }

void Collider::UpdateStaticActorPose()
{
    if (m_Shape == nullptr)
        return;
    Transform& transform = GetTransformRef();
    m_Shape->getActor()->setGlobalPose(px::Pose(ToKit(transform.GetPosition()), ToKit(transform.GetRotation())), true);
}

void Collider::SetStaticActorPose(const Vector3f& localPoint)
{
    if (m_Shape == nullptr)
        return;
    Transform& transform = GetTransformRef();
    m_Shape->getActor()->setGlobalPose(px::Pose(ToKit(transform.TransformPoint(localPoint)), ToKit(transform.GetRotation())), true);
}

void Collider::PlaceShape(bool forceMassUpdate)
{
    if (m_Shape == nullptr)
        return;
    Rigidbody* body = GetAttachedRigidbody();
    if (body == nullptr)
    {
        UpdateStaticActorPose();
        return;
    }
    Matrix4x4f relative;
    if (GetShapeMatrixRelativeTo(*static_cast<Transform*>(body->GetGameObject().QueryTransform()), relative))
        SetShapeLocalPoseAndWake(*m_Shape, *m_Shape->getActor(), relative);
    if (body->GetGameObjectPtr() != GetGameObjectPtr() || forceMassUpdate)
        UpdateAttachedRigidbodyMass();
}

void Collider::TransformChanged(bool moved, bool scaled, bool forceMassUpdate)
{
    if (moved || scaled)
        UpdateShapePose(forceMassUpdate);
    if (scaled)
        UpdateShapeGeometry();
}

// ---- activation ----

void Collider::SetTransformInterest(bool enable)
{
    if (m_InterestRegistered == enable)
        return;
    if (PhysicsManager* manager = GetPhysicsManagerPtr(); manager != nullptr && GetGameObjectPtr() != nullptr)
        manager->UpdateColliderTransformInterest(*this, enable);
    m_InterestRegistered = enable;
}

void Collider::ForgetTriggerPairs()
{
    if (m_PhysicsScene != nullptr)
        m_PhysicsScene->ForgetColliderTriggerPairs(*this);
}

void Collider::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    if (!IsLiveAndEnabled())
    {
        Cleanup();
        return;
    }
    SetTransformInterest(true);
    if (m_Shape != nullptr)
    {
        if (SupportsMaterial())
            SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
    }
    CreateIfNeeded();
    UpdateAttachedRigidbodyMass();
}

void Collider::Deactivate(DeactivateMode mode)
{
    Super::Deactivate(mode);
    SetTransformInterest(false);
    ForgetTriggerPairs();
    Cleanup();
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    if (enabled && GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy())
        SetTransformInterest(true);
    if (!enabled)
    {
        SetTransformInterest(false);
        ForgetTriggerPairs();
    }
    Cleanup();
    CreateIfNeeded();
}

// ---- material, trigger, reports, layers ----

void Collider::SetMaterial(PPtr<PhysicMaterial> material)
{
    if (!SupportsMaterial())
        ErrorStringObject(Format("Setting the Material property is not supported for Colliders of type %s.", GetRuntimeType()->className).c_str(), GetInstanceID());
    if (m_Material != material)
        m_Material = material;
    if (m_Shape == nullptr)
        return;
    px::PxMaterial* kitMaterial = ResolveKitMaterial();
    if (kitMaterial != nullptr)
        m_Shape->setMaterials(&kitMaterial, 1);
}

void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (m_Shape != nullptr)
        m_Shape->setFlags(ColliderShapeFlags(m_Shape->getFlags(), trigger, m_Shape->getGeometryType(), *m_Shape->getActor()));
    UpdateAttachedRigidbodyMass();
}

void Collider::SupportedMessagesChanged(uint32_t mask)
{
    if (m_Shape == nullptr || m_Shape->getActor()->userData != nullptr)
        return;
    if ((mask & SupportedMessageBit(kStayContact)) != 0 && m_PhysicsScene != nullptr)
        m_PhysicsScene->AddColliderTriggerPairsToStaySet(*this);
    px::PxFilterData data = m_Shape->getSimulationFilterData();
    data.word0 = (data.word0 & 0xFFu) | ColliderReportSwitches(mask);
    m_Shape->setSimulationFilterData(data);
}

void Collider::HandleLayersChanged()
{
    if (m_Shape == nullptr)
        return;
    px::PxFilterData simulation = m_Shape->getSimulationFilterData();
    px::PxFilterData query = m_Shape->getQueryFilterData();
    simulation.word0 = (simulation.word0 & ~0xFFu) | GetGameObject().GetLayer();
    WriteAddress(simulation, *this);
    WriteAddress(query, *this);
    query.word0 = simulation.word0;
    m_Shape->setSimulationFilterData(simulation);
    m_Shape->setQueryFilterData(query);
}

void Collider::HandleForceRecreate()
{
    if (IsLiveAndEnabled())
        Create(nullptr);
}

// ---- ignored colliders ----

namespace
{
// Keeps a pointer set sorted; answers whether it changed.
bool SetMember(dynamic_array<Collider*>& set, Collider* member, bool present)
{
    Collider** at = std::lower_bound(set.begin(), set.end(), member);
    const bool found = at != set.end() && *at == member;
    if (present && !found)
        set.insert(at, member);
    else if (!present && found)
        set.erase(at);
    return present != found;
}
} // namespace

void Collider::IgnoreCollision(Collider& other, bool ignore)
{
    if (&other == this)
        return;
    if (m_Shape != nullptr)
        m_Shape->setSimulationFilterData(px::PxFilterData(m_Shape->getSimulationFilterData()));
    if (SetMember(m_IgnoredColliders, &other, ignore))
        SetMember(other.m_IgnoredBy, this, ignore);
}

bool Collider::IsIgnoringCollision(const Collider& other) const
{
    Collider* key = const_cast<Collider*>(&other);
    Collider* const* at = std::lower_bound(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), key);
    return at != m_IgnoredColliders.end() && *at == key;
}

void Collider::CleanupBeforeDestroy()
{
    // The relation is stored on the asking side only, so both directions are undone here:
    // no other collider may keep a pointer to this one.
    const dynamic_array<Collider*> ignored(m_IgnoredColliders);
    for (Collider* other : ignored)
    {
        other->IgnoreCollision(*this, false);
        IgnoreCollision(*other, false);
    }
    const dynamic_array<Collider*> askers(m_IgnoredBy);
    for (Collider* asker : askers)
        asker->IgnoreCollision(*this, false);
    Super::CleanupBeforeDestroy();
}

// ---- bounds ----

AABB Collider::GetBounds()
{
    if (m_Shape != nullptr)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->AutoSyncTransforms();
    if (m_Shape != nullptr)
        return GetShapeWorldBounds(*m_Shape);
    return AABB(GetTransformRef().GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
}

AABB Collider::ComputeBoundsAt(Transform& transform)
{
    if (m_Shape == nullptr)
        return AABB(transform.GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    const px::Pose pose(ToKit(transform.GetPosition()), ToKit(transform.GetRotation()));
    return FromKitBounds(px::PxGeometryQuery::getWorldBounds(m_Shape->getGeometry().any(), pose, 1.0f));
}

Vector3f Collider::ClosestPoint(const Vector3f& point)
{
    Transform& transform = GetTransformRef();
    return PhysicsQuery::ClosestPoint(*this, transform.GetPosition(), transform.GetRotation(), point);
}

bool Collider::Raycast(const Ray& ray, float maxDistance, RaycastHit& out)
{
    if (m_Shape == nullptr)
        return false;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr)
        manager->AutoSyncTransforms();
    if (m_Shape == nullptr)
        return false;
    if (maxDistance == std::numeric_limits<float>::infinity())
        maxDistance = 3.4028235e38f;
    uint16_t flags = px::HitFlag_Position | px::HitFlag_Normal | px::HitFlag_Distance | px::HitFlag_UV;
    if (manager != nullptr && manager->GetQueriesHitBackfaces())
        flags |= px::HitFlag_MeshBothSides;
    const px::Pose pose = m_Shape->getActor()->getGlobalPose() * m_Shape->getLocalPose();
    px::PxRaycastHit hit;
    if (px::PxGeometryQuery::raycast(ToKit(ray.origin), ToKit(ray.direction), m_Shape->getGeometry().any(), pose, maxDistance, flags, 1, &hit) == 0 ||
        !(hit.distance > 0.0f))
        return false;
    hit.shape = m_Shape;
    hit.actor = m_Shape->getActor();
    ConvertRaycastHitWithUV(hit, out);
    return true;
}

// ---- transfer ----

template <class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (SupportsMaterial())
        TRANSFER(m_Material);
    if (SupportsIsTrigger())
        TRANSFER(m_IsTrigger);
    TRANSFER_WITH_FLAGS(m_Enabled, kEnabledNodeFlags);
    transfer.Align();
}
IMPLEMENT_OBJECT_SERIALIZE(Collider)
