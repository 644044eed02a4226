#pragma once
// One pass's particle geometry: per visible renderer a job record with the render data of the
// pass and a copy of the renderer's settings, byte ranges of the pass's shared vertex and index
// buffers reserved by running totals, and the jobs that write them on worker threads.
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/ParticleSystem/Rendering/ParticleRenderData.h"

class ParticleBuffer;
class ParticleSystem;
class ParticleSystemRenderer;
struct RendererViewContext;

// The values of a pass the geometry uses; for a camera pass filled from the camera.
struct ParticleRenderContext
{
    Matrix4x4f worldToCamera;
    Matrix4x4f sortView;
    Quaternionf cameraRotation;
    Vector3f cameraVelocity;
    float viewWidthAtFar;
    float nearClip;
    float farClip;
    bool orthographic;
    bool shadowCaster;
};
void MakeParticleRenderContext(const RendererViewContext& view, ParticleRenderContext& out);

struct alignas(16) ParticleSystemGeometryJob
{
    MemLabelId label;
    ParticleRenderData renderData;
    ParticleMeshList meshList;
    ParticleRendererSettings settings;
    ParticleSheetSettings sheet;
    ParticleBuffer* particles; // one reference held; null for the shared quad index block
    const ParticleSystem* system;

    static void Init(ParticleSystemGeometryJob& job, ParticleSystem* system);
    // Drops the job's reference on the particles; the last holder frees them.
    static void Release(ParticleSystemGeometryJob& job);
};

// Quads are drawn in chunks whose indices fit 16 bits.
inline constexpr uint32_t kMaxParticlesPerDraw = 16384;

void SetupParticleRenderData(ParticleSystemRenderer& renderer, ParticleSystem& system, const ParticleRenderContext& context, ParticleSystemGeometryJob& job,
                             bool shadowCaster);
struct ParticleTrailJobData;
// The trail record of one system and pass; it holds no reference until the caller adds one.
void SetupParticleTrailJob(ParticleTrailJobData& job, ParticleSystem& system, const ParticleSystemRenderer& renderer, const ParticleRenderContext& context,
                           bool shadowCaster);
// Drops the record's reference on the particles; the last holder frees them.
void ReleaseTrailJob(ParticleTrailJobData& job);
// Runs the basis and the writer of one job into `out` (and, for mesh particles, `indexOut`).
void WriteParticleGeometry(ParticleSystemGeometryJob& job, uint8_t* out, uint8_t* indexOut);
// The 16-bit indices of `quads` quads, six per quad.
void WriteQuadIndices(uint16_t* out, uint32_t quads);
