// Shadow maps on the recording device: map sizes and split layout, the projection job's split
// fitting and matrices for directional, point and spot lights, and the shadow-map pass with its
// viewports, clears, bias and caster draws; the camera's shadow cache.
#include <gtest/gtest.h>
#include "Runtime/Camera/RenderLoops/Tests/RecordedNodeDraws.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Camera/CameraProjection.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IntermediateRendererList.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/PassHelpers.h"
#include "Runtime/Camera/RenderLoops/Shadows/ScreenSpaceShadows.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapRendering.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Shadows/LightShadowCache.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/Tests/StandInRenderers.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderSystemTestSupport.h"
#include "Tests/Fixtures/WaitUntil.h"

namespace
{
using namespace recorded_draws;

// A camera at the origin looking down +z.
ShadowCullData MakeCamera(float shadowDistance, int32_t pixels = 512)
{
    CameraCullingParameters c;
    c.worldToCamera.MakeScale(Vector3f(1, 1, -1));
    c.cameraToWorld = c.worldToCamera;
    c.fieldOfView = 60.0f;
    c.aspect = 1.0f;
    c.nearClip = 0.3f;
    c.farClip = 1000.0f;
    c.viewDirection = Vector3f(0, 0, 1);
    c.pixelWidth = c.pixelHeight = pixels;
    c.projection.MakePerspective(60.0f, 1.0f, c.nearClip, c.farClip);
    c.worldToClip = c.projection;
    c.worldToClip.MultiplyInPlace(c.worldToCamera);
    c.cullingMatrix = c.worldToClip;
    FrustumPlanesFromMatrix(c.worldToClip, c.cullingPlanes);
    Matrix4x4f shadow;
    shadow.MakePerspective(60.0f, 1.0f, c.nearClip, shadowDistance);
    shadow.MultiplyInPlace(c.worldToCamera);
    FrustumPlanesFromMatrix(shadow, c.shadowCullPlanes);
    ShadowCullData data;
    SetupShadowCullData(c, 0, 0, nullptr, 1, data, shadowDistance);
    return data;
}

Vector3f Project(const Matrix4x4f& m, const Vector3f& p)
{
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3);
    const float z = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    return Vector3f(x / w, y / w, z / w);
}

class SavedCaps
{
public:
    SavedCaps() : m_Saved(GetGraphicsCaps()) {}
    ~SavedCaps() { GetGraphicsCaps() = m_Saved; }

private:
    GraphicsCaps m_Saved;
};

TEST(ShadowMapSize, FollowsTheLightTypeTheScreenAndTheDevice)
{
    SavedCaps saved;
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxRenderTextureSize = 8192;
    caps.maxCubeMapSize = 8192;
    ShadowCullData camera;
    camera.pixelWidth = 1920;
    camera.pixelHeight = 1080;
    const float tiny[2] = {0.001f, 0.001f}, half[2] = {0.5f, 0.25f};
    struct Case
    {
        const char* what;
        float memory;
        int32_t type;
        const float* extent;
        int32_t shift, custom, size;
    } cases[] = {
        {"spot custom 300: the power of two above", 1024, kLightSpot, half, 0, 300, 512},
        {"spot custom 20000: the device maximum", 1024, kLightSpot, half, 0, 20000, 8192},
        {"point custom 20000: the cube maximum", 1024, kLightPoint, half, 0, 20000, 8192},
        {"tiny spot: never below 16", 1024, kLightSpot, tiny, 0, -1, 16},
        {"tiny point: never below 16", 1024, kLightPoint, tiny, 0, -1, 16},
        {"spot half the screen: 2 x 960 -> 2048", 1024, kLightSpot, half, 0, -1, 2048},
        {"spot half the screen, small memory", 256, kLightSpot, half, 0, -1, 1024},
        {"spot half the screen, shifted by 2", 1024, kLightSpot, half, 2, -1, 512},
        {"point half the screen: 960 -> 1024", 1024, kLightPoint, half, 0, -1, 1024},
        {"point half the screen, small memory", 256, kLightPoint, half, 0, -1, 512},
        {"directional 1920 x 3.8 = 7296 -> 8192, large memory", 1024, kLightDirectional, half, 0, -1, 4096},
        {"directional, small memory", 256, kLightDirectional, half, 0, -1, 2048},
        {"directional shifted by 1, large memory", 1024, kLightDirectional, half, 1, -1, 2048},
        {"area light", 1024, 3, half, 0, -1, 128},
    };
    for (const Case& c : cases)
    {
        caps.videoMemoryMB = c.memory;
        EXPECT_EQ(CalculateShadowMapSize(camera, c.type, c.extent, c.shift, c.custom), c.size) << c.what;
    }
    camera.pixelWidth = camera.pixelHeight = 8;
    caps.videoMemoryMB = 1024;
    EXPECT_EQ(CalculateShadowMapSize(camera, kLightDirectional, half, 3, -1), 32) << "a directional map is never below 32";
}

