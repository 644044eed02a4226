#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/ContextRegistryGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverTest.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESOnMesaTest.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Buffers a test is done with go back to the pool, which frees them at the end.
// The pool on the scriptable driver: an ES 3.0 context (so buffers upload through the
// copy-write target) without fences unless a test turns them on.
class BuffersGLESTest : public GLESContextTest
{
protected:
    void SetUp() override
    {
        GLESContextTest::SetUp();
        Start(kGLContextLevelES30);
        GetGraphicsCaps().gles.hasFenceSync = false;
        GetGraphicsCaps().gles.minPooledBufferSize = 256;
    }
    void TearDown() override
    {
        DestroyDataBufferManager();
        GLESContextTest::TearDown();
    }
    DataBufferManagerGLES& Pool() { return GetDataBufferManager(); }
    // A buffer of that size put straight into the pool's free list.
    DataBufferGLES* Pooled(uint64_t size, int32_t usage)
    {
        auto* buffer = VX_NEW(DataBufferGLES, kMemGfxDevice, Pool(), size, usage, false);
        buffer->Release();
        return buffer;
    }
    void AdvanceTo(uint32_t frame)
    {
        while (Pool().GetCurrentFrame() < frame)
            Pool().AdvanceFrame();
    }
    // With fences on, a buffer used in frame 4 goes back to the pool and `frames` frames end;
    // the syncs they made, oldest first (the driver numbers them from its name counter).
    std::vector<uintptr_t> UsedThenFencedFrames(DataBufferGLES*& buffer, int frames)
    {
        GetGraphicsCaps().gles.hasFenceSync = true;
        buffer = Pool().Acquire(64, 1, false);
        buffer->RecordUse();
        buffer->Release();
        std::vector<uintptr_t> fences;
        for (int i = 0; i < frames; ++i)
        {
            fences.push_back(driver.nextName);
            Pool().AdvanceFrame();
        }
        return fences;
    }
};

TEST_F(BuffersGLESTest, PooledUsagesTakeAFreeBufferUpToHalfAgainTheWantedSize)
{
    // 100 bytes search for the 256-byte minimum and accept at most 256: 400 is too large.
    DataBufferGLES* large = Pooled(400, 0);
    DataBufferGLES* made = Pool().Acquire(100, 0, false);
    EXPECT_NE(made, large);
    EXPECT_EQ(made->GetSize(), 256u);
    EXPECT_EQ(Pool().GetFreeCount(0), 1u);

    DataBufferGLES* fits = Pooled(256, 0);
    EXPECT_EQ(Pool().Acquire(100, 0, false), fits);
    // 300 bytes accept up to 450, so the 400-byte buffer serves.
    EXPECT_EQ(Pool().Acquire(300, 0, false), large);
    // ...and 451 bytes are one too many: a new 300-byte buffer is made beside it.
    DataBufferGLES* justOver = Pooled(451, 0);
    DataBufferGLES* fresh = Pool().Acquire(300, 0, false);
    EXPECT_NE(fresh, justOver);
    EXPECT_EQ(fresh->GetSize(), 300u);
    made->Release();
    fits->Release();
    large->Release();
    fresh->Release();
}

TEST_F(BuffersGLESTest, DynamicUsagesTakeOnlyAnExactFit)
{
    DataBufferGLES* bigger = Pooled(1001, 1);
    DataBufferGLES* made = Pool().Acquire(1000, 1, false);
    EXPECT_NE(made, bigger);
    EXPECT_EQ(made->GetSize(), 1000u);
    DataBufferGLES* exact = Pooled(1000, 1);
    EXPECT_EQ(Pool().Acquire(1000, 1, false), exact);
    // Below the minimum size too: dynamic storage is never rounded up.
    DataBufferGLES* small = Pool().Acquire(16, 5, false);
    EXPECT_EQ(small->GetSize(), 16u);
    EXPECT_EQ(driver.CountCalls("glGenBuffers"), 0); // nothing is allocated before it is written
    for (DataBufferGLES* buffer : {made, exact, small})
        buffer->Release();
}

TEST_F(BuffersGLESTest, TheSmallestFitServesFirstAndEqualSizesInReleaseOrderAcrossATrim)
{
    DataBufferGLES* first = Pooled(300, 0);
    DataBufferGLES* middle = Pooled(200000, 0);
    DataBufferGLES* recent = Pooled(250000, 0);
    DataBufferGLES* second = Pooled(300, 0);
    AdvanceTo(15);
    recent->RecordUse();
    // Frame 30: 30 + 33.3 idle frames trim the 200,000 bytes; 15 + 41.7 keep the recently used.
    AdvanceTo(30);
    EXPECT_EQ(Pool().GetFreeCount(0), 3u);
    EXPECT_EQ(Pool().Acquire(200000, 0, false), recent);
    EXPECT_EQ(Pool().Acquire(300, 0, false), first);
    EXPECT_EQ(Pool().Acquire(300, 0, false), second);
    EXPECT_EQ(Pool().GetFreeCount(0), 0u);
    (void)middle; // destroyed by the trim
    for (DataBufferGLES* buffer : {first, second, recent})
        buffer->Release();
}

