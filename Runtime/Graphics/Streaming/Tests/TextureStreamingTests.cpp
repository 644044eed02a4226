#include <memory>
#include <gtest/gtest.h>
#include "Runtime/Graphics/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/Graphics/Streaming/TextureStreamingManager.h"
#include "Runtime/SceneManager/Tests/SceneTestObjects.h"

namespace
{
constexpr int64_t kMB = 1024 * 1024;

// Every level a quarter of the one above: sizes[k], the bytes of levels k to 8, is 100 MB / 4^k.
void QuarteringSizes(int32_t (&sizes)[kStreamingLevelSizes])
{
    for (int k = 0; k < kStreamingLevelSizes; ++k)
        sizes[k] = int32_t((100 * kMB) >> (2 * k));
}

// Textures each on a renderer of its own at distance 10 × (i + 1) from the camera at the origin.
struct JobFixture
{
    TextureStreamingData data{kMemTextureStreaming};
    TextureStreamingResults results{kMemTextureStreaming};
    TextureStreamingCamera camera;

    explicit JobFixture(std::initializer_list<int> priorities, int32_t loaded = 0)
    {
        camera.pixelHeight = 1000;
        for (int priority : priorities)
        {
            const int32_t t = data.AllocateTexture();
            TextureStreamingTexture& texture = data.textures[t];
            texture.texelCount = 1.0f; // small enough that every camera asks level 0
            texture.priority = int8_t(priority);
            texture.SetLoaded(loaded);
            texture.SetRequested(loaded);
            QuarteringSizes(texture.sizes);
            TextureStreamingRenderer renderer;
            renderer.boundsCentre = Vector3f(0, 0, 10.0f * float(t + 1));
            renderer.listStart = data.AllocateBlock(1);
            renderer.countAndFlags = kStreamingRendererActive | 1u;
            data.entries[renderer.listStart] = TextureStreamingListEntry{t, 1.0f};
            data.renderers.push_back(renderer);
        }
        data.RefreshValid();
        results.minimumLevel = 0;
        results.maximumLevel = 7;
    }
    void Run(int64_t budget, bool withCamera = true)
    {
        results.Resize(int32_t(data.textures.size()), int32_t(data.renderers.size()), 16);
        RunTextureStreamingJob(TextureStreamingJobInput{&data, &camera, withCamera ? 1 : 0, 0, budget, 0}, results);
    }
    std::vector<int> Targets() const
    {
        std::vector<int> out;
        for (const TextureStreamingTextureResult& r : results.textures)
            out.push_back(r.targetLevel);
        return out;
    }
};

struct FakeUploads
{
    static inline int queued = 0;
    static inline bool done = true;
    static bool Queue(Texture2D*, int32_t, int32_t)
    {
        ++queued;
        return true;
    }
    static bool IsDone(Texture2D*, int32_t) { return done; }
};
bool Supported() { return true; }
TextureStreamingSettings TwoRequestsPerFrame()
{
    TextureStreamingSettings s;
    s.maxFileIORequests = 2;
    s.maxLevelReduction = 2;
    return s;
}
void NoCameras(dynamic_array<TextureStreamingCamera>&) {}
void OneCamera(dynamic_array<TextureStreamingCamera>& out)
{
    TextureStreamingCamera camera;
    camera.pixelHeight = 1000;
    out.push_back(camera);
}
void NoTextures(Renderer&, dynamic_array<std::pair<Texture2D*, float>>&) {}
} // namespace

