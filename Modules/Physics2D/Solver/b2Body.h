#pragma once
// A rigid body of the solver: placement, sweep, velocities, mass and its lists
// of fixtures, joints and contacts. Types: 0 static, 1 kinematic, 2 dynamic.
#include <cstdint>
#include "Modules/Physics2D/Solver/b2Fixture.h"
#include "Modules/Physics2D/Solver/b2Joint.h"

class b2World;
class b2Body;
class b2Contact;
struct b2ContactEdge;

enum b2BodyType : int32_t
{
    b2_staticBody = 0,
    b2_kinematicBody = 1,
    b2_dynamicBody = 2
};

// What a mass reset reads from, and reports to, the body's owning component.
class b2BodyOwner
{
public:
    virtual bool UseAutoMass() const = 0;
    virtual float GetMass() const = 0;
    // The automatic mass, written back after clamping.
    virtual void SetAutoMass(float mass) = 0;
    virtual bool GetExplicitCenterOfMass(b2Vec2* center) const = 0;
    virtual bool GetExplicitInertia(float* inertia) const = 0;
    virtual void OnMassReset(b2Body* body) = 0;

protected:
    ~b2BodyOwner() = default;
};

struct b2BodyDef
{
    b2BodyType type = b2_staticBody;
    b2Vec2 position = b2Vec2(0.0f, 0.0f);
    float angle = 0.0f;
    b2Vec2 linearVelocity = b2Vec2(0.0f, 0.0f);
    float angularVelocity = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool allowSleep = true;
    bool awake = true;
    bool fixedRotation = false;
    bool bullet = false;
    bool active = true;
    b2BodyOwner* userData = nullptr;
    float gravityScale = 1.0f;
};

class b2Body
{
public:
    enum Flags : uint16_t
    {
        e_islandFlag = 0x0001,
        e_awakeFlag = 0x0002,
        e_autoSleepFlag = 0x0004,
        e_bulletFlag = 0x0008,
        e_fixedRotationFlag = 0x0010,
        e_activeFlag = 0x0020,
        e_startAsleepFlag = 0x0100,
        e_awakeListedFlag = 0x0200 // in the world's awake list
    };

    b2Fixture* CreateFixture(const b2FixtureDef* def, bool resetMass);
    void DestroyFixture(b2Fixture* fixture, bool resetMass);

    void SetType(b2BodyType type);
    void SetTransform(b2Vec2 position, float angle);
    void SetActive(bool flag);
    void SetFixedRotation(bool flag);
    void ResetMassData();
    void SynchronizeFixtures();
    // For jobs: lists the proxies to move instead of moving them.
    void SynchronizeFixturesDeferred(dynamic_array<b2ProxyMove>& moves);
    b2Transform GetSweepStartTransform() const;
    bool ShouldCollide(const b2Body* other) const;

    // Wake rule: static bodies stay asleep with everything zeroed.
    void Wake();
    // The awake flag, and the body in its world's awake list; the sleep timer is left.
    void MarkAwake();
    // The start-asleep flag, which the world's next solve clears even while it sleeps.
    void MarkStartAsleep();
    void Sleep();

    b2BodyType GetType() const { return b2BodyType(m_type); }
    bool IsAwake() const { return (m_flags & e_awakeFlag) != 0; }
    bool IsActive() const { return (m_flags & e_activeFlag) != 0; }
    bool IsBullet() const { return (m_flags & e_bulletFlag) != 0; }
    void SetBullet(bool flag) { flag ? m_flags |= e_bulletFlag : m_flags &= uint16_t(~e_bulletFlag); }
    const b2Transform& GetTransform() const { return m_xf; }
    b2Vec2 GetPosition() const { return m_xf.p; }
    float GetAngle() const { return m_sweep.a; }
    b2Vec2 GetWorldCenter() const { return m_sweep.c; }
    b2Vec2 GetLinearVelocity() const { return m_linearVelocity; }
    float GetAngularVelocity() const { return m_angularVelocity; }
    float GetMass() const { return m_mass; }
    float GetInertia() const { return m_I + m_mass * b2Dot(m_sweep.localCenter, m_sweep.localCenter); }
    b2Fixture* GetFixtureList() const { return m_fixtureList; }
    b2ContactEdge* GetContactList() const { return m_contactList; }
    b2Body* GetNext() const { return m_next; }
    b2World* GetWorld() const { return m_world; }

    int32_t m_type;
    uint16_t m_flags;
    int32_t m_islandIndex;
    b2Transform m_xf;
    b2Sweep m_sweep;
    b2Vec2 m_linearVelocity;
    float m_angularVelocity;
    b2Vec2 m_force;
    float m_torque;
    b2World* m_world;
    b2Body* m_prev;
    b2Body* m_next;
    b2Fixture* m_fixtureList;
    int32_t m_fixtureCount;
    b2JointEdge* m_jointList;
    b2ContactEdge* m_contactList;
    float m_mass, m_invMass;
    float m_I, m_invI;
    float m_linearDamping;
    float m_angularDamping;
    float m_gravityScale;
    float m_sleepTime;
    int32_t m_arrayIndex;
    b2BodyOwner* m_userData;

private:
    friend class b2World;
    b2Body(const b2BodyDef* def, b2World* world);
    ~b2Body() = default;
    void DestroyContacts();
    void TouchProxies();
};
