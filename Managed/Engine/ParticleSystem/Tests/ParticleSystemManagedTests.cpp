// The managed particle system over a real one: module settings through the curve conversions,
// the range clamps, playback and emission, and the curve record's own evaluation.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>
#include "Managed/Engine/ParticleSystem/ParticleSystem.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemBindings.h"
#include "Tests/Fixtures/ManagedModuleTestEngine.h"

using namespace moduletests;
namespace VE = VexalEngine;

namespace
{
constexpr char kOwnModule[] = "Do not create your own module instances, get them from a ParticleSystem instance";

class ParticleSystemManagedTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartEngineForManagedModules(); }
    void SetUp() override
    {
        const char* names[] = {"Transform", "ParticleSystem", nullptr};
        go = &CreateGameObject("sparks", names);
        native = go->QueryComponent<::ParticleSystem>();
        native->StopSystem(false);
        native->GetModules().shape.enabled = false;
        system = WrapperOf<VE::ParticleSystem>(native);
    }
    void TearDown() override { DestroyObjectHighLevel(go); }
    // A managed curve over keys (time, value).
    static VE::AnimationCurve* Curve(std::initializer_list<std::pair<float, float>> keys)
    {
        auto* array = VE::KeyframeArray::New(uint32_t(keys.size()));
        uint32_t i = 0;
        for (auto [t, v] : keys)
        {
            ::Keyframe k(t, v);
            std::memcpy(&(*array)[i++], &k, sizeof(k));
        }
        return VE::AnimationCurve::Make(array);
    }

    GameObject* go = nullptr;
    ::ParticleSystem* native = nullptr;
    VE::ParticleSystem* system = nullptr;
};

TEST(ParticleCurveClamps, EachMemberKeepsItsRangeAndNaNBecomesZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        void (MinMaxCurve::*clamp)();
        float in, out;
    } cases[] = {{&MinMaxCurve::ClampScalarsSymmetric, 150000.0f, 100000.0f}, {&MinMaxCurve::ClampScalarsSymmetric, -150000.0f, -100000.0f}, {&MinMaxCurve::ClampScalarsPositive, -1.0f, 0.0f}, {&MinMaxCurve::ClampScalarsAngle, 2000.0f, 1745.3292236328125f}, {&MinMaxCurve::ClampScalarsRate, 2e7f, 1e7f}, {&MinMaxCurve::ClampScalarsUnit, -5.0f, 0.0f}, {&MinMaxCurve::ClampScalarsZeroToTwo, 2.5f, 2.0f}, {&MinMaxCurve::ClampScalarsBelowOne, 1.0f, 0.9999f}, {&MinMaxCurve::ClampScalarsUnit, 0.25f, 0.25f}, {&MinMaxCurve::ClampScalarsRate, nan, 0.0f}};
    for (const Case& c : cases)
    {
        MinMaxCurve curve(kMemTempAlloc);
        curve.scalar = curve.minScalar = c.in;
        (curve.*c.clamp)();
        EXPECT_EQ(curve.scalar, c.out) << c.in;
        EXPECT_EQ(curve.minScalar, c.out) << c.in;
    }
}

TEST_F(ParticleSystemManagedTest, TheStartLifetimeMultiplierStaysAboveZero)
{
    for (float value : {0.0f, -3.0f, 2.5f})
    {
        system->set_startLifetime(value);
        const MinMaxCurve& lifetime = native->GetModules().initial.startLifetime;
        const float expected = value > 1e-4f ? value : 0.0001f;
        EXPECT_EQ(lifetime.scalar, expected) << value;
        EXPECT_GE(lifetime.minScalar, 0.0001f) << value;
    }
    EXPECT_TRUE(native->GetRuntimeState().externalEmission) << "marked as changed by script";
}

TEST_F(ParticleSystemManagedTest, VelocityYTakesTheManagedCurve)
{
    MinMaxCurve& y = native->GetModules().velocity.y;
    VE::ParticleSystem::MinMaxCurve curve = VE::ParticleSystem::MinMaxCurve::Constant(0.0f);
    auto* fields = reinterpret_cast<ScriptingMinMaxCurve*>(&curve);
    fields->mode = 1; // one curve, none given: a single key of value 1 scaled by the multiplier
    fields->curveMultiplier = 3.0f;
    system->get_velocityOverLifetime().set_y(curve);
    ASSERT_EQ(y.GetMode(), kMinMaxCurveCurve);
    ASSERT_NE(y.GetMaxCurve(), nullptr);
    ASSERT_EQ(y.GetMaxCurve()->GetKeyCount(), 1);
    EXPECT_EQ(y.GetMaxCurve()->GetKey(0).time, 0.0f);
    EXPECT_EQ(y.GetMaxCurve()->GetKey(0).value, 1.0f);
    EXPECT_EQ(y.scalar, 3.0f);
    EXPECT_FLOAT_EQ(y.Evaluate(0.5f, 0.5f), 3.0f);

    system->get_velocityOverLifetime().set_y(VE::ParticleSystem::MinMaxCurve::Constant(-2.0f));
    EXPECT_EQ(y.GetMode(), kMinMaxCurveScalar);
    EXPECT_EQ(y.scalar, -2.0f);
    ASSERT_NE(y.GetMaxCurve(), nullptr);
    EXPECT_EQ(y.GetMaxCurve()->GetKeyCount(), 1) << "the earlier curve stays stored";
    EXPECT_FLOAT_EQ(y.Evaluate(0.5f, 0.5f), -2.0f);
}

