#include "Modules/Physics2D/Solver/b2Contact.h"
#include <new>
#include "Modules/Physics2D/Solver/b2Allocators.h"
#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2WorldCallbacks.h"

b2ContactRegister b2Contact::s_registers[b2Shape::e_typeCount][b2Shape::e_typeCount];
bool b2Contact::s_initialized = false;

namespace
{
// Capsules, edges and chain segments collide as two-vertex rounded polygons.
void MakeSegment(b2PolygonShape* polygon, b2Vec2 p1, b2Vec2 p2, float radius)
{
    polygon->SetAsSegment(p1, p2);
    polygon->m_radius = radius;
}

class b2CircleContact : public b2Contact
{
public:
    using b2Contact::b2Contact;
    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        b2CollideCircles(manifold, static_cast<b2CircleShape*>(m_fixtureA->GetShape()), xfA, static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
    }
};

class b2PolygonAndCircleContact : public b2Contact
{
public:
    using b2Contact::b2Contact;
    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        b2CollidePolygonAndCircle(manifold, static_cast<b2PolygonShape*>(m_fixtureA->GetShape()), xfA, static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
    }
};

class b2PolygonContact : public b2Contact
{
public:
    using b2Contact::b2Contact;
    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        const b2PolygonShape* a = static_cast<b2PolygonShape*>(m_fixtureA->GetShape());
        const b2PolygonShape* b = static_cast<b2PolygonShape*>(m_fixtureB->GetShape());
        if (!b2IsRounded(a->m_radius) && !b2IsRounded(b->m_radius))
            b2CollidePolygons(manifold, a, xfA, b, xfB, &m_separatingEdge);
        else
            b2CollideRoundedPolygons(manifold, a, xfA, b, xfB, &m_separatingEdge);
    }

private:
    // Most pairs whose boxes overlap are apart along the same edge step after step.
    int32_t m_separatingEdge = -1;
};

class b2ChainAndCircleContact : public b2Contact
{
public:
    using b2Contact::b2Contact;
    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        b2EdgeShape edge;
        static_cast<b2ChainShape*>(m_fixtureA->GetShape())->GetChildEdge(&edge, m_indexA);
        b2CollideEdgeAndCircle(manifold, &edge, xfA, static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
    }
};

class b2ChainAndPolygonContact : public b2Contact
{
public:
    using b2Contact::b2Contact;
    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        const b2ChainShape* chain = static_cast<b2ChainShape*>(m_fixtureA->GetShape());
        const b2PolygonShape* polygon = static_cast<b2PolygonShape*>(m_fixtureB->GetShape());
        if (!b2IsRounded(chain->m_radius) && !b2IsRounded(polygon->m_radius))
        {
            b2EdgeShape edge;
            chain->GetChildEdge(&edge, m_indexA);
            b2CollideEdgeAndPolygon(manifold, &edge, xfA, polygon, xfB);
        }
        else
        {
            b2PolygonShape segment;
            MakeSegment(&segment, chain->m_vertices[m_indexA], chain->m_vertices[m_indexA + 1], chain->m_radius);
            b2CollideRoundedPolygons(manifold, &segment, xfA, polygon, xfB);
        }
    }
};

class b2CapsuleContact : public b2Contact
{
public:
    using b2Contact::b2Contact;
    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        const b2CapsuleShape* a = static_cast<b2CapsuleShape*>(m_fixtureA->GetShape());
        const b2CapsuleShape* b = static_cast<b2CapsuleShape*>(m_fixtureB->GetShape());
        b2PolygonShape segA, segB;
        MakeSegment(&segA, a->m_p1, a->m_p2, a->m_radius);
        MakeSegment(&segB, b->m_p1, b->m_p2, b->m_radius);
        b2CollideRoundedPolygons(manifold, &segA, xfA, &segB, xfB);
    }
};

class b2CapsuleAndCircleContact : public b2Contact
{
public:
    using b2Contact::b2Contact;
    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        const b2CapsuleShape* capsule = static_cast<b2CapsuleShape*>(m_fixtureA->GetShape());
        b2EdgeShape edge;
        edge.Set(capsule->m_p1, capsule->m_p2);
        edge.m_radius = capsule->m_radius;
        b2CollideEdgeAndCircle(manifold, &edge, xfA, static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
    }
};

class b2PolygonAndCapsuleContact : public b2Contact
{
public:
    using b2Contact::b2Contact;
    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        const b2CapsuleShape* capsule = static_cast<b2CapsuleShape*>(m_fixtureB->GetShape());
        b2PolygonShape segment;
        MakeSegment(&segment, capsule->m_p1, capsule->m_p2, capsule->m_radius);
        b2CollideRoundedPolygons(manifold, static_cast<b2PolygonShape*>(m_fixtureA->GetShape()), xfA, &segment, xfB);
    }
};

