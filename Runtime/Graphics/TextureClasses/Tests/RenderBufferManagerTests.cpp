#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include <utility>
#include <vector>
#include "Runtime/Graphics/TextureClasses/StereoRenderTexture.h"
#include "Runtime/Graphics/TextureClasses/Tests/RenderTextureTestSupport.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"

namespace
{
class RenderBufferManagerTest : public RenderTextureTest
{
protected:
    FixedCameras cameras;
    ScopedSlotInstall<IRenderTextureCameras> installCameras{gRenderTextureCameras, &cameras};
    RenderBufferManager::Textures* pool = nullptr;
    RenderBufferManager::Buffers* buffers = nullptr;

    void SetUp() override
    {
        RenderTextureTest::SetUp();
        RenderBufferManager::Initialize();
        pool = &GetRenderBufferManager()->GetTextures();
        buffers = &GetRenderBufferManager()->GetBuffers();
    }
    void TearDown() override
    {
        GetRenderBufferManager()->CleanupTemporaries();
        RenderBufferManager::Destroy();
        RenderTextureTest::TearDown();
    }
    static RenderTextureDescriptor Desc(int32_t w, int32_t h)
    {
        RenderTextureDescriptor d;
        d.width = w;
        d.height = h;
        return d;
    }
    static bool Alive(int32_t id) { return Object::IDToPointer(id) != nullptr; }
};
} // namespace

TEST_F(RenderBufferManagerTest, EqualDescriptorsReuseAReturnedTexture)
{
    RenderTexture* a = pool->GetTempBuffer(Desc(64, 32));
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetName(), "TempBuffer 1 64x32");
    EXPECT_TRUE(a->IsCreated());
    EXPECT_EQ(a->GetHideFlags(), 61u);
    RenderTexture* b = pool->GetTempBuffer(Desc(64, 32));
    EXPECT_NE(a, b);
    EXPECT_STREQ(b->GetName(), "TempBuffer 2 64x32");
    pool->ReleaseTempBuffer(a);
    a->GetSettingsForWriting().m_FilterMode = kTexFilterNearest;
    EXPECT_EQ(pool->GetTempBuffer(Desc(64, 32)), a);
    EXPECT_EQ(a->GetSettings().m_FilterMode, kTexFilterBilinear) << "sampling settings are reset on reuse";
    EXPECT_EQ(a->GetSettings().m_WrapU, kTexWrapClamp);
    // A descriptor differing in any word makes a new texture.
    pool->ReleaseTempBuffer(a);
    RenderTextureDescriptor other = Desc(64, 32);
    other.memoryless = kRTMemorylessDepth;
    EXPECT_NE(pool->GetTempBuffer(other), a);
    EXPECT_EQ(pool->GetCreatedCount(), 3u);
}

// The device hears which surfaces of a temporary are taken and given back: colour, resolve
// and depth when handed out (unless the descriptor passes bit 6 to the depth surface), all of
// them when returned; a texture without surfaces marks nothing.
TEST_F(RenderBufferManagerTest, HandedOutSurfacesAreMarkedUsedAndReturnedOnesUnused)
{
    auto marks = [&] { return device.Table({"MarkColorSurfaceUsed", "MarkDepthSurfaceUsed", "MarkColorSurfaceUnused", "MarkDepthSurfaceUnused"}); };
    const std::vector<std::string> used = {"MarkColorSurfaceUsed(ptr, 0, 1, 0, 1)", "MarkColorSurfaceUsed(ptr, 0, 1, 0, 1)",
                                           "MarkDepthSurfaceUsed(ptr, true, false, 0, 1, 0, 1)"};
    const std::vector<std::string> unused = {"MarkColorSurfaceUnused(ptr, 0)", "MarkColorSurfaceUnused(ptr, 0)", "MarkDepthSurfaceUnused(ptr, 0)"};
    RenderTextureDescriptor d = Desc(64, 32);
    d.antiAliasing = 4; // a resolve surface beside the multisampled one
    d.depthFormat = 2;
    device.ClearLog();
    RenderTexture* t = pool->GetTempBuffer(d);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->GetResolveSurface(), nullptr);
    EXPECT_EQ(marks(), used);
    device.ClearLog();
    pool->ReleaseTempBuffer(t);
    EXPECT_EQ(marks(), unused);
    device.ClearLog();
    ASSERT_EQ(pool->GetTempBuffer(d), t);
    EXPECT_EQ(marks(), used) << "a reused texture is marked again";
    pool->ReleaseTempBuffer(t);

    RenderTextureDescriptor quiet = d;
    quiet.flags |= kRTFlagDepthSurfaceFlag;
    device.ClearLog();
    RenderTexture* q = pool->GetTempBuffer(quiet);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(marks().empty());

    RenderTextureDescriptor fromScript = Desc(16, 16);
    fromScript.flags |= kRTFlagCreatedFromScript; // its surfaces wait for first use
    RenderTexture* s = pool->GetTempBuffer(fromScript);
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(s->IsCreated());
    pool->ReleaseTempBuffer(s);
    EXPECT_TRUE(marks().empty());
}

