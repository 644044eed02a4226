#include "Modules/Physics2D/Solver/b2Joint.h"
#include <new>
#include "Modules/Physics2D/Solver/b2Allocators.h"
#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2RevoluteJoint.h"
#include "Modules/Physics2D/Solver/b2WheelJoint.h"

b2Joint* b2Joint::Create(const b2JointDef* def, b2BlockAllocator* allocator)
{
    switch (def->type)
    {
        case e_revoluteJoint:
            return new (allocator->Allocate(int32_t(sizeof(b2RevoluteJoint)))) b2RevoluteJoint(static_cast<const b2RevoluteJointDef*>(def));
        case e_wheelJoint:
            return new (allocator->Allocate(int32_t(sizeof(b2WheelJoint)))) b2WheelJoint(static_cast<const b2WheelJointDef*>(def));
        default:
            return nullptr;
    }
}

void b2Joint::Destroy(b2Joint* joint, b2BlockAllocator* allocator)
{
    int32_t size = joint->GetBlockSize();
    joint->~b2Joint();
    allocator->Free(joint, size);
}

void b2Joint::CacheBodies()
{
    m_localCenterA = m_bodyA->m_sweep.localCenter;
    m_localCenterB = m_bodyB->m_sweep.localCenter;
    m_invMassA = m_bodyA->m_invMass;
    m_invMassB = m_bodyB->m_invMass;
    m_invIA = m_bodyA->m_invI;
    m_invIB = m_bodyB->m_invI;
}

void b2WheelJointDef::Initialize(b2Body* bA, b2Body* bB, b2Vec2 anchor, b2Vec2 axis)
{
    bodyA = bA;
    bodyB = bB;
    localAnchorA = b2MulT(bA->GetTransform(), anchor);
    localAnchorB = b2MulT(bB->GetTransform(), anchor);
    localAxisA = b2MulT(bA->GetTransform().q, axis);
}

b2Vec3 b2Mat33::Solve33(const b2Vec3& b) const
{
    float det = b2Dot(ex, b2Cross(ey, ez));
    if (det != 0.0f)
        det = 1.0f / det;
    return b2Vec3(det * b2Dot(b, b2Cross(ey, ez)), det * b2Dot(ex, b2Cross(b, ez)), det * b2Dot(ex, b2Cross(ey, b)));
}

b2Vec2 b2Mat33::Solve22(b2Vec2 b) const
{
    float a11 = ex.x, a12 = ey.x, a21 = ex.y, a22 = ey.y;
    float det = a11 * a22 - a12 * a21;
    if (det != 0.0f)
        det = 1.0f / det;
    return b2Vec2(det * (a22 * b.x - a12 * b.y), det * (a11 * b.y - a21 * b.x));
}
