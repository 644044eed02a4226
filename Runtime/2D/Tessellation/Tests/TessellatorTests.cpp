// The tessellator's documented cases, its containers, and allocation failure at every step.
#include <cstdlib>
#include <map>
#include "Runtime/2D/Tessellation/BucketPool.h"
#include "Runtime/2D/Tessellation/EventQueue.h"
#include "Runtime/2D/Tessellation/TessMesh.h"
#include "Runtime/2D/Tessellation/Tests/TessellatorOracles.h"
#include "Runtime/2D/Tessellation/Tests/TessellatorShapes.h"

using namespace tessoracle;

namespace
{
// Hooks over malloc that count calls, track what is live, and fail from the n-th call on.
struct CountingHeap
{
    int calls = 0;
    int failAt = 0; // 0: never
    std::map<void*, size_t> live;

    static void* Alloc(void* self, size_t size) { return static_cast<CountingHeap*>(self)->Take(nullptr, size); }
    static void* Realloc(void* self, void* p, size_t size) { return static_cast<CountingHeap*>(self)->Take(p, size); }
    static void Free(void* self, void* p)
    {
        static_cast<CountingHeap*>(self)->live.erase(p);
        std::free(p);
    }
    void* Take(void* old, size_t size)
    {
        if (++calls == failAt || (failAt != 0 && calls > failAt))
            return nullptr;
        void* p = std::realloc(old, size);
        if (p != nullptr)
        {
            live.erase(old);
            live[p] = size;
        }
        return p;
    }
    TessAllocator Hooks(int bucketSize = 0, bool realloc = true)
    {
        return TessAllocator{Alloc, realloc ? Realloc : nullptr, Free, this, bucketSize, bucketSize, bucketSize, bucketSize, bucketSize, 0};
    }
};

bool HasVertexNear(const Result& r, float x, float y)
{
    for (size_t i = 0; i + 1 < r.vertices.size(); i += 2)
        if (std::fabs(r.vertices[i] - x) < 1e-6f && std::fabs(r.vertices[i + 1] - y) < 1e-6f)
            return true;
    return false;
}

TEST(Tessellator, DocumentedCases)
{
    struct Case
    {
        const char* name;
        ContourSet contours;
        int rule;
        int polySize;
        int elements; // -1: not checked
        int vertices; // -1: not checked
        double area;
    } cases[] = {
        {"a one-point and a two-point contour", {{{1, 1}}, {{0, 0}, {3, 1}}}, kTessWindingOdd, 3, 0, 0, 0},
        {"coincident points", {{{2, 2}, {2, 2}, {2, 2}, {2, 2}}}, kTessWindingOdd, 3, 0, 0, 0},
        {"all contours collinear", {{{0, 0}, {1, 0}, {2, 0}}, {{3, 0}, {-1, 0}}}, kTessWindingNonZero, 3, 0, 0, 0},
        {"repeated points merged", {{{0, 0}, {0, 0}, {1, 0}, {1, 1}, {1, 1}, {1, 1}, {0, 1}}}, kTessWindingOdd, 3, 2, 4, 1},
        {"contours sharing a vertex", {Square(0, 0, 1), Square(1, 1, 1)}, kTessWindingOdd, 3, 4, 7, 2},
        {"figure eight, odd", {FigureEight()}, kTessWindingOdd, 3, -1, -1, 5},
        {"figure eight, nonzero", {FigureEight()}, kTessWindingNonZero, 3, -1, -1, 5},
        {"figure eight, positive", {FigureEight()}, kTessWindingPositive, 3, -1, -1, 4},
        {"figure eight, negative", {FigureEight()}, kTessWindingNegative, 3, -1, -1, 1},
        {"same-orientation hole, odd", {Square(0, 0, 10), Square(3, 3, 4)}, kTessWindingOdd, 3, -1, 8, 84},
        {"same-orientation hole, nonzero", {Square(0, 0, 10), Square(3, 3, 4)}, kTessWindingNonZero, 3, -1, -1, 100},
        {"opposite hole, odd", {Square(0, 0, 10), Reversed(Square(3, 3, 4))}, kTessWindingOdd, 3, -1, 8, 84},
        {"opposite hole, nonzero", {Square(0, 0, 10), Reversed(Square(3, 3, 4))}, kTessWindingNonZero, 3, -1, 8, 84},
        {"convex square, size 3", {Square(0, 0, 2)}, kTessWindingOdd, 3, 2, 4, 4},
        {"convex square, size 8", {Square(0, 0, 2)}, kTessWindingOdd, 8, 1, 4, 4},
        {"winding rule out of range", {Square(0, 0, 2)}, 7, 3, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        const Result r = RunOurs(c.contours, c.rule, c.polySize);
        EXPECT_EQ(r.ok, 1) << c.name;
        if (c.elements >= 0)
        {
            EXPECT_EQ(r.elementCount, c.elements) << c.name;
        }
        if (c.vertices >= 0)
        {
            EXPECT_EQ(int(r.vertices.size() / 2), c.vertices) << c.name;
        }
        EXPECT_NEAR(OutputArea(r), c.area, 1e-5) << c.name;
        ExpectWellFormedElements(r, c.name);
    }
}

TEST(Tessellator, SizeThreeGivesOnlyTrianglesAndSizeEightPadsAConvexSquare)
{
    const Result triangles = RunOurs({Star(7, 3, 5, 0, 0)}, kTessWindingNonZero, 3);
    ASSERT_GT(triangles.elementCount, 0);
    for (int32_t index : triangles.elements)
        EXPECT_GE(index, 0);

    const Result square = RunOurs({Square(0, 0, 2)}, kTessWindingOdd, 8);
    ASSERT_EQ(square.elementCount, 1);
    ASSERT_EQ(square.elements.size(), 8u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(square.elements[k], k); // vertices are numbered in the order the polygon meets them
    for (int k = 4; k < 8; ++k)
        EXPECT_EQ(square.elements[k], -1);
}

TEST(Tessellator, ACrossingBecomesAVertexAtTheAveragedInterpolation)
{
    // (0,0)-(3,3) crosses (0,2)-(2,0) at (1,1). L1 distances from the crossing: 2 and 4 on the
    // first edge, 2 and 2 on the second, so its coordinates are
    // 0.5 * (4 * (0,0) + 2 * (3,3)) / 6 + 0.5 * (2 * (0,2) + 2 * (2,0)) / 4 = (0.5,0.5) + (0.5,0.5).
    const Result r = RunOurs({{{0, 0}, {3, 3}, {0, 2}, {2, 0}}}, kTessWindingOdd, 3);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.vertices.size() / 2, 5u);
    EXPECT_TRUE(HasVertexNear(r, 1, 1));
    // The two lobes: (0,0),(2,0),(1,1) and (1,1),(3,3),(0,2).
    EXPECT_NEAR(std::fabs(OutputArea(r)), 1.0 + 2.0, 1e-5);
}

TEST(Tessellator, OutputCoordinateCountIsClampedToTwoOrThree)
{
    const float points[] = {0, 0, 5, 2, 0, 5, 2, 2, 5, 0, 2, 5};
    for (int asked : {1, 2, 3, 4, 9})
    {
        Tessellator* tess = Tessellator::Create(nullptr);
        tess->AddContour(3, points, 3 * sizeof(float), 4);
        ASSERT_EQ(tess->Tessellate(kTessWindingOdd, kTessPolygons, 3, asked, nullptr), 1);
        const int width = asked < 2 ? 2 : (asked > 3 ? 3 : asked);
        ASSERT_EQ(tess->GetVertexCount(), 4);
        const float* v = tess->GetVertices();
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_TRUE((v[i * width] == 0 || v[i * width] == 2) && (v[i * width + 1] == 0 || v[i * width + 1] == 2)) << asked;
            if (width == 3)
            {
                EXPECT_EQ(v[i * width + 2], 5.0f) << asked;
            }
        }
        Tessellator::Destroy(tess);
    }
}

TEST(Tessellator, NoContoursOrASecondCallReturnsZeroWithNoOutput)
{
    Tessellator* tess = Tessellator::Create(nullptr);
    EXPECT_EQ(tess->Tessellate(kTessWindingOdd, kTessPolygons, 3, 2, nullptr), 0);
    EXPECT_EQ(tess->GetElementCount(), 0);
    const Contour square = Square(0, 0, 1);
    tess->AddContour(2, square.data(), sizeof(Point), 4);
    EXPECT_EQ(tess->Tessellate(kTessWindingOdd, kTessPolygons, 3, 2, nullptr), 1);
    EXPECT_EQ(tess->GetElementCount(), 2);
    EXPECT_EQ(tess->Tessellate(kTessWindingOdd, kTessPolygons, 3, 2, nullptr), 0);
    EXPECT_EQ(tess->GetElementCount(), 0);
    EXPECT_EQ(tess->GetElements(), nullptr);
    EXPECT_EQ(tess->GetVertices(), nullptr);
    Tessellator::Destroy(tess);
}

TEST(Tessellator, PolygonSizesBelowThreeWriteWholeTriangles)
{
    // The element array holds three entries per triangle (the sanitizer build sees any write past it).
    const Contour a = Square(0, 0, 1), b = Square(3, 0, 1);
    for (int size : {-4, 0, 1, 2})
    {
        Tessellator* tess = Tessellator::Create(nullptr);
        tess->AddContour(2, a.data(), sizeof(Point), 4);
        tess->AddContour(2, b.data(), sizeof(Point), 4);
        ASSERT_EQ(tess->Tessellate(kTessWindingOdd, kTessPolygons, size, 2, nullptr), 1) << size;
        Result r;
        r.polySize = 3;
        r.elementCount = tess->GetElementCount();
        r.vertices.assign(tess->GetVertices(), tess->GetVertices() + 2 * tess->GetVertexCount());
        r.elements.assign(tess->GetElements(), tess->GetElements() + 3 * r.elementCount);
        Tessellator::Destroy(tess);
        ASSERT_EQ(r.elementCount, 4) << size;
        EXPECT_NEAR(OutputArea(r), 2.0, 1e-6) << size;
        ExpectWellFormedElements(r, "size below three");
    }
}

TEST(Tessellator, ANonFiniteCoordinateFailsTheTessellation)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    for (const Contour& bad : {Contour{{0, 0}, {nan, 0}, {1, 1}}, Contour{{0, 0}, {1, 0}, {1, -inf}}})
    {
        const Result r = RunOurs({Square(5, 5, 1), bad}, kTessWindingOdd, 3);
        EXPECT_EQ(r.ok, 0);
        EXPECT_EQ(r.elementCount, 0);
    }
}

