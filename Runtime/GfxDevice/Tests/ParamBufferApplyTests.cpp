// The texture and sampler sections of a value buffer reach the device as one call each.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GpuProgramParamBuffer.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"

TEST(ParamBufferApply, SectionsGoToTheDeviceAndReturnWhatFollows)
{
    const uint32_t words[] = {2, 0, 1, 0, 5, 3, uint32_t(-1), 1, 6, /* samplers */ 1, 4, 9, /* next */ 0xABCD};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words);
    RecordingGfxDevice device;
    const uint8_t* samplers = ApplyTextureBindings(bytes, device, 2);
    EXPECT_EQ(samplers, bytes + 36);
    const uint8_t* next = ApplySamplers(samplers, device, 2);
    EXPECT_EQ(next, bytes + 48);
    EXPECT_EQ(device.Table({"SetTextures", "SetSamplers"}), (std::vector<std::string>{"SetTextures(2, 2, ptr)", "SetSamplers(2, 1, ptr)"}));

    // Empty sections make no call.
    const uint32_t empty[] = {0, 0};
    device.ClearLog();
    EXPECT_EQ(ApplySamplers(ApplyTextureBindings(reinterpret_cast<const uint8_t*>(empty), device, 1), device, 1), reinterpret_cast<const uint8_t*>(empty) + 8);
    EXPECT_EQ(device.Count("SetTextures") + device.Count("SetSamplers"), 0);
}