TEST(ShadowMapSplits, CascadeDistancesFollowTheQualityFractions)
{
    QualitySetting quality;
    quality.shadowCascades = 4;
    quality.shadowCascade4Split = Vector3f(0.1f, 0.25f, 0.5f);
    quality.shadowCascade2Split = 0.3f;
    ShadowMapJobHeader* header = VX_NEW(ShadowMapJobHeader, kMemTempJobAlloc, kMemTempJobAlloc, nullptr, nullptr, nullptr);
    header->cameraShadowData = MakeCamera(100.0f);
    header->useCascadedShadowMaps = true;
    InitShadowMapSplits(*header, &quality, true);
    EXPECT_EQ(header->cascadeCount, 4);
    const float expected[5] = {0.3f, 0.3f + 99.7f * 0.1f, 0.3f + 99.7f * 0.25f, 0.3f + 99.7f * 0.5f, 100.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(header->splitDistances[i], expected[i]) << i;

    quality.shadowCascades = 2;
    InitShadowMapSplits(*header, &quality, true);
    EXPECT_FLOAT_EQ(header->splitDistances[1], 0.3f + 99.7f * 0.3f);
    EXPECT_FLOAT_EQ(header->splitDistances[3], 100.0f * 1.01f) << "the lists continue past the last split";
    EXPECT_FLOAT_EQ(header->splitFractions[4], 1.0201f);
    SetShadowMapSize(*header, 1024);
    EXPECT_EQ(header->width, 1024);
    EXPECT_EQ(header->height, 512) << "two cascades side by side";

    // Three cascades leave the inner fractions at 0: splits 1 and 2 start at the near plane.
    quality.shadowCascades = 3;
    InitShadowMapSplits(*header, &quality, true);
    EXPECT_FLOAT_EQ(header->splitDistances[1], 0.3f);
    EXPECT_FLOAT_EQ(header->splitDistances[2], 0.3f);
    // Spot lights and cameras without cascades get one split.
    InitShadowMapSplits(*header, &quality, false);
    EXPECT_EQ(header->cascadeCount, 1);
    EXPECT_FLOAT_EQ(header->splitDistances[1], 100.0f);
    header->useCascadedShadowMaps = false;
    InitShadowMapSplits(*header, &quality, true);
    EXPECT_EQ(header->cascadeCount, 1);
    header->Release();
}

class ShadowMapTest : public ShaderSystemTest
{
protected:
    void SetUp() override
    {
        ShaderSystemTest::SetUp();
        // The recording device gives the caps back after the test.
        GetGraphicsCaps().maxRenderTextureSize = GetGraphicsCaps().maxCubeMapSize = 4096;
        GetGraphicsCaps().renderTextureSupport = 2;
        device.SetFormatSupported(GetGraphicsFormatFromRenderTextureFormat(RenderTextureFormat(kShadowFormatShadowmap), false), kUsageRender, true);
        InitializeJobSystem(2);
        RenderBufferManager::Initialize();
        s_Draws.clear();
        light = VX_NEW(SharedLightData, kMemTempJobAlloc, kMemTempJobAlloc);
        light->shadows.m_Type = 1;
        light->shadows.m_Bias = 0.05f;
        light->shadows.m_NormalBias = 0.4f;
        entries.reserve(64);
    }
    void TearDown() override
    {
        if (header != nullptr)
            ReleaseHeader();
        light->Release();
        for (SharedMaterialData* m : materials)
            m->Release();
        RenderBufferManager::Destroy();
        CleanupJobSystem();
        ShaderSystemTest::TearDown();
    }

    SharedMaterialData* MakeCasterMaterial()
    {
        Shader* s = NewShader("Test/Caster");
        SerializedPass& pass = AddPass(s, "Caster");
        pass.m_State.m_Tags.tags[kShaderTagLightMode] = ShaderTagRegistry::Intern("ShadowCaster");
        for (SerializedSubProgram& program : pass.m_Programs[1].m_SubPrograms)
            program.m_Channels.m_SourceMap = 1;
        Parse(s);
        Material* m = Material::CreateMaterial(s, 0);
        made.push_back(m);
        materials.push_back(m->AcquireSharedMaterialData());
        return materials.back();
    }

    // A header for the light over the camera, with no casters yet.
    void MakeHeader(int32_t type, float shadowDistance, int32_t cascades, int32_t size)
    {
        light->type = type;
        header = VX_NEW(ShadowMapJobHeader, kMemTempJobAlloc, kMemTempJobAlloc, nullptr, light, receivers);
        header->cameraShadowData = MakeCamera(shadowDistance);
        header->shadowProjection = 1;
        header->stableViewMatrices[0] = header->cameraShadowData.cameraProjection;
        header->stableViewMatrices[1] = header->cameraShadowData.cameraToWorld;
        header->useCascadedShadowMaps = cascades > 1;
        QualitySetting quality;
        quality.shadowCascades = cascades;
        quality.shadowCascade4Split = Vector3f(0.1f, 0.25f, 0.5f);
        InitShadowMapSplits(*header, &quality, type == kLightDirectional);
        header->isCube = type == kLightPoint;
        SetShadowMapSize(*header, size);
        header->format = type == kLightPoint ? kShadowFormatRFloat : kShadowFormatShadowmap;
    }

    // The casters' material entries are the test's, not references the queue may drop.
    void ReleaseHeader()
    {
        header->casterNodes.nodes.clear();
        header->casterNodes.nodeCount = 0;
        header->Release();
        header = nullptr;
    }

    RenderNode& AddCaster(SharedMaterialData* material, const Vector3f& centre, uint32_t casting = kShadowCastingOn)
    {
        RenderNode& n = AddRecordedNode(header->casterNodes, entries, material, AABB(centre, Vector3f(0.5f, 0.5f, 0.5f)));
        n.rendererData.flags = casting << kRendererCastShadowsShift;
        return n;
    }

    // Light pointing down and slightly forward.
    void TiltLight()
    {
        const Vector3f z = Normalize(Vector3f(0, -1, 0.5f));
        const Vector3f x(1, 0, 0);
        const Vector3f y = Cross(z, x);
        light->localToWorld.SetAxesAndPosition(Vector3f(0, 10, 0), x, y, z);
        InvertMatrixAffine(light->localToWorld, light->worldToLocal);
    }

    SharedLightData* light = nullptr;
    ShadowMapJobHeader* header = nullptr;
    float receivers[6] = {-50, -50, 0, 50, 50, 100};
    std::vector<SharedMaterialData*> materials;
    std::vector<MaterialEntry> entries;
};

TEST_F(ShadowMapTest, FourStableCascadesFillTheQuadrantsOfOneMap)
{
    MakeHeader(kLightDirectional, 50.0f, 4, 1024);
    TiltLight();
    SharedMaterialData* m = MakeCasterMaterial();
    AddCaster(m, Vector3f(0, 0, 2));
    AddCaster(m, Vector3f(3, 0, 30));
    ShadowProjectionJob(header);

    EXPECT_EQ(header->splitCount, 4);
    EXPECT_EQ(header->splitColumns, 2);
    EXPECT_EQ(header->splitRows, 2);
    EXPECT_EQ(header->splitWidth, 512);
    ASSERT_EQ(header->casterEntries.size(), 2u);
    const Vector3f lightX = light->localToWorld.GetAxisX(), lightY = light->localToWorld.GetAxisY();
    for (int32_t s = 0; s < 4; ++s)
    {
        const ShadowSplit& split = header->splits[s];
        ASSERT_TRUE(split.enabled) << s;
        // The split sphere's centre lands in the middle of its quadrant.
        const Vector3f uv = Project(header->worldToShadow[s], split.sphereCentre);
        EXPECT_NEAR(uv.x, 0.25f + 0.5f * float(s % 2), 0.02f) << s;
        EXPECT_NEAR(uv.y, 0.25f + 0.5f * float(s / 2), 0.02f) << s;
        EXPECT_GT(uv.z, 0.0f);
        EXPECT_LT(uv.z, 1.0f);
        EXPECT_FLOAT_EQ(header->splitSpheres[s].w, split.sphereRadius * split.sphereRadius);
        // The eye sits on the texel grid of the light's x and y axes.
        const Vector3f eye = split.lightToWorld.GetPosition();
        const double cellsX = double(Dot(eye, lightX)) / double(split.texelSizeX), cellsY = double(Dot(eye, lightY)) / double(split.texelSizeY);
        EXPECT_NEAR(cellsX, std::round(cellsX), 1e-2) << s;
        EXPECT_NEAR(cellsY, std::round(cellsY), 1e-2) << s;
    }
    EXPECT_LT(header->splits[0].sphereRadius, header->splits[3].sphereRadius);
    // The near caster reaches the first cascade; the far one not.
    EXPECT_NE(header->casterSplitMasks[0] & 1u, 0u);
    EXPECT_EQ(header->casterSplitMasks[1] & 1u, 0u);
    EXPECT_NE(header->casterSplitMasks[1] & 8u, 0u);

    // The radius comes from the camera alone: other casters, the same spheres.
    const float radius = header->splits[2].sphereRadius;
    header->casterEntries.clear();
    header->casterPasses.clear();
    AddCaster(m, Vector3f(-10, 2, 12));
    ShadowProjectionJob(header);
    EXPECT_FLOAT_EQ(header->splits[2].sphereRadius, radius);
}

TEST_F(ShadowMapTest, WithoutCastersOnlyTheMatricesAreReset)
{
    MakeHeader(kLightDirectional, 50.0f, 4, 1024);
    TiltLight();
    ShadowProjectionJob(header);
    EXPECT_EQ(header->splitCount, 0);
    for (const Matrix4x4f& m : header->worldToShadow)
    {
        // Everything maps to depth 0: never behind a caster.
        const Vector3f p = Project(m, Vector3f(3, 4, 5));
        EXPECT_EQ(p.z, 0.0f);
        EXPECT_EQ(m[15], 1.0f);
    }
}

TEST_F(ShadowMapTest, AShadowDistanceBeforeTheNearPlaneLeavesEverySplitDisabled)
{
    MakeHeader(kLightDirectional, 0.1f, 4, 1024);
    TiltLight();
    AddCaster(MakeCasterMaterial(), Vector3f(0, 0, 5));
    ShadowProjectionJob(header);
    EXPECT_EQ(header->splitCount, 4);
    for (const ShadowSplit& split : header->splits)
        EXPECT_FALSE(split.enabled);
}

TEST_F(ShadowMapTest, PointLightFacesLookAlongTheAxesAndMaskTheirCasters)
{
    MakeHeader(kLightPoint, 50.0f, 1, 256);
    light->range = 5.0f;
    light->shadows.m_NearPlane = 0.01f;
    light->localToWorld.MakeTranslation(Vector3f(1, 2, 3));
    InvertMatrixAffine(light->localToWorld, light->worldToLocal);
    SharedMaterialData* m = MakeCasterMaterial();
    AddCaster(m, Vector3f(4, 2, 3));  // +x of the light
    AddCaster(m, Vector3f(1, 2, -1)); // -z
    ShadowProjectionJob(header);
    const Vector3f along[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    for (int f = 0; f < 6; ++f)
    {
        // A point ahead of the face is straight down its view's -z.
        const Vector3f v = header->cubeViews[f].MultiplyPoint3(Vector3f(1, 2, 3) + along[f] * 2.0f);
        EXPECT_NEAR(v.x, 0.0f, 1e-5f) << f;
        EXPECT_NEAR(v.y, 0.0f, 1e-5f) << f;
        EXPECT_NEAR(v.z, -2.0f, 1e-5f) << f;
        EXPECT_EQ(header->cubeFaceDirections[f], along[f]) << f;
    }
    // Range 5: near = max(min(0.05, 0.1), 0.01) = 0.05, far 5.05.
    const Vector3f nearPoint = Project(header->cubeProjections[0], Vector3f(0, 0, -0.05f));
    EXPECT_NEAR(nearPoint.z, -1.0f, 1e-4f);
    const Vector3f farPoint = Project(header->cubeProjections[0], Vector3f(0, 0, -5.05f));
    EXPECT_NEAR(farPoint.z, 1.0f, 1e-4f);
    EXPECT_EQ(header->casterSplitMasks[0], 1u << 0);
    EXPECT_EQ(header->casterSplitMasks[1], 1u << 5);
}

TEST_F(ShadowMapTest, ASpotLightMapsItsAxisToTheMapCentre)
{
    MakeHeader(kLightSpot, 50.0f, 1, 256);
    light->range = 20.0f;
    light->spotCotangent = 1.0f; // 90 degrees
    light->localToWorld.MakeTranslation(Vector3f(0, 5, 0));
    InvertMatrixAffine(light->localToWorld, light->worldToLocal);
    AddCaster(MakeCasterMaterial(), Vector3f(0, 5, 8));
    ShadowProjectionJob(header);
    const Vector3f centre = Project(header->worldToShadow[0], Vector3f(0, 5, 10));
    EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
    // Half-way out on the cone's edge at distance 10 (tan 45 = 1): x = 10 -> u = 1.
    EXPECT_NEAR(Project(header->worldToShadow[0], Vector3f(10, 5, 10)).x, 1.0f, 1e-4f);
    EXPECT_EQ(header->casterSplitMasks[0], 1u);
}

// The projection job is left unkicked, so only the map's own wait can run it: what the map
// takes from the light (its soft filtering, its casters) must not be read before that wait.
TEST_F(ShadowMapTest, TheMapWaitsForAProjectionJobThatHasNotRunYet)
{
    const struct
    {
        int32_t shadowType;
        int32_t filterMode;
    } cases[] = {{1, kTexFilterNearest}, {2, kTexFilterBilinear}};
    for (const auto& c : cases)
    {
        MakeHeader(kLightSpot, 50.0f, 1, 256);
        light->shadows.m_Type = c.shadowType;
        light->range = 20.0f;
        light->spotCotangent = 1.0f;
        light->localToWorld.MakeTranslation(Vector3f(0, 5, 0));
        InvertMatrixAffine(light->localToWorld, light->worldToLocal);
        AddCaster(MakeCasterMaterial(), Vector3f(0, 5, 8));
        BatchedJobScheduler unkicked;
        unkicked.ScheduleJobDepends(header->jobFence, &ShadowProjectionJob, header, JobFence());
        ASSERT_EQ(header->shadowType, 0) << "the job has not run";
        s_Draws.clear();
        RenderTexture* map = RenderShadowMap(*header, GetRenderPassContext(), 0);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->GetSettings().m_FilterMode, c.filterMode) << "shadow type " << c.shadowType;
        EXPECT_EQ(s_Draws.size(), 1u) << "the job's caster entry was drawn";
        GetRenderBufferManager()->GetTextures().ReleaseTempBuffer(map);
        ReleaseHeader();
    }
}

std::vector<std::string> Rows(const RecordingGfxDevice& device, std::initializer_list<const char*> names) { return device.Table(names); }

TEST_F(ShadowMapTest, FourCascadesDrawFourQuadrantsAndOneCascadeKeepsItsBorder)
{
    for (int32_t cascades : {4, 1})
    {
        MakeHeader(kLightDirectional, 50.0f, cascades, 256);
        TiltLight();
        AddCaster(MakeCasterMaterial(), Vector3f(0, 0, 5));
        ShadowProjectionJob(header);
        device.ClearLog();
        s_Draws.clear();
        RenderTexture* map = RenderShadowMap(*header, GetRenderPassContext(), 0);
        ASSERT_NE(map, nullptr);
        EXPECT_STREQ(map->GetName(), "Shadowmap");
        EXPECT_EQ(map->GetDataWidth(), 256);
        EXPECT_EQ(device.Count("Clear"), 1);
        // Making the map active sets its whole viewport; the splits follow.
        if (cascades == 4)
        {
            EXPECT_EQ(Rows(device, {"SetViewport"}), (std::vector<std::string>{"SetViewport({0,0,256,256})", "SetViewport({0,0,128,128})",
                                                                               "SetViewport({128,0,128,128})", "SetViewport({0,128,128,128})",
                                                                               "SetViewport({128,128,128,128})"}));
            EXPECT_EQ(device.Count("SetScissorRect"), 0);
        }
        else
            EXPECT_EQ(Rows(device, {"SetViewport", "SetScissorRect"}),
                      (std::vector<std::string>{"SetViewport({0,0,256,256})", "SetViewport({0,0,256,256})", "SetScissorRect({1,1,254,254})"}));
        // Each split that holds the caster draws it once, with the fixed bias set and reset around it.
        int32_t drawnSplits = 0;
        for (int32_t s = 0; s < header->splitCount; ++s)
            drawnSplits += header->splits[s].enabled && (header->casterSplitMasks[0] & (1u << s)) != 0 ? 1 : 0;
        EXPECT_GE(drawnSplits, 1);
        EXPECT_EQ(int32_t(s_Draws.size()), drawnSplits);
        const std::vector<std::string> bias = Rows(device, {"SetGlobalDepthBias"});
        ASSERT_EQ(int32_t(bias.size()), 2 * drawnSplits);
        for (size_t i = 0; i < bias.size(); ++i)
            EXPECT_EQ(bias[i], i % 2 == 0 ? "SetGlobalDepthBias(1, 1)" : "SetGlobalDepthBias(0, 0)");
        GetRenderBufferManager()->GetTextures().ReleaseTempBuffer(map);
        ReleaseHeader();
    }
}

TEST_F(ShadowMapTest, CastersSortByTwoSidedFlagAndMaterialThenDepth)
{
    MakeHeader(kLightDirectional, 50.0f, 1, 256);
    SharedMaterialData* a = MakeCasterMaterial();
    SharedMaterialData* b = MakeCasterMaterial();
    RenderNode& near = AddCaster(a, Vector3f(0, 0, 3));
    RenderNode& far = AddCaster(a, Vector3f(0, 0, 30));
    RenderNode& twoSided = AddCaster(a, Vector3f(0, 0, 10), kShadowCastingTwoSided);
    RenderNode& other = AddCaster(b, Vector3f(0, 0, 20));
    const Matrix4x4f& clip = header->cameraShadowData.viewProjection;
    const ShadowCasterPassItem passA{0, 0, a->shader, a}, passB{0, 0, b->shader, b};
    const uint64_t keyNear = MakeShadowCasterSortKey(near, passA, clip), keyFar = MakeShadowCasterSortKey(far, passA, clip);
    EXPECT_LT(keyNear, keyFar) << "nearer first within a material";
    EXPECT_EQ(keyNear >> 39, keyFar >> 39) << "one batch key";
    EXPECT_NE(MakeShadowCasterSortKey(twoSided, passA, clip) >> 63, 0u);
    EXPECT_NE(MakeShadowCasterSortKey(other, passB, clip) >> 40 & 0x3FFFFF, keyNear >> 40 & 0x3FFFFF);
    // Depth bits: truncate(z / w * 16383) of the box centre.
    const Vector3f p = Project(clip, Vector3f(0, 0, 3));
    EXPECT_EQ(keyNear & 0xFFFF, uint64_t(uint32_t(p.z * 16383.0f)));
    // Statically batched nodes sort by their first sub-mesh, not by depth.
    far.rendererData.staticBatchSubMeshCount = 2;
    far.rendererData.staticBatchFirstSubMesh = 7;
    EXPECT_EQ(MakeShadowCasterSortKey(far, passA, clip) & 0xFFFFFF, 7u);
}

TEST_F(ShadowMapTest, ASplitThatExcludesEveryCasterDrawsNothingAndKeepsTheBias)
{
    MakeHeader(kLightDirectional, 50.0f, 1, 256);
    AddCaster(MakeCasterMaterial(), Vector3f(0, 0, 5));
    ShadowCasterEntry entry{0, 0, 1};
    dynamic_array<ShadowCasterPassItem> passes(kMemTempAlloc);
    passes.push_back(ShadowCasterPassItem{0, 0, materials[0]->shader, materials[0]});
    const uint8_t visibility = 2; // split 1 only
    device.ClearLog();
    RenderShadowCasters(0, header->cameraShadowData, GetRenderPassContext(), &entry, &visibility, 1, nullptr, 0, passes, header->casterNodes,
                        true);
    EXPECT_TRUE(s_Draws.empty());
    EXPECT_EQ(device.Count("SetGlobalDepthBias"), 0);
    RenderShadowCasters(1, header->cameraShadowData, GetRenderPassContext(), &entry, &visibility, 1, nullptr, 0, passes, header->casterNodes,
                        true);
    ASSERT_EQ(s_Draws.size(), 1u);
    EXPECT_EQ(s_Draws[0].back(), '0') << s_Draws[0];
}

TEST_F(ShadowMapTest, TheCacheKeepsTheFirstMapAndGivesEachBackOnce)
{
    RenderBufferManager::Textures& pool = GetRenderBufferManager()->GetTextures();
    RenderTexture* first = pool.GetTempBufferWithSize(64, 64, 1, kShadowFormatShadowmap, 0, 0, 1, 0);
    RenderTexture* second = pool.GetTempBufferWithSize(32, 32, 1, kShadowFormatShadowmap, 0, 0, 1, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    LightShadowCache* cache = LightShadowCache::Create();
    CachedLightShadow a, b;
    a.shadowMap = first;
    a.cascadeCount = 4;
    b.shadowMap = second;
    LightShadowCache::Insert(*cache, a, 5);
    LightShadowCache::Insert(*cache, b, 5);
    LightShadowCache::Insert(*cache, CachedLightShadow{}, -3);
    ASSERT_NE(LightShadowCache::Find(*cache, 5), nullptr);
    EXPECT_EQ(LightShadowCache::Find(*cache, 5)->shadowMap, first) << "the first entry stays";
    EXPECT_EQ(LightShadowCache::Find(*cache, 7), nullptr);
    EXPECT_TRUE(first->GetTemporaryEntry()->inUse);
    LightShadowCache::Clear(*cache);
    EXPECT_EQ(cache->size(), 0u);
    EXPECT_FALSE(first->GetTemporaryEntry()->inUse);
    EXPECT_TRUE(second->GetTemporaryEntry()->inUse) << "the discarded copy's map is the caller's";
    pool.ReleaseTempBuffer(second);
    LightShadowCache::Destroy(cache);
}

TEST_F(ShadowMapTest, ACachedLightIsNotRenderedAgainInTheSameCameraRender)
{
    InstallForwardShadowMaps();
    IForwardShadowMaps* maps = GetForwardShadowMaps();
    ASSERT_NE(maps, nullptr);
    RenderTexture* map = GetRenderBufferManager()->GetTextures().GetTempBufferWithSize(64, 64, 1, kShadowFormatShadowmap, 0, 0, 1, 0);
    light->instanceID = 42;
    ActiveLight active;
    active.lightData = light;
    active.lightType = kLightDirectional;
    LightShadowCache* cache = LightShadowCache::Create();
    CachedLightShadow cached;
    cached.shadowMap = map;
    cached.worldToShadow[0].MakeScale(Vector3f(2, 2, 2));
    LightShadowCache::Insert(*cache, cached, 42);
    RenderLoopContext* context = VX_NEW(RenderLoopContext, kMemTempJobAlloc, kMemTempJobAlloc);
    context->lightShadowCache = cache;
    CullResults results;
    ForwardShadowLight entry;
    entry.light = &active;
    device.ClearLog();
    EXPECT_TRUE(maps->RenderLightShadow(*context, results, entry));
    EXPECT_EQ(entry.shadowMap.m_ID, map->GetTextureID().m_ID);
    EXPECT_EQ(entry.width, 64);
    EXPECT_EQ(entry.worldToShadow[0], 2.0f);
    EXPECT_EQ(device.Count("Clear"), 0) << "no map is rendered";
    maps->ReleaseShadowResources(*context);
    LightShadowCache::Clear(*cache);
    EXPECT_FALSE(map->GetTemporaryEntry()->inUse);
    LightShadowCache::Destroy(cache);
    context->Release();
    active.lightData = nullptr;
    UninstallForwardShadowMaps();
}
TEST_F(ShadowMapTest, CascadeConstantsAndTheSingleCascadeKeyword)
{
    ShaderStateContext& context = GetRenderPassContext();
    BuiltinParamValues& b = device.GetBuiltinParamValues();
    Matrix4x4f matrices[4] = {};
    matrices[0].MakeScale(Vector3f(0.5f, 0.5f, 0.5f));
    const float distances[5] = {0.3f, 5, 12, 25, 50};
    const Vector4f spheres[4] = {Vector4f(1, 2, 3, 4), Vector4f(0, 0, 9, 16), Vector4f(0, 0, 20, 36), Vector4f(0, 0, 40, 64)};
    SetCascadedShadowShaderParams(matrices, 1, distances, spheres, context);
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordShadowsSingleCascade));
    // Past the cascade count the first columns are zero: (0.5 + 1e-6) / 1e-6.
    EXPECT_FLOAT_EQ(b.vectors[61].x, 1.0f);
    EXPECT_NEAR(b.vectors[61].y, (0.5f + 0.000001f) / 0.000001f, 1.0f);
    for (int i = 1; i < 4; ++i)
        matrices[i].MakeScale(Vector3f(0.5f / float(1 << i), 1, 1));
    SetCascadedShadowShaderParams(matrices, 4, distances, spheres, context);
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordShadowsSingleCascade));
    EXPECT_FLOAT_EQ(b.vectors[61].y, (0.5f + 0.000001f) / (0.25f + 0.000001f));
    EXPECT_FLOAT_EQ(b.vectors[61].w, (0.5f + 0.000001f) / (0.0625f + 0.000001f));
    EXPECT_EQ(b.vectors[54], Vector4f(0.3f, 5, 12, 25)) << "_LightSplitsNear";
    EXPECT_EQ(b.vectors[55], Vector4f(5, 12, 25, 50)) << "_LightSplitsFar";
    EXPECT_EQ(b.vectors[56], spheres[0]);
    EXPECT_EQ(b.vectors[60], Vector4f(4, 16, 36, 64)) << "the squared radii";
    EXPECT_EQ(b.matrices[9][0], matrices[3][0]) << "vexal_WorldToShadow3";
}

