#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/UI/CanvasBatching.h"
#include "Runtime/UI/CanvasGeometry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/UI/Tests/UITestEnvironment.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"
#include "Tests/Fixtures/WaitUntil.h"

using namespace UI;

namespace
{

// An instruction as the sort and the batch forming see it: a box in canvas space.
UIInstruction Quad(int32_t material, int32_t texture, float x0, float y0, float x1, float y1, uint32_t vertices = 4)
{
    UIInstruction in;
    in.material = material;
    in.texture = texture;
    in.canvasBounds = MinMaxAABB(Vector3f(x0, y0, 0.0f), Vector3f(x1, y1, 0.0f));
    ComputeUIRects(in.canvasBounds, in.rectA, in.rectB);
    in.flat = 1;
    in.valid = 1;
    in.drawRange.vertexCount = vertices;
    in.drawRange.indexCount = vertices / 4 * 6;
    return in;
}

struct SortResult
{
    std::vector<int32_t> order;
    std::vector<int32_t> depths;
};

SortResult Sort(std::vector<UIInstruction> list, int32_t cell = 100)
{
    for (size_t i = 0; i < list.size(); ++i)
        list[i].index = int32_t(i);
    std::vector<UIInstruction> out(list.size());
    SortResult result;
    result.depths.resize(list.size());
    SortInstructions(list.data(), int32_t(list.size()), out.data(), cell, result.depths.data());
    for (const UIInstruction& in : out)
        result.order.push_back(in.index);
    return result;
}
} // namespace

TEST(CanvasBatchBreaking, TheFirstRuleThatAppliesGivesTheReason)
{
    struct Case
    {
        const char* what;
        void (*change)(UIInstruction& n);
        int32_t reason;
    };
    const Case cases[] = {
        {"alike", [](UIInstruction&) {}, 0},
        {"tilted", [](UIInstruction& n) { n.flat = 0; }, 1},
        {"tilted placeholder", [](UIInstruction& n) { n.flat = 0, n.placeholder = 1; }, 1},
        {"placeholder", [](UIInstruction& n) { n.placeholder = 1; }, 2},
        {"material before texture", [](UIInstruction& n) { n.material = 9, n.texture = 9; }, 4},
        {"clipping on", [](UIInstruction& n) { n.clip = 1; }, 8},
        {"texture", [](UIInstruction& n) { n.texture = 3; }, 16},
        {"alpha 8", [](UIInstruction& n) { n.alpha8 = 1; }, 32},
        {"alpha texture is not compared", [](UIInstruction& n) { n.alphaTexture = 77; }, 0},
        {"clip rects unread while clipping is off", [](UIInstruction& n) { n.clipRect.x = 50.0f; }, 0},
    };
    for (const Case& c : cases)
    {
        const UIInstruction e = Quad(1, 2, 0, 0, 10, 10);
        UIInstruction n = e;
        c.change(n);
        EXPECT_EQ(GetBatchBreakingReason(e, n), c.reason) << c.what;
    }
    const UIInstruction self = Quad(1, 2, 0, 0, 10, 10);
    EXPECT_EQ(GetBatchBreakingReason(self, self), 0);
}

TEST(CanvasBatchBreaking, ClipRectsWithinAMillionthShareADrawCall)
{
    UIInstruction e = Quad(1, 2, 0, 0, 10, 10);
    e.clip = 1;
    e.clipRect = Rectf{1.0f, 1.0f, 8.0f, 8.0f};
    UIInstruction close = e, apart = e;
    close.clipRect.width += 0.0000005f;
    apart.clipRect.width += 0.000002f;
    EXPECT_EQ(GetBatchBreakingReason(e, close), 0);
    EXPECT_EQ(GetBatchBreakingReason(e, apart), 64);
}

TEST(CanvasSortInstructions, DepthTablesFollowOverlapAndBarriers)
{
    UIInstruction tilted = Quad(1, 1, 300, 0, 310, 10);
    tilted.flat = 0;
    UIInstruction placeholder = Quad(0, 0, 300, 0, 310, 10);
    placeholder.placeholder = 1;
    // Bounds in one corner, rects reaching far past every other element and the grid.
    UIInstruction reaching = Quad(1, 1, 40, 40, 50, 50);
    ComputeUIRects(MinMaxAABB(Vector3f(-500, -500, 0), Vector3f(1000, 1000, 0)), reaching.rectA, reaching.rectB);
    struct Case
    {
        const char* what;
        std::vector<UIInstruction> list;
        std::vector<int32_t> order;
        std::vector<int32_t> depths;
    };
    const Case cases[] = {
        {"disjoint images of two textures share depth 0, grouped by texture",
         {Quad(1, 7, 0, 0, 10, 10), Quad(1, 5, 20, 0, 30, 10), Quad(1, 7, 40, 0, 50, 10)},
         {1, 0, 2},
         {0, 0, 0}},
        {"overlap with the same material and texture keeps the depth", {Quad(1, 5, 0, 0, 10, 10), Quad(1, 5, 5, 5, 15, 15)}, {0, 1}, {0, 0}},
        {"overlap with another texture draws after", {Quad(1, 7, 0, 0, 10, 10), Quad(1, 5, 5, 5, 15, 15)}, {0, 1}, {0, 1}},
        {"touching edges do not overlap", {Quad(1, 7, 0, 0, 10, 10), Quad(1, 5, 10, 0, 20, 10)}, {1, 0}, {0, 0}},
        {"a tilted element is a barrier",
         {Quad(1, 7, 0, 0, 10, 10), tilted, Quad(1, 5, 40, 0, 50, 10), Quad(1, 9, 60, 0, 70, 10)},
         {0, 1, 2, 3},
         {0, 1, 2, 2}},
        {"a nested canvas's placeholder is a barrier", {Quad(1, 7, 0, 0, 10, 10), placeholder, Quad(1, 5, 0, 0, 10, 10)}, {0, 1, 2}, {0, 1, 2}},
        {"only the deepest overlapped entries decide",
         {Quad(1, 1, 0, 0, 10, 10), Quad(1, 2, 5, 0, 15, 10), Quad(1, 2, 6, 0, 8, 3), Quad(1, 1, 6, 5, 8, 8)},
         {0, 1, 2, 3},
         {0, 1, 1, 2}},
        {"material orders before texture within a depth", {Quad(2, 1, 0, 0, 10, 10), Quad(1, 9, 20, 0, 30, 10)}, {1, 0}, {0, 0}},
        {"touching corners do not overlap", {Quad(1, 7, 0, 0, 10, 10), Quad(1, 5, 10, 10, 20, 20)}, {1, 0}, {0, 0}},
        {"over two of one depth, another material in either raises it",
         {Quad(2, 1, 0, 0, 10, 10), Quad(1, 1, 20, 0, 30, 10), Quad(2, 1, 5, 0, 25, 10)},
         {1, 0, 2},
         {0, 0, 1}},
        {"over two of different depths, the deeper one's break decides",
         {Quad(1, 1, 0, 0, 150, 150), Quad(1, 2, 20, 20, 30, 30), reaching},
         {0, 1, 2},
         {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        const SortResult r = Sort(c.list);
        EXPECT_EQ(r.order, c.order) << c.what;
        EXPECT_EQ(r.depths, c.depths) << c.what;
    }
}

TEST(CanvasSortInstructions, OverlapIsFoundAcrossCellBorders)
{
    // Cell 10: the second box lies in cells the first one shares only at (1, 1).
    const SortResult r = Sort({Quad(1, 7, 5, 5, 15, 15), Quad(1, 5, 12, 12, 25, 25)}, 10);
    EXPECT_EQ(r.depths, (std::vector<int32_t>{0, 1}));
}

TEST(CanvasSortInstructions, AnEdgeOnACellLineStartsItsOwnCell)
{
    // 49 / 49 is 1, where 49 times the nearest double to 1 / 49 falls just short of it: the
    // second box's cells start at 1, so the first box's rect, drawn wider than its bounds,
    // shares no cell with it and cannot raise its depth.
    UIInstruction wide = Quad(1, 1, 0, 0, 49, 49);
    ComputeUIRects(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(98, 49, 0)), wide.rectA, wide.rectB);
    const SortResult r = Sort({wide, Quad(1, 2, 49, 0, 98, 49)}, 49);
    EXPECT_EQ(r.depths, (std::vector<int32_t>{0, 0}));
}

namespace
{
// The depth rule walked cell by cell as written, for comparison with the sort.
std::vector<int32_t> DepthsCellByCell(const std::vector<UIInstruction>& list, int32_t cellSize)
{
    struct Entry
    {
        size_t instruction;
        int32_t depth;
    };
    std::map<std::pair<int64_t, int64_t>, std::vector<Entry>> grid;
    std::vector<int32_t> depths;
    int32_t base = 0, m = 0;
    bool afterBarrier = false;
    const double c = cellSize;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const UIInstruction& in = list[i];
        if (!in.flat || in.placeholder)
        {
            depths.push_back(m + 1);
            m = m + 1;
            afterBarrier = true;
            continue;
        }
        if (afterBarrier)
            grid.clear(), base = m + 1, afterBarrier = false;
        auto clamp32 = [](double v) { return int64_t(std::clamp(v, -2147483648.0, 2147483647.0)); };
        const int64_t x0 = clamp32(std::floor(in.canvasBounds.min.x / c)), x1 = clamp32(std::ceil(in.canvasBounds.max.x / c));
        const int64_t y0 = clamp32(std::floor(in.canvasBounds.min.y / c)), y1 = clamp32(std::ceil(in.canvasBounds.max.y / c));
        int32_t local = 0;
        for (int64_t cx = x0; cx < x1; ++cx)
            for (int64_t cy = y0; cy < y1; ++cy)
            {
                int32_t g = -1;
                bool breaks = false;
                for (const Entry& e : grid[{cx, cy}])
                {
                    const Vector4f& a = list[e.instruction].rectA;
                    if (!(in.rectB.x > a.x && in.rectB.y > a.y && in.rectB.z > a.z && in.rectB.w > a.w))
                        continue;
                    const bool b = GetBatchBreakingReason(list[e.instruction], in) != 0;
                    if (e.depth > g)
                        g = e.depth, breaks = b;
                    else if (e.depth == g)
                        breaks = breaks || b;
                }
                if (g >= 0)
                    local = std::max(local, breaks ? g + 1 : g);
            }
        for (int64_t cx = x0; cx < x1; ++cx)
            for (int64_t cy = y0; cy < y1; ++cy)
                grid[{cx, cy}].push_back(Entry{i, local});
        depths.push_back(base + local);
        m = std::max(m, base + local);
    }
    return depths;
}
} // namespace

