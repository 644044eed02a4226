#include <algorithm>
#include <deque>
#include <thread>
#include <vector>
#include "Runtime/Camera/CullingGroups/CullingGroup.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
struct Batch
{
    CullingGroup* group;
    std::vector<CullingGroupEvent> events;
};
std::vector<Batch> s_Batches;
void (*s_OnBatch)(CullingGroup&) = nullptr;

void Record(CullingGroup& group, const CullingGroupEvent* events, int32_t count)
{
    s_Batches.push_back(Batch{&group, std::vector<CullingGroupEvent>(events, events + count)});
    if (s_OnBatch != nullptr)
        s_OnBatch(group);
}

constexpr int32_t kCamera = 100;
constexpr int32_t kOtherCamera = 200;

class CullingGroupTest : public testing::Test
{
protected:
    ScopedSlotInstall<CullingGroupEventDelivery> delivery{gCullingGroupEventDelivery, &Record};
    SceneCullingParameters parameters;
    std::vector<CullingGroup*> groups;

    void SetUp() override
    {
        InitializeCullingGroupRegistry();
        s_Batches.clear();
        s_OnBatch = nullptr;
        // One plane: everything with x >= 0 is in front.
        const Plane plane(Vector3f(1, 0, 0), 0);
        parameters.SetPlanes(LODParameters(), ~0u, ~uint64_t(0), &plane, 1);
    }
    void TearDown() override
    {
        for (CullingGroup* g : groups)
            DisposeCullingGroup(g);
        CleanupCullingGroupRegistry();
        s_OnBatch = nullptr;
    }
    CullingGroup& Make(const std::vector<Vector4f>& spheres, int32_t camera = kCamera)
    {
        CullingGroup* g = VX_NEW(CullingGroup, kMemCulling);
        storage.push_back(spheres);
        g->SetBoundingSpheres(storage.back().data(), int32_t(spheres.size()));
        g->targetCamera = camera;
        g->SetEnabled(true);
        groups.push_back(g);
        return *g;
    }
    void Cull(int32_t camera = kCamera) { ProcessCullingGroups(GetCullingGroupRegistry(), parameters, camera, nullptr, JobFence()); }
    std::deque<std::vector<Vector4f>> storage;
};

std::vector<uint8_t> States(const CullingGroup& g) { return std::vector<uint8_t>(g.currentStates.begin(), g.currentStates.end()); }
} // namespace

TEST_F(CullingGroupTest, VisibilityAndBandsOfEachSphere)
{
    // Reference at the origin, bands at 2 and 4: thresholds 4 and 16 on v = d^2 - r^2.
    const float distances[] = {2, 4};
    CullingGroup& g = Make({
        {-1, 0, 0, 1},      // touching the plane: inside; v = 0, band 0
        {-1.01f, 0, 0, 1},  // just behind: outside; band 0
        {2, 0, 0, 0},       // v = 4 exactly on the first threshold: the nearer band
        {2.5f, 0, 0, 1.5f}, // v = 6.25 - 2.25 = 4: also on it
        {3, 0, 0, 0},       // v = 9: band 1
        {5, 0, 0, 0},       // v = 25: beyond the last threshold, band 2
        {0, 4, 0, 0},       // v = 16 on the second threshold, in the one-by-one tail: band 1
    });
    g.SetBoundingDistances(distances, 2);
    Cull();
    EXPECT_EQ(States(g), (std::vector<uint8_t>{0x80, 0x00, 0x80, 0x80, 0x81, 0x82, 0x81}));

    g.keepVisibleBeyondLastBand = false;
    Cull();
    EXPECT_EQ(g.currentStates[5], 0x02) << "past the last band a visible sphere reads as hidden";
    EXPECT_EQ(g.currentStates[4], 0x81);
}

