#include <gtest/gtest.h>
#include <algorithm>
#include <string>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Shaders/Base/GfxDeviceRenderer.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
const char kUnrecognised[] = "GpuProgram creation error: shader program type is unrecognised.";

class GpuProgramTest : public LogCaptureTest
{
protected:
    RecordingGfxDevice device;

    void SetUp() override
    {
        LogCaptureTest::SetUp();
        SetRealGfxDevice(&device);
    }
    void TearDown() override
    {
        SetRealGfxDevice(nullptr);
        LogCaptureTest::TearDown();
    }

    void UseRenderer(int32_t renderer, std::initializer_list<int32_t> acceptedTypes = {})
    {
        device.SetRenderer(renderer);
        GraphicsCapsGLES& gles = device.Caps().gles;
        gles.gpuProgramTypeCount = int32_t(acceptedTypes.size());
        std::copy(acceptedTypes.begin(), acceptedTypes.end(), gles.gpuProgramTypes);
    }

    static int Warnings()
    {
        return int(std::count_if(writes.begin(), writes.end(),
                                 [](const CapturedWrite& w) { return w.text.find(kUnrecognised) != std::string::npos; }));
    }
};

// What a type is, as the type table gives it.
enum class Family
{
    GL,
    MetalVertex,
    MetalFragment,
    Foreign,
    SkippedForeign,
    Unrecognised
};

Family FamilyOf(int32_t type)
{
    if (type >= 2 && type <= 8)
        return Family::GL;
    if (type == 23)
        return Family::MetalVertex;
    if (type == 24)
        return Family::MetalFragment;
    if (type == 13 || type == 14)
        return Family::SkippedForeign;
    if (type == 1 || (type >= 9 && type <= 12) || (type >= 15 && type <= 22) || type == 25)
        return Family::Foreign;
    return Family::Unrecognised;
}

TEST_F(GpuProgramTest, EveryTypeOnTheNullGlesAndMetalDevices)
{
    struct Device
    {
        int32_t renderer;
        std::initializer_list<int32_t> accepted;
    };
    for (const Device& d : {Device{kGfxRendererNull, {}}, Device{kGfxRendererOpenGLES3x, {4, 3}}, Device{kGfxRendererMetal, {}}})
    {
        UseRenderer(d.renderer, d.accepted);
        for (int32_t type = 0; type <= 27; ++type)
        {
            SCOPED_TRACE("renderer " + std::to_string(d.renderer) + " type " + std::to_string(type));
            const Family family = FamilyOf(type);
            bool skip = false;
            if (d.renderer != kGfxRendererNull)
                switch (family)
                {
                    case Family::GL: skip = std::find(d.accepted.begin(), d.accepted.end(), type) == d.accepted.end(); break;
                    case Family::MetalVertex:
                    case Family::MetalFragment: skip = d.renderer != kGfxRendererMetal; break;
                    case Family::Foreign:
                    case Family::SkippedForeign: skip = true; break;
                    case Family::Unrecognised: skip = false; break;
                }
            EXPECT_EQ(ShouldSkipGpuProgramType(type), skip);

            writes.clear();
            GpuProgramCreateInfo info;
            GpuProgram* program = device.CreateGpuProgram(type, nullptr, &info);
            const bool dummy = family == Family::MetalVertex && d.renderer == kGfxRendererMetal;
            EXPECT_EQ(program != nullptr, dummy);
            EXPECT_EQ(Warnings(), family == Family::Unrecognised || family == Family::SkippedForeign ? 1 : 0);
            device.DestroyGpuProgram(program);
        }
    }
}

TEST_F(GpuProgramTest, CodelessMetalVertexProgramIsAPlaceholderWithTheRecordsChannels)
{
    UseRenderer(kGfxRendererMetal);
    GpuProgramCreateInfo info;
    info.channelMask = 0x13;
    for (int i = 0; i < kGpuProgramVertexChannelCount; ++i)
        info.channelBindings[i] = i == 4 ? -1 : 20 - i;

    GpuProgram* program = device.CreateGpuProgram(23, nullptr, &info);
    ASSERT_NE(dynamic_cast<GpuProgramDummyMetal*>(program), nullptr);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(program->kind, -1);
    EXPECT_EQ(program->backendTag, 1);
    EXPECT_EQ(program->channelMask, 0x13);
    EXPECT_TRUE(std::equal(std::begin(info.channelBindings), std::end(info.channelBindings), program->channelBindings));
    device.DestroyGpuProgram(program);

    // A fragment program, or one with code, goes to the Metal program class, never the placeholder.
    EXPECT_EQ(device.CreateGpuProgram(24, nullptr, &info), nullptr);
    EXPECT_EQ(device.CreateGpuProgram(23, "code", &info), nullptr);
    EXPECT_EQ(Warnings(), 0);
}

TEST_F(GpuProgramTest, GlesTypesFollowTheContextLevelsList)
{
    UseRenderer(kGfxRendererOpenGLES3x, {4});
    EXPECT_TRUE(ShouldSkipGpuProgramType(5));
    EXPECT_FALSE(ShouldSkipGpuProgramType(4));
    GpuProgramCreateInfo info;
    EXPECT_EQ(device.CreateGpuProgram(5, "void main(){}", &info), nullptr);
    EXPECT_EQ(Warnings(), 0);

    UseRenderer(kGfxRendererOpenGLES20, {5});
    EXPECT_FALSE(ShouldSkipGpuProgramType(5));
    EXPECT_TRUE(ShouldSkipGpuProgramType(4));
    // A list on a device that is not a GL one accepts nothing.
    UseRenderer(kGfxRendererMetal, {5});
    EXPECT_TRUE(ShouldSkipGpuProgramType(5));
}

TEST(GpuProgramCreateInfo, StartsEmptyAndOwnsTheTableTheBackEndCreates)
{
    GpuProgramCreateInfo info;
    EXPECT_EQ(info.parameters, nullptr);
    EXPECT_EQ(info.name, nullptr);
    EXPECT_EQ(info.usedPropertyNames, nullptr);
    EXPECT_EQ(info.channelMask, -1);
    EXPECT_EQ(info.hasCompilerPlugin, 0);
    EXPECT_TRUE(std::all_of(std::begin(info.channelBindings), std::end(info.channelBindings), [](int32_t b) { return b == -1; }));
    EXPECT_EQ(info.serializedParameters.builtinMatrices[0].index, -1);

    GpuProgramParamTable* table = CreateParameterTable(info);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(info.parameters, table);
    EXPECT_TRUE(table->values.empty());
    // Freed with the record: the asan build reports a leak otherwise.
}

TEST(GpuProgram, StartsSupportedWithUnboundChannels)
{
    GpuProgram program;
    EXPECT_TRUE(program.IsSupported());
    EXPECT_EQ(program.channelMask, -1);
    EXPECT_TRUE(std::all_of(std::begin(program.channelBindings), std::end(program.channelBindings), [](int32_t b) { return b == -1; }));
    program.notSupported = true;
    EXPECT_FALSE(program.IsSupported());
}
} // namespace
