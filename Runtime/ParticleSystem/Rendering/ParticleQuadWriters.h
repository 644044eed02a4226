#pragma once
// The eighteen quad writers: four vertices per particle, camera-facing, stretched along the
// velocity or lying flat, written straight into a geometry job's vertex range in groups of four.
#include <cstdint>
#include "Runtime/ParticleSystem/Rendering/ParticleRenderData.h"

class ParticleBuffer;

enum class ParticleQuadFrame
{
    View,
    Facing,
    Velocity,
    Stretched,
    Horizontal,
    Vertical
};

typedef void ParticleQuadWriter(uint8_t*& out, const ParticleRenderData& frame, const ParticleRendererSettings& settings,
                                const ParticleSheetSettings& sheet, const ParticleBuffer& particles, const ParticleRenderScratch& scratch);

// Writes (count rounded up to 4) x 4 vertices and advances `out` past them.
template <ParticleQuadFrame kFrame, bool kRotation3D, bool kFull>
void WriteParticleQuads(uint8_t*& out, const ParticleRenderData& frame, const ParticleRendererSettings& settings, const ParticleSheetSettings& sheet,
                        const ParticleBuffer& particles, const ParticleRenderScratch& scratch);

// The writer for a quad render mode (0-3) and alignment; null for other modes. Facing counts as
// view in shadow-caster passes; three angles only where a billboard turns about them.
ParticleQuadWriter* ChooseParticleQuadWriter(uint16_t renderMode, int32_t alignment, bool shadowCaster, bool rotation3D, bool full);

// The camera's roll about its forward axis, from the shortest turn of +z onto it.
float ComputeCameraRoll(const Quaternionf& rotation);
Vector3f RotateByQuaternion(const Quaternionf& q, const Vector3f& v);