class b2ChainAndCapsuleContact : public b2Contact
{
public:
    using b2Contact::b2Contact;
    void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override
    {
        const b2ChainShape* chain = static_cast<b2ChainShape*>(m_fixtureA->GetShape());
        const b2CapsuleShape* capsule = static_cast<b2CapsuleShape*>(m_fixtureB->GetShape());
        b2PolygonShape segA, segB;
        MakeSegment(&segA, chain->m_vertices[m_indexA], chain->m_vertices[m_indexA + 1], chain->m_radius);
        MakeSegment(&segB, capsule->m_p1, capsule->m_p2, capsule->m_radius);
        b2CollideRoundedPolygons(manifold, &segA, xfA, &segB, xfB);
    }
};

template <typename T>
b2Contact* CreateContact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator)
{
    void* mem = allocator->Allocate(int32_t(sizeof(T)));
    return new (mem) T(fixtureA, indexA, fixtureB, indexB);
}

template <typename T>
void DestroyContact(b2Contact* contact, b2BlockAllocator* allocator)
{
    static_cast<T*>(contact)->~T();
    allocator->Free(contact, int32_t(sizeof(T)));
}
}

b2Contact::b2Contact(b2Fixture* fA, int32_t indexA, b2Fixture* fB, int32_t indexB)
{
    m_flags = e_enabledFlag;
    m_prev = nullptr;
    m_next = nullptr;
    m_nodeA = {nullptr, nullptr, nullptr, nullptr};
    m_nodeB = {nullptr, nullptr, nullptr, nullptr};
    m_fixtureA = fA;
    m_fixtureB = fB;
    m_indexA = indexA;
    m_indexB = indexB;
    m_islandIndexA = -1;
    m_islandIndexB = -1;
    m_manifold.pointCount = 0;
    m_oldManifold.pointCount = 0;
    m_radiusA = fA->GetShape()->m_radius;
    m_radiusB = fB->GetShape()->m_radius;
    m_oldRadiusA = m_radiusA;
    m_oldRadiusB = m_radiusB;
    m_toiCount = 0;
    m_toi = 1.0f;
    m_friction = b2MixFriction(fA->m_friction, fB->m_friction);
    m_restitution = b2MixRestitution(fA->m_restitution, fB->m_restitution);
    m_listIndex = -1;
    m_reportIndex = -1;
    m_reportRecord = nullptr;
}

void b2Contact::AddType(b2ContactCreateFcn* createFcn, b2ContactDestroyFcn* destroyFcn, b2Shape::Type type1, b2Shape::Type type2)
{
    s_registers[type1][type2] = {createFcn, destroyFcn, true};
    if (type1 != type2)
        s_registers[type2][type1] = {createFcn, destroyFcn, false};
}

void b2Contact::InitializeRegisters()
{
    AddType(CreateContact<b2CircleContact>, DestroyContact<b2CircleContact>, b2Shape::e_circle, b2Shape::e_circle);
    AddType(CreateContact<b2PolygonAndCircleContact>, DestroyContact<b2PolygonAndCircleContact>, b2Shape::e_polygon, b2Shape::e_circle);
    AddType(CreateContact<b2PolygonContact>, DestroyContact<b2PolygonContact>, b2Shape::e_polygon, b2Shape::e_polygon);
    AddType(CreateContact<b2ChainAndCircleContact>, DestroyContact<b2ChainAndCircleContact>, b2Shape::e_chain, b2Shape::e_circle);
    AddType(CreateContact<b2ChainAndPolygonContact>, DestroyContact<b2ChainAndPolygonContact>, b2Shape::e_chain, b2Shape::e_polygon);
    AddType(CreateContact<b2CapsuleContact>, DestroyContact<b2CapsuleContact>, b2Shape::e_capsule, b2Shape::e_capsule);
    AddType(CreateContact<b2CapsuleAndCircleContact>, DestroyContact<b2CapsuleAndCircleContact>, b2Shape::e_capsule, b2Shape::e_circle);
    AddType(CreateContact<b2PolygonAndCapsuleContact>, DestroyContact<b2PolygonAndCapsuleContact>, b2Shape::e_polygon, b2Shape::e_capsule);
    AddType(CreateContact<b2ChainAndCapsuleContact>, DestroyContact<b2ChainAndCapsuleContact>, b2Shape::e_chain, b2Shape::e_capsule);
    s_initialized = true;
}

