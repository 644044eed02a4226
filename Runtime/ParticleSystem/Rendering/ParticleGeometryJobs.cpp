#include "Runtime/ParticleSystem/Rendering/ParticleGeometryJobs.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/SharedGeometry.h"
#include "Runtime/Graphics/Renderer/LineDrawing.h"
#include "Runtime/Graphics/Renderer/LineGeometry.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/Rendering/ParticleQuadWriters.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSorting.h"
#include "Runtime/ParticleSystem/Rendering/ParticleGeometryBufferPool.h"
#include "Runtime/ParticleSystem/Rendering/ParticleMeshWriters.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/Rendering/ParticleTrailGeometry.h"
#include "Runtime/ParticleSystem/PolynomialCurves.h"
#include "Runtime/Shaders/ShaderLab/ComputeBuffer.h"

namespace
{
uint32_t RoundUp(uint32_t value, uint32_t multiple) { return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple; }

void GeometryJob(void* items, unsigned index)
{
    uint8_t* vertices = nullptr;
    ParticleSystemGeometryJob& job = GetLineJob<ParticleSystemGeometryJob>(items, index, vertices);
    const ForEachGeometryItem& item = static_cast<ForEachGeometryItem*>(items)[index];
    if (vertices != nullptr && job.particles != nullptr)
        WriteParticleGeometry(job, vertices, static_cast<uint8_t*>(item.indexWrite));
    else if (item.indexWrite != nullptr && item.indexCount >= 6)
        WriteQuadIndices(static_cast<uint16_t*>(item.indexWrite), item.indexCount / 6);
    ParticleSystemGeometryJob::Release(job);
}

void TrailJob(void* items, unsigned index)
{
    uint8_t* vertices = nullptr;
    ParticleTrailJobData& job = GetLineJob<ParticleTrailJobData>(items, index, vertices);
    const ForEachGeometryItem& item = static_cast<ForEachGeometryItem*>(items)[index];
    if (vertices != nullptr)
        GenerateTrailGeometry(job, vertices, int32_t(item.vertexCount));
    ReleaseTrailJob(job);
}

// The particle data may change again once these jobs are done, and this frame's transient
// buffers go back only after them.
void AddRenderJobFence(ForEachGeometryItem*, const JobFence& fence)
{
    ParticleSystem::DeferFence(fence);
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->AddPendingJobFence(fence);
}

void FreeJobBatch(void* items) { LineGeometryRun::Free(items); }

// An instanced renderer's job: its own record, the instance records written into the scratch
// block that finishing the job uploads into the renderer's instance buffer.
struct ParticleInstanceJob
{
    void* scratch = nullptr; // first: the job's user data is its address
    ParticleSystemGeometryJob job;
};

void InstanceJob(void* userData)
{
    ParticleInstanceJob* instance = reinterpret_cast<ParticleInstanceJob*>(static_cast<void**>(userData));
    if (instance->scratch != nullptr && instance->job.particles != nullptr)
        WriteParticleGeometry(instance->job, static_cast<uint8_t*>(instance->scratch), nullptr);
    ParticleSystemGeometryJob::Release(instance->job);
    VX_DELETE(instance, kMemParticles);
}

void AddInstanceJobFence(const ScratchJobDesc&, const JobFence& fence) { AddRenderJobFence(nullptr, fence); }

// A pooled buffer that stays mapped when the device can have one, else this frame's.
DynamicBufferRef AcquirePassBuffer(GfxDevice& device, uint32_t target, uint32_t bytes)
{
    DynamicBufferRef chunk = ParticleGeometryBufferPool::Acquire(device, target, bytes);
    return chunk.buffer != nullptr ? chunk : AcquireTransientGeometryBuffer(device, target, bytes);
}

void ScheduleTrailJobs(GfxDevice* device, LineGeometryRun* run, ParticleRenderFrameData** frames, uint32_t bytes)
{
    DynamicBufferRef chunk;
    if (device != nullptr && run->used > 0)
        chunk = AcquirePassBuffer(*device, kGfxBufferTargetVertex, bytes);
    if (run->used == 0 || device == nullptr || chunk.buffer == nullptr)
    {
        for (int32_t t = 0; t < run->used; ++t)
        {
            ReleaseTrailJob(*reinterpret_cast<ParticleTrailJobData*>(run->jobData + run->jobDataSize * size_t(t)));
            frames[t]->trailVertexCount = 0;
            frames[t]->trailVertexBuffer = DynamicBufferRef();
        }
        LineGeometryRun::Free(run->items);
        return;
    }
    const uint32_t fence = AllocateGeometryJobFence();
    for (int32_t t = 0; t < run->used; ++t)
    {
        frames[t]->trailJobFence = fence;
        frames[t]->trailVertexBuffer = chunk;
    }
    const GfxGeometryRange vertices{ResolveSharedBufferRef(chunk), chunk.mapped, 0};
    const int32_t result =
        device->ScheduleGeometryJobsWithCallbacks(int32_t(fence), &TrailJob, &FreeJobBatch, &AddRenderJobFence, run->items, run->used, vertices, GfxGeometryRange{});
    if (result & 1)
        ParticleSystem::SetGeometryFence(device->InsertCPUFence());
}

Matrix4x4f SystemMatrixOf(const ParticleSystem& system)
{
    return system.GetState().moveWithTransform == 1 ? Matrix4x4f::identity : system.GetRuntimeState().localToWorld;
}
} // namespace