TEST(Tessellator, BoundaryContoursAndConnectedPolygons)
{
    const Result outline = RunOurs({Square(0, 0, 10), Square(3, 3, 4)}, kTessWindingOdd, 3, kTessBoundaryContours);
    ASSERT_EQ(outline.ok, 1);
    ASSERT_EQ(outline.elementCount, 2);
    EXPECT_EQ(outline.vertices.size(), 16u);
    std::vector<std::pair<int, int>> ranges = {{outline.elements[0], outline.elements[1]}, {outline.elements[2], outline.elements[3]}};
    EXPECT_EQ(ranges[0], std::make_pair(0, 4));
    EXPECT_EQ(ranges[1], std::make_pair(4, 4));
    // The outer contour runs with the inside on its left, the hole's the other way.
    double areas[2];
    for (int c = 0; c < 2; ++c)
    {
        std::vector<Point> p;
        for (int k = 0; k < 4; ++k)
            p.push_back({outline.vertices[2 * (ranges[c].first + k)], outline.vertices[2 * (ranges[c].first + k) + 1]});
        areas[c] = SignedArea(p);
    }
    EXPECT_NEAR(std::max(areas[0], areas[1]), 100, 1e-5);
    EXPECT_NEAR(std::min(areas[0], areas[1]), -16, 1e-5);

    const Result connected = RunOurs({Square(0, 0, 1)}, kTessWindingOdd, 3, kTessConnectedPolygons);
    ASSERT_EQ(connected.elementCount, 2);
    ASSERT_EQ(connected.elements.size(), 12u);
    for (int polygon = 0; polygon < 2; ++polygon)
    {
        const int32_t* neighbours = &connected.elements[polygon * 6 + 3];
        EXPECT_EQ(std::count(neighbours, neighbours + 3, 1 - polygon), 1) << polygon;
        EXPECT_EQ(std::count(neighbours, neighbours + 3, -1), 2) << polygon;
    }
}

