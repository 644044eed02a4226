#include <cmath>
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Helpers/Billboards.h"
#include "Runtime/Graphics/Helpers/ProceduralDraws.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/Base/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
class ProceduralDrawTest : public testing::Test
{
protected:
    RecordingGfxDevice device;
    MeshLog log;
    void SetUp() override
    {
        SetGfxDevice(&device);
        device.Caps().hasNativeQuads = false;
        device.Caps().has32BitIndexBuffers = true;
        device.Caps().shaderCaps |= GraphicsCaps::kShaderCapsInstancing;
        device.ClearLog();
    }
    void TearDown() override { SetGfxDevice(nullptr); }
};
} // namespace

TEST_F(ProceduralDrawTest, QuadsWithoutNativeSupportDrawTwoTrianglesEach)
{
    struct Case
    {
        int32_t vertices;
        bool has32BitIndices;
        int indexedDraws;
        const char* indexCount; // of the indexed draw
        const char* error;
    };
    const Case cases[] = {
        {10, true, 1, "12", nullptr},
        {3, true, 0, nullptr, nullptr},
        {4 * 16384, false, 1, "98304", nullptr},
        {4 * 16385, false, 0, nullptr, "Too much quads for DrawProcedural (platform does not support 32bits index buffer)"},
        {4 * 16385, true, 1, "98310", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.vertices);
        device.Caps().has32BitIndexBuffers = c.has32BitIndices;
        device.ClearLog();
        log.records.clear();
        const uint32_t drawsBefore = device.GetFrameStats().drawCalls;
        DrawProceduralGeometry(2, c.vertices, 1);
        const std::vector<std::string> draws = device.Table({"DrawProceduralIndexed"});
        ASSERT_EQ(int(draws.size()), c.indexedDraws);
        if (c.indexCount != nullptr)
        {
            EXPECT_NE(draws[0].find(std::string(", 0, ") + c.indexCount + ", 1)"), std::string::npos) << draws[0];
        }
        EXPECT_EQ(device.Count("DrawNullGeometry"), 0);
        EXPECT_EQ(log.records.size(), c.error != nullptr ? 1u : 0u);
        if (c.error != nullptr)
        {
            EXPECT_EQ(log.Count(c.error), 1);
        }
        EXPECT_EQ(device.GetFrameStats().drawCalls, drawsBefore + uint32_t(c.indexedDraws));
    }
}

TEST_F(ProceduralDrawTest, OtherTopologiesAndRefusalsGoStraightToTheDevice)
{
    DrawProceduralGeometry(0, 9, 2);
    EXPECT_EQ(device.Table({"DrawNullGeometry"}), std::vector<std::string>{"DrawNullGeometry(0, 9, 2)"});
    device.Caps().hasNativeQuads = true;
    DrawProceduralGeometry(2, 8, 1);
    EXPECT_EQ(device.Count("DrawNullGeometry"), 2);
    EXPECT_EQ(device.GetFrameStats().vertices, 18u + 8u);

    device.Caps().shaderCaps &= ~GraphicsCaps::kShaderCapsInstancing;
    DrawProceduralGeometry(0, 3, 2);
    EXPECT_EQ(log.Count("Can't do instanced Graphics.DrawProcedural"), 1);
    DrawProceduralGeometryIndirect(0, 5, 0);
    EXPECT_EQ(log.Count("Can't do indirect Graphics.DrawProcedural"), 1);

    device.Caps().shaderCaps |= GraphicsCaps::kShaderCapsInstancing | GraphicsCaps::kShaderCapsCompute;
    DrawProceduralGeometryIndirect(0, 0, 0);
    EXPECT_EQ(log.Count("Graphics.DrawProceduralIndirect with invalid buffer"), 1);
    device.Caps().hasNativeQuads = false;
    DrawProceduralGeometryIndirect(2, 5, 0);
    EXPECT_EQ(log.Count("DrawProceduralIndirect can't draw quads if platform does not support quad topology"), 1);
    device.ClearLog();
    DrawProceduralGeometryIndirect(0, 5, 16);
    EXPECT_EQ(device.Table({"DrawNullGeometryIndirect"}), std::vector<std::string>{"DrawNullGeometryIndirect(0, 5, 16)"});
}