TEST_F(BuffersGLESTest, WithoutFencesABufferReturnsFourFramesAfterItsLastUse)
{
    DataBufferGLES* buffer = Pool().Acquire(64, 1, false);
    AdvanceTo(10);
    buffer->RecordUse();
    buffer->Release();
    EXPECT_EQ(Pool().GetPendingCount(), 1u);
    for (int frame = 0; frame < 3; ++frame)
        Pool().AdvanceFrame();
    EXPECT_EQ(Pool().GetCompletedFrame(), 9u);
    EXPECT_EQ(Pool().GetPendingCount(), 1u);
    Pool().AdvanceFrame();
    EXPECT_EQ(Pool().GetCompletedFrame(), 10u);
    EXPECT_EQ(Pool().GetPendingCount(), 0u);
    EXPECT_EQ(Pool().Acquire(64, 1, false), buffer);
    buffer->Release();
}

TEST_F(BuffersGLESTest, FencesCompleteFramesInOrderAndPollingNeverWaits)
{
    DataBufferGLES* buffer = nullptr;
    const std::vector<uintptr_t> fences = UsedThenFencedFrames(buffer, 2);
    const uintptr_t fence4 = fences[0], fence5 = fences[1];
    EXPECT_TRUE(driver.Called(GLCall("glFenceSync", {GL_SYNC_GPU_COMMANDS_COMPLETE, 0})));
    EXPECT_EQ(Pool().GetCompletedFrame(), 0u);
    EXPECT_EQ(Pool().GetPendingCount(), 1u);

    // A later fence alone completes nothing: the walk stops at the oldest, without waiting.
    driver.signalledFences = {fence5};
    driver.calls.clear();
    Pool().AdvanceFrame();
    EXPECT_EQ(driver.CountCalls("glClientWaitSync"), 1);
    EXPECT_TRUE(driver.Called(GLCall("glClientWaitSync", {static_cast<long long>(fence4), 0, 0})));
    EXPECT_EQ(Pool().GetCompletedFrame(), 0u);

    driver.signalledFences = {fence4, fence5};
    driver.calls.clear();
    Pool().AdvanceFrame();
    EXPECT_EQ(driver.CountCalls("glDeleteSync"), 2);
    EXPECT_EQ(Pool().GetCompletedFrame(), 5u);
    EXPECT_EQ(Pool().GetPendingCount(), 0u);
    EXPECT_EQ(Pool().GetFreeCount(1), 1u);
}

// A fence the current context cannot wait on (left by another context) fails for good: it must
// not hold back the fences after it, or no buffer would ever come back.
TEST_F(BuffersGLESTest, AFenceWhoseWaitFailsCompletesItsFrameAndTheWalkGoesOn)
{
    DataBufferGLES* buffer = nullptr;
    const std::vector<uintptr_t> fences = UsedThenFencedFrames(buffer, 3);
    const uintptr_t fence4 = fences[0], fence5 = fences[1], fence6 = fences[2];

    driver.unknownFences = {fence4};
    driver.signalledFences = {fence5};
    driver.calls.clear();
    Pool().AdvanceFrame();
    EXPECT_EQ(driver.CountCalls("glClientWaitSync"), 3); // fence 6 still runs: the walk stops there
    EXPECT_FALSE(driver.Called(GLCall("glDeleteSync", {static_cast<long long>(fence4)})));
    EXPECT_TRUE(driver.Called(GLCall("glDeleteSync", {static_cast<long long>(fence5)})));
    EXPECT_FALSE(driver.Called(GLCall("glDeleteSync", {static_cast<long long>(fence6)})));
    EXPECT_EQ(Pool().GetCompletedFrame(), 5u);
    EXPECT_EQ(Pool().GetPendingCount(), 0u);
    EXPECT_EQ(Pool().Acquire(64, 1, false), buffer);
    buffer->Release();
}

