#include <gtest/gtest.h>
#include <string>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/ComputeBuffer.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
class ComputeBufferTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        LogCaptureTest::SetUp();
        device.Caps().shaderCaps |= GraphicsCaps::kShaderCapsCompute;
        SetGfxDevice(&device);
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        LogCaptureTest::TearDown();
    }

    RecordingGfxDevice device;
};
} // namespace

TEST(ComputeBufferTargets, TheTypeGivesTheTargetFlags)
{
    const struct
    {
        uint32_t type, flags;
    } cases[] = {{0, 0x10}, {kComputeBufferRaw, 0x20}, {kComputeBufferAppend, 0x50}, {kComputeBufferCounter, 0x90}, {kComputeBufferIndirectArguments, 0x100}};
    for (const auto& c : cases)
        EXPECT_EQ(ComputeBufferTargetFlags(c.type), c.flags) << c.type;
}

TEST_F(ComputeBufferTest, UploadsAreCheckedAgainstTheBufferLayout)
{
    ComputeBuffer buffer(10, 16, 0);
    const struct
    {
        uint64_t start, count, elementSize;
        uint64_t bytes;
        const char* error;
    } cases[] = {
        {0, 40, 4, 160, ""},
        {0, 41, 4, 0, "ComputeBuffer.SetData() : Accessing 164 bytes at offset 0 for Compute Buffer of size 160 bytes is not possible."},
        {0, 2, 8, 16, ""},
        {1, 4, 4, 0, "ComputeBuffer.SetData() : Compute Buffer offset (4 bytes) is not integer multiple of Compute Buffer stride (16 bytes)."},
        {0, 3, 8, 0, "ComputeBuffer.SetData() : Data size (24 bytes) is not integer multiple of Compute Buffer stride (16 bytes)."},
        {0, 0, 4, 0, ""},
        {0, 1, 0, 0, "ComputeBuffer.SetData() : One of C# data stride (0 bytes) and Compute Buffer stride (16 bytes) should be multiple of other."},
        // A count whose byte size wraps around 64 bits still does not fit.
        {0, 0x4000000000000001ull, 4, 0, "ComputeBuffer.SetData() : Accessing 4 bytes at offset 0 for Compute Buffer of size 160 bytes is not possible."},
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_EQ(buffer.ValidateSetData(c.start, c.count, c.elementSize, "ComputeBuffer.SetData()", error), c.bytes) << c.count;
        EXPECT_EQ(error, c.error) << c.count;
    }

    ComputeBuffer twelve(4, 12, 0);
    std::string error;
    EXPECT_EQ(twelve.ValidateSetData(0, 3, 8, "Set", error), 0u);
    EXPECT_EQ(error, "Set : One of C# data stride (8 bytes) and Compute Buffer stride (12 bytes) should be multiple of other.");
}

TEST_F(ComputeBufferTest, ABufferHasADeviceBufferOnlyWithComputeSupport)
{
    {
        ComputeBuffer buffer(10, 16, kComputeBufferAppend);
        ASSERT_NE(buffer.GetDeviceBuffer(), nullptr);
        EXPECT_NE(buffer.GetBufferID(), 0u);
        EXPECT_EQ(ComputeBuffer::First(), &buffer);
        const float data[4] = {1, 2, 3, 4};
        device.ClearLog();
        buffer.SetData(data, sizeof(data), 16);
        buffer.SetCounterValue(7);
        EXPECT_EQ(device.Table({"SetComputeBufferData", "SetComputeBufferCounterValue"}),
                  (std::vector<std::string>{"SetComputeBufferData(" + std::to_string(buffer.GetBufferID()) + ", ptr, 16, 16)",
                                            "SetComputeBufferCounterValue(" + std::to_string(buffer.GetBufferID()) + ", 7)"}));

        ComputeBuffer plain(4, 4, 0);
        device.ClearLog();
        plain.SetCounterValue(1);
        ComputeBuffer::CopyCount(&buffer, &plain, 2);
        EXPECT_EQ(device.Count("SetComputeBufferCounterValue"), 0) << "a plain buffer has no counter";
        EXPECT_EQ(device.Count("CopyComputeBufferCount"), 0) << "a misaligned offset copies nothing";
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].type, LogType_Warning);
        EXPECT_EQ(writes[0].text.rfind("dstOffsetBytes must be a multiple of 4\n", 0), 0u);
        ComputeBuffer::CopyCount(&buffer, &plain, 4);
        EXPECT_EQ(device.Count("CopyComputeBufferCount"), 1);
    }
    EXPECT_EQ(ComputeBuffer::First(), nullptr);
    EXPECT_GE(device.Count("DeleteBuffer"), 2);
    EXPECT_GE(device.Count("FreeComputeBufferID"), 2);

    device.Caps().shaderCaps &= ~uint32_t(GraphicsCaps::kShaderCapsCompute);
    ComputeBuffer without(10, 16, 0);
    EXPECT_EQ(without.GetDeviceBuffer(), nullptr);
    EXPECT_EQ(without.GetBufferID(), 0u);
    device.ClearLog();
    without.SetData("abcd", 4, 0);
    EXPECT_EQ(device.Count("SetComputeBufferData"), 0);
}
