#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Camera/RenderLoops/ForwardLights.h"
#include "Runtime/Camera/RenderLoops/LightWriters.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Base/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
class ForwardLightsTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CreateBuiltinParamNames();
        ShaderKeywordRegistry::Initialize();
    }
    void SetUp() override
    {
        previous = GetUncheckedGfxDevice();
        SetGfxDevice(&device);
        lights.lights.reserve(32);
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.transform.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        node.lightProbeProxyVolumeIndex = -1;
    }
    void TearDown() override
    {
        SetGfxDevice(previous);
        for (SharedLightData* d : data)
            d->Release();
    }

    ActiveLight& AddLight(int32_t type, int32_t renderMode = kLightRenderAuto, const Vector3f& position = Vector3f(0, 0, 3))
    {
        SharedLightData* d = new (VX_MALLOC_ALIGNED(kMemRenderer, sizeof(SharedLightData), 16)) SharedLightData(kMemRenderer);
        d->Reset();
        d->type = type;
        d->renderMode = renderMode;
        d->localToWorld.MakeTranslation(position);
        d->worldToLocal.MakeTranslation(-position);
        d->Precalc();
        data.push_back(d);
        ActiveLight& r = lights.lights.emplace_back();
        r.lightData = d;
        d->AddRef();
        r.lightType = type;
        r.renderMode = renderMode;
        r.position = position;
        r.range = d->range;
        return r;
    }
    void PopLight()
    {
        lights.lights.back().lightData->Release();
        lights.lights.pop_back();
    }
    // Slice entries for every light in order with falling scores far enough apart that no
    // boundary fades, unless `spacing` says otherwise.
    std::vector<LightListEntry> Slice(float spacing = 2000.0f)
    {
        std::vector<LightListEntry> slice;
        for (size_t i = 0; i < lights.lights.size(); ++i)
            slice.push_back(LightListEntry{int32_t(i), float(lights.lights.size() - i) * spacing});
        return slice;
    }
    const ForwardLightsBlock& Select(const std::vector<LightListEntry>& slice, const ForwardLightSettings& settings)
    {
        buffer.clear();
        BuildForwardLightsBlock(buffer, slice.data(), int32_t(slice.size()), lights, node, nullptr, false, settings, 0.0f, nullptr);
        return *reinterpret_cast<const ForwardLightsBlock*>(buffer.data());
    }
    std::vector<int32_t> Listed(const ForwardLightsBlock& block)
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < block.pixelLightCount + block.vertexLightCount; ++i)
            out.push_back(int32_t(block.GetLights()[i] - lights.lights.data()));
        return out;
    }
    static int Vector(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
        return index;
    }
    const Vector4f& Builtin(const char* name) { return device.GetBuiltinParamValues().vectors[Vector(name)]; }
    static int Keyword(const char* name)
    {
        for (int i = 0; i < kBuiltinShaderKeywordCount; ++i)
            if (std::string(ShaderKeywordRegistry::GetName(i)) == name)
                return i;
        ADD_FAILURE() << name;
        return -1;
    }

    RecordingGfxDevice device;
    GfxDevice* previous = nullptr;
    std::vector<SharedLightData*> data;
    ActiveLights lights;
    RenderNode node;
    dynamic_array<uint8_t> buffer{kMemTempAlloc};
    ShaderStateContext context;
};

TEST_F(ForwardLightsTest, LightsBeyondThePixelBudgetGoToVertexThenSH)
{
    for (int i = 0; i < 7; ++i)
        AddLight(kLightPoint);
    ForwardLightSettings settings;
    settings.maxPixelLights = 2;
    const ForwardLightsBlock& block = Select(Slice(), settings);
    EXPECT_EQ(block.mainLight, nullptr);
    EXPECT_EQ(block.pixelLightCount, 2);
    EXPECT_EQ(block.vertexLightCount, 4);
    EXPECT_EQ(Listed(block), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(block.pixelToVertexFade, 1.0f) << "neighbours 1000 or more apart";
    EXPECT_EQ(block.vertexToSHFade, 1.0f);
    // The seventh went to SH: the constants are no longer zero.
    float sum = 0;
    for (const Vector4f& v : block.shVectors)
        sum += std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z) + std::fabs(v.w);
    EXPECT_GT(sum, 0.0f);
    EXPECT_EQ(block.GetOcclusion()[5], 1.0f);
}

