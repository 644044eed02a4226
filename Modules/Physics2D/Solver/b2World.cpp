#include "Modules/Physics2D/Solver/b2World.h"
#include <algorithm>
#include <new>
#include "Modules/Physics2D/Solver/b2Island.h"
#include "Modules/Physics2D/Solver/b2WorldTasks.h"

b2JointFactory g_b2JointFactory = &b2Joint::Create;

bool b2ContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const b2Filter& filterA = fixtureA->GetFilterData();
    const b2Filter& filterB = fixtureB->GetFilterData();
    if (filterA.groupIndex == filterB.groupIndex && filterA.groupIndex != 0)
        return filterA.groupIndex > 0;
    return (filterA.maskBits & filterB.categoryBits) != 0 && (filterA.categoryBits & filterB.maskBits) != 0;
}

b2ContactFilter* b2GetDefaultContactFilter()
{
    static b2ContactFilter s_filter;
    return &s_filter;
}

b2ContactListener* b2GetDefaultContactListener()
{
    static b2ContactListener s_listener;
    return &s_listener;
}

b2World::b2World(b2Vec2 gravity)
    : m_blockAllocator(kMemPhysics2D),
      m_flags(0),
      m_bodyList(nullptr),
      m_jointList(nullptr),
      m_bodyCount(0),
      m_jointCount(0),
      m_nonStaticBodies(kMemPhysics2D),
      m_staticBodies(kMemPhysics2D),
      m_awakeBodies(kMemPhysics2D),
      m_gravity(gravity),
      m_inv_dt0(0.0f)
{
    m_contactManager.m_allocator = &m_blockAllocator;
    m_nonStaticBodies.reserve(1024);
    m_staticBodies.reserve(16);
}

b2World::~b2World()
{
    // Chunks go back wholesale with the block allocator; only shapes own outside memory.
    for (b2Body* b = m_bodyList; b; b = b->m_next)
    {
        for (b2Fixture* f = b->m_fixtureList; f; f = f->m_next)
        {
            f->m_proxyCount = 0;
            f->Destroy(&m_blockAllocator);
        }
    }
}

void b2World::AddToArray(dynamic_array<b2Body*>& array, b2Body* body)
{
    body->m_arrayIndex = int32_t(array.size());
    array.push_back(body);
}

void b2World::RemoveFromArray(dynamic_array<b2Body*>& array, b2Body* body)
{
    int32_t index = body->m_arrayIndex;
    b2Body* last = array[array.size() - 1];
    array[size_t(index)] = last;
    last->m_arrayIndex = index;
    array.pop_back();
    body->m_arrayIndex = -1;
}

b2Body* b2World::CreateBody(const b2BodyDef* def)
{
    if (IsLocked())
        return nullptr;
    void* mem = m_blockAllocator.Allocate(int32_t(sizeof(b2Body)));
    b2Body* b = new (mem) b2Body(def, this);

    b->m_prev = nullptr;
    b->m_next = m_bodyList;
    if (m_bodyList)
        m_bodyList->m_prev = b;
    m_bodyList = b;
    ++m_bodyCount;

    AddToArray(def->type == b2_staticBody ? m_staticBodies : m_nonStaticBodies, b);
    if (b->IsAwake())
        b->MarkAwake();
    if (b->m_flags & b2Body::e_startAsleepFlag)
        m_flags |= e_marksLeft;
    return b;
}