void ReleaseTrailJob(ParticleTrailJobData& job)
{
    ParticleSystem::ReleaseParticleData(job.particles);
    job.particles = nullptr;
}

void SetupParticleTrailJob(ParticleTrailJobData& job, ParticleSystem& system, const ParticleSystemRenderer& renderer, const ParticleRenderContext& context,
                           bool shadowCaster)
{
    const ParticleSystemModuleSet& modules = system.GetModules();
    const TrailModule& trail = modules.trail;
    const ParticleSystemRuntimeState& r = system.GetRuntimeState();
    const bool worldSimulation = system.GetState().moveWithTransform == 1;
    job.label = system.GetParticles().label;
    job.particles = &system.GetParticles();
    job.state = &modules;
    job.meshRenderMode = EffectiveRenderMode(renderer.m_RenderMode) == kParticleRenderMesh;
    job.transformScale = r.emitterScale;
    job.headToWorld = trail.worldSpace && trail.mode == 0 && !worldSimulation;
    ParticleRenderData matrices;
    SetParticleRenderMatrices(matrices, context.worldToCamera, context.cameraRotation, SystemMatrixOf(system), r.emitterRotation);
    if (job.headToWorld)
        job.pointToLine = matrices.worldToCamera;
    else
        MultiplyAffine3x4(matrices.worldToCamera, matrices.systemMatrix, job.pointToLine);
    job.lineToWorld = matrices.cameraToWorld;
    for (Matrix4x4f* m : {&job.pointToLine, &job.lineToWorld})
    {
        m->Get(3, 0) = m->Get(3, 1) = m->Get(3, 2) = 0.0f;
        m->Get(3, 3) = 1.0f;
    }
    job.systemToWorld = r.localToWorld;
    job.shadowBias = shadowCaster ? trail.shadowBias : 0.0f;
    job.ribbonWidthFactor = 1.0f;
    if (trail.sizeAffectsWidth)
    {
        const InitialModule& initial = modules.initial;
        const float x = GetValueRange(initial.startSize).maximum;
        if (system.GetParticles().hasSize3D)
        {
            const float y = GetValueRange(initial.startSizeY).maximum, z = GetValueRange(initial.startSizeZ).maximum;
            job.ribbonWidthFactor = job.meshRenderMode ? std::cbrt(x * y * z) : std::sqrt(x * y);
        }
        else
            job.ribbonWidthFactor = x;
    }
}

