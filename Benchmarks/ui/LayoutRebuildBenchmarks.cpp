// Rebuilding a horizontal group of 500 children with layout elements, against a plain loop that
// computes the same positions and sizes from the same inputs. The row is shorter than its
// children's preferred widths, so every child is sized between its minimum and preferred width.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <vector>
#include "Benchmarks/ui/UIBenchEngine.h"
#include "Host/ManagedRuntime/Handles.h"
#include "Managed/Packages/UI/Layout/LayoutGroup.h"
#include "Managed/Packages/UI/Layout/LayoutRebuilder.h"

namespace
{
namespace ui = VexalEngine::UI;
using VexalEngine::RectTransform;

constexpr int kChildren = 500;
constexpr float kRowWidth = 30000, kRowHeight = 50, kSpacing = 4;

struct ChildInput
{
    float minWidth, preferredWidth, minHeight, preferredHeight;
};
ChildInput InputOf(int i) { return {40, 60 + float(i % 3) * 10, 20, 30 + float(i % 2) * 10}; }

struct Row
{
    RectTransform* group = nullptr;
    std::vector<RectTransform*> children;
};

Row& TheRow()
{
    static Row row = [] {
        uibench::StartEngineOnce();
        Row made;
        auto* root = vexrt::New<VexalEngine::GameObject>();
        root->CtorNamed(vexrt::NewStringUTF8("Row"));
        vexrt::NewHandle(root, vexrt::HandleType::Strong);
        made.group = root->AddComponent<RectTransform>();
        made.group->set_sizeDelta({kRowWidth, kRowHeight});
        auto* layout = root->AddComponent<ui::HorizontalLayoutGroup>();
        layout->set_spacing(kSpacing);
        layout->set_childForceExpandWidth(false);
        layout->set_childForceExpandHeight(false);
        for (int i = 0; i < kChildren; ++i)
        {
            auto* go = vexrt::New<VexalEngine::GameObject>();
            go->CtorNamed(vexrt::NewStringUTF8("Child"));
            auto* rect = go->AddComponent<RectTransform>();
            rect->SetParent(made.group, false);
            auto* element = go->AddComponent<ui::LayoutElement>();
            const ChildInput in = InputOf(i);
            element->set_minWidth(in.minWidth);
            element->set_preferredWidth(in.preferredWidth);
            element->set_minHeight(in.minHeight);
            element->set_preferredHeight(in.preferredHeight);
            made.children.push_back(rect);
        }
        return made;
    }();
    return row;
}

void BM_HorizontalGroupRebuild_Vx(benchmark::State& state)
{
    Row& row = TheRow();
    for (auto _ : state)
        ui::LayoutRebuilder::ForceRebuildLayoutImmediate(row.group);
    const RectTransform* last = row.children.back();
    benchmark::DoNotOptimize(last);
}
BENCHMARK(BM_HorizontalGroupRebuild_Vx)->Unit(benchmark::kMicrosecond);

// The same arithmetic over plain arrays: totals along and across the row, then each child's
// inset and size on both axes.
struct Placement
{
    float left, width, top, height;
};
void BM_HorizontalGroupRebuild_Base(benchmark::State& state)
{
    std::vector<ChildInput> inputs;
    for (int i = 0; i < kChildren; ++i)
        inputs.push_back(InputOf(i));
    std::vector<Placement> placed(kChildren);
    for (auto _ : state)
    {
        float totalMin = 0, totalPreferred = 0;
        for (const ChildInput& in : inputs)
        {
            totalMin += in.minWidth + kSpacing;
            totalPreferred += std::max(in.minWidth, in.preferredWidth) + kSpacing;
        }
        totalMin -= kSpacing;
        totalPreferred -= kSpacing;
        const float lerp = std::clamp((kRowWidth - totalMin) / (totalPreferred - totalMin), 0.0f, 1.0f);
        float pos = 0;
        for (int i = 0; i < kChildren; ++i)
        {
            const ChildInput& in = inputs[size_t(i)];
            const float preferredWidth = std::max(in.minWidth, in.preferredWidth);
            const float width = in.minWidth + (preferredWidth - in.minWidth) * lerp;
            const float height = std::clamp(kRowHeight, in.minHeight, std::max(in.minHeight, in.preferredHeight));
            placed[size_t(i)] = {pos, width, 0, height};
            pos += width + kSpacing;
        }
        benchmark::DoNotOptimize(placed.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HorizontalGroupRebuild_Base)->Unit(benchmark::kMicrosecond);
} // namespace
