#include "Modules/Physics2D/Solver/b2Body.h"
#include <new>
#include "Modules/Physics2D/Solver/b2Contact.h"
#include "Modules/Physics2D/Solver/b2World.h"

b2Body::b2Body(const b2BodyDef* def, b2World* world)
{
    m_flags = 0;
    if (def->bullet)
        m_flags |= e_bulletFlag;
    if (def->fixedRotation)
        m_flags |= e_fixedRotationFlag;
    if (def->allowSleep)
        m_flags |= e_autoSleepFlag;
    if (def->awake)
        m_flags |= e_awakeFlag;
    else
        m_flags |= e_startAsleepFlag;
    if (def->active)
        m_flags |= e_activeFlag;

    m_world = world;
    m_xf.p = def->position;
    m_xf.q.Set(def->angle);
    m_sweep.localCenter.SetZero();
    m_sweep.c0 = m_xf.p;
    m_sweep.c = m_xf.p;
    m_sweep.a0 = def->angle;
    m_sweep.a = def->angle;
    m_sweep.alpha0 = 0.0f;

    m_jointList = nullptr;
    m_contactList = nullptr;
    m_prev = nullptr;
    m_next = nullptr;

    m_linearVelocity = def->linearVelocity;
    m_angularVelocity = def->angularVelocity;
    m_linearDamping = def->linearDamping;
    m_angularDamping = def->angularDamping;
    m_gravityScale = def->gravityScale;
    m_force.SetZero();
    m_torque = 0.0f;
    m_sleepTime = 0.0f;
    m_type = def->type;
    m_mass = m_type == b2_dynamicBody ? 1.0f : 0.0f;
    m_invMass = m_mass;
    m_I = 0.0f;
    m_invI = 0.0f;
    m_userData = def->userData;
    m_fixtureList = nullptr;
    m_fixtureCount = 0;
    m_islandIndex = -1;
    m_arrayIndex = -1;
}

void b2Body::Wake()
{
    m_sleepTime = 0.0f;
    if (m_type != b2_staticBody)
    {
        MarkAwake();
        return;
    }
    m_flags &= uint16_t(~e_awakeFlag);
    m_linearVelocity.SetZero();
    m_angularVelocity = 0.0f;
    m_force.SetZero();
    m_torque = 0.0f;
}

void b2Body::MarkAwake()
{
    m_flags |= e_awakeFlag;
    if (!(m_flags & e_awakeListedFlag) && m_type != b2_staticBody && m_world != nullptr)
    {
        m_flags |= e_awakeListedFlag;
        m_world->m_awakeBodies.push_back(this);
    }
}

void b2Body::MarkStartAsleep()
{
    m_flags |= e_startAsleepFlag;
    if (m_world != nullptr)
        m_world->m_flags |= b2World::e_marksLeft;
}

void b2Body::Sleep()
{
    m_flags &= uint16_t(~e_awakeFlag);
    m_sleepTime = 0.0f;
    m_linearVelocity.SetZero();
    m_angularVelocity = 0.0f;
    m_force.SetZero();
    m_torque = 0.0f;
}

void b2Body::DestroyContacts()
{
    b2ContactEdge* ce = m_contactList;
    while (ce)
    {
        b2ContactEdge* ce0 = ce;
        ce = ce->next;
        m_world->m_contactManager.Destroy(ce0->contact);
    }
    m_contactList = nullptr;
}

void b2Body::TouchProxies()
{
    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
        for (int32_t i = 0; i < f->m_proxyCount; ++i)
            broadPhase->TouchProxy(f->m_proxies[i].proxyId);
}