void b2World::DestroyBody(b2Body* b)
{
    if (IsLocked())
        return;

    b2JointEdge* je = b->m_jointList;
    while (je)
    {
        b2JointEdge* je0 = je;
        je = je->next;
        DestroyJoint(je0->joint);
        b->m_jointList = je;
    }
    b->m_jointList = nullptr;

    b2ContactEdge* ce = b->m_contactList;
    while (ce)
    {
        b2ContactEdge* ce0 = ce;
        ce = ce->next;
        m_contactManager.Destroy(ce0->contact);
    }
    b->m_contactList = nullptr;

    b2Fixture* f = b->m_fixtureList;
    while (f)
    {
        b2Fixture* f0 = f;
        f = f->m_next;
        f0->DestroyProxies(&m_contactManager.m_broadPhase);
        f0->Destroy(&m_blockAllocator);
        f0->~b2Fixture();
        m_blockAllocator.Free(f0, int32_t(sizeof(b2Fixture)));
        b->m_fixtureList = f;
        --b->m_fixtureCount;
    }
    b->m_fixtureList = nullptr;
    b->m_fixtureCount = 0;

    if (b->m_prev)
        b->m_prev->m_next = b->m_next;
    if (b->m_next)
        b->m_next->m_prev = b->m_prev;
    if (b == m_bodyList)
        m_bodyList = b->m_next;

    RemoveFromArray(b->m_type == b2_staticBody ? m_staticBodies : m_nonStaticBodies, b);
    if (b->m_flags & b2Body::e_awakeListedFlag)
        m_awakeBodies.erase(std::find(m_awakeBodies.begin(), m_awakeBodies.end(), b));
    --m_bodyCount;
    b->~b2Body();
    m_blockAllocator.Free(b, int32_t(sizeof(b2Body)));
}

void b2World::FilterJointContacts(b2Body* bodyA, b2Body* bodyB)
{
    for (b2ContactEdge* edge = bodyB->GetContactList(); edge; edge = edge->next)
    {
        if (edge->other == bodyA)
        {
            edge->contact->m_flags |= b2Contact::e_filterFlag;
            m_flags |= e_jointFilterPending;
        }
    }
}

namespace
{
void LinkJointEdge(b2Body* body, b2JointEdge* edge, b2Joint* joint, b2Body* other)
{
    edge->joint = joint;
    edge->other = other;
    edge->prev = nullptr;
    edge->next = body->m_jointList;
    if (body->m_jointList)
        body->m_jointList->prev = edge;
    body->m_jointList = edge;
}

void UnlinkJointEdge(b2Body* body, b2JointEdge* edge)
{
    if (edge->prev)
        edge->prev->next = edge->next;
    if (edge->next)
        edge->next->prev = edge->prev;
    if (edge == body->m_jointList)
        body->m_jointList = edge->next;
    edge->prev = nullptr;
    edge->next = nullptr;
}
}

b2Joint* b2World::CreateJoint(const b2JointDef* def)
{
    if (IsLocked() || !g_b2JointFactory)
        return nullptr;
    b2Joint* j = g_b2JointFactory(def, &m_blockAllocator);
    if (!j)
        return nullptr;

    j->m_prev = nullptr;
    j->m_next = m_jointList;
    if (m_jointList)
        m_jointList->m_prev = j;
    m_jointList = j;
    ++m_jointCount;

    LinkJointEdge(j->m_bodyA, &j->m_edgeA, j, j->m_bodyB);
    LinkJointEdge(j->m_bodyB, &j->m_edgeB, j, j->m_bodyA);

    if (!def->collideConnected)
        FilterJointContacts(def->bodyA, def->bodyB);
    return j;
}

void b2World::DestroyJoint(b2Joint* j)
{
    if (IsLocked())
        return;
    bool collideConnected = j->m_collideConnected;

    if (j->m_prev)
        j->m_prev->m_next = j->m_next;
    if (j->m_next)
        j->m_next->m_prev = j->m_prev;
    if (j == m_jointList)
        m_jointList = j->m_next;

    b2Body* bodyA = j->m_bodyA;
    b2Body* bodyB = j->m_bodyB;
    bodyA->Wake();
    bodyB->Wake();

    UnlinkJointEdge(bodyA, &j->m_edgeA);
    UnlinkJointEdge(bodyB, &j->m_edgeB);

    b2Joint::Destroy(j, &m_blockAllocator);
    --m_jointCount;

    if (!collideConnected)
        FilterJointContacts(bodyA, bodyB);
}