TEST_F(ShadowMapTest, TheCollectPassPicksItsVariantByTheFilterTag)
{
    Shader* s = NewShader("Test/ScreenSpaceShadows");
    const char* tags[] = {nullptr, "HardShadow_FORCE_INV_PROJECTION_IN_PS", "PCF_SOFT"};
    for (const char* tag : tags)
    {
        SerializedPass& pass = AddPass(s, "Collect");
        if (tag != nullptr)
            pass.m_State.m_Tags.tags[ShaderTagRegistry::Intern("ShadowmapFilter")] = ShaderTagRegistry::Intern(tag);
    }
    Parse(s);
    const ShaderLabShader& form = *s->GetShaderLabShader();
    EXPECT_EQ(ChooseScreenSpaceShadowPass(form, 0, false, false), 0);
    EXPECT_EQ(ChooseScreenSpaceShadowPass(form, 0, false, true), 1);
    EXPECT_EQ(ChooseScreenSpaceShadowPass(form, 0, true, false), 2);
    EXPECT_EQ(ChooseScreenSpaceShadowPass(form, 0, true, true), 2) << "no forced-inverse soft pass: the soft one";
}

TEST_F(ShadowMapTest, ADisabledCollectShaderWarnsOnceAndGivesTheMapBack)
{
    RenderBufferManager::Textures& pool = GetRenderBufferManager()->GetTextures();
    Camera* camera = CreateObjectFromCode<Camera>();
    made.push_back(camera);
    ScopedLogCapture log;
    for (int i = 0; i < 2; ++i)
    {
        RenderTexture* map = pool.GetTempBufferWithSize(64, 64, 1, kShadowFormatShadowmap, 1, 0, 1, 0);
        EXPECT_EQ(RenderScreenSpaceShadows(*camera, *light, map, 1, 1, GetRenderPassContext(), 0), nullptr);
        EXPECT_FALSE(map->GetTemporaryEntry()->inUse);
    }
    EXPECT_LE(log.Count("Screenspace cascaded shadow map support is disabled in graphics settings"), 1);
}
TEST_F(ShadowMapTest, NothingToReceiveOrNothingToCastGivesNoHeader)
{
    light->type = kLightDirectional;
    CullResults results;
    results.shadowCullData = VX_NEW(ShadowCullData, kMemTempJobAlloc);
    *results.shadowCullData = MakeCamera(50.0f);
    ShadowCasterCullResult* casters = VX_NEW(ShadowCasterCullResult, kMemTempJobAlloc);
    results.shadowCasterResults.push_back(casters);
    ActiveLight active;
    active.lightData = light;
    active.lightType = kLightDirectional;
    active.shadowIndex = 0;
    const float inf = std::numeric_limits<float>::infinity();
    const float empty[6] = {inf, inf, inf, -inf, -inf, -inf};
    EXPECT_EQ(PrepareShadowMap(results, active, empty), nullptr) << "an empty receiver box";
    EXPECT_EQ(PrepareShadowMap(results, active, receivers), nullptr) << "no caster in any list";
    active.shadowIndex = 3;
    EXPECT_EQ(PrepareShadowMap(results, active, receivers), nullptr) << "a light without a caster result";
    EXPECT_EQ(light->GetRefCount(), 1) << "every refused header gave its light reference back";
    active.lightData = nullptr;
}
TEST_F(ShadowMapTest, PreparingAMapFlattensTheCastersAndRunsTheProjectionJob)
{
    light->type = kLightSpot;
    light->range = 10.0f;
    light->localToWorld.MakeTranslation(Vector3f(0, 5, 0));
    InvertMatrixAffine(light->localToWorld, light->worldToLocal);
    CullResults results;
    results.shadowCullData = VX_NEW(ShadowCullData, kMemTempJobAlloc);
    *results.shadowCullData = MakeCamera(50.0f, 400);
    // Three stand-in casters of the renderer scene, two of them kept by the light's culling.
    RendererScene* rendererScene = GetRendererScenePtr();
    ASSERT_NE(rendererScene, nullptr);
    StandInSceneClient client(*rendererScene);
    std::vector<std::unique_ptr<StandInRenderer>> renderers;
    std::vector<int32_t> handles;
    for (int32_t i = 0; i < 3; ++i)
    {
        renderers.push_back(std::make_unique<StandInRenderer>(i, 2)); // a type no renderer of this system prepares
        handles.push_back(rendererScene->AddRenderer(*renderers.back()));
    }
    SceneCullingParameters sceneLists;
    rendererScene->FillCullData(sceneLists);
    ShadowCasterCullResult* casters = VX_NEW(ShadowCasterCullResult, kMemTempJobAlloc);
    casters->lightParameters.renderers[kDynamicRenderers] = sceneLists.renderers[kDynamicRenderers];
    IndexList& kept = casters->visibleCasters[kDynamicRenderers];
    kept.indices = static_cast<int32_t*>(VX_MALLOC_ALIGNED(kMemTempJobAlloc, 3 * sizeof(int32_t), 16));
    kept.indices[0] = handles[0] - rendererScene->GetStaticRendererCount();
    kept.indices[1] = handles[2] - rendererScene->GetStaticRendererCount();
    kept.size = 2;
    kept.reservedSize = 3;
    // And a camera's intermediate renderer kept as a caster: it is flattened with them.
    IntermediateRendererList intermediates;
    intermediates.Add(new StandInRenderer(3, 2), ~uint64_t(0));
    casters->lightParameters.renderers[kCameraIntermediateRenderers] = RendererCullData{intermediates.GetBounds(), intermediates.GetEntries(), 1};
    IndexList& keptIntermediate = casters->visibleCasters[kCameraIntermediateRenderers];
    keptIntermediate.indices = static_cast<int32_t*>(VX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(int32_t), 16));
    keptIntermediate.indices[0] = 0;
    keptIntermediate.size = keptIntermediate.reservedSize = 1;
    results.shadowCasterResults.push_back(casters);
    ActiveLight active;
    active.lightData = light;
    active.lightType = kLightSpot;
    active.shadowIndex = 0;
    active.screenRects[0] = Rectf{0, 0, 0.5f, 0.25f};

    ShadowMapJobHeader* prepared = PrepareShadowMap(results, active, receivers);
    ASSERT_NE(prepared, nullptr);
    SyncJobFence(prepared->jobFence);
    ASSERT_EQ(prepared->casterNodes.nodeCount, 3);
    std::vector<uint32_t> layers;
    for (int32_t i = 0; i < prepared->casterNodes.nodeCount; ++i)
        layers.push_back(prepared->casterNodes.nodes[size_t(i)].layer);
    std::sort(layers.begin(), layers.end());
    EXPECT_EQ(layers, (std::vector<uint32_t>{0, 2, 3}));
    // 2 x max(0.5 x 400, 0.25 x 400) = 400 -> 512, shifted by 3 - 0 without quality settings.
    EXPECT_EQ(prepared->width, 64);
    EXPECT_EQ(prepared->height, 64);
    EXPECT_EQ(prepared->cascadeCount, 1);
    EXPECT_EQ(prepared->format, kShadowFormatShadowmap);
    EXPECT_EQ(prepared->lightType, kLightSpot) << "the projection job copied the light";
    EXPECT_TRUE(prepared->casterEntries.empty()) << "stand-ins have no caster pass";
    prepared->casterNodes.WaitForJobs();
    prepared->Release();
    // The jobs' reference goes once the release job after the projection has run.
    EXPECT_TRUE(WaitUntil([&] {
        if (light->GetRefCount() == 1)
            return true;
        ExecuteOneJobQueueJob();
        return false;
    })) << light->GetRefCount();
    active.lightData = nullptr;
    for (int32_t handle : handles)
        rendererScene->RemoveRenderer(handle);
}
// The device's built-in vector slots of the billboard normal, tangent and camera parameters.
constexpr int kBillboardNormalSlot = 108;

