// Transform trees in flat blocks against pointer-linked nodes: moving a tenth of 100k
// transforms in 1k trees and reading every world matrix back, and finding the
// transforms that changed in a frame.
#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <vector>
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
constexpr int kTrees = 1000;
constexpr int kPerTree = 100;
constexpr int kMaxDepth = 8;

// Parent of each node in depth-first order: always a node on the path to the previous one.
std::vector<int> MakeTreeShape(std::mt19937& rng)
{
    std::vector<int> parent(kPerTree, -1), path{0};
    for (int k = 1; k < kPerTree; ++k)
    {
        int d = std::uniform_int_distribution<int>(0, int(path.size()) - 1)(rng);
        parent[k] = path[d];
        path.resize(d + 1);
        if (path.size() < size_t(kMaxDepth))
            path.push_back(k);
    }
    return parent;
}

Vector3f RandomVector(std::mt19937& rng, float lo, float hi)
{
    std::uniform_real_distribution<float> u(lo, hi);
    return Vector3f(u(rng), u(rng), u(rng));
}
Quaternionf RandomRotation(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    return NormalizeRotationForStorage(Quaternionf(u(rng), u(rng), u(rng), u(rng)));
}

struct BlockForest
{
    std::vector<TransformHierarchy*> blocks;
    std::vector<TransformAccess> moved;
    std::vector<Vector3f> positions;
    int32_t system = -1;

    BlockForest()
    {
        std::mt19937 rng(1234);
        TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
        system = dispatch.RegisterSystem("bench", kTransformChangePosition);
        for (int t = 0; t < kTrees; ++t)
        {
            std::vector<int> parent = MakeTreeShape(rng);
            TransformHierarchy* h = AllocateTransformHierarchy(kPerTree, kMemTransform);
            dispatch.RefreshKindMasks(*h);
            h->firstFreeIndex = -1;
            for (int k = 0; k < kPerTree; ++k)
            {
                h->parentIndices[k] = parent[k];
                h->deepChildCount[k] = 1;
                h->localTransforms[k].SetPosition(RandomVector(rng, -5, 5));
                h->localTransforms[k].SetRotation(RandomRotation(rng));
                h->localTransforms[k].SetScale(RandomVector(rng, 0.5f, 2));
                h->systemInterested[k] = uint64_t(1) << system;
            }
            for (int k = kPerTree - 1; k > 0; --k)
                h->deepChildCount[parent[k]] += h->deepChildCount[k];
            h->combinedSystemInterested = uint64_t(1) << system;
            blocks.push_back(h);
        }
        for (int i = 0; i < kTrees * kPerTree / 10; ++i)
        {
            moved.push_back(TransformAccess{blocks[rng() % kTrees], int32_t(rng() % kPerTree)});
            positions.push_back(RandomVector(rng, -5, 5));
        }
    }
    ~BlockForest()
    {
        for (TransformHierarchy* h : blocks)
            FreeTransformHierarchy(h);
        GetTransformChangeDispatch().UnregisterSystem(system);
    }

    void Move(int frame)
    {
        TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
        float shift = float(frame & 1);
        for (size_t i = 0; i < moved.size(); ++i)
        {
            TransformHierarchy& h = *moved[i].hierarchy;
            int32_t k = moved[i].index;
            h.localTransforms[k].SetPosition(positions[i] + Vector3f(shift, 0, 0));
            MarkTransformChanged(h, k, h.localChangeSystems | h.positionSystems, h.positionSystems);
            dispatch.QueueHierarchy(&h);
        }
    }
};

struct Node
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
    Node* parent = nullptr;
    std::vector<Node*> children;
    bool dirty = false;
};

Matrix4x4f WorldMatrix(const Node& n)
{
    Matrix4x4f local;
    local.MakeTranslationRotationScale(n.position, n.rotation, n.scale);
    if (n.parent == nullptr)
        return local;
    Matrix4x4f world;
    MultiplyAffine3x4(WorldMatrix(*n.parent), local, world);
    return world;
}

void MarkDirty(Node& n)
{
    n.dirty = true;
    for (Node* c : n.children)
        MarkDirty(*c);
}

struct NodeForest
{
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<Node*> moved;
    std::vector<Vector3f> positions;

    NodeForest()
    {
        std::mt19937 rng(1234);
        for (int t = 0; t < kTrees; ++t)
        {
            std::vector<int> parent = MakeTreeShape(rng);
            size_t base = nodes.size();
            for (int k = 0; k < kPerTree; ++k)
            {
                auto n = std::make_unique<Node>();
                n->position = RandomVector(rng, -5, 5);
                n->rotation = RandomRotation(rng);
                n->scale = RandomVector(rng, 0.5f, 2);
                if (parent[k] >= 0)
                {
                    n->parent = nodes[base + parent[k]].get();
                    n->parent->children.push_back(n.get());
                }
                nodes.push_back(std::move(n));
            }
        }
        for (int i = 0; i < kTrees * kPerTree / 10; ++i)
        {
            size_t tree = rng() % kTrees, k = rng() % kPerTree;
            moved.push_back(nodes[tree * kPerTree + k].get());
            positions.push_back(RandomVector(rng, -5, 5));
        }
    }

    void Move(int frame)
    {
        float shift = float(frame & 1);
        for (size_t i = 0; i < moved.size(); ++i)
        {
            moved[i]->position = positions[i] + Vector3f(shift, 0, 0);
            MarkDirty(*moved[i]);
        }
    }
};

void BM_MoveAndReadWorldMatrices_Vx(benchmark::State& state)
{
    BlockForest forest;
    int frame = 0;
    dynamic_array<TransformAccess> changed;
    for (auto _ : state)
    {
        forest.Move(frame++);
        float sum = 0;
        Matrix4x4f m;
        for (TransformHierarchy* h : forest.blocks)
            for (int k = 0; k < kPerTree; ++k)
            {
                GetLocalToWorldMatrix(*h, k, m);
                sum += m.m_Data[12];
            }
        benchmark::DoNotOptimize(sum);
        GetTransformChangeDispatch().GetAndClearChangedTransforms(forest.system, changed);
    }
}

void BM_MoveAndReadWorldMatrices_Base(benchmark::State& state)
{
    NodeForest forest;
    int frame = 0;
    for (auto _ : state)
    {
        forest.Move(frame++);
        float sum = 0;
        for (const auto& n : forest.nodes)
        {
            sum += WorldMatrix(*n).m_Data[12];
            n->dirty = false;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_CollectChangedTransforms_Vx(benchmark::State& state)
{
    BlockForest forest;
    int frame = 0;
    dynamic_array<TransformAccess> changed;
    size_t total = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        forest.Move(frame++);
        state.ResumeTiming();
        total += GetTransformChangeDispatch().GetAndClearChangedTransforms(forest.system, changed);
    }
    state.counters["changed"] = double(total) / double(state.iterations());
}

void BM_CollectChangedTransforms_Base(benchmark::State& state)
{
    NodeForest forest;
    int frame = 0;
    std::vector<Node*> changed;
    size_t total = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        forest.Move(frame++);
        state.ResumeTiming();
        changed.clear();
        for (const auto& n : forest.nodes)
            if (n->dirty)
            {
                n->dirty = false;
                changed.push_back(n.get());
            }
        total += changed.size();
    }
    state.counters["changed"] = double(total) / double(state.iterations());
}
}

BENCHMARK(BM_MoveAndReadWorldMatrices_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveAndReadWorldMatrices_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectChangedTransforms_Vx)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollectChangedTransforms_Base)->Unit(benchmark::kMicrosecond);