TEST(StripConversion, DegenerateTrianglesAreDroppedAndOddOnesSwapped)
{
    const uint16_t strip16[] = {0, 1, 2, 2, 3, 4};
    const uint32_t strip32[] = {0, 1, 2, 2, 3, 4};
    EXPECT_EQ(CountStripTriangles(strip16, 6), 2u);
    EXPECT_EQ(CountStripTriangles(strip32, 6), 2u);
    EXPECT_EQ(CountStripTriangles(strip16, 2), 0u);
    dynamic_array<uint32_t> list(kMemTempAlloc);
    list.push_back(99);
    AppendStripAsList(strip16, 6, list);
    AppendStripAsList(strip32, 6, list);
    const std::vector<uint32_t> expected = {99, 0, 1, 2, 3, 2, 4, 0, 1, 2, 3, 2, 4};
    EXPECT_EQ(std::vector<uint32_t>(list.begin(), list.end()), expected);
    // Odd positions swap: (1, 2, 3) at position 1 is written (2, 1, 3).
    const uint16_t plain[] = {0, 1, 2, 3};
    uint32_t out[6];
    ConvertStripToList(plain, 4, out);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 6), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
}

TEST(Billboards, VectorsFromTheViewAndTheStraightDownCase)
{
    // A camera looking along -z (identity view): forward row (0, 0, 1).
    BillboardVectors v = ComputeBillboardVectors(Matrix4x4f::identity);
    // t = f x up = (0, 0, 1) x (0, 1, 0) = (-1, 0, 0); n = up x t = (0, 0, 1); angle of (-1, 0, 0).
    EXPECT_FLOAT_EQ(v.tangent.x, -1.0f);
    EXPECT_FLOAT_EQ(v.normal.z, 1.0f);
    EXPECT_NEAR(v.angle, std::atan2(1.0f, 0.0f), 1e-6f);

    // Looking straight down y: the view's rows are right (1, 0, 0), up (0, 0, -1), forward (0, 1, 0).
    Matrix4x4f down = Matrix4x4f::identity;
    down.Get(1, 1) = 0;
    down.Get(1, 2) = -1;
    down.Get(2, 1) = 1;
    down.Get(2, 2) = 0;
    v = ComputeBillboardVectors(down);
    EXPECT_FLOAT_EQ(v.tangent.x, 1.0f); // the first row, not the vanished cross product
    EXPECT_FLOAT_EQ(v.tangent.y, 0.0f);
    EXPECT_FLOAT_EQ(v.tangent.z, 0.0f);
    // n = up x t = (0, 1, 0) x (1, 0, 0) = (0, 0, -1); angle atan2(-1, 0) + 2 pi.
    EXPECT_FLOAT_EQ(v.normal.z, -1.0f);
    EXPECT_NEAR(v.angle, std::atan2(-1.0f, 0.0f) + 6.2831855f, 1e-6f);
}

TEST(Billboards, TheScopeRestoresTheBuiltinsAndTheKeyword)
{
    EXPECT_STREQ(GetBuiltinVectorParamName(108), "vexal_BillboardNormal");
    EXPECT_STREQ(GetBuiltinVectorParamName(109), "vexal_BillboardTangent");
    EXPECT_STREQ(GetBuiltinVectorParamName(110), "vexal_BillboardCameraParams");
    ShaderKeywordRegistry::Initialize(); // made by start-up in the player; kept for the run
    ShaderKeywordSet keywords;
    BuiltinParamValues builtins;
    builtins.Init();
    builtins.vectors[110] = Vector4f(9, 9, 9, 9);
    {
        BillboardScope scope(keywords, builtins);
        scope.Setup(true, Matrix4x4f::identity, Vector3f(1, 2, 3));
        EXPECT_TRUE(keywords.IsEnabled(GetBillboardFaceCameraKeyword()));
        EXPECT_EQ(builtins.vectors[110].x, 1.0f);
        EXPECT_EQ(builtins.vectors[110].z, 3.0f);
        EXPECT_EQ(builtins.vectors[109].x, -1.0f);
        EXPECT_EQ(builtins.vectors[109].w, 0.0f);
        EXPECT_EQ(builtins.vectors[108].z, 1.0f);
    }
    EXPECT_FALSE(keywords.IsEnabled(GetBillboardFaceCameraKeyword()));
    EXPECT_EQ(builtins.vectors[110].x, 9.0f);
    EXPECT_EQ(builtins.vectors[109].x, 0.0f);
}