// What the caster's draw saw of the billboard built-ins: normal, tangent, camera parameters.
std::vector<Vector4f> s_Billboard;
void RecordBillboard()
{
    const BuiltinParamValues& b = GetGfxDevice().GetBuiltinParamValues();
    s_Billboard = {b.vectors[kBillboardNormalSlot], b.vectors[kBillboardNormalSlot + 1], b.vectors[kBillboardNormalSlot + 2]};
}
void RecordBillboardOne(const RenderNode&, int32_t, void*) { RecordBillboard(); }
void RecordBillboardRun(GfxDevice&, RenderNodeQueue&, const RenderNodeBatchEntry*, int32_t, uint32_t, const RenderNodeBatchPass&) { RecordBillboard(); }

// The light looks along (0, -1, 0.5): its view's forward row is the opposite, so the tangent
// (forward x up) is +x, the normal (up x tangent) -z and the tangent's angle 3 pi / 2.
TEST_F(ShadowMapTest, CastersSeeBillboardsTurnedToTheLightAndTheCamerasComeBackAfterTheMap)
{
    MakeHeader(kLightDirectional, 50.0f, 1, 256);
    TiltLight();
    RenderNode& caster = AddCaster(MakeCasterMaterial(), Vector3f(0, 0, 5));
    caster.drawCallback = &RecordBillboardOne;
    caster.batchDrawCallback = &RecordBillboardRun;
    ShadowProjectionJob(header);
    ASSERT_TRUE(header->splits[0].enabled);
    BuiltinParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    const Vector4f camera[3] = {Vector4f(1, 2, 3, 0), Vector4f(4, 5, 6, 0), Vector4f(7, 8, 9, 1)};
    for (int i = 0; i < 3; ++i)
        builtins.vectors[kBillboardNormalSlot + i] = camera[i];
    s_Billboard.clear();
    RenderTexture* map = RenderShadowMap(*header, GetRenderPassContext(), 0);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(s_Billboard.size(), 3u) << "the caster was drawn";
    const Vector3f eye = header->splits[0].lightToWorld.GetPosition();
    const Vector4f expected[3] = {Vector4f(0, 0, -1, 0), Vector4f(1, 0, 0, 0), Vector4f(eye.x, eye.y, eye.z, 4.712389f)};
    for (int i = 0; i < 3; ++i)
    {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(s_Billboard[size_t(i)][c], expected[i][c], 1e-5f) << i << " " << c;
        EXPECT_EQ(builtins.vectors[kBillboardNormalSlot + i], camera[i]) << "restored " << i;
    }
    GetRenderBufferManager()->GetTextures().ReleaseTempBuffer(map);
    ReleaseHeader();
}