TEST_F(CullingGroupTest, AGroupWithoutBandsKeepsItsBandBits)
{
    CullingGroup& g = Make({{1, 0, 0, 0.5f}, {-3, 0, 0, 0.5f}});
    g.currentStates[0] = 0x05;
    g.currentStates[1] = 0x83;
    Cull();
    EXPECT_EQ(States(g), (std::vector<uint8_t>{0x85, 0x03}));
}

TEST_F(CullingGroupTest, BothBatchesGoOutVisibleTransitionsFirst)
{
    CullingGroup& g = Make({{-5, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}});
    g.previousStates[0] = 0x80; // was visible, now hidden: a change of the second batch
    g.currentStates[0] = 0x80;
    Cull();
    ASSERT_EQ(s_Batches.size(), 2u);
    ASSERT_EQ(s_Batches[0].events.size(), 2u);
    EXPECT_EQ(s_Batches[0].events[0].index, 1);
    EXPECT_EQ(s_Batches[0].events[0].previousState, 0x00);
    EXPECT_EQ(s_Batches[0].events[0].currentState, 0x80);
    EXPECT_EQ(s_Batches[0].events[1].index, 2);
    ASSERT_EQ(s_Batches[1].events.size(), 1u) << "the visible ones were reported already";
    EXPECT_EQ(s_Batches[1].events[0].index, 0);
    EXPECT_EQ(s_Batches[1].events[0].previousState, 0x80);
    EXPECT_EQ(s_Batches[1].events[0].currentState, 0x00);
    EXPECT_EQ(States(g), std::vector<uint8_t>(g.previousStates.begin(), g.previousStates.end()));

    s_Batches.clear();
    Cull();
    ASSERT_EQ(s_Batches.size(), 2u) << "nothing changed: two empty batches all the same";
    EXPECT_TRUE(s_Batches[0].events.empty());
    EXPECT_TRUE(s_Batches[1].events.empty());
}

// The scan passes over blocks of 16 unchanged states: changes at either end of a block and in
// the short tail are all reported, in sphere order.
TEST_F(CullingGroupTest, ChangesAtBlockEdgesAndInTheTailAreAllReported)
{
    std::vector<Vector4f> spheres(40, Vector4f(-5, 0, 0, 1)); // all hidden, as they were
    const int32_t moved[] = {0, 15, 16, 31, 32, 39};
    for (int32_t i : moved)
        spheres[size_t(i)].x = 3;
    CullingGroup& g = Make(spheres);
    Cull();
    ASSERT_EQ(s_Batches.size(), 2u);
    std::vector<int32_t> reported;
    for (const CullingGroupEvent& e : s_Batches[0].events)
        reported.push_back(e.index);
    EXPECT_EQ(reported, std::vector<int32_t>(std::begin(moved), std::end(moved)));
    EXPECT_TRUE(s_Batches[1].events.empty());

    // One sphere of the second block goes back out of view: only it is reported, in the second batch.
    storage.back()[16].x = -5;
    s_Batches.clear();
    Cull();
    ASSERT_EQ(s_Batches.size(), 2u);
    EXPECT_TRUE(s_Batches[0].events.empty());
    ASSERT_EQ(s_Batches[1].events.size(), 1u);
    EXPECT_EQ(s_Batches[1].events[0].index, 16);
    EXPECT_EQ(States(g), std::vector<uint8_t>(g.previousStates.begin(), g.previousStates.end()));
}

TEST_F(CullingGroupTest, AnotherCamerasCullClearsVisibilityWithoutEvents)
{
    const float distances[] = {10};
    CullingGroup& g = Make({{1, 0, 0, 0}, {20, 0, 0, 0}});
    g.SetBoundingDistances(distances, 1);
    Cull();
    EXPECT_EQ(States(g), (std::vector<uint8_t>{0x80, 0x81}));
    s_Batches.clear();

    Cull(kOtherCamera);
    EXPECT_TRUE(s_Batches.empty()) << "only the target camera's cull delivers";
    EXPECT_EQ(States(g), (std::vector<uint8_t>{0x00, 0x01})) << "bands measured, visibility cleared";

    Cull();
    ASSERT_EQ(s_Batches.size(), 2u);
    EXPECT_TRUE(s_Batches[0].events.empty()) << "compared with what was last reported: unchanged";
    EXPECT_TRUE(s_Batches[1].events.empty());
}