void b2World::GrowIsland(b2Body* b, b2Body** stack, int32_t* stackCount, b2Contact** contacts, int32_t* contactCount, b2Joint** joints, int32_t* jointCount)
{
    for (b2ContactEdge* ce = b->m_contactList; ce; ce = ce->next)
    {
        // The walk is a chain of cache misses: the next edge is asked for while this
        // contact's fixtures are read.
        if (ce->next)
            __builtin_prefetch(ce->next);
        b2Contact* contact = ce->contact;
        if ((contact->m_flags & (b2Contact::e_islandFlag | b2Contact::e_touchingFlag | b2Contact::e_enabledFlag)) !=
            (b2Contact::e_touchingFlag | b2Contact::e_enabledFlag))
            continue;
        if (contact->m_fixtureA->m_isSensor || contact->m_fixtureB->m_isSensor)
            continue;
        b2Body* other = ce->other;
        // The contact's two bodies are this one and the other.
        if (b->m_type != b2_dynamicBody && other->m_type != b2_dynamicBody)
            continue;
        contacts[(*contactCount)++] = contact;
        contact->m_flags |= b2Contact::e_islandFlag;
        if (other->m_flags & b2Body::e_islandFlag)
            continue;
        // Popped soon: its first contact is asked for now.
        if (other->m_contactList)
            __builtin_prefetch(other->m_contactList);
        stack[(*stackCount)++] = other;
        other->m_flags |= b2Body::e_islandFlag;
    }

    for (b2JointEdge* je = b->m_jointList; je; je = je->next)
    {
        if (je->joint->m_islandFlag)
            continue;
        b2Body* other = je->other;
        if (!other->IsActive())
            continue;
        joints[(*jointCount)++] = je->joint;
        je->joint->m_islandFlag = true;
        if (other->m_flags & b2Body::e_islandFlag)
            continue;
        stack[(*stackCount)++] = other;
        other->m_flags |= b2Body::e_islandFlag;
    }
}

void b2World::Solve(const b2TimeStep& step)
{
    int32_t contactCount = m_contactManager.GetContactCount();
    b2Island island(m_bodyCount, contactCount, m_jointCount, &m_stackAllocator, m_contactManager.m_contactListener, this);

    for (b2Body* b = m_bodyList; b; b = b->m_next)
        b->m_flags &= uint16_t(~(b2Body::e_islandFlag | b2Body::e_startAsleepFlag));
    for (b2Contact* c = m_contactManager.m_contactList; c; c = c->m_next)
        c->m_flags &= ~uint32_t(b2Contact::e_islandFlag);
    for (b2Joint* j = m_jointList; j; j = j->m_next)
        j->m_islandFlag = false;

    int32_t stackSize = m_bodyCount;
    b2Body** stack = static_cast<b2Body**>(m_stackAllocator.Allocate(stackSize * int32_t(sizeof(b2Body*))));

    for (size_t seedIndex = 0; seedIndex < m_nonStaticBodies.size(); ++seedIndex)
    {
        b2Body* seed = m_nonStaticBodies[seedIndex];
        if ((seed->m_flags & (b2Body::e_islandFlag | b2Body::e_awakeFlag | b2Body::e_activeFlag)) != (b2Body::e_awakeFlag | b2Body::e_activeFlag))
            continue;

        island.Clear();
        int32_t stackCount = 0;
        stack[stackCount++] = seed;
        seed->m_flags |= b2Body::e_islandFlag;

        while (stackCount > 0)
        {
            b2Body* b = stack[--stackCount];
            island.Add(b);
            // Static bodies end the search so that the ground does not merge islands.
            if (b->m_type == b2_staticBody)
                continue;
            b->MarkAwake();

            GrowIsland(b, stack, &stackCount, island.m_contacts, &island.m_contactCount, island.m_joints, &island.m_jointCount);
        }

        island.PrepareIndices();
        island.Solve(step, m_gravity, true);

        for (int32_t i = 0; i < island.m_bodyCount; ++i)
        {
            b2Body* b = island.m_bodies[i];
            b->m_islandIndex = -1;
            if (b->m_type == b2_staticBody)
                b->m_flags &= uint16_t(~b2Body::e_islandFlag);
        }
    }

    m_stackAllocator.Free(stack);

    for (size_t i = 0; i < m_nonStaticBodies.size(); ++i)
    {
        b2Body* b = m_nonStaticBodies[i];
        if (b->m_flags & b2Body::e_islandFlag)
            b->SynchronizeFixtures();
    }
    m_contactManager.FindNewContacts();
}

