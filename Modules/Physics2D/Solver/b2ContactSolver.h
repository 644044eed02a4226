#pragma once
// Sequential-impulse solver for the contacts of one island: velocity constraints
// with warm starting and the two-point block solver, and the position passes.
#include "Modules/Physics2D/Solver/b2Collision.h"
#include "Modules/Physics2D/Solver/b2TimeStep.h"

class b2Contact;
class b2StackAllocator;

struct b2ContactPositionConstraint
{
    b2Vec2 localPoints[b2_maxManifoldPoints];
    b2Vec2 localNormal;
    b2Vec2 localPoint;
    int32_t indexA;
    int32_t indexB;
    float invMassA, invMassB;
    b2Vec2 localCenterA, localCenterB;
    float invIA, invIB;
    int32_t type;
    float radiusA, radiusB;
    int32_t pointCount;
    // The manifold's points about the centres of mass: the reference point about the body
    // whose face (or circle) it is on, the clip points about the other body; and the sum of
    // the radii.
    b2Vec2 referenceFromCenter;
    b2Vec2 clipFromCenter[b2_maxManifoldPoints];
    float radius;
};

// The contact arms enter the iterations only crossed with the normal and the tangent, so
// those four products are what a point keeps.
struct b2VelocityConstraintPoint
{
    float rnA, rnB;
    float rtA, rtB;
    float normalImpulse;
    float tangentImpulse;
    float normalMass;
    float tangentMass;
    float velocityBias;
};

struct b2ContactVelocityConstraint
{
    b2VelocityConstraintPoint points[b2_maxManifoldPoints];
    b2Vec2 normal;
    b2Mat22 normalMass;
    b2Mat22 K;
    // How a unit friction impulse at point i changes the tangential velocity at the second
    // point and the normal velocity at point j: an iteration solves the rows on these
    // numbers and moves the bodies once.
    float tangentCoupling;
    float tangentToNormal[b2_maxManifoldPoints][b2_maxManifoldPoints];
    int32_t indexA;
    int32_t indexB;
    float invMassA, invMassB;
    float invIA, invIB;
    float friction;
    float restitution;
    int32_t pointCount;
    int32_t contactIndex;
};

// Rotation of one island body, kept for as long as its angle is bit-for-bit unchanged.
struct b2CachedRotation
{
    uint32_t angleBits;
    b2Rot q;
};

struct b2ContactSolverDef
{
    b2TimeStep step;
    b2Contact** contacts;
    int32_t count;
    b2Position* positions;
    b2Velocity* velocities;
    b2StackAllocator* allocator;
};

class b2ContactSolver
{
public:
    explicit b2ContactSolver(const b2ContactSolverDef* def);
    // Room only: the contacts are set up later, in ranges, by InitializeContacts.
    b2ContactSolver(const b2ContactSolverDef* def, int32_t bodyCount);
    ~b2ContactSolver();
    b2ContactSolver(const b2ContactSolver&) = delete;
    b2ContactSolver& operator=(const b2ContactSolver&) = delete;

    void InitializeContacts(int32_t begin, int32_t end);
    void InitializeVelocityConstraints() { InitializeVelocityConstraints(0, m_count, true); }
    void InitializeVelocityConstraints(int32_t begin, int32_t end, bool cacheRotations);
    void WarmStart();
    void SolveVelocityConstraints();
    void StoreImpulses() { StoreImpulses(0, m_count); }
    void StoreImpulses(int32_t begin, int32_t end);
    bool SolvePositionConstraints();
    bool SolveTOIPositionConstraints(int32_t toiIndexA, int32_t toiIndexB);

    b2TimeStep m_step;
    b2Position* m_positions;
    b2Velocity* m_velocities;
    b2StackAllocator* m_allocator;
    b2ContactPositionConstraint* m_positionConstraints;
    b2ContactVelocityConstraint* m_velocityConstraints;
    b2Contact** m_contacts;
    int32_t m_count;
    b2CachedRotation* m_rotations;
    int32_t m_rotationCount;

private:
    void Allocate(const b2ContactSolverDef* def);
    void AllocateRotations(int32_t bodyCount);
};
