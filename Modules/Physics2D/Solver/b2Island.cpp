#include "Modules/Physics2D/Solver/b2Island.h"
#include "Modules/Physics2D/Solver/b2Allocators.h"
#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2Contact.h"
#include "Modules/Physics2D/Solver/b2Joint.h"
#include "Modules/Physics2D/Solver/b2ContactSolver.h"
#include "Modules/Physics2D/Solver/b2WorldCallbacks.h"
#include "Modules/Physics2D/Solver/b2WorldTasks.h"

b2Island::b2Island(int32_t bodyCapacity, int32_t contactCapacity, int32_t jointCapacity, b2StackAllocator* allocator, b2ContactListener* listener, b2World* world)
{
    m_bodyCapacity = bodyCapacity;
    m_contactCapacity = contactCapacity;
    m_jointCapacity = jointCapacity;
    m_bodyCount = 0;
    m_contactCount = 0;
    m_jointCount = 0;
    m_allocator = allocator;
    m_listener = listener;
    m_world = world;
    m_bodies = static_cast<b2Body**>(m_allocator->Allocate(bodyCapacity * int32_t(sizeof(b2Body*))));
    m_contacts = static_cast<b2Contact**>(m_allocator->Allocate(contactCapacity * int32_t(sizeof(b2Contact*))));
    m_joints = static_cast<b2Joint**>(m_allocator->Allocate(jointCapacity * int32_t(sizeof(b2Joint*))));
    m_velocities = static_cast<b2Velocity*>(m_allocator->Allocate(bodyCapacity * int32_t(sizeof(b2Velocity))));
    m_positions = static_cast<b2Position*>(m_allocator->Allocate(bodyCapacity * int32_t(sizeof(b2Position))));
}

b2Island::~b2Island()
{
    m_allocator->Free(m_positions);
    m_allocator->Free(m_velocities);
    m_allocator->Free(m_joints);
    m_allocator->Free(m_contacts);
    m_allocator->Free(m_bodies);
}

void b2Island::Add(b2Body* body)
{
    body->m_islandIndex = m_bodyCount;
    m_bodies[m_bodyCount++] = body;
}

void b2Island::PrepareIndices()
{
    for (int32_t i = 0; i < m_contactCount; ++i)
    {
        b2Contact* c = m_contacts[i];
        c->m_islandIndexA = c->m_fixtureA->GetBody()->m_islandIndex;
        c->m_islandIndexB = c->m_fixtureB->GetBody()->m_islandIndex;
    }
    for (int32_t i = 0; i < m_jointCount; ++i)
    {
        b2Joint* j = m_joints[i];
        j->m_indexA = j->m_bodyA->m_islandIndex;
        j->m_indexB = j->m_bodyB->m_islandIndex;
    }
    for (int32_t i = 0; i < m_bodyCount; ++i)
        m_bodies[i]->m_islandIndex = -1;
}

void b2IntegratePositions(b2Position* positions, b2Velocity* velocities, int32_t begin, int32_t end, float h)
{
    const b2SolverTuning& tuning = b2GetSolverTuning();
    for (int32_t i = begin; i < end; ++i)
    {
        b2Vec2 c = positions[i].c;
        float a = positions[i].a;
        b2Vec2 v = velocities[i].v;
        float w = velocities[i].w;

        b2Vec2 translation = h * v;
        float translationSquared = b2Dot(translation, translation);
        if (translationSquared > tuning.maxTranslationSquared)
            v *= tuning.maxTranslation / std::sqrt(translationSquared);
        float rotation = h * w;
        if (rotation * rotation > tuning.maxRotationSquared)
            w *= tuning.maxRotation / std::fabs(rotation);

        c += h * v;
        a += h * w;
        positions[i].c = c;
        positions[i].a = a;
        velocities[i].v = v;
        velocities[i].w = w;
    }
}

namespace
{
void SynchronizeTransform(b2Body* b)
{
    b->m_xf.q.Set(b->m_sweep.a);
    b->m_xf.p = b->m_sweep.c - b2Mul(b->m_xf.q, b->m_sweep.localCenter);
}

void IntegratePositions(b2Position* positions, b2Velocity* velocities, int32_t count, float h) { b2IntegratePositions(positions, velocities, 0, count, h); }
}

