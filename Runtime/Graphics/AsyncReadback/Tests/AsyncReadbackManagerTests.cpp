#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Camera/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/AsyncReadback/AsyncReadbackManager.h"
#include "Runtime/Graphics/TextureClasses/ArrayTextures.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include "Runtime/Graphics/TextureClasses/Tests/TextureTestSupport.h"
#include "Runtime/Shaders/ShaderLab/ComputeBuffer.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
// A device whose copies run until the test lets them finish; a finished copy fills the
// destination with its byte pattern.
class ReadbackDevice : public RecordingGfxDevice
{
public:
    std::vector<std::pair<GfxAsyncReadbackData*, GfxReadbackRequest>> running;
    uint8_t pattern = 0x5A;

    void RequestAsyncReadbackData(GfxAsyncReadbackData* data, const GfxReadbackRequest* request) override
    {
        data->status = 1;
        running.push_back({data, *request});
    }
    void Finish()
    {
        for (auto& [data, request] : running)
        {
            // Buffers copy bytes; the tests' textures are RGBA32.
            const size_t bytes = request.kind == 0 ? request.width : size_t(request.width) * request.height * request.depth * 4;
            std::memset(request.destination, pattern, bytes);
            data->status = 0;
        }
        running.clear();
    }
};

struct Invocation
{
    ScriptingObjectPtr delegate;
    AsyncReadbackRequest request;
};
std::vector<Invocation>* s_Invocations = nullptr;
void RecordInvocation(ScriptingObjectPtr delegate, const AsyncReadbackRequest& request) { s_Invocations->push_back({delegate, request}); }

class AsyncReadbackTest : public testing::Test
{
protected:
    ReadbackDevice device;
    AsyncReadbackManager manager;
    std::vector<Invocation> invocations;
    ScopedSlotInstall<AsyncReadbackCallbackInvoker> installInvoker{gAsyncReadbackCallbackInvoker, &RecordInvocation};
    std::vector<Object*> made;
    ScriptingObjectPtr delegate = reinterpret_cast<ScriptingObjectPtr>(uintptr_t(0x1000));

    void SetUp() override
    {
        SetGfxDevice(&device);
        device.Caps().shaderCaps |= GraphicsCaps::kShaderCapsCompute;
        device.Caps().has3DTextures = true;
        device.Caps().textureArraySupport = 3;
        device.Caps().maxTextureArraySlices = 256;
        s_Invocations = &invocations;
    }
    void TearDown() override
    {
        manager.CompleteAll();
        for (Object* o : made)
            DeleteObjectInternal(o);
        s_Invocations = nullptr;
        SetGfxDevice(nullptr);
    }
    template <class T>
    T* Make()
    {
        T* t = CreateObjectFromCode<T>(kInitAfterLoadInstantiate, kMemTexture);
        made.push_back(t);
        return t;
    }
    Texture2D* Make2D(int32_t size, TextureFormat format = kTexFormatRGBA32)
    {
        Texture2D* t = Make<Texture2D>();
        EXPECT_TRUE(t->InitTexture(size, size, format, kTextureCreateMipmaps, 1, -1, nullptr, 2));
        return t;
    }
};
} // namespace

TEST_F(AsyncReadbackTest, TextureRegionsAreCheckedAgainstTheSizeAtTheMip)
{
    Texture2D* flat = Make2D(256);
    Texture3D* volume = Make<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(16, 16, 16, kTexFormatRGBA32, true));
    Texture2DArray* array = Make<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(16, 16, 16, kTexFormatRGBA32, true));
    const struct
    {
        Texture* texture;
        int32_t mip, x, width, z, depth;
        uint32_t bytes;
        const char* error;
    } cases[] = {
        {flat, 2, 56, 8, 0, 1, 8 * 4 * 4, ""},
        {flat, 2, 60, 8, 0, 1, 0, "AsyncGPUReadback - Out of bounds arguments - src offset:(60,0,0) dst dim:(8,4,1) src dim:(64,64,1)"},
        {flat, 9, 0, 1, 0, 1, 0, "AsyncGPUReadback - Invalid mipIndex: 9"},
        {flat, 0, 0, 0, 0, 1, 0, "AsyncGPUReadback - width, height and depth cannot be 0"},
        {flat, 0, -1, 2, 0, 1, 0, "AsyncGPUReadback - Out of bounds arguments - src offset:(4294967295,0,0)"},
        {volume, 1, 0, 8, 0, 8, 8 * 4 * 4 * 8, ""},
        {volume, 1, 0, 8, 1, 8, 0, "src dim:(8,8,8)"},
        {array, 1, 0, 8, 0, 16, 8 * 4 * 4 * 16, ""},
        {nullptr, 0, 0, 1, 0, 1, 0, "AsyncGPUReadback - Texture is NULL"},
    };
    for (const auto& c : cases)
    {
        ScopedLogCapture log;
        EXPECT_EQ(CheckTextureArguments(c.texture, c.mip, c.x, c.width, 0, 4, c.z, c.depth, kTexFormatRGBA32), c.bytes) << c.error;
        if (*c.error != 0)
        {
            EXPECT_EQ(log.Count(c.error), 1) << c.error;
            EXPECT_TRUE(manager.RequestTexture(c.texture, c.mip, c.x, c.width, 0, 4, c.z, c.depth, kTexFormatRGBA32).node == nullptr);
        }
        else
            EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    }
}

