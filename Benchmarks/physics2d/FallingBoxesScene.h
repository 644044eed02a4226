#pragma once
// The falling-boxes scene every 2D physics benchmark builds: 300 boxes in 20 columns over a
// wide ground, stepped at 60 Hz.
#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>
#include <vector>
#include "Modules/Physics2D/Solver/b2World.h"

inline constexpr int kBoxes = 300;
inline constexpr int kColumns = 20;
inline constexpr int kSteps = 600;
inline constexpr float kHalf = 8.0f;
inline constexpr float kGravity = -100.0f;
inline constexpr float kFriction = 0.6f;
inline constexpr float kStep = 1.0f / 60.0f;

inline float BoxX(int i) { return (float(i % kColumns) - kColumns * 0.5f) * 17.0f; }
inline float BoxY(int i) { return 20.0f + float(i / kColumns) * 17.0f; }
// Where pile p of n stands: 800 apart, centred on 0.
inline float PileX(int p, int piles) { return 800.0f * (float(p) - 0.5f * float(piles - 1)); }

// The scene in a bare solver world (the ground's top at y = 0).
inline void BuildSolverScene(b2World& world)
{
    b2BodyDef groundDef;
    b2Body* ground = world.CreateBody(&groundDef);
    b2Vec2 groundPoints[4] = {b2Vec2(-400.0f, -10.0f), b2Vec2(400.0f, -10.0f), b2Vec2(400.0f, 0.0f), b2Vec2(-400.0f, 0.0f)};
    b2PolygonShape groundShape;
    groundShape.Set(groundPoints, 4);
    b2FixtureDef groundFixture;
    groundFixture.shape = &groundShape;
    groundFixture.friction = kFriction;
    ground->CreateFixture(&groundFixture, true);

    b2Vec2 boxPoints[4] = {b2Vec2(-kHalf, -kHalf), b2Vec2(kHalf, -kHalf), b2Vec2(kHalf, kHalf), b2Vec2(-kHalf, kHalf)};
    b2PolygonShape box;
    box.Set(boxPoints, 4);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.density = 1.0f;
    fd.friction = kFriction;
    for (int i = 0; i < kBoxes; ++i)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(BoxX(i), BoxY(i));
        world.CreateBody(&def)->CreateFixture(&fd, true);
    }
}

// Builds and steps the scene; answers how many bodies are still awake.
inline int RunSolverScene()
{
    b2World world(b2Vec2(0.0f, kGravity));
    BuildSolverScene(world);
    for (int s = 0; s < kSteps; ++s)
        world.Step(kStep, 8, 3);
    int awake = 0;
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
        awake += b->IsAwake() ? 1 : 0;
    benchmark::DoNotOptimize(world.GetBodyList()->GetPosition());
    return awake;
}

// The scene in the reference engine (its ground segment's top at y = 0), freed with the object.
// More piles stand side by side; a space made elsewhere (the threaded one) is taken over.
struct ChipmunkScene
{
    cpSpace* space;
    std::vector<cpBody*> bodies;
    std::vector<cpShape*> shapes;
    void (*freeSpace)(cpSpace*);

    explicit ChipmunkScene(int piles = 1, cpSpace* made = nullptr, void (*freeMade)(cpSpace*) = nullptr)
        : space(made ? made : cpSpaceNew()), freeSpace(made ? freeMade : &cpSpaceFree)
    {
        cpSpaceSetGravity(space, cpv(0.0, kGravity));
        const cpFloat halfWidth = 400.0 * piles;
        cpShape* groundShape = cpSegmentShapeNew(cpSpaceGetStaticBody(space), cpv(-halfWidth, -5.0), cpv(halfWidth, -5.0), 5.0);
        cpShapeSetFriction(groundShape, kFriction);
        cpSpaceAddShape(space, groundShape);
        shapes.push_back(groundShape);
        const cpFloat side = 2.0 * kHalf;
        const cpFloat mass = side * side;
        for (int i = 0; i < kBoxes * piles; ++i)
        {
            cpBody* body = cpSpaceAddBody(space, cpBodyNew(mass, cpMomentForBox(mass, side, side)));
            cpBodySetPosition(body, cpv(BoxX(i % kBoxes) + PileX(i / kBoxes, piles), BoxY(i % kBoxes)));
            cpShape* shape = cpSpaceAddShape(space, cpBoxShapeNew(body, side, side, 0.0));
            cpShapeSetFriction(shape, kFriction);
            bodies.push_back(body);
            shapes.push_back(shape);
        }
    }
    ~ChipmunkScene()
    {
        // The space does not own what was added to it.
        for (cpShape* shape : shapes)
        {
            cpSpaceRemoveShape(space, shape);
            cpShapeFree(shape);
        }
        for (cpBody* body : bodies)
        {
            cpSpaceRemoveBody(space, body);
            cpBodyFree(body);
        }
        freeSpace(space);
    }
    ChipmunkScene(const ChipmunkScene&) = delete;
    ChipmunkScene& operator=(const ChipmunkScene&) = delete;
};