uint32_t PackParticleTiles(int32_t tilesX, int32_t tilesY)
{
    const uint32_t x = uint32_t(std::clamp(tilesX, 1, int32_t(kParticleFlagTilesXMask)));
    const uint32_t y = uint32_t(std::clamp(tilesY, 1, int32_t(kParticleFlagTilesYMask)));
    return x | y << kParticleFlagTilesYShift;
}

void WriteQuadIndices(uint16_t* out, uint32_t quads)
{
    for (uint32_t q = 0; q < quads; ++q)
    {
        const uint16_t b = uint16_t(4 * q);
        const uint16_t pattern[6] = {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)};
        std::copy(pattern, pattern + 6, out + 6 * q);
    }
}

void MakeParticleRenderContext(const RendererViewContext& view, ParticleRenderContext& out)
{
    out.worldToCamera = view.viewMatrix;
    out.sortView = view.viewMatrix;
    out.cameraRotation = view.viewRotation;
    out.cameraVelocity = Vector3f(0, 0, 0);
    out.nearClip = view.nearClip;
    out.farClip = view.farClip;
    out.orthographic = view.orthographic;
    out.shadowCaster = view.shadowPass;
    // The projection's x scale gives the view's width: 2 / sx for orthographic views, the width
    // at the far plane 2 far / sx for perspective ones.
    Matrix4x4f inverseView, projection;
    if (!InvertMatrixAffine(view.viewMatrix, inverseView))
        inverseView = Matrix4x4f::identity;
    projection = view.cullingMatrix;
    projection.MultiplyInPlace(inverseView);
    const float sx = std::fabs(projection.Get(0, 0));
    out.viewWidthAtFar = sx > 0.0f ? (view.orthographic ? 2.0f / sx : 2.0f * view.farClip / sx) : 0.0f;
}

void ParticleSystemGeometryJob::Init(ParticleSystemGeometryJob& job, ParticleSystem* system)
{
    job.particles = system != nullptr ? &system->GetParticles() : nullptr;
    job.system = system;
    job.label = system != nullptr ? system->GetParticles().label : kMemParticles;
    job.meshList = ParticleMeshList();
}

void ParticleSystemGeometryJob::Release(ParticleSystemGeometryJob& job)
{
    if (job.sheet.frames != nullptr)
        VX_FREE(job.label, job.sheet.frames);
    job.sheet.frames = nullptr;
    ReleaseParticleMeshList(job.meshList);
    if (job.particles == nullptr)
        return;
    ParticleSystem::ReleaseParticleData(job.particles);
    job.particles = nullptr;
    job.system = nullptr;
}

