// End to end on the OpenGL ES device over the host's GL: a command buffer clears a temporary
// target and copies it into a readable texture, and an asynchronous readback of that texture
// hands the clear colour to its callback.
#include <gtest/gtest.h>
#include <cmath>
#include <optional>
#include "Runtime/Camera/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/AsyncReadback/AsyncReadbackManager.h"
#include "Runtime/Graphics/CommandBuffer/Tests/CommandBufferTestSupport.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Tests/Fixtures/HostGLESDevice.h"

namespace
{
constexpr int kSize = 16;

std::vector<AsyncReadbackRequest>* s_Answers = nullptr;
void Answer(ScriptingObjectPtr, const AsyncReadbackRequest& request) { s_Answers->push_back(request); }

class CommandBufferOnGLESTest : public RenderTargetShaderTest
{
protected:
    std::optional<HostGLESDevice> gles;
    std::vector<AsyncReadbackRequest> answers;
    ScopedSlotInstall<AsyncReadbackCallbackInvoker> installInvoker{gAsyncReadbackCallbackInvoker, &Answer};

    void SetUp() override
    {
        RenderTargetShaderTest::SetUp();
        gles.emplace(kSize, kSize);
        ASSERT_NE(gles->device, nullptr);
        SetGfxDevice(gles->device);
        SetRealGfxDevice(gles->device);
        s_Answers = &answers;
    }
    void TearDown() override
    {
        s_Answers = nullptr;
        GetRenderBufferManager()->CleanupTemporaries();
        SetRealGfxDevice(&device);
        SetGfxDevice(&device);
        gles.reset();
        RenderTargetShaderTest::TearDown();
    }
};
} // namespace

TEST_F(CommandBufferOnGLESTest, AClearedTemporaryCopiedIntoATextureReadsBackItsColour)
{
    if (GetGraphicsCaps().copyTextureSupport == 0)
        GTEST_SKIP() << "the host GL cannot copy images";
    Texture2D* readable = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
    made.push_back(readable);
    ASSERT_TRUE(readable->InitTexture(kSize, kSize, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
    readable->UploadTexture();

    const ColorRGBAf clear(1.0f, 0.2f, 0.6f, 1.0f);
    const int32_t name = Property("_ClearedTemp").index;
    const RenderTargetIdentifier temporary{20, name, 0};
    RenderingCommandBuffer* buffer = VX_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
    buffer->GetTemporaryRT(name, kSize, kSize, 0, 0, 0, 1, 1, false, 0, false);
    buffer->SetRenderTarget(temporary, 0, -1, 0);
    buffer->ClearRenderTarget(1, clear, 1.0f, 0);
    buffer->CopyTexture(temporary, RenderTargetIdentifier{20, -1, readable->GetInstanceID()});
    ShaderStateContext context;
    RenderNodeQueue queue(kMemTempAlloc);
    RenderingCommandBuffer::Execute(*buffer, context, queue, false, nullptr, kGraphicsQueue, nullptr);
    buffer->Release();

    AsyncReadbackManager manager;
    const AsyncReadbackRequest request = manager.RequestTexture(readable, 0, 0, kSize, 0, kSize, 0, 1, kTexFormatRGBA32);
    ASSERT_TRUE(manager.IsValid(request));
    manager.Update();
    manager.SetCallback(request.node, reinterpret_cast<ScriptingObjectPtr>(uintptr_t(0x2000)));
    ASSERT_EQ(answers.size(), 1u) << "the copy has finished: answered at once";
    ASSERT_EQ(request.node->data.GetSize(), uint64_t(kSize * kSize * 4));
    const uint8_t* pixels = static_cast<const uint8_t*>(request.node->data.GetData());
    const uint8_t expected[4] = {uint8_t(std::lround(clear.r * 255)), uint8_t(std::lround(clear.g * 255)), uint8_t(std::lround(clear.b * 255)), 255};
    for (int i = 0; i < kSize * kSize; ++i)
        for (int c = 0; c < 4; ++c)
            ASSERT_NEAR(pixels[i * 4 + c], expected[c], 1) << "pixel " << i << " channel " << c;
    manager.CompleteAll();
}
