#include <gtest/gtest.h>
#include "Classes/RenderPluginDelegate.h"
#include "Classes/VexalAppController.h"
#include "Classes/Vexal/MetalHelper.h"
#include "Runtime/GfxDevice/metal/MetalRenderSurfaces.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Runtime/Graphics/TextureClasses/ColorGamut.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

using namespace host::metal;

namespace
{
struct SurfaceDeleter
{
    void operator()(VexalDisplaySurfaceMTL* s) const { DeleteDisplaySurfaceMTL(s); }
};
using Surface = std::unique_ptr<VexalDisplaySurfaceMTL, SurfaceDeleter>;

// A surface of a 40 x 20 layer rendering at `target`, built by the recreation steps in order.
Surface Build(uint32_t targetWidth, uint32_t targetHeight, int32_t samples, bool memorylessDepth)
{
    Surface s(NewDisplaySurfaceMTL(40, 20));
    if (!s)
        return s;
    s->systemWidth = 40;
    s->systemHeight = 20;
    s->targetWidth = targetWidth;
    s->targetHeight = targetHeight;
    s->msaaSamples = samples;
    s->memorylessDepth = memorylessDepth ? 1 : 0;
    CreateSystemSurfaceMTL(s.get());
    CreateTargetSurfaceMTL(s.get());
    CreateDepthStencilMTL(s.get());
    return s;
}

bool ScreenIsP3() { return true; }
bool ScreenIsNotP3() { return false; }

// Wide colour takes the 10-bit extended formats only when the device and the screen show P3.
TEST(MetalDisplaySurface, TheColourFormatFollowsSRGBAndWideColour)
{
    const bool savedWideColor = GetGraphicsCaps().hasWideColor;
    const struct
    {
        bool srgb, wideColor, deviceWide, screenP3;
        uint32_t format;
    } cases[] = {
        {false, false, true, true, 80},
        {true, false, true, true, 81},
        {false, true, true, true, 554},
        {true, true, true, true, 555},
        {true, true, false, true, 81},
        {false, true, true, false, 80},
    };
    for (const auto& c : cases)
    {
        GetGraphicsCaps().hasWideColor = c.deviceWide;
        ScopedSlotInstall<MainScreenIsDisplayP3Function> screen(gMainScreenIsDisplayP3, c.screenP3 ? &ScreenIsP3 : &ScreenIsNotP3);
        EXPECT_EQ(ColorFormatMTL(c.srgb, c.wideColor), c.format) << c.srgb << c.wideColor << c.deviceWide << c.screenP3;
    }
    GetGraphicsCaps().hasWideColor = savedWideColor;
}

TEST(MetalDisplaySurface, AtTheLayersSizeWithoutMSAAThereIsNoTargetTexture)
{
    Surface s = Build(40, 20, 1, false);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->targetColorTexture);
    EXPECT_FALSE(s->targetAAColorTexture);
    for (const Ref<Texture>& proxy : s->proxyTextures)
    {
        ASSERT_TRUE(proxy);
        EXPECT_EQ(proxy->width(), 40u);
        EXPECT_EQ(proxy->pixelFormat(), 80u);
        EXPECT_EQ(proxy->usage(), 5u);
    }
    EXPECT_EQ(s->proxyReady.load(), 0);
    EXPECT_EQ(s->proxyState[2].load(), -1);
    EXPECT_EQ(s->depthTexture->pixelFormat(), 252u);
    EXPECT_EQ(s->stencilTexture->pixelFormat(), 253u);
    // The drawable stands in for the proxy once asked for, and stays for the frame.
    s->systemColorTexture = s->proxyTextures[0];
    Texture* drawable = AcquireDrawableTextureMTL(s.get());
    ASSERT_NE(drawable, nullptr);
    EXPECT_NE(drawable, s->proxyTextures[0].Get());
    EXPECT_EQ(s->systemColorTexture.Get(), drawable);
    EXPECT_EQ(AcquireDrawableTextureMTL(s.get()), drawable);
    EXPECT_EQ(AcquireDrawableTextureMTL(nullptr), nullptr);
    EndFrameRenderingMTL(s.get());
    EXPECT_FALSE(s->drawable);
    EXPECT_FALSE(s->systemColorTexture);
}