TEST(Tessellator, DelaunayRefinementFlipsToTheShortDiagonal)
{
    // A tall thin rhombus: the sweep joins its top and bottom corners; refinement takes the
    // short diagonal (0,0)-(2,0), so both triangles contain it.
    const Contour rhombus = {{0, 0}, {1, -10}, {2, 0}, {1, 10}};
    for (int refine : {0, 1})
    {
        Tessellator* tess = Tessellator::Create(nullptr);
        tess->processCDT = refine;
        tess->AddContour(2, rhombus.data(), sizeof(Point), 4);
        ASSERT_EQ(tess->Tessellate(kTessWindingOdd, kTessPolygons, 3, 2, nullptr), 1);
        Result r;
        r.polySize = 3;
        r.elementCount = tess->GetElementCount();
        r.vertices.assign(tess->GetVertices(), tess->GetVertices() + 2 * tess->GetVertexCount());
        r.elements.assign(tess->GetElements(), tess->GetElements() + 3 * r.elementCount);
        Tessellator::Destroy(tess);
        ASSERT_EQ(r.elementCount, 2);
        EXPECT_NEAR(OutputArea(r), 20, 1e-5);
        for (int i = 0; i < 2; ++i)
        {
            int onShortDiagonal = 0;
            for (const Point& p : Polygon(r, i))
                onShortDiagonal += p.y == 0;
            EXPECT_EQ(onShortDiagonal, refine ? 2 : 1) << "refine " << refine << ", triangle " << i;
        }
    }
}