TEST_F(RenderBufferManagerTest, TheNewestReturnedGoesOutFirstAndTheOldestIsCollectedFirst)
{
    RenderTexture* a = pool->GetTempBuffer(Desc(16, 16));
    RenderTexture* b = pool->GetTempBuffer(Desc(16, 16));
    const int32_t aID = a->GetInstanceID(), bID = b->GetInstanceID();
    pool->ReleaseTempBuffer(a);
    pool->GarbageCollect(15);
    pool->ReleaseTempBuffer(b); // one collection younger than a
    for (int i = 0; i < 15; ++i)
        pool->GarbageCollect(15);
    EXPECT_FALSE(Alive(aID)) << "16 collections without use";
    EXPECT_TRUE(Alive(bID)) << "15 collections without use";
    pool->GarbageCollect(15);
    EXPECT_FALSE(Alive(bID));
    EXPECT_EQ(pool->GetFreeKeyCount(), 0u);

    RenderTexture* c = pool->GetTempBuffer(Desc(16, 16));
    RenderTexture* d = pool->GetTempBuffer(Desc(16, 16));
    pool->ReleaseTempBuffer(c);
    pool->ReleaseTempBuffer(d);
    EXPECT_EQ(pool->GetTempBuffer(Desc(16, 16)), d);
    EXPECT_EQ(pool->GetTempBuffer(Desc(16, 16)), c);
}

TEST_F(RenderBufferManagerTest, CollectionAfterASceneLoadKeepsOnlyHandedOutTextures)
{
    RenderTexture* free = pool->GetTempBuffer(Desc(8, 8));
    RenderTexture* held = pool->GetTempBuffer(Desc(8, 8));
    const int32_t freeID = free->GetInstanceID(), heldID = held->GetInstanceID();
    pool->ReleaseTempBuffer(free);
    RenderBufferManager::Textures* p = pool;
    // The render-texture class installed the collection step the player calls.
    ASSERT_NE(GetRenderBufferManagerSteps().garbageCollect, nullptr);
    GetRenderBufferManagerSteps().garbageCollect(0);
    EXPECT_FALSE(Alive(freeID));
    EXPECT_TRUE(Alive(heldID));
    p->ReleaseTempBuffer(held);
    GetRenderBufferManager()->CleanupTemporaries();
    EXPECT_FALSE(Alive(heldID));
}