TEST_F(AsyncReadbackTest, ACompressedSourceIsRefusedBeforeTheMipIsTested)
{
    Texture2D* compressed = Make2D(64, kTexFormatDXT5);
    ScopedLogCapture log;
    EXPECT_EQ(CheckTextureArguments(compressed, 40, 0, 4, 0, 4, 0, 1, kTexFormatRGBA32), 0u);
    EXPECT_EQ(log.Count("AsyncGPUReadback - Compressed texture format is not supported"), 1);
    EXPECT_EQ(log.Count("Invalid mipIndex"), 0);
}

TEST_F(AsyncReadbackTest, BufferRequestsUseInlineStorageUpTo64Bytes)
{
    ComputeBuffer buffer(32, 4, 0);
    buffer.CreateDeviceBuffer();
    const AsyncReadbackRequest small = manager.RequestBuffer(&buffer, 16, 8);
    ASSERT_NE(small.node, nullptr);
    EXPECT_TRUE(small.node->data.UsesInlineStorage());
    EXPECT_EQ(small.node->data.GetDescriptor().x, 8u);
    EXPECT_EQ(small.node->data.GetDescriptor().width, 16u);
    EXPECT_EQ(small.node->data.GetDescriptor().sourceID, buffer.GetBufferID());
    const AsyncReadbackRequest large = manager.RequestBuffer(&buffer, 128, 0);
    ASSERT_NE(large.node, nullptr);
    EXPECT_FALSE(large.node->data.UsesInlineStorage());

    ScopedLogCapture log;
    EXPECT_EQ(manager.RequestBuffer(&buffer, 128, 4).node, nullptr);
    EXPECT_EQ(log.Count("AsyncGPUReadback - Out of bounds arguments - src offset:4 dst size:128 src size:128"), 1);
    EXPECT_EQ(manager.RequestBuffer(nullptr, 4, 0).node, nullptr);
    EXPECT_EQ(log.Count("AsyncGPUReadback - ComputeBuffer is NULL"), 1);
}

TEST_F(AsyncReadbackTest, CallbacksRunInTheFrameTheCopyIsSeenFinishedAndRequestsRecycleAfter)
{
    Texture2D* texture = Make2D(8);
    const AsyncReadbackRequest request = manager.RequestTexture(texture, 0, 0, 2, 0, 2, 0, 1, kTexFormatRGBA32);
    ASSERT_TRUE(manager.IsValid(request));
    manager.SetCallback(request.node, delegate);
    EXPECT_TRUE(invocations.empty()) << "still running";
    manager.Update();
    EXPECT_TRUE(invocations.empty());
    EXPECT_EQ(manager.GetPendingCount(), 1);

    device.Finish();
    manager.Update();
    ASSERT_EQ(invocations.size(), 1u);
    EXPECT_EQ(invocations[0].delegate, delegate);
    EXPECT_EQ(invocations[0].request.node, request.node);
    EXPECT_TRUE(manager.IsValid(request)) << "visible to its callback during the frame";
    EXPECT_EQ(static_cast<const uint8_t*>(request.node->data.GetData())[15], 0x5A);

    // A callback set after the copy finished is called at once.
    manager.SetCallback(request.node, delegate);
    EXPECT_EQ(invocations.size(), 2u);

    manager.Update();
    EXPECT_FALSE(manager.IsValid(request)) << "recycled at the next update";
    EXPECT_EQ(manager.GetFreeCount(), 1);
    const AsyncReadbackRequest next = manager.RequestTexture(texture, 0, 0, 1, 0, 1, 0, 1, kTexFormatRGBA32);
    EXPECT_EQ(next.node, request.node) << "the node is reused";
    EXPECT_EQ(next.version, request.version + 1);
}