namespace
{
void AdvanceBody(b2Body* b, float alpha)
{
    b->m_sweep.Advance(alpha);
    b->m_sweep.c = b->m_sweep.c0;
    b->m_sweep.a = b->m_sweep.a0;
    b->m_xf.q.Set(b->m_sweep.a);
    b->m_xf.p = b->m_sweep.c - b2Mul(b->m_xf.q, b->m_sweep.localCenter);
}

void RestoreSweep(b2Body* b, const b2Sweep& sweep)
{
    b->m_sweep = sweep;
    b->m_xf.q.Set(b->m_sweep.a);
    b->m_xf.p = b->m_sweep.c - b2Mul(b->m_xf.q, b->m_sweep.localCenter);
}
}

bool b2World::ComputeTimeOfImpact(b2Contact* c, float* alpha, const b2AdvanceLock& lock)
{
    c->m_islandIndexA = -1;
    c->m_islandIndexB = -1;
    if (!c->IsEnabled() || c->m_toiCount > b2_maxSubSteps)
        return false;
    if (c->m_flags & b2Contact::e_toiFlag)
    {
        *alpha = c->m_toi;
        return true;
    }
    b2Fixture* fA = c->GetFixtureA();
    b2Fixture* fB = c->GetFixtureB();
    if (fA->IsSensor() || fB->IsSensor())
        return false;
    b2Body* bA = fA->GetBody();
    b2Body* bB = fB->GetBody();
    bool activeA = bA->IsAwake() && bA->m_type != b2_staticBody;
    bool activeB = bB->IsAwake() && bB->m_type != b2_staticBody;
    if (!activeA && !activeB)
        return false;
    if (!bA->IsBullet() && !bB->IsBullet())
        return false;

    b2TOIInput input;
    float alpha0;
    if (lock.lock)
        lock.lock(bA, bB);
    alpha0 = bA->m_sweep.alpha0;
    if (bA->m_sweep.alpha0 < bB->m_sweep.alpha0)
    {
        alpha0 = bB->m_sweep.alpha0;
        bA->m_sweep.Advance(alpha0);
    }
    else if (bB->m_sweep.alpha0 < bA->m_sweep.alpha0)
    {
        alpha0 = bA->m_sweep.alpha0;
        bB->m_sweep.Advance(alpha0);
    }
    input.sweepA = bA->m_sweep;
    input.sweepB = bB->m_sweep;
    if (lock.unlock)
        lock.unlock(bA, bB);

    input.proxyA.Set(fA->GetShape(), c->GetChildIndexA());
    input.proxyB.Set(fB->GetShape(), c->GetChildIndexB());
    input.proxyA.m_radius = c->m_radiusA;
    input.proxyB.m_radius = c->m_radiusB;
    input.tMax = 1.0f;

    b2TOIOutput output;
    b2TimeOfImpact(&output, &input);
    float beta = output.t;
    if (output.state == b2TOIOutput::e_touching)
        *alpha = b2Min(alpha0 + (1.0f - alpha0) * beta, 1.0f);
    else
        *alpha = 1.0f;
    c->m_toi = *alpha;
    c->m_flags |= b2Contact::e_toiFlag;
    return true;
}

