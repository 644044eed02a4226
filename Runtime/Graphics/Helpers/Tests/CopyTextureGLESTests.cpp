// End to end on the OpenGL ES device over the host's GL: a whole-texture copy from an uploaded
// Texture2D into a render texture, read back from the render texture through the device.
#include <gtest/gtest.h>
#include <optional>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RenderSurfaceOwners.h"
#include "Runtime/Graphics/Helpers/CopyTexture.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Tests/Fixtures/HostGLESDevice.h"

namespace
{
constexpr int kSize = 16;

class CopyTextureOnGLESTest : public testing::Test
{
protected:
    GraphicsCaps saved = GetGraphicsCaps();
    std::optional<HostGLESDevice> gles;

    void SetUp() override
    {
        gles.emplace(kSize, kSize);
        ASSERT_NE(gles->device, nullptr);
        SetGfxDevice(gles->device);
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

TEST_F(CopyTextureOnGLESTest, ACopiedTextureReadsBackEqual)
{
    if (GetGraphicsCaps().copyTextureSupport == 0)
        GTEST_SKIP() << "the host GL cannot copy images";
    Texture2D* source = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
    ASSERT_TRUE(source->InitTexture(kSize, kSize, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
    // Pixel (x, y) is (16x, 16y, x + y, 255), every value exact in 8 bits.
    uint8_t* pixels = const_cast<TextureImageData*>(source->GetImageData())->bytes.data();
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            uint8_t* p = pixels + (y * kSize + x) * 4;
            p[0] = uint8_t(16 * x), p[1] = uint8_t(16 * y), p[2] = uint8_t(x + y), p[3] = 255;
        }
    source->UploadTexture();

    RenderTexture* target = CreateObjectFromCode<RenderTexture>(kInitAfterLoadInstantiate, kMemTexture);
    target->SetWidth(kSize);
    target->SetHeight(kSize);
    target->SetDepthFormat(0);
    ASSERT_TRUE(CopyTextureFull(source, target));

    Texture2D* readback = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
    ASSERT_TRUE(readback->InitTexture(kSize, kSize, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
    SetActiveRenderTexture(target, 0, -1, 0, 0);
    ASSERT_TRUE(readback->ReadPixels(0, 0, 0, kSize, kSize, 0, 0, false, false));
    SetActiveRenderTexture(nullptr, 0, -1, 0, 0);
    const uint8_t* got = readback->GetImageData()->bytes.data();
    for (int i = 0; i < kSize * kSize; ++i)
    {
        const int x = i % kSize, y = i / kSize;
        const uint8_t expected[4] = {uint8_t(16 * x), uint8_t(16 * y), uint8_t(x + y), 255};
        ASSERT_EQ(std::memcmp(got + i * 4, expected, 4), 0) << x << "," << y;
    }
    DeleteObjectInternal(readback);
    DeleteObjectInternal(target);
    DeleteObjectInternal(source);
}
