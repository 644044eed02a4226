// 10,000 mesh renderers, a tenth of their transforms moved each frame: the renderer update
// table brings the moved ones up to date (world matrix, previous matrix, world bounds into the
// renderer scene), against recomputing every renderer's world matrix and bounds each frame.
#include <benchmark/benchmark.h>
#include <random>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
constexpr int kRenderers = 10000;
constexpr int kMovedPerFrame = kRenderers / 10;

struct RendererField
{
    std::vector<MeshRenderer*> renderers;
    std::vector<Transform*> transforms;
    std::mt19937 rng{7};
    int next = 0;

    RendererField()
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
        Transform::InstallGameObjectHierarchy();
        CreateRendererScene();
        Mesh* mesh = CreateObjectFromCode<Mesh>(kInitAfterLoadInstantiate);
        const Vector3f corners[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 1)};
        mesh->SetVertices(corners, 3);
        const uint32_t indices[3] = {0, 1, 2};
        mesh->SetIndices(indices, 3, 0, 0);
        std::uniform_real_distribution<float> u(-50.0f, 50.0f);
        for (int i = 0; i < kRenderers; ++i)
        {
            GameObject* go = CreateObjectFromCode<GameObject>();
            Transform* t = CreateObjectFromCode<Transform>();
            go->AddComponentInternal(t);
            t->SetLocalPosition(Vector3f(u(rng), u(rng), u(rng)));
            go->Activate();
            MeshRenderer* r = CreateObjectFromCode<MeshRenderer>();
            go->AddComponentInternal(r);
            MeshFilter* f = CreateObjectFromCode<MeshFilter>();
            go->AddComponentInternal(f);
            f->SetMesh(mesh->GetInstanceID());
            renderers.push_back(r);
            transforms.push_back(t);
        }
        GetRendererScene().UpdateAllRenderers();
    }

    // The same tenth of the transforms moves in both arms, outside the timed part.
    void MoveATenth()
    {
        for (int i = 0; i < kMovedPerFrame; ++i)
        {
            Transform* t = transforms[size_t(next)];
            next = (next + 7919) % kRenderers;
            t->SetLocalPosition(t->GetLocalPosition() + Vector3f(0.01f, 0, 0));
        }
    }
};

RendererField& Field()
{
    static RendererField field;
    return field;
}

void BM_RendererUpdateTable(benchmark::State& state)
{
    RendererField& field = Field();
    RendererScene& scene = GetRendererScene();
    for (auto _ : state)
    {
        state.PauseTiming();
        field.MoveATenth();
        GetRendererUpdateTable().AdvanceRenderFrame(); // a frame with cameras: previous matrices move on
        state.ResumeTiming();
        scene.UpdateAllRenderers();
        benchmark::DoNotOptimize(scene.GetBounds()[0]);
    }
}

// The baseline: every renderer's world matrix and bounds from its transform, every frame. Each
// renderer finds its transform itself, as the update finds the renderer of a changed slot.
void BM_RecomputeEveryRendererBounds(benchmark::State& state)
{
    RendererField& field = Field();
    AABB* bounds = GetRendererScene().GetWritableBounds();
    for (auto _ : state)
    {
        state.PauseTiming();
        field.MoveATenth();
        state.ResumeTiming();
        for (size_t i = 0; i < field.renderers.size(); ++i)
        {
            MeshRenderer& r = *field.renderers[i];
            TransformInfo& info = r.GetWritableTransformInfo();
            const TransformAccess access = r.GetTransformAccessUnsynced();
            info.prevWorldMatrix = info.worldMatrix;
            GetLocalToWorldMatrix(*access.hierarchy, access.index, info.worldMatrix);
            info.transformType = CalculateTransformType(*access.hierarchy, access.index);
            TransformAABB(info.localAABB, info.worldMatrix, info.worldAABB);
            bounds[r.GetSceneHandle()] = info.worldAABB;
        }
        benchmark::DoNotOptimize(bounds[0]);
    }
}
} // namespace

// The baseline leaves the change bits set; the table's first frame collects them all once.
BENCHMARK(BM_RecomputeEveryRendererBounds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RendererUpdateTable)->Unit(benchmark::kMicrosecond);