TEST(CanvasSortInstructions, DepthsMatchTheCellByCellRuleOnCrowdedAndOddCanvases)
{
    std::mt19937 random(7);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    for (int round = 0; round < 40; ++round)
    {
        const int32_t cell = round % 2 ? 100 : 7;
        std::vector<UIInstruction> list;
        for (int i = 0; i < 300; ++i)
        {
            const int kind = int(random() % 20);
            const float x = std::floor(uniform(-50, 400)), y = std::floor(uniform(-50, 400));
            UIInstruction in;
            if (kind == 0) // a background across the canvas
                in = Quad(1, 1, -60, -60, 500, 500);
            else if (kind == 1) // no width, on a cell line: no cells at all
                in = Quad(1, 2, float(cell) * 2, y, float(cell) * 2, y + 20);
            else if (kind == 2) // no width off the cell lines
                in = Quad(1, 2, x + 0.25f, y, x + 0.25f, y + 30);
            else if (kind == 6) // edges one step either side of a cell line
            {
                const float line = float(cell) * float(1 + random() % 40);
                in = Quad(1, 1, std::nextafter(line, 1e9f), std::nextafter(line, -1e9f), std::nextafter(line + float(cell), -1e9f),
                          std::nextafter(line + float(cell), 1e9f));
            }
            else
                in = Quad(int32_t(random() % 2), int32_t(random() % 3), x, y, x + std::floor(uniform(1, 40)), y + std::floor(uniform(1, 40)));
            if (kind == 3 && round % 4 == 0)
                in.flat = 0;
            if (kind == 4 && round % 5 == 0)
                in.placeholder = 1;
            if (kind == 5) // rects that disagree with the bounds the cells come from
                in.rectA.x += 15, in.rectB.z -= 15, in.rectA.w -= 12;
            list.push_back(in);
        }
        const SortResult r = Sort(list, cell);
        std::vector<int32_t> byIndex(list.size());
        for (size_t k = 0; k < r.order.size(); ++k)
            byIndex[size_t(r.order[k])] = r.depths[k];
        ASSERT_EQ(byIndex, DepthsCellByCell(list, cell)) << "round " << round;
    }
}

TEST(CanvasSortInstructions, ASortInChunksLaidOutForTheLastCanvasGivesTheDepthsOfOneLaidOutForItsOwn)
{
    // A rebuild's sort places each generation range as it comes, in an overlap index laid out
    // for the last canvas it sorted until its own extent is known with the last range: whether
    // that canvas lay elsewhere, had elements of other sizes or was this one, the depths are
    // the cell-by-cell rule's and the order that of a sort of all the items at once.
    std::mt19937 random(11);
    auto canvas = [&random](float origin, float size, float element, int count) {
        std::vector<UIInstruction> list;
        for (int i = 0; i < count; ++i)
        {
            const float x = origin + std::floor(std::uniform_real_distribution<float>(0, size)(random));
            const float y = origin + std::floor(std::uniform_real_distribution<float>(0, size)(random));
            const float w = std::floor(std::uniform_real_distribution<float>(1, element)(random));
            UIInstruction in = Quad(int32_t(random() % 2), int32_t(random() % 3), x, y, x + w, y + w);
            if (i % 97 == 50)
                in.flat = 0; // a barrier empties the index
            if (i % 13 == 0)
                in.rectA.x += 2; // not regular: its cells come from its bounds
            in.index = int32_t(i);
            list.push_back(in);
        }
        return list;
    };
    struct Last
    {
        float origin, size, element;
    };
    const Last lasts[] = {{0, 400, 20}, {5000, 50, 2}, {-300, 2000, 300}};
    for (const Last& last : lasts)
        for (int32_t chunk : {37, 100, 1000})
        {
            UIDepthSort sort;
            const std::vector<UIInstruction> before = canvas(last.origin, last.size, last.element, 400);
            std::vector<UISortItem> beforeItems;
            for (const UIInstruction& in : before)
                beforeItems.push_back(MakeSortItem(in));
            std::vector<int32_t> beforeOrder(before.size());
            sort.Order(beforeItems.data(), before.data(), int32_t(before.size()), beforeOrder.data(), 40);

            const std::vector<UIInstruction> list = canvas(0, 400, 20, 600);
            std::vector<UISortItem> items;
            for (const UIInstruction& in : list)
                items.push_back(MakeSortItem(in));
            const int32_t n = int32_t(list.size());
            std::vector<int32_t> order(list.size()), depths(list.size()), once(list.size());
            sort.OrderInChunks(items.data(), list.data(), n, chunk, order.data(), 40, depths.data());
            SortItemOrder(items.data(), list.data(), n, once.data(), 40);
            EXPECT_EQ(order, once) << last.origin << " " << chunk;
            std::vector<int32_t> byIndex(list.size());
            for (size_t k = 0; k < order.size(); ++k)
                byIndex[size_t(order[k])] = depths[k];
            ASSERT_EQ(byIndex, DepthsCellByCell(list, 40)) << last.origin << " " << chunk;
        }
}

TEST(CanvasSortInstructions, ADepthPassInHalvesGivesTheDepthsAndOrderOfOneThreadWithOrWithoutWorkers)
{
    // Each side places the items wholly on its side of the line, and both the items across it,
    // those that are not regular and the barriers, meeting at each: wherever the line lies, and
    // with edges on it, the depths are the cell-by-cell rule's and the order one thread's.
    // Without workers the calling thread sorts the whole.
    std::mt19937 random(3);
    auto canvas = [&random](float left, float width, float height, float element, int count) {
        std::vector<UIInstruction> list;
        for (int i = 0; i < count; ++i)
        {
            const float x = std::floor(std::uniform_real_distribution<float>(left, left + width)(random));
            const float y = std::floor(std::uniform_real_distribution<float>(0, height)(random));
            const float w = std::floor(std::uniform_real_distribution<float>(1, element)(random));
            UIInstruction in = Quad(int32_t(random() % 2), int32_t(random() % 3), x, y, x + w, y + w);
            if (i % 97 == 50)
                in.flat = 0;
            if (i % 13 == 0)
                in.rectA.x += 2;
            in.index = int32_t(i);
            list.push_back(in);
        }
        return list;
    };
    struct Case
    {
        float left, width, height, element; // where the elements lie, and their largest size
        int32_t axis;
        float at;
    };
    // The last crowds the elements about the line.
    const Case cases[] = {
        {0, 400, 400, 20, 0, 200},
        {0, 400, 400, 20, 1, 200},
        {0, 400, 400, 300, 0, 200},
        {0, 400, 400, 300, 1, 150},
        {0, 400, 400, 20, 0, -1000},
        {0, 400, 400, 20, 1, 5000},
        {0, 400, 400, 40, 0, 17},
        {185, 30, 60, 12, 0, 200},
    };
    for (const int workers : {0, 2})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            InitializeJobSystem(workers);
        ASSERT_EQ(GetJobQueueThreadCount(), workers);
        for (const Case& c : cases)
        {
            const std::vector<UIInstruction> list = canvas(c.left, c.width, c.height, c.element, 700);
            std::vector<UISortItem> items;
            for (const UIInstruction& in : list)
                items.push_back(MakeSortItem(in));
            const int32_t n = int32_t(list.size());
            std::vector<int32_t> order(list.size()), depths(list.size()), once(list.size());
            UIDepthSort sort;
            sort.OrderInHalves(items.data(), list.data(), n, c.axis, c.at, order.data(), 40, depths.data());
            SortItemOrder(items.data(), list.data(), n, once.data(), 40);
            EXPECT_EQ(order, once) << c.element << " " << c.axis << " " << c.at;
            std::vector<int32_t> byIndex(list.size());
            for (size_t k = 0; k < order.size(); ++k)
                byIndex[size_t(order[k])] = depths[k];
            ASSERT_EQ(byIndex, DepthsCellByCell(list, 40)) << c.element << " " << c.axis << " " << c.at;
        }
    }
    StopJobQueues();
    CleanupJobSystem();
}

TEST(CanvasSortInstructions, OrderIsDepthThenSignedMaterialThenUnsignedTextureThenIndex)
{
    // Keys differing in every byte, signs and top bits included, over a few depths; and keys
    // that differ in a few bits only, the sign among them, as a canvas's usually do.
    struct Keys
    {
        std::vector<int32_t> materials;
        std::vector<uint32_t> textures;
    };
    const Keys keySets[] = {
        {{3, -5, 0, 0x10000, std::numeric_limits<int32_t>::min(), 0x7fffff00, -0x200}, {1, 0x80000001u, 0x100, 0, 0xffffffffu, 0x10000}},
        {{-1, -2, -4, -3}, {0x80000005u, 0x80000001u, 0x80000004u}},
        {{std::numeric_limits<int32_t>::min(), 0}, {7, 6}},
    };
    for (const Keys& keys : keySets)
    {
        std::mt19937 random(11);
        std::vector<UIInstruction> list;
        for (int i = 0; i < 400; ++i)
        {
            const float x = float(random() % 300), y = float(random() % 300);
            UIInstruction in =
                Quad(keys.materials[random() % keys.materials.size()], int32_t(keys.textures[random() % keys.textures.size()]), x, y, x + 25, y + 25);
            if (i % 97 == 50)
                in.flat = 0; // a barrier, so that depths reach past one grid
            list.push_back(in);
        }
        const SortResult r = Sort(list, 20);
        std::vector<int32_t> byIndex(list.size());
        for (size_t k = 0; k < r.order.size(); ++k)
            byIndex[size_t(r.order[k])] = r.depths[k];
        std::vector<int32_t> expected(list.size());
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = int32_t(i);
        std::sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) {
            const UIInstruction &x = list[size_t(a)], &y = list[size_t(b)];
            if (byIndex[size_t(a)] != byIndex[size_t(b)])
                return byIndex[size_t(a)] < byIndex[size_t(b)];
            if (x.material != y.material)
                return x.material < y.material;
            if (x.texture != y.texture)
                return uint32_t(x.texture) < uint32_t(y.texture);
            return a < b;
        });
        EXPECT_EQ(r.order, expected) << keys.materials.size();
        std::vector<int32_t> sortedDepths(r.depths);
        std::sort(sortedDepths.begin(), sortedDepths.end());
        EXPECT_EQ(r.depths, sortedDepths);
        EXPECT_GT(sortedDepths.back(), 4);
    }
}

TEST(CanvasSortInstructions, ASortKeptFromOneCanvasToTheNextOrdersKeysThatVaryMoreLessOrElsewhere)
{
    // One sort's storage over canvases whose keys vary in the same bits, in fewer, in others
    // (the sign of the material among them) and over more depths than the canvas before: each
    // order is depth, then signed material, unsigned texture and index, of the cell-by-cell
    // depths.
    struct Canvas
    {
        std::vector<int32_t> materials;
        std::vector<uint32_t> textures;
        float size; // larger elements overlap deeper
    };
    const Canvas canvases[] = {
        {{std::numeric_limits<int32_t>::min(), 0}, {7, 6}, 25},
        {{std::numeric_limits<int32_t>::min(), 0}, {7, 6}, 25},
        {{-1, -2, -4, -3}, {0x80000005u, 0x80000001u, 0x80000004u}, 25},
        {{-1, -2}, {0x80000005u, 0x80000001u}, 25},
        {{-1, -2}, {0x80000005u, 0x80000001u}, 90},
        {{3, 5}, {0x80000005u, 0x80000001u}, 90},
        {{std::numeric_limits<int32_t>::min(), 0}, {7, 6}, 25},
    };
    UIDepthSort sort;
    std::mt19937 random(5);
    int round = 0;
    for (const Canvas& canvas : canvases)
    {
        std::vector<UIInstruction> list;
        for (int i = 0; i < 300; ++i)
        {
            const float x = float(random() % 300), y = float(random() % 300);
            UIInstruction in = Quad(canvas.materials[random() % canvas.materials.size()], int32_t(canvas.textures[random() % canvas.textures.size()]), x, y,
                                    x + canvas.size, y + canvas.size);
            if (i % 97 == 50)
                in.flat = 0;
            in.index = i;
            list.push_back(in);
        }
        std::vector<UISortItem> items;
        for (const UIInstruction& in : list)
            items.push_back(MakeSortItem(in));
        std::vector<int32_t> order(list.size()), depths(list.size());
        sort.Order(items.data(), list.data(), int32_t(list.size()), order.data(), 20, depths.data());
        const std::vector<int32_t> byIndex = DepthsCellByCell(list, 20);
        std::vector<int32_t> expected(list.size());
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = int32_t(i);
        std::sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) {
            const UIInstruction &x = list[size_t(a)], &y = list[size_t(b)];
            if (byIndex[size_t(a)] != byIndex[size_t(b)])
                return byIndex[size_t(a)] < byIndex[size_t(b)];
            if (x.material != y.material)
                return x.material < y.material;
            if (x.texture != y.texture)
                return uint32_t(x.texture) < uint32_t(y.texture);
            return a < b;
        });
        EXPECT_EQ(order, expected) << "canvas " << round;
        std::vector<int32_t> expectedDepths;
        for (int32_t k : expected)
            expectedDepths.push_back(byIndex[size_t(k)]);
        EXPECT_EQ(depths, expectedDepths) << "canvas " << round;
        ++round;
    }
}