bool b2World::SolveTOIEvent(b2Island& island, b2Contact* minContact, float minAlpha, const b2TimeStep& step)
{
    b2Fixture* fA = minContact->GetFixtureA();
    b2Fixture* fB = minContact->GetFixtureB();
    b2Body* bA = fA->GetBody();
    b2Body* bB = fB->GetBody();
    b2Sweep backup1 = bA->m_sweep;
    b2Sweep backup2 = bB->m_sweep;
    AdvanceBody(bA, minAlpha);
    AdvanceBody(bB, minAlpha);

    minContact->Update(m_contactManager.m_contactListener);
    minContact->m_flags &= ~uint32_t(b2Contact::e_toiFlag);
    ++minContact->m_toiCount;

    if (!minContact->IsEnabled() || !minContact->IsTouching())
    {
        minContact->m_flags &= ~uint32_t(b2Contact::e_enabledFlag | b2Contact::e_toiFlag);
        RestoreSweep(bA, backup1);
        RestoreSweep(bB, backup2);
        return false;
    }

    bA->Wake();
    bB->Wake();

    island.Clear();
    island.Add(bA);
    island.Add(bB);
    island.Add(minContact);
    bA->m_flags |= b2Body::e_islandFlag;
    bB->m_flags |= b2Body::e_islandFlag;
    minContact->m_flags |= b2Contact::e_islandFlag;

    b2Body* bodies[2] = {bA, bB};
    for (b2Body* body : bodies)
    {
        if (body->m_type != b2_dynamicBody)
            continue;
        for (b2ContactEdge* ce = body->m_contactList; ce; ce = ce->next)
        {
            if (island.m_bodyCount == island.m_bodyCapacity || island.m_contactCount == island.m_contactCapacity)
                break;
            b2Contact* contact = ce->contact;
            if (contact->m_flags & b2Contact::e_islandFlag)
                continue;
            b2Body* other = ce->other;
            if (other->m_type == b2_dynamicBody && !body->IsBullet() && !other->IsBullet())
                continue;
            if (contact->m_fixtureA->m_isSensor || contact->m_fixtureB->m_isSensor)
                continue;

            b2Sweep backup = other->m_sweep;
            if ((other->m_flags & b2Body::e_islandFlag) == 0)
                AdvanceBody(other, minAlpha);
            contact->Update(m_contactManager.m_contactListener);
            if (!contact->IsEnabled() || !contact->IsTouching())
            {
                RestoreSweep(other, backup);
                continue;
            }
            contact->m_flags |= b2Contact::e_islandFlag;
            island.Add(contact);
            if (other->m_flags & b2Body::e_islandFlag)
                continue;
            other->m_flags |= b2Body::e_islandFlag;
            if (other->m_type != b2_staticBody)
                other->Wake();
            island.Add(other);
        }
    }

    b2TimeStep subStep;
    subStep.dt = (1.0f - minAlpha) * step.dt;
    subStep.inv_dt = 1.0f / subStep.dt;
    subStep.dtRatio = 1.0f;
    subStep.positionIterations = 20;
    subStep.velocityIterations = step.velocityIterations;
    subStep.warmStarting = false;

    island.PrepareIndices();
    island.SolveTOI(subStep, 0, 1);
    return true;
}

