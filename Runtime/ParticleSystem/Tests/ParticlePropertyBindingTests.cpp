#include <gtest/gtest.h>
#include <zlib.h>
#include <cstring>
#include <set>
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"
#include "Runtime/Transform/GenericPropertyBinding.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/RecordingAnimationModule.h"

namespace
{
class PropertyBindingEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
};
testing::Environment* const gPropertyBindingEnvironment = testing::AddGlobalTestEnvironment(new PropertyBindingEnvironment);

uint32_t ZlibHash(const char* name) { return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(name), uInt(std::strlen(name)))); }

// A stopped system and the binding, driven as the animation system drives it: a curve's
// attribute name bound once, then values set and read through the bound record.
class ParticlePropertyBindingTest : public testing::Test
{
protected:
    ParticleSystemPropertyBinding binding;
    GameObject* go = nullptr;
    ParticleSystem* ps = nullptr;

    void SetUp() override
    {
        const char* names[] = {"Transform", "ParticleSystem", nullptr};
        go = &CreateGameObject("animated", names);
        ps = go->QueryComponent<ParticleSystem>();
        ps->StopSystem(false);
    }
    void TearDown() override { DestroyObjectHighLevel(go); }

    BoundCurve Bind(const char* name)
    {
        GenericBinding generic;
        EXPECT_TRUE(binding.GenerateBinding(core::string(name, kMemString), false, generic)) << name;
        BoundCurve bound;
        EXPECT_NE(binding.BindValue(*ps, generic, bound), nullptr) << name;
        return bound;
    }
    const RuntimeTypeInfo* TypeOf(const char* name)
    {
        GenericBinding generic;
        binding.GenerateBinding(core::string(name, kMemString), false, generic);
        BoundCurve bound;
        return binding.BindValue(*ps, generic, bound);
    }
    void Set(const char* name, float value) { binding.SetFloatValue(Bind(name), value); }
    float Get(const char* name) { return binding.GetFloatValue(Bind(name)); }
    ParticleSystemModuleSet& M() { return ps->GetModules(); }
};
} // namespace

TEST_F(ParticlePropertyBindingTest, Every339NameHashesAsZlibsCrc32AndNoTwoCollide)
{
    dynamic_array<const char*> names(kMemTempAlloc);
    binding.CollectNames(names);
    ASSERT_EQ(names.size(), 339u);
    ASSERT_EQ(binding.GetEntries().size(), 339u);
    std::set<uint32_t> hashes;
    std::set<std::string> unique;
    for (const char* name : names)
    {
        const uint32_t h = ZlibHash(name);
        hashes.insert(h);
        unique.insert(name);
        const ParticlePropertyEntry* entry = binding.Find(h);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->hash, h);
    }
    EXPECT_EQ(hashes.size(), 339u);
    EXPECT_EQ(unique.size(), 339u);
    for (const char* name : {"looping", "simulationSpeed", "startDelay", "EmissionModule.m_DivurCount", "EmissionModule.m_Bursts.Array.data[7].probability",
                             "InitialModule.startColor.maxColor.a", "CustomDataModule.vector1_3.minScalar", "LightsModule.alphaAffectsIntensity",
                             "ShapeModule.m_TextureClipThreshold", "TrailModule.shadowBias", "VelocityModule.speedModifier.minScalar"})
        EXPECT_TRUE(unique.count(name)) << name;
    // Sorted by hash as signed numbers, for the binary search.
    for (size_t i = 1; i < binding.GetEntries().size(); ++i)
        EXPECT_LT(int32_t(binding.GetEntries()[i - 1].hash), int32_t(binding.GetEntries()[i].hash));
}

TEST_F(ParticlePropertyBindingTest, FlagsTurnOnOutsideAThousandthAndDampingForAnythingButZero)
{
    struct Case
    {
        const char* name;
        float value;
        bool on;
    } cases[] = {
        {"ColorBySpeedModule.enabled", 0.001f, false},
        {"ColorBySpeedModule.enabled", 0.0011f, true},
        {"ColorBySpeedModule.enabled", -0.0011f, true},
        {"ColorBySpeedModule.enabled", 0.0005f, false},
        {"ClampVelocityModule.enabled", -0.5f, true},
        {"NoiseModule.enabled", 0.0005f, false},
        {"NoiseModule.damping", 0.0005f, true},
        {"NoiseModule.damping", 0.0f, false},
        {"looping", 0.002f, true},
        {"CollisionModule.collidesWithDynamic", 0.0009f, false},
    };
    for (const Case& c : cases)
    {
        Set(c.name, c.value);
        EXPECT_EQ(Get(c.name), c.on ? 1.0f : 0.0f) << c.name << " " << c.value;
    }
    EXPECT_EQ(TypeOf("ColorBySpeedModule.enabled"), &MessageParameterTypes::Bool);
    EXPECT_EQ(TypeOf("NoiseModule.damping"), &MessageParameterTypes::Bool);
    EXPECT_EQ(TypeOf("looping"), &MessageParameterTypes::Bool);
    EXPECT_EQ(TypeOf("CollisionModule.collidesWithDynamic"), &MessageParameterTypes::Float) << "a flag behind a float property";
    EXPECT_EQ(TypeOf("VelocityModule.x.scalar"), &MessageParameterTypes::Float);
    EXPECT_FALSE(M().noise.enabled);
    EXPECT_FALSE(M().noise.damping);
    EXPECT_TRUE(M().clampVelocity.enabled);
}