void b2IntegrateVelocities(b2Body* const* bodies, b2Position* positions, b2Velocity* velocities, int32_t begin, int32_t end, float h, b2Vec2 gravity,
                           bool writeStaticSweeps)
{
    for (int32_t i = begin; i < end; ++i)
    {
        b2Body* b = bodies[i];
        b2Vec2 c = b->m_sweep.c;
        float a = b->m_sweep.a;
        b2Vec2 v = b->m_linearVelocity;
        float w = b->m_angularVelocity;
        if (writeStaticSweeps || b->m_type != b2_staticBody)
        {
            b->m_sweep.c0 = b->m_sweep.c;
            b->m_sweep.a0 = b->m_sweep.a;
        }
        if (b->m_type == b2_dynamicBody)
        {
            v += h * (b->m_gravityScale * gravity + b->m_invMass * b->m_force);
            w += h * b->m_invI * b->m_torque;
            v *= 1.0f / (1.0f + h * b->m_linearDamping);
            w *= 1.0f / (1.0f + h * b->m_angularDamping);
        }
        positions[i].c = c;
        positions[i].a = a;
        velocities[i].v = v;
        velocities[i].w = w;
    }
}

void b2WritePoses(b2Body* const* bodies, const b2Position* positions, const b2Velocity* velocities, int32_t begin, int32_t end, bool includeStatic)
{
    for (int32_t i = begin; i < end; ++i)
    {
        b2Body* body = bodies[i];
        if (!includeStatic && body->m_type == b2_staticBody)
            continue;
        body->m_sweep.c = positions[i].c;
        body->m_sweep.a = positions[i].a;
        body->m_linearVelocity = velocities[i].v;
        body->m_angularVelocity = velocities[i].w;
        SynchronizeTransform(body);
    }
}

float b2UpdateSleepTimes(b2Body* const* bodies, int32_t begin, int32_t end, float h)
{
    const b2SolverTuning& tuning = b2GetSolverTuning();
    float minSleepTime = b2_maxFloat;
    const float linTolSqr = tuning.linearSleepTolerance * tuning.linearSleepTolerance;
    const float angTolSqr = tuning.angularSleepTolerance * tuning.angularSleepTolerance;
    for (int32_t i = begin; i < end; ++i)
    {
        b2Body* b = bodies[i];
        if (b->m_type == b2_staticBody)
            continue;
        if ((b->m_flags & b2Body::e_autoSleepFlag) == 0 || b->m_angularVelocity * b->m_angularVelocity > angTolSqr ||
            b2Dot(b->m_linearVelocity, b->m_linearVelocity) > linTolSqr)
        {
            b->m_sleepTime = 0.0f;
            minSleepTime = 0.0f;
        }
        else
        {
            b->m_sleepTime += h;
            minSleepTime = b2Min(minSleepTime, b->m_sleepTime);
        }
    }
    return minSleepTime;
}

void b2SolveVelocityIterations(b2ContactSolver& contacts, b2Joint* const* joints, int32_t jointCount, const b2SolverData& data)
{
    for (int32_t i = 0; i < data.step.velocityIterations; ++i)
    {
        for (int32_t j = 0; j < jointCount; ++j)
            joints[j]->SolveVelocityConstraints(data);
        contacts.SolveVelocityConstraints();
    }
}

bool b2SolvePositionIterations(b2ContactSolver& contacts, b2Joint* const* joints, int32_t jointCount, const b2SolverData& data)
{
    for (int32_t i = 0; i < data.step.positionIterations; ++i)
    {
        bool contactsOkay = contacts.SolvePositionConstraints();
        bool jointsOkay = true;
        for (int32_t j = 0; j < jointCount; ++j)
        {
            bool jointOkay = joints[j]->SolvePositionConstraints(data);
            jointsOkay = jointsOkay && jointOkay;
        }
        if (contactsOkay && jointsOkay)
            return true;
    }
    return false;
}