TEST_F(ForwardLightsTest, ImportantLightsArePerPixelBeyondTheBudget)
{
    AddLight(kLightPoint);
    AddLight(kLightPoint);
    AddLight(kLightPoint, kLightRenderImportant);
    AddLight(kLightPoint, kLightRenderNotImportant);
    ForwardLightSettings settings;
    settings.maxPixelLights = 1;
    const ForwardLightsBlock& block = Select(Slice(), settings);
    EXPECT_EQ(block.pixelLightCount, 2);
    EXPECT_EQ(Listed(block), (std::vector<int32_t>{0, 2, 1, 3}));

    settings.maxPixelLights = 0;
    const ForwardLightsBlock& off = Select(Slice(), settings);
    EXPECT_EQ(off.pixelLightCount, 1) << "forward lighting off keeps only the important light";
    EXPECT_EQ(Listed(off), (std::vector<int32_t>{2, 0, 1, 3}));
}

TEST_F(ForwardLightsTest, DirectionalLightsAreMainOrPixelOrSHButNeverVertex)
{
    AddLight(kLightDirectional);
    AddLight(kLightDirectional);
    AddLight(kLightDirectional);
    ForwardLightSettings settings;
    settings.maxPixelLights = 1;
    const ForwardLightsBlock& block = Select(Slice(), settings);
    EXPECT_EQ(block.mainLight, &lights.lights[0]);
    EXPECT_EQ(block.pixelLightCount, 1);
    EXPECT_EQ(block.vertexLightCount, 0);

    settings.flags = kForwardLightmapped;
    AddLight(kLightPoint);
    const ForwardLightsBlock& mapped = Select(Slice(), settings);
    EXPECT_EQ(mapped.vertexLightCount, 0) << "a lightmapped node drops what is neither main nor per pixel";
}

TEST_F(ForwardLightsTest, TheBoundaryLightFadesIntoTheVertexLights)
{
    for (int i = 0; i < 4; ++i)
        AddLight(kLightPoint);
    ForwardLightSettings settings;
    settings.maxPixelLights = 2;
    // Scores 40, 30, 25, 10: boundary at entry 1, A = (30 - 25) / (40 - 25 + 0.001).
    const std::vector<LightListEntry> slice = {{0, 40}, {1, 30}, {2, 25}, {3, 10}};
    const ForwardLightsBlock& block = Select(slice, settings);
    EXPECT_NEAR(block.pixelToVertexFade, 5.0f / 15.001f, 1e-6f);
    EXPECT_EQ(Listed(block), (std::vector<int32_t>{0, 1, 1, 2, 3})) << "the boundary light is also the first vertex light";
    // q = P + V - 1 before the insertion = 3, the last entry: no vertex-to-SH fade.
    EXPECT_EQ(block.vertexToSHFade, 1.0f);
}