TEST_F(ParticlePropertyBindingTest, WritesAreClampedByEachPropertysRule)
{
    M().emission.data.rateOverTime.minScalar = -2.0f;
    M().shape.boxThickness.x = 3.0f;
    M().rotationBySpeed.range.y = -4.0f;
    struct Case
    {
        const char* name;
        float value;
        float stored;
    } cases[] = {
        // Limit velocity, main module and trigger.
        {"ClampVelocityModule.x.scalar", 1e9f, 1e9f},
        {"ClampVelocityModule.drag.scalar", 1e9f, 100000.0f},
        {"ClampVelocityModule.dampen", 1.5f, 1.0f},
        {"InitialModule.startLifetime.scalar", 0.0f, 0.0001f},
        {"InitialModule.startSize.minScalar", -3.0f, 0.0f},
        {"simulationSpeed", 250.0f, 100.0f},
        {"InitialModule.startRotation.scalar", 50.0f, 50.0f},
        {"InitialModule.startRotation.scalar", 2000.0f, 1745.3292236328125f},
        {"TriggerModule.radiusScale", 0.0f, 0.0001f},
        // Emission and shape.
        {"EmissionModule.m_Bursts.Array.data[3].cycleCount", 2.7f, 2.0f},
        {"EmissionModule.m_Bursts.Array.data[4].cycleCount", -1.5f, 0.0f},
        {"EmissionModule.m_DivurCount", 12.0f, 8.0f},
        {"EmissionModule.m_Bursts.Array.data[0].repeatInterval", 0.0f, 0.0001f},
        {"EmissionModule.rateOverTime.scalar", -5.0f, 0.0f},
        {"EmissionModule.rateOverTime.scalar", 2e7f, 10000000.0f},
        {"ShapeModule.boxThickness.y", 1.5f, 1.0f},
        {"ShapeModule.arc.value", 400.0f, 360.0f},
        {"ShapeModule.angle", -10.0f, 0.0f},
        {"ShapeModule.radius.value", 0.0f, 0.0001f},
        {"SizeBySpeedModule.range.x", -3.0f, 0.0f},
        // Texture sheet, collision, rotation by speed.
        {"UVModule.fps", 0.0f, 0.0001f},
        {"UVModule.fps", 200000.0f, 100000.0f},
        {"UVModule.frameOverTime.scalar", 1.5f, 0.9999f},
        {"CollisionModule.m_Bounce.scalar", 3.0f, 2.0f},
        {"CollisionModule.m_Dampen.minScalar", -1.0f, 0.0f},
        {"CollisionModule.minKillSpeed", -5.0f, 0.0f},
        {"RotationBySpeedModule.range.x", -1.0f, 0.0f},
        // Second group.
        {"NoiseModule.frequency", 0.0f, 0.0001f},
        {"NoiseModule.frequency", 1e6f, 100000.0f},
        {"NoiseModule.octaveScale", 0.5f, 1.0f},
        {"NoiseModule.octaveScale", 9.0f, 4.0f},
        {"NoiseModule.strength.scalar", 2e5f, 100000.0f},
        {"InheritVelocityModule.m_Curve.minScalar", -2e5f, -100000.0f},
        {"TrailModule.lifetime.scalar", 3.0f, 1.0f},
        {"TrailModule.shadowBias", -1.0f, 0.0f},
        {"TrailModule.minVertexDistance", -1.0f, 0.0f},
        {"LightsModule.rangeCurve.minScalar", -1.0f, 0.0f},
        {"RotationModule.curve.scalar", -7.0f, -7.0f},
    };
    for (const Case& c : cases)
    {
        Set(c.name, c.value);
        EXPECT_EQ(Get(c.name), c.stored) << c.name << " " << c.value;
    }
    // Clamps that take the curve's other scalar or the field's neighbours along.
    EXPECT_EQ(M().emission.data.rateOverTime.minScalar, 0.0f);
    EXPECT_EQ(M().shape.boxThickness.x, 1.0f);
    EXPECT_EQ(M().rotationBySpeed.range.y, 0.0f);
    M().uv.frameOverTime.minScalar = 5.0f;
    Set("UVModule.frameOverTime.scalar", 0.5f);
    EXPECT_EQ(M().uv.frameOverTime.minScalar, 0.9999f);
    M().trail.lifetime.minScalar = -2.0f;
    Set("TrailModule.lifetime.scalar", 3.0f);
    EXPECT_EQ(M().trail.lifetime.minScalar, 0.0f);
}

