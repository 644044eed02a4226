#include "Modules/Physics2D/Solver/b2RevoluteJoint.h"
#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2Settings.h"

b2RevoluteJoint::b2RevoluteJoint(const b2RevoluteJointDef* def)
    : b2Joint(def),
      m_localAnchorA(def->localAnchorA),
      m_localAnchorB(def->localAnchorB),
      m_referenceAngle(def->referenceAngle),
      m_impulse(0.0f, 0.0f, 0.0f),
      m_motorImpulse(0.0f),
      m_enableMotor(def->enableMotor),
      m_maxMotorTorque(def->maxMotorTorque),
      m_motorSpeed(def->motorSpeed),
      m_enableLimit(def->enableLimit),
      m_lowerAngle(def->lowerAngle),
      m_upperAngle(def->upperAngle),
      m_rA(0.0f, 0.0f),
      m_rB(0.0f, 0.0f),
      m_limitState(e_inactiveLimit)
{
}

b2Vec2 b2RevoluteJoint::GetAnchorA() const { return b2Mul(m_bodyA->GetTransform(), m_localAnchorA); }
b2Vec2 b2RevoluteJoint::GetAnchorB() const { return b2Mul(m_bodyB->GetTransform(), m_localAnchorB); }
b2Vec2 b2RevoluteJoint::GetReactionForce(float inv_dt) const { return inv_dt * b2Vec2(m_impulse.x, m_impulse.y); }
float b2RevoluteJoint::GetReactionTorque(float inv_dt) const { return inv_dt * m_impulse.z; }

void b2RevoluteJoint::WakeBodies()
{
    m_bodyA->Wake();
    m_bodyB->Wake();
}

void b2RevoluteJoint::EnableMotor(bool flag)
{
    WakeBodies();
    m_enableMotor = flag;
}

void b2RevoluteJoint::SetMotorSpeed(float speed)
{
    WakeBodies();
    m_motorSpeed = speed;
}

void b2RevoluteJoint::SetMaxMotorTorque(float torque)
{
    WakeBodies();
    m_maxMotorTorque = torque;
}

void b2RevoluteJoint::EnableLimit(bool flag)
{
    if (flag == m_enableLimit)
        return;
    WakeBodies();
    m_enableLimit = flag;
    m_impulse.z = 0.0f;
}

void b2RevoluteJoint::SetLimits(float lower, float upper)
{
    if (lower == m_lowerAngle && upper == m_upperAngle)
        return;
    WakeBodies();
    m_impulse.z = 0.0f;
    m_lowerAngle = lower;
    m_upperAngle = upper;
}

void b2RevoluteJoint::InitVelocityConstraints(const b2SolverData& data)
{
    CacheBodies();

    const float aA = data.positions[m_indexA].a;
    const float aB = data.positions[m_indexB].a;
    BodyVelocities v = LoadVelocities(data);
    b2Vec2 vA = v.vA, vB = v.vB;
    float wA = v.wA, wB = v.wB;

    b2Rot qA(aA), qB(aB);
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);

    float mA = m_invMassA, mB = m_invMassB;
    float iA = m_invIA, iB = m_invIB;
    bool fixedRotation = (iA + iB == 0.0f);

    m_mass.ex.x = mA + mB + m_rA.y * m_rA.y * iA + m_rB.y * m_rB.y * iB;
    m_mass.ey.x = -m_rA.y * m_rA.x * iA - m_rB.y * m_rB.x * iB;
    m_mass.ez.x = -m_rA.y * iA - m_rB.y * iB;
    m_mass.ex.y = m_mass.ey.x;
    m_mass.ey.y = mA + mB + m_rA.x * m_rA.x * iA + m_rB.x * m_rB.x * iB;
    m_mass.ez.y = m_rA.x * iA + m_rB.x * iB;
    m_mass.ex.z = m_mass.ez.x;
    m_mass.ey.z = m_mass.ez.y;
    m_mass.ez.z = iA + iB;

    m_motorMass = iA + iB;
    if (m_motorMass > 0.0f)
        m_motorMass = 1.0f / m_motorMass;

    if (!m_enableMotor || fixedRotation)
        m_motorImpulse = 0.0f;

    if (m_enableLimit && !fixedRotation)
    {
        float jointAngle = aB - aA - m_referenceAngle;
        if (std::fabs(m_upperAngle - m_lowerAngle) < 2.0f * b2_angularSlop)
            m_limitState = e_equalLimits;
        else if (jointAngle <= m_lowerAngle)
        {
            if (m_limitState != e_atLowerLimit)
                m_impulse.z = 0.0f;
            m_limitState = e_atLowerLimit;
        }
        else if (jointAngle >= m_upperAngle)
        {
            if (m_limitState != e_atUpperLimit)
                m_impulse.z = 0.0f;
            m_limitState = e_atUpperLimit;
        }
        else
        {
            m_limitState = e_inactiveLimit;
            m_impulse.z = 0.0f;
        }
    }
    else
        m_limitState = e_inactiveLimit;

    // Joints live only in discrete islands, and those always warm-start.
    m_impulse.x *= data.step.dtRatio;
    m_impulse.y *= data.step.dtRatio;
    m_impulse.z *= data.step.dtRatio;
    m_motorImpulse *= data.step.dtRatio;

    b2Vec2 P(m_impulse.x, m_impulse.y);
    vA -= mA * P;
    wA -= iA * (b2Cross(m_rA, P) + m_motorImpulse + m_impulse.z);
    vB += mB * P;
    wB += iB * (b2Cross(m_rB, P) + m_motorImpulse + m_impulse.z);

    StoreVelocities(data, {vA, wA, vB, wB});
}

