// A render texture on the OpenGL ES device over the host's GL: made active, cleared through
// the device, read back into a Texture2D.
#include <gtest/gtest.h>
#include <optional>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RenderSurfaceOwners.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/TextureClasses/Tests/TextureTestSupport.h"
#include "Tests/Fixtures/HostGLESDevice.h"

namespace
{
class RenderTextureOnGLESTest : public testing::Test
{
protected:
    GraphicsCaps saved = GetGraphicsCaps();
    std::optional<HostGLESDevice> gles;
    GfxDevice* device = nullptr;

    void SetUp() override
    {
        gles.emplace(64, 48);
        device = gles->device;
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device);
        CreateRenderSurfaceOwners();
    }
    void TearDown() override
    {
        DestroyRenderSurfaceOwners();
        SetGfxDevice(nullptr);
        gles.reset();
        GetGraphicsCaps() = saved;
    }
};
} // namespace

TEST_F(RenderTextureOnGLESTest, AClearedRenderTextureReadsBackIntoATexture2D)
{
    RenderTexture* target = CreateObjectFromCode<RenderTexture>(kInitAfterLoadInstantiate, kMemTexture);
    target->SetWidth(64);
    target->SetHeight(64);
    Texture2D* copy = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
    ASSERT_TRUE(copy->InitTexture(64, 64, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));

    SetActiveRenderTexture(target, 0, -1, 0, 0);
    ASSERT_TRUE(target->IsCreated());
    EXPECT_EQ(GetActiveRenderTexture(0), target);
    const ColorRGBAf colour(0.2f, 0.6f, 0.4f, 1.0f);
    device->Clear(1, colour, 1.0f, 0);
    ASSERT_TRUE(copy->ReadPixels(0, 0, 0, 64, 64, 0, 0, false, false));

    // Each channel as the 8-bit target stores it: round(value * 255) / 255.
    const float expected[4] = {51.0f / 255.0f, 153.0f / 255.0f, 102.0f / 255.0f, 1.0f};
    for (const int32_t xy : {0, 31, 63})
    {
        ColorRGBAf pixel;
        ASSERT_TRUE(copy->GetPixels(xy, 63 - xy, 1, 1, 0, 0, &pixel));
        EXPECT_NEAR(pixel.r, expected[0], 1e-6f) << xy;
        EXPECT_NEAR(pixel.g, expected[1], 1e-6f) << xy;
        EXPECT_NEAR(pixel.b, expected[2], 1e-6f) << xy;
        EXPECT_NEAR(pixel.a, expected[3], 1e-6f) << xy;
    }
    SetActiveRenderTexture(nullptr, 0, -1, 0, 0);
    DeleteObjectInternal(copy);
    DeleteObjectInternal(target);
}
