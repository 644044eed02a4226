#pragma once
// Per-step records shared by the island, the contact solver and the joints.
#include <cstdint>
#include "Modules/Physics2D/Solver/b2Math.h"

struct b2TimeStep
{
    float dt;
    float inv_dt;
    float dtRatio;
    int32_t velocityIterations;
    int32_t positionIterations;
    bool warmStarting;
};

struct b2Position
{
    b2Vec2 c;
    float a;
};

struct b2Velocity
{
    b2Vec2 v;
    float w;
};

struct b2SolverData
{
    b2TimeStep step;
    b2Position* positions;
    b2Velocity* velocities;
};