void b2RevoluteJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    BodyVelocities v = LoadVelocities(data);
    b2Vec2 vA = v.vA, vB = v.vB;
    float wA = v.wA, wB = v.wB;

    float mA = m_invMassA, mB = m_invMassB;
    float iA = m_invIA, iB = m_invIB;
    bool fixedRotation = (iA + iB == 0.0f);

    if (m_enableMotor && m_limitState != e_equalLimits && !fixedRotation)
    {
        float Cdot = wB - wA - m_motorSpeed;
        float impulse = -m_motorMass * Cdot;
        float oldImpulse = m_motorImpulse;
        float maxImpulse = data.step.dt * m_maxMotorTorque;
        m_motorImpulse = b2Clamp(m_motorImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_motorImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }

    b2Vec2 Cdot1 = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
    b2Vec3 applied;
    if (m_enableLimit && m_limitState != e_inactiveLimit && !fixedRotation)
    {
        float Cdot2 = wB - wA;
        b2Vec3 Cdot(Cdot1.x, Cdot1.y, Cdot2);
        b2Vec3 impulse = m_mass.Solve33(b2Vec3(-Cdot.x, -Cdot.y, -Cdot.z));

        // At a one-sided limit the axial impulse may only push away from it.
        bool clampLower = m_limitState == e_atLowerLimit && m_impulse.z + impulse.z < 0.0f;
        bool clampUpper = m_limitState == e_atUpperLimit && m_impulse.z + impulse.z > 0.0f;
        if (clampLower || clampUpper)
        {
            b2Vec2 rhs = -1.0f * Cdot1 + m_impulse.z * b2Vec2(m_mass.ez.x, m_mass.ez.y);
            b2Vec2 reduced = m_mass.Solve22(rhs);
            impulse.x = reduced.x;
            impulse.y = reduced.y;
            impulse.z = -m_impulse.z;
            m_impulse.x += reduced.x;
            m_impulse.y += reduced.y;
            m_impulse.z = 0.0f;
        }
        else
        {
            m_impulse.x += impulse.x;
            m_impulse.y += impulse.y;
            m_impulse.z += impulse.z;
        }
        applied = impulse;
    }
    else
    {
        b2Vec2 impulse = m_mass.Solve22(-1.0f * Cdot1);
        m_impulse.x += impulse.x;
        m_impulse.y += impulse.y;
        applied = b2Vec3(impulse.x, impulse.y, 0.0f);
    }

    b2Vec2 P(applied.x, applied.y);
    vA -= mA * P;
    wA -= iA * (b2Cross(m_rA, P) + applied.z);
    vB += mB * P;
    wB += iB * (b2Cross(m_rB, P) + applied.z);

    StoreVelocities(data, {vA, wA, vB, wB});
}

bool b2RevoluteJoint::SolvePositionConstraints(const b2SolverData& data)
{
    BodyPositions p = LoadPositions(data);
    b2Vec2 cA = p.cA, cB = p.cB;
    float aA = p.aA, aB = p.aB;

    float mA = m_invMassA, mB = m_invMassB;
    float iA = m_invIA, iB = m_invIB;
    bool fixedRotation = (iA + iB == 0.0f);
    const float maxCorrection = b2GetSolverTuning().maxAngularCorrection;

    float angularError = 0.0f;
    if (m_enableLimit && m_limitState != e_inactiveLimit && !fixedRotation)
    {
        float angle = aB - aA - m_referenceAngle;
        float C = 0.0f;
        if (m_limitState == e_equalLimits)
        {
            C = b2Clamp(angle - m_lowerAngle, -maxCorrection, maxCorrection);
            angularError = std::fabs(C);
        }
        else if (m_limitState == e_atLowerLimit)
        {
            C = angle - m_lowerAngle;
            angularError = -C;
            C = b2Clamp(C + b2_angularSlop, -maxCorrection, 0.0f);
        }
        else
        {
            C = angle - m_upperAngle;
            angularError = C;
            C = b2Clamp(C - b2_angularSlop, 0.0f, maxCorrection);
        }
        float limitImpulse = -m_motorMass * C;
        aA -= iA * limitImpulse;
        aB += iB * limitImpulse;
    }

    b2Rot qA(aA), qB(aB);
    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Vec2 C = cB + rB - cA - rA;
    float positionError = C.Length();

    b2Mat22 K;
    K.ex.x = mA + mB + iA * rA.y * rA.y + iB * rB.y * rB.y;
    K.ex.y = -iA * rA.x * rA.y - iB * rB.x * rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = mA + mB + iA * rA.x * rA.x + iB * rB.x * rB.x;
    b2Vec2 impulse = -1.0f * b2Mul(K.GetInverse(), C);

    cA -= mA * impulse;
    aA -= iA * b2Cross(rA, impulse);
    cB += mB * impulse;
    aB += iB * b2Cross(rB, impulse);

    StorePositions(data, {cA, aA, cB, aB});

    return positionError <= b2_linearSlop && angularError <= b2_angularSlop;
}
