// One Update pass over 100k behaviours through the update lists against a plain
// vector of the same behaviours calling the same virtual.
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"

namespace
{
class BenchBehaviour : public Behaviour
{
    VX_DECLARE_OBJECT(BenchBehaviour, Behaviour)
public:
    BenchBehaviour(MemLabelId label, CreationMode mode) : Behaviour(label, mode), node(this) {}
    void Update() override { ++updates; }
    void AddToManager() override {}
    void RemoveFromManager() override {}

    BehaviourListNode node;
    int64_t updates = 0;
};
}
VX_IMPLEMENT_OBJECT_OWN_RECORD(BenchBehaviour, "BenchBehaviour", 900110, kTypeFlagsNone);

namespace
{
constexpr int kBehaviourCount = 100000;

struct Behaviours
{
    Behaviours()
    {
        for (int i = 0; i < kBehaviourCount; ++i)
        {
            owned.emplace_back(new BenchBehaviour(kMemBaseObject, CreationMode::Default));
            plain.push_back(owned.back().get());
            lists.AddBehaviour(owned.back()->node, 0);
        }
        lists.IntegrateLists();
    }
    ~Behaviours()
    {
        for (auto& b : owned)
            b->node.RemoveFromList();
    }
    std::vector<std::unique_ptr<BenchBehaviour>> owned;
    std::vector<Behaviour*> plain;
    BehaviourManager lists;
};

Behaviours& Shared()
{
    static Behaviours* behaviours = new Behaviours;
    return *behaviours;
}

void BM_BehaviourUpdatePass_Vx(benchmark::State& state)
{
    Behaviours& b = Shared();
    for (auto _ : state)
        b.lists.Update();
    benchmark::DoNotOptimize(b.owned.front()->updates);
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
BENCHMARK(BM_BehaviourUpdatePass_Vx);

void BM_BehaviourUpdatePass_Base(benchmark::State& state)
{
    Behaviours& b = Shared();
    for (auto _ : state)
        for (Behaviour* behaviour : b.plain)
            behaviour->Update();
    benchmark::DoNotOptimize(b.owned.front()->updates);
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
BENCHMARK(BM_BehaviourUpdatePass_Base);
}