TEST_F(ParticleSystemManagedTest, TheStartDelayComesBackAsIndependentCurves)
{
    MinMaxCurve& delay = native->GetState().startDelay;
    delay.Reset(kMinMaxCurveTwoCurves, 1.0f);
    delay.scalar = 2.0f;
    VE::ParticleSystem::MinMaxCurve got = system->get_main().get_startDelay();
    const auto* fields = reinterpret_cast<const ScriptingMinMaxCurve*>(&got);
    ASSERT_EQ(fields->mode, 2);
    EXPECT_EQ(fields->curveMultiplier, 2.0f);
    auto* lo = static_cast<VE::AnimationCurve*>(VE::FromScripting(fields->curveMin));
    auto* hi = static_cast<VE::AnimationCurve*>(VE::FromScripting(fields->curveMax));
    ASSERT_TRUE(lo && hi);
    EXPECT_NE(lo, hi);
    EXPECT_FLOAT_EQ(got.Evaluate(1.0f, 0.0f), delay.GetMinCurve()->EvaluateWithoutCache(1.0f) * 2.0f);
    hi->set_keys(VE::KeyframeArray::New(0));
    EXPECT_EQ(hi->get_length(), 0);
    EXPECT_EQ(lo->get_length(), delay.GetMinCurve()->GetKeyCount());
    EXPECT_EQ(delay.GetMaxCurve()->GetKeyCount(), 2) << "the system's curve is its own";

    delay.Reset(kMinMaxCurveTwoScalars, 0.5f);
    delay.scalar = 1.5f;
    got = system->get_main().get_startDelay();
    EXPECT_FLOAT_EQ(got.Evaluate(0.0f, 0.5f), 1.0f);
}

// Into the managed form a constant writes its minimum as 0 and two constants both ends; the
// curve fields a constant mode does not use are left as the caller had them.
TEST(ParticleCurveConversion, ConstantsOverwriteTheirEndsAndLeaveTheCurvesAlone)
{
    ScriptingMinMaxCurve managed{};
    managed.constantMin = 7.0f;
    managed.curveMultiplier = 9.0f;
    MinMaxCurve curve(kMemTempAlloc);
    curve.Reset(kMinMaxCurveScalar, 2.5f);
    MinMaxCurveToScripting(curve, managed);
    EXPECT_EQ(managed.mode, 0);
    EXPECT_EQ(managed.constantMin, 0.0f);
    EXPECT_EQ(managed.constantMax, 2.5f);
    EXPECT_EQ(managed.curveMultiplier, 9.0f);
    curve.Reset(kMinMaxCurveTwoScalars, 3.0f);
    curve.minScalar = 1.0f;
    MinMaxCurveToScripting(curve, managed);
    EXPECT_EQ(managed.mode, 3);
    EXPECT_EQ(managed.constantMin, 1.0f);
    EXPECT_EQ(managed.constantMax, 3.0f);
}

TEST_F(ParticleSystemManagedTest, AScriptMadeModuleHasNoSystem)
{
    VE::ParticleSystem::MainModule main{};
    EXPECT_EQ(main.get_duration(), 0.0f);
    EXPECT_FALSE(main.get_loop());
    VE::ParticleSystem::EmissionModule emission{};
    vexrt::Exception* e = Raised([&] { emission.set_enabled(false); });
    EXPECT_EQ(ClassName(e), "System.NullReferenceException");
    EXPECT_EQ(MessageOf(e), kOwnModule);
    EXPECT_EQ(MessageOf(Raised([&] { main.get_startDelay(); })), kOwnModule);
    EXPECT_EQ(system->get_main().get_duration(), native->GetDuration());

    system->get_emission().set_enabled(false);
    EXPECT_FALSE(native->GetModules().emission.GetEnabled());
}