TEST_F(ParticlePropertyBindingTest, AScalarWriteRebuildsTheCurvesFastFormAndKeepsItsMode)
{
    MinMaxCurve& x = M().velocity.x;
    x.Reset(kMinMaxCurveCurve, 1.0f);
    SetRampCurve(x.EditMaxCurve().curve);
    x.Rebuild();
    ASSERT_TRUE(x.IsOptimized());
    ASSERT_FLOAT_EQ(x.Evaluate(0.5f, 0.0f), 0.5f);
    Set("VelocityModule.x.scalar", 3.0f);
    EXPECT_EQ(x.GetMode(), kMinMaxCurveCurve);
    EXPECT_EQ(x.scalar, 3.0f);
    EXPECT_TRUE(x.IsOptimized());
    EXPECT_FLOAT_EQ(x.Evaluate(0.5f, 0.0f), 1.5f) << "the polynomial form carries the new multiplier";

    // The start delay goes through the system, which picks the delay anew.
    Set("startDelay", 2.5f);
    EXPECT_EQ(ps->GetStartDelayConstant(), 2.5f);
    EXPECT_EQ(ps->GetRuntimeState().startDelayRemaining, 2.5f);
}

TEST_F(ParticlePropertyBindingTest, UnknownNamesReferenceCurvesAndIndicesPastATableBindNothing)
{
    GenericBinding generic;
    EXPECT_FALSE(binding.GenerateBinding(core::string("VelocityModule.w.scalar", kMemString), false, generic));
    EXPECT_EQ(generic.attribute, ZlibHash("VelocityModule.w.scalar")) << "the hash is stamped whatever the answer";
    BoundCurve unknown;
    unknown.targetObject = ps;
    SetBoundWord(unknown, generic.attribute);
    EXPECT_EQ(binding.GetFloatValue(unknown), 0.0f);
    binding.SetFloatValue(unknown, 5.0f);

    GenericBinding reference;
    EXPECT_TRUE(binding.GenerateBinding(core::string("ShapeModule.angle", kMemString), true, reference));
    reference.isPPtrCurve = 1;
    BoundCurve bound;
    EXPECT_EQ(binding.BindValue(*ps, reference, bound), nullptr);

    ClampVelocityModulePropertyBindings clamp;
    EXPECT_EQ(clamp.GetFloatValue(*ps, 12), 0.0f);
    ExternalForcesModulePropertyBindings external;
    M().externalForces.multiplier = 4.0f;
    EXPECT_EQ(external.GetFloatValue(*ps, 1), 4.0f);
    EXPECT_EQ(external.GetFloatValue(*ps, 2), 0.0f);
    external.SetFloatValue(*ps, 2, 9.0f);
    EXPECT_EQ(M().externalForces.multiplier, 4.0f);
}

TEST(ParticlePropertyBindingRegistration, RegistersAsKind27OnlyWithAnAnimationModule)
{
    {
        ScopedSlotInstall<IAnimation> none(gIAnimation, nullptr);
        DestroyParticlePropertyBinding();
        CreateParticlePropertyBinding();
        EXPECT_EQ(GetParticlePropertyBinding(), nullptr);
    }
    RecordingAnimationModule animation;
    ScopedSlotInstall<IAnimation> installed(gIAnimation, &animation);
    CreateParticlePropertyBinding();
    ASSERT_NE(GetParticlePropertyBinding(), nullptr);
    EXPECT_EQ(animation.bindings[kParticleSystemBindingKind], GetParticlePropertyBinding());
    EXPECT_EQ(animation.types[kParticleSystemBindingKind], ParticleSystem::GetTypeStatic());
    DestroyParticlePropertyBinding();
    EXPECT_EQ(GetParticlePropertyBinding(), nullptr);
}