TEST_F(RenderBufferManagerTest, SizesFromTheCurrentCamera)
{
    struct Case
    {
        int32_t width, height, dimension;
        bool camera;
        int32_t expectWidth, expectHeight; // 0: no texture
    };
    const Case cases[] = {
        {-2, -2, 2, true, 960, 540},
        {0, 100, 2, true, 1920, 1080},
        {-3, 0, 2, true, 640, 1080},
        {0, 0, 2, false, 0, 0},
        {0, 0, 4, true, 0, 0},
        {100, 100, 4, true, 0, 0},
        {128, 128, 4, true, 128, 128},
    };
    for (const Case& c : cases)
    {
        cameras.present = c.camera;
        RenderTextureDescriptor d = Desc(c.width, c.height);
        d.dimension = c.dimension;
        RenderTexture* t = pool->GetTempBuffer(d);
        if (c.expectWidth == 0)
        {
            EXPECT_EQ(t, nullptr) << c.width << "x" << c.height;
            continue;
        }
        ASSERT_NE(t, nullptr) << c.width << "x" << c.height;
        EXPECT_EQ(t->GetDescriptor().width, c.expectWidth);
        EXPECT_EQ(t->GetDescriptor().height, c.expectHeight);
        pool->ReleaseTempBuffer(t);
    }
    RenderTextureDescriptor noSamples = Desc(8, 8);
    noSamples.antiAliasing = 0;
    EXPECT_EQ(pool->GetTempBuffer(noSamples), nullptr);
    // A cube never takes the camera's size, even a square one.
    cameras.present = true;
    cameras.screen = RectInt{0, 0, 256, 256};
    RenderTextureDescriptor cube = Desc(0, 0);
    cube.dimension = 4;
    EXPECT_EQ(pool->GetTempBuffer(cube), nullptr);
}

TEST_F(RenderBufferManagerTest, ReleasesThatAreRefused)
{
    RenderTexture* plain = Make(8, 8);
    ScopedLogCapture log;
    pool->ReleaseTempBuffer(plain);
    EXPECT_EQ(log.Count("Attempting to release a non-temporary RenderTexture as a temporary texture."), 1);
    pool->ReleaseTempBuffer(nullptr);

    // A second release keeps the ring whole: the texture goes out once, then a new one is made.
    RenderTexture* t = pool->GetTempBuffer(Desc(8, 8));
    pool->ReleaseTempBuffer(t);
    pool->ReleaseTempBuffer(t);
    EXPECT_EQ(log.Count("Attempting to release a temporary RenderTexture that was already released."), 1);
    EXPECT_EQ(pool->GetTempBuffer(Desc(8, 8)), t);
    RenderTexture* fresh = pool->GetTempBuffer(Desc(8, 8));
    EXPECT_NE(fresh, t);
    // A pooled texture destroyed by other means is not handed out again.
    pool->ReleaseTempBuffer(fresh);
    fresh->SetTemporaryEntry(nullptr);
    DeleteObjectInternal(fresh);
    RenderTexture* next = pool->GetTempBuffer(Desc(8, 8));
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(Alive(next->GetInstanceID()));
}

TEST_F(RenderBufferManagerTest, SizeRequestsBuildTheirDescriptor)
{
    RenderTexture* t = pool->GetTempBufferWithSize(32, 32, 1, 2, 1, kTempMipMap | kTempNoAutoMips | kTempCreatedFromScript | kTempBindMS | kTempDepthSurfaceFlag, 2, 0);
    ASSERT_NE(t, nullptr);
    const RenderTextureDescriptor& d = t->GetDescriptor();
    EXPECT_EQ(d.flags, uint32_t(kRTFlagMipMap | kRTFlagCreatedFromScript | kRTFlagBindMS | kRTFlagDepthSurfaceFlag | kRTFlagAllowVerticalFlip));
    EXPECT_EQ(d.depthFormat, 1);
    EXPECT_EQ(d.colorFormat, 2);
    EXPECT_EQ(d.antiAliasing, 2);
    EXPECT_FALSE(t->IsCreated()) << "made for a script: surfaces come on first use";
    RenderTexture* cube = pool->GetTempBufferWithSize(16, 16, 0, 0, 0, kTempCube, 1, 0);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetDescriptor().dimension, 4);
    RenderTexture* array = pool->GetTempBufferWithVolume(16, 16, 2, 0, 0, 0, kTempArray, 1, 0);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->GetDescriptor().dimension, 5);
    EXPECT_EQ(array->GetDescriptor().volumeDepth, 2);
}

