// Splitting 10,000 UI vertices into their streams through the managed canvas renderer (wrapper,
// bound internal call, list checks and fills) against a loop copying the same fields into
// reserved vectors.
#include <benchmark/benchmark.h>
#include <cstring>
#include <mutex>
#include <vector>
#include "Managed/Engine/Canvas/Canvas.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/ScriptingManagerStartup.h"
#include "Tests/Fixtures/InternalCallsByPrefix.h"

namespace
{
namespace VE = VexalEngine;
constexpr int kVertices = 10000;

void StartOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        StartObjectModelAsTheEngineDoes();
        ExecuteRuntimeInitializations();
        RegisterInternalCallsStartingWith({"VexalEngine.CanvasRenderer::"});
        StartScriptingManager({"VexalEngine.dll", "VexalEngine.CoreModule.dll", "VexalEngine.UIModule.dll", "VexalEngine.TextRenderingModule.dll"});
    });
}

VE::UIVertex Vertex(int i)
{
    VE::UIVertex v = VE::UIVertex::simpleVert;
    v.position = {float(i), float(i % 7), 0};
    v.color = {uint8_t(i), 2, 3, 4};
    v.uv0 = {float(i % 5), 1};
    return v;
}

template <class T>
vexrt::List<T>* Reserved() { return vexrt::List<T>::Create(kVertices); }

void BM_SplitUIVertexStreams_Vx(benchmark::State& state)
{
    StartOnce();
    VE::UIVertexList* verts = Reserved<VE::UIVertex>();
    for (int i = 0; i < kVertices; ++i)
        verts->Add(Vertex(i));
    auto* positions = Reserved<VE::Vector3>();
    auto* colors = Reserved<VE::Color32>();
    VE::Vector2List* uv[4] = {Reserved<VE::Vector2>(), Reserved<VE::Vector2>(), Reserved<VE::Vector2>(), Reserved<VE::Vector2>()};
    auto* normals = Reserved<VE::Vector3>();
    auto* tangents = Reserved<VE::Vector4>();
    auto* indices = Reserved<int32_t>();
    for (auto _ : state)
    {
        VE::CanvasRenderer::SplitUIVertexStreams(verts, positions, colors, uv[0], uv[1], uv[2], uv[3], normals, tangents, indices);
        benchmark::DoNotOptimize(indices->_items);
    }
    if (positions->get_Count() != kVertices || indices->get_Item(kVertices - 1) != kVertices - 1)
        state.SkipWithError("the streams were not filled");
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_SplitUIVertexStreams_Vx)->Unit(benchmark::kMicrosecond);

void BM_SplitUIVertexStreams_Base(benchmark::State& state)
{
    std::vector<VE::UIVertex> verts;
    for (int i = 0; i < kVertices; ++i)
        verts.push_back(Vertex(i));
    std::vector<VE::Vector3> positions, normals;
    std::vector<VE::Color32> colors;
    std::vector<VE::Vector2> uv[4];
    std::vector<VE::Vector4> tangents;
    std::vector<int32_t> indices;
    for (auto* v : {&positions, &normals})
        v->reserve(kVertices);
    for (auto& v : uv)
        v.reserve(kVertices);
    colors.reserve(kVertices);
    tangents.reserve(kVertices);
    indices.reserve(kVertices);
    for (auto _ : state)
    {
        positions.clear(), normals.clear(), colors.clear(), tangents.clear(), indices.clear();
        for (auto& v : uv)
            v.clear();
        for (int i = 0; i < kVertices; ++i)
        {
            const VE::UIVertex& v = verts[size_t(i)];
            positions.push_back(v.position);
            colors.push_back(v.color);
            uv[0].push_back(v.uv0);
            uv[1].push_back(v.uv1);
            uv[2].push_back(v.uv2);
            uv[3].push_back(v.uv3);
            normals.push_back(v.normal);
            tangents.push_back(v.tangent);
            indices.push_back(i);
        }
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_SplitUIVertexStreams_Base)->Unit(benchmark::kMicrosecond);
} // namespace
