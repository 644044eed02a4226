#pragma once
// A potentially touching pair of fixture children: its manifold, material mix,
// flags and the pair classes that evaluate each shape combination.
#include <cstdint>
#include "Modules/Physics2D/Solver/b2Collision.h"
#include "Modules/Physics2D/Solver/b2Fixture.h"

class b2Body;
class b2Contact;
class b2ContactListener;
class b2BlockAllocator;

struct b2ContactEdge
{
    b2Body* other;
    b2Contact* contact;
    b2ContactEdge* prev;
    b2ContactEdge* next;
};

typedef b2Contact* b2ContactCreateFcn(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator);
typedef void b2ContactDestroyFcn(b2Contact* contact, b2BlockAllocator* allocator);

struct b2ContactRegister
{
    b2ContactCreateFcn* createFcn;
    b2ContactDestroyFcn* destroyFcn;
    bool primary;
};

inline float b2MixFriction(float friction1, float friction2) { return std::sqrt(friction1 * friction2); }
inline float b2MixRestitution(float restitution1, float restitution2) { return restitution1 > restitution2 ? restitution1 : restitution2; }

class b2Contact
{
public:
    enum Flags : uint32_t
    {
        e_islandFlag = 0x0001,
        e_touchingFlag = 0x0002,
        e_enabledFlag = 0x0004,
        e_filterFlag = 0x0008,
        e_toiFlag = 0x0020,
        e_heldDisabledFlag = 0x0040,
        e_continuousFlag = 0x0080,
        e_deferredDestroyFlag = 0x10000,
        e_deferredWakeFlag = 0x20000,
        e_deferredBeginFlag = 0x40000,
        e_deferredPreSolveFlag = 0x80000,
        e_deferredEndFlag = 0x100000,
        e_deferredMask = 0x1F0000
    };

    virtual void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) = 0;
    virtual ~b2Contact() {}

    static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator);
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);

    void Update(b2ContactListener* listener);
    // The update without side effects outside the contact: the wake and the listener
    // calls it calls for are left as deferred bits for RunDeferred, so a job can run it.
    void UpdateDeferred(bool hasListener);
    // Wakes and calls the listener as the deferred bits say, then clears all five.
    void RunDeferred(b2ContactListener* listener);

    b2Manifold* GetManifold() { return &m_manifold; }
    const b2Manifold* GetManifold() const { return &m_manifold; }
    void GetWorldManifold(b2WorldManifold* worldManifold) const;
    bool IsTouching() const { return (m_flags & e_touchingFlag) != 0; }
    bool IsEnabled() const { return (m_flags & e_enabledFlag) != 0; }
    void SetEnabled(bool flag) { flag ? m_flags |= e_enabledFlag : m_flags &= ~uint32_t(e_enabledFlag); }
    b2Fixture* GetFixtureA() const { return m_fixtureA; }
    b2Fixture* GetFixtureB() const { return m_fixtureB; }
    int32_t GetChildIndexA() const { return m_indexA; }
    int32_t GetChildIndexB() const { return m_indexB; }
    b2Contact* GetNext() const { return m_next; }
    float GetFriction() const { return m_friction; }
    float GetRestitution() const { return m_restitution; }

    uint32_t m_flags;
    b2Contact* m_prev;
    b2Contact* m_next;
    b2ContactEdge m_nodeA;
    b2ContactEdge m_nodeB;
    b2Fixture* m_fixtureA;
    b2Fixture* m_fixtureB;
    int32_t m_indexA;
    int32_t m_indexB;
    int32_t m_islandIndexA;
    int32_t m_islandIndexB;
    b2Manifold m_manifold;
    float m_radiusA;
    float m_radiusB;
    b2Manifold m_oldManifold;
    float m_oldRadiusA;
    float m_oldRadiusB;
    int32_t m_toiCount;
    float m_toi;
    float m_friction;
    float m_restitution;
    int32_t m_listIndex;
    int32_t m_reportIndex;
    void* m_reportRecord;

    // Built only through Create, by the pair classes.
    b2Contact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);

private:
    static void InitializeRegisters();
    static void AddType(b2ContactCreateFcn* createFcn, b2ContactDestroyFcn* destroyFcn, b2Shape::Type typeA, b2Shape::Type typeB);
    static b2ContactRegister s_registers[b2Shape::e_typeCount][b2Shape::e_typeCount];
    static bool s_initialized;
};
