// Rebuilding a horizontal group of 500 children with layout elements, against a plain loop that
// computes the same positions and sizes from the same inputs. The row is shorter than its
// children's preferred widths, so every child is sized between its minimum and preferred width.
// The plain loop writes its results to an array; the applied loop also sets them on the same 500
// rect transforms through the rect transform's edge operation, as the group does, so that pair
// compares the layout machinery alone. The searched loop adds the component searches a rebuild
// must make of every child (its layout elements in both size passes and in each of the group's
// four size reads, its ignorers, its controllers in both placement passes), each into one list.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "Benchmarks/ui/UIBenchEngine.h"
#include "Host/ManagedRuntime/Handles.h"
#include "Managed/Packages/UI/Layout/LayoutGroup.h"
#include "Managed/Packages/UI/Layout/LayoutInterfaces.h"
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

// The same arithmetic over plain arrays: totals along and across the row, then each child's
// inset and size on both axes.
struct Placement
{
    float left, width, top, height;
};
std::vector<ChildInput> Inputs()
{
    std::vector<ChildInput> inputs;
    for (int i = 0; i < kChildren; ++i)
        inputs.push_back(InputOf(i));
    return inputs;
}
inline void PlaceRow(const std::vector<ChildInput>& inputs, std::vector<Placement>& placed, float rowWidth = kRowWidth)
{
    float totalMin = 0, totalPreferred = 0;
    for (const ChildInput& in : inputs)
    {
        totalMin += in.minWidth + kSpacing;
        totalPreferred += std::max(in.minWidth, in.preferredWidth) + kSpacing;
    }
    totalMin -= kSpacing;
    totalPreferred -= kSpacing;
    const float lerp = std::clamp((rowWidth - totalMin) / (totalPreferred - totalMin), 0.0f, 1.0f);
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
}

// Both rect-transform runs must leave every child where the plain arithmetic puts it (default
// pivot at the centre; the top edge's positions grow downwards).
bool RowIsPlaced(const Row& row)
{
    std::vector<Placement> placed(kChildren);
    PlaceRow(Inputs(), placed);
    auto near = [](float a, float b) { return std::abs(a - b) <= 0.01f; };
    for (int i = 0; i < kChildren; ++i)
    {
        const Placement& p = placed[size_t(i)];
        const VexalEngine::Vector2 size = row.children[size_t(i)]->get_sizeDelta();
        const VexalEngine::Vector2 at = row.children[size_t(i)]->get_anchoredPosition();
        if (!near(size.x, p.width) || !near(size.y, p.height) || !near(at.x, p.left + p.width * 0.5f) || !near(at.y, -p.top - p.height * 0.5f))
            return false;
    }
    return true;
}

void BM_HorizontalGroupRebuild_Vx(benchmark::State& state)
{
    Row& row = TheRow();
    for (auto _ : state)
        ui::LayoutRebuilder::ForceRebuildLayoutImmediate(row.group);
    if (!RowIsPlaced(row))
        state.SkipWithError("the group placed its children elsewhere than the plain arithmetic");
}
BENCHMARK(BM_HorizontalGroupRebuild_Vx)->Unit(benchmark::kMicrosecond);

void BM_HorizontalGroupRebuild_Base(benchmark::State& state)
{
    const std::vector<ChildInput> inputs = Inputs();
    std::vector<Placement> placed(kChildren);
    for (auto _ : state)
    {
        PlaceRow(inputs, placed);
        benchmark::DoNotOptimize(placed.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HorizontalGroupRebuild_Base)->Unit(benchmark::kMicrosecond);

// The plain arithmetic, then every width and then every height set on the children as the group
// sets them: the rect transforms' own cost is on both sides of this pair. The row's width is read
// from the group's rect, as the group reads it: that read settles the hierarchy's pending moves
// from the root, which the children's own checks never clear, and without it every check here
// would walk its slot and the pair would flatter the group.
void BM_HorizontalGroupRebuild_BaseApplied(benchmark::State& state)
{
    Row& row = TheRow();
    const std::vector<ChildInput> inputs = Inputs();
    std::vector<Placement> placed(kChildren);
    for (auto _ : state)
    {
        PlaceRow(inputs, placed, row.group->get_rect().get_width());
        for (int i = 0; i < kChildren; ++i)
            row.children[size_t(i)]->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Left, placed[size_t(i)].left, placed[size_t(i)].width);
        for (int i = 0; i < kChildren; ++i)
            row.children[size_t(i)]->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, placed[size_t(i)].top, placed[size_t(i)].height);
    }
    if (!RowIsPlaced(row))
        state.SkipWithError("the applied loop placed the children elsewhere than the plain arithmetic");
}
BENCHMARK(BM_HorizontalGroupRebuild_BaseApplied)->Unit(benchmark::kMicrosecond);

// The applied loop with the nine searches of each child a rebuild makes; the answers are only
// counted, so this loop does none of the rebuild's other work with them.
void BM_HorizontalGroupRebuild_BaseSearched(benchmark::State& state)
{
    Row& row = TheRow();
    const std::vector<ChildInput> inputs = Inputs();
    std::vector<Placement> placed(kChildren);
    auto* found = ui::ComponentList::Create();
    vexrt::NewHandle(found, vexrt::HandleType::Strong);
    int32_t answers = 0;
    auto search = [&]<class Interface>(VexalEngine::Component* child, int times) {
        for (int n = 0; n < times; ++n)
        {
            ui::GetComponentsImplementing<Interface>(child, found);
            answers += found->get_Count();
        }
    };
    for (auto _ : state)
    {
        answers = 0;
        for (RectTransform* child : row.children)
        {
            search.operator()<ui::ILayoutElement>(child, 6);
            search.operator()<ui::ILayoutIgnorer>(child, 1);
            search.operator()<ui::ILayoutController>(child, 2);
        }
        PlaceRow(inputs, placed, row.group->get_rect().get_width());
        for (int i = 0; i < kChildren; ++i)
            row.children[size_t(i)]->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Left, placed[size_t(i)].left, placed[size_t(i)].width);
        for (int i = 0; i < kChildren; ++i)
            row.children[size_t(i)]->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, placed[size_t(i)].top, placed[size_t(i)].height);
        benchmark::DoNotOptimize(answers);
    }
    // Each child has one layout element, which is also its one ignorer, and no controller.
    if (answers != kChildren * 7)
        state.SkipWithError("the searches found other components than each child's layout element");
    if (!RowIsPlaced(row))
        state.SkipWithError("the searched loop placed the children elsewhere than the plain arithmetic");
}
BENCHMARK(BM_HorizontalGroupRebuild_BaseSearched)->Unit(benchmark::kMicrosecond);
} // namespace
