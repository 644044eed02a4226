#pragma once
// The orbital and radial half of velocity over lifetime: one loop per kind of the orbital,
// offset and radial curves (125), each ending its groups with the shared orbit step.
#include <cstddef>
#include "Runtime/Math/Matrix4x4.h"

class VelocityModule;
class ParticleBuffer;

void UpdateOrbital(const VelocityModule& module, ParticleBuffer& particles, size_t first, size_t end, const Matrix4x4f& toWorld, const Matrix4x4f& toLocal,
                   const float dt[4]);

// Sine and cosine of four angles, working in turns.
void FastSinCos4(const float angles[4], float sines[4], float cosines[4]);