void SetupParticleRenderData(ParticleSystemRenderer& renderer, ParticleSystem& system, const ParticleRenderContext& context, ParticleSystemGeometryJob& job,
                             bool shadowCaster)
{
    // Particles spawned before the renderer turned to meshes have no axes yet.
    if (EffectiveRenderMode(renderer.m_RenderMode) == kParticleRenderMesh)
        system.EnsureRotationAxes();
    UVModule& uv = system.GetModules().uv;
    if (uv.flipU != 0.0f || uv.flipV != 0.0f)
    {
        renderer.m_Flip.x = uv.flipU;
        renderer.m_Flip.y = uv.flipV;
        system.SyncJobs(true);
        uv.flipU = uv.flipV = 0.0f;
    }
    ParticleRendererSettings& settings = job.settings;
    settings.CopyFrom(renderer);
    const ShapeModule& shape = system.GetModules().shape;
    const bool alignToDirection = shape.enabled && shape.alignToDirection;
    if (alignToDirection)
        settings.m_RenderAlignment = kParticleAlignLocal;

    ParticleRenderData& d = job.renderData;
    const ParticleSystemRuntimeState& r = system.GetRuntimeState();
    const Matrix4x4f m = SystemMatrixOf(system);
    Matrix4x4f depth;
    MultiplyAffine3x4(context.sortView, m, depth);
    for (int c = 0; c < 4; ++c)
        d.depthEquation[c] = depth.Get(2, c);
    SetParticleRenderMatrices(d, context.worldToCamera, context.cameraRotation, m, r.emitterRotation);
    d.cameraVelocity = context.cameraVelocity;
    d.scale = r.emitterScale;

    const float s = std::max(d.scale.x, 1e-5f);
    const float a = settings.m_MinParticleSize / s, b = settings.m_MaxParticleSize / s;
    const float k = context.viewWidthAtFar, q = context.farClip;
    d.minSizeSlope = d.maxSizeSlope = d.minSizeOffset = d.maxSizeOffset = 0.0f;
    float& minLimit = context.orthographic ? d.minSizeOffset : d.minSizeSlope;
    float& maxLimit = context.orthographic ? d.maxSizeOffset : d.maxSizeSlope;
    minLimit = context.orthographic ? a * k : a * -k / q;
    maxLimit = context.orthographic ? b * k : b * -k / q;
    if (!std::isfinite(minLimit))
        minLimit = 0.0f;
    if (!std::isfinite(maxLimit))
        maxLimit = -1.0f;
    d.nearClip = context.nearClip;

    ParticleSheetSettings& sheet = job.sheet;
    sheet = ParticleSheetSettings();
    sheet.enabled = uv.enabled;
    sheet.mode = uv.mode;
    const uint32_t tiles = uv.enabled ? PackParticleTiles(uv.tilesX, uv.tilesY) : PackParticleTiles(1, 1);
    sheet.tilesX = int32_t(tiles & kParticleFlagTilesXMask);
    sheet.tilesY = int32_t(tiles >> kParticleFlagTilesYShift);
    sheet.frameCount = uint32_t(sheet.tilesX * sheet.tilesY);
    uv.PrepareSpriteFrames(renderer.GetWritableFrameData().spriteTextureID);
    if (uv.enabled && uv.mode == 1)
    {
        // The job keeps its own frames: a later pass rebuilds the module's while this one draws.
        sheet.frameCount = uint32_t(uv.spriteFrames.size());
        sheet.frames = static_cast<SpriteFrameRecord*>(VX_MALLOC(job.label, sizeof(SpriteFrameRecord) * sheet.frameCount));
        std::copy(uv.spriteFrames.begin(), uv.spriteFrames.end(), sheet.frames);
    }
    d.frameCount = float(sheet.frameCount);

    const uint32_t channelMask = uint32_t(uv.uvChannelMask) & 0x3F;
    uint32_t flags = tiles | channelMask << kParticleFlagUVChannelShift;
    if (channelMask != 0 && uv.enabled && (sheet.tilesX >= 2 || sheet.tilesY >= 2 || uv.mode == 1))
        flags |= kParticleFlagSheetAnimated;
    if (settings.m_Flip.x != 0.0f || settings.m_Flip.y != 0.0f || settings.m_Flip.z != 0.0f)
        flags |= kParticleFlagFlip;
    if (settings.m_ApplyActiveColorSpace && GetActiveColorSpace() == 1)
        flags |= kParticleFlagLinearColors;
    if (shadowCaster)
        flags |= kParticleFlagShadowCaster;
    if (system.GetState().moveWithTransform == 0 && system.GetState().scalingMode == 0)
        flags |= kParticleFlagLocalColumns;
    if (context.orthographic)
        flags |= kParticleFlagOrthographic;
    if (alignToDirection)
        flags |= kParticleFlagAlignToDirection;
    d.flags = flags;
}

