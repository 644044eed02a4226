// Shadow-caster culling of 100k scene nodes for a tilted directional light of four cascades:
// the per-light jobs over ranges of the renderer list (filter, caster planes, caster filter,
// compaction) against a plain loop over the same nodes applying the same plane and caster
// tests, with the same planes. The argument is the worker count of the job system.
#include <benchmark/benchmark.h>
#include <random>
#include <vector>
#include "Runtime/Camera/CameraProjection.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/Tests/StandInRenderers.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
constexpr int32_t kNodeCount = 100000;

struct CasterScene
{
    CasterScene() : nodes(kNodeCount), bounds(kNodeCount)
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> spread(-150.0f, 150.0f);
        for (int32_t i = 0; i < kNodeCount; ++i)
        {
            nodes[size_t(i)].renderer = &renderer;
            nodes[size_t(i)].sceneMask = 1;
            nodes[size_t(i)].SetCastShadows(i % 4 == 0 ? kShadowCastingOff : kShadowCastingOn);
            bounds[size_t(i)] = AABB(Vector3f(spread(random), spread(random) * 0.2f, spread(random) + 100.0f), Vector3f(1, 1, 1));
        }
        // A camera at the origin looking down +z, shadows to 100.
        CameraCullingParameters c;
        c.worldToCamera.MakeScale(Vector3f(1, 1, -1));
        c.cameraToWorld = c.worldToCamera;
        c.projection.MakePerspective(60.0f, 1.0f, 0.3f, 1000.0f);
        c.worldToClip = c.projection;
        c.worldToClip.MultiplyInPlace(c.worldToCamera);
        c.cullingMatrix = c.worldToClip;
        FrustumPlanesFromMatrix(c.worldToClip, c.cullingPlanes);
        Matrix4x4f shadow;
        shadow.MakePerspective(60.0f, 1.0f, 0.3f, 100.0f);
        shadow.MultiplyInPlace(c.worldToCamera);
        FrustumPlanesFromMatrix(shadow, c.shadowCullPlanes);
        SetupShadowCullData(c, 0, 0, nullptr, 1, cull, 100.0f);

        light->type = kLightDirectional;
        light->shadows.m_Type = 1;
        const Vector3f z = Normalize(Vector3f(0.3f, -1.0f, 0.6f)), x = Normalize(Cross(Vector3f(0, 1, 0), z)), y = Cross(z, x);
        light->localToWorld.SetAxesAndPosition(Vector3f(0, 0, 0), x, y, z);
        parameters.SetPlanes(LODParameters(), ~0u, ~uint64_t(0), cull.cameraPlanes, 6);
        parameters.renderingPath = 1;
        parameters.renderers[kDynamicRenderers] = RendererCullData{bounds.data(), nodes.data(), kNodeCount};

        const bool skip[6] = {};
        planeCount = CalculateShadowCasterCullPlanes(false, cull.shadowCullPlanes, cull.shadowCullInverseViewProj, cull.position, kLightDirectional, z, planes,
                                                     skip, 1.0f, 1.0f);
    }
    ~CasterScene() { light->Release(); }

    // One cull's results as the camera leaves them for the caster step.
    void Fill(CullResults& results) const
    {
        results.parameters = parameters;
        results.shadowCullData = VX_NEW(ShadowCullData, kMemTempJobAlloc);
        *results.shadowCullData = cull;
        ActiveLight& record = results.activeLights.lights.emplace_back();
        light->AddRef();
        record.lightData = light;
        record.lightType = kLightDirectional;
        record.castsShadows = true;
        results.activeLights.counts[kDirectionalLights] = 1;
    }

    StandInRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    ShadowCullData cull;
    SceneCullingParameters parameters;
    SharedLightData* light = VX_NEW(SharedLightData, kMemTempJobAlloc, kMemTempJobAlloc);
    Plane planes[kMaxShadowCasterPlanes];
    int32_t planeCount = 0;
};

CasterScene& Scene()
{
    static CasterScene* scene = new CasterScene;
    return *scene;
}

void ShadowCasterCulling_Vx(benchmark::State& state)
{
    InitializeJobSystem(int(state.range(0)));
    CasterScene& s = Scene();
    int64_t kept = 0;
    for (auto _ : state)
    {
        // The camera's cull leaves these results; making and freeing them is not the caster step.
        state.PauseTiming();
        CullResults* results = new CullResults;
        s.Fill(*results);
        state.ResumeTiming();
        CullDirectionalShadowCasters(*results);
        ShadowCasterCullResult& r = *results->shadowCasterResults[0];
        SyncJobFence(r.fence);
        kept = r.visibleCasters[kDynamicRenderers].size;
        state.PauseTiming();
        delete results;
        state.ResumeTiming();
    }
    state.counters["casters"] = double(kept);
    state.SetItemsProcessed(state.iterations() * kNodeCount);
    StopJobQueues();
    CleanupJobSystem();
}

// The same tests, node by node on one thread.
void ShadowCasterCulling_Base(benchmark::State& state)
{
    CasterScene& s = Scene();
    SceneCullingParameters p = s.parameters;
    std::copy(s.planes, s.planes + s.planeCount, p.cullingPlanes);
    p.cullingPlaneCount = s.planeCount;
    float distances[kLayerCount] = {};
    ShadowCasterFilter filter;
    filter.cullData = &s.cull;
    filter.layerDistances = distances;
    std::vector<int32_t> out(kNodeCount);
    int64_t kept = 0;
    for (auto _ : state)
    {
        int32_t n = 0;
        for (int32_t i = 0; i < kNodeCount; ++i)
        {
            const SceneNode& node = s.nodes[size_t(i)];
            const AABB& box = s.bounds[size_t(i)];
            if (IsNodeVisibleByFilter(node, p, nullptr) && IntersectAABBFrustum(box, p.cullingPlanes, p.cullingPlaneCount) &&
                IsShadowCasterInRange(filter, node, box))
                out[size_t(n++)] = i;
        }
        kept = n;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["casters"] = double(kept);
    state.SetItemsProcessed(state.iterations() * kNodeCount);
}
} // namespace

BENCHMARK(ShadowCasterCulling_Vx)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ShadowCasterCulling_Base)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();
