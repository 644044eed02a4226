// Instantiating a 1,000-object game-object hierarchy (each with its Transform) against
// building the same hierarchy from code; both include destroying what they made.
#include <benchmark/benchmark.h>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/ObjectInstantiation.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr int kObjectCount = 1000;
constexpr int kFanOut = 10;

void EnsureObjectModel()
{
    if (!ObjectRegistryExists())
    {
        InitializeObjectModel();
        AssignTypeIndices();
    }
    Transform::InstallGameObjectHierarchy();
}

// Node i hangs under node (i - 1) / kFanOut: four levels below the root.
Transform* BuildTree()
{
    std::vector<Transform*> nodes;
    nodes.reserve(kObjectCount);
    for (int i = 0; i < kObjectCount; ++i)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        go->SetName("Node");
        Transform* t = CreateObjectFromCode<Transform>();
        go->AddComponentInternal(t);
        if (i > 0)
            t->SetParent(nodes[(i - 1) / kFanOut], 0);
        t->SetLocalPosition(Vector3f(float(i), 0, 0));
        nodes.push_back(t);
    }
    nodes[0]->GetGameObject().Activate();
    return nodes[0];
}

void Collect(Transform& t, std::vector<GameObject*>& out)
{
    out.push_back(t.GetGameObjectPtr());
    for (size_t i = 0; i < t.GetChildrenCount(); ++i)
        Collect(*t.GetChild(int(i)), out);
}

void DestroyTree(Transform& root)
{
    std::vector<GameObject*> all;
    Collect(root, all);
    std::vector<int32_t> ids;
    for (auto it = all.rbegin(); it != all.rend(); ++it)
    {
        GameObject* go = *it;
        ids.clear();
        for (int c = 0; c < go->GetComponentCount(); ++c)
            ids.push_back(go->GetComponentPtrAtIndex(c)->GetInstanceID());
        for (auto c = ids.rbegin(); c != ids.rend(); ++c)
            if (Object* o = Object::IDToPointer(*c))
                DeleteObjectInternal(o);
        DeleteObjectInternal(go);
    }
}

void BM_InstantiateHierarchy_Vx(benchmark::State& state)
{
    EnsureObjectModel();
    Transform* source = BuildTree();
    for (auto _ : state)
    {
        Object* clone = CloneObject(source->GetGameObject());
        benchmark::DoNotOptimize(clone);
        DestroyTree(*static_cast<Transform*>(static_cast<GameObject*>(clone)->QueryTransform()));
    }
    DestroyTree(*source);
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_InstantiateHierarchy_Vx)->Unit(benchmark::kMicrosecond);

void BM_InstantiateHierarchy_Base(benchmark::State& state)
{
    EnsureObjectModel();
    for (auto _ : state)
    {
        Transform* built = BuildTree();
        benchmark::DoNotOptimize(built);
        DestroyTree(*built);
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_InstantiateHierarchy_Base)->Unit(benchmark::kMicrosecond);
} // namespace