TEST_F(RenderBufferManagerTest, BuffersAreReusedByTheirThreeValues)
{
    device.ClearLog();
    GfxBuffer* a = buffers->Acquire(1024, 1, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->desc.usage, 1u);
    EXPECT_EQ(device.Count("UpdateBuffer"), 1) << "a new buffer gets its storage";
    buffers->Release(a);
    EXPECT_EQ(buffers->Acquire(1024, 1, 0), a);
    buffers->Release(a);
    for (GfxBuffer* other : {buffers->Acquire(1025, 1, 0), buffers->Acquire(1024, 2, 0), buffers->Acquire(1024, 1, 4)})
    {
        EXPECT_NE(other, a);
        buffers->Release(other);
    }
    // Two under one key come back newest first; a second release is ignored.
    GfxBuffer* b = buffers->Acquire(1024, 1, 0);
    GfxBuffer* c = buffers->Acquire(1024, 1, 0);
    EXPECT_EQ(b, a);
    ScopedLogCapture log;
    buffers->Release(b);
    buffers->Release(c);
    buffers->Release(b);
    EXPECT_EQ(log.Count("Attempting to release a temporary buffer that was already released."), 1);
    EXPECT_EQ(buffers->Acquire(1024, 1, 0), c);
    EXPECT_EQ(buffers->Acquire(1024, 1, 0), b);
    EXPECT_NE(buffers->Acquire(1024, 1, 0), b);
}

TEST_F(RenderBufferManagerTest, CollectedComputeBuffersGiveTheirIDBack)
{
    SetRealGfxDevice(&device);
    GfxBuffer* compute = buffers->Acquire(256, 0x10, 16);
    EXPECT_EQ(compute->desc.usage, 0u);
    const uint32_t id = compute->desc.computeBufferId;
    EXPECT_NE(id, 0u);
    buffers->Release(compute);
    device.ClearLog();
    for (int i = 0; i < 15; ++i)
        buffers->GarbageCollect(15);
    EXPECT_EQ(device.Count("DeleteBuffer"), 0);
    buffers->GarbageCollect(15);
    EXPECT_EQ(device.Table({"DeleteBuffer", "FreeComputeBufferID"}), (std::vector<std::string>{"DeleteBuffer(ptr)", "FreeComputeBufferID(" + std::to_string(id) + ")"}));
    EXPECT_EQ(buffers->GetFreeKeyCount(), 0u);
    SetRealGfxDevice(nullptr);
}

TEST_F(RenderBufferManagerTest, StereoPair)
{
    RenderTextureDescriptor single = Desc(32, 32);
    RenderTextureDescriptor pair = Desc(32, 32);
    pair.usageMode = 1;
    {
        StereoRenderTexture stereo;
        EXPECT_TRUE(stereo.IsNull());
        stereo.Allocate(single);
        RenderTexture* left = stereo.GetEyeTexture(0);
        ASSERT_NE(left, nullptr);
        EXPECT_EQ(stereo.GetEyeTexture(1), left) << "one texture for both eyes";
        ScopedLogCapture log;
        stereo.Allocate(pair);
        EXPECT_EQ(log.Count("StereoRenderTexture already allocated."), 1);
        EXPECT_EQ(stereo.GetEyeTexture(0), left);
        stereo.Release();
        stereo.Release();
        EXPECT_EQ(log.Count("Can't release a temp StereoRenderTexture that is not allocated."), 1);
        EXPECT_TRUE(stereo.IsNull());
        // Given back: the next request of that descriptor gets it again.
        EXPECT_EQ(pool->GetTempBuffer(single), left);
        pool->ReleaseTempBuffer(left);
    }
    RenderTexture* left = nullptr;
    RenderTexture* right = nullptr;
    {
        StereoRenderTexture stereo;
        stereo.Allocate(pair);
        left = stereo.GetEyeTexture(0);
        right = stereo.GetEyeTexture(1);
        ASSERT_NE(right, nullptr);
        EXPECT_NE(left, right);
    } // destruction gives both back
    RenderTexture* again1 = pool->GetTempBuffer(pair);
    RenderTexture* again2 = pool->GetTempBuffer(pair);
    EXPECT_EQ(again1, right);
    EXPECT_EQ(again2, left);
}

