// The camera's intermediate colour format from the tier's HDR settings and what the device can
// render, case by case.
#include <gtest/gtest.h>
#include "Runtime/Camera/CameraTextureFormat.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
class CameraTextureFormatTest : public CameraTest
{
protected:
    RecordingGfxDevice device;
    void SetUp() override
    {
        CameraTest::SetUp();
        SetGfxDevice(&device);
        for (uint32_t& usage : device.Caps().formatUsage)
            usage &= ~(1u << kUsageRender);
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        CameraTest::TearDown();
    }
    void Tier(bool hdr, int32_t mode)
    {
        TierGraphicsSettings& tier = MakeGraphicsSettings().GetTierSettings(device.Caps().activeTier);
        tier.useHDR = hdr;
        tier.hdrMode = mode;
    }
    void Renderable(int32_t format) { device.SetFormatSupported(GraphicsFormat(format), kUsageRender, true); }
};
} // namespace

TEST_F(CameraTextureFormatTest, TheTiersHDRModePicksAHalfOrAPackedFloatFormat)
{
    Tier(true, 1);
    Renderable(48);
    Renderable(74);
    EXPECT_EQ(ChooseCameraRenderTextureFormat(true, false, kCameraFormatAllowDefault), 2);
    Tier(true, 2);
    EXPECT_EQ(ChooseCameraRenderTextureFormat(true, false, kCameraFormatAllowDefault), 22);
    // HDR not asked for, or not allowed by the tier: the default.
    EXPECT_EQ(ChooseCameraRenderTextureFormat(false, false, kCameraFormatAllowDefault), 7);
    Tier(false, 2);
    EXPECT_EQ(ChooseCameraRenderTextureFormat(true, false, kCameraFormatAllowDefault), 7);
}

TEST_F(CameraTextureFormatTest, WithoutARenderableHDRFormatOrTheDefaultAllowedThePackedFormatIsTried)
{
    Tier(true, 1);
    Renderable(75);
    // No HDR format can be rendered: the options become 3 and the default follows.
    EXPECT_EQ(ChooseCameraRenderTextureFormat(true, false, 0), 7);
    // Without HDR and without the default allowed: the 10-bit packed format.
    EXPECT_EQ(ChooseCameraRenderTextureFormat(false, false, 0), 8);
}
