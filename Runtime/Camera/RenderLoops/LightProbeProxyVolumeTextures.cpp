#include "Runtime/Camera/RenderLoops/LightProbeProxyVolumeTextures.h"
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/RenderLoops/LightProbeProxyVolume.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace
{
constexpr uint32_t kHideAndDontSave = 61;
const char* const kSlotNames[2] = {"LPPV_CombinedSHCoefficients", "LPPV_RealtimeSHCoefficients"};

int32_t CreateSHTexture(const char* name, const uint32_t resolution[3])
{
    Texture3D* texture = CreateObjectFromCode<Texture3D>(kInitAfterLoadInstantiate, kMemBaseObject);
    if (texture == nullptr)
        return 0;
    texture->SetHideFlags(kHideAndDontSave);
    texture->SetName(name);
    if (!texture->InitTexture(int32_t(4 * resolution[0]), int32_t(resolution[1]), int32_t(resolution[2]), kTexFormatRGBAFloat, false))
    {
        DeleteObjectInternal(texture);
        return 0;
    }
    GLTextureSettings& settings = texture->GetSettingsForWriting();
    settings.m_FilterMode = kTexFilterBilinear;
    settings.m_Aniso = 0;
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
    return texture->GetInstanceID();
}

bool FitsGrid(const Texture3D* texture, const uint32_t resolution[3])
{
    return texture != nullptr && texture->GetDataWidth() == int32_t(4 * resolution[0]) && texture->GetDataHeight() == int32_t(resolution[1]) &&
           texture->GetDepth() == int32_t(resolution[2]);
}

void RemakePairIfStale(LightProbeProxyVolume& volume, int32_t firstSlot, const char* name)
{
    if (FitsGrid(volume.ResolveSHTexture(firstSlot), volume.resolution) && FitsGrid(volume.ResolveSHTexture(firstSlot + 1), volume.resolution))
        return;
    volume.DestroySHTexturePair(firstSlot);
    for (int32_t slot = firstSlot; slot < firstSlot + 2; ++slot)
        volume.shTextures[slot] = CreateSHTexture(name, volume.resolution);
}

// One probe to sample: its position and the first of its texels (the others follow every
// resolution x texels).
struct ProbeSample
{
    Vector3f position;
    uint32_t firstTexel;
};

struct FillJob
{
    LightProbeContext context;
    int32_t hint;
    float* combined;
    float* realtime; // null without realtime textures
    uint32_t stride; // resolution x: texels between a probe's four texels
    uint32_t count;
    ProbeSample probes[kProxyVolumeProbesPerJob];
};

void WriteCoefficients(float* texels, uint32_t firstTexel, uint32_t stride, const SphericalHarmonicsL2& sh, const Vector4f& occlusion)
{
    for (int channel = 0; channel < 3; ++channel)
    {
        float* t = texels + 4 * (firstTexel + uint32_t(channel) * stride);
        t[0] = sh.Get(channel, 3);
        t[1] = sh.Get(channel, 1);
        t[2] = sh.Get(channel, 2);
        t[3] = sh.Get(channel, 0) - sh.Get(channel, 6);
    }
    float* t = texels + 4 * (firstTexel + 3 * stride);
    t[0] = occlusion.x;
    t[1] = occlusion.y;
    t[2] = occlusion.z;
    t[3] = occlusion.w;
}

void RunFillJob(void* userData, unsigned index)
{
    FillJob& job = static_cast<FillJob*>(userData)[index];
    int32_t hint = job.hint;
    for (uint32_t i = 0; i < job.count; ++i)
    {
        const ProbeSample& probe = job.probes[i];
        LightProbeSamplingCoordinates coordinates;
        if (job.context.FindTetrahedron(probe.position, hint, coordinates))
            hint = coordinates.index;
        const Vector4f occlusion = job.context.GetProbesOcclusion(coordinates);
        SphericalHarmonicsL2 sh;
        job.context.InterpolateProbes(coordinates, kLightProbeSourceBakedAndRealtime, sh);
        WriteCoefficients(job.combined, probe.firstTexel, job.stride, sh, occlusion);
        if (job.realtime != nullptr)
        {
            job.context.InterpolateProbes(coordinates, kLightProbeSourceRealtime, sh);
            WriteCoefficients(job.realtime, probe.firstTexel, job.stride, sh, occlusion);
        }
    }
}
} // namespace

void PrepareProxyVolumeTextures(LightProbeProxyVolume& volume, bool realtimeNeeded)
{
    RemakePairIfStale(volume, kProxyVolumeCombinedSlot, kSlotNames[0]);
    if (realtimeNeeded)
        RemakePairIfStale(volume, kProxyVolumeRealtimeSlot, kSlotNames[1]);
    else
        volume.DestroySHTexturePair(kProxyVolumeRealtimeSlot);
}

void FillProxyVolumeTextures(LightProbeProxyVolume& volume)
{
    volume.currentTexture ^= 1u;
    Texture3D* combinedTexture = volume.GetCurrentCombinedTexture();
    Texture3D* realtimeTexture = volume.GetCurrentRealtimeTexture();
    float* combined = combinedTexture != nullptr ? reinterpret_cast<float*>(combinedTexture->GetPixelData()) : nullptr;
    if (combined == nullptr)
        return;
    float* realtime = realtimeTexture != nullptr ? reinterpret_cast<float*>(realtimeTexture->GetPixelData()) : nullptr;

    LightProbeContext context;
    context.InitFromScene();
    const int32_t hint = FindProxyVolumeTetrahedronHint(volume);

    const uint32_t* resolution = volume.resolution;
    const uint32_t probeCount = resolution[0] * resolution[1] * resolution[2];
    const uint32_t jobCount = (probeCount + kProxyVolumeProbesPerJob - 1) / kProxyVolumeProbesPerJob;
    dynamic_array<FillJob> jobs(kMemTempJobAlloc);
    jobs.resize_uninitialized(jobCount);

    // The box the shaders see (widened unless cell-centred), sampled at cell centres.
    const Vector3f extents = volume.GetSampledExtents();
    const Vector3f minimum = volume.bounds.center - extents;
    const Vector3f size = extents * 2.0f;
    const bool localSpace = volume.IsLocalSpace();
    const Matrix4x4f volumeToWorld = volume.GetVolumeToWorldMatrix();
    const uint32_t rowWidth = 4 * resolution[0];
    uint32_t probe = 0;
    for (uint32_t z = 0; z < resolution[2]; ++z)
        for (uint32_t y = 0; y < resolution[1]; ++y)
            for (uint32_t x = 0; x < resolution[0]; ++x, ++probe)
            {
                FillJob& job = jobs[probe / kProxyVolumeProbesPerJob];
                if (probe % kProxyVolumeProbesPerJob == 0)
                {
                    job.context = context;
                    job.hint = hint;
                    job.combined = combined;
                    job.realtime = realtime;
                    job.stride = resolution[0];
                    job.count = 0;
                }
                const uint32_t cell[3] = {x, y, z};
                Vector3f position;
                for (int axis = 0; axis < 3; ++axis)
                    position[axis] = minimum[axis] + (float(cell[axis]) + 0.5f) / float(resolution[axis]) * size[axis];
                ProbeSample& sample = job.probes[job.count++];
                sample.position = localSpace ? volumeToWorld.MultiplyPoint3(position) : position;
                sample.firstTexel = (z * resolution[1] + y) * rowWidth + x;
            }

    JobFence fence;
    ScheduleJobForEach(fence, &RunFillJob, jobs.data(), jobCount);
    SyncJobFence(fence);
}