TEST(TessellatorHooks, BucketCountsTakeDefaultsAndAreClampedWhenTheirPoolsAreMade)
{
    CountingHeap heap;
    TessAllocator hooks = heap.Hooks();
    hooks.meshEdgeBucketSize = 3;
    hooks.meshVertexBucketSize = 100000;
    hooks.meshFaceBucketSize = 0;
    hooks.dictNodeBucketSize = -5;
    hooks.regionBucketSize = 9000;
    Tessellator* tess = Tessellator::Create(&hooks);
    ASSERT_NE(tess, nullptr);
    EXPECT_EQ(tess->alloc.regionBucketSize, 4096);
    EXPECT_EQ(tess->alloc.meshEdgeBucketSize, 3); // not clamped before its pool exists
    EXPECT_EQ(tess->alloc.meshFaceBucketSize, 256);
    const Contour square = Square(0, 0, 1);
    tess->AddContour(2, square.data(), sizeof(Point), 4);
    EXPECT_EQ(tess->alloc.meshEdgeBucketSize, 16);
    EXPECT_EQ(tess->alloc.meshVertexBucketSize, 4096);
    EXPECT_EQ(tess->alloc.dictNodeBucketSize, -5);
    EXPECT_EQ(tess->Tessellate(kTessWindingOdd, kTessPolygons, 3, 2, nullptr), 1);
    EXPECT_EQ(tess->alloc.dictNodeBucketSize, 16);
    Tessellator::Destroy(tess);
    EXPECT_TRUE(heap.live.empty());

    Tessellator* defaults = Tessellator::Create(nullptr);
    const int expected[] = {512, 512, 256, 512, 256};
    const int got[] = {defaults->alloc.meshEdgeBucketSize, defaults->alloc.meshVertexBucketSize, defaults->alloc.meshFaceBucketSize,
                       defaults->alloc.dictNodeBucketSize, defaults->alloc.regionBucketSize};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(got[i], expected[i]) << i;
    Tessellator::Destroy(defaults);
}

TEST(TessellatorHooks, AllocationFailureAtEveryCallGivesZeroAndLeavesNothingBehind)
{
    const ContourSet set = {Star(9, 4, 5, 0, 0), Reversed(Circle(6, 1, 0.3f, 0.2f)), Square(-1, -1, 3)};
    CountingHeap probe;
    TessAllocator probeHooks = probe.Hooks(16);
    const Result reference = RunOurs(set, kTessWindingOdd, 8, kTessPolygons, &probeHooks);
    ASSERT_EQ(reference.ok, 1);
    ASSERT_TRUE(probe.live.empty());
    const int total = probe.calls;
    ASSERT_GT(total, 20);
    for (int n = 1; n <= total; ++n)
    {
        CountingHeap heap;
        heap.failAt = n;
        TessAllocator hooks = heap.Hooks(16);
        const Result r = RunOurs(set, kTessWindingOdd, 8, kTessPolygons, &hooks);
        EXPECT_EQ(r.ok, 0) << "failing call " << n;
        EXPECT_EQ(r.elementCount, 0) << "failing call " << n;
        EXPECT_TRUE(heap.live.empty()) << "failing call " << n << " leaves " << heap.live.size() << " blocks";
    }
}

