#pragma once
// A shape attached to a body, with material, filter and broad-phase proxies.
#include <cstdint>
#include "Modules/Physics2D/Solver/b2BroadPhase.h"
#include "Modules/Physics2D/Solver/b2Shapes.h"
#include "Runtime/Utilities/DynamicArray.h"

class b2Body;
class b2BroadPhase;
class b2BlockAllocator;
class b2Fixture;

struct b2Filter
{
    uint16_t categoryBits = 0x0001;
    uint16_t maskBits = 0xFFFF;
    int16_t groupIndex = 0;
};

struct b2FixtureDef
{
    const b2Shape* shape = nullptr;
    void* userData = nullptr;
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool isSensor = false;
    b2Filter filter;
};

struct b2FixtureProxy
{
    b2AABB aabb;
    b2Fixture* fixture;
    int32_t childIndex;
    int32_t proxyId;
};

class b2Fixture
{
public:
    b2Fixture();

    void Create(b2BlockAllocator* allocator, b2Body* body, const b2FixtureDef* def);
    void Destroy(b2BlockAllocator* allocator);
    void CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf);
    void DestroyProxies(b2BroadPhase* broadPhase);
    void Synchronize(b2BroadPhase* broadPhase, const b2Transform& xf1, const b2Transform& xf2);
    // The same, but proxies that left their fat box are listed instead of moved.
    void SynchronizeDeferred(const b2BroadPhase& broadPhase, const b2Transform& xf1, const b2Transform& xf2, dynamic_array<b2ProxyMove>& moves);
    // The proxy's box becomes the union of its child's boxes at the two transforms.
    void SweepProxyBox(b2FixtureProxy* proxy, const b2Transform& xf1, const b2Transform& xf2) const;
    void Refilter();

    b2Shape* GetShape() const { return m_shape; }
    b2Shape::Type GetType() const { return m_shape->GetType(); }
    b2Body* GetBody() const { return m_body; }
    b2Fixture* GetNext() const { return m_next; }
    bool IsSensor() const { return m_isSensor; }
    const b2Filter& GetFilterData() const { return m_filter; }

    b2MassData m_massData;
    float m_density;
    b2Fixture* m_next;
    b2Body* m_body;
    b2Shape* m_shape;
    float m_friction;
    float m_restitution;
    b2FixtureProxy* m_proxies;
    int32_t m_proxyCount;
    b2Filter m_filter;
    bool m_isSensor;
    void* m_userData;
};
