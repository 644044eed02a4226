// Light-probe sampling over the hand-laid probe cloud of the light-probe tests: the context's
// snapshot, blended coefficients by source, and baked occlusion.
#include <gtest/gtest.h>
#include "Runtime/Camera/Lighting/Tests/LightProbesTestSupport.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/RenderSettingsServices.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Camera/Tests/StandInRenderers.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

using namespace probe_fixture;

namespace
{
struct FakeLightmaps : ILightmapLightProbes
{
    LightProbes* probes = nullptr;
    float intensity = 1.0f;
    LightProbes* GetLightProbes() override { return probes; }
    float GetRealtimeProbeIntensity() override { return intensity; }
};

class LightProbeContextTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
    void SetUp() override
    {
        probes = CreateObjectFromCode<LightProbes>();
        // Probe p lists light p with occlusion 0.5 on shadow-mask channel p, except probe 4,
        // which has no channel.
        dynamic_array<LightProbeOcclusion> occlusion(kMemTempAlloc);
        occlusion.resize_initialized(5);
        for (int32_t p = 0; p < 5; ++p)
        {
            occlusion[size_t(p)].m_ProbeOcclusionLightIndex[0] = p;
            occlusion[size_t(p)].m_Occlusion[0] = 0.5f;
            occlusion[size_t(p)].m_OcclusionMaskChannel[0] = int8_t(p < 4 ? p : -1);
        }
        probes->SetBakedData(MakeData(), MakeCoefficients(), occlusion);
        lightmaps.probes = probes;
        context.Init(&lightmaps, zero);
    }
    void TearDown() override { DeleteObjectInternal(probes); }

    static float Red(const SphericalHarmonicsL2& sh) { return sh.Get(0, 4); }
    LightProbeSamplingCoordinates Tetrahedron(int32_t index, const Vector4f& weights) const
    {
        LightProbeSamplingCoordinates c;
        c.index = index;
        c.weights = weights;
        c.interpolate = true;
        return c;
    }

    LightProbes* probes = nullptr;
    SphericalHarmonicsL2 zero{};
    FakeLightmaps lightmaps;
    LightProbeContext context;
};
} // namespace

TEST(LightProbeContextEmpty, WithoutLightProbesNothingIsSampled)
{
    LightProbeContext context;
    context.InitFromScene();
    EXPECT_EQ(context.flags, 0);
    EXPECT_EQ(context.tetrahedralization, nullptr);
    EXPECT_EQ(context.bakedCoefficients, nullptr);
    EXPECT_EQ(context.realtimeProbeIntensity, 1.0f);
    LightProbeSamplingCoordinates c;
    c.index = 3;
    EXPECT_FALSE(context.FindTetrahedron(Vector3f(0, 0, 0), 0, c));
    EXPECT_EQ(c.index, -1);
    SphericalHarmonicsL2 sh;
    context.InterpolateProbes(c, kLightProbeSourceBakedAndRealtime, sh);
    for (float v : sh.sh)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(context.GetLightOcclusion(c, 0), 1.0f);
    EXPECT_EQ(context.GetProbesOcclusion(c), Vector4f(1, 1, 1, 1));
    EXPECT_EQ(context.ambientShaderVectors[6], Vector4f(0, 0, 0, 1)) << "vexal_SHC of a zero probe";
}

TEST_F(LightProbeContextTest, TheSnapshotPointsIntoTheAssetAndCarriesTheAmbientVectors)
{
    EXPECT_EQ(context.flags, kLightProbesHavePositions | kLightProbesHaveTetrahedra);
    EXPECT_EQ(context.tetrahedralization, &probes->GetData());
    EXPECT_EQ(context.bakedOcclusion, &probes->GetBakedLightOcclusion());

    SphericalHarmonicsL2 ambient;
    for (int i = 0; i < 27; ++i)
        ambient.sh[i] = float(i * i);
    context.Init(&lightmaps, ambient);
    // Per channel: SHA = (c3, c1, c2, c0 - c6), SHB = (c4, c5, 3 c6, c7); SHC = the three c8, 1.
    auto c = [](int channel, int k) { return float((channel * 9 + k) * (channel * 9 + k)); };
    for (int ch = 0; ch < 3; ++ch)
    {
        EXPECT_EQ(context.ambientShaderVectors[ch], Vector4f(c(ch, 3), c(ch, 1), c(ch, 2), c(ch, 0) - c(ch, 6))) << ch;
        EXPECT_EQ(context.ambientShaderVectors[3 + ch], Vector4f(c(ch, 4), c(ch, 5), 3 * c(ch, 6), c(ch, 7))) << ch;
    }
    EXPECT_EQ(context.ambientShaderVectors[6], Vector4f(c(0, 8), c(1, 8), c(2, 8), 1));
    EXPECT_EQ(context.ambientProbe.sh[26], 676.0f);
}

