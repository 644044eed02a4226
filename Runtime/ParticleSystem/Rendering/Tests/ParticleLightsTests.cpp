#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Camera/CameraProjection.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Graphics/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/ParticleSystem/Rendering/ParticleLights.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSystemRenderer.h"

namespace
{
class ParticleLightsTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        if (gParticleLights.Get() == nullptr)
        {
            InstallParticleLights();
            installed = true;
        }
        GameObject& lightObject = MakeGameObject("template");
        light = &Add<Light>(lightObject);
        GameObject& go = MakeGameObject("system");
        ps = &Add<ParticleSystem>(go);
        renderer = &Add<ParticleSystemRenderer>(go);
        ps->GetState().moveWithTransform = 1;
        LightsModule& m = Lights();
        m.enabled = true;
        m.light.instanceID = light->GetInstanceID();
        data.system = ps;
        data.state = &ps->GetState();
        data.runtime = &ps->GetRuntimeState();
        // A camera at the origin looking down -z: 90 degrees, square, near 1, far 100.
        Matrix4x4f projection;
        projection.MakePerspective(90.0f, 1.0f, 1.0f, 100.0f);
        Plane planes[kPlaneFrustumCount];
        FrustumPlanesFromMatrix(projection, planes);
        LODParameters lod;
        cull.parameters.SetPlanes(lod, ~0u, ~uint64_t(0), planes, kPlaneFrustumCount);
        cull.parameters.cullingMatrix = projection;
        camera = MakeLightCullingContext(cull.parameters);
    }
    void TearDown() override
    {
        gParticleLights.Get()->Release(Lights());
        // The fixture deletes objects outright, without the deactivation that takes a light out
        // of the light manager: the next test's light would link to a freed one. Every light a
        // test made goes, not only the template.
        for (int32_t id : objects)
            if (Light* made = dynamic_cast<Light*>(Object::IDToPointer(id)))
                made->RemoveFromManager();
        RendererTest::TearDown();
        if (installed)
            UninstallParticleLights();
    }
    LightsModule& Lights() { return ps->GetModules().lights; }
    // What the system offers this camera's cull for one light type.
    ExtraLightOutput Offered(int32_t lightType)
    {
        ExtraLightOutput out;
        out.results = &cull;
        out.context = &camera;
        AddVisibleLights(Lights(), lightType, out);
        return out;
    }
    // The cull's dynamic list holds the system's renderer, found visible or not.
    void SetRendererVisible(bool visible)
    {
        node.renderer = renderer;
        cull.parameters.renderers[kDynamicRenderers].nodes = &node;
        cull.parameters.renderers[kDynamicRenderers].count = 1;
        cull.AllocateVisibleLists();
        cull.visibleLists[kDynamicRenderers][0] = 0;
        cull.visibleLists[kDynamicRenderers].size = visible ? 1 : 0;
    }
    // `count` particles at rest along x, 20 ahead of the camera, each flagged for a light.
    void MakeLitParticles(size_t count)
    {
        ParticleBuffer& p = ps->GetParticles();
        p.Reserve(count + 8);
        p.Resize(count);
        p.EnableLightFlags();
        for (size_t i = 0; i < count; ++i)
        {
            for (int a = 0; a < 3; ++a)
                p.position[a][i] = p.velocity[a][i] = p.animatedVelocity[a][i] = 0.0f;
            p.position[0][i] = float(i);
            p.position[2][i] = -20.0f;
            p.size[0][i] = 1.0f;
            p.color[i] = 0x80FFFFFFu; // alpha 128
            p.randomSeed[i] = uint32_t(i);
            p.agePercent[i] = 0.0f;
            p.invStartLifetime[i] = 1.0f;
            p.lightFlags.Set(i, true);
        }
    }
    void Update()
    {
        gParticleLights.Get()->UpdateTemplate(Lights());
        gParticleLights.Get()->UpdateLights(Lights(), data, ps->GetParticles(), 0, ps->GetParticles().GetParticleCount());
    }

    bool installed = false;
    Light* light = nullptr;
    ParticleSystem* ps = nullptr;
    ParticleSystemRenderer* renderer = nullptr;
    ParticleSystemUpdateData data{kMemTempAlloc};
    CullResults cull;
    LightCullingContext camera;
    SceneNode node;
};
} // namespace