TEST(CanvasSortInstructions, CellsOfFarOffBoundsAreClampedTo32Bits)
{
    // Cell 1. Beyond 2^31 cells both edges clamp to one coordinate: no cells, so nothing overlaps
    // there. A box reaching from far below into the canvas keeps its cells near the origin.
    const SortResult far = Sort({Quad(1, 1, 3e9f, 0, 4e9f, 10), Quad(1, 2, 3.5e9f, 0, 4.5e9f, 10)}, 1);
    EXPECT_EQ(far.depths, (std::vector<int32_t>{0, 0}));
    const SortResult reaching = Sort({Quad(1, 1, -3e9f, -0.5f, 10, 10), Quad(1, 2, 5, -0.25f, 20, 10)}, 1);
    EXPECT_EQ(reaching.depths, (std::vector<int32_t>{0, 1}));
    // Negative fractions floor downwards: cells [-1, 0) of both boxes meet only because of it.
    const SortResult below = Sort({Quad(1, 1, -0.75f, -0.75f, -0.5f, -0.5f), Quad(1, 2, -0.6f, -0.6f, -0.1f, -0.1f)}, 1);
    EXPECT_EQ(below.depths, (std::vector<int32_t>{0, 1}));
}

TEST(CanvasSortInstructions, CellSizeIsTheScaledCanvasSizeCapped)
{
    EXPECT_EQ(ComputeSortingCellSize(1920.0f, 0.1f), 192);
    EXPECT_EQ(ComputeSortingCellSize(-50.0f, 0.1f), 5);
    EXPECT_EQ(ComputeSortingCellSize(1e30f, 1.0f), 2147483520);
}

namespace
{
class CanvasBatchFormingTest : public testing::Test
{
protected:
    CanvasBatchData data;
    std::vector<UIGeometryRecord> records;

    void Form(const std::vector<UIInstruction>& sorted, float canvasAlpha = 1.0f, bool linear = false)
    {
        records.assign(sorted.size(), UIGeometryRecord());
        FormBatches(sorted.data(), int32_t(sorted.size()), data, records.data(), MakeCanvasTint(canvasAlpha), linear);
    }
    static Vector4f VectorOf(const ShaderPropertySheet& sheet, FastPropertyName name)
    {
        const int index = sheet.FindVectorPropertyIndex(name);
        return index >= 0 ? sheet.GetVector(index) : Vector4f(-1, -1, -1, -1);
    }
};
} // namespace

TEST_F(CanvasBatchFormingTest, TwoLargeElementsBecomeTwoDrawCallsOfOneBatch)
{
    Form({Quad(1, 5, 0, 0, 10, 10, 40000), Quad(1, 5, 0, 0, 10, 10, 40000)});
    ASSERT_EQ(data.batches.size(), 1u);
    EXPECT_EQ(data.batches[0].drawCallCount, 2);
    ASSERT_EQ(data.drawCallsInUse, 2);
    EXPECT_EQ(data.drawCalls[0].baseVertex, 0u);
    EXPECT_EQ(data.drawCalls[0].vertexCount, 40000u);
    EXPECT_EQ(data.drawCalls[1].baseVertex, 40000u);
    EXPECT_EQ(data.drawCalls[1].firstIndexByte, 2u * 60000u);
    EXPECT_EQ(records[1].baseVertex, 40000);
}

// A draw call holds up to 65,535 vertices: the instruction that would bring it to 65,536 starts
// the next one.
TEST_F(CanvasBatchFormingTest, ADrawCallEndsBeforeItWouldReach65536Vertices)
{
    const struct
    {
        uint32_t second;
        std::vector<uint32_t> callVertices;
    } cases[] = {{35535, {65535}}, {35536, {30000, 35536}}, {35537, {30000, 35537}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(30000 + c.second);
        data.batches.clear(); // as each rebuild starts
        data.drawCallsInUse = 0;
        Form({Quad(1, 5, 0, 0, 10, 10, 30000), Quad(1, 5, 0, 0, 10, 10, c.second)});
        ASSERT_EQ(data.drawCallsInUse, int32_t(c.callVertices.size()));
        for (size_t k = 0; k < c.callVertices.size(); ++k)
            EXPECT_EQ(data.drawCalls[k].vertexCount, c.callVertices[k]) << k;
    }
}

TEST_F(CanvasBatchFormingTest, DrawCallsBreakOnTextureClipAndPlaceholder)
{
    UIInstruction clipped = Quad(1, 5, 0, 0, 10, 10);
    clipped.clip = 1;
    clipped.clipRect = Rectf{0.0f, 0.0f, 4.0f, 4.0f};
    UIInstruction nearly = clipped;
    nearly.clipRect.x += 0.0000005f;
    UIInstruction apart = clipped;
    apart.clipRect.x += 0.000002f;
    UIInstruction placeholder = Quad(0, 0, 0, 0, 1, 1);
    placeholder.placeholder = 1;
    Form({Quad(1, 5, 0, 0, 10, 10), Quad(1, 6, 0, 0, 10, 10), clipped, nearly, apart, placeholder, Quad(2, 6, 0, 0, 10, 10)});
    ASSERT_EQ(data.batches.size(), 3u);
    EXPECT_EQ(data.batches[0].material, 1);
    EXPECT_EQ(data.batches[0].drawCallCount, 4); // texture 5, texture 6, clipped twice, apart
    EXPECT_EQ(data.batches[1].nested, 1);
    EXPECT_EQ(data.batches[2].material, 2);
    EXPECT_EQ(data.drawCalls[2].vertexCount, 8u);
    EXPECT_EQ(records[5].valid, 0);
    for (int i : {0, 1, 2, 3, 4, 6})
        EXPECT_EQ(records[size_t(i)].valid, 1) << i;
}

TEST_F(CanvasBatchFormingTest, PropertySheetsCarryTheSixDrawCallProperties)
{
    UIInstruction alpha8 = Quad(1, 5, 0, 0, 10, 10);
    alpha8.alpha8 = 1;
    alpha8.texelSize = Vector4f(0.5f, 0.25f, 2.0f, 4.0f);
    UIInstruction clipped = Quad(1, 6, 0, 0, 10, 10);
    clipped.clip = 1;
    clipped.clipRect = Rectf{1.0f, 2.0f, 3.0f, 4.0f};
    Form({alpha8, clipped});
    const UIDrawCallProperties& names = GetUIDrawCallProperties();
    ASSERT_EQ(data.drawCallsInUse, 2);
    const ShaderPropertySheet& a = *data.drawCalls[0].properties;
    const ShaderPropertySheet& b = *data.drawCalls[1].properties;
    EXPECT_EQ(VectorOf(a, names.textureSampleAdd), Vector4f(1, 1, 1, 0));
    EXPECT_EQ(VectorOf(b, names.textureSampleAdd), Vector4f(0, 0, 0, 0));
    EXPECT_EQ(VectorOf(a, names.mainTexTexelSize), Vector4f(0.5f, 0.25f, 2.0f, 4.0f));
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(VectorOf(a, names.clipRect), Vector4f(-inf, -inf, inf, inf));
    EXPECT_EQ(VectorOf(b, names.clipRect), Vector4f(1, 2, 4, 6));
    EXPECT_EQ(a.GetFloat(a.FindPropertyIndex(names.useClipRect, kShaderPropFloat)), 0.0f);
    EXPECT_EQ(b.GetFloat(b.FindPropertyIndex(names.useClipRect, kShaderPropFloat)), 1.0f);
}

TEST_F(CanvasBatchFormingTest, PoolSheetsAreReusedUnlessABatchRendererHoldsThem)
{
    Form({Quad(1, 5, 0, 0, 10, 10)});
    ShaderPropertySheet* first = data.drawCalls[0].properties;
    data.batches.clear();
    data.drawCallsInUse = 0;
    Form({Quad(1, 5, 0, 0, 10, 10)});
    EXPECT_EQ(data.drawCalls[0].properties, first);
    first->AddRef(); // as a batch renderer holds it
    data.batches.clear();
    data.drawCallsInUse = 0;
    Form({Quad(1, 5, 0, 0, 10, 10)});
    EXPECT_NE(data.drawCalls[0].properties, first);
    EXPECT_EQ(first->GetRefCount(), 1);
    first->Release();
}

TEST_F(CanvasBatchFormingTest, ColourMultiplierTakesInheritedAlphaAndLinearColour)
{
    UIInstruction in = Quad(1, 5, 0, 0, 10, 10);
    in.color = ColorRGBAf(0.5f, 1.0f, 0.02f, 0.5f);
    in.inheritedAlpha = 0.5f;
    Form({in}, 1.0f, true);
    const ColorRGBAf& c = records[0].colorMultiplier;
    EXPECT_NEAR(c.r, std::pow((0.5 + 0.055) / 1.055, 2.4), 1e-6);
    EXPECT_EQ(c.g, 1.0f);
    EXPECT_NEAR(c.b, 0.02 / 12.92, 1e-7);
    EXPECT_EQ(c.a, 0.25f);
    EXPECT_EQ(MakeCanvasTint(0.5f), ColorRGBA32(255, 255, 255, 128));
}

namespace
{
// A mesh of `quads` quads of the given channels, layout and formats, one sub-mesh of all of
// them; the channels are left for the test to write.
SharedMeshData* MakeMesh(int quads, uint32_t channels, const VertexStreamsLayout& layout = kVertexStreamsDefault,
                         const ChannelFormat* formats = kDefaultChannelFormats)
{
    SharedMeshData* mesh = VX_NEW(SharedMeshData, kMemVertexData, kMemVertexData);
    const uint32_t vertices = uint32_t(quads) * 4;
    mesh->vertexData.Resize(vertices, channels, 0, layout, formats);
    std::vector<uint16_t> indices;
    for (int q = 0; q < quads; ++q)
        for (int k : {0, 2, 1, 1, 2, 3})
            indices.push_back(uint16_t(q * 4 + k));
    mesh->indexBuffer.resize_uninitialized(indices.size() * 2);
    std::memcpy(mesh->indexBuffer.data(), indices.data(), indices.size() * 2);
    SubMesh sub;
    sub.indexCount = uint32_t(indices.size());
    sub.vertexCount = vertices;
    mesh->subMeshes.clear();
    mesh->subMeshes.push_back(sub);
    return mesh;
}

constexpr uint32_t kQuadChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

// Vertex k of quad q at (10q + 8(k & 1), 8(k >> 1), 0) with uv (k & 1, k >> 1).
void PlaceQuads(SharedMeshData* mesh)
{
    StrideIterator<Vector3f> pos = mesh->vertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
    StrideIterator<Vector2f> uv = mesh->vertexData.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0);
    for (uint32_t v = 0; v < mesh->vertexData.GetVertexCount(); ++v)
    {
        const uint32_t q = v / 4, k = v % 4;
        pos[v] = Vector3f(float(q * 10 + (k & 1) * 8), float((k >> 1) * 8), 0.0f);
        if (uv)
            uv[v] = Vector2f(float(k & 1), float(k >> 1));
    }
}

// A mesh of `quads` quads side by side, one sub-mesh, byte colours.
SharedMeshData* MakeQuadMesh(int quads, ColorRGBA32 colour = ColorRGBA32(255, 255, 255, 255))
{
    SharedMeshData* mesh = MakeMesh(quads, kQuadChannels);
    PlaceQuads(mesh);
    StrideIterator<ColorRGBA32> col = mesh->vertexData.MakeStrideIterator<ColorRGBA32>(kShaderChannelColor);
    for (uint32_t v = 0; v < mesh->vertexData.GetVertexCount(); ++v)
        col[v] = colour;
    return mesh;
}

UIInstructionSource SourceOf(SharedMeshData* mesh, int32_t material, const Matrix4x4f& matrix = Matrix4x4f::identity)
{
    UIInstructionSource s;
    mesh->AddRef();
    s.mesh = mesh;
    s.materials[0] = material;
    s.drawRanges[0] = mesh->subMeshes[0];
    s.drawRangeCount = 1;
    s.elementMatrix = matrix;
    s.localBounds = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(8, 8, 0));
    s.canvasBounds = TransformUIBounds(s.localBounds, matrix);
    ComputeUIRects(s.canvasBounds, s.rectA, s.rectB);
    return s;
}

