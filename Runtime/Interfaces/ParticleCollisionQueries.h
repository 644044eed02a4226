#pragma once
// The particle system's own records of world collision and triggers: batches of swept
// particles, the filter, the hits it resolves, the groups it tests against trigger colliders.
#include <cstdint>
#include "Runtime/Math/Vector3.h"

// Four particles side by side, lane-major: lane k of a row at [k].
struct ParticleQueryBlock
{
    int32_t index[4];
    float start[3][4];
    float end[3][4];
    float radius[4];
};
static_assert(sizeof(ParticleQueryBlock) == 128, "eight rows of four");

struct ParticleCollisionFilter
{
    uint32_t layerMask;
    int32_t maxCollisionShapes;
    float colliderForce;
    uint8_t collidesWithDynamic;
    uint8_t multiplyBySize, multiplyBySpeed, multiplyByAngle;
};
static_assert(sizeof(ParticleCollisionFilter) == 16, "the filter handed over");

// One hit: fifteen 4-byte words.
struct ParticleCollisionRecord
{
    uint32_t index;
    Vector3f start;
    Vector3f motion; // planes: the velocity; world: the sweep's unit direction; cache: the step
    Vector3f normal;
    Vector3f contact; // the particle's centre when its sphere touches the surface
    int32_t colliderID;
    int32_t bodyID; // the rigid body's, else the collider's own
};
static_assert(sizeof(ParticleCollisionRecord) == 60, "fifteen words");

// Four particles tested against trigger colliders; the query sets bit 0 of result for each
// particle it counts as inside.
struct TriggerQueryGroup
{
    int32_t index[4];
    float previous[3][4];
    float current[3][4];
    float radius[4];
    uint32_t result[4];
};
