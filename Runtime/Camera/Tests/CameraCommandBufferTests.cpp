#include "Runtime/Camera/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"

TEST_F(CameraTest, ACameraHoldsItsCommandBuffersUntilItGoes)
{
    Camera& camera = MakeCamera("Buffers", 0.0f, false); // never in the render manager
    RenderingCommandBuffer* buffer = VX_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
    buffer->SetExecutionQueue(1);
    camera.AddCommandBuffer(12, buffer);
    EXPECT_EQ(buffer->GetExecutionQueue(), 3);
    EXPECT_EQ(camera.GetCommandBuffers().GetMasks(12)[0], -1);
    EXPECT_TRUE(camera.HasCommandBuffers());
    EXPECT_FALSE(camera.HasCommandBufferWithFlag());
    buffer->Blit(RenderTargetIdentifier{2, -1, 0}, RenderTargetIdentifier{20, 5, 0}, 0, 0, Vector2f(1, 1), Vector2f(0, 0));
    EXPECT_TRUE(camera.HasCommandBufferWithFlag()) << "recording after adding is seen";
    EXPECT_EQ(buffer->GetRefCount(), 2);
    DeleteObjectInternal(&camera);
    EXPECT_EQ(buffer->GetRefCount(), 1) << "the camera's reference goes with it";
    buffer->Release();
}
