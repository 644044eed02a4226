#pragma once
// The world's view of a joint: list links, body edges and the three solver
// passes. Concrete joints and their factory are installed by the joint module.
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

enum b2JointType : int32_t
{
    e_unknownJoint = 0,
    e_revoluteJoint = 1,
    e_wheelJoint = 2,
};

// A wheel joint: body B slides along an axis fixed in body A, with a spring and a motor.
struct b2WheelJointDef : b2JointDef
{
    b2WheelJointDef() { type = e_wheelJoint; }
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
};

// Builds a joint of the definition's type in the allocator; null until the
// joint module installs itself.
using b2JointFactory = b2Joint* (*)(const b2JointDef* def, b2BlockAllocator* allocator);
extern b2JointFactory g_b2JointFactory;