TEST(BucketPool, TheFirstTakeUsesTheFirstBucketAndTheLastFreeItemAddsOne)
{
    CountingHeap heap;
    TessAllocator hooks = heap.Hooks();
    BucketPool* pool = CreateBucketPool(&hooks, "Test", 24, 4);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(heap.calls, 2); // the record and its first bucket
    char* first = static_cast<char*>(BucketPoolTake(pool));
    char* second = static_cast<char*>(BucketPoolTake(pool));
    char* third = static_cast<char*>(BucketPoolTake(pool));
    EXPECT_EQ(heap.calls, 2);
    EXPECT_EQ(second, first + 24); // lowest first
    EXPECT_EQ(third, first + 48);
    BucketPoolTake(pool); // only one item free: a new bucket comes first
    EXPECT_EQ(heap.calls, 3);
    BucketPoolReturn(pool, second);
    EXPECT_EQ(BucketPoolTake(pool), second);
    DestroyBucketPool(pool);
    EXPECT_TRUE(heap.live.empty());

    heap.failAt = heap.calls + 2; // the record succeeds, the bucket fails
    EXPECT_EQ(CreateBucketPool(&hooks, "Test", 8, 4), nullptr);
    EXPECT_TRUE(heap.live.empty());
}

struct QueueFixture : testing::Test
{
    CountingHeap heap;
    TessAllocator hooks = heap.Hooks();
    std::vector<TessVertex> vertices = std::vector<TessVertex>(64);

    static bool Leq(const TessVertex* a, const TessVertex* b) { return a->s < b->s || (a->s == b->s && a->t <= b->t); }
    TessVertex* At(int i, float s, float t)
    {
        vertices[i].s = s;
        vertices[i].t = t;
        return &vertices[i];
    }
};

TEST_F(QueueFixture, EqualMinimaComeFromTheHeapFirst)
{
    EventQueue* q = CreateEventQueue(&hooks, 4, Leq);
    EXPECT_EQ(EventQueueInsert(&hooks, q, At(0, 1, 1)), ~0);
    EXPECT_EQ(EventQueueInsert(&hooks, q, At(1, 0, 0)), ~1);
    ASSERT_TRUE(EventQueueInit(&hooks, q));
    const int32_t handle = EventQueueInsert(&hooks, q, At(2, 0, 0));
    EXPECT_GE(handle, 0);
    EXPECT_EQ(EventQueueMinimum(q), &vertices[2]);
    EXPECT_EQ(EventQueueExtractMin(q), &vertices[2]);
    EXPECT_EQ(EventQueueExtractMin(q), &vertices[1]);
    EXPECT_EQ(EventQueueExtractMin(q), &vertices[0]);
    EXPECT_EQ(EventQueueExtractMin(q), nullptr);
    DestroyEventQueue(&hooks, q);
}

TEST_F(QueueFixture, KeysRemovedBeforeInitialisationNeverComeOut)
{
    EventQueue* q = CreateEventQueue(&hooks, 4, Leq);
    const int32_t first = EventQueueInsert(&hooks, q, At(0, 0, 0));
    EventQueueInsert(&hooks, q, At(1, 1, 0));
    const int32_t last = EventQueueInsert(&hooks, q, At(2, 2, 0));
    EventQueueRemove(q, last);
    EventQueueRemove(q, first);
    ASSERT_TRUE(EventQueueInit(&hooks, q));
    EXPECT_EQ(EventQueueMinimum(q), &vertices[1]);
    EXPECT_EQ(EventQueueExtractMin(q), &vertices[1]);
    EXPECT_EQ(EventQueueExtractMin(q), nullptr);
    DestroyEventQueue(&hooks, q);
}