TEST_F(BuffersGLESTest, IdleStorageIsTrimmedByAgeAndSize)
{
    DataBufferGLES* six = Pool().Acquire(6000, 1, false);
    DataBufferGLES* almost = Pool().Acquire(5999, 1, false);
    six->Upload(0, 6000, nullptr);
    almost->Upload(0, 5999, nullptr);
    AdvanceTo(12);
    six->RecordUse();
    almost->RecordUse();
    six->Release();
    almost->Release();
    AdvanceTo(60); // 48 idle frames: neither goes
    EXPECT_EQ(Pool().GetFreeCount(1), 2u);
    driver.calls.clear();
    AdvanceTo(70); // 58 idle: 58 + 1.0 reaches 59 for 6,000 bytes only
    EXPECT_EQ(Pool().GetFreeCount(1), 1u);
    EXPECT_EQ(driver.CountCalls("glDeleteBuffers"), 1);
    EXPECT_EQ(Pool().Acquire(5999, 1, false), almost);
    almost->Release();
}

TEST_F(BuffersGLESTest, AnInvalidUsageIsRefusedBeforeAnyGLCall)
{
    EXPECT_EQ(Pool().Acquire(64, 11, false), nullptr);
    EXPECT_EQ(GetDataBufferTargetIndexGLES(11), kNoBufferTargetIndex);
    DataBufferGLES direct(Pool(), 64, 12, true);
    direct.Upload(0, 64, "x");
    EXPECT_EQ(direct.Map(0, 64, GL_MAP_WRITE_BIT), nullptr);
    EXPECT_TRUE(driver.calls.empty());
    int messages = 0;
    for (const CapturedWrite& write : writes)
        messages += write.text.find("ERROR: Invalid DataBufferGLES usage: 1") != std::string::npos;
    EXPECT_EQ(messages, 2);
}

TEST_F(BuffersGLESTest, TargetIndicesFollowTheRendererAndCopySupport)
{
    struct Case
    {
        bool mali, copy;
        int32_t indices[11];
    };
    for (const Case& c : {Case{false, true, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}}, Case{false, false, {1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1}},
                          Case{true, true, {1, 1, 1, 2, 0, 0, 0, 2, 2, 2, 2}}})
    {
        GetGraphicsCaps().gles.isMali = c.mali;
        GetGraphicsCaps().gles.hasCopyBuffer = c.copy;
        for (int32_t usage = 0; usage < 11; ++usage)
            EXPECT_EQ(GetDataBufferTargetIndexGLES(usage), c.indices[usage]) << usage << " mali " << c.mali << " copy " << c.copy;
    }
}

TEST_F(BuffersGLESTest, AWholeFirstUploadSpecifiesTheStorageWithItsData)
{
    DataBufferGLES* buffer = Pool().Acquire(300, 0, false);
    const uint32_t frame = Pool().GetCurrentFrame();
    buffer->Upload(0, 300, "data");
    EXPECT_EQ(driver.CountCalls("glBufferData"), 1);
    EXPECT_EQ(driver.CountCalls("glBufferSubData"), 0);
    EXPECT_TRUE(driver.Called("glBufferData(" + std::to_string(GL_COPY_WRITE_BUFFER) + ", 300, ptr, " + std::to_string(GL_STATIC_DRAW) + ")"));
    EXPECT_EQ(buffer->GetLastWriteFrame(), 0u);
    EXPECT_EQ(buffer->GetAllocationFrame(), frame);
    // A part of it afterwards is a sub-update.
    buffer->Upload(8, 4, "more");
    EXPECT_EQ(driver.CountCalls("glBufferSubData"), 1);
    EXPECT_EQ(buffer->GetLastWriteFrame(), frame);

    // Reading it back through a mapping is not a write; a write mapping is.
    Pool().AdvanceFrame();
    buffer->Map(0, 16, GL_MAP_READ_BIT);
    buffer->Unmap();
    EXPECT_EQ(buffer->GetLastWriteFrame(), frame);
    buffer->Map(0, 16, GL_MAP_READ_BIT | GL_MAP_WRITE_BIT);
    buffer->Unmap();
    EXPECT_EQ(buffer->GetLastWriteFrame(), frame + 1);
    buffer->Release();
}