TEST_F(LightProbeContextTest, FindsTheNodesTetrahedronFromItsHint)
{
    LightProbeSamplingCoordinates c;
    ASSERT_TRUE(context.FindTetrahedron(Vector3f(0.5f, 0.5f, 0.5f), kA, c));
    EXPECT_TRUE(c.interpolate);
    EXPECT_EQ(c.index, kB);
    EXPECT_FLOAT_EQ(c.weights.y, 0.25f);

    LightProbeContext::SetSingleProbe(3, c);
    EXPECT_FALSE(c.interpolate);
    EXPECT_EQ(c.index, 3);
    EXPECT_EQ(c.weights, Vector4f(0, 0, 0, 0));
}

TEST_F(LightProbeContextTest, BlendsTheCoefficientsOfTheCellsProbesBySource)
{
    SphericalHarmonicsL2 sh;
    // B's probes 1-4 at a quarter each: red (2 + 3 + 4 + 5) / 4, green ten times that.
    const LightProbeSamplingCoordinates b = Tetrahedron(kB, Vector4f(0.25f, 0.25f, 0.25f, 0.25f));
    context.InterpolateProbes(b, kLightProbeSourceBaked, sh);
    EXPECT_FLOAT_EQ(Red(sh), 3.5f);
    EXPECT_FLOAT_EQ(sh.Get(1, 0), 35.0f);
    EXPECT_EQ(sh.Get(2, 0), 0.0f);

    // The outer cell blends its three probes 0, 2, 3 only, whatever the fourth weight says.
    context.InterpolateProbes(Tetrahedron(kO, Vector4f(0.6f, 0.2f, 0.2f, 0.7f)), kLightProbeSourceBaked, sh);
    EXPECT_FLOAT_EQ(Red(sh), 0.6f * 1 + 0.2f * 3 + 0.2f * 4);

    // Sources other than 2, 3 and 4 contribute nothing; realtime without coefficients neither.
    for (int32_t source : {0, 1, 5, int32_t(kLightProbeSourceRealtime)})
    {
        context.InterpolateProbes(b, source, sh);
        EXPECT_EQ(Red(sh), 0.0f) << source;
    }
    context.InterpolateProbes(b, kLightProbeSourceBakedAndRealtime, sh);
    EXPECT_FLOAT_EQ(Red(sh), 3.5f) << "the baked coefficients alone";

    // Realtime coefficients (probe p has 2 (p + 1)) weighted by the realtime intensity 3.
    dynamic_array<SphericalHarmonicsL2> realtime = MakeCoefficients();
    for (SphericalHarmonicsL2& r : realtime)
        for (float& v : r.sh)
            v *= 2.0f;
    probes->SetRealtimeCoefficients(&realtime);
    lightmaps.intensity = 3.0f;
    context.Init(&lightmaps, zero);
    context.InterpolateProbes(b, kLightProbeSourceRealtime, sh);
    EXPECT_FLOAT_EQ(Red(sh), 3.0f * 7.0f);
    context.InterpolateProbes(b, kLightProbeSourceBakedAndRealtime, sh);
    EXPECT_FLOAT_EQ(Red(sh), 3.5f + 21.0f);
    probes->SetRealtimeCoefficients(nullptr);

    // One probe named directly, and indices that name nothing.
    LightProbeSamplingCoordinates single;
    LightProbeContext::SetSingleProbe(3, single);
    context.InterpolateProbes(single, kLightProbeSourceBaked, sh);
    EXPECT_EQ(Red(sh), 4.0f);
    for (int32_t probe : {-1, 5})
    {
        LightProbeContext::SetSingleProbe(probe, single);
        context.InterpolateProbes(single, kLightProbeSourceBaked, sh);
        EXPECT_EQ(Red(sh), 0.0f) << probe;
    }
    context.InterpolateProbes(Tetrahedron(6, Vector4f(1, 0, 0, 0)), kLightProbeSourceBaked, sh);
    EXPECT_EQ(Red(sh), 0.0f) << "tetrahedron out of range";
}

