#include <gtest/gtest.h>
#include <algorithm>
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/ParticleSystem/Rendering/ParticleGeometryBufferPool.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
namespace pool = ParticleGeometryBufferPool;

// The client in front of the recording device, without a render thread: the test plays the
// device's frame event, the main thread's half on the client and the device's on the real one.
class ParticleGeometryBufferPoolTest : public testing::Test
{
protected:
    RecordingGfxDevice real;
    GfxDeviceClient client{&real, kGfxThreadingModeNonThreadedClient};

    void SetUp() override
    {
        SetGfxDevice(&client);
        SetRealGfxDevice(&real);
        RenderBufferManager::Initialize();
    }
    void TearDown() override
    {
        pool::Shutdown();
        GlobalCallbacks::Get().beforeCleanupAllObjects.Unregister(&pool::Shutdown);
        RenderBufferManager::Destroy();
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    void FrameEvent()
    {
        pool::OnDeviceFrame(&client, 0);
        pool::OnDeviceFrame(&real, 1);
    }
    size_t CallsNamed(const char* name) const
    {
        return size_t(std::count_if(real.Calls().begin(), real.Calls().end(), [&](const GfxCall& c) { return c.name == name; }));
    }
};
} // namespace

TEST_F(ParticleGeometryBufferPoolTest, ARequestTooLargeGrowsThePoolByPowersOfOneAndAHalfAtTheNextFrame)
{
    // 1.5^26 = 37877 is too small for 40000; 1.5^27 = 56815.
    EXPECT_EQ(pool::Acquire(client, kGfxBufferTargetVertex, 40000).buffer, nullptr);
    EXPECT_EQ(pool::GetWantedSize(0), 56815u);
    EXPECT_EQ(pool::GetWantedSize(1), 8192u);
    ASSERT_EQ(pool::GetBufferCount(0), 1u);
    EXPECT_EQ(pool::GetBuffer(0, 0)->buffer->desc.size, 32768u);
    GfxBuffer* replaced = pool::GetBuffer(0, 0)->buffer;

    FrameEvent();
    const PooledGeometryBuffer& entry = *pool::GetBuffer(0, 0);
    EXPECT_EQ(entry.buffer->desc.size, 56815u);
    EXPECT_EQ(entry.buffer->desc.target, uint32_t(kGfxBufferTargetVertex));
    ASSERT_NE(entry.mapping, nullptr) << "mapped for the frame that follows";
    EXPECT_EQ(pool::GetBuffer(1, 0)->buffer->desc.size, 8192u) << "the index pool keeps its size";
    const DynamicBufferRef chunk = pool::Acquire(client, kGfxBufferTargetVertex, 40000);
    EXPECT_EQ(chunk.buffer, entry.buffer);
    EXPECT_EQ(chunk.mapped, entry.mapping);
    EXPECT_TRUE(chunk.standalone);

    // The replaced buffer waits one more frame event before it is destroyed.
    const size_t deletes = CallsNamed("DeleteBuffer");
    FrameEvent();
    EXPECT_EQ(CallsNamed("DeleteBuffer"), deletes + 1);
    EXPECT_NE(pool::GetBuffer(0, 0)->buffer, replaced);
}

TEST_F(ParticleGeometryBufferPoolTest, ASecondRequestOfAFrameAddsABufferForTheNextFrames)
{
    FrameEvent();                                      // the first buffers mapped
    pool::Acquire(client, kGfxBufferTargetIndex, 100); // makes the pool
    FrameEvent();
    EXPECT_NE(pool::Acquire(client, kGfxBufferTargetVertex, 1000).buffer, nullptr);
    EXPECT_EQ(pool::Acquire(client, kGfxBufferTargetVertex, 1000).buffer, nullptr) << "the only buffer is taken this frame";
    EXPECT_EQ(pool::GetWantedCount(0), 2u);
    FrameEvent();
    ASSERT_EQ(pool::GetBufferCount(0), 2u);
    const DynamicBufferRef a = pool::Acquire(client, kGfxBufferTargetVertex, 1000);
    const DynamicBufferRef b = pool::Acquire(client, kGfxBufferTargetVertex, 1000);
    ASSERT_NE(a.buffer, nullptr);
    ASSERT_NE(b.buffer, nullptr);
    EXPECT_NE(a.buffer, b.buffer);
    EXPECT_EQ(b.buffer->desc.size, 32768u);
}

TEST_F(ParticleGeometryBufferPoolTest, OnlyAClientOfANonMetalDeviceIsServed)
{
    EXPECT_EQ(pool::Acquire(real, kGfxBufferTargetVertex, 16).buffer, nullptr);
    EXPECT_EQ(pool::GetBufferCount(0), 0u) << "never made for a device without the client";
    RecordingGfxDevice metal;
    metal.SetRenderer(kGfxRendererMetal);
    GfxDeviceClient metalClient{&metal, kGfxThreadingModeNonThreadedClient};
    EXPECT_EQ(pool::Acquire(metalClient, kGfxBufferTargetVertex, 16).buffer, nullptr);
    EXPECT_EQ(pool::GetBufferCount(0), 0u);
}

TEST_F(ParticleGeometryBufferPoolTest, ShutdownEndsTheMappingsOnTheDeviceThreadAndGivesTheBuffersBack)
{
    pool::Acquire(client, kGfxBufferTargetVertex, 16);
    FrameEvent();
    ASSERT_NE(pool::GetBuffer(0, 0)->mapping, nullptr);
    ASSERT_NE(pool::GetBuffer(1, 0)->mapping, nullptr);
    const size_t ends = CallsNamed("EndBufferWrite");
    pool::Shutdown();
    EXPECT_EQ(CallsNamed("EndBufferWrite"), ends + 2) << "both mapped buffers";
    EXPECT_EQ(pool::GetBufferCount(0), 0u);
    EXPECT_EQ(pool::GetBufferCount(1), 0u);
    EXPECT_EQ(GetRenderBufferManager()->GetBuffers().GetFreeKeyCount(), 2u) << "a vertex and an index size back in the buffer pool";
}