TEST_F(CullingGroupTest, RegistryRemovalMovesTheLastGroupIntoTheSlot)
{
    CullingGroup& a = Make({});
    CullingGroup& b = Make({});
    CullingGroup& c = Make({});
    a.SetEnabled(false);
    EXPECT_EQ(a.registryIndex, -1);
    EXPECT_EQ(c.registryIndex, 0);
    EXPECT_EQ(b.registryIndex, 1);
    EXPECT_EQ(GetCullingGroupRegistry()[0], &c);
    a.SetEnabled(false);
    EXPECT_EQ(GetCullingGroupRegistry().size(), 2u) << "disabling twice does nothing";
    a.SetEnabled(true);
    EXPECT_EQ(a.registryIndex, 2);
}

TEST_F(CullingGroupTest, AGroupRemovedFromItsEventsDoesNotStretchTheLoop)
{
    Make({{1, 0, 0, 1}});
    Make({{1, 0, 0, 1}});
    // The first group's handler disables both groups.
    s_OnBatch = [](CullingGroup&) {
        CullingGroupRegistry& registry = GetCullingGroupRegistry();
        while (!registry.empty())
            registry.back()->SetEnabled(false);
    };
    Cull();
    EXPECT_EQ(s_Batches.size(), 2u) << "the first group's two batches, then the loop ends";
    EXPECT_TRUE(GetCullingGroupRegistry().empty());
}

TEST_F(CullingGroupTest, TheFinalizerHandsTheGroupToTheMainThread)
{
    CullingGroup* leaked = VX_NEW(CullingGroup, kMemCulling);
    leaked->SetEnabled(true);
    ScopedLogCapture log;
    std::thread finalizer([&] { DisposeCullingGroupFromFinalizer(leaked); });
    finalizer.join();
    EXPECT_EQ(log.Count("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely result in a crash."),
              1);
    ASSERT_EQ(GetCullingGroupRegistry().size(), 1u) << "the finalizer thread leaves the registry alone";
    EXPECT_EQ(GetCullingGroupRegistry()[0], leaked);
    Cull();
    EXPECT_TRUE(GetCullingGroupRegistry().empty()) << "destroyed on the main thread before the walk";
    EXPECT_TRUE(s_Batches.empty());
}

TEST_F(CullingGroupTest, ManySpheresSplitAcrossJobsMatchOneByOne)
{
    const bool started = GetJobQueue() == nullptr;
    if (started)
        InitializeJobSystem(3);
    const float distances[] = {5, 10, 20};
    std::vector<CullingGroup*> made;
    for (int n : {1000, 3, 0, 2500, 17})
    {
        std::vector<Vector4f> spheres;
        for (int i = 0; i < n; ++i)
            spheres.push_back(Vector4f(float((i * 37) % 61) - 30.0f, float(i % 7), float((i * 13) % 11), float(i % 5) * 0.5f));
        CullingGroup& g = Make(spheres);
        g.SetBoundingDistances(distances, 3);
        g.referencePoint = Vector3f(1, 2, 3);
        made.push_back(&g);
    }
    Cull();
    for (CullingGroup* g : made)
        for (int32_t i = 0; i < g->sphereCount; ++i)
        {
            const Vector4f& s = g->spheres[i];
            const float dx = s.x - 1, dy = s.y - 2, dz = s.z - 3;
            const float v = dx * dx + dy * dy + dz * dz - s.w * s.w;
            const uint8_t band = uint8_t((v > 25) + (v > 100) + (v > 400));
            const uint8_t visible = s.x >= -s.w ? 0x80 : 0;
            ASSERT_EQ(g->currentStates[i], uint8_t(band | visible)) << "sphere " << i << " of " << g->sphereCount;
        }
    if (started)
        CleanupJobSystem();
}

