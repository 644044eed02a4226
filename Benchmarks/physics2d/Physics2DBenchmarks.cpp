// The 2D solver against the reference 2D engine on one falling-boxes scene.
#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <vector>
#include "Modules/Physics2D/Solver/b2World.h"

namespace
{
constexpr int kBoxes = 300;
constexpr int kColumns = 20;
constexpr int kSteps = 600;
constexpr float kHalf = 8.0f;
constexpr float kGravity = -100.0f;
constexpr float kFriction = 0.6f;

// The reference engine announces itself on stdout at its first space; get that
// out of the way before the benchmark writes its report there.
const bool s_baseAnnounced = [] {
    std::fflush(stdout);
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    if (saved >= 0 && null >= 0)
        dup2(null, 1);
    cpSpaceFree(cpSpaceNew());
    std::fflush(stdout);
    if (saved >= 0)
    {
        dup2(saved, 1);
        close(saved);
    }
    if (null >= 0)
        close(null);
    return true;
}();

float BoxX(int i) { return (float(i % kColumns) - kColumns * 0.5f) * 17.0f; }
float BoxY(int i) { return 20.0f + float(i / kColumns) * 17.0f; }

void BM_FallingBoxes_Vx(benchmark::State& state)
{
    int restingAwake = 0;
    for (auto _ : state)
    {
        b2World world(b2Vec2(0.0f, kGravity));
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
        for (int s = 0; s < kSteps; ++s)
            world.Step(1.0f / 60.0f, 8, 3);
        restingAwake = 0;
        for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
            restingAwake += b->IsAwake() ? 1 : 0;
        benchmark::DoNotOptimize(world.GetBodyList()->GetPosition());
    }
    state.counters["steps_per_s"] = benchmark::Counter(double(kSteps) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["awake_at_end"] = restingAwake;
}

void BM_FallingBoxes_Base(benchmark::State& state)
{
    for (auto _ : state)
    {
        cpSpace* space = cpSpaceNew();
        cpSpaceSetGravity(space, cpv(0.0, kGravity));
        cpShape* groundShape = cpSegmentShapeNew(cpSpaceGetStaticBody(space), cpv(-400.0, -5.0), cpv(400.0, -5.0), 5.0);
        cpShapeSetFriction(groundShape, kFriction);
        cpSpaceAddShape(space, groundShape);

        std::vector<cpBody*> bodies;
        std::vector<cpShape*> shapes{groundShape};
        const cpFloat side = 2.0 * kHalf;
        const cpFloat mass = side * side;
        for (int i = 0; i < kBoxes; ++i)
        {
            cpBody* body = cpSpaceAddBody(space, cpBodyNew(mass, cpMomentForBox(mass, side, side)));
            cpBodySetPosition(body, cpv(BoxX(i), BoxY(i)));
            cpShape* shape = cpSpaceAddShape(space, cpBoxShapeNew(body, side, side, 0.0));
            cpShapeSetFriction(shape, kFriction);
            bodies.push_back(body);
            shapes.push_back(shape);
        }
        for (int s = 0; s < kSteps; ++s)
            cpSpaceStep(space, 1.0 / 60.0);
        benchmark::DoNotOptimize(space);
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
        cpSpaceFree(space);
    }
    state.counters["steps_per_s"] = benchmark::Counter(double(kSteps) * double(state.iterations()), benchmark::Counter::kIsRate);
}
}

BENCHMARK(BM_FallingBoxes_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FallingBoxes_Base)->Unit(benchmark::kMillisecond);
