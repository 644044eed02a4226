#include "Modules/Physics2D/Solver/b2ContactSolver.h"
#include <cstring>
#include "Modules/Physics2D/Solver/b2Allocators.h"
#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2Contact.h"

b2ContactSolver::b2ContactSolver(const b2ContactSolverDef* def)
{
    Allocate(def);
    InitializeContacts(0, m_count);
    int32_t bodyCount = 0;
    for (int32_t i = 0; i < m_count; ++i)
        bodyCount = b2Max(bodyCount, b2Max(m_velocityConstraints[i].indexA, m_velocityConstraints[i].indexB) + 1);
    AllocateRotations(bodyCount);
}

b2ContactSolver::b2ContactSolver(const b2ContactSolverDef* def, int32_t bodyCount)
{
    Allocate(def);
    AllocateRotations(bodyCount);
}

void b2ContactSolver::Allocate(const b2ContactSolverDef* def)
{
    m_step = def->step;
    m_allocator = def->allocator;
    m_count = def->count;
    m_positions = def->positions;
    m_velocities = def->velocities;
    m_contacts = def->contacts;
    m_positionConstraints = static_cast<b2ContactPositionConstraint*>(m_allocator->Allocate(int32_t(sizeof(b2ContactPositionConstraint)) * m_count));
    m_velocityConstraints = static_cast<b2ContactVelocityConstraint*>(m_allocator->Allocate(int32_t(sizeof(b2ContactVelocityConstraint)) * m_count));
}

void b2ContactSolver::AllocateRotations(int32_t bodyCount)
{
    m_rotationCount = bodyCount;
    m_rotations = static_cast<b2CachedRotation*>(m_allocator->Allocate(int32_t(sizeof(b2CachedRotation)) * bodyCount));
    // A NaN pattern no angle the solver keeps can have, so the first look-up computes.
    for (int32_t i = 0; i < bodyCount; ++i)
        m_rotations[i].angleBits = 0xFFFFFFFFu;
}

void b2ContactSolver::InitializeContacts(int32_t begin, int32_t end)
{
    for (int32_t i = begin; i < end; ++i)
    {
        b2Contact* contact = m_contacts[i];
        b2Fixture* fixtureA = contact->m_fixtureA;
        b2Fixture* fixtureB = contact->m_fixtureB;
        b2Body* bodyA = fixtureA->GetBody();
        b2Body* bodyB = fixtureB->GetBody();
        const b2Manifold* manifold = contact->GetManifold();
        int32_t pointCount = manifold->pointCount;

        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        vc->friction = contact->m_friction;
        vc->restitution = contact->m_restitution;
        vc->indexA = contact->m_islandIndexA;
        vc->indexB = contact->m_islandIndexB;
        vc->invMassA = bodyA->m_invMass;
        vc->invMassB = bodyB->m_invMass;
        vc->invIA = bodyA->m_invI;
        vc->invIB = bodyB->m_invI;
        vc->contactIndex = i;
        vc->pointCount = pointCount;
        vc->K.SetZero();
        vc->normalMass.SetZero();
        vc->normal.SetZero();

        b2ContactPositionConstraint* pc = m_positionConstraints + i;
        pc->indexA = contact->m_islandIndexA;
        pc->indexB = contact->m_islandIndexB;
        pc->invMassA = bodyA->m_invMass;
        pc->invMassB = bodyB->m_invMass;
        pc->localCenterA = bodyA->m_sweep.localCenter;
        pc->localCenterB = bodyB->m_sweep.localCenter;
        pc->invIA = bodyA->m_invI;
        pc->invIB = bodyB->m_invI;
        pc->localNormal = manifold->localNormal;
        pc->localPoint = manifold->localPoint;
        pc->pointCount = pointCount;
        pc->radiusA = contact->m_radiusA;
        pc->radiusB = contact->m_radiusB;
        pc->type = manifold->type;

        for (int32_t j = 0; j < pointCount; ++j)
        {
            const b2ManifoldPoint* cp = manifold->points + j;
            b2VelocityConstraintPoint* vcp = vc->points + j;
            if (m_step.warmStarting)
            {
                vcp->normalImpulse = m_step.dtRatio * cp->normalImpulse;
                vcp->tangentImpulse = m_step.dtRatio * cp->tangentImpulse;
            }
            else
            {
                vcp->normalImpulse = 0.0f;
                vcp->tangentImpulse = 0.0f;
            }
            vcp->rnA = vcp->rnB = vcp->rtA = vcp->rtB = 0.0f;
            vcp->normalMass = 0.0f;
            vcp->tangentMass = 0.0f;
            vcp->velocityBias = 0.0f;
            pc->localPoints[j] = cp->localPoint;
        }
        const bool referenceOnB = pc->type == b2Manifold::e_faceB;
        const b2Vec2 referenceCenter = referenceOnB ? pc->localCenterB : pc->localCenterA;
        const b2Vec2 clipCenter = referenceOnB ? pc->localCenterA : pc->localCenterB;
        pc->referenceFromCenter = pc->localPoint - referenceCenter;
        for (int32_t j = 0; j < b2_maxManifoldPoints; ++j)
            pc->clipFromCenter[j] = j < pointCount ? pc->localPoints[j] - clipCenter : b2Vec2(0.0f, 0.0f);
        pc->radius = pc->radiusA + pc->radiusB;
    }
}