TEST_F(QueueFixture, SortedAndHeapEntriesComeOutInVertexOrderWithRemovalsAndHandleReuse)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> coordinate(0, 7);
    EventQueue* q = CreateEventQueue(&hooks, 40, Leq);
    std::vector<int32_t> handles;
    for (int i = 0; i < 40; ++i)
        handles.push_back(EventQueueInsert(&hooks, q, At(i, float(coordinate(random)), float(coordinate(random)))));
    ASSERT_TRUE(EventQueueInit(&hooks, q));
    for (int i = 40; i < 60; ++i)
        handles.push_back(EventQueueInsert(&hooks, q, At(i, float(coordinate(random)), float(coordinate(random)))));
    for (int32_t h : handles)
        EXPECT_NE(h, kTessInvalidHandle);
    std::set<TessVertex*> removed;
    for (int i : {3, 17, 39, 41, 55})
    {
        EventQueueRemove(q, handles[i]);
        removed.insert(&vertices[i]);
    }
    // A freed heap slot is handed out again first.
    const int32_t reused = EventQueueInsert(&hooks, q, At(60, 9, 9));
    EXPECT_EQ(reused, handles[55]);
    std::vector<TessVertex*> order;
    while (TessVertex* v = EventQueueExtractMin(q))
        order.push_back(v);
    EXPECT_EQ(order.size(), 56u);
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_TRUE(Leq(order[i - 1], order[i])) << i;
    for (TessVertex* v : order)
        EXPECT_EQ(removed.count(v), 0u);
    DestroyEventQueue(&hooks, q);
    EXPECT_TRUE(heap.live.empty());
}

TEST_F(QueueFixture, RemovalsSiftTheMovedKeyUpOrDown)
{
    // Inserted in this order each key lands at the next position without moving, so 3 ends at
    // position 15 (below 2 and 1) and 13 at position 9 (below 11 and 10). Removing 13 moves 3
    // under 11; left there, 10 and 11 would come out before it. Removing 1 then moves the last
    // key, 23, above 20 and 2, where only sifting down restores the order.
    EventQueue* q = CreateEventQueue(&hooks, 16, Leq);
    ASSERT_TRUE(EventQueueInit(&hooks, q));
    std::map<int, int32_t> handles;
    for (int s : {0, 10, 1, 11, 12, 20, 2, 14, 13, 15, 16, 21, 22, 23, 3})
        handles[s] = EventQueueInsert(&hooks, q, At(s, float(s), 0));
    EventQueueRemove(q, handles[13]);
    EventQueueRemove(q, handles[1]);
    std::vector<float> order;
    while (TessVertex* v = EventQueueExtractMin(q))
        order.push_back(v->s);
    EXPECT_EQ(order, (std::vector<float>{0, 2, 3, 10, 11, 12, 14, 15, 16, 20, 21, 22, 23}));
    DestroyEventQueue(&hooks, q);
}

TEST_F(QueueFixture, AFullHeapDoublesThroughTheReallocationHook)
{
    EventQueue* q = CreateEventQueue(&hooks, 2, Leq);
    ASSERT_TRUE(EventQueueInit(&hooks, q));
    for (int i = 0; i < 40; ++i)
        ASSERT_GE(EventQueueInsert(&hooks, q, At(i, float((i * 7) % 40), 0)), 0) << i;
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(EventQueueExtractMin(q)->s, float(i));
    EXPECT_EQ(EventQueueExtractMin(q), nullptr);
    DestroyEventQueue(&hooks, q);
    EXPECT_TRUE(heap.live.empty());
}

TEST_F(QueueFixture, AFullQueueWithoutReallocationGivesTheInvalidHandle)
{
    TessAllocator noRealloc = heap.Hooks(0, false);
    EventQueue* q = CreateEventQueue(&noRealloc, 2, Leq);
    EXPECT_EQ(EventQueueInsert(&noRealloc, q, At(0, 0, 0)), ~0);
    EXPECT_EQ(EventQueueInsert(&noRealloc, q, At(1, 1, 0)), ~1);
    EXPECT_EQ(EventQueueInsert(&noRealloc, q, At(2, 2, 0)), kTessInvalidHandle);
    ASSERT_TRUE(EventQueueInit(&noRealloc, q));
    EXPECT_GE(EventQueueInsert(&noRealloc, q, At(3, 3, 0)), 0);
    EXPECT_GE(EventQueueInsert(&noRealloc, q, At(4, 4, 0)), 0);
    EXPECT_EQ(EventQueueInsert(&noRealloc, q, At(5, 5, 0)), kTessInvalidHandle);
    EXPECT_EQ(kTessInvalidHandle, 0x0fffffff);
    DestroyEventQueue(&noRealloc, q);
}
} // namespace