// The jobs mark the blocks they changed and the scan visits only those: changes on both sides
// of the pieces' edges (which fall inside blocks), in the tail and in a second group still all
// arrive, in order, and a group that another's handler resizes is scanned whole, by its new size.
TEST_F(CullingGroupTest, ChangesAroundJobEdgesReachTheEventsOfEveryGroup)
{
    const bool started = GetJobQueue() == nullptr;
    if (started)
        InitializeJobSystem(3);
    CullingGroup& a = Make(std::vector<Vector4f>(5000, Vector4f(-5, 0, 0, 1)));
    CullingGroup& b = Make(std::vector<Vector4f>(5000, Vector4f(-5, 0, 0, 1)));
    b.SetBoundingSpheres(storage[1].data(), 300);
    Cull();
    ASSERT_EQ(s_Batches.size(), 4u);
    for (const Batch& batch : s_Batches)
        EXPECT_TRUE(batch.events.empty());

    // The pieces' edges fall inside blocks of 64; the changes right after an edge are the only
    // ones of their block, so only the later piece can see them.
    const int32_t jobs = std::min(2 * GetJobQueueThreadCount() + 2, 16);
    const int32_t edge = (5300 + jobs - 1) / jobs;
    ASSERT_NE(edge % 64, 0);
    const std::vector<int32_t> movedA = {0, 63, 64, edge, 2 * edge + 1, 4999};
    const std::vector<int32_t> movedB = {0, 4, 299};
    for (int32_t i : movedA)
        storage[0][size_t(i)].x = 3;
    for (int32_t i : movedB)
        storage[1][size_t(i)].x = 3;
    // b grows from a's handler, past what its marks cover.
    s_OnBatch = [](CullingGroup& g) {
        if (s_Batches.size() == 1)
            for (CullingGroup* other : GetCullingGroupRegistry())
                if (other != &g)
                    other->SetBoundingSpheres(other->spheres, 5000);
    };
    s_Batches.clear();
    Cull();
    ASSERT_EQ(s_Batches.size(), 4u);
    auto indices = [](const Batch& batch) {
        std::vector<int32_t> out;
        for (const CullingGroupEvent& e : batch.events)
            out.push_back(e.index);
        return out;
    };
    EXPECT_EQ(s_Batches[0].group, &a);
    EXPECT_EQ(indices(s_Batches[0]), movedA);
    EXPECT_TRUE(s_Batches[1].events.empty());
    EXPECT_EQ(s_Batches[2].group, &b);
    EXPECT_EQ(indices(s_Batches[2]), movedB);
    EXPECT_EQ(States(a), std::vector<uint8_t>(a.previousStates.begin(), a.previousStates.end()));
    if (started)
        CleanupJobSystem();
}

TEST_F(CullingGroupTest, AGroupDisposedByItsOwnHandlerIsFreedAfterItsDelivery)
{
    CullingGroup* group = VX_NEW(CullingGroup, kMemCulling);
    storage.push_back({{1, 0, 0, 1}});
    group->SetBoundingSpheres(storage.back().data(), 1);
    group->targetCamera = kCamera;
    group->SetEnabled(true);
    Make({{1, 0, 0, 1}});
    s_OnBatch = [](CullingGroup& g) {
        if (g.registryIndex == 0)
            DisposeCullingGroup(&g);
    };
    Cull();
    // The last group moved into the freed slot, which the loop has passed.
    ASSERT_EQ(s_Batches.size(), 1u) << "the disposed group's first batch only";
    EXPECT_EQ(s_Batches[0].group, group);
    ASSERT_EQ(GetCullingGroupRegistry().size(), 1u);
    EXPECT_EQ(groups[0]->registryIndex, 0);
}