class CanvasInstructionTest : public testing::Test
{
protected:
    GameObject* material = nullptr; // any live object stands for a loaded material
    SharedMeshData* mesh = nullptr;
    void SetUp() override
    {
        material = CreateObjectFromCode<GameObject>();
        mesh = MakeQuadMesh(1);
    }
    void TearDown() override
    {
        mesh->Release();
        material->CleanupBeforeDestroy();
        DeleteObjectInternal(material);
    }
};
} // namespace

TEST_F(CanvasInstructionTest, InstructionsThatCannotDrawAreInvalid)
{
    SharedMeshData* transparent = MakeQuadMesh(1, ColorRGBA32(10, 20, 30, 0));
    struct Case
    {
        const char* what;
        void (*change)(UIInstructionSource& s, SharedMeshData* transparent);
        bool skipEmpty;
        bool valid;
    };
    const Case cases[] = {
        {"as built", [](UIInstructionSource&, SharedMeshData*) {}, true, true},
        {"culled", [](UIInstructionSource& s, SharedMeshData*) { s.cull = 1; }, false, false},
        {"no draw range", [](UIInstructionSource& s, SharedMeshData*) { s.drawRangeCount = 0; }, false, false},
        {"empty rect on screen", [](UIInstructionSource& s, SharedMeshData*) { s.rectB.x = s.rectA.x; }, true, false},
        {"empty rect in world space", [](UIInstructionSource& s, SharedMeshData*) { s.rectB.x = s.rectA.x; }, false, true},
        {"empty rect in the last lane", [](UIInstructionSource& s, SharedMeshData*) { s.rectA.w = s.rectB.w + 1.0f; }, true, false},
        {"group alpha 0", [](UIInstructionSource& s, SharedMeshData*) { s.inheritedAlpha = 0.0f; }, false, false},
        {"colour alpha 0", [](UIInstructionSource& s, SharedMeshData*) { s.color.a = 0.0f; }, false, false},
        {"no indices", [](UIInstructionSource& s, SharedMeshData*) { s.drawRanges[0].indexCount = 0; }, false, false},
        {"no material", [](UIInstructionSource& s, SharedMeshData*) { s.materials[0] = 0; }, false, false},
        {"65536 vertices fit no draw call", [](UIInstructionSource& s, SharedMeshData*) { s.drawRanges[0].vertexCount = 65536; }, false, false},
        {"65535 vertices do", [](UIInstructionSource& s, SharedMeshData*) { s.drawRanges[0].vertexCount = 65535; }, false, true},
        {"bounds not finite",
         [](UIInstructionSource& s, SharedMeshData*) { s.canvasBounds.min.x = std::numeric_limits<float>::quiet_NaN(); }, false, false},
        {"bounds infinite at the far corner's depth",
         [](UIInstructionSource& s, SharedMeshData*) { s.canvasBounds.max.z = std::numeric_limits<float>::infinity(); }, false, false},
        {"transparent mesh kept without the cull flag",
         [](UIInstructionSource& s, SharedMeshData* t) {
             s.ReleaseMesh();
             t->AddRef();
             s.mesh = t;
         },
         false, true},
        {"transparent mesh culled",
         [](UIInstructionSource& s, SharedMeshData* t) {
             s.ReleaseMesh();
             t->AddRef();
             s.mesh = t;
             s.cullTransparent = 1;
         },
         false, false},
    };
    for (const Case& c : cases)
    {
        UIInstructionSource s = SourceOf(mesh, material->GetInstanceID());
        c.change(s, transparent);
        UIInstruction out;
        EXPECT_EQ(BuildInstruction(s, 0, c.skipEmpty, out), c.valid) << c.what;
        if (c.valid)
        {
            EXPECT_EQ(out.mesh, s.mesh) << c.what;
            ReleaseInstruction(out);
        }
        s.ReleaseMesh();
    }
    EXPECT_EQ(mesh->refCount.load(), 1);
    EXPECT_EQ(transparent->refCount.load(), 1);
    transparent->Release();
}

TEST_F(CanvasInstructionTest, AnOversizedDrawRangeIsReportedOncePerSource)
{
    UIInstructionSource s = SourceOf(mesh, material->GetInstanceID());
    s.drawRanges[0].vertexCount = 70000;
    ScopedLogCapture log;
    ReportOversizedDrawRanges(&s, 1);
    ReportOversizedDrawRanges(&s, 1);
    EXPECT_EQ(log.Count("70000 vertices"), 1);
    s.ReleaseMesh();
}

TEST_F(CanvasInstructionTest, APlaceholderIsValidAndHoldsNoReference)
{
    UIInstructionSource s;
    s.placeholder = 1;
    s.canvasBounds = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(5, 5, 0));
    UIInstruction out;
    EXPECT_TRUE(BuildInstruction(s, 0, true, out));
    EXPECT_EQ(out.placeholder, 1);
    EXPECT_EQ(out.material, 0);
}

namespace
{
template <class T>
void Append(std::vector<uint8_t>& bytes, const T& value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

uint8_t ToByte(double v) { return uint8_t(std::floor(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5)); }

UIGeometryRecord RecordOf(SharedMeshData* mesh, const Matrix4x4f& matrix, const ColorRGBAf& multiplier, int32_t baseVertex = 0)
{
    UIGeometryRecord r;
    r.mesh = mesh;
    r.firstVertex = mesh->subMeshes[0].firstVertex;
    r.vertexCount = mesh->subMeshes[0].vertexCount;
    r.firstIndexByte = mesh->subMeshes[0].firstByte;
    r.indexCount = mesh->subMeshes[0].indexCount;
    r.elementMatrix = matrix;
    r.colorMultiplier = multiplier;
    r.baseVertex = baseVertex;
    r.valid = 1;
    return r;
}
} // namespace

TEST(CanvasGeometryFill, VertexLayoutFollowsTheShaderChannelFlags)
{
    EXPECT_EQ(GetUIVertexStride(0), 24);
    EXPECT_EQ(GetUIChannelMask(0), 0x19);
    EXPECT_EQ(GetUIVertexStride(31), 76);
    EXPECT_EQ(GetUIChannelMask(31), 0xFF);
    EXPECT_EQ(GetUIVertexStride(kUIChannelNormal | kUIChannelUV2), 44);
    EXPECT_EQ(GetUIChannelMask(kUIChannelNormal | kUIChannelUV2), 0x19 | 2 | 64);
}

TEST(CanvasGeometryFill, TwentyFourByteVerticesAreTransformedAndTinted)
{
    SharedMeshData* mesh = MakeQuadMesh(1, ColorRGBA32(200, 100, 50, 255));
    Matrix4x4f m;
    m.MakeTranslation(Vector3f(100.0f, 50.0f, 0.0f)).ScaleColumns(Vector3f(2.0f, 1.0f, 1.0f));
    const UIGeometryRecord record = RecordOf(mesh, m, ColorRGBAf(0.5f, 1.0f, 1.0f, 0.5f));
    std::vector<uint8_t> vertices(4 * 24);
    std::vector<uint16_t> indices(6);
    const UIFillCounts counts = FillCanvasGeometry(&record, 1, vertices.data(), indices.data(), 0, false);
    EXPECT_EQ(counts.vertices, 4u);
    EXPECT_EQ(counts.indices, 6u);
    std::vector<uint8_t> expected;
    for (int k = 0; k < 4; ++k)
    {
        Append(expected, 100.0f + 2.0f * float((k & 1) * 8));
        Append(expected, 50.0f + float((k >> 1) * 8));
        Append(expected, 0.0f);
        Append(expected, ColorRGBA32(ToByte(200 / 255.0 * 0.5), 100, 50, ToByte(0.5)));
        Append(expected, float(k & 1));
        Append(expected, float(k >> 1));
    }
    EXPECT_EQ(vertices, expected);
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    mesh->Release();
}

TEST(CanvasGeometryFill, SeventySixByteVerticesCarryDefaultsForMissingChannels)
{
    SharedMeshData* mesh = MakeQuadMesh(1);
    Matrix4x4f m;
    m.MakeScale(Vector3f(2.0f, 3.0f, 1.0f));
    const UIGeometryRecord record = RecordOf(mesh, m, ColorRGBAf(1, 1, 1, 1));
    std::vector<uint8_t> vertices(4 * 76, 0xCD);
    std::vector<uint16_t> indices(6);
    FillCanvasGeometry(&record, 1, vertices.data(), indices.data(), 31, false);
    std::vector<uint8_t> expected;
    for (int k = 0; k < 4; ++k)
    {
        Append(expected, Vector3f(2.0f * float((k & 1) * 8), 3.0f * float((k >> 1) * 8), 0.0f));
        Append(expected, Vector3f(0.0f, 0.0f, -1.0f));
        Append(expected, Vector4f(2.0f, 0.0f, 0.0f, -1.0f));
        Append(expected, ColorRGBA32(255, 255, 255, 255));
        Append(expected, Vector2f(float(k & 1), float(k >> 1)));
        for (int uv = 0; uv < 3; ++uv)
            Append(expected, Vector2f(0.0f, 0.0f));
    }
    EXPECT_EQ(vertices, expected);
    mesh->Release();
}

TEST(CanvasGeometryFill, LinearColourSpaceConvertsTheSourceBytes)
{
    SharedMeshData* mesh = MakeQuadMesh(1, ColorRGBA32(128, 128, 128, 128));
    const UIGeometryRecord record = RecordOf(mesh, Matrix4x4f::identity, ColorRGBAf(1, 1, 1, 1));
    std::vector<uint8_t> vertices(4 * 24);
    std::vector<uint16_t> indices(6);
    FillCanvasGeometry(&record, 1, vertices.data(), indices.data(), 0, true);
    const double linear = std::pow((128.0 / 255.0 + 0.055) / 1.055, 2.4);
    EXPECT_NEAR(linear, 0.2158, 0.0001);
    EXPECT_EQ(vertices[12], ToByte(linear));
    EXPECT_EQ(vertices[15], 128); // alpha is not converted
    mesh->Release();
}

TEST(CanvasGeometryFill, IndicesAreRebasedAndOutOfRangeOnesPinnedToTheFirstVertex)
{
    SharedMeshData* a = MakeQuadMesh(1);
    SharedMeshData* b = MakeQuadMesh(2);
    // b draws its second quad only, and one index points past that quad.
    b->subMeshes[0].firstVertex = 4;
    b->subMeshes[0].vertexCount = 4;
    b->subMeshes[0].firstByte = 12;
    b->subMeshes[0].indexCount = 6;
    uint16_t* bIndices = reinterpret_cast<uint16_t*>(b->indexBuffer.data());
    bIndices[11] = 9;
    const UIGeometryRecord records[] = {RecordOf(a, Matrix4x4f::identity, ColorRGBAf(1, 1, 1, 1)), RecordOf(b, Matrix4x4f::identity, ColorRGBAf(1, 1, 1, 1)),
                                        RecordOf(a, Matrix4x4f::identity, ColorRGBAf(1, 1, 1, 1), 8)};
    std::vector<uint8_t> vertices(12 * 24);
    std::vector<uint16_t> indices(18);
    FillCanvasGeometry(records, 3, vertices.data(), indices.data(), 0, false);
    // Second record: b's indices 4..7 become 4..7 in the output (4 vertices written before);
    // the bad 9 becomes the record's first vertex. Third record: a new draw call at base 8.
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 4, 0, 2, 1, 1, 2, 3}));
    float x;
    std::memcpy(&x, vertices.data() + 4 * 24, 4);
    EXPECT_EQ(x, 10.0f); // b's fifth vertex, the first of its second quad
    a->Release();
    b->Release();
}

