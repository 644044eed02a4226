#pragma once
// One simulated 2D world: bodies, joints, contacts, broad-phase and the step.
#include "Modules/Physics2D/Solver/b2Allocators.h"
#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2ContactManager.h"
#include "Modules/Physics2D/Solver/b2TimeStep.h"
#include "Modules/Physics2D/Solver/b2WorldCallbacks.h"
#include <memory>
#include <vector>
#include "Runtime/Utilities/DynamicArray.h"

struct b2GroupScratch;
struct b2SolveScratch;

class b2Island;

// Keeps other jobs off two bodies' sweeps while one job advances them; empty in the serial search.
struct b2AdvanceLock
{
    void (*lock)(b2Body* a, b2Body* b) = nullptr;
    void (*unlock)(b2Body* a, b2Body* b) = nullptr;
};

class b2World
{
public:
    enum Flags : int32_t
    {
        e_newFixture = 0x1,
        e_locked = 0x2,
        e_jointFilterPending = 0x4, // a contact's filter flag was set without a proxy move
        e_marksLeft = 0x8,          // a body may carry the island or start-asleep flag
        e_steppedAsleep = 0x10      // the last step found the world asleep and moved nothing
    };

    // What the last step's passes over bodies and contacts visited.
    struct StepVisits
    {
        int32_t forceClears = 0;     // bodies whose force and torque were cleared
        int32_t triggerContacts = 0; // contacts the trigger pass looked at (a contact of two awake bodies twice)
    };

    explicit b2World(b2Vec2 gravity);
    ~b2World();
    b2World(const b2World&) = delete;
    b2World& operator=(const b2World&) = delete;

    void SetContactFilter(b2ContactFilter* filter) { m_contactManager.m_contactFilter = filter; }
    void SetContactListener(b2ContactListener* listener) { m_contactManager.m_contactListener = listener; }

    b2Body* CreateBody(const b2BodyDef* def);
    void DestroyBody(b2Body* body);
    b2Joint* CreateJoint(const b2JointDef* def);
    void DestroyJoint(b2Joint* joint);

    void Step(float timeStep, int32_t velocityIterations, int32_t positionIterations);

    void QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const;
    void QueryProxies(b2QueryProxyCallback* callback, const b2AABB& aabb) const;
    void RayCast(b2RayCastCallback* callback, b2Vec2 point1, b2Vec2 point2) const;

    bool IsLocked() const { return (m_flags & e_locked) != 0; }
    // True while no non-static body is awake and no contact waits to be filtered again:
    // a step then has nothing to collide, solve, clear or trigger.
    bool IsAsleep() const;
    bool SteppedAsleep() const { return (m_flags & e_steppedAsleep) != 0; }
    const StepVisits& GetStepVisits() const { return m_stepVisits; }
    // Every awake non-static body, and some put to sleep since the last step.
    const dynamic_array<b2Body*>& GetAwakeBodies() const { return m_awakeBodies; }
    b2Body* GetBodyList() const { return m_bodyList; }
    b2Contact* GetContactList() const { return m_contactManager.m_contactList; }
    int32_t GetBodyCount() const { return m_bodyCount; }
    int32_t GetJointCount() const { return m_jointCount; }
    int32_t GetContactCount() const { return m_contactManager.GetContactCount(); }
    b2ContactManager& GetContactManager() { return m_contactManager; }
    const dynamic_array<b2Body*>& GetNonStaticBodies() const { return m_nonStaticBodies; }
    const dynamic_array<b2Body*>& GetStaticBodies() const { return m_staticBodies; }
    b2BlockAllocator& GetBlockAllocator() { return m_blockAllocator; }
    b2StackAllocator& GetStackAllocator() { return m_stackAllocator; }

    b2BlockAllocator m_blockAllocator;
    b2StackAllocator m_stackAllocator;
    int32_t m_flags;
    b2ContactManager m_contactManager;
    b2Body* m_bodyList;
    b2Joint* m_jointList;
    int32_t m_bodyCount;
    int32_t m_jointCount;
    dynamic_array<b2Body*> m_nonStaticBodies;
    dynamic_array<b2Body*> m_staticBodies;
    dynamic_array<b2Body*> m_awakeBodies; // see GetAwakeBodies
    StepVisits m_stepVisits;
    b2Vec2 m_gravity;
    float m_inv_dt0;
    // What one island group of the job step uses (its stack, its report entries, room for
    // its record), and the solve's shared arrays, kept across steps: fresh ones each group
    // and step cost page faults and returned heap on the stepping thread.
    std::vector<std::unique_ptr<b2GroupScratch>> m_groupScratch;
    std::unique_ptr<b2SolveScratch> m_solveScratch;

    // Pieces of the continuous solve shared by its serial and job forms.
    static void ResetContinuousContact(b2Contact* contact);
    // The contact's time of impact (cached or computed); false when it takes no part.
    static bool ComputeTimeOfImpact(b2Contact* contact, float* alpha, const b2AdvanceLock& lock);

private:
    friend class b2Body;
    void Solve(const b2TimeStep& step);
    void StepAsleep(const b2TimeStep& step, bool jobs);
    void DropSleepingFromAwakeList();
    // Lists the body's island contacts and joints and pushes the neighbours they reach.
    static void GrowIsland(b2Body* b, b2Body** stack, int32_t* stackCount, b2Contact** contacts, int32_t* contactCount, b2Joint** joints, int32_t* jointCount);
    void SolveTOI(const b2TimeStep& step);
    // The continuous solve's pieces shared by its serial and job forms.
    // Advances to the event and solves its island; false when the contact turned out
    // not to touch (it is disabled for the rest of the step).
    bool SolveTOIEvent(b2Island& island, b2Contact* minContact, float minAlpha, const b2TimeStep& step);
    void UpdateTriggerContacts();
    // The job forms of the phases, chosen per step by the job options.
    void FindNewContactsTasks();
    void CollideTasks();
    void SolveTasks(const b2TimeStep& step);
    void SolveTOITasks(const b2TimeStep& step);
    void ClearForcesTasks();
    void UpdateTriggerContactsTasks();
    void FilterJointContacts(b2Body* bodyA, b2Body* bodyB);
    static void AddToArray(dynamic_array<b2Body*>& array, b2Body* body);
    static void RemoveFromArray(dynamic_array<b2Body*>& array, b2Body* body);
};