// A pool of two textures that records what it gave and got back.
struct RecordingStereoPool : IStereoTexturePool
{
    std::vector<RenderTexture*> textures;
    std::vector<RenderTexture*> given, back;
    RenderTexture* Take(const RenderTextureDescriptor&) override
    {
        RenderTexture* t = given.size() < textures.size() ? textures[given.size()] : nullptr;
        given.push_back(t);
        return t;
    }
    void GiveBack(RenderTexture& t) override { back.push_back(&t); }
};

TEST_F(RenderBufferManagerTest, AStereoPairGivenAPoolTakesFromItAndGivesBackToItEvenWhenTheFirstEyeFailed)
{
    RenderTexture* right = pool->GetTempBuffer(Desc(8, 8));
    RecordingStereoPool own;
    own.textures = {nullptr, right};
    RenderTextureDescriptor pair = Desc(8, 8);
    pair.usageMode = 1;
    {
        StereoRenderTexture stereo;
        stereo.Allocate(pair, &own);
        EXPECT_EQ(own.given.size(), 2u);
        EXPECT_TRUE(stereo.IsNull());
        EXPECT_TRUE(stereo.IsAllocated());
        EXPECT_EQ(stereo.GetEyeTexture(1), right);
        // Moved, the textures go with the pair.
        StereoRenderTexture moved(std::move(stereo));
        EXPECT_FALSE(stereo.IsAllocated());
        EXPECT_EQ(moved.GetEyeTexture(1), right);
    } // only the moved pair gives back, and only what it holds
    EXPECT_EQ(own.back, (std::vector<RenderTexture*>{right}));
    pool->ReleaseTempBuffer(right);
}

TEST_F(RenderBufferManagerTest, AReusedTextureIsMadeReadyAgain)
{
    // Upright texel size and, for a script's texture, discarded contents.
    RenderTextureDescriptor d = Desc(16, 16);
    d.flags |= kRTFlagCreatedFromScript;
    RenderTexture* t = pool->GetTempBuffer(d);
    ASSERT_TRUE(t->Create());
    pool->ReleaseTempBuffer(t);
    CorrectVerticalTexelSize(*t, false);
    ASSERT_LT(t->GetTexelSize().y, 0.0f);
    device.ClearLog();
    ASSERT_EQ(pool->GetTempBuffer(d), t);
    EXPECT_GT(t->GetTexelSize().y, 0.0f);
    EXPECT_EQ(device.Count("DiscardContents"), 2) << "colour and depth";
}

TEST_F(RenderBufferManagerTest, DynamicScaleAndSRGBFollowTheDeviceAndTheProject)
{
    RenderTextureDescriptor scaled = Desc(16, 16);
    scaled.flags |= kRTFlagDynamicallyScaled;
    for (bool supported : {false, true})
    {
        device.Caps().supportsDynamicResolution = supported;
        RenderTexture* t = pool->GetTempBuffer(scaled);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ((t->GetDescriptor().flags & kRTFlagDynamicallyScaled) != 0, supported);
    }

    const ScopedLinearProject linear;
    struct Case
    {
        int32_t format;
        bool srgb;
    };
    // The default HDR format, asked for by name or by value, reads and writes linear values.
    for (const Case& c : {Case{kRTFormatARGB32, true}, Case{kRTFormatDefaultHDR, false}, Case{device.GetDefaultHDRRenderTextureFormat(), false}})
    {
        RenderTextureDescriptor d = Desc(8, 8);
        d.colorFormat = c.format;
        d.flags |= kRTFlagSRGB;
        RenderTexture* t = pool->GetTempBuffer(d);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ((t->GetDescriptor().flags & kRTFlagSRGB) != 0, c.srgb) << c.format;
    }
}