TEST_F(ParticleLightsTest, ThirtyLitParticlesOfferTheFirstTwentyToCulling)
{
    light->SetType(kLightPoint);
    light->SetRange(4.0f);
    light->SetIntensity(2.0f);
    MakeLitParticles(30);
    Update();
    ASSERT_EQ(GetActiveLightCount(Lights()), 30u);
    ExtraLightOutput out = Offered(kLightPoint);
    ASSERT_EQ(out.lights.size(), 20u);
    EXPECT_EQ(out.lights[5].position, Vector3f(5, 0, -20));
    EXPECT_TRUE(out.lights[5].visibleOnScreen);
    EXPECT_EQ(out.lights[5].boundingSphere, Vector4f(5, 0, -20, 4));
    // The particle's alpha scales the intensity, its size the range.
    EXPECT_NEAR(out.lights[0].lightData->intensity, 2.0f * 128.0f / 255.0f, 1e-5f);
    EXPECT_EQ(out.lights[0].lightData->range, 4.0f);
    EXPECT_TRUE(Offered(kLightSpot).lights.empty()) << "a point template offers nothing to the spot pass";
    Lights().maxLights = 0;
    EXPECT_TRUE(Offered(kLightPoint).lights.empty());
}

TEST_F(ParticleLightsTest, OnlyLightsTheCameraSeesAreOfferedAndTheCapCountsThoseExamined)
{
    light->SetType(kLightPoint);
    light->SetRange(4.0f);
    MakeLitParticles(30);
    // Every even particle moves behind the camera; the last ten stay in view but past the cap.
    ParticleBuffer& p = ps->GetParticles();
    for (size_t i = 0; i < 20; i += 2)
        p.position[2][i] = 20.0f;
    for (size_t i = 20; i < 30; ++i)
        p.position[0][i] = 0.0f;
    Update();
    const ExtraLightOutput out = Offered(kLightPoint);
    ASSERT_EQ(out.lights.size(), 10u);
    for (size_t k = 0; k < out.lights.size(); ++k)
        EXPECT_EQ(out.lights[k].position, Vector3f(float(2 * k + 1), 0, -20)) << k;
    // Lights just right of the view: the right-hand plane (x = 20 at depth 20) lies
    // (22 - 20) / sqrt 2 = 1.41 from their centres.
    for (size_t i = 0; i < 30; ++i)
        p.position[0][i] = 22.0f, p.position[2][i] = -20.0f;
    light->SetRange(1.3f);
    Update();
    EXPECT_TRUE(Offered(kLightPoint).lights.empty()) << "range 1.3 stays outside";
    light->SetRange(4.0f);
    Update();
    EXPECT_EQ(Offered(kLightPoint).lights.size(), 20u);
    // A camera whose culling mask shares no bit with the template's takes none.
    camera.cullingMask = 0;
    EXPECT_TRUE(Offered(kLightPoint).lights.empty());
}

TEST_F(ParticleLightsTest, TheCullAsksOnlyTheSystemsWhoseRenderersItFoundVisible)
{
    light->SetType(kLightPoint);
    light->SetRange(4.0f);
    MakeLitParticles(3);
    Update();
    SetRendererVisible(true);
    {
        GatheredLights gathered;
        LightCulling::GatherProviderLights(cull, camera, gathered);
        ASSERT_EQ(gathered.extra[1].size(), 3u);
        EXPECT_TRUE(gathered.extra[0].empty());
        EXPECT_EQ(gathered.extra[1][2].lightData, GetActiveLight(Lights(), 2));
        EXPECT_EQ(GetActiveLight(Lights(), 2)->GetRefCount(), 2) << "the cull holds its own reference";
    }
    EXPECT_EQ(GetActiveLight(Lights(), 2)->GetRefCount(), 1);
    SetRendererVisible(false);
    GatheredLights hidden;
    LightCulling::GatherProviderLights(cull, camera, hidden);
    EXPECT_TRUE(hidden.extra[1].empty()) << "a system culled away offers no lights";
}