b2Fixture* b2Body::CreateFixture(const b2FixtureDef* def, bool resetMass)
{
    if (m_world->IsLocked())
        return nullptr;
    b2BlockAllocator* allocator = &m_world->m_blockAllocator;
    void* memory = allocator->Allocate(int32_t(sizeof(b2Fixture)));
    b2Fixture* fixture = new (memory) b2Fixture;
    fixture->Create(allocator, this, def);

    if (m_flags & e_activeFlag)
        fixture->CreateProxies(&m_world->m_contactManager.m_broadPhase, m_xf);

    fixture->m_next = m_fixtureList;
    m_fixtureList = fixture;
    ++m_fixtureCount;
    fixture->m_body = this;

    if (resetMass && fixture->m_density > 0.0f)
        ResetMassData();

    m_world->m_flags |= b2World::e_newFixture;
    return fixture;
}

void b2Body::DestroyFixture(b2Fixture* fixture, bool resetMass)
{
    if (!fixture || m_world->IsLocked() || fixture->m_body != this)
        return;

    b2Fixture** node = &m_fixtureList;
    bool found = false;
    while (*node)
    {
        if (*node == fixture)
        {
            *node = fixture->m_next;
            found = true;
            break;
        }
        node = &(*node)->m_next;
    }
    if (!found)
        return;

    b2ContactEdge* edge = m_contactList;
    while (edge)
    {
        b2Contact* c = edge->contact;
        edge = edge->next;
        if (c->GetFixtureA() == fixture || c->GetFixtureB() == fixture)
            m_world->m_contactManager.Destroy(c);
    }

    b2BlockAllocator* allocator = &m_world->m_blockAllocator;
    if (m_flags & e_activeFlag)
        fixture->DestroyProxies(&m_world->m_contactManager.m_broadPhase);

    fixture->m_next = nullptr;
    fixture->m_body = nullptr;
    fixture->Destroy(allocator);
    fixture->~b2Fixture();
    allocator->Free(fixture, int32_t(sizeof(b2Fixture)));
    --m_fixtureCount;

    if (resetMass)
        ResetMassData();
}

void b2Body::ResetMassData()
{
    m_mass = 0.0f;
    m_invMass = 0.0f;
    m_I = 0.0f;
    m_invI = 0.0f;
    m_sweep.localCenter.SetZero();

    if (m_type == b2_staticBody || m_type == b2_kinematicBody)
    {
        m_sweep.c0 = m_xf.p;
        m_sweep.c = m_xf.p;
        m_sweep.a0 = m_sweep.a;
        return;
    }

    b2Vec2 localCenter(0.0f, 0.0f);
    float inertia = 0.0f;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
    {
        if (f->m_density == 0.0f || f->m_isSensor)
            continue;
        f->m_shape->ComputeMass(&f->m_massData, f->m_density);
        m_mass += f->m_massData.mass;
        localCenter += f->m_massData.mass * f->m_massData.center;
        inertia += f->m_massData.I;
    }

    if (m_mass > 0.0f)
    {
        m_invMass = 1.0f / m_mass;
        localCenter *= m_invMass;
    }
    else
    {
        m_mass = 1.0f;
        m_invMass = 1.0f;
    }

    // Without an owner the fixture mass stands, as with automatic mass.
    b2BodyOwner* owner = m_userData;
    if (!owner || owner->UseAutoMass())
    {
        m_mass = b2Clamp(m_mass, 0.0001f, 1000000.0f);
        if (owner)
            owner->SetAutoMass(m_mass);
    }
    float ownerMass = owner ? owner->GetMass() : m_mass;
    float explicitInertia = 0.0f;
    bool hasInertia = owner && owner->GetExplicitInertia(&explicitInertia);

    if (m_flags & e_fixedRotationFlag)
    {
        m_mass = ownerMass;
        m_invMass = 1.0f / m_mass;
        m_I = 0.0f;
        m_invI = 0.0f;
    }
    else
    {
        if (inertia > 0.0f)
        {
            m_I = inertia - m_mass * b2Dot(localCenter, localCenter);
            if (m_I < b2_epsilon)
                m_I = b2_epsilon;
            float replaced = m_mass;
            m_mass = ownerMass;
            m_I = hasInertia ? explicitInertia : m_I * (ownerMass / replaced);
        }
        else
        {
            m_I = hasInertia ? explicitInertia : 1.0f;
            m_mass = ownerMass;
        }
        m_invI = 1.0f / m_I;
        m_invMass = 1.0f / m_mass;
    }

    b2Vec2 explicitCenter;
    if (owner && owner->GetExplicitCenterOfMass(&explicitCenter))
        localCenter = explicitCenter;

    b2Vec2 oldCenter = m_sweep.c;
    m_sweep.localCenter = localCenter;
    m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);
    m_sweep.c0 = m_sweep.c;
    m_linearVelocity += b2Cross(m_angularVelocity, m_sweep.c - oldCenter);

    if (owner)
        owner->OnMassReset(this);
}