TEST_F(LightProbeContextTest, BakedOcclusionIsBlendedPerLightAndPerChannel)
{
    const LightProbeSamplingCoordinates b = Tetrahedron(kB, Vector4f(0.25f, 0.25f, 0.25f, 0.25f));
    // Light 1 is listed by probe 1 only: 0.25 x 0.5 + 0.75 x 1.
    EXPECT_FLOAT_EQ(context.GetLightOcclusion(b, 1), 0.875f);
    // A light no probe lists: the sum of the weights.
    EXPECT_FLOAT_EQ(context.GetLightOcclusion(Tetrahedron(kB, Vector4f(0.5f, 0.25f, 0.125f, 0.0625f)), 9), 0.9375f);
    EXPECT_EQ(context.GetLightOcclusion(b, -1), 1.0f);
    EXPECT_EQ(context.GetLightOcclusion(Tetrahedron(7, Vector4f(1, 0, 0, 0)), 1), 1.0f);
    LightProbeSamplingCoordinates single;
    LightProbeContext::SetSingleProbe(2, single);
    EXPECT_EQ(context.GetLightOcclusion(single, 2), 0.5f);
    EXPECT_EQ(context.GetLightOcclusion(single, 3), 1.0f);

    // Probes 1, 2, 3 mark channels 1, 2, 3 with a quarter of 0.5; probe 4 marks none.
    EXPECT_EQ(context.GetProbesOcclusion(b), Vector4f(1.0f, 0.125f, 0.125f, 0.125f));
    EXPECT_EQ(context.GetProbesOcclusion(single), Vector4f(1.0f, 1.0f, 0.5f, 1.0f));
    EXPECT_EQ(context.GetProbesOcclusion(Tetrahedron(-1, Vector4f())), Vector4f(1, 1, 1, 1));
}

TEST_F(LightProbeContextTest, ADamagedAssetLeavesObjectsToTheAmbientProbe)
{
    LightProbeData data = MakeData();
    data.m_Tetrahedralization.m_Tetrahedra[kB].neighbors[1] = 40;
    dynamic_array<LightProbeOcclusion> none(kMemTempAlloc);
    {
        ScopedLogCapture quiet;
        probes->SetBakedData(data, MakeCoefficients(), none);
    }
    context.Init(&lightmaps, zero);
    EXPECT_EQ(context.flags, kLightProbesHavePositions) << "no tetrahedra: the node takes the ambient probe";
    LightProbeSamplingCoordinates c;
    EXPECT_FALSE(context.FindTetrahedron(Vector3f(0.5f, 0.5f, 0.5f), kB, c));
    EXPECT_EQ(c.index, -1);
}

namespace
{
// Records the light-probe context its node was flattened with.
class ProbeReadingRenderer : public StandInRenderer
{
public:
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args) override
    {
        seen = args.lightProbeContext;
        return StandInRenderer::AddAsRenderNode(queue, args);
    }
    const LightProbeContext* seen = nullptr;
};
} // namespace

TEST_F(LightProbeContextTest, TheCamerasSnapshotHoldsTheContextItsNodesAreFlattenedWith)
{
    InitializeJobSystem(2);
    ScopedSlotInstall<ILightmapLightProbes> installed(gLightmapLightProbes, &lightmaps);
    ScopedTableEdit<RenderSettingsServices> ambient(gRenderSettingsServices, [](RenderSettingsServices& s) {
        s.ambientProbeForRendering = [](SphericalHarmonicsL2& sh) { sh.sh[0] = 0.75f; };
    });
    ProbeReadingRenderer renderer;
    SceneNode node;
    node.renderer = &renderer;
    node.sceneMask = 1;
    AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    SharedRendererScene* shared = nullptr;
    {
        CullResults results;
        results.parameters.renderers[kDynamicRenderers] = RendererCullData{&bounds, &node, 1};
        results.AllocateVisibleLists();
        results.visibleLists[kDynamicRenderers][0] = 0;
        results.visibleLists[kDynamicRenderers].size = 1;
        shared = results.GetOrCreateSharedRendererScene();
        shared->AddRef();
    }
    EXPECT_EQ(renderer.seen, &shared->lightProbeContext);
    EXPECT_EQ(shared->lightProbeContext.tetrahedralization, &probes->GetData()) << "the lightmap settings' probes";
    EXPECT_EQ(shared->lightProbeContext.ambientProbe.sh[0], 0.75f) << "the render settings' ambient probe";
    shared->Release();
    CleanupJobSystem();
}
