#include "Modules/Physics2D/Public/HingeJoint2D.h"
#include <algorithm>
#include "Modules/Physics2D/Manager/PhysicsScene2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2D/Solver/b2RevoluteJoint.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kLimit = 1000000.0f;
constexpr int32_t kInitAfterLoadReapply = 16;

float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

JointMotor2D ClampedMotor(const JointMotor2D& motor)
{
    JointMotor2D out;
    out.m_MotorSpeed = Clamp(motor.m_MotorSpeed, -kLimit, kLimit);
    out.m_MaximumMotorForce = Clamp(motor.m_MaximumMotorForce, 0.0f, kLimit);
    return out;
}

JointAngleLimits2D ClampedLimits(const JointAngleLimits2D& limits)
{
    JointAngleLimits2D out;
    out.m_LowerAngle = Clamp(limits.m_LowerAngle, -kLimit, kLimit);
    out.m_UpperAngle = Clamp(limits.m_UpperAngle, -kLimit, kLimit);
    return out;
}

b2Body* BodyOf(Rigidbody2D* rigidbody)
{
    if (rigidbody == nullptr)
        return nullptr;
    rigidbody->CreateBody();
    return rigidbody->GetBody();
}
} // namespace

template <class TransferFunction>
void JointMotor2D::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_MotorSpeed);
    TRANSFER(m_MaximumMotorForce);
}

template <class TransferFunction>
void JointAngleLimits2D::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_LowerAngle);
    TRANSFER(m_UpperAngle);
}

VX_IMPLEMENT_OBJECT(HingeJoint2D, HingeJoint2D, kTypeFlagsNone);

HingeJoint2D::HingeJoint2D(MemLabelId label, CreationMode mode) : AnchoredJoint2D(label, mode) { HingeJoint2D::ResetToDefaults(); }

void HingeJoint2D::ResetToDefaults()
{
    AnchoredJoint2D::ResetToDefaults();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_AngleLimits = JointAngleLimits2D();
}

void HingeJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Motor = ClampedMotor(m_Motor);
    m_AngleLimits = ClampedLimits(m_AngleLimits);
}

void HingeJoint2D::InitAfterLoad(int32_t mode)
{
    Joint2D::InitAfterLoad(mode);
    if ((mode & kInitAfterLoadReapply) == 0)
        return;
    // The setters switch their feature on; the stored switches win.
    const bool useMotor = m_UseMotor;
    const bool useLimits = m_UseLimits;
    SetMotor(m_Motor);
    SetLimits(m_AngleLimits);
    b2RevoluteJoint* joint = static_cast<b2RevoluteJoint*>(GetSolverJoint());
    m_UseMotor = useMotor;
    if (joint != nullptr)
        joint->EnableMotor(m_UseMotor);
    m_UseLimits = useLimits;
    if (joint != nullptr)
        joint->EnableLimit(m_UseLimits);
}

void HingeJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = ClampedMotor(motor);
    m_UseMotor = true;
    if (b2RevoluteJoint* joint = static_cast<b2RevoluteJoint*>(GetSolverJoint()))
    {
        joint->EnableMotor(true);
        joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kDegreesToRadians);
        joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
    }
}

void HingeJoint2D::SetLimits(const JointAngleLimits2D& limits)
{
    m_AngleLimits = ClampedLimits(limits);
    m_UseLimits = true;
    if (b2RevoluteJoint* joint = static_cast<b2RevoluteJoint*>(GetSolverJoint()))
    {
        joint->EnableLimit(true);
        const float lower = std::min(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle);
        const float upper = std::max(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle);
        joint->SetLimits(lower * kDegreesToRadians, upper * kDegreesToRadians);
    }
}

bool HingeJoint2D::CreateSolverJoint()
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy())
        return false;
    Rigidbody2D* connected = ResolveConnectedRigidbody();
    if (connected != nullptr && (connected->GetGameObjectPtr() == nullptr || !connected->GetGameObject().IsActiveInHierarchy()))
        return false;

    b2RevoluteJointDef def;
    def.enableLimit = m_UseLimits;
    def.lowerAngle = std::min(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegreesToRadians;
    def.upperAngle = std::max(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegreesToRadians;
    def.enableMotor = m_UseMotor;
    def.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians;
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    ComputeAnchors(def.localAnchorA, def.localAnchorB);
    if (m_SavedReferenceAngleValid)
        def.referenceAngle = m_SavedReferenceAngle;
    else
    {
        Rigidbody2D* own = GetGameObject().QueryComponent<Rigidbody2D>();
        b2Body* ownBody = BodyOf(own);
        b2Body* otherBody = BodyOf(connected);
        if (otherBody == nullptr && connected == nullptr)
        {
            PhysicsScene2D* scene = GetPhysicsScene() != nullptr ? GetPhysicsScene() : (own != nullptr ? own->GetPhysicsScene() : nullptr);
            otherBody = scene != nullptr ? scene->groundBody : nullptr;
        }
        def.referenceAngle = (otherBody ? otherBody->GetAngle() : 0.0f) - (ownBody ? ownBody->GetAngle() : 0.0f);
    }
    CreateJointFromDefinition(def);
    return GetSolverJoint() != nullptr;
}

void HingeJoint2D::DestroySolverJoint(bool forgetReferenceAngle)
{
    if (forgetReferenceAngle)
        m_SavedReferenceAngleValid = false;
    else if (b2RevoluteJoint* joint = static_cast<b2RevoluteJoint*>(GetSolverJoint()))
    {
        m_SavedReferenceAngle = joint->GetReferenceAngle();
        m_SavedReferenceAngleValid = true;
    }
    Joint2D::DestroySolverJoint(forgetReferenceAngle);
}

template <class TransferFunction>
void HingeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_UseMotor);
    transfer.Align();
    TRANSFER(m_Motor);
    TRANSFER(m_UseLimits);
    transfer.Align();
    TRANSFER(m_AngleLimits);
}
IMPLEMENT_OBJECT_SERIALIZE(HingeJoint2D)