b2ContactSolver::~b2ContactSolver()
{
    m_allocator->Free(m_rotations);
    m_allocator->Free(m_velocityConstraints);
    m_allocator->Free(m_positionConstraints);
}

namespace
{
// Sine and cosine are the costliest part of rebuilding a transform, and most
// angles (the ground's, bodies whose correction was zero) repeat between points.
inline b2Rot RotationOf(b2CachedRotation* cache, int32_t index, float angle)
{
    // Ranges solved side by side share bodies, so they compute without the cache.
    if (!cache)
        return b2Rot(angle);
    uint32_t bits;
    std::memcpy(&bits, &angle, sizeof(bits));
    b2CachedRotation& entry = cache[index];
    if (entry.angleBits != bits)
    {
        entry.angleBits = bits;
        entry.q.Set(angle);
    }
    return entry.q;
}

inline void TransformsFromPositions(b2Transform* xfA, b2Transform* xfB, b2CachedRotation* cache, int32_t indexA, b2Vec2 cA, float aA,
                                    b2Vec2 localCenterA, int32_t indexB, b2Vec2 cB, float aB, b2Vec2 localCenterB)
{
    xfA->q = RotationOf(cache, indexA, aA);
    xfB->q = RotationOf(cache, indexB, aB);
    xfA->p = cA - b2Mul(xfA->q, localCenterA);
    xfB->p = cB - b2Mul(xfB->q, localCenterB);
}
}