TEST_F(AsyncReadbackTest, CompletingAllWaitsForRunningCopies)
{
    Texture2D* texture = Make2D(8);
    const AsyncReadbackRequest request = manager.RequestTexture(texture, 0, 0, 8, 0, 8, 0, 1, kTexFormatRGBA32);
    ASSERT_NE(request.node, nullptr);
    device.ClearLog();
    manager.CompleteAll();
    EXPECT_EQ(device.Table({"UpdateAsyncReadbackData", "DeleteAsyncReadbackData"}),
              (std::vector<std::string>{"UpdateAsyncReadbackData(ptr, true)", "DeleteAsyncReadbackData(ptr)"}));
    EXPECT_FALSE(manager.IsValid(request));
}

// A command's request that fails its checks answers its callback at once, with the failed pair.
TEST_F(AsyncReadbackTest, AFailedCommandRequestAnswersItsCallbackAtOnce)
{
    AsyncReadbackManager::Create();
    RenderingCommandBuffer* buffer = VX_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
    buffer->WriteCommand(kRenderCommandRequestAsyncReadbackTexture,
                         RenderCommandRequestAsyncReadbackTexture{nullptr, 0, 0, 0, 0, 1, 1, 1, kTexFormatRGBA32, delegate});
    ShaderStateContext context;
    RenderNodeQueue queue(kMemTempAlloc);
    ScopedLogCapture log;
    RenderingCommandBuffer::Execute(*buffer, context, queue, false, nullptr, kGraphicsQueue, nullptr);
    ASSERT_EQ(invocations.size(), 1u);
    EXPECT_EQ(invocations[0].request.node, nullptr);
    EXPECT_EQ(log.Count("AsyncGPUReadback - Texture is NULL"), 1);
    buffer->Release();
    AsyncReadbackManager::Destroy();
}

// The request data's own refusals: no device data, too little room, a buffer never made.
TEST_F(AsyncReadbackTest, RequestDataRefusesADisposedOrTooSmallDestination)
{
    ComputeBuffer buffer(32, 4, 0);
    buffer.CreateDeviceBuffer();
    device.Caps().shaderCaps &= ~GraphicsCaps::kShaderCapsCompute;
    ComputeBuffer unmade(32, 4, 0); // no device buffer without compute
    device.Caps().shaderCaps |= GraphicsCaps::kShaderCapsCompute;
    ScopedLogCapture log;
    EXPECT_EQ(manager.RequestBuffer(&unmade, 4, 0).node, nullptr);
    EXPECT_EQ(log.Count("AsyncGPUReadback - ComputeBufferID is invalid"), 1);

    AsyncReadbackRequestData data;
    EXPECT_EQ(data.RequestBuffer(&buffer, 16, 0), kReadbackNone);
    EXPECT_EQ(log.Count("AsyncGPUReadback - Buffer has been disposed"), 1);
    data.Prepare(8, false);
    EXPECT_EQ(data.RequestBuffer(&buffer, 16, 0), kReadbackNone);
    EXPECT_EQ(log.Count("AsyncGPUReadback - Not enough space in the destination buffer: 16/8"), 1);
    EXPECT_TRUE(device.running.empty()) << "nothing refused reaches the device";
    EXPECT_EQ(data.RequestBuffer(&buffer, 8, 4), kReadbackRunning);
    EXPECT_EQ(data.GetLayerSize(), 8u);

    Texture3D* volume = Make<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(4, 4, 4, kTexFormatRGBA32, false));
    AsyncReadbackRequestData slices;
    slices.Prepare(4 * 4 * 4 * 4, false);
    EXPECT_EQ(slices.RequestTexture(volume, 0, 0, 4, 0, 4, 0, 4, kTexFormatRGBA32), kReadbackRunning);
    EXPECT_EQ(slices.GetLayerSize(), 4u * 4 * 4) << "one depth layer";
    EXPECT_EQ(slices.GetDescriptor().kind, 2u);
    device.Finish();
}