TEST_F(BuffersGLESTest, MaliUploadsBindEachBufferToItsOwnTarget)
{
    GetGraphicsCaps().gles.isMali = true;
    GetGraphicsCaps().gles.useRequestedBufferTarget = true;
    DataBufferGLES* index = Pool().Acquire(300, 4, false);
    index->Upload(0, 300, "data");
    EXPECT_TRUE(driver.Called(GLCall("glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, index->GetName()})));
    index->Release();
}

TEST_F(BuffersGLESTest, DeletingABufferClearsEveryBindingThatHoldsIt)
{
    GLuint name = 0;
    gl.glGenBuffers(1, &name);
    gl.BindBuffer(1, name);
    gl.BindUniformBuffer(5, name);
    driver.calls.clear();
    GLuint deleted = name;
    gl.DeleteBuffer(deleted);
    EXPECT_EQ(deleted, kNoGLName);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{GLCall("glBindBuffer", {GL_ARRAY_BUFFER, 0}),
                                                      GLCall("glBindBufferBase", {GL_UNIFORM_BUFFER, 5, 0}), "glDeleteBuffers(1, ptr)"}));
    // The cache forgot both: binding the next buffer of that name is issued again.
    driver.calls.clear();
    gl.BindBuffer(1, name);
    EXPECT_EQ(driver.CountCalls("glBindBuffer"), 1);
    GLuint none = 0;
    gl.DeleteBuffer(none);
    EXPECT_EQ(driver.CountCalls("glDeleteBuffers"), 0);
}

TEST_F(BuffersGLESTest, DeviceBuffersChooseTheirUsageFromFlagsAndMode)
{
    struct Case
    {
        uint32_t flags, mode;
        int32_t usage;
    };
    for (const Case& c : {Case{kBufferIndex, 0, 4}, Case{kBufferIndex, 2, 6}, Case{kBufferIndex, 3, 5}, Case{kBufferIndex, 7, 5},
                          Case{kBufferVertex, 1, 1}, Case{kBufferVertex, 3, 3}, Case{kBufferVertex, 4, 1}, Case{kBufferVertex, 9, 1},
                          Case{0, 2, 0}, Case{kBufferVertex | 0x10, 0, 9}})
    {
        GfxBufferDesc desc;
        desc.size = 64;
        desc.target = c.flags;
        desc.usage = c.mode;
        // ES 3.0 has no compute: a random-write buffer gets no usage there.
        GetGraphicsCaps().gles.featureLevel = kGLContextLevelES31;
        BufferGLES buffer(desc);
        EXPECT_EQ(buffer.GetUsage(), c.usage) << c.flags << " " << c.mode;
    }
}

TEST_F(BuffersGLESTest, ARandomWriteBufferWithoutComputeIsRefusedBeforeAnyGLCall)
{
    GfxBufferDesc desc;
    desc.size = 64;
    desc.target = 0x10;
    BufferGLES buffer(desc);
    EXPECT_EQ(buffer.GetUsage(), -1);
    EXPECT_FALSE(buffer.Init("data"));
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_TRUE(driver.calls.empty());
}

TEST_F(BuffersGLESTest, ACounterBufferGetsFourBytesOfItsOwnAndReplacingKeepsFreeStorage)
{
    GetGraphicsCaps().gles.featureLevel = kGLContextLevelES31;
    GfxBufferDesc desc;
    desc.size = 128;
    desc.target = 0x40;
    BufferGLES buffer(desc);
    ASSERT_TRUE(buffer.Init(nullptr));
    ASSERT_NE(buffer.GetCounter(), nullptr);
    EXPECT_EQ(buffer.GetCounter()->GetSize(), 4u);
    EXPECT_EQ(buffer.GetCounter()->GetUsage(), 9);
    // Random-write storage starts cleared.
    EXPECT_GE(driver.CountCalls("glMapBufferRange"), 2);

    // A slot of its own: storage that is large enough and idle is kept, in flight it is exchanged.
    DataBufferGLES* kept = Pool().Acquire(128, 9, false);
    DataBufferGLES* slot = kept;
    EXPECT_EQ(buffer.ReplaceData(slot, 128, 9), kept);
    kept->RecordUse();
    EXPECT_NE(buffer.ReplaceData(slot, 128, 9), kept);
    EXPECT_EQ(Pool().GetPendingCount(), 1u);
    EXPECT_NE(buffer.ReplaceData(slot, 256, 9)->GetSize(), 128u); // too small: exchanged too
    slot->Release();
}

// The real driver: storage written through the pool reads back byte for byte.
TEST_F(GLESOnMesaTest, AnUploadedBufferReadsBackExactly)
{
    uint8_t bytes[1024];
    for (int i = 0; i < 1024; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    DataBufferGLES* buffer = GetDataBufferManager().Acquire(1024, 1, false);
    buffer->Upload(0, 1024, bytes);
    buffer->Upload(100, 4, "\xDE\xAD\xBE\xEF");
    std::memcpy(bytes + 100, "\xDE\xAD\xBE\xEF", 4);

    const auto* mapped = static_cast<const uint8_t*>(buffer->Map(0, 1024, GL_MAP_READ_BIT));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::memcmp(mapped, bytes, 1024), 0);
    buffer->Unmap();
    EXPECT_EQ(gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A cleared acquire reads back as zeros.
    DataBufferGLES* cleared = GetDataBufferManager().Acquire(64, 9, true);
    const auto* zeros = static_cast<const uint8_t*>(cleared->Map(0, 64, GL_MAP_READ_BIT));
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(std::count(zeros, zeros + 64, 0), 64);
    cleared->Unmap();
    buffer->Release();
    cleared->Release();
    DestroyDataBufferManager();
}
} // namespace