void b2ContactSolver::InitializeVelocityConstraints(int32_t begin, int32_t end, bool cacheRotations)
{
    const float velocityThreshold = b2GetSolverTuning().velocityThreshold;
    b2CachedRotation* rotations = cacheRotations ? m_rotations : nullptr;
    for (int32_t i = begin; i < end; ++i)
    {
        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        b2ContactPositionConstraint* pc = m_positionConstraints + i;
        const b2Manifold* manifold = m_contacts[vc->contactIndex]->GetManifold();

        int32_t indexA = vc->indexA;
        int32_t indexB = vc->indexB;
        float mA = vc->invMassA, mB = vc->invMassB;
        float iA = vc->invIA, iB = vc->invIB;

        b2Vec2 cA = m_positions[indexA].c;
        float aA = m_positions[indexA].a;
        b2Vec2 vA = m_velocities[indexA].v;
        float wA = m_velocities[indexA].w;
        b2Vec2 cB = m_positions[indexB].c;
        float aB = m_positions[indexB].a;
        b2Vec2 vB = m_velocities[indexB].v;
        float wB = m_velocities[indexB].w;

        b2Transform xfA, xfB;
        TransformsFromPositions(&xfA, &xfB, rotations, indexA, cA, aA, pc->localCenterA, indexB, cB, aB, pc->localCenterB);

        b2WorldManifold worldManifold;
        worldManifold.Initialize(manifold, xfA, pc->radiusA, xfB, pc->radiusB);
        vc->normal = worldManifold.normal;
        b2Vec2 tangent = b2Cross(vc->normal, 1.0f);

        int32_t pointCount = vc->pointCount;
        for (int32_t j = 0; j < pointCount; ++j)
        {
            b2VelocityConstraintPoint* vcp = vc->points + j;
            const b2Vec2 rA = worldManifold.points[j] - cA;
            const b2Vec2 rB = worldManifold.points[j] - cB;

            float rnA = b2Cross(rA, vc->normal);
            float rnB = b2Cross(rB, vc->normal);
            float kNormal = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            vcp->normalMass = kNormal > 0.0f ? 1.0f / kNormal : 0.0f;
            vcp->rnA = rnA;
            vcp->rnB = rnB;

            float rtA = b2Cross(rA, tangent);
            float rtB = b2Cross(rB, tangent);
            float kTangent = mA + mB + iA * rtA * rtA + iB * rtB * rtB;
            vcp->tangentMass = kTangent > 0.0f ? 1.0f / kTangent : 0.0f;
            vcp->rtA = rtA;
            vcp->rtB = rtB;

            vcp->velocityBias = 0.0f;
            float vRel = b2Dot(vc->normal, vB + b2Cross(wB, rB) - vA - b2Cross(wA, rA));
            if (vRel < -velocityThreshold)
                vcp->velocityBias = -vc->restitution * vRel;
        }

        const float linear = mA + mB;
        const float tangentAlongNormal = b2Dot(tangent, vc->normal);
        vc->tangentCoupling = 0.0f;
        for (int32_t a = 0; a < b2_maxManifoldPoints; ++a)
            for (int32_t b = 0; b < b2_maxManifoldPoints; ++b)
                vc->tangentToNormal[a][b] = 0.0f;
        for (int32_t a = 0; a < pointCount; ++a)
            for (int32_t b = 0; b < pointCount; ++b)
            {
                const b2VelocityConstraintPoint& p = vc->points[a];
                const b2VelocityConstraintPoint& q = vc->points[b];
                vc->tangentToNormal[a][b] = linear * tangentAlongNormal + iA * p.rtA * q.rnA + iB * p.rtB * q.rnB;
            }
        if (pointCount == 2)
        {
            const b2VelocityConstraintPoint& p = vc->points[0];
            const b2VelocityConstraintPoint& q = vc->points[1];
            vc->tangentCoupling = linear * b2Dot(tangent, tangent) + iA * p.rtA * q.rtA + iB * p.rtB * q.rtB;
        }

        if (vc->pointCount == 2)
        {
            b2VelocityConstraintPoint* vcp1 = vc->points + 0;
            b2VelocityConstraintPoint* vcp2 = vc->points + 1;
            float rn1A = vcp1->rnA;
            float rn1B = vcp1->rnB;
            float rn2A = vcp2->rnA;
            float rn2B = vcp2->rnB;
            float k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
            float k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
            float k12 = mA + mB + iA * rn1A * rn2A + iB * rn1B * rn2B;
            const float kMaxConditionNumber = 1000.0f;
            if (k11 * k11 < kMaxConditionNumber * (k11 * k22 - k12 * k12))
            {
                vc->K.ex.Set(k11, k12);
                vc->K.ey.Set(k12, k22);
                vc->normalMass = vc->K.GetInverse();
            }
            else
            {
                // Nearly redundant points: solve only the first.
                vc->pointCount = 1;
            }
        }
    }
}

