#include "Modules/Physics2D/Solver/b2Fixture.h"
#include "Modules/Physics2D/Solver/b2Allocators.h"
#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2BroadPhase.h"
#include "Modules/Physics2D/Solver/b2Contact.h"
#include "Modules/Physics2D/Solver/b2World.h"

b2Fixture::b2Fixture()
{
    m_massData = {0.0f, b2Vec2(0.0f, 0.0f), 0.0f, 0.0f};
    m_density = 0.0f;
    m_next = nullptr;
    m_body = nullptr;
    m_shape = nullptr;
    m_friction = 0.0f;
    m_restitution = 0.0f;
    m_proxies = nullptr;
    m_proxyCount = 0;
    m_isSensor = false;
    m_userData = nullptr;
}

void b2Fixture::Create(b2BlockAllocator* allocator, b2Body* body, const b2FixtureDef* def)
{
    m_userData = def->userData;
    m_friction = def->friction;
    m_restitution = def->restitution;
    m_body = body;
    m_next = nullptr;
    m_filter = def->filter;
    m_isSensor = def->isSensor;
    m_density = def->density;
    m_shape = def->shape->Clone(allocator);

    int32_t childCount = m_shape->GetChildCount();
    m_proxies = static_cast<b2FixtureProxy*>(allocator->Allocate(int32_t(sizeof(b2FixtureProxy)) * childCount));
    for (int32_t i = 0; i < childCount; ++i)
    {
        m_proxies[i].fixture = nullptr;
        m_proxies[i].proxyId = b2_nullNode;
        m_proxies[i].childIndex = i;
    }
    m_proxyCount = 0;
}

void b2Fixture::Destroy(b2BlockAllocator* allocator)
{
    int32_t childCount = m_shape->GetChildCount();
    allocator->Free(m_proxies, int32_t(sizeof(b2FixtureProxy)) * childCount);
    m_proxies = nullptr;

    int32_t blockSize = m_shape->GetBlockSize();
    m_shape->~b2Shape();
    allocator->Free(m_shape, blockSize);
    m_shape = nullptr;
}

void b2Fixture::CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf)
{
    m_proxyCount = m_shape->GetChildCount();
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        m_shape->ComputeAABB(&proxy->aabb, xf, i, true);
        proxy->fixture = this;
        proxy->childIndex = i;
        proxy->proxyId = broadPhase->CreateProxy(proxy->aabb, proxy);
    }
}

void b2Fixture::DestroyProxies(b2BroadPhase* broadPhase)
{
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        broadPhase->DestroyProxy(proxy->proxyId);
        proxy->proxyId = b2_nullNode;
    }
    m_proxyCount = 0;
}

void b2Fixture::SweepProxyBox(b2FixtureProxy* proxy, const b2Transform& xf1, const b2Transform& xf2) const
{
    b2AABB aabb1, aabb2;
    m_shape->ComputeAABB(&aabb1, xf1, proxy->childIndex, true);
    m_shape->ComputeAABB(&aabb2, xf2, proxy->childIndex, true);
    proxy->aabb.Combine(aabb1, aabb2);
}

void b2Fixture::Synchronize(b2BroadPhase* broadPhase, const b2Transform& xf1, const b2Transform& xf2)
{
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        SweepProxyBox(m_proxies + i, xf1, xf2);
        broadPhase->MoveProxy(m_proxies[i].proxyId, m_proxies[i].aabb, xf2.p - xf1.p);
    }
}

void b2Fixture::SynchronizeDeferred(const b2BroadPhase& broadPhase, const b2Transform& xf1, const b2Transform& xf2, dynamic_array<b2ProxyMove>& moves)
{
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        SweepProxyBox(proxy, xf1, xf2);
        if (!broadPhase.FatAABBContains(proxy->proxyId, proxy->aabb))
            moves.push_back(b2ProxyMove{proxy->proxyId, proxy->aabb, xf2.p - xf1.p});
    }
}

void b2Fixture::Refilter()
{
    if (!m_body)
        return;
    for (b2ContactEdge* edge = m_body->GetContactList(); edge; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        if (contact->GetFixtureA() == this || contact->GetFixtureB() == this)
            contact->m_flags |= b2Contact::e_filterFlag;
    }
    b2World* world = m_body->GetWorld();
    if (!world)
        return;
    b2BroadPhase* broadPhase = &world->m_contactManager.m_broadPhase;
    for (int32_t i = 0; i < m_proxyCount; ++i)
        broadPhase->TouchProxy(m_proxies[i].proxyId);
}
