#pragma once
// A connected group of awake bodies with their contacts and joints, solved together.
#include "Modules/Physics2D/Solver/b2Math.h"
#include "Modules/Physics2D/Solver/b2TimeStep.h"

class b2Body;
class b2Contact;
class b2Joint;
class b2StackAllocator;
class b2ContactListener;
class b2World;
class b2ContactSolver;

class b2Body;
class b2Joint;
class b2ContactSolver;

// Pieces of the island solve over a range of island entries, shared with the job form.
// Integrates forces, gravity and damping into the entries; the sweep start becomes the current state.
void b2IntegrateVelocities(b2Body* const* bodies, b2Position* positions, b2Velocity* velocities, int32_t begin, int32_t end, float h, b2Vec2 gravity,
                           bool writeStaticSweeps);
// Advances positions, holding each step's translation and rotation to the tuning's limits.
void b2IntegratePositions(b2Position* positions, b2Velocity* velocities, int32_t begin, int32_t end, float h);
// Solved entries back into the bodies (static ones only when asked).
void b2WritePoses(b2Body* const* bodies, const b2Position* positions, const b2Velocity* velocities, int32_t begin, int32_t end, bool includeStatic = false);
// Updates the non-static bodies' sleep times; the smallest (b2_maxFloat when none).
float b2UpdateSleepTimes(b2Body* const* bodies, int32_t begin, int32_t end, float h);

// The velocity iterations (every joint, then the contacts) and the position iterations
// (contacts, then joints); true once the positions were solved.
void b2SolveVelocityIterations(b2ContactSolver& contacts, b2Joint* const* joints, int32_t jointCount, const b2SolverData& data);
bool b2SolvePositionIterations(b2ContactSolver& contacts, b2Joint* const* joints, int32_t jointCount, const b2SolverData& data);

class b2Island
{
public:
    b2Island(int32_t bodyCapacity, int32_t contactCapacity, int32_t jointCapacity, b2StackAllocator* allocator, b2ContactListener* listener, b2World* world);
    ~b2Island();
    b2Island(const b2Island&) = delete;
    b2Island& operator=(const b2Island&) = delete;

    void Clear()
    {
        m_bodyCount = 0;
        m_contactCount = 0;
        m_jointCount = 0;
    }
    void Add(b2Body* body);
    void Add(b2Contact* contact) { m_contacts[m_contactCount++] = contact; }
    void Add(b2Joint* joint) { m_joints[m_jointCount++] = joint; }

    // Copies the bodies' island indices into the contacts and joints.
    void PrepareIndices();

    void Solve(const b2TimeStep& step, b2Vec2 gravity, bool allowSleep);
    void SolveTOI(const b2TimeStep& subStep, int32_t toiIndexA, int32_t toiIndexB);
    void Report(const b2ContactSolver* solver);

    b2StackAllocator* m_allocator;
    b2ContactListener* m_listener;
    b2World* m_world;
    b2Body** m_bodies;
    b2Contact** m_contacts;
    b2Joint** m_joints;
    b2Position* m_positions;
    b2Velocity* m_velocities;
    int32_t m_bodyCount;
    int32_t m_jointCount;
    int32_t m_contactCount;
    int32_t m_bodyCapacity;
    int32_t m_contactCapacity;
    int32_t m_jointCapacity;
};
