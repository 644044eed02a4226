#pragma once
// The per-range loops that push particles with one force source: a force field of each shape
// and the two kinds of wind. They write only the velocities of [first, end).
#include <cstddef>
#include "Runtime/ParticleSystem/ForceFieldParameters.h"

class ParticleBuffer;

// toField maps simulation-space points into the field; the first three columns of fromField
// map field vectors back. Columns of three floats.
struct ForceFieldSpace
{
    float toField[4][3];
    float fromField[4][3];
};

template <ForceFieldShape Shape>
void ApplyForceField(ParticleBuffer& particles, size_t first, size_t end, const ForceFieldSpace& space, const ForceFieldParameters& field,
                     const float deltaTimes[4], const float multiplier[4]);
// The shape's instance; shapes above the box do nothing.
void ApplyForceFieldOfShape(int32_t shape, ParticleBuffer& particles, size_t first, size_t end, const ForceFieldSpace& space,
                            const ForceFieldParameters& field, const float deltaTimes[4], const float multiplier[4]);

// velocity += axis x s.
void ApplyDirectionalWind(ParticleBuffer& particles, size_t first, size_t end, const float axis[3], const float s[4]);
// A push away from the centre that fades to nothing at the radius.
void ApplySphericalWind(ParticleBuffer& particles, size_t first, size_t end, const float centre[3], const float s[4], float radius);
