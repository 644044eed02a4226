#pragma once
// Holds body B's anchor on a line through body A's anchor; sliding along it and
// turning stay free. Its one user (frozen rigidbody axes) has no spring and no motor.
#include "Modules/Physics2D/Solver/b2Joint.h"

class b2WheelJoint : public b2Joint
{
public:
    explicit b2WheelJoint(const b2WheelJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float) const override { return 0.0f; }
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;
    int32_t GetBlockSize() const override { return int32_t(sizeof(b2WheelJoint)); }

    b2Vec2 GetLocalAxisA() const { return m_localXAxisA; }
    float GetImpulse() const { return m_impulse; }

private:
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    b2Vec2 m_localXAxisA;
    b2Vec2 m_localYAxisA;
    // Kept from the definition; without a spring or motor row they do nothing.
    bool m_enableMotor;
    float m_maxMotorTorque;
    float m_motorSpeed;
    float m_frequencyHz;
    float m_dampingRatio;

    float m_impulse = 0.0f;
    b2Vec2 m_ay = b2Vec2(0.0f, 0.0f);
    float m_sAy = 0.0f, m_sBy = 0.0f;
    float m_mass = 0.0f;
};