bool UserBackfaceMode(GfxDevice& device)
{
    DeviceStateSnapshot state;
    device.SaveState(state);
    return state.userBackfaceMode != 0;
}

// A script's inverted culling is the scene's: the map draws with the light's own mode (on only
// for point lights) and leaves the device as it found it.
TEST_F(ShadowMapTest, TheMapDrawsWithTheLightsBackfaceModeAndGivesTheUsersBack)
{
    static std::vector<bool> s_Modes;
    s_Modes.clear();
    MakeHeader(kLightDirectional, 50.0f, 1, 256);
    RenderNode& caster = AddCaster(MakeCasterMaterial(), Vector3f(0, 0, 5));
    caster.drawCallback = [](const RenderNode&, int32_t, void*) { s_Modes.push_back(UserBackfaceMode(GetGfxDevice())); };
    caster.batchDrawCallback = [](GfxDevice& d, RenderNodeQueue&, const RenderNodeBatchEntry*, int32_t, uint32_t, const RenderNodeBatchPass&) {
        s_Modes.push_back(UserBackfaceMode(d));
    };
    ShadowProjectionJob(header);
    ASSERT_TRUE(header->splits[0].enabled);
    GetGfxDevice().SetUserBackfaceMode(true);
    RenderTexture* map = RenderShadowMap(*header, GetRenderPassContext(), 0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(s_Modes, std::vector<bool>{false}) << "a directional light's casters draw with the back-face mode off";
    EXPECT_TRUE(UserBackfaceMode(GetGfxDevice()));
    GetGfxDevice().SetUserBackfaceMode(false);
    GetRenderBufferManager()->GetTextures().ReleaseTempBuffer(map);
    ReleaseHeader();
}
} // namespace