void b2ContactSolver::WarmStart()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        int32_t indexA = vc->indexA;
        int32_t indexB = vc->indexB;
        float mA = vc->invMassA, iA = vc->invIA;
        float mB = vc->invMassB, iB = vc->invIB;
        b2Vec2 vA = m_velocities[indexA].v;
        float wA = m_velocities[indexA].w;
        b2Vec2 vB = m_velocities[indexB].v;
        float wB = m_velocities[indexB].w;
        b2Vec2 normal = vc->normal;
        b2Vec2 tangent = b2Cross(normal, 1.0f);

        for (int32_t j = 0; j < vc->pointCount; ++j)
        {
            const b2VelocityConstraintPoint* vcp = vc->points + j;
            const b2Vec2 P = vcp->normalImpulse * normal + vcp->tangentImpulse * tangent;
            // The arm crossed with P, from the arm's products with the two directions.
            const float angularA = vcp->normalImpulse * vcp->rnA + vcp->tangentImpulse * vcp->rtA;
            const float angularB = vcp->normalImpulse * vcp->rnB + vcp->tangentImpulse * vcp->rtB;
            vA -= mA * P;
            wA -= iA * angularA;
            vB += mB * P;
            wB += iB * angularB;
        }
        m_velocities[indexA].v = vA;
        m_velocities[indexA].w = wA;
        m_velocities[indexB].v = vB;
        m_velocities[indexB].w = wB;
    }
}

namespace
{
// Along a unit direction: the velocity of B against A at a point whose arms cross the
// direction in rA and rB. The linear part is the same for every point of the contact.
inline float DirectionalVelocity(float linear, float wA, float rA, float wB, float rB) { return linear + (wB * rB - wA * rA); }

// The friction impulse change at one point from its tangential velocity, clamped by the
// point's normal impulse.
inline float FrictionStep(b2VelocityConstraintPoint& cp, float vt, float friction)
{
    float oldImpulse = cp.tangentImpulse;
    float maxFriction = friction * cp.normalImpulse;
    float newImpulse = b2Clamp(oldImpulse + cp.tangentMass * (-vt), -maxFriction, maxFriction);
    cp.tangentImpulse = newImpulse;
    return newImpulse - oldImpulse;
}
}

