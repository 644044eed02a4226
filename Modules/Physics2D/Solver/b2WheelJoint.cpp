#include "Modules/Physics2D/Solver/b2WheelJoint.h"
#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2Settings.h"

b2WheelJoint::b2WheelJoint(const b2WheelJointDef* def)
    : b2Joint(def),
      m_localAnchorA(def->localAnchorA),
      m_localAnchorB(def->localAnchorB),
      m_localXAxisA(def->localAxisA),
      m_localYAxisA(b2Cross(1.0f, def->localAxisA)),
      m_enableMotor(def->enableMotor),
      m_maxMotorTorque(def->maxMotorTorque),
      m_motorSpeed(def->motorSpeed),
      m_frequencyHz(def->frequencyHz),
      m_dampingRatio(def->dampingRatio)
{
}

b2Vec2 b2WheelJoint::GetAnchorA() const { return b2Mul(m_bodyA->GetTransform(), m_localAnchorA); }
b2Vec2 b2WheelJoint::GetAnchorB() const { return b2Mul(m_bodyB->GetTransform(), m_localAnchorB); }
b2Vec2 b2WheelJoint::GetReactionForce(float inv_dt) const { return inv_dt * (m_impulse * m_ay); }

void b2WheelJoint::InitVelocityConstraints(const b2SolverData& data)
{
    CacheBodies();

    BodyPositions p = LoadPositions(data);
    b2Vec2 cA = p.cA, cB = p.cB;
    b2Rot qA(p.aA), qB(p.aB);

    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Vec2 d = cB + rB - cA - rA;

    m_ay = b2Mul(qA, m_localYAxisA);
    m_sAy = b2Cross(d + rA, m_ay);
    m_sBy = b2Cross(rB, m_ay);
    m_mass = m_invMassA + m_invMassB + m_invIA * m_sAy * m_sAy + m_invIB * m_sBy * m_sBy;
    if (m_mass > 0.0f)
        m_mass = 1.0f / m_mass;

    // Without a spring or motor the joint is never warm-started.
    m_impulse = 0.0f;
}

void b2WheelJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    BodyVelocities v = LoadVelocities(data);
    b2Vec2 vA = v.vA, vB = v.vB;
    float wA = v.wA, wB = v.wB;

    float Cdot = b2Dot(m_ay, vB - vA) + m_sBy * wB - m_sAy * wA;
    float impulse = -m_mass * Cdot;
    m_impulse += impulse;

    vA -= (m_invMassA * impulse) * m_ay;
    wA -= m_invIA * impulse * m_sAy;
    vB += (m_invMassB * impulse) * m_ay;
    wB += m_invIB * impulse * m_sBy;

    StoreVelocities(data, {vA, wA, vB, wB});
}

bool b2WheelJoint::SolvePositionConstraints(const b2SolverData& data)
{
    BodyPositions p = LoadPositions(data);
    b2Vec2 cA = p.cA, cB = p.cB;
    float aA = p.aA, aB = p.aB;

    b2Rot qA(aA), qB(aB);
    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Vec2 d = cB - cA + rB - rA;
    b2Vec2 ay = b2Mul(qA, m_localYAxisA);
    float sAy = b2Cross(d + rA, ay);
    float sBy = b2Cross(rB, ay);
    float C = b2Dot(d, ay);

    // The effective mass stays the one of the velocity pass.
    float k = m_invMassA + m_invMassB + m_invIA * m_sAy * m_sAy + m_invIB * m_sBy * m_sBy;
    float impulse = k != 0.0f ? -C / k : 0.0f;
    b2Vec2 P = impulse * ay;

    cA -= m_invMassA * P;
    aA -= m_invIA * impulse * sAy;
    cB += m_invMassB * P;
    aB += m_invIB * impulse * sBy;

    StorePositions(data, {cA, aA, cB, aB});

    return std::fabs(C) <= b2_linearSlop;
}
