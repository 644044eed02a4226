// The timeline's per-frame query: the elements active at a time among 10,000 clips, through the
// interval tree against a plain scan of the same intervals, both stamping and collecting what
// they find into one reused list.
#include <benchmark/benchmark.h>
#include <random>
#include <vector>
#include "Host/ManagedRuntime/GCInclude.h"
#include "Managed/Packages/Timeline/IntervalElement.h"

namespace timelinebench
{
namespace FieldAttr = vexrt::FieldAttr;
namespace TypeAttr = vexrt::TypeAttr;
#define VX_MEMBERS_BenchElement(F, S, M, X) \
    F(int64_t, from, FieldAttr::Public) \
    F(int64_t, to, FieldAttr::Public)
class BenchElement : public VexalEngine::Timeline::IntervalElement
{
    VX_CLASS(BenchElement, VexalEngine::Timeline::IntervalElement, "TimelineBench", "BenchElement", "TimelineBench.dll", TypeAttr::Public)
    int64_t get_intervalStart() override { return from; }
    int64_t get_intervalEnd() override { return to; }
    void set_enable(bool) override {}
    void EvaluateAt(double, VexalEngine::Playables::FrameData) override {}
};
} // namespace timelinebench

namespace
{
using timelinebench::BenchElement;
using VexalEngine::Timeline::IntervalElement;
using VexalEngine::Timeline::RuntimeElementTree;
using VexalEngine::Timeline::TickTime;
using Results = vexrt::List<IntervalElement*>;

constexpr int kClips = 10000;
constexpr int kQueries = 10000;

// Clips one to three seconds long, starting a second apart: a few overlap at any time, as on a
// busy timeline. Queries at random times over the whole length.
struct Scene
{
    std::vector<BenchElement*> elements;
    std::vector<int64_t> times;
    RuntimeElementTree* tree = nullptr;
    Results* results = nullptr;

    Scene()
    {
        std::mt19937 random(42);
        std::uniform_real_distribution<double> length(1.0, 3.0);
        tree = RuntimeElementTree::Create();
        for (int i = 0; i < kClips; ++i)
        {
            auto* e = vexrt::New<BenchElement>();
            e->from = TickTime::FromSeconds(double(i)).Ticks();
            e->to = TickTime::FromSeconds(double(i) + length(random)).Ticks();
            elements.push_back(e);
            tree->Add(e);
        }
        std::uniform_real_distribution<double> at(0.0, double(kClips) + 3.0);
        for (int q = 0; q < kQueries; ++q)
            times.push_back(TickTime::FromSeconds(at(random)).Ticks());
        results = Results::Create(64);
        tree->IntersectsWith(0, 0, results); // the build happens once, before timing
        results->Clear();
    }
};

Scene& TheScene()
{
    static Scene* scene = new Scene();
    return *scene;
}

void BM_IntersectsWith_Vx(benchmark::State& state)
{
    Scene& s = TheScene();
    size_t found = 0;
    const size_t before = GC_get_total_bytes();
    for (auto _ : state)
    {
        int32_t bit = 0;
        for (int64_t t : s.times)
        {
            s.results->Clear();
            s.tree->IntersectsWith(t, ++bit, s.results);
            found += size_t(s.results->get_Count());
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["gc_bytes_per_query"] = double(GC_get_total_bytes() - before) / double(state.iterations() * kQueries);
    state.counters["found_per_query"] = double(found) / double(state.iterations() * kQueries);
    state.SetItemsProcessed(state.iterations() * kQueries);
}

// The same intervals in an array of plain records, tested one by one.
void BM_IntersectsWith_Base(benchmark::State& state)
{
    Scene& s = TheScene();
    struct Entry
    {
        int64_t start, end;
        BenchElement* element;
    };
    std::vector<Entry> entries;
    for (BenchElement* e : s.elements)
        entries.push_back({e->from, e->to, e});
    size_t found = 0;
    for (auto _ : state)
    {
        int32_t bit = 0;
        for (int64_t t : s.times)
        {
            s.results->Clear();
            ++bit;
            for (const Entry& e : entries)
                if (e.start <= t && t < e.end)
                {
                    e.element->set_intervalBit(bit);
                    s.results->Add(e.element);
                }
            found += size_t(s.results->get_Count());
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["found_per_query"] = double(found) / double(state.iterations() * kQueries);
    state.SetItemsProcessed(state.iterations() * kQueries);
}

BENCHMARK(BM_IntersectsWith_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntersectsWith_Base)->Unit(benchmark::kMillisecond);
} // namespace
