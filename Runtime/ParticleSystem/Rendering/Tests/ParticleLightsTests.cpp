#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Graphics/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/ParticleSystem/Rendering/ParticleLights.h"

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
        ps->GetState().moveWithTransform = 1;
        LightsModule& m = Lights();
        m.enabled = true;
        m.light.instanceID = light->GetInstanceID();
        data.system = ps;
        data.state = &ps->GetState();
        data.runtime = &ps->GetRuntimeState();
    }
    void TearDown() override
    {
        gParticleLights.Get()->Release(Lights());
        // The fixture deletes objects outright, without the deactivation that takes a light out
        // of the light manager: the next test's light would link to the freed one.
        light->RemoveFromManager();
        RendererTest::TearDown();
        if (installed)
            UninstallParticleLights();
    }
    LightsModule& Lights() { return ps->GetModules().lights; }
    // `count` particles at rest along x, each flagged for a light.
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
    ParticleSystemUpdateData data{kMemTempAlloc};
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
    ExtraLightOutput out;
    AddVisibleLights(Lights(), kLightPoint, out);
    ASSERT_EQ(out.lights.size(), 20u);
    EXPECT_EQ(out.lights[5].position, Vector3f(5, 0, 0));
    // The particle's alpha scales the intensity, its size the range.
    EXPECT_NEAR(out.lights[0].lightData->intensity, 2.0f * 128.0f / 255.0f, 1e-5f);
    EXPECT_EQ(out.lights[0].lightData->range, 4.0f);
    ExtraLightOutput spots;
    AddVisibleLights(Lights(), kLightSpot, spots);
    EXPECT_TRUE(spots.lights.empty()) << "a point template offers nothing to the spot pass";
    Lights().maxLights = 0;
    ExtraLightOutput none;
    AddVisibleLights(Lights(), kLightPoint, none);
    EXPECT_TRUE(none.lights.empty());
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