TEST_F(ForwardLightsTest, TheBoundaryLightTakesTheLastVertexSlotAndAnImportantLightIsNoBoundary)
{
    // Seven lights 10 apart, two per pixel: the vertex list is full (2 to 5) when the boundary
    // light 1 joins it in front, so light 5 gives up its slot.
    for (int i = 0; i < 7; ++i)
        AddLight(kLightPoint);
    ForwardLightSettings settings;
    settings.maxPixelLights = 2;
    const ForwardLightsBlock& full = Select(Slice(10), settings);
    EXPECT_LT(full.pixelToVertexFade, 1.0f);
    EXPECT_EQ(full.vertexLightCount, 4);
    EXPECT_EQ(Listed(full), (std::vector<int32_t>{0, 1, 1, 2, 3, 4}));

    // Three important lights fill the budget and pass it: none of them is a boundary, so none
    // fades into the vertex lights, however close the scores.
    while (!lights.lights.empty())
        PopLight();
    for (int i = 0; i < 3; ++i)
        AddLight(kLightPoint, kLightRenderImportant);
    AddLight(kLightPoint);
    const ForwardLightsBlock& important = Select(Slice(10), settings);
    EXPECT_EQ(important.pixelLightCount, 3);
    EXPECT_EQ(important.pixelToVertexFade, 1.0f);
    EXPECT_EQ(Listed(important), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(ForwardLightsTest, TheVertexLitPassTakesTheFirstEightInOrder)
{
    for (int i = 0; i < 10; ++i)
        AddLight(i == 0 ? kLightDirectional : kLightPoint);
    ForwardLightSettings settings;
    settings.flags = kForwardVertexLitPass;
    const ForwardLightsBlock& block = Select(Slice(), settings);
    EXPECT_EQ(block.mainLight, nullptr);
    EXPECT_EQ(block.pixelLightCount, 0);
    EXPECT_EQ(Listed(block), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));

    // Each colour is scaled by its light's fade and occlusion factor, alpha 1.
    lights.lights[1].fade = 0.5f;
    const_cast<float*>(block.GetOcclusion())[1] = 0.5f;
    device.GetBuiltinParamValues().matrices[kBuiltinMatrixView].MakeIdentity();
    SetVertexLitLights(block, context);
    const Vector4f& color = lights.lights[1].lightData->renderValues.color;
    EXPECT_EQ(Builtin("vexal_LightColor1"), Vector4f(color.x * 0.25f, color.y * 0.25f, color.z * 0.25f, 1));
    EXPECT_EQ(Builtin("vexal_LightColor2"), Vector4f(color.x, color.y, color.z, 1));
    EXPECT_EQ(Builtin("vexal_VertexLightParams"), Vector4f(8, 0, 1, 0));
}

TEST_F(ForwardLightsTest, ForwardBaseWeightsTheVertexLightsByTheFades)
{
    AddLight(kLightPoint, kLightRenderAuto, Vector3f(1, 2, 3));
    AddLight(kLightPoint, kLightRenderAuto, Vector3f(4, 5, 6));
    ForwardLightSettings settings;
    settings.maxPixelLights = 0;
    const ForwardLightsBlock& built = Select(Slice(), settings);
    ForwardLightsBlock& block = const_cast<ForwardLightsBlock&>(built);
    block.pixelToVertexFade = 0.25f;
    block.vertexToSHFade = 0.5f;
    SetForwardBaseLights(block, context, nullptr, nullptr);
    const Vector4f& color = lights.lights[0].lightData->renderValues.color;
    EXPECT_FLOAT_EQ(Builtin("vexal_LightColor0").x, color.x * 0.75f);
    EXPECT_FLOAT_EQ(Builtin("vexal_LightColor1").x, color.x * 0.5f);
    EXPECT_EQ(Builtin("vexal_LightColor2"), Vector4f(0, 0, 0, 0));
    EXPECT_EQ(Builtin("vexal_4LightPosX0"), Vector4f(1, 4, 0, 0));
    EXPECT_EQ(Builtin("vexal_4LightPosZ0"), Vector4f(3, 6, 0, 0));
    EXPECT_EQ(Builtin("vexal_4LightAtten0"), Vector4f(0.25f, 0.25f, 1, 1));
    EXPECT_TRUE(context.keywords.IsEnabled(Keyword("VERTEXLIGHT_ON")));
    EXPECT_EQ(Builtin("_WorldSpaceLightPos0"), Vector4f(0, 0, 0, 0)) << "no main light";

    // A = 1 and one vertex light: it gets B.
    PopLight();
    const ForwardLightsBlock& one = Select(Slice(), settings);
    const_cast<ForwardLightsBlock&>(one).vertexToSHFade = 0.5f;
    SetForwardBaseLights(one, context, nullptr, nullptr);
    EXPECT_FLOAT_EQ(Builtin("vexal_LightColor0").x, color.x * 0.5f);

    // No vertex lights: the keyword goes, the four-light vectors stay.
    PopLight();
    SetForwardBaseLights(Select(Slice(), settings), context, nullptr, nullptr);
    EXPECT_FALSE(context.keywords.IsEnabled(Keyword("VERTEXLIGHT_ON")));
    EXPECT_EQ(Builtin("vexal_4LightPosX0"), Vector4f(1, 0, 0, 0));
}

TEST_F(ForwardLightsTest, TheMainLightIsWrittenAsADirectionalLight)
{
    ActiveLight& sun = AddLight(kLightDirectional);
    lights.hasMainLight = true;
    Matrix4x4f& worldToLight = device.GetBuiltinParamValues().matrices[15];
    worldToLight.MakeScale(Vector3f(7, 7, 7));
    SetForwardBaseLights(Select(Slice(), ForwardLightSettings()), context, nullptr, nullptr);
    EXPECT_EQ(Builtin("_WorldSpaceLightPos0"), Vector4f(0, 0, -1, 0));
    EXPECT_EQ(Builtin("_LightColor0"), sun.lightData->renderValues.color);
    EXPECT_TRUE(context.keywords.IsEnabled(Keyword("DIRECTIONAL")));
    int matrix = -1;
    ASSERT_TRUE(FindBuiltinMatrixParam("vexal_WorldToLight", &matrix));
    EXPECT_EQ(matrix, 15);
    EXPECT_EQ(device.GetBuiltinParamValues().matrices[matrix].Get(0, 0), 7.0f) << "a directional light without a cookie leaves it";
}

TEST_F(ForwardLightsTest, VertexLitSpotTermsComeFromTheCone)
{
    LightRenderValues spot;
    spot.type = kLightSpot;
    spot.position = Vector4f(0, 0, 0, 1);
    spot.spotDirection = Vector4f(0, 0, 1, 0);
    spot.spotAngle = 30;
    spot.range = 4;
    spot.quadraticAttenuation = 25.0f / 16.0f;
    device.GetBuiltinParamValues().matrices[kBuiltinMatrixView].MakeIdentity();
    WriteVertexLitLights(1, &spot, context);
    const float deg = 3.14159265f / 180.0f;
    const Vector4f& atten = Builtin("vexal_LightAtten0");
    EXPECT_NEAR(atten.x, std::cos(15 * deg), 1e-6f);
    EXPECT_NEAR(atten.y, 1.0f / (std::cos(7.5f * deg) - std::cos(15 * deg)), 1e-2f);
    EXPECT_FLOAT_EQ(atten.z, 25.0f / 16.0f);
    EXPECT_FLOAT_EQ(atten.w, 16.0f);
    EXPECT_EQ(Builtin("vexal_SpotDirection0"), Vector4f(0, 0, -1, 0));
    EXPECT_EQ(Builtin("vexal_LightPosition1"), Vector4f(0, 0, 1, 0));
    EXPECT_EQ(Builtin("vexal_VertexLightParams"), Vector4f(1, 0, 1, 0));
    EXPECT_TRUE(context.keywords.IsEnabled(Keyword("SPOT")));
}

TEST_F(ForwardLightsTest, VertexLitKeywordsFollowTheLightTypes)
{
    LightRenderValues pair[2];
    pair[0].type = kLightPoint;
    pair[1].type = kLightDirectional;
    pair[1].position = Vector4f(0, 1, 0, 0);
    device.GetBuiltinParamValues().matrices[kBuiltinMatrixView].MakeIdentity();
    WriteVertexLitLights(2, pair, context);
    EXPECT_TRUE(context.keywords.IsEnabled(Keyword("POINT")));
    EXPECT_EQ(Builtin("vexal_LightPosition1"), Vector4f(0, -1, 0, 0));
    EXPECT_EQ(Builtin("vexal_LightAtten1"), Vector4f(-1, 1, 0, 0));
    WriteVertexLitLights(1, pair + 1, context);
    for (const char* k : {"SPOT", "POINT", "DIRECTIONAL"})
        EXPECT_FALSE(context.keywords.IsEnabled(Keyword(k))) << k;
}

TEST_F(ForwardLightsTest, PixelLightsCarryTheirPositionMatrixAndTexture)
{
    ActiveLight& point = AddLight(kLightPoint, kLightRenderAuto, Vector3f(1, 2, 3));
    TextureBindingRecord attenuation{};
    attenuation.textureID.m_ID = 42;
    SetPixelLightProperties(point, context, nullptr, nullptr, &attenuation, 0.5f);
    EXPECT_EQ(Builtin("_WorldSpaceLightPos0"), Vector4f(1, 2, 3, 1));
    EXPECT_FLOAT_EQ(Builtin("_LightColor0").x, point.lightData->renderValues.color.x * 0.5f);
    const Matrix4x4f& m = device.GetBuiltinParamValues().matrices[15];
    // Scale(1/10) x world-to-light: the light's own position maps to the origin.
    const Vector3f atLight = m.MultiplyPoint3(Vector3f(1, 2, 3));
    EXPECT_NEAR(atLight.x, 0.0f, 1e-6f);
    EXPECT_NEAR(m.MultiplyPoint3(Vector3f(11, 2, 3)).x, 1.0f, 1e-6f);
    EXPECT_TRUE(context.keywords.IsEnabled(Keyword("POINT")));
    EXPECT_TRUE(context.properties.HasProperty(ResolveFastPropertyName("_LightTexture0")));
    EXPECT_NE(device.GetBuiltinParamValues().changed, 0);
}
} // namespace