TEST_F(ParticleSystemManagedTest, EmissionAndRestartingSimulation)
{
    system->Emit(5);
    EXPECT_EQ(native->GetParticleCount(), 5u);
    system->Simulate(0.0f, true, false); // no restart: the particles stay
    EXPECT_EQ(native->GetParticleCount(), 5u);
    system->Simulate(0.0f, true, true); // restart (option bit 1) clears them first
    EXPECT_EQ(native->GetParticleCount(), 0u);

    system->set_randomSeed(77);
    EXPECT_EQ(system->get_randomSeed(), 77u);
    EXPECT_FALSE(system->get_useAutoRandomSeed());
    system->set_useAutoRandomSeed(true);
    EXPECT_TRUE(native->GetAutoRandomSeed());
}

TEST_F(ParticleSystemManagedTest, TheLegacyEmitBuildsItsRecord)
{
    system->Emit(VE::Vector3{1, 2, 3}, VE::Vector3{0, 1, 0}, 0.5f, 0.0f, VE::Color32{255, 0, 0, 255});
    EXPECT_EQ(native->GetParticleCount(), 0u) << "a lifetime of 0 emits nothing";
    system->Emit(VE::Vector3{1, 2, 3}, VE::Vector3{0, 1, 0}, 0.5f, 2.0f, VE::Color32{255, 0, 0, 255});
    ASSERT_EQ(native->GetParticleCount(), 1u);
    EXPECT_TRUE(native->GetRuntimeState().scriptUses3DRotation) << "flags 2";
    EXPECT_EQ(native->GetParticles().randomSeed[0], 5u);
    EXPECT_EQ(native->GetParticles().position[0][0], 1.0f);
    EXPECT_EQ(native->GetParticles().size[0][0], 0.5f);

    VE::ParticleSystem::Particle particle{};
    particle.set_rotation3D(VE::Vector3{180, 0, 90});
    const auto* record = reinterpret_cast<const ParticleRecord*>(&particle);
    EXPECT_EQ(record->flags, 2u);
    EXPECT_EQ(record->rotation[0], 180.0f * 0.017453292f);
    EXPECT_EQ(record->rotation[2], 90.0f * 0.017453292f);
}

TEST(ParticleMinMaxCurveRecord, EvaluatesByItsMode)
{
    using Curve = VE::ParticleSystem::MinMaxCurve;
    Curve constant = Curve::Constant(2.5f);
    for (float t : {0.0f, 0.7f, 3.0f})
        EXPECT_EQ(constant.Evaluate(t), 2.5f);
    Curve two = Curve::Constant(3.0f);
    auto* fields = reinterpret_cast<ScriptingMinMaxCurve*>(&two);
    fields->mode = 3;
    fields->constantMin = 1.0f;
    EXPECT_EQ(two.Evaluate(0.0f, 0.5f), 2.0f);
    EXPECT_EQ(two.Evaluate(0.0f, 1.5f), 3.0f) << "the factor is clamped";
    fields->mode = 2;
    EXPECT_EQ(ClassName(Raised([&] { two.Evaluate(0.5f); })), "System.NullReferenceException");
}
} // namespace

// Scripts and native code meet these records by field name and offset (the offsets of the
// legacy particle as laid out for native code).
TEST(ParticleManagedRecords, FieldsHaveTheirNamesAtTheirOffsets)
{
    struct Field
    {
        const char* name;
        uint32_t offset;
    };
    const struct
    {
        const vexrt::Class* klass;
        std::vector<Field> fields;
    } records[] = {
        {vexrt::ClassOf<VE::ParticleSystem::MinMaxCurve>(),
         {{"mode", 0}, {"curveMultiplier", 4}, {"curveMin", 8}, {"curveMax", 16}, {"constantMin", 24}, {"constantMax", 28}}},
        {vexrt::ClassOf<VE::ParticleSystem::Particle>(),
         {{"position", 0},
          {"velocity", 12},
          {"extraVelocity", 24},
          {"emitterVelocity", 36},
          {"axisOfRotation", 48},
          {"rotation3D", 60},
          {"angularVelocity3D", 72},
          {"startSize3D", 84},
          {"startColor", 96},
          {"randomSeed", 100},
          {"remainingLifetime", 104},
          {"startLifetime", 108},
          {"reserved0", 112},
          {"reserved1", 116},
          {"flags", 120}}},
    };
    for (const auto& record : records)
    {
        const vexrt::FieldInfo* first = vexrt::FindField(record.klass, record.fields.front().name);
        ASSERT_NE(first, nullptr) << record.fields.front().name;
        for (const Field& f : record.fields)
        {
            const vexrt::FieldInfo* field = vexrt::FindField(record.klass, f.name);
            ASSERT_NE(field, nullptr) << f.name;
            EXPECT_EQ(field->offset - first->offset, f.offset) << f.name;
        }
    }
}
