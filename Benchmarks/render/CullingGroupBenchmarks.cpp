// Classifying 100k culling-group spheres against 6 planes and into four distance bands: our
// classification single-threaded and through the culling-group jobs on N workers, each against a
// plain single-threaded loop that tests every sphere plane by plane and counts its band.
#include <benchmark/benchmark.h>
#include <random>
#include <vector>
#include "Runtime/Camera/CullingGroups/CullingGroup.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
constexpr int32_t kSphereCount = 100000;
constexpr int32_t kCameraID = 1;

void DropEvents(CullingGroup&, const CullingGroupEvent*, int32_t) {}

struct SphereScene
{
    SphereScene() : spheres(kSphereCount), states(kSphereCount)
    {
        // The jobs' temporary memory as the player sets it up, not the bare system heap.
        GetMemoryManager().InitializeMainThread();
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (Vector4f& s : spheres)
            s = Vector4f(unit(random) * 100, unit(random) * 100, unit(random) * 100, 0.5f + 0.5f * (unit(random) + 1.0f));
        const Plane planes[6] = {Plane(Vector3f(1, 0, 0), 45), Plane(Vector3f(-1, 0, 0), 45), Plane(Vector3f(0, 1, 0), 45),
                                 Plane(Vector3f(0, -1, 0), 45), Plane(Vector3f(0, 0, 1), 45), Plane(Vector3f(0, 0, -1), 45)};
        parameters.SetPlanes(LODParameters(), ~0u, 1, planes, 6);
        const float distances[] = {20, 50, 90};
        for (float d : distances)
            thresholds.push_back(Vector4f(d * d, d * d, d * d, d * d));
    }

    // The baseline: each sphere tested against every plane, then its band counted.
    void PlainLoop()
    {
        for (int32_t i = 0; i < kSphereCount; ++i)
        {
            const Vector4f& s = spheres[size_t(i)];
            const Vector3f c(s.x, s.y, s.z);
            bool inside = true;
            for (int32_t p = 0; p < parameters.cullingPlaneCount; ++p)
                if (parameters.cullingPlanes[p].GetDistanceToPoint(c) < -s.w)
                {
                    inside = false;
                    break;
                }
            const float v = SqrMagnitude(c) - s.w * s.w;
            uint8_t band = 0;
            for (const Vector4f& t : thresholds)
                band += v > t.x ? 1 : 0;
            states[size_t(i)] = uint8_t(band | (inside ? 0x80 : 0));
        }
    }

    CullingGroupPiece Piece()
    {
        return CullingGroupPiece{spheres.data(), states.data(), kSphereCount, 3, Vector3f(0, 0, 0), thresholds.data(), int32_t(thresholds.size()), false};
    }

    std::vector<Vector4f> spheres;
    std::vector<uint8_t> states;
    std::vector<Vector4f> thresholds;
    SceneCullingParameters parameters;
};

SphereScene& Scene()
{
    static SphereScene scene;
    return scene;
}

void CullingGroupSingleThread_Vx(benchmark::State& state)
{
    SphereScene& s = Scene();
    const CullingGroupPiece piece = s.Piece();
    for (auto _ : state)
    {
        ClassifyCullingGroupPiece(piece, s.parameters);
        benchmark::DoNotOptimize(s.states.data());
    }
    state.SetItemsProcessed(state.iterations() * kSphereCount);
}

void CullingGroupSingleThread_Base(benchmark::State& state)
{
    SphereScene& s = Scene();
    for (auto _ : state)
    {
        s.PlainLoop();
        benchmark::DoNotOptimize(s.states.data());
    }
    state.SetItemsProcessed(state.iterations() * kSphereCount);
}

// The whole per-camera step: work records, pieces on the workers, the wait and the event scan.
void CullingGroupJobs_Vx(benchmark::State& state)
{
    InitializeJobSystem(int(state.range(0)));
    InitializeCullingGroupRegistry();
    ScopedSlotInstall<CullingGroupEventDelivery> drop(gCullingGroupEventDelivery, &DropEvents);
    SphereScene& s = Scene();
    CullingGroup group;
    group.SetBoundingSpheres(s.spheres.data(), kSphereCount);
    const float distances[] = {20, 50, 90};
    group.SetBoundingDistances(distances, 3);
    group.targetCamera = kCameraID;
    group.SetEnabled(true);
    for (auto _ : state)
    {
        ProcessCullingGroups(GetCullingGroupRegistry(), s.parameters, kCameraID, nullptr, JobFence());
        benchmark::DoNotOptimize(group.currentStates.data());
    }
    state.SetItemsProcessed(state.iterations() * kSphereCount);
    group.SetEnabled(false);
    CleanupCullingGroupRegistry();
    StopJobQueues();
    CleanupJobSystem();
}

// The same plain loop, paired with each worker count.
void CullingGroupJobs_Base(benchmark::State& state) { CullingGroupSingleThread_Base(state); }
} // namespace

BENCHMARK(CullingGroupSingleThread_Vx);
BENCHMARK(CullingGroupSingleThread_Base);
BENCHMARK(CullingGroupJobs_Vx)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK(CullingGroupJobs_Base)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