TEST(CanvasGeometryFill, RecordsRepeatingAnIndexRangeAreRebasedAndPinnedAsTheFirst)
{
    // Elements sharing a mesh repeat one index range; each must still be rebased to its own
    // place and base, and a change of vertex range changes which indices are pinned.
    SharedMeshData* mesh = MakeQuadMesh(2);
    reinterpret_cast<uint16_t*>(mesh->indexBuffer.data())[11] = 9; // the second quad's {4, 6, 5, 5, 6, 9}
    const auto record = [&](uint32_t firstVertex, uint32_t vertexCount, uint32_t firstIndexByte, uint32_t indexCount, int32_t baseVertex) {
        UIGeometryRecord r = RecordOf(mesh, Matrix4x4f::identity, ColorRGBAf(1, 1, 1, 1), baseVertex);
        r.firstVertex = firstVertex;
        r.vertexCount = vertexCount;
        r.firstIndexByte = firstIndexByte;
        r.indexCount = indexCount;
        return r;
    };
    const UIGeometryRecord records[] = {record(4, 4, 12, 6, 0), record(4, 4, 12, 6, 0), record(4, 4, 12, 6, 8),
                                        record(0, 8, 12, 6, 8), record(4, 4, 18, 3, 8), record(4, 4, 18, 3, 8)};
    std::vector<uint8_t> vertices(28 * 24);
    std::vector<uint16_t> indices(30);
    const UIFillCounts counts = FillCanvasGeometry(records, 6, vertices.data(), indices.data(), 0, false);
    EXPECT_EQ(counts.vertices, 28u);
    EXPECT_EQ(counts.indices, 30u);
    // Written before each: 0, 4, 8, 12, 20, 24 (base 8 from the third on); an index i of the
    // range [f, f + n) becomes i - f + written - base, and 9 outside it becomes f.
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 0, 4, 6, 5, 5, 6, 4, 0, 2, 1, 1, 2, 0, 8, 10, 9, 9, 10, 4, 13, 14, 12, 17, 18, 16}));
    mesh->Release();
}

TEST(CanvasGeometryFill, UntintedVerticesOfALaterRangeAndIndicesPastTheData)
{
    // Untinted 24-byte vertices take the short path; its bytes must be the general path's.
    SharedMeshData* mesh = MakeQuadMesh(2, ColorRGBA32(10, 20, 30, 40));
    Matrix4x4f m;
    m.MakeTranslation(Vector3f(3.0f, -2.0f, 1.0f)).ScaleColumns(Vector3f(2.0f, 0.5f, 1.0f));
    UIGeometryRecord record = RecordOf(mesh, m, ColorRGBAf(1, 1, 1, 1), 0);
    record.firstVertex = 4;
    record.vertexCount = 4;
    record.firstIndexByte = 12 + 8; // the second quad's last two indices, then four beyond the data
    record.indexCount = 6;
    std::vector<uint8_t> vertices(4 * 24);
    std::vector<uint16_t> indices(6);
    FillCanvasGeometry(&record, 1, vertices.data(), indices.data(), 0, false);
    std::vector<uint8_t> expected;
    for (int k = 0; k < 4; ++k)
    {
        Append(expected, Vector3f(3.0f + 2.0f * float(10 + (k & 1) * 8), -2.0f + 0.5f * float((k >> 1) * 8), 1.0f));
        Append(expected, ColorRGBA32(10, 20, 30, 40));
        Append(expected, Vector2f(float(k & 1), float(k >> 1)));
    }
    EXPECT_EQ(vertices, expected);
    // 6 and 7 lie in the range (rebased by -4); the four past the data become its first vertex.
    EXPECT_EQ(indices, (std::vector<uint16_t>{2, 3, 0, 0, 0, 0}));
    mesh->Release();
}

TEST(CanvasGeometryFill, ARecordPastTheMeshVerticesReadsNothingBeyondThem)
{
    SharedMeshData* mesh = MakeQuadMesh(1);
    UIGeometryRecord record = RecordOf(mesh, Matrix4x4f::identity, ColorRGBAf(1, 1, 1, 1));
    record.vertexCount = 6;
    std::vector<uint8_t> vertices(6 * 24);
    std::vector<uint16_t> indices(6);
    FillCanvasGeometry(&record, 1, vertices.data(), indices.data(), 0, false);
    std::vector<uint8_t> tail;
    for (int k = 0; k < 2; ++k)
    {
        Append(tail, Vector3f(0.0f, 0.0f, 0.0f));
        Append(tail, ColorRGBA32(255, 255, 255, 255));
        Append(tail, Vector2f(0.0f, 0.0f));
    }
    EXPECT_EQ(std::vector<uint8_t>(vertices.begin() + 4 * 24, vertices.end()), tail);
    mesh->Release();
}

namespace
{
// Writes one vertex's value of a channel as raw bytes, whatever the channel's format.
template <class T>
void SetChannel(SharedMeshData* mesh, int channel, uint32_t vertex, const T& value)
{
    StrideIterator<uint8_t> it = mesh->vertexData.MakeStrideIterator<uint8_t>(channel);
    std::memcpy(&it[vertex], &value, sizeof value);
}

struct Float4
{
    float v[4];
};
} // namespace

TEST(CanvasGeometryFill, SourceColoursAreBytesClampedFloatsOrWhiteBeforeTheTint)
{
    // The colour channel each case gives its quad (none, or a format and every vertex's raw
    // value), the record's multiplier and the byte colour worked out as byte / 255 x multiplier.
    struct Case
    {
        const char* what;
        bool hasColour;
        ChannelFormat format;
        Float4 value; // as floats or, for byte formats, the first four bytes
        ColorRGBAf tint;
        ColorRGBA32 expected;
    };
    Float4 bytes{};
    const uint8_t raw[4] = {10, 20, 30, 40};
    std::memcpy(bytes.v, raw, 4);
    const Case cases[] = {
        {"no colour channel, tinted", false, {}, {}, ColorRGBAf(0.5f, 1.0f, 0.25f, 0.5f), ColorRGBA32(128, 255, 64, 128)},
        {"no colour channel, untinted", false, {}, {}, ColorRGBAf(1, 1, 1, 1), ColorRGBA32(255, 255, 255, 255)},
        {"floats, untinted", true, {kVertexFormatFloat, 4}, {{1.5f, 0.25f, -1.0f, 0.5f}}, ColorRGBAf(1, 1, 1, 1), ColorRGBA32(255, 64, 0, 128)},
        // 1.5 becomes 255 before the tint: 1 x 0.5 is 128, where 1.5 x 0.5 would give 191.
        {"floats, tinted", true, {kVertexFormatFloat, 4}, {{1.5f, 1.0f, 0.0f, 1.0f}}, ColorRGBAf(0.5f, 0.5f, 1.0f, 0.25f), ColorRGBA32(128, 128, 0, 64)},
        {"unsigned normalised bytes", true, {kVertexFormatUNorm8, 4}, bytes, ColorRGBAf(1, 1, 1, 1), ColorRGBA32(10, 20, 30, 40)},
        {"16-bit channels read as white", true, {kVertexFormatUNorm16, 4}, {}, ColorRGBAf(1.0f, 0.5f, 1.0f, 1.0f), ColorRGBA32(255, 128, 255, 255)},
        {"three floats read as white", true, {kVertexFormatFloat, 3}, {{0.0f, 0.0f, 0.0f}}, ColorRGBAf(1, 1, 1, 1), ColorRGBA32(255, 255, 255, 255)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ChannelFormat formats[kShaderChannelCount];
        std::copy(kDefaultChannelFormats, kDefaultChannelFormats + kShaderChannelCount, formats);
        formats[kShaderChannelColor] = c.format;
        const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0) | (c.hasColour ? 1u << kShaderChannelColor : 0u);
        SharedMeshData* mesh = MakeMesh(1, channels, kVertexStreamsDefault, formats);
        PlaceQuads(mesh);
        for (uint32_t v = 0; v < 4 && c.hasColour; ++v)
        {
            StrideIterator<uint8_t> it = mesh->vertexData.MakeStrideIterator<uint8_t>(kShaderChannelColor);
            std::memcpy(&it[v], &c.value, mesh->vertexData.GetChannel(kShaderChannelColor).GetSize());
        }
        const UIGeometryRecord record = RecordOf(mesh, Matrix4x4f::identity, c.tint);
        std::vector<uint8_t> vertices(4 * 24);
        std::vector<uint16_t> indices(6);
        FillCanvasGeometry(&record, 1, vertices.data(), indices.data(), 0, false);
        std::vector<uint8_t> expected;
        for (int k = 0; k < 4; ++k)
        {
            Append(expected, Vector3f(float((k & 1) * 8), float((k >> 1) * 8), 0.0f));
            Append(expected, c.expected);
            Append(expected, Vector2f(float(k & 1), float(k >> 1)));
        }
        EXPECT_EQ(vertices, expected);
        mesh->Release();
    }
}

