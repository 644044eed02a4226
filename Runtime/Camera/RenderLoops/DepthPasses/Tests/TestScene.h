#pragma once
// The camera scene of the depth-pass tests: nodes appended one by one with the test's own
// material entries (the queue holds no references to them), each layer its index.
#include <initializer_list>
#include <vector>
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Memory/MemoryMacros.h"

class TestScene
{
public:
    TestScene() : scene(VX_NEW(SharedRendererScene, kMemTempJobAlloc, kMemTempJobAlloc)) { entries.reserve(kMaxEntries); }
    ~TestScene()
    {
        scene->renderNodeQueue.nodes.clear();
        scene->renderNodeQueue.nodeCount = 0;
        scene->Release();
    }
    TestScene(const TestScene&) = delete;
    TestScene& operator=(const TestScene&) = delete;

    // A node at `z` in front of the origin, drawn by `draw`, with one entry per material.
    RenderNode& Add(std::initializer_list<SharedMaterialData*> materials, float z, RenderNodeDrawCallback* draw, int32_t queue = -1)
    {
        RenderNodeQueue& nodes = scene->renderNodeQueue;
        const size_t i = nodes.nodes.size();
        nodes.nodes.resize_initialized(i + 1);
        RenderNode& n = nodes.nodes[i];
        n = RenderNode{};
        n.layer = uint32_t(i);
        n.transform.worldMatrix = Matrix4x4f::identity;
        n.transform.prevWorldMatrix = Matrix4x4f::identity;
        n.transform.worldAABB = AABB(Vector3f(0, 0, z), Vector3f(0.5f, 0.5f, 0.5f));
        n.rendererData.flags = kShadowCastingOn << kRendererCastShadowsShift;
        n.drawCallback = draw;
        n.materials = entries.data() + entries.size();
        for (SharedMaterialData* m : materials)
            entries.push_back(MaterialEntry{m, queue});
        n.materialCount = int32_t(materials.size());
        nodes.nodeCount = int32_t(i + 1);
        return n;
    }

    SharedRendererScene* scene;

private:
    static constexpr size_t kMaxEntries = 64; // entries never move: nodes point into them
    std::vector<MaterialEntry> entries;
};
