#pragma once
// Shapes and bodies the solver tests build their worlds from.
#include "Modules/Physics2D/Solver/b2World.h"

inline b2PolygonShape TestBox(float hx, float hy, b2Vec2 centre = b2Vec2(0.0f, 0.0f), float radius = b2_polygonRadius)
{
    b2Vec2 points[4] = {centre + b2Vec2(-hx, -hy), centre + b2Vec2(hx, -hy), centre + b2Vec2(hx, hy), centre + b2Vec2(-hx, hy)};
    b2PolygonShape shape;
    shape.Set(points, 4);
    shape.m_radius = radius;
    return shape;
}

struct TestBodyDef
{
    b2BodyType type = b2_dynamicBody;
    bool sensor = false;
    bool bullet = false;
    bool awake = true;
    float restitution = 0.0f;
    b2Vec2 velocity = b2Vec2(0.0f, 0.0f);
};

inline b2Body* AddShapeBody(b2World& world, const b2Shape& shape, b2Vec2 position, const TestBodyDef& wanted = {})
{
    b2BodyDef def;
    def.type = wanted.type;
    def.position = position;
    def.bullet = wanted.bullet;
    def.awake = wanted.awake;
    def.linearVelocity = wanted.velocity;
    b2Body* body = world.CreateBody(&def);
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = 1.0f;
    fd.isSensor = wanted.sensor;
    fd.restitution = wanted.restitution;
    body->CreateFixture(&fd, true);
    return body;
}

// A static slab whose top face lies along y = 0.
inline b2Body* AddGroundSlab(b2World& world)
{
    b2PolygonShape slab = TestBox(5.0f, 0.5f);
    return AddShapeBody(world, slab, b2Vec2(0.0f, -0.5f), {b2_staticBody});
}
