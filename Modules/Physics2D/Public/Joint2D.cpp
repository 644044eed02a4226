#include "Modules/Physics2D/Public/Joint2D.h"
#include <cmath>
#include <cstdio>
#include <limits>
#include "Modules/Physics2D/Manager/Joint2DServices.h"
#include "Modules/Physics2D/Manager/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2D/Solver/b2Joint.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Serialize/TransferPPtr.h"

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kMinimumBreakStep = 0.0001f;

template <class... Args>
void Warn(const Object& context, const char* format, Args... args)
{
    char message[512];
    std::snprintf(message, sizeof(message), format, args...);
    WarningStringObject(message, context.GetInstanceID());
}

Joint2D* OwnerOf(b2Joint& joint) { return static_cast<Joint2D*>(joint.m_userData); }

// What the bodies and the manager reach the joint components by.
class JointComponentServices : public Joint2DServices
{
public:
    void DestroySolverJoint(b2Joint& joint, bool forDestroy) override
    {
        if (Joint2D* owner = OwnerOf(joint))
            owner->DestroySolverJoint(forDestroy);
    }
    void RecreateSolverJoint(b2Joint& joint) override
    {
        if (Joint2D* owner = OwnerOf(joint))
            owner->RecreateJoint(false);
    }
    void BreakJoints(PhysicsScene2D& scene, float step) override { Joint2D::BreakJoints(scene, step); }
};
JointComponentServices gServices;
bool s_JointClassStarted = false;

bool IsActiveGameObject(const Vexal::Component& component)
{
    return component.GetGameObjectPtr() != nullptr && component.GetGameObject().IsActiveInHierarchy();
}
} // namespace

VX_IMPLEMENT_OBJECT(Joint2D, Joint2D, kTypeAbstract, info.initCallback = &Joint2D::InitializeClass; info.cleanupCallback = &Joint2D::CleanupClass);

void Joint2D::InitializeClass()
{
    // Stored data is read under its concrete class's name.
    for (const char* type : {"Joint2D", "AnchoredJoint2D", "HingeJoint2D"})
        RegisterAllowNameConversion(type, "m_CollideConnected", "m_EnableCollision");
    s_JointClassStarted = true;
}

void Joint2D::CleanupClass() { s_JointClassStarted = false; }

Joint2DServices* GetJoint2DServices() { return s_JointClassStarted ? &gServices : nullptr; }

Joint2D::Joint2D(MemLabelId label, CreationMode mode) : Behaviour(label, mode), m_BreakableNode(this) { Joint2D::ResetToDefaults(); }

Joint2D::~Joint2D() = default; // the node unlinks itself

void Joint2D::ResetToDefaults()
{
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = false;
    m_BreakForce = kInfinity;
    m_BreakTorque = kInfinity;
}

void Joint2D::CheckConsistency()
{
    // NaN fails both tests and is kept, as a limit nothing exceeds.
    if (m_BreakForce <= 0.0f)
        m_BreakForce = 0.0f;
    if (m_BreakTorque <= 0.0f)
        m_BreakTorque = 0.0f;
}

Rigidbody2D* Joint2D::ResolveConnectedRigidbody() const { return m_ConnectedRigidBody.Get(); }

void Joint2D::InitAfterLoad(int32_t mode)
{
    Behaviour::InitAfterLoad(mode);
    if (mode != 0 && (mode & kInitAfterLoadInstantiate) == 0)
    {
        m_LastConnectedBody = m_ConnectedRigidBody.GetInstanceID();
        return;
    }
    RecreateJoint(m_ConnectedRigidBody.GetInstanceID() != m_LastConnectedBody);
    m_LastConnectedBody = m_ConnectedRigidBody.GetInstanceID();
    if (mode != 0 || GetGameObjectPtr() == nullptr)
        return;
    if (Rigidbody2D* own = GetGameObject().QueryComponent<Rigidbody2D>())
        own->RefreshAttachedColliders();
    if (Rigidbody2D* connected = ResolveConnectedRigidbody())
        connected->RefreshAttachedColliders();
}

void Joint2D::AddToManager()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    m_Scene = manager != nullptr && GetGameObjectPtr() != nullptr ? manager->FindPhysicsSceneForGameObject(GetGameObject()) : nullptr;
    RecreateJoint(false);
}

void Joint2D::RemoveFromManager()
{
    DestroySolverJoint(false);
    m_Scene = nullptr;
}

void Joint2D::Deactivate(DeactivateMode mode)
{
    DestroySolverJoint(mode == DeactivateForComponentDestroy || mode == DeactivateForGameObjectDestroy);
    Behaviour::Deactivate(mode);
}

void Joint2D::RecreateJoint(bool connectedBodyChanged)
{
    DestroySolverJoint(connectedBodyChanged);
    if (IsActiveGameObject(*this) && GetEnabled())
        CreateSolverJoint();
}

void Joint2D::DestroySolverJoint(bool)
{
    if (m_SolverJoint == nullptr)
        return;
    b2World* world = m_SolverJoint->GetBodyA()->GetWorld();
    world->DestroyJoint(m_SolverJoint);
    m_SolverJoint = nullptr;
}

