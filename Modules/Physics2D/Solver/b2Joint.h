#pragma once
// The base of every solver joint: list links, body edges, the three solver passes
// and the reaction queries. Only the revolute and wheel joints are built.
#include <cstdint>
#include "Modules/Physics2D/Solver/b2TimeStep.h"

class b2Body;
class b2Joint;
class b2BlockAllocator;

struct b2JointEdge
{
    b2Body* other;
    b2Joint* joint;
    b2JointEdge* prev;
    b2JointEdge* next;
};

struct b2JointDef
{
    int32_t type = 0;
    void* userData = nullptr;
    b2Body* bodyA = nullptr;
    b2Body* bodyB = nullptr;
    bool collideConnected = false;
};

// Codes of stored definitions; only revolute and wheel make a joint.
enum b2JointType : int32_t
{
    e_unknownJoint = 0,
    e_revoluteJoint = 1,
    e_prismaticJoint = 2,
    e_distanceJoint = 3,
    e_pulleyJoint = 4,
    e_mouseJoint = 5,
    e_wheelJoint = 7,
    e_weldJoint = 8,
    e_frictionJoint = 9,
    e_ropeJoint = 10,
    e_motorJoint = 11,
};

constexpr float b2_angularSlop = 0.03490659f;

// A wheel joint: body B slides along an axis fixed in body A, with a spring and a motor.
struct b2WheelJointDef : b2JointDef
{
    b2WheelJointDef() { type = e_wheelJoint; }
    // Anchors from one world point in each body's frame; the axis in body A's frame.
    void Initialize(b2Body* bA, b2Body* bB, b2Vec2 anchor, b2Vec2 axis);
    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAxisA = b2Vec2(1.0f, 0.0f);
    bool enableMotor = false;
    float maxMotorTorque = 0.0f;
    float motorSpeed = 0.0f;
    float frequencyHz = 2.0f;
    float dampingRatio = 0.7f;
};

class b2Joint
{
public:
    // A joint of the definition's type in the allocator, or null for a type not built here.
    static b2Joint* Create(const b2JointDef* def, b2BlockAllocator* allocator);
    static void Destroy(b2Joint* joint, b2BlockAllocator* allocator);

    virtual b2Vec2 GetAnchorA() const = 0;
    virtual b2Vec2 GetAnchorB() const = 0;
    virtual b2Vec2 GetReactionForce(float inv_dt) const = 0;
    virtual float GetReactionTorque(float inv_dt) const = 0;
    virtual void ShiftOrigin(const b2Vec2&) {}
    virtual ~b2Joint() {}
    virtual void InitVelocityConstraints(const b2SolverData& data) = 0;
    virtual void SolveVelocityConstraints(const b2SolverData& data) = 0;
    virtual bool SolvePositionConstraints(const b2SolverData& data) = 0;
    // Size of the concrete record, for returning it to the block allocator.
    virtual int32_t GetBlockSize() const = 0;

    b2Body* GetBodyA() const { return m_bodyA; }
    b2Body* GetBodyB() const { return m_bodyB; }
    bool GetCollideConnected() const { return m_collideConnected; }

    int32_t m_type = 0;
    b2Joint* m_prev = nullptr;
    b2Joint* m_next = nullptr;
    b2JointEdge m_edgeA = {};
    b2JointEdge m_edgeB = {};
    b2Body* m_bodyA = nullptr;
    b2Body* m_bodyB = nullptr;
    int32_t m_indexA = -1;
    int32_t m_indexB = -1;
    bool m_islandFlag = false;
    bool m_collideConnected = false;
    void* m_userData = nullptr;

protected:
    // The two bodies' entries of the island arrays, read and written back by each pass.
    struct BodyVelocities
    {
        b2Vec2 vA;
        float wA;
        b2Vec2 vB;
        float wB;
    };
    struct BodyPositions
    {
        b2Vec2 cA;
        float aA;
        b2Vec2 cB;
        float aB;
    };
    BodyVelocities LoadVelocities(const b2SolverData& data) const
    {
        return {data.velocities[m_indexA].v, data.velocities[m_indexA].w, data.velocities[m_indexB].v, data.velocities[m_indexB].w};
    }
    void StoreVelocities(const b2SolverData& data, const BodyVelocities& v) const
    {
        data.velocities[m_indexA] = {v.vA, v.wA};
        data.velocities[m_indexB] = {v.vB, v.wB};
    }
    BodyPositions LoadPositions(const b2SolverData& data) const
    {
        return {data.positions[m_indexA].c, data.positions[m_indexA].a, data.positions[m_indexB].c, data.positions[m_indexB].a};
    }
    void StorePositions(const b2SolverData& data, const BodyPositions& p) const
    {
        data.positions[m_indexA] = {p.cA, p.aA};
        data.positions[m_indexB] = {p.cB, p.aB};
    }
    // Takes the bodies' mass properties for this solve.
    void CacheBodies();

    b2Vec2 m_localCenterA = b2Vec2(0.0f, 0.0f), m_localCenterB = b2Vec2(0.0f, 0.0f);
    float m_invMassA = 0.0f, m_invMassB = 0.0f;
    float m_invIA = 0.0f, m_invIB = 0.0f;

    explicit b2Joint(const b2JointDef* def)
        : m_type(def->type), m_bodyA(def->bodyA), m_bodyB(def->bodyB), m_collideConnected(def->collideConnected), m_userData(def->userData)
    {
    }
};

// What the world builds its joints with; b2Joint::Create unless a test swaps it.
using b2JointFactory = b2Joint* (*)(const b2JointDef* def, b2BlockAllocator* allocator);
extern b2JointFactory g_b2JointFactory;