TEST(TextureStreamingJob, OverTheBudgetTheFarthestTexturesDropFirst)
{
    JobFixture f({0, 0, 0, 0, 0, 0});
    f.Run(512 * kMB);
    EXPECT_EQ(f.results.desiredTotal, 600 * kMB);
    // 600 MB: the farthest loses a level (525 MB), then the next farthest (450 MB).
    EXPECT_EQ(f.Targets(), (std::vector<int>{0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(f.results.targetTotal, 450 * kMB);
    EXPECT_EQ(f.results.sortOrder[0], 0);
    EXPECT_EQ(f.results.sortOrder[5], 5);
}

TEST(TextureStreamingJob, TheLowestPriorityDropsBeforeAnyOther)
{
    // The nearest texture has the lowest priority: it loses one level per walk until it fits.
    JobFixture f({-5, 0, 0, 0, 0, 0});
    f.Run(512 * kMB);
    EXPECT_EQ(f.Targets(), (std::vector<int>{2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f.results.sortOrder[5], 0);
    // Never past the maximum level, however small the budget.
    f.results.maximumLevel = 3;
    f.Run(1);
    EXPECT_EQ(f.Targets(), (std::vector<int>{3, 3, 3, 3, 3, 3}));
}

TEST(TextureStreamingJob, EqualPrioritiesLoadTheNearerFirst)
{
    JobFixture f({0, 0, 0}, 2);
    f.Run(1024 * kMB);
    ASSERT_EQ(f.results.loadOrderLength, 3);
    EXPECT_EQ(f.results.loadOrder[0], 0);
    EXPECT_EQ(f.results.loadOrder[1], 1);
    EXPECT_EQ(f.results.loadOrder[2], 2);
}

TEST(TextureStreamingJob, WithoutCamerasRequestedLevelsStayWhileTheBudgetAllows)
{
    JobFixture f({0, 0, 0});
    f.data.textures[1].SetRequested(1);
    f.data.textures[1].SetLoaded(1);
    // Requested levels 0, 1, 0 cost 100, 25 and 100 MB: 150 MB keeps the first two.
    f.Run(150 * kMB, false);
    for (const TextureStreamingTextureResult& r : f.results.textures)
        EXPECT_EQ(r.desiredLevel, 7);
    EXPECT_EQ(f.Targets(), (std::vector<int>{0, 1, 7}));
}

TEST(TextureStreamingJob, ACameraInsideTheBoundsAsksTheMinimumLevel)
{
    JobFixture f({0});
    f.data.textures[0].texelCount = 1e12f;
    f.data.renderers[0].boundsExtent = Vector3f(100, 100, 100);
    f.results.minimumLevel = 1;
    f.Run(1024 * kMB);
    EXPECT_EQ(f.results.textures[0].desiredLevel, 1);
}

// A manager switched on under a budget, taking two requests a frame, with fake uploads that
// finish by the next frame.
class TextureStreamingManagerTest : public RendererTest
{
protected:
    std::unique_ptr<TextureStreamingManager> manager;
    int32_t sizes[kStreamingLevelSizes];

    void TearDown() override
    {
        manager.reset(); // before the test's objects go
        RendererTest::TearDown();
    }

    void Start(void (*cameras)(dynamic_array<TextureStreamingCamera>&), int64_t budget)
    {
        const TextureStreamingServices services{&Supported, &TwoRequestsPerFrame, cameras, &FakeUploads::Queue, &FakeUploads::IsDone, &NoTextures};
        manager = std::make_unique<TextureStreamingManager>(services);
        manager->SetMemoryBudget(uint64_t(budget));
        manager->SetActive(true);
        QuarteringSizes(sizes);
        FakeUploads::queued = 0;
    }
    // Uploads issued by each of up to `frames` updates, stopping early once `done` holds.
    template <class Done>
    std::vector<int> UploadsPerFrame(int frames, Done done)
    {
        std::vector<int> perFrame;
        for (int frame = 0; frame < frames && !done(); ++frame)
        {
            const int before = FakeUploads::queued;
            manager->Update();
            manager->Sync();
            perFrame.push_back(FakeUploads::queued - before);
        }
        return perFrame;
    }
};

TEST_F(TextureStreamingManagerTest, TurningStreamingOffResetsTexturesOverFramesByTheRequestLimit)
{
    Start(&NoCameras, 512 * kMB);
    for (int i = 0; i < 5; ++i)
        manager->AddStreamedRecord(nullptr, 1.0f, 0, sizes);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(manager->GetData().textures[i].GetLoaded(), 2); // the quality level's reduction
    EXPECT_EQ(manager->GetLoadReduction(), 2);                    // and so do textures as they load
    manager->SetActive(false);
    EXPECT_EQ(manager->GetLoadReduction(), 0);
    ASSERT_TRUE(manager->IsResetPending());
    EXPECT_EQ(UploadsPerFrame(5, [&] { return !manager->IsResetPending(); }), (std::vector<int>{2, 2, 1, 0}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(manager->GetData().textures[i].GetLoaded(), 0);
}

TEST_F(TextureStreamingManagerTest, TheFrameIssuesTheJobsLoadsWithinTheRequestLimit)
{
    Start(&OneCamera, 1024 * kMB);
    TextureStreamingListEntry entries[3];
    for (int i = 0; i < 3; ++i)
        entries[i] = TextureStreamingListEntry{manager->AddStreamedRecord(nullptr, 1.0f, 0, sizes), 1.0f};
    manager->AddRendererRecord(Vector3f(0, 0, 10), Vector3f(0, 0, 0), entries, 3);
    // The first frame only evaluates; then two loads a frame until every texture is at level 0.
    EXPECT_EQ(UploadsPerFrame(4, [] { return false; }), (std::vector<int>{0, 2, 1, 0}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(manager->GetData().textures[i].GetLoaded(), 0);
    EXPECT_EQ(manager->GetStatistics().desired, 300 * kMB);
}

TEST_F(TextureStreamingManagerTest, ADestroyedRendererLeavesAtTheNextUpdate)
{
    Start(&NoCameras, 512 * kMB);
    MeshRenderer& kept = MakeMeshRenderer("kept");
    MeshRenderer& destroyed = MakeMeshRenderer("destroyed");
    manager->AddRenderer(kept);
    manager->AddRenderer(destroyed);
    ASSERT_EQ(manager->GetData().renderers.size(), 2u);
    DeleteGameObjectHierarchy(destroyed.GetGameObject());
    manager->Update();
    ASSERT_EQ(manager->GetData().renderers.size(), 1u);
    manager->RemoveRenderer(kept);
    EXPECT_TRUE(manager->GetData().renderers.empty());
}

TEST_F(TextureStreamingManagerTest, RenderersJoinAndLeaveWithTheRendererScene)
{
    Start(&NoCameras, 512 * kMB);
    TextureStreamingManager* previous = ExchangeTextureStreamingManager(manager.get());
    MeshRenderer& renderer = MakeMeshRenderer("entering");
    EXPECT_EQ(manager->GetData().renderers.size(), 1u);
    renderer.GetGameObject().Deactivate(DeactivateNormal);
    EXPECT_TRUE(manager->GetData().renderers.empty());
    renderer.GetGameObject().Activate();
    EXPECT_EQ(manager->GetData().renderers.size(), 1u);
    ExchangeTextureStreamingManager(previous);
}

TEST_F(TextureStreamingManagerTest, ResultsGiveBackTheBatchesOfRenderersThatLeft)
{
    Start(&OneCamera, 512 * kMB);
    manager->AddStreamedRecord(nullptr, 1.0f, 0, sizes);
    MeshRenderer* renderers[3] = {&MakeMeshRenderer("a"), &MakeMeshRenderer("b"), &MakeMeshRenderer("c")};
    for (MeshRenderer* renderer : renderers)
        manager->AddRenderer(*renderer);
    manager->SetRenderersPerFrame(1);
    UploadsPerFrame(1, [] { return false; });
    ASSERT_EQ(manager->GetResults().GetBatchCount(), 3);
    manager->RemoveRenderer(*renderers[1]);
    manager->RemoveRenderer(*renderers[2]);
    // The next job sizes the results to one batch; the frame after gives the other two back.
    UploadsPerFrame(1, [] { return false; });
    ASSERT_EQ(manager->GetResults().GetBatchCount(), 1);
    EXPECT_EQ(manager->GetResults().batches.capacity(), 3u);
    UploadsPerFrame(1, [] { return false; });
    EXPECT_EQ(manager->GetResults().batches.capacity(), 1u);
    EXPECT_EQ(manager->GetResults().batches[0].size(), 1u);
    // Switched off, the results keep no per-texture storage.
    manager->SetActive(false);
    EXPECT_EQ(manager->GetResults().batches[0].capacity(), 0u);
    EXPECT_EQ(manager->GetResults().textures.capacity(), 0u);
    EXPECT_EQ(manager->GetResults().loadOrder.capacity(), 0u);
}