void Joint2D::SetConnectedBody(int32_t rigidbodyInstanceID)
{
    if (!AllowsConnectedBody())
    {
        Warn(*this, "The connected rigidbody for the '%s' type cannot be set.", GetRuntimeType()->className);
        return;
    }
    PhysicsManager2D* manager = GetPhysicsManager2D();
    Rigidbody2D* connected = PPtr<Rigidbody2D>(rigidbodyInstanceID).Get();
    if (connected != nullptr && manager != nullptr && GetGameObjectPtr() != nullptr && connected->GetGameObjectPtr() != nullptr &&
        manager->FindPhysicsSceneForGameObject(connected->GetGameObject()) != manager->FindPhysicsSceneForGameObject(GetGameObject()))
    {
        Warn(*this, "Cannot set the connected rigidbody for the '%s' type because it connects to a rigidbody in a different physics scene.\n",
             GetRuntimeType()->className);
        return;
    }
    m_ConnectedRigidBody = PPtr<Rigidbody2D>(rigidbodyInstanceID);
    m_LastConnectedBody = rigidbodyInstanceID;
    if (manager != nullptr)
        manager->AutoSyncTransforms();
    RecreateJoint(true);
}

void Joint2D::CreateJointFromDefinition(b2JointDef& def)
{
    if (!IsActiveGameObject(*this))
        return;
    GameObject& go = GetGameObject();
    Rigidbody2D* own = go.QueryComponent<Rigidbody2D>();
    if (own == nullptr)
    {
        Warn(*this, "Cannot create 2D joint on '%s' because somehow the Joint2D is on a GameObject with no Rigidbody2D.\n", go.GetName());
        return;
    }
    own->CreateBody();
    b2Body* ownBody = own->GetBody();
    PhysicsScene2D* scene = m_Scene != nullptr ? m_Scene : own->GetPhysicsScene();
    b2Body* otherBody = nullptr;
    if (Rigidbody2D* connected = ResolveConnectedRigidbody())
    {
        connected->CreateBody();
        otherBody = connected->GetBody();
    }
    else if (scene != nullptr)
        otherBody = scene->groundBody;
    if (ownBody == nullptr || otherBody == nullptr)
        return; // no scene or world to build in
    if (ownBody == otherBody)
    {
        Warn(*this, "Cannot create the 2D joint on '%s' because it connects to itself.\n", go.GetName());
        return;
    }
    if (ownBody->GetWorld() != otherBody->GetWorld())
    {
        Warn(*this, "Cannot create the 2D joint on '%s' because it connects to a Rigidbody2D in a different physics scene. This is not supported.\n",
             go.GetName());
        return;
    }
    const bool ownIsA = !ConnectedBodyIsBodyA();
    def.bodyA = ownIsA ? ownBody : otherBody;
    def.bodyB = ownIsA ? otherBody : ownBody;
    def.collideConnected = m_EnableCollision;
    def.userData = this;
    m_SolverJoint = ownBody->GetWorld()->CreateJoint(&def);
    for (b2Body* body : {ownBody, otherBody})
        if ((body->m_flags & b2Body::e_startAsleepFlag) == 0)
            body->Wake();

    if (m_BreakForce != kInfinity || m_BreakTorque != kInfinity)
    {
        if (scene != nullptr)
            scene->breakableJoints.push_front(m_BreakableNode);
    }
    else
        m_BreakableNode.RemoveFromList();
}

b2Vec2 Joint2D::GetReactionForce(float step) const
{
    if (step < kMinimumBreakStep || m_SolverJoint == nullptr)
        return b2Vec2(0.0f, 0.0f);
    return m_SolverJoint->GetReactionForce(1.0f / step);
}

float Joint2D::GetReactionTorque(float step) const
{
    if (step < kMinimumBreakStep || m_SolverJoint == nullptr)
        return 0.0f;
    return m_SolverJoint->GetReactionTorque(1.0f / step);
}

void Joint2D::BreakJoints(PhysicsScene2D& scene, float step)
{
    Joint2DListNode& head = scene.breakableJoints;
    for (Joint2DListNode* node = head.GetNext(); node != &head;)
    {
        Joint2DListNode* next = node->GetNext();
        Joint2D& joint = *node->GetOwner();
        bool broken = false;
        if (joint.m_BreakForce != kInfinity)
            broken = joint.GetReactionForce(step).Length() > joint.m_BreakForce;
        // Signed: a torque the other way never breaks the joint.
        if (!broken && joint.m_BreakTorque != kInfinity)
            broken = joint.GetReactionTorque(step) > joint.m_BreakTorque;
        if (broken)
        {
            const int32_t id = joint.GetInstanceID();
            {
                ExecutionRestrictionScope noImmediateDestroy(kDisableImmediateDestruction);
                MessageData data = MessageData::ObjectData(&joint);
                joint.GetGameObject().SendMessageAny(kJointBreak2D, data);
            }
            Object* still = Object::IDToPointer(id);
            if (still != nullptr && static_cast<Joint2D*>(still)->GetGameObjectPtr() != nullptr)
                DestroyObjectHighLevel(still);
        }
        node = next;
    }
}

template <class TransferFunction>
void Joint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    const uint32_t bodyFlags = AllowsConnectedBody() ? 0 : 1;
    TRANSFER_WITH_FLAGS(m_EnableCollision, bodyFlags);
    transfer.Align();
    TRANSFER_WITH_FLAGS(m_ConnectedRigidBody, bodyFlags);
    TRANSFER(m_BreakForce);
    TRANSFER(m_BreakTorque);
}
IMPLEMENT_OBJECT_SERIALIZE(Joint2D)