void WriteParticleGeometry(ParticleSystemGeometryJob& job, uint8_t* out, uint8_t* indexOut)
{
    const ParticleBuffer& particles = *job.particles;
    const ParticleRendererSettings& settings = job.settings;
    const ParticleSheetSettings& sheet = job.sheet;
    ParticleRenderScratch scratch;
    const bool sheetFrames = sheet.enabled && (sheet.tilesX >= 2 || sheet.tilesY >= 2 || sheet.mode == 1);
    ParticleRenderScratch::Allocate(scratch, uint32_t(particles.GetParticleCount()), sheetFrames, EffectiveSortMode(settings.m_SortMode) != 0);
    PrepareParticleRenderBasis(job.system, scratch, particles, job.renderData, settings);
    if (job.meshList.meshCount >= 1)
    {
        WriteMeshParticles(job.meshList, job.renderData, particles, scratch, settings, sheet, out, indexOut);
        ParticleRenderScratch::Free(scratch);
        return;
    }
    const bool full = Dot(settings.m_Pivot, settings.m_Pivot) > 1e-5f || particles.hasSize3D || (sheet.enabled && sheet.mode == 1);
    ParticleQuadWriter* writer = ChooseParticleQuadWriter(settings.m_RenderMode, settings.m_RenderAlignment,
                                                          (job.renderData.flags & kParticleFlagShadowCaster) != 0, particles.hasRotation3D, full);
    if (writer != nullptr)
        writer(out, job.renderData, settings, sheet, particles, scratch);
    ParticleRenderScratch::Free(scratch);
}