TEST(CanvasGeometryFill, NormalsTangentsAndExtraUVsComeFromTheMeshAsTheFlagsAsk)
{
    // Vertex k: normal (k, 1, 0), tangent (1, 0, k, k - 2), uv set n (10n + k, -k). M scales by
    // (2, 3, 4) and moves by (5, 6, 7): directions take the scale only and are not renormalised.
    const uint32_t all = 0xFFu; // position, normal, tangent, colour, uv0-uv3
    SharedMeshData* mesh = MakeMesh(1, all);
    PlaceQuads(mesh);
    for (uint32_t k = 0; k < 4; ++k)
    {
        SetChannel(mesh, kShaderChannelNormal, k, Vector3f(float(k), 1.0f, 0.0f));
        SetChannel(mesh, kShaderChannelTangent, k, Vector4f(1.0f, 0.0f, float(k), float(k) - 2.0f));
        SetChannel(mesh, kShaderChannelColor, k, ColorRGBA32(10, 20, 30, uint8_t(40 + k)));
        for (int n = 0; n < 4; ++n)
            SetChannel(mesh, kShaderChannelTexCoord0 + n, k, Vector2f(float(10 * n + int(k)), -float(k)));
    }
    Matrix4x4f m;
    m.MakeTranslation(Vector3f(5.0f, 6.0f, 7.0f)).ScaleColumns(Vector3f(2.0f, 3.0f, 4.0f));
    for (const int32_t flags : {31, kUIChannelNormal | kUIChannelUV2, kUIChannelTangent | kUIChannelUV1, int32_t(kUIChannelUV3), 0})
    {
        SCOPED_TRACE(flags);
        const UIGeometryRecord record = RecordOf(mesh, m, ColorRGBAf(1, 1, 1, 1));
        std::vector<uint8_t> vertices(size_t(4 * GetUIVertexStride(flags)), 0xCD);
        std::vector<uint16_t> indices(6);
        FillCanvasGeometry(&record, 1, vertices.data(), indices.data(), flags, false);
        std::vector<uint8_t> expected;
        for (int k = 0; k < 4; ++k)
        {
            Append(expected, Vector3f(5.0f + 2.0f * float((k & 1) * 8), 6.0f + 3.0f * float((k >> 1) * 8), 7.0f));
            if (flags & kUIChannelNormal)
                Append(expected, Vector3f(2.0f * float(k), 3.0f, 0.0f));
            if (flags & kUIChannelTangent)
                Append(expected, Vector4f(2.0f, 0.0f, 4.0f * float(k), float(k) - 2.0f));
            Append(expected, ColorRGBA32(10, 20, 30, uint8_t(40 + k)));
            for (int n = 0; n < 4; ++n)
                if (n == 0 || (flags & (1 << (n - 1))))
                    Append(expected, Vector2f(float(10 * n + k), -float(k)));
        }
        EXPECT_EQ(vertices, expected);
    }
    mesh->Release();
}

TEST(CanvasGeometryFill, EveryStreamLayoutOfTheSourceGivesTheSameVertices)
{
    // The channels interleaved, split over two streams, each in a stream of its own, and with
    // the colour ahead of the position. The records draw the second of 20 quads plain and
    // tinted, then all 80 vertices tinted and plain (more than one pass of the general loop).
    VertexStreamsLayout ownStreams{}, colourFirst{};
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        int stream = 0; // position, normal and tangent
        if (i == kShaderChannelColor)
            stream = 2;
        else if (i >= kShaderChannelTexCoord0)
            stream = 1;
        ownStreams.channels[i] = uint8_t(stream << 4 | i);
        // Colour, position, normal, tangent, then the rest in order.
        colourFirst.channels[i] = uint8_t(i == 0 ? int(kShaderChannelColor) : (i <= kShaderChannelColor ? i - 1 : i));
    }
    const struct
    {
        const char* what;
        VertexStreamsLayout layout;
    } layouts[] = {{"interleaved", kVertexStreamsDefault}, {"two streams", kVertexStreamsSkinnedHotCold}, {"own streams", ownStreams}, {"colour first", colourFirst}};
    const ColorRGBAf plain(1, 1, 1, 1), tinted(0.5f, 1, 1, 0.5f);
    for (const auto& l : layouts)
    {
        SCOPED_TRACE(l.what);
        SharedMeshData* mesh = MakeMesh(20, kQuadChannels, l.layout);
        PlaceQuads(mesh);
        for (uint32_t v = 0; v < 80; ++v)
            SetChannel(mesh, kShaderChannelColor, v, ColorRGBA32(uint8_t(40 + 2 * v), 20, 30, 200));
        Matrix4x4f m;
        m.MakeTranslation(Vector3f(1.0f, 2.0f, 3.0f));
        UIGeometryRecord records[] = {RecordOf(mesh, m, plain), RecordOf(mesh, m, tinted), RecordOf(mesh, m, tinted), RecordOf(mesh, m, plain)};
        for (int i = 0; i < 2; ++i)
        {
            records[i].firstVertex = 4;
            records[i].vertexCount = 4;
            records[i].firstIndexByte = 12;
            records[i].indexCount = 6;
        }
        std::vector<uint8_t> vertices(168 * 24);
        std::vector<uint16_t> indices(252);
        FillCanvasGeometry(records, 4, vertices.data(), indices.data(), 0, false);
        std::vector<uint8_t> expected;
        for (const UIGeometryRecord& r : records)
            for (uint32_t v = r.firstVertex; v < r.firstVertex + r.vertexCount; ++v)
            {
                const uint32_t q = v / 4, k = v % 4;
                Append(expected, Vector3f(1.0f + float(q * 10 + (k & 1) * 8), 2.0f + float((k >> 1) * 8), 3.0f));
                // Red 40 + 2v over 255 x 0.5 x 255 + 0.5 truncates to 20 + v; alpha 200 to 100.
                const bool tint = r.colorMultiplier.r != 1.0f;
                Append(expected, tint ? ColorRGBA32(uint8_t(20 + v), 20, 30, 100) : ColorRGBA32(uint8_t(40 + 2 * v), 20, 30, 200));
                Append(expected, Vector2f(float(k & 1), float(k >> 1)));
            }
        EXPECT_EQ(vertices, expected);
        mesh->Release();
    }
}

TEST(CanvasGeometryFill, RebasedIndicesWrapAt16Bits)
{
    // 65,534 vertices before the second record (the first reaches past its mesh: defaults), so
    // index i of a draw call at base 0 becomes (i + 65534) mod 65536; the third record starts
    // its draw call at 65,538 and the fourth, of another mesh, goes back to base 0 at 65,542.
    SharedMeshData* a = MakeQuadMesh(1);
    SharedMeshData* b = MakeQuadMesh(1);
    UIGeometryRecord filler = RecordOf(a, Matrix4x4f::identity, ColorRGBAf(1, 1, 1, 1));
    filler.vertexCount = 65534;
    filler.indexCount = 0;
    const UIGeometryRecord records[] = {filler, RecordOf(a, Matrix4x4f::identity, ColorRGBAf(1, 1, 1, 1)),
                                        RecordOf(a, Matrix4x4f::identity, ColorRGBAf(1, 1, 1, 1), 65538), RecordOf(b, Matrix4x4f::identity, ColorRGBAf(1, 1, 1, 1))};
    std::vector<uint8_t> vertices(size_t(65546) * 24);
    std::vector<uint16_t> indices(18);
    const UIFillCounts counts = FillCanvasGeometry(records, 4, vertices.data(), indices.data(), 0, false);
    EXPECT_EQ(counts.vertices, 65546u);
    EXPECT_EQ(counts.indices, 18u);
    EXPECT_EQ(indices, (std::vector<uint16_t>{65534, 0, 65535, 65535, 0, 1, 0, 2, 1, 1, 2, 3, 6, 8, 7, 7, 8, 9}));
    a->Release();
    b->Release();
}

namespace
{
// The chain on the job workers with the recording device as the current device.
class CanvasBatchChainTest : public testing::Test
{
protected:
    RecordingGfxDevice device;
    std::vector<GameObject*> materials;

    void SetUp() override
    {
        SetGfxDevice(&device);
        for (int i = 0; i < 2; ++i)
            materials.push_back(CreateObjectFromCode<GameObject>());
    }
    void TearDown() override
    {
        for (GameObject* m : materials)
        {
            m->CleanupBeforeDestroy();
            DeleteObjectInternal(m);
        }
        SetGfxDevice(nullptr);
    }

    struct Outcome
    {
        std::vector<std::vector<uint32_t>> batches; // nested, material, first draw call, count
        std::vector<std::vector<uint32_t>> drawCalls;
        std::vector<uint8_t> vertexBytes, indexBytes;
    };

    // One rebuild of `sources` into `data` on the current workers, and what it left: the bytes
    // of the buffers as far as this rebuild wrote them.
    Outcome Rebuild(CanvasBatchData& data, std::vector<UIInstructionSource>& sources, int32_t vertexTotal, int32_t indexTotal)
    {
        ScheduleBatchBuilding(data, int32_t(sources.size()), sources.data(), vertexTotal, indexTotal, UIBatchParameters(), 1.0f);
        SyncJobFence(data.batchFence);
        FinishGeometryJob(device, uint32_t(data.geometryJobIndex));
        Outcome outcome;
        for (const UIBatch& b : data.batches)
            outcome.batches.push_back({b.nested, uint32_t(b.material), uint32_t(b.firstDrawCall), uint32_t(b.drawCallCount)});
        for (int32_t k = 0; k < data.drawCallsInUse; ++k)
        {
            const UIDrawCall& c = data.drawCalls[size_t(k)];
            outcome.drawCalls.push_back({c.firstIndexByte, c.indexCount, c.baseVertex, c.vertexCount});
        }
        outcome.vertexBytes = NullGfxDevice::BufferBytes(data.buffers->vertices);
        outcome.indexBytes = NullGfxDevice::BufferBytes(data.buffers->indices);
        outcome.vertexBytes.resize(std::min(outcome.vertexBytes.size(), size_t(24) * size_t(vertexTotal)));
        outcome.indexBytes.resize(std::min(outcome.indexBytes.size(), size_t(2) * size_t(indexTotal)));
        return outcome;
    }

    // 3000 quad elements in three textures and two materials, a third of them overlapping their
    // neighbour, on `workers` workers. Two like meshes alternate in runs of uneven length, for
    // the references taken and dropped run by run.
    Outcome Build(int workers)
    {
        InitializeJobSystem(workers);
        SharedMeshData* meshes[2] = {MakeQuadMesh(1), MakeQuadMesh(1)};
        std::vector<UIInstructionSource> sources;
        for (int i = 0; i < 3000; ++i)
        {
            Matrix4x4f m;
            m.MakeTranslation(Vector3f(float((i % 60) * 10 - (i % 3 == 0 ? 5 : 0)), float((i / 60) * 10), 0.0f));
            SharedMeshData* mesh = meshes[(i % 11) < 4 ? 0 : 1];
            UIInstructionSource s = SourceOf(mesh, materials[size_t(i % 5 == 0)]->GetInstanceID(), m);
            s.texture = 1 + i % 3;
            sources.push_back(s);
        }
        Outcome outcome;
        {
            CanvasBatchData data;
            outcome = Rebuild(data, sources, 4 * 3000, 6 * 3000);
        }
        for (UIInstructionSource& s : sources)
            s.ReleaseMesh();
        for (SharedMeshData* mesh : meshes)
        {
            EXPECT_EQ(mesh->refCount.load(), 1); // every instruction and record let go
            mesh->Release();
        }
        StopJobQueues();
        CleanupJobSystem();
        return outcome;
    }
};
} // namespace

TEST_F(CanvasBatchChainTest, OneAndFourWorkersGiveIdenticalBatchesAndBytes)
{
    const Outcome one = Build(1);
    const Outcome four = Build(4);
    ASSERT_GT(one.batches.size(), 1u);
    uint32_t vertices = 0;
    for (const std::vector<uint32_t>& c : one.drawCalls)
        vertices += c[3];
    EXPECT_EQ(vertices, 4u * 3000u);
    EXPECT_EQ(one.vertexBytes.size(), 24u * 4u * 3000u);
    EXPECT_EQ(one.batches, four.batches);
    EXPECT_EQ(one.drawCalls, four.drawCalls);
    EXPECT_EQ(one.vertexBytes, four.vertexBytes);
    EXPECT_EQ(one.indexBytes, four.indexBytes);
}