void b2Island::Solve(const b2TimeStep& step, b2Vec2 gravity, bool allowSleep)
{
    float h = step.dt;
    b2IntegrateVelocities(m_bodies, m_positions, m_velocities, 0, m_bodyCount, h, gravity, true);

    b2SolverData solverData;
    solverData.step = step;
    solverData.positions = m_positions;
    solverData.velocities = m_velocities;

    b2ContactSolverDef contactSolverDef;
    contactSolverDef.step = step;
    contactSolverDef.contacts = m_contacts;
    contactSolverDef.count = m_contactCount;
    contactSolverDef.positions = m_positions;
    contactSolverDef.velocities = m_velocities;
    contactSolverDef.allocator = m_allocator;

    b2ContactSolver contactSolver(&contactSolverDef);
    contactSolver.InitializeVelocityConstraints();
    if (step.warmStarting)
        contactSolver.WarmStart();
    for (int32_t i = 0; i < m_jointCount; ++i)
        m_joints[i]->InitVelocityConstraints(solverData);

    b2SolveVelocityIterations(contactSolver, m_joints, m_jointCount, solverData);
    contactSolver.StoreImpulses();

    IntegratePositions(m_positions, m_velocities, m_bodyCount, h);

    bool positionSolved = b2SolvePositionIterations(contactSolver, m_joints, m_jointCount, solverData);

    b2WritePoses(m_bodies, m_positions, m_velocities, 0, m_bodyCount);

    Report(&contactSolver);

    if (allowSleep)
    {
        float minSleepTime = b2UpdateSleepTimes(m_bodies, 0, m_bodyCount, h);
        if (m_bodyCount > 0 && minSleepTime >= b2GetSolverTuning().timeToSleep && positionSolved)
        {
            for (int32_t i = 0; i < m_bodyCount; ++i)
                m_bodies[i]->Sleep();
        }
    }
}

void b2Island::SolveTOI(const b2TimeStep& subStep, int32_t toiIndexA, int32_t toiIndexB)
{
    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        b2Body* b = m_bodies[i];
        m_positions[i].c = b->m_sweep.c;
        m_positions[i].a = b->m_sweep.a;
        m_velocities[i].v = b->m_linearVelocity;
        m_velocities[i].w = b->m_angularVelocity;
    }

    b2ContactSolverDef contactSolverDef;
    contactSolverDef.contacts = m_contacts;
    contactSolverDef.count = m_contactCount;
    contactSolverDef.allocator = m_allocator;
    contactSolverDef.step = subStep;
    contactSolverDef.positions = m_positions;
    contactSolverDef.velocities = m_velocities;
    b2ContactSolver contactSolver(&contactSolverDef);

    for (int32_t i = 0; i < subStep.positionIterations; ++i)
    {
        if (contactSolver.SolveTOIPositionConstraints(toiIndexA, toiIndexB))
            break;
    }

    // The solved poses become the safe start of the rest of the step.
    m_bodies[toiIndexA]->m_sweep.c0 = m_positions[toiIndexA].c;
    m_bodies[toiIndexA]->m_sweep.a0 = m_positions[toiIndexA].a;
    m_bodies[toiIndexB]->m_sweep.c0 = m_positions[toiIndexB].c;
    m_bodies[toiIndexB]->m_sweep.a0 = m_positions[toiIndexB].a;

    contactSolver.InitializeVelocityConstraints();
    for (int32_t i = 0; i < subStep.velocityIterations; ++i)
        contactSolver.SolveVelocityConstraints();

    const b2JobOptions& jobs = b2GetSolverTuning().jobOptions;
    if (jobs.useMultithreading && m_bodyCount > jobs.islandSolverBodiesPerJob)
    {
        b2IntegrateContinuousIslandTasks(*this, subStep.dt);
    }
    else
    {
        IntegratePositions(m_positions, m_velocities, m_bodyCount, subStep.dt);
        b2WritePoses(m_bodies, m_positions, m_velocities, 0, m_bodyCount, true);
    }

    Report(&contactSolver);
}

void b2Island::Report(const b2ContactSolver* solver)
{
    if (!m_listener)
        return;
    for (int32_t i = 0; i < m_contactCount; ++i)
    {
        const b2ContactVelocityConstraint* vc = solver->m_velocityConstraints + i;
        b2ContactImpulse impulse;
        impulse.count = vc->pointCount;
        for (int32_t j = 0; j < b2_maxManifoldPoints; ++j)
        {
            impulse.normalImpulses[j] = j < vc->pointCount ? vc->points[j].normalImpulse : 0.0f;
            impulse.tangentImpulses[j] = j < vc->pointCount ? vc->points[j].tangentImpulse : 0.0f;
        }
        m_listener->PostSolve(m_contacts[i], &impulse);
    }
}