// Each contact's rows are solved one after the other as before: friction at each point, then
// the normal impulses. The velocities every row reads are the contact's velocities at the
// start moved on by the couplings of the impulses already applied, and the bodies take the
// sum of the contact's impulses at the end.
void b2ContactSolver::SolveVelocityConstraints()
{
    b2Velocity* velocities = m_velocities;
    b2ContactVelocityConstraint* constraints = m_velocityConstraints;
    const int32_t count = m_count;
    for (int32_t i = 0; i < count; ++i)
    {
        b2ContactVelocityConstraint* vc = constraints + i;
        int32_t indexA = vc->indexA;
        int32_t indexB = vc->indexB;
        float mA = vc->invMassA, iA = vc->invIA;
        float mB = vc->invMassB, iB = vc->invIB;
        int32_t pointCount = vc->pointCount;

        b2Vec2 vA = velocities[indexA].v;
        float wA = velocities[indexA].w;
        b2Vec2 vB = velocities[indexB].v;
        float wB = velocities[indexB].w;

        b2Vec2 normal = vc->normal;
        b2Vec2 tangent = b2Cross(normal, 1.0f);
        float friction = vc->friction;
        const b2Vec2 dv = vB - vA;
        const float dt = b2Dot(dv, tangent);
        const float dn = b2Dot(dv, normal);

        if (pointCount == 2)
        {
            b2VelocityConstraintPoint& cp1 = vc->points[0];
            b2VelocityConstraintPoint& cp2 = vc->points[1];
            const b2Mat22 K = vc->K;
            b2Vec2 a(cp1.normalImpulse, cp2.normalImpulse);
            // Known before the velocities are: the bias and what the current impulses give.
            const b2Vec2 offset(cp1.velocityBias + (K.ex.x * a.x + K.ey.x * a.y), cp2.velocityBias + (K.ex.y * a.x + K.ey.y * a.y));
            float vt2 = DirectionalVelocity(dt, wA, cp2.rtA, wB, cp2.rtB);
            float vn1 = DirectionalVelocity(dn, wA, cp1.rnA, wB, cp1.rnB);
            float vn2 = DirectionalVelocity(dn, wA, cp2.rnA, wB, cp2.rnB);

            // Friction first, so the normal solve has the last word on penetration.
            const float lambda1 = FrictionStep(cp1, DirectionalVelocity(dt, wA, cp1.rtA, wB, cp1.rtB), friction);
            vt2 += lambda1 * vc->tangentCoupling;
            vn1 += lambda1 * vc->tangentToNormal[0][0];
            vn2 += lambda1 * vc->tangentToNormal[0][1];
            const float lambda2 = FrictionStep(cp2, vt2, friction);
            vn1 += lambda2 * vc->tangentToNormal[1][0];
            vn2 += lambda2 * vc->tangentToNormal[1][1];

            // Block solver: the 2x2 linear complementarity problem, cases tried in order.
            b2Vec2 b(vn1 - offset.x, vn2 - offset.y);
            b2Vec2 x = -b2Mul(vc->normalMass, b);
            bool accepted = x.x >= 0.0f && x.y >= 0.0f;
            if (!accepted)
            {
                x.x = -cp1.normalMass * b.x;
                x.y = 0.0f;
                accepted = x.x >= 0.0f && K.ex.y * x.x + b.y >= 0.0f;
            }
            if (!accepted)
            {
                x.x = 0.0f;
                x.y = -cp2.normalMass * b.y;
                accepted = x.y >= 0.0f && K.ey.x * x.y + b.x >= 0.0f;
            }
            if (!accepted)
            {
                x.x = 0.0f;
                x.y = 0.0f;
                accepted = b.x >= 0.0f && b.y >= 0.0f;
            }
            b2Vec2 d(0.0f, 0.0f);
            if (accepted)
            {
                d = x - a;
                cp1.normalImpulse = x.x;
                cp2.normalImpulse = x.y;
            }
            const b2Vec2 P = (lambda1 + lambda2) * tangent + (d.x + d.y) * normal;
            vA -= mA * P;
            wA -= iA * ((lambda1 * cp1.rtA + lambda2 * cp2.rtA) + (d.x * cp1.rnA + d.y * cp2.rnA));
            vB += mB * P;
            wB += iB * ((lambda1 * cp1.rtB + lambda2 * cp2.rtB) + (d.x * cp1.rnB + d.y * cp2.rnB));
        }
        else if (pointCount == 1)
        {
            b2VelocityConstraintPoint& cp = vc->points[0];
            float vn = DirectionalVelocity(dn, wA, cp.rnA, wB, cp.rnB);
            const float lambdaT = FrictionStep(cp, DirectionalVelocity(dt, wA, cp.rtA, wB, cp.rtB), friction);
            vn += lambdaT * vc->tangentToNormal[0][0];

            float oldImpulse = cp.normalImpulse;
            float newImpulse = b2Max(oldImpulse - cp.normalMass * (vn - cp.velocityBias), 0.0f);
            cp.normalImpulse = newImpulse;
            const float lambdaN = newImpulse - oldImpulse;
            const b2Vec2 P = lambdaT * tangent + lambdaN * normal;
            vA -= mA * P;
            wA -= iA * (lambdaT * cp.rtA + lambdaN * cp.rnA);
            vB += mB * P;
            wB += iB * (lambdaT * cp.rtB + lambdaN * cp.rnB);
        }

        velocities[indexA].v = vA;
        velocities[indexA].w = wA;
        velocities[indexB].v = vB;
        velocities[indexB].w = wB;
    }
}

void b2ContactSolver::StoreImpulses(int32_t begin, int32_t end)
{
    for (int32_t i = begin; i < end; ++i)
    {
        const b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        b2Manifold* manifold = m_contacts[vc->contactIndex]->GetManifold();
        for (int32_t j = 0; j < vc->pointCount; ++j)
        {
            manifold->points[j].normalImpulse = vc->points[j].normalImpulse;
            manifold->points[j].tangentImpulse = vc->points[j].tangentImpulse;
        }
    }
}