TEST_F(CanvasBatchChainTest, ARebuildInTheStorageOfEarlierOnesMatchesAFreshOne)
{
    InitializeJobSystem(2);
    // Three quads, one draw range each, for the sources of several draw ranges.
    SharedMeshData* strip = MakeQuadMesh(3);
    SharedMeshData* quad = MakeQuadMesh(1);
    const int32_t material = materials[0]->GetInstanceID(), other = materials[1]->GetInstanceID();
    auto canvas = [&](int count, int everyThree, int32_t& vertices, int32_t& indices) {
        std::vector<UIInstructionSource> sources;
        vertices = indices = 0;
        for (int i = 0; i < count; ++i)
        {
            Matrix4x4f m;
            m.MakeTranslation(Vector3f(float((i % 50) * 6), float((i / 50) * 6), 0.0f)); // each overlaps its neighbours
            const bool three = everyThree > 0 && i % everyThree == 0;
            UIInstructionSource s = SourceOf(three ? strip : quad, i % 4 == 0 ? other : material, m);
            s.texture = 1 + i % 2;
            if (three)
            {
                s.drawRangeCount = 3;
                for (int d = 0; d < 3; ++d)
                {
                    s.materials[d] = material;
                    s.drawRanges[d].firstByte = uint32_t(d * 12);
                    s.drawRanges[d].indexCount = 6;
                    s.drawRanges[d].firstVertex = uint32_t(d * 4);
                    s.drawRanges[d].vertexCount = 4;
                }
            }
            vertices += three ? 12 : 4;
            indices += three ? 18 : 6;
            sources.push_back(s);
        }
        return sources;
    };
    struct Step
    {
        int count, everyThree;
    };
    // Large, small, then three draw ranges in one source of seven (a range's storage grows while
    // it holds fewer instructions than it can), small again and large again.
    const Step steps[] = {{3000, 0}, {300, 0}, {2500, 7}, {10, 3}, {3000, 2}};
    {
        CanvasBatchData reused;
        for (const Step& step : steps)
        {
            int32_t vertices = 0, indices = 0;
            std::vector<UIInstructionSource> sources = canvas(step.count, step.everyThree, vertices, indices);
            const Outcome again = Rebuild(reused, sources, vertices, indices);
            Outcome fresh;
            {
                CanvasBatchData data;
                fresh = Rebuild(data, sources, vertices, indices);
            }
            uint32_t drawn = 0;
            for (const std::vector<uint32_t>& c : again.drawCalls)
                drawn += c[3];
            EXPECT_EQ(drawn, uint32_t(vertices)) << step.count;
            EXPECT_EQ(again.batches, fresh.batches) << step.count;
            EXPECT_EQ(again.drawCalls, fresh.drawCalls) << step.count;
            EXPECT_EQ(again.vertexBytes, fresh.vertexBytes) << step.count;
            EXPECT_EQ(again.indexBytes, fresh.indexBytes) << step.count;
            for (UIInstructionSource& s : sources)
                s.ReleaseMesh();
        }
    }
    for (SharedMeshData* mesh : {strip, quad})
    {
        EXPECT_EQ(mesh->refCount.load(), 1);
        mesh->Release();
    }
    StopJobQueues();
    CleanupJobSystem();
}

TEST_F(CanvasBatchChainTest, RebuildsOfALargeCanvasWhoseSortIsSharedMatchAFreshOne)
{
    // From its second rebuild on, a canvas of this many elements, few of them across its middle,
    // shares its depth pass between two jobs: an element across the whole width now and then,
    // barriers, and neighbours overlapping on both sides of the middle line.
    InitializeJobSystem(3);
    SharedMeshData* quad = MakeQuadMesh(1);
    const int32_t material = materials[0]->GetInstanceID(), other = materials[1]->GetInstanceID();
    const int count = 6000;
    std::vector<UIInstructionSource> sources;
    for (int i = 0; i < count; ++i)
    {
        Matrix4x4f m;
        m.MakeTranslation(Vector3f(float((i % 100) * 8 - (i % 3 == 0 ? 4 : 0)), float((i / 100) * 8), 0.0f));
        if (i % 500 == 250)
            m.Get(0, 0) = 90.0f; // across the whole canvas
        UIInstructionSource s = SourceOf(quad, i % 7 == 0 ? other : material, m);
        s.texture = 1 + i % 3;
        if (i % 1500 == 700)
            s.flat = 0;
        sources.push_back(s);
    }
    {
        Outcome fresh;
        {
            CanvasBatchData data;
            fresh = Rebuild(data, sources, 4 * count, 6 * count);
        }
        ASSERT_GT(fresh.batches.size(), 3u);
        CanvasBatchData reused;
        for (int round = 0; round < 4; ++round)
        {
            const Outcome again = Rebuild(reused, sources, 4 * count, 6 * count);
            EXPECT_EQ(again.batches, fresh.batches) << round;
            EXPECT_EQ(again.drawCalls, fresh.drawCalls) << round;
            EXPECT_EQ(again.vertexBytes, fresh.vertexBytes) << round;
            EXPECT_EQ(again.indexBytes, fresh.indexBytes) << round;
        }
    }
    for (UIInstructionSource& s : sources)
        s.ReleaseMesh();
    EXPECT_EQ(quad->refCount.load(), 1);
    quad->Release();
    StopJobQueues();
    CleanupJobSystem();
}

TEST_F(CanvasBatchChainTest, ALargeCanvasRebuiltOnOneWorkerFinishesWhileTheMainThreadRunsNoJob)
{
    // The one worker runs every job of the rebuild in whatever order they come, while the main
    // thread only looks at the batch fence: the sort planned as shared from the second rebuild on
    // never waits for an upper side that cannot start, and no job waits on another while it holds
    // the batch fence open (the geometry job, run inside that wait, would wait on the fence).
    InitializeJobSystem(1);
    SharedMeshData* quad = MakeQuadMesh(1);
    const int count = 6000;
    std::vector<UIInstructionSource> sources;
    for (int i = 0; i < count; ++i)
    {
        Matrix4x4f m;
        m.MakeTranslation(Vector3f(float((i % 100) * 8 - (i % 3 == 0 ? 4 : 0)), float((i / 100) * 8), 0.0f));
        UIInstructionSource s = SourceOf(quad, materials[0]->GetInstanceID(), m);
        s.texture = 1 + i % 3;
        sources.push_back(s);
    }
    {
        CanvasBatchData data;
        for (int round = 0; round < 3; ++round)
        {
            ScheduleBatchBuilding(data, count, sources.data(), 4 * count, 6 * count, UIBatchParameters(), 1.0f);
            ASSERT_TRUE(WaitUntil([&] { return IsJobFenceDone(data.batchFence); }));
            SyncJobFence(data.batchFence);
            FinishGeometryJob(device, uint32_t(data.geometryJobIndex));
            uint32_t drawn = 0;
            for (int32_t k = 0; k < data.drawCallsInUse; ++k)
                drawn += data.drawCalls[size_t(k)].vertexCount;
            EXPECT_EQ(drawn, uint32_t(4 * count)) << round;
        }
    }
    for (UIInstructionSource& s : sources)
        s.ReleaseMesh();
    EXPECT_EQ(quad->refCount.load(), 1);
    quad->Release();
    StopJobQueues();
    CleanupJobSystem();
}

TEST_F(CanvasBatchChainTest, ALargeCanvasSharedByFillPartsWritesEveryVertexAndIndexInItsPlace)
{
    // 20000 quads of one material and texture side by side: drawn in index order, 16383 quads
    // (65532 vertices) to the first draw call and the rest to the second, and filled in chunks
    // by several threads beside batch forming, one chunk across both calls.
    InitializeJobSystem(2);
    SharedMeshData* quad = MakeQuadMesh(1);
    constexpr int kQuads = 20000, kFirstCall = 16383;
    std::vector<UIInstructionSource> sources;
    for (int i = 0; i < kQuads; ++i)
    {
        Matrix4x4f m;
        m.MakeTranslation(Vector3f(float((i % 100) * 10), float((i / 100) * 10), 0.0f));
        sources.push_back(SourceOf(quad, materials[0]->GetInstanceID(), m));
    }
    {
        CanvasBatchData data;
        const Outcome outcome = Rebuild(data, sources, 4 * kQuads, 6 * kQuads);
        ASSERT_EQ(outcome.drawCalls.size(), 2u);
        EXPECT_EQ(outcome.drawCalls[0], (std::vector<uint32_t>{0, 6 * kFirstCall, 0, 4 * kFirstCall}));
        ASSERT_EQ(outcome.vertexBytes.size(), size_t(24) * 4 * kQuads);
        ASSERT_EQ(outcome.indexBytes.size(), size_t(12) * kQuads);
        int wrongVertices = 0, wrongIndices = 0;
        for (int i = 0; i < kQuads; ++i)
        {
            for (int k = 0; k < 4; ++k)
            {
                float position[3], uv[2];
                uint8_t colour[4];
                const uint8_t* v = outcome.vertexBytes.data() + size_t(24) * size_t(i * 4 + k);
                std::memcpy(position, v, 12);
                std::memcpy(colour, v + 12, 4);
                std::memcpy(uv, v + 16, 8);
                const bool right = position[0] == float((i % 100) * 10 + (k & 1) * 8) && position[1] == float((i / 100) * 10 + (k >> 1) * 8) &&
                                   position[2] == 0.0f && colour[0] == 255 && colour[3] == 255 && uv[0] == float(k & 1) && uv[1] == float(k >> 1);
                wrongVertices += right ? 0 : 1;
            }
            const int base = (i < kFirstCall ? i : i - kFirstCall) * 4;
            const int corners[6] = {0, 2, 1, 1, 2, 3};
            for (int k = 0; k < 6; ++k)
            {
                uint16_t index;
                std::memcpy(&index, outcome.indexBytes.data() + size_t(2) * size_t(i * 6 + k), 2);
                wrongIndices += index == base + corners[k] ? 0 : 1;
            }
        }
        EXPECT_EQ(wrongVertices, 0);
        EXPECT_EQ(wrongIndices, 0);
    }
    for (UIInstructionSource& s : sources)
        s.ReleaseMesh();
    EXPECT_EQ(quad->refCount.load(), 1);
    quad->Release();
    StopJobQueues();
    CleanupJobSystem();
}

TEST_F(CanvasBatchChainTest, OnlyElementsWhoseMaterialIsLoadedDraw)
{
    // Runs of one material with missing ones between them, and a missing one repeated: the
    // elements of materials 0, 1, 0 and 1 draw, four quads in two batches.
    InitializeJobSystem(2);
    SharedMeshData* quad = MakeQuadMesh(1);
    GameObject* gone = CreateObjectFromCode<GameObject>();
    const int32_t goneID = gone->GetInstanceID();
    gone->CleanupBeforeDestroy();
    DeleteObjectInternal(gone);
    const int32_t a = materials[0]->GetInstanceID(), b = materials[1]->GetInstanceID();
    const int32_t order[] = {a, goneID, goneID, b, 0, a, b, goneID};
    std::vector<UIInstructionSource> sources;
    for (int32_t i = 0; i < 8; ++i)
    {
        Matrix4x4f m;
        m.MakeTranslation(Vector3f(float(i * 10), 0.0f, 0.0f));
        sources.push_back(SourceOf(quad, order[i], m));
    }
    {
        CanvasBatchData data;
        const Outcome outcome = Rebuild(data, sources, 4 * 8, 6 * 8);
        ASSERT_EQ(outcome.batches.size(), 2u);
        EXPECT_EQ(outcome.batches[0][1], uint32_t(std::min(a, b)));
        EXPECT_EQ(outcome.batches[1][1], uint32_t(std::max(a, b)));
        uint32_t vertices = 0;
        for (const std::vector<uint32_t>& c : outcome.drawCalls)
            vertices += c[3];
        EXPECT_EQ(vertices, 16u);
    }
    for (UIInstructionSource& s : sources)
        s.ReleaseMesh();
    EXPECT_EQ(quad->refCount.load(), 1);
    quad->Release();
    StopJobQueues();
    CleanupJobSystem();
}