b2Contact* b2Contact::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator)
{
    if (!s_initialized)
        InitializeRegisters();
    int32_t type1 = fixtureA->GetType();
    int32_t type2 = fixtureB->GetType();
    if (type1 < 0 || type1 >= b2Shape::e_typeCount || type2 < 0 || type2 >= b2Shape::e_typeCount)
        return nullptr;
    const b2ContactRegister& reg = s_registers[type1][type2];
    if (!reg.createFcn)
        return nullptr;
    if (reg.primary)
        return reg.createFcn(fixtureA, indexA, fixtureB, indexB, allocator);
    return reg.createFcn(fixtureB, indexB, fixtureA, indexA, allocator);
}

void b2Contact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    b2Fixture* fixtureA = contact->m_fixtureA;
    b2Fixture* fixtureB = contact->m_fixtureB;
    if (contact->m_manifold.pointCount > 0 && !fixtureA->IsSensor() && !fixtureB->IsSensor())
    {
        fixtureA->GetBody()->Wake();
        fixtureB->GetBody()->Wake();
    }
    s_registers[fixtureA->GetType()][fixtureB->GetType()].destroyFcn(contact, allocator);
}

void b2Contact::GetWorldManifold(b2WorldManifold* worldManifold) const
{
    worldManifold->Initialize(&m_manifold, m_fixtureA->GetBody()->GetTransform(), m_radiusA, m_fixtureB->GetBody()->GetTransform(), m_radiusB);
}

void b2Contact::Update(b2ContactListener* listener)
{
    UpdateDeferred(listener != nullptr);
    RunDeferred(listener);
}

void b2Contact::UpdateDeferred(bool hasListener)
{
    m_oldManifold = m_manifold;
    m_oldRadiusA = m_radiusA;
    m_oldRadiusB = m_radiusB;

    if ((m_flags & e_heldDisabledFlag) == 0)
        m_flags |= e_enabledFlag;

    bool touching = false;
    bool wasTouching = (m_flags & e_touchingFlag) != 0;
    bool sensor = m_fixtureA->IsSensor() || m_fixtureB->IsSensor();
    b2Body* bodyA = m_fixtureA->GetBody();
    b2Body* bodyB = m_fixtureB->GetBody();
    const b2Transform& xfA = bodyA->GetTransform();
    const b2Transform& xfB = bodyB->GetTransform();

    if (sensor)
    {
        touching = b2TestOverlap(m_fixtureA->GetShape(), m_indexA, m_fixtureB->GetShape(), m_indexB, xfA, xfB);
        m_manifold.pointCount = 0;
    }
    else
    {
        m_radiusA = m_fixtureA->GetShape()->m_radius;
        m_radiusB = m_fixtureB->GetShape()->m_radius;
        Evaluate(&m_manifold, xfA, xfB);
        touching = m_manifold.pointCount > 0;

        // Carry impulses over to points that keep their feature, for warm starting.
        for (int32_t i = 0; i < m_manifold.pointCount; ++i)
        {
            b2ManifoldPoint* mp2 = m_manifold.points + i;
            mp2->normalImpulse = 0.0f;
            mp2->tangentImpulse = 0.0f;
            for (int32_t j = 0; j < m_oldManifold.pointCount; ++j)
            {
                const b2ManifoldPoint* mp1 = m_oldManifold.points + j;
                if (mp1->id.key == mp2->id.key)
                {
                    mp2->normalImpulse = mp1->normalImpulse;
                    mp2->tangentImpulse = mp1->tangentImpulse;
                    break;
                }
            }
        }
        if (touching != wasTouching)
            m_flags |= e_deferredWakeFlag;
    }

    if (touching)
        m_flags |= e_touchingFlag;
    else
        m_flags &= ~uint32_t(e_touchingFlag);

    if (hasListener)
    {
        if (touching && !wasTouching)
            m_flags |= e_deferredBeginFlag;
        if (!sensor && touching)
            m_flags |= e_deferredPreSolveFlag;
        if (!touching && wasTouching)
            m_flags |= e_deferredEndFlag;
    }
}

void b2Contact::RunDeferred(b2ContactListener* listener)
{
    const uint32_t actions = m_flags;
    m_flags &= ~uint32_t(e_deferredMask);
    if (actions & e_deferredWakeFlag)
    {
        m_fixtureA->GetBody()->Wake();
        m_fixtureB->GetBody()->Wake();
    }
    if (!listener)
        return;
    if (actions & e_deferredBeginFlag)
        listener->BeginContact(this);
    if (actions & e_deferredPreSolveFlag)
        listener->PreSolve(this, &m_oldManifold);
    if (actions & e_deferredEndFlag)
        listener->EndContact(this);
}
