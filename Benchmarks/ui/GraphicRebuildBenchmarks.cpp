// Rebuilding 1,000 raw images in one frame: each marked dirty, then the canvas update builds its
// quad through the shared builder and hands it to its renderer. The baseline fills the same
// 4,000 vertices into a std::vector per image and calls the native mesh and renderer setters.
#include <benchmark/benchmark.h>
#include <vector>
#include "Benchmarks/ui/UIBenchEngine.h"
#include "Host/ManagedRuntime/Handles.h"
#include "Managed/Engine/Canvas/Canvas.h"
#include "Managed/Packages/UI/Core/RawImage.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace
{
namespace ui = VexalEngine::UI;
using VexalEngine::RectTransform;

constexpr int kImages = 1000;

struct Scene
{
    std::vector<ui::RawImage*> images;
};

VexalEngine::GameObject* MakeObject(const char* name)
{
    auto* go = vexrt::New<VexalEngine::GameObject>();
    go->CtorNamed(vexrt::NewStringUTF8(name));
    vexrt::NewHandle(go, vexrt::HandleType::Strong);
    return go;
}

Scene& TheScene()
{
    static Scene scene = [] {
        uibench::StartEngineOnce();
        uibench::StartCanvasModuleOnce();
        Scene made;
        VexalEngine::GameObject* root = MakeObject("Canvas");
        auto* rootRect = root->AddComponent<RectTransform>();
        rootRect->set_sizeDelta({1920, 1080});
        root->AddComponent<VexalEngine::Canvas>();
        // A texture of their own: an image without one draws nothing.
        auto* texture = vexrt::New<VexalEngine::Texture2D>();
        Scripting::ConnectScriptingWrapperToObject(texture, CreateObjectFromCode<Texture2D>());
        vexrt::NewHandle(texture, vexrt::HandleType::Strong);
        for (int i = 0; i < kImages; ++i)
        {
            VexalEngine::GameObject* go = MakeObject("Image");
            auto* rect = go->AddComponent<RectTransform>();
            rect->SetParent(rootRect, false);
            rect->set_sizeDelta({float(20 + i % 7), float(10 + i % 5)});
            go->AddComponent<VexalEngine::CanvasRenderer>();
            made.images.push_back(go->AddComponent<ui::RawImage>());
            made.images.back()->set_texture(texture);
        }
        VexalEngine::Canvas::SendWillRenderCanvases();
        return made;
    }();
    return scene;
}

void BM_ImageRebuild_Vx(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        for (ui::RawImage* image : scene.images)
            image->SetVerticesDirty();
        VexalEngine::Canvas::SendWillRenderCanvases();
    }
    state.SetItemsProcessed(state.iterations() * kImages);
    // The last image's quad, as its renderer was given it.
    auto* vertices = ui::Graphic::get_workerMesh()->get_vertices();
    state.counters["lastVertices"] = double(vertices ? vertices->Length() : 0);
}
BENCHMARK(BM_ImageRebuild_Vx)->Unit(benchmark::kMicrosecond);

// The same quads, built in plain arrays and handed to the engine's mesh and renderers directly.
void BM_ImageRebuild_Base(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::vector<UI::CanvasRenderer*> renderers;
    std::vector<Vector2f> sizes;
    for (ui::RawImage* image : scene.images)
    {
        renderers.push_back(static_cast<UI::CanvasRenderer*>(image->get_canvasRenderer()->m_CachedPtr));
        const VexalEngine::Rect r = image->get_rectTransform()->get_rect();
        sizes.push_back({r.width, r.height});
    }
    Mesh* mesh = CreateObjectFromCode<Mesh>();
    std::vector<Vector3f> positions(4);
    std::vector<ColorRGBA32> colors(4, ColorRGBA32(255, 255, 255, 255));
    std::vector<Vector2f> uvs{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    std::vector<Vector3f> normals(4, Vector3f(0, 0, -1));
    std::vector<Vector4f> tangents(4, Vector4f(1, 0, 0, -1));
    const uint32_t indices[6] = {0, 1, 2, 2, 3, 0};
    for (auto _ : state)
    {
        for (size_t i = 0; i < renderers.size(); ++i)
        {
            const float w = sizes[i].x * 0.5f, h = sizes[i].y * 0.5f;
            positions[0] = {-w, -h, 0};
            positions[1] = {-w, h, 0};
            positions[2] = {w, h, 0};
            positions[3] = {w, -h, 0};
            mesh->Clear(true);
            mesh->SetVertices(positions.data(), 4);
            mesh->SetColors32(colors.data(), 4);
            mesh->SetUVs(0, &uvs[0].x, 2, 4);
            mesh->SetNormals(normals.data(), 4);
            mesh->SetTangents(tangents.data(), 4);
            mesh->SetIndices(indices, 6, 0, 0);
            renderers[i]->SetMesh(mesh);
        }
    }
    state.SetItemsProcessed(state.iterations() * kImages);
    DeleteObjectInternal(mesh);
}
BENCHMARK(BM_ImageRebuild_Base)->Unit(benchmark::kMicrosecond);
} // namespace