void b2World::SolveTOI(const b2TimeStep& step)
{
    b2Island island(2 * b2_maxTOIContacts, b2_maxTOIContacts, 0, &m_stackAllocator, m_contactManager.m_contactListener, this);
    dynamic_array<b2Contact*>& continuous = m_contactManager.m_continuousContacts;

    for (b2Body* b = m_bodyList; b; b = b->m_next)
    {
        b->m_flags &= uint16_t(~b2Body::e_islandFlag);
        b->m_sweep.alpha0 = 0.0f;
        b->m_islandIndex = -1;
    }
    for (size_t i = 0; i < continuous.size(); ++i)
        ResetContinuousContact(continuous[i]);

    for (;;)
    {
        b2Contact* minContact = nullptr;
        float minAlpha = 1.0f;
        for (size_t i = 0; i < continuous.size(); ++i)
        {
            float alpha = 1.0f;
            if (ComputeTimeOfImpact(continuous[i], &alpha, b2AdvanceLock()) && alpha < minAlpha)
            {
                minContact = continuous[i];
                minAlpha = alpha;
            }
        }

        if (!minContact || 1.0f - 10.0f * b2_epsilon < minAlpha)
            break;
        if (!SolveTOIEvent(island, minContact, minAlpha, step))
            continue;

        for (int32_t i = 0; i < island.m_bodyCount; ++i)
        {
            b2Body* body = island.m_bodies[i];
            body->m_flags &= uint16_t(~b2Body::e_islandFlag);
            if (body->m_type != b2_dynamicBody)
                continue;
            body->SynchronizeFixtures();
            for (b2ContactEdge* ce = body->m_contactList; ce; ce = ce->next)
                ce->contact->m_flags &= ~uint32_t(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
        }
        m_contactManager.FindNewContacts();
    }
}

void b2World::ResetContinuousContact(b2Contact* c)
{
    c->m_islandIndexA = -1;
    c->m_islandIndexB = -1;
    c->m_flags &= ~uint32_t(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
    c->m_toiCount = 0;
    c->m_toi = 1.0f;
}

void b2World::UpdateTriggerContacts()
{
    for (b2Contact* c = m_contactManager.m_contactList; c; c = c->m_next)
    {
        if (!c->IsEnabled())
            continue;
        b2Fixture* fA = c->GetFixtureA();
        b2Fixture* fB = c->GetFixtureB();
        if (!fA->IsSensor() && !fB->IsSensor())
            continue;
        b2Body* bA = fA->GetBody();
        b2Body* bB = fB->GetBody();
        bool activeA = bA->IsAwake() && bA->m_type != b2_staticBody;
        bool activeB = bB->IsAwake() && bB->m_type != b2_staticBody;
        if (!activeA && !activeB)
            continue;
        c->Update(m_contactManager.m_contactListener);
    }
}

bool b2World::IsAsleep() const
{
    if (m_flags & e_jointFilterPending)
        return false;
    for (const b2Body* b : m_awakeBodies)
        if (b->m_flags & b2Body::e_awakeFlag)
            return false;
    return true;
}

// Every phase of a step passes over sleeping bodies and their contacts without a change, so
// of a sleeping world's step only what the solve does to every body is left: the marks it
// clears, once, and the pairs of proxies moved since the last step.
void b2World::StepAsleep(const b2TimeStep& step, bool jobs)
{
    if (m_flags & e_marksLeft)
    {
        for (const dynamic_array<b2Body*>* bodies : {&m_nonStaticBodies, &m_staticBodies})
            for (b2Body* b : *bodies)
                b->m_flags &= uint16_t(~(b2Body::e_islandFlag | b2Body::e_startAsleepFlag));
        m_flags &= ~e_marksLeft;
    }
    if (step.dt <= 0.0f)
        return;
    if (m_contactManager.m_broadPhase.GetMoveCount() > 0)
        jobs ? FindNewContactsTasks() : m_contactManager.FindNewContacts();
    m_inv_dt0 = step.inv_dt;
}

// Bodies leave the list only here, so that the list may be walked while bodies sleep.
void b2World::DropSleepingFromAwakeList()
{
    size_t kept = 0;
    for (b2Body* b : m_awakeBodies)
    {
        if ((b->m_flags & b2Body::e_awakeFlag) && b->m_type != b2_staticBody)
            m_awakeBodies[kept++] = b;
        else
            b->m_flags &= uint16_t(~b2Body::e_awakeListedFlag);
    }
    m_awakeBodies.resize_uninitialized(kept);
}

void b2World::Step(float dt, int32_t velocityIterations, int32_t positionIterations)
{
    const bool jobs = b2GetSolverTuning().jobOptions.useMultithreading;
    if (m_flags & e_newFixture)
    {
        jobs ? FindNewContactsTasks() : m_contactManager.FindNewContacts();
        m_flags &= ~e_newFixture;
    }
    m_flags |= e_locked;

    b2TimeStep step;
    step.dt = dt;
    step.velocityIterations = velocityIterations;
    step.positionIterations = positionIterations;
    step.inv_dt = dt > 0.0f ? 1.0f / dt : 0.0f;
    step.dtRatio = m_inv_dt0 * dt;
    step.warmStarting = true;

    m_stepVisits = StepVisits();
    if (IsAsleep())
    {
        StepAsleep(step, jobs);
        DropSleepingFromAwakeList();
        m_flags = (m_flags & ~e_locked) | e_steppedAsleep;
        return;
    }
    m_flags &= ~(e_jointFilterPending | e_steppedAsleep);
    if (jobs)
    {
        CollideTasks();
    }
    else
    {
        m_contactManager.Collide(m_contactManager.m_contacts);
        m_contactManager.Collide(m_contactManager.m_continuousContacts);
    }

    if (step.dt > 0.0f)
    {
        if (jobs)
        {
            SolveTasks(step);
            SolveTOITasks(step);
        }
        else
        {
            Solve(step);
            SolveTOI(step);
        }
        m_inv_dt0 = step.inv_dt;
    }

    // A sleeping body's force is already 0: every force wakes its body, and sleep clears it.
    DropSleepingFromAwakeList();
    m_stepVisits.forceClears = int32_t(m_awakeBodies.size());
    const bool triggers = m_contactManager.m_sensorContactCount > 0;
    if (jobs)
    {
        ClearForcesTasks();
        if (triggers)
            UpdateTriggerContactsTasks();
    }
    else
    {
        for (b2Body* b : m_awakeBodies)
        {
            b->m_force.SetZero();
            b->m_torque = 0.0f;
        }
        if (triggers)
        {
            m_stepVisits.triggerContacts = GetContactCount();
            UpdateTriggerContacts();
        }
    }
    m_flags = (m_flags & ~e_locked) | e_marksLeft;
}

namespace
{
struct QueryWrapper
{
    bool QueryCallback(int32_t proxyId)
    {
        b2FixtureProxy* proxy = static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        return callback->ReportFixture(proxy->fixture);
    }
    const b2BroadPhase* broadPhase;
    b2QueryCallback* callback;
};

struct ProxyQueryWrapper
{
    bool QueryCallback(int32_t proxyId)
    {
        return callback->ReportProxy(static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId)));
    }
    const b2BroadPhase* broadPhase;
    b2QueryProxyCallback* callback;
};

struct RayCastWrapper
{
    float RayCastCallback(const b2RayCastInput& input, int32_t proxyId)
    {
        b2FixtureProxy* proxy = static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        b2Fixture* fixture = proxy->fixture;
        b2RayCastOutput output;
        if (!fixture->GetShape()->RayCast(&output, input, fixture->GetBody()->GetTransform(), proxy->childIndex))
            return input.maxFraction;
        float fraction = output.fraction;
        b2Vec2 point = (1.0f - fraction) * input.p1 + fraction * input.p2;
        return callback->ReportFixture(fixture, point, output.normal, fraction);
    }
    const b2BroadPhase* broadPhase;
    b2RayCastCallback* callback;
};
}

void b2World::QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const
{
    QueryWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    m_contactManager.m_broadPhase.Query(&wrapper, aabb);
}

void b2World::QueryProxies(b2QueryProxyCallback* callback, const b2AABB& aabb) const
{
    ProxyQueryWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    m_contactManager.m_broadPhase.Query(&wrapper, aabb);
}

void b2World::RayCast(b2RayCastCallback* callback, b2Vec2 point1, b2Vec2 point2) const
{
    RayCastWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    b2RayCastInput input;
    input.p1 = point1;
    input.p2 = point2;
    input.maxFraction = 1.0f;
    m_contactManager.m_broadPhase.RayCast(&wrapper, input);
}
