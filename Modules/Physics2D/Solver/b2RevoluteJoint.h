#pragma once
// A hinge: two bodies share one point, with an optional motor and angle limits.
#include "Modules/Physics2D/Solver/b2Joint.h"

enum b2LimitState : int32_t
{
    e_inactiveLimit = 0,
    e_atLowerLimit = 1,
    e_atUpperLimit = 2,
    e_equalLimits = 3,
};

struct b2RevoluteJointDef : b2JointDef
{
    b2RevoluteJointDef() { type = e_revoluteJoint; }
    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerAngle = 0.0f;
    float upperAngle = 0.0f;
    bool enableMotor = false;
    float motorSpeed = 0.0f;
    float maxMotorTorque = 0.0f;
};

class b2RevoluteJoint : public b2Joint
{
public:
    explicit b2RevoluteJoint(const b2RevoluteJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;
    int32_t GetBlockSize() const override { return int32_t(sizeof(b2RevoluteJoint)); }

    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    void SetMaxMotorTorque(float torque);
    void EnableLimit(bool flag);
    void SetLimits(float lower, float upper);

    b2Vec2 GetLocalAnchorA() const { return m_localAnchorA; }
    b2Vec2 GetLocalAnchorB() const { return m_localAnchorB; }
    float GetReferenceAngle() const { return m_referenceAngle; }
    bool IsMotorEnabled() const { return m_enableMotor; }
    float GetMotorSpeed() const { return m_motorSpeed; }
    float GetMaxMotorTorque() const { return m_maxMotorTorque; }
    bool IsLimitEnabled() const { return m_enableLimit; }
    float GetLowerLimit() const { return m_lowerAngle; }
    float GetUpperLimit() const { return m_upperAngle; }
    b2LimitState GetLimitState() const { return m_limitState; }
    b2Vec3 GetImpulse() const { return m_impulse; }
    float GetMotorImpulse() const { return m_motorImpulse; }

private:
    void WakeBodies();

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    float m_referenceAngle;
    b2Vec3 m_impulse;
    float m_motorImpulse;
    bool m_enableMotor;
    float m_maxMotorTorque;
    float m_motorSpeed;
    bool m_enableLimit;
    float m_lowerAngle;
    float m_upperAngle;

    b2Vec2 m_rA, m_rB;
    b2Mat33 m_mass = {};
    float m_motorMass = 0.0f;
    b2LimitState m_limitState;
};
