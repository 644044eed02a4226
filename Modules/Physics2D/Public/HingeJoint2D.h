#pragma once
// A hinge between two bodies (or a body and the ground) with an optional motor and angle
// limits; it keeps its zero angle across rebuilds of its solver joint.
#include "Modules/Physics2D/Public/AnchoredJoint2D.h"
#include "Runtime/Serialize/SerializeTypes.h"

struct JointMotor2D
{
    float m_MotorSpeed = 0.0f; // degrees per second
    float m_MaximumMotorForce = 10000.0f;
    DECLARE_SERIALIZE(JointMotor2D)
};

struct JointAngleLimits2D
{
    float m_LowerAngle = 0.0f; // degrees
    float m_UpperAngle = 359.0f;
    DECLARE_SERIALIZE(JointAngleLimits2D)
};

class HingeJoint2D : public AnchoredJoint2D
{
    VX_DECLARE_OBJECT(HingeJoint2D, AnchoredJoint2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    HingeJoint2D(MemLabelId label, CreationMode mode);

    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    bool CreateSolverJoint() override;
    void DestroySolverJoint(bool forgetReferenceAngle) override;

    // Both switch their feature on.
    void SetMotor(const JointMotor2D& motor);
    void SetLimits(const JointAngleLimits2D& limits);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    const JointAngleLimits2D& GetLimits() const { return m_AngleLimits; }
    bool GetUseMotor() const { return m_UseMotor; }
    bool GetUseLimits() const { return m_UseLimits; }
    bool HasSavedReferenceAngle() const { return m_SavedReferenceAngleValid; }
    float GetSavedReferenceAngle() const { return m_SavedReferenceAngle; }

private:
    bool m_UseMotor;
    JointMotor2D m_Motor;
    bool m_UseLimits;
    JointAngleLimits2D m_AngleLimits;
    float m_SavedReferenceAngle = 0.0f;
    bool m_SavedReferenceAngleValid = false;
};