TEST_F(CanvasBatchChainTest, ARebuildFormsTheBatchesOfItsInstructionsSortedAndFormedOneByOne)
{
    // Clipping with rects inside and outside the tolerance, alpha-8 textures, tilted elements,
    // nested-canvas placeholders, rects of no width and two materials over overlapping quads:
    // what the rebuild's jobs make of them must be what the sort and the batch forming make of
    // the same instructions built one by one.
    InitializeJobSystem(2);
    SharedMeshData* quad = MakeQuadMesh(1);
    std::vector<UIInstructionSource> sources;
    int32_t vertices = 0, indices = 0;
    for (int i = 0; i < 2400; ++i) // the sources of several generation ranges
    {
        Matrix4x4f m;
        m.MakeTranslation(Vector3f(float((i % 60) * 6), float((i / 60) * 6), 0.0f));
        UIInstructionSource s = SourceOf(quad, materials[size_t(i % 5 == 0)]->GetInstanceID(), m);
        s.texture = 1 + i % 3;
        s.texelSize = Vector4f(1.0f / float(1 + i % 3), 0.5f, float(1 + i % 3), 2.0f);
        s.color = ColorRGBAf(0.25f * float(i % 4), 1.0f, 0.5f, 1.0f - 0.125f * float(i % 5));
        s.inheritedAlpha = i % 2 ? 0.5f : 1.0f;
        if (i % 7 == 0)
        {
            s.clip = 1;
            const float nudge[3] = {0.0f, 0.0000005f, 0.000002f};
            s.clipRect = Rectf{0.5f + nudge[i % 3], 0.0f, 90.0f, 90.0f};
        }
        s.alpha8 = i % 11 == 0;
        s.flat = i % 113 != 0;
        if (i % 97 == 0)
        {
            s.placeholder = 1; // holds no mesh reference
            s.mesh->Release();
        }
        if (i % 17 == 0)
        {
            s.canvasBounds.max.x = s.canvasBounds.min.x;
            ComputeUIRects(s.canvasBounds, s.rectA, s.rectB);
        }
        vertices += 4;
        indices += 6;
        sources.push_back(s);
    }
    CanvasBatchData data;
    const Outcome rebuilt = Rebuild(data, sources, vertices, indices);

    std::vector<UIInstruction> built;
    for (const UIInstructionSource& s : sources)
    {
        UIInstruction in;
        if (BuildInstruction(s, 0, false, in))
        {
            in.index = int32_t(built.size());
            built.push_back(in);
        }
    }
    std::vector<UIInstruction> sorted(built.size());
    // The canvas is 60 quads of 6 apart and 8 wide across: cells of a tenth of 362.
    SortInstructions(built.data(), int32_t(built.size()), sorted.data(), 36);
    CanvasBatchData one;
    std::vector<UIGeometryRecord> records(sorted.size());
    FormBatches(sorted.data(), int32_t(sorted.size()), one, records.data(), MakeCanvasTint(1.0f), false);
    {
        UIMeshReferenceRun drop(false);
        for (const UIGeometryRecord& r : records)
            if (r.valid)
                drop.Add(r.mesh);
        for (const UIInstruction& in : sorted)
            if (!in.placeholder)
                drop.Add(in.mesh);
    }
    std::vector<std::vector<uint32_t>> batches, drawCalls;
    for (const UIBatch& b : one.batches)
        batches.push_back({b.nested, uint32_t(b.material), uint32_t(b.firstDrawCall), uint32_t(b.drawCallCount)});
    for (int32_t k = 0; k < one.drawCallsInUse; ++k)
    {
        const UIDrawCall& c = one.drawCalls[size_t(k)];
        drawCalls.push_back({c.firstIndexByte, c.indexCount, c.baseVertex, c.vertexCount});
    }
    EXPECT_GT(batches.size(), 20u);
    EXPECT_EQ(rebuilt.batches, batches);
    EXPECT_EQ(rebuilt.drawCalls, drawCalls);
    EXPECT_EQ(data.bounds.min, one.bounds.min);
    EXPECT_EQ(data.bounds.max, one.bounds.max);
    // The draw calls' properties come from their first instructions, the bytes from the records.
    const UIDrawCallProperties& names = GetUIDrawCallProperties();
    const auto propertiesOf = [&names](const CanvasBatchData& d) {
        std::vector<std::vector<float>> out;
        for (int32_t k = 0; k < d.drawCallsInUse; ++k)
        {
            const ShaderPropertySheet& sheet = *d.drawCalls[size_t(k)].properties;
            std::vector<float> values;
            for (FastPropertyName name : {names.mainTexTexelSize, names.textureSampleAdd, names.clipRect})
            {
                const Vector4f v = sheet.GetVector(sheet.FindVectorPropertyIndex(name));
                values.insert(values.end(), {v.x, v.y, v.z, v.w});
            }
            values.push_back(sheet.GetFloat(sheet.FindPropertyIndex(names.useClipRect, kShaderPropFloat)));
            out.push_back(values);
        }
        return out;
    };
    EXPECT_EQ(propertiesOf(data), propertiesOf(one));
    std::vector<uint8_t> vertexBytes(size_t(24) * size_t(vertices));
    std::vector<uint16_t> indexValues(static_cast<size_t>(indices));
    const UIFillCounts counts = FillCanvasGeometry(records.data(), int32_t(records.size()), vertexBytes.data(), indexValues.data(), 0, false);
    vertexBytes.resize(size_t(24) * counts.vertices);
    indexValues.resize(counts.indices);
    std::vector<uint8_t> indexBytes(indexValues.size() * 2);
    std::memcpy(indexBytes.data(), indexValues.data(), indexBytes.size());
    ASSERT_GE(rebuilt.vertexBytes.size(), vertexBytes.size());
    ASSERT_GE(rebuilt.indexBytes.size(), indexBytes.size());
    EXPECT_EQ(std::vector<uint8_t>(rebuilt.vertexBytes.begin(), rebuilt.vertexBytes.begin() + ptrdiff_t(vertexBytes.size())), vertexBytes);
    EXPECT_EQ(std::vector<uint8_t>(rebuilt.indexBytes.begin(), rebuilt.indexBytes.begin() + ptrdiff_t(indexBytes.size())), indexBytes);
    data.Release();
    for (UIInstructionSource& s : sources)
        s.ReleaseMesh();
    EXPECT_EQ(quad->refCount.load(), 1);
    quad->Release();
    StopJobQueues();
    CleanupJobSystem();
}

TEST_F(CanvasBatchChainTest, ACanvasWithAlphaZeroOrNoSourcesGetsNoBatches)
{
    InitializeJobSystem(2);
    SharedMeshData* mesh = MakeQuadMesh(1);
    UIInstructionSource s = SourceOf(mesh, materials[0]->GetInstanceID());
    {
        CanvasBatchData data;
        ScheduleBatchBuilding(data, 0, &s, 4, 6, UIBatchParameters(), 1.0f);
        SyncJobFence(data.batchFence);
        EXPECT_TRUE(data.batches.empty());
        ScheduleBatchBuilding(data, 1, &s, 4, 6, UIBatchParameters(), 1.0f);
        SyncJobFence(data.batchFence);
        EXPECT_EQ(data.batches.size(), 1u);
        EXPECT_EQ(data.bounds.max.x, 8.0f);
    }
    s.ReleaseMesh();
    mesh->Release();
    StopJobQueues();
    CleanupJobSystem();
}

// An instruction names its job range and its place there in 32 bits: a canvas of more elements
// than that can name is refused whole, before anything reads its sources.
TEST_F(CanvasBatchChainTest, ACanvasOfMoreElementsThanTheRangesCanNameIsRefused)
{
    InitializeJobSystem(2);
    SharedMeshData* mesh = MakeQuadMesh(1);
    UIInstructionSource s = SourceOf(mesh, materials[0]->GetInstanceID());
    {
        CanvasBatchData data;
        ScopedLogCapture log;
        // Only one source exists: a count past the bound that were not refused would read past it.
        ScheduleBatchBuilding(data, (1 << 29) + 1, &s, 4, 6, UIBatchParameters(), 1.0f);
        SyncJobFence(data.batchFence);
        EXPECT_TRUE(data.batches.empty());
        EXPECT_EQ(log.Count("A canvas of 536870913 UI elements is not drawn; at most 536870912 are."), 1);
        ScheduleBatchBuilding(data, 1, &s, 4, 6, UIBatchParameters(), 1.0f);
        SyncJobFence(data.batchFence);
        EXPECT_EQ(data.batches.size(), 1u) << "the next rebuild draws";
    }
    s.ReleaseMesh();
    mesh->Release();
    StopJobQueues();
    CleanupJobSystem();
}

TEST_F(CanvasBatchChainTest, ARebuildReportsAnOversizedRangeOncePerSourceAndDrawsTheRest)
{
    InitializeJobSystem(2);
    SharedMeshData* quad = MakeQuadMesh(1);
    SharedMeshData* large = MakeQuadMesh(16384); // 65,536 vertices
    struct Case
    {
        uint32_t vertices;
        bool reported;
    };
    // The largest range a draw call holds, one more, and well past.
    for (const Case c : {Case{65535, false}, Case{65536, true}, Case{70000, true}})
    {
        SCOPED_TRACE(c.vertices);
        std::vector<UIInstructionSource> sources;
        for (int i = 0; i < 3; ++i)
        {
            Matrix4x4f m;
            m.MakeTranslation(Vector3f(float(i) * 20.0f, 0.0f, 0.0f));
            sources.push_back(SourceOf(i == 1 ? large : quad, materials[0]->GetInstanceID(), m));
        }
        SubMesh& range = sources[1].drawRanges[0];
        range.vertexCount = c.vertices;
        range.indexCount = std::min(range.indexCount, (c.vertices / 4) * 6); // whole quads of the range
        const uint32_t drawn = c.reported ? 8u : 8u + c.vertices;
        ScopedLogCapture log;
        CanvasBatchData data;
        for (int rebuild = 0; rebuild < 2; ++rebuild)
        {
            ScheduleBatchBuilding(data, 3, sources.data(), 8 + int32_t(c.vertices), 12 + int32_t(range.indexCount), UIBatchParameters(), 1.0f);
            SyncJobFence(data.batchFence);
            FinishGeometryJob(device, uint32_t(data.geometryJobIndex));
        }
        EXPECT_EQ(log.Count(std::to_string(c.vertices) + " vertices"), c.reported ? 1 : 0);
        uint32_t vertices = 0;
        for (int32_t d = 0; d < data.drawCallsInUse; ++d)
            vertices += data.drawCalls[d].vertexCount;
        EXPECT_EQ(vertices, drawn);
        for (UIInstructionSource& s : sources)
            s.ReleaseMesh();
    }
    quad->Release();
    large->Release();
    StopJobQueues();
    CleanupJobSystem();
}

TEST_F(CanvasBatchChainTest, ABufferPairHeldByABatchRendererIsReplacedNotReused)
{
    CanvasBatchData data;
    EnsureCanvasBuffers(data, 10, 12, 0);
    UIBufferPair* first = data.buffers;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->vertices->desc.size, 240u);
    EXPECT_EQ(first->indices->desc.size, 24u);
    EnsureCanvasBuffers(data, 5, 6, 0);
    EXPECT_EQ(data.buffers, first); // large enough and not shared
    RetainUIBufferPair(first);      // as a batch renderer does
    EnsureCanvasBuffers(data, 5, 6, 0);
    EXPECT_NE(data.buffers, first);
    EXPECT_EQ(first->refCount, 1);
    ReleaseUIBufferPair(first);
}