TEST_F(ParticleLightsTest, RecordsArePooledAndATemplateChangeStartsAfresh)
{
    light->SetType(kLightSpot);
    MakeLitParticles(3);
    Update();
    ASSERT_EQ(GetActiveLightCount(Lights()), 3u);
    // A stationary particle's spot looks along +x.
    const Vector3f forward = GetActiveLight(Lights(), 0)->GetForward();
    EXPECT_NEAR(forward.x, 1.0f, 1e-5f);
    const SharedLightData* first = GetActiveLight(Lights(), 0);
    // Each record is a light of its own to the render side.
    const uint64_t ids[3] = {first->lightID, GetActiveLight(Lights(), 1)->lightID, GetActiveLight(Lights(), 2)->lightID};
    EXPECT_NE(ids[0], light->GetLightData().lightID);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    Update();
    EXPECT_EQ(GetActiveLightCount(Lights()), 3u) << "last frame's records were reclaimed";
    EXPECT_EQ(GetActiveLight(Lights(), 0), first) << "and reused";

    GameObject& other = MakeGameObject("other");
    Light& second = Add<Light>(other);
    second.SetType(kLightSpot);
    second.SetColor(ColorRGBAf(1, 0, 0, 1));
    Lights().light.instanceID = second.GetInstanceID();
    Lights().color = false;
    Update();
    ASSERT_EQ(GetActiveLightCount(Lights()), 3u);
    EXPECT_EQ(GetActiveLight(Lights(), 0)->color.g, 0.0f) << "the new template's colour";
}

// The first xorshift output of a particle's stream: words seed + offset, then x 1812433253 + 1.
float StreamValue(uint32_t seed, uint32_t offset)
{
    const uint32_t x = seed + offset, y = x * 1812433253u + 1u, z = y * 1812433253u + 1u, w = z * 1812433253u + 1u;
    const uint32_t t = x ^ (x << 11);
    return float((w ^ (w >> 19) ^ t ^ (t >> 8)) & 0x7FFFFFu) * 1.1920930e-7f;
}

// Range = emitter scale x range curve x template range x the size factor (sqrt of x y with 3D
// sizes); intensity = intensity curve x template intensity x alpha; the colour passes the
// colour-over-lifetime module first. Each curve draws from its own stream.
TEST_F(ParticleLightsTest, RangeIntensityAndColourFollowTheParticle)
{
    light->SetType(kLightPoint);
    light->SetRange(10.0f);
    light->SetIntensity(2.0f);
    MakeLitParticles(1);
    ParticleBuffer& p = ps->GetParticles();
    p.EnableSize3D();
    p.size[0][0] = 4.0f, p.size[1][0] = 9.0f, p.size[2][0] = 1.0f;
    ps->GetRuntimeState().emitterScale = Vector3f(8, 1, 1); // a cube root of 2
    LightsModule& m = Lights();
    m.rangeCurve.Reset(kMinMaxCurveTwoScalars, 3.0f);
    m.rangeCurve.minScalar = 1.0f;
    m.intensityCurve.Reset(kMinMaxCurveTwoScalars, 1.0f);
    m.intensityCurve.minScalar = 0.0f;
    ColorModule& colour = ps->GetModules().color;
    colour.enabled = true;
    colour.gradient.Reset(kMinMaxGradientColor);
    colour.gradient.maxColor = ColorRGBAf(1, 0, 0, 1);
    Update();
    ASSERT_EQ(GetActiveLightCount(m), 1u);
    const SharedLightData& record = *GetActiveLight(m, 0);
    const float rangeDraw = StreamValue(0, 0xAAA0982Au), intensityDraw = StreamValue(0, 0x5B5B290Au);
    EXPECT_NEAR(record.range, 2.0f * (1.0f + 2.0f * rangeDraw) * 10.0f * 6.0f, 1e-3f);
    EXPECT_NEAR(record.intensity, intensityDraw * 2.0f * (128.0f / 255.0f), 1e-5f);
    EXPECT_EQ(record.color.r, 1.0f);
    EXPECT_EQ(record.color.g, 0.0f);
    EXPECT_NEAR(record.color.a, 128.0f / 255.0f, 1e-6f);
}

TEST(ParticleLightAssignment, RatiosShareLightsRandomlyOrEvenly)
{
    ParticleBuffer p(kMemParticles);
    p.Reserve(16);
    p.Resize(10);
    LightsModule m(kMemParticles);
    m.SeedRandom(99);
    m.randomDistribution = false;
    m.ratio = 0.5f;
    m.AssignLights(p, 0, 10);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(p.lightFlags.Get(i), i % 2 == 1) << "particle " << i;

    m.randomDistribution = true;
    m.ratio = 1.0f;
    m.AssignLights(p, 0, 10);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_TRUE(p.lightFlags.Get(i));
    m.ratio = 0.0f;
    const uint32_t before[4] = {m.random[0], m.random[1], m.random[2], m.random[3]};
    m.AssignLights(p, 0, 10);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_FALSE(p.lightFlags.Get(i));
    EXPECT_EQ(m.random[3], before[3]) << "no draw consumed";
    EXPECT_EQ(m.random[0], before[0]);
}