void b2Body::SetType(b2BodyType type)
{
    if (m_world->IsLocked() || m_type == type)
        return;

    if (m_type == b2_staticBody)
    {
        b2World::RemoveFromArray(m_world->m_staticBodies, this);
        b2World::AddToArray(m_world->m_nonStaticBodies, this);
    }
    m_type = type;
    ResetMassData();

    if (m_type == b2_staticBody)
    {
        m_linearVelocity.SetZero();
        m_angularVelocity = 0.0f;
        m_sweep.a0 = m_sweep.a;
        m_sweep.c0 = m_sweep.c;
        SynchronizeFixtures();
        b2World::RemoveFromArray(m_world->m_nonStaticBodies, this);
        b2World::AddToArray(m_world->m_staticBodies, this);
    }

    Wake();
    m_sleepTime = 0.0f;
    m_force.SetZero();
    m_torque = 0.0f;

    DestroyContacts();
    TouchProxies();
}

void b2Body::SetTransform(b2Vec2 position, float angle)
{
    if (m_world->IsLocked())
        return;
    m_xf.q.Set(angle);
    m_xf.p = position;
    m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);
    m_sweep.a = angle;
    m_sweep.c0 = m_sweep.c;
    m_sweep.a0 = angle;
    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
        f->Synchronize(broadPhase, m_xf, m_xf);
}

b2Transform b2Body::GetSweepStartTransform() const
{
    b2Transform xf1;
    xf1.q.Set(m_sweep.a0);
    xf1.p = m_sweep.c0 - b2Mul(xf1.q, m_sweep.localCenter);
    return xf1;
}

void b2Body::SynchronizeFixtures()
{
    b2Transform xf1 = GetSweepStartTransform();
    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
        f->Synchronize(broadPhase, xf1, m_xf);
}

void b2Body::SynchronizeFixturesDeferred(dynamic_array<b2ProxyMove>& moves)
{
    b2Transform xf1 = GetSweepStartTransform();
    const b2BroadPhase& broadPhase = m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
        f->SynchronizeDeferred(broadPhase, xf1, m_xf, moves);
}

void b2Body::SetActive(bool flag)
{
    if (flag == IsActive())
        return;
    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    if (flag)
    {
        m_flags |= e_activeFlag;
        for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
            f->CreateProxies(broadPhase, m_xf);
    }
    else
    {
        m_flags &= uint16_t(~e_activeFlag);
        for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
            f->DestroyProxies(broadPhase);
        DestroyContacts();
    }
}

void b2Body::SetFixedRotation(bool flag)
{
    bool status = (m_flags & e_fixedRotationFlag) != 0;
    if (status == flag)
        return;
    if (flag)
        m_flags |= e_fixedRotationFlag;
    else
        m_flags &= uint16_t(~e_fixedRotationFlag);
    m_angularVelocity = 0.0f;
    ResetMassData();
}

bool b2Body::ShouldCollide(const b2Body* other) const
{
    if (m_type == b2_staticBody && other->m_type == b2_staticBody)
        return false;
    for (b2JointEdge* jn = m_jointList; jn; jn = jn->next)
    {
        if (jn->other == other && !jn->joint->m_collideConnected)
            return false;
    }
    return true;
}