namespace
{
// Normal (from A to B), point and separation of one manifold point at the bodies' current
// positions and rotations.
struct b2PositionSolverManifold
{
    b2PositionSolverManifold(const b2ContactPositionConstraint* pc, b2Rot qA, b2Vec2 cA, b2Rot qB, b2Vec2 cB, int32_t index)
    {
        switch (pc->type)
        {
            case b2Manifold::e_circles:
            {
                b2Vec2 pointA = b2Mul(qA, pc->referenceFromCenter) + cA;
                b2Vec2 pointB = b2Mul(qB, pc->clipFromCenter[0]) + cB;
                normal = pointB - pointA;
                normal.Normalize();
                point = 0.5f * (pointA + pointB);
                separation = b2Dot(pointB - pointA, normal) - pc->radius;
                break;
            }
            case b2Manifold::e_faceA:
            {
                normal = b2Mul(qA, pc->localNormal);
                b2Vec2 planePoint = b2Mul(qA, pc->referenceFromCenter) + cA;
                point = b2Mul(qB, pc->clipFromCenter[index]) + cB;
                separation = b2Dot(point - planePoint, normal) - pc->radius;
                break;
            }
            case b2Manifold::e_faceB:
            {
                normal = b2Mul(qB, pc->localNormal);
                b2Vec2 planePoint = b2Mul(qB, pc->referenceFromCenter) + cB;
                point = b2Mul(qA, pc->clipFromCenter[index]) + cA;
                separation = b2Dot(point - planePoint, normal) - pc->radius;
                normal = -normal;
                break;
            }
            default:
                normal.SetZero();
                point.SetZero();
                separation = 0.0f;
                break;
        }
    }

    b2Vec2 normal;
    b2Vec2 point;
    float separation;
};

// One Baumgarte pass; toiA/toiB < 0 means every body is movable.
float SolvePositions(b2ContactPositionConstraint* constraints, int32_t count, b2Position* positions, b2CachedRotation* rotations, float baumgarte, bool toi,
                     int32_t toiIndexA, int32_t toiIndexB)
{
    const float maxCorrection = b2GetSolverTuning().maxLinearCorrection;
    float minSeparation = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        b2ContactPositionConstraint* pc = constraints + i;
        int32_t indexA = pc->indexA;
        int32_t indexB = pc->indexB;
        float mA = pc->invMassA, iA = pc->invIA;
        float mB = pc->invMassB, iB = pc->invIB;
        if (toi)
        {
            if (indexA != toiIndexA && indexA != toiIndexB)
            {
                mA = 0.0f;
                iA = 0.0f;
            }
            if (indexB != toiIndexA && indexB != toiIndexB)
            {
                mB = 0.0f;
                iB = 0.0f;
            }
        }

        b2Vec2 cA = positions[indexA].c;
        float aA = positions[indexA].a;
        b2Vec2 cB = positions[indexB].c;
        float aB = positions[indexB].a;

        for (int32_t j = 0; j < pc->pointCount; ++j)
        {
            const b2Rot qA = RotationOf(rotations, indexA, aA);
            const b2Rot qB = RotationOf(rotations, indexB, aB);
            const b2PositionSolverManifold psm(pc, qA, cA, qB, cB, j);
            b2Vec2 normal = psm.normal;
            b2Vec2 point = psm.point;
            float separation = psm.separation;
            b2Vec2 rA = point - cA;
            b2Vec2 rB = point - cB;
            minSeparation = b2Min(minSeparation, separation);

            float C = b2Clamp(baumgarte * (separation + b2_linearSlop), -maxCorrection, 0.0f);
            float rnA = b2Cross(rA, normal);
            float rnB = b2Cross(rB, normal);
            float K = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            float impulse = K > 0.0f ? -C / K : 0.0f;
            const b2Vec2 P = impulse * normal;
            cA -= mA * P;
            aA -= iA * (impulse * rnA);
            cB += mB * P;
            aB += iB * (impulse * rnB);
        }
        positions[indexA].c = cA;
        positions[indexA].a = aA;
        positions[indexB].c = cB;
        positions[indexB].a = aB;
    }
    return minSeparation;
}
}

bool b2ContactSolver::SolvePositionConstraints()
{
    float minSeparation = SolvePositions(m_positionConstraints, m_count, m_positions, m_rotations, b2GetSolverTuning().baumgarte, false, -1, -1);
    return minSeparation >= -3.0f * b2_linearSlop;
}

bool b2ContactSolver::SolveTOIPositionConstraints(int32_t toiIndexA, int32_t toiIndexB)
{
    float minSeparation = SolvePositions(m_positionConstraints, m_count, m_positions, m_rotations, b2GetSolverTuning().toiBaumgarte, true, toiIndexA, toiIndexB);
    return minSeparation >= -1.5f * b2_linearSlop;
}