TEST(MetalDisplaySurface, MSAA8OnAFourSampleDeviceMakesFourSampleTexturesAndMemorylessDepthOnly)
{
    Surface s = Build(30, 10, 8, true);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->targetAAColorTexture && s->targetColorTexture);
    EXPECT_EQ(s->targetAAColorTexture->sampleCount(), 4u);
    EXPECT_EQ(s->targetAAColorTexture->label(), "targetAAColorRT");
    EXPECT_EQ(s->targetColorTexture->label(), "targetColorRT");
    EXPECT_EQ(s->targetColorTexture->width(), 30u);
    EXPECT_EQ(s->depthTexture->sampleCount(), 4u);
    EXPECT_EQ(s->depthTexture->storageMode(), kStorageModeMemoryless);
    EXPECT_EQ(s->stencilTexture->storageMode(), kStorageModePrivate);
    // At the layer's size the MSAA texture resolves into a single-sample target of its own.
    Surface same = Build(40, 20, 4, false);
    ASSERT_TRUE(same && same->targetColorTexture);
    EXPECT_EQ(same->targetColorTexture->sampleCount(), 1u);
    EXPECT_EQ(same->targetColorTexture->label(), "");
}

TEST(MetalDisplaySurface, ANonMainDisplayPresentsOnItsOwnBufferCommittedAtFrameEnd)
{
    Surface s = Build(40, 20, 1, false);
    ASSERT_TRUE(s);
    PresentNonMainDisplayMTL(s.get()); // no drawable yet: nothing
    EXPECT_FALSE(s->presentCommandBuffer);
    ASSERT_NE(AcquireDrawableTextureMTL(s.get()), nullptr);
    PresentNonMainDisplayMTL(s.get());
    ASSERT_TRUE(s->presentCommandBuffer);
    Ref<CommandBuffer> buffer = s->presentCommandBuffer;
    EXPECT_EQ(s->layer->PresentedCount(), 0u);
    EndFrameRenderingMTL(s.get());
    EXPECT_FALSE(s->presentCommandBuffer);
    buffer->waitUntilCompleted();
    EXPECT_EQ(s->layer->PresentedCount(), 1u);
    // The main display presents on the device's frame buffer: without a device, nothing.
    ASSERT_NE(AcquireDrawableTextureMTL(s.get()), nullptr);
    PresentMTL(s.get());
    EndFrameRenderingMTL(s.get());
    EXPECT_EQ(s->layer->PresentedCount(), 1u);
}
// The render delegate hears of every resolved frame, with or without a target texture.
struct ResolveCounter : RenderPluginDelegate
{
    int resolved = 0;
    bool respondsTo(DelegateMethod method) const override { return method == kOnFrameResolved; }
    void onFrameResolved() override { ++resolved; }
};

TEST(MetalDisplaySurface, PreparingThePresentTellsTheRenderDelegateTheFrameIsResolved)
{
    VexalAppController controller;
    auto delegate = std::make_shared<ResolveCounter>();
    controller.setRenderDelegate(delegate);
    for (const uint32_t width : {40u, 20u}) // at the layer's size, then reduced with a target texture
    {
        Surface s = Build(width, 20, 1, false);
        ASSERT_TRUE(s);
        const int before = delegate->resolved;
        PreparePresentMTL(s.get());
        EXPECT_EQ(delegate->resolved, before + 1) << width;
    }
}
// The device reads the memoryless mark from the record, not the texture: a grab over the display's
// memoryless depth must see it to refuse.
class MetalDisplaySurfaceOnDevice : public MetalDeviceTest
{
};

TEST_F(MetalDisplaySurfaceOnDevice, TheEngineRecordsOfMemorylessTexturesAreMarkedMemorylessWhenTheDeviceHasThem)
{
    ASSERT_TRUE(MakeDevice());
    const struct
    {
        bool memorylessDepth, deviceHasMemoryless, marked;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : cases)
    {
        GetGraphicsCaps().hasMemorylessRenderTextures = c.deviceHasMemoryless;
        Surface s = Build(30, 10, 1, c.memorylessDepth);
        ASSERT_TRUE(s);
        BindEngineSurfacesMTL(s.get());
        ASSERT_NE(s->engineDepthBuffer, nullptr);
        ASSERT_NE(s->engineColorBuffer, nullptr);
        EXPECT_EQ((s->engineDepthBuffer->flags & kMetalSurfaceMemoryless) != 0, c.marked) << c.memorylessDepth << c.deviceHasMemoryless;
        EXPECT_EQ(s->engineColorBuffer->flags & kMetalSurfaceMemoryless, 0u) << "the colour target is stored";
        ReleaseEngineSurfacesMTL(s.get());
    }
}
} // namespace