void ParticleSystemRenderer::PrepareGeometryJobs(BaseRenderer* const* renderers, int32_t count, const ParticleRenderContext& context)
{
    LineGeometryRun* run = LineGeometryRun::Create(count + 1, sizeof(ParticleSystemGeometryJob));
    ParticleRenderFrameData** frames = reinterpret_cast<ParticleRenderFrameData**>(run->draws);
    LineGeometryRun* trailRun = LineGeometryRun::Create(std::max(count, 1), sizeof(ParticleTrailJobData));
    ParticleRenderFrameData** trailFrames = reinterpret_cast<ParticleRenderFrameData**>(trailRun->draws);
    uint32_t vertexBytes = 0, indexBytes = 0, largestQuads = 0, trailBytes = 0;
    bool pending = false;
    dynamic_array<ScratchJobDesc> instanceJobs(kMemTempAlloc);
    for (int32_t i = 0; i < count; ++i)
    {
        ParticleSystemRenderer& renderer = static_cast<ParticleSystemRenderer&>(static_cast<Renderer&>(*renderers[i]));
        ParticleSystem* system = renderer.GetParticleSystem();
        uint32_t n = 0;
        if (system != nullptr)
        {
            pending |= system->IsJobScheduled();
            system->SyncJobs(false);
            n = uint32_t(system->GetParticleCount());
        }
        ParticleRenderFrameData& frame = renderer.m_FrameData;
        frame.particleCount = n;
        frame.useInstancing = false;
        if (n > 0 || renderer.m_ActiveStreamsHash == 0)
            renderer.UpdateVertexLayout();
        frame.vertexStride = renderer.m_VertexStride;
        frame.meshCount = 0;
        frame.trailVertexCount = 0;
        const TrailModule* trail = system != nullptr ? &system->GetModules().trail : nullptr;
        renderer.m_TrailLightingKey = trail != nullptr && trail->enabled && trail->generateLightingData ? -1 : 0;
        const uint16_t mode = EffectiveRenderMode(renderer.m_RenderMode);
        // Mesh particles without a usable first mesh draw nothing, trails included.
        const Mesh* firstMesh = renderer.m_CachedMeshes[0];
        if (mode == kParticleRenderMesh && (firstMesh == nullptr || firstMesh->GetVertexCount() == 0))
        {
            frame.totalIndexCount = 0;
            frame.useInstancing = false;
            continue;
        }
        if (n == 0)
            continue;
        if (trail->enabled)
        {
            const uint32_t v = CountTrailVertices(system->GetModules(), system->GetParticles());
            frame.trailVertexCount = v;
            if (v > 0)
            {
                const int32_t t = trailRun->used++;
                ParticleTrailJobData& trailJob = *new (trailRun->jobData + trailRun->jobDataSize * size_t(t)) ParticleTrailJobData();
                SetupParticleTrailJob(trailJob, *system, renderer, context, context.shadowCaster);
                const uint32_t s = trail->generateLightingData ? kLitLineVertexSize : kLineVertexSize;
                frame.trailVertexOffset = RoundUp(trailBytes, s);
                frame.trailLit = trail->generateLightingData;
                ForEachGeometryItem& item = trailRun->items[t];
                item.vertexCount = v;
                item.indexCount = 0;
                item.vertexStride = s;
                item.indexStride = 2;
                trailJob.particles->AddRef();
                trailBytes = frame.trailVertexOffset + v * s;
                trailFrames[t] = &frame;
            }
        }
        if (mode == kParticleRenderNone)
            continue;
        if (mode == kParticleRenderMesh && renderer.IsLayoutInstanced())
        {
            ParticleInstanceJob* instance = VX_NEW(ParticleInstanceJob, kMemParticles);
            ParticleSystemGeometryJob& job = instance->job;
            ParticleSystemGeometryJob::Init(job, system);
            SetupParticleRenderData(renderer, *system, context, job, context.shadowCaster);
            GatherParticleMeshData(renderer, job.meshList, system->GetParticles(), renderer.GetInstanceID(), true);
            renderer.SetupInstanceData(job.meshList, system->GetParticles(), *system, job.renderData, job.settings);
            frame.meshCount = job.meshList.meshCount;
            frame.totalVertexCount = frame.totalIndexCount = 0;
            frame.indexFormat = 0;
            frame.useInstancing = true;
            job.particles->AddRef();
            ScratchJobDesc desc;
            desc.jobIndex = int32_t(AllocateGeometryJobFence());
            desc.scratch = &instance->scratch;
            ComputeBuffer* buffer = renderer.GetInstanceBuffer();
            desc.destination = buffer != nullptr && buffer->GetBufferID() != 0 ? renderer.GetInstanceTarget() : nullptr;
            desc.size = uint32_t(n) * job.meshList.instanceStride;
            frame.instancing.instanceJobFence = uint32_t(desc.jobIndex);
            instanceJobs.push_back(desc);
            continue;
        }
        const int32_t j = run->used++;
        ParticleSystemGeometryJob& job = *new (run->jobData + run->jobDataSize * size_t(j)) ParticleSystemGeometryJob();
        ParticleSystemGeometryJob::Init(job, system);
        SetupParticleRenderData(renderer, *system, context, job, context.shadowCaster);
        const uint32_t stride = std::max<uint32_t>(renderer.m_VertexStride, 1);
        if (mode == kParticleRenderMesh)
        {
            ParticleMeshList& list = job.meshList;
            if (!GatherParticleMeshData(renderer, list, system->GetParticles(), renderer.GetInstanceID()))
            {
                WarningStringObject("Trying to render a mesh with 32 bit indices, but only 16 bit indices are supported on this platform.", renderer.GetInstanceID());
                frame.totalIndexCount = 0;
                job.particles = nullptr; // no reference was taken for it yet
                ParticleSystemGeometryJob::Release(job);
                --run->used;
                continue;
            }
            const uint32_t indexSize = list.indexFormat == 1 ? 4 : 2;
            frame.vertexOffset = RoundUp(vertexBytes, stride);
            frame.indexOffset = RoundUp(indexBytes, indexSize);
            frame.meshCount = list.meshCount;
            frame.totalVertexCount = list.totalVertexCount;
            frame.totalIndexCount = list.totalIndexCount;
            frame.indexFormat = list.indexFormat;
            frame.useInstancing = false;
            ForEachGeometryItem& item = run->items[j];
            item.vertexCount = list.totalVertexCount;
            item.indexCount = list.totalIndexCount;
            item.vertexStride = stride;
            item.indexStride = indexSize;
            job.particles->AddRef();
            vertexBytes = frame.vertexOffset + stride * list.totalVertexCount;
            indexBytes = frame.indexOffset + indexSize * list.totalIndexCount;
            frames[j] = &frame;
            continue;
        }
        const uint32_t quads = (n + 3) & ~3u;
        frame.vertexOffset = RoundUp(vertexBytes, stride);
        frame.indexOffset = 0;
        ForEachGeometryItem& item = run->items[j];
        item.vertexCount = 4 * quads;
        item.indexCount = 0;
        item.vertexStride = stride;
        item.indexStride = 2;
        job.particles->AddRef();
        largestQuads = std::max(largestQuads, quads);
        vertexBytes = frame.vertexOffset + 4 * quads * stride;
        frames[j] = &frame;
    }
    if (largestQuads > 0)
    {
        for (int32_t j = 0; j < run->used; ++j)
            if (frames[j] != nullptr && frames[j]->meshCount == 0)
                frames[j]->indexOffset = indexBytes;
        const int32_t j = run->used++;
        ParticleSystemGeometryJob& job = *new (run->jobData + run->jobDataSize * size_t(j)) ParticleSystemGeometryJob();
        ParticleSystemGeometryJob::Init(job, nullptr);
        frames[j] = nullptr;
        const uint32_t quads = std::min(largestQuads, kMaxParticlesPerDraw);
        ForEachGeometryItem& item = run->items[j];
        item.vertexCount = 0;
        item.indexCount = 6 * quads;
        item.vertexStride = 1;
        item.indexStride = 2;
        indexBytes += 12 * quads;
    }

    GfxDevice* device = GetUncheckedGfxDevice();
    DynamicBufferRef vertexChunk, indexChunk;
    if (device != nullptr && run->used > 0)
    {
        vertexChunk = AcquirePassBuffer(*device, kGfxBufferTargetVertex, vertexBytes);
        indexChunk = AcquirePassBuffer(*device, kGfxBufferTargetIndex, indexBytes);
    }
    if (run->used == 0 || device == nullptr || vertexChunk.buffer == nullptr || indexChunk.buffer == nullptr)
    {
        // No job runs: the records give their references back here and nothing is drawn.
        for (int32_t j = 0; j < run->used; ++j)
        {
            ParticleSystemGeometryJob::Release(*reinterpret_cast<ParticleSystemGeometryJob*>(run->jobData + run->jobDataSize * size_t(j)));
            if (frames[j] != nullptr)
                frames[j]->vertexBuffer = frames[j]->indexBuffer = DynamicBufferRef();
        }
        LineGeometryRun::Free(run->items);
    }
    else
    {
        const uint32_t fence = AllocateGeometryJobFence();
        for (int32_t j = 0; j < run->used; ++j)
            if (frames[j] != nullptr)
            {
                frames[j]->geometryJobFence = fence;
                frames[j]->vertexBuffer = vertexChunk;
                frames[j]->indexBuffer = indexChunk;
            }
        const GfxGeometryRange vertices{ResolveSharedBufferRef(vertexChunk), vertexChunk.mapped, 0};
        const GfxGeometryRange indices{ResolveSharedBufferRef(indexChunk), indexChunk.mapped, 0};
        const int32_t result = device->ScheduleGeometryJobsWithCallbacks(int32_t(fence), &GeometryJob, &FreeJobBatch, &AddRenderJobFence, run->items,
                                                                         run->used, vertices, indices);
        if (result & 1)
            ParticleSystem::SetGeometryFence(device->InsertCPUFence());
    }
    ScheduleTrailJobs(device, trailRun, trailFrames, trailBytes);
    if (!instanceJobs.empty())
    {
        if (device != nullptr)
            device->ScheduleScratchGeometryJobs(&InstanceJob, &AddInstanceJobFence, instanceJobs.data(), int32_t(instanceJobs.size()));
        else
            for (ScratchJobDesc& desc : instanceJobs)
                InstanceJob(desc.scratch);
    }
    if (pending)
        if (RendererUpdateTable* updates = GetRendererUpdateTableIfExists())
            updates->UpdateRendererKind(kRendererParticleSystem, GetRendererScenePtr());
}
