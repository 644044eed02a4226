#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestBytes.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
class SubEmitterEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
};
testing::Environment* const gSubEmitterEnvironment = testing::AddGlobalTestEnvironment(new SubEmitterEnvironment);

struct System
{
    GameObject* go;
    ParticleSystem* ps;
    ParticleSystemUpdateData data{kMemTempAlloc};
    explicit System(const char* name)
    {
        const char* names[] = {"Transform", "ParticleSystem", nullptr};
        go = &CreateGameObject(name, names);
        ps = go->QueryComponent<ParticleSystem>();
        ps->StopSystem(false);
        ps->GetModules().shape.enabled = false;
        ps->GetState().moveWithTransform = 1;
        data.system = ps;
        data.state = &ps->GetState();
        data.runtime = &ps->GetRuntimeState();
    }
    ~System() { DestroyObjectHighLevel(go); }
    ParticleSystemModuleSet& Modules() { return ps->GetModules(); }
    ParticleBuffer& P() { return ps->GetParticles(); }
    // One particle at the point with the seed, white, size 1, a quarter through a 2 s life.
    size_t Add(const Vector3f& at, uint32_t seed)
    {
        ParticleBuffer& p = P();
        ps->EnsureParticleStreams();
        const size_t i = p.GetParticleCount();
        p.Reserve(i + 8);
        p.Resize(i + 1);
        for (int a = 0; a < 3; ++a)
        {
            p.position[a][i] = at[a];
            p.velocity[a][i] = p.animatedVelocity[a][i] = 0.0f;
        }
        p.size[0][i] = 1.0f;
        p.color[i] = 0xFFFFFFFFu;
        p.randomSeed[i] = seed;
        p.agePercent[i] = 25.0f;
        p.invStartLifetime[i] = 0.5f;
        return i;
    }
    // This system spawns into `child` on `type`.
    void SpawnInto(System& child, int32_t type, uint32_t properties = 0, float probability = 1.0f)
    {
        data.subEmitters.push_back(ParticleSubEmitterEntry{child.ps, &child.data, type, properties, probability});
        data.subEmitterStart[type] = 0;
        data.subEmitterCount[type] = 1;
    }
};

void GiveFirstBurst(System& s, float count)
{
    ParticleSystemEmissionData& e = s.Modules().emission.data;
    e.divurCount = 2;
    e.divurs[0].countCurve.Reset(kMinMaxCurveScalar, count);
    e.divurs[1].countCurve.Reset(kMinMaxCurveScalar, 50.0f); // later bursts play no part
    e.rateOverTime.Reset(kMinMaxCurveScalar, 1000.0f);
}
} // namespace

TEST(SubEmitterTable, LiveSystemsOncePerTypeInTypeOrder)
{
    System parent("parent"), a("a"), b("b");
    SubModule& sub = parent.Modules().sub;
    sub.enabled = true;
    uint32_t counts[kSubEmitterTypeCount];
    dynamic_array<SubEmitterTableEntry> table(kMemTempAlloc);

    sub.subEmitters.push_back(SubEmitterData{PPtr<ParticleSystem>(987654), kSubEmitterDeath});
    EXPECT_EQ(sub.GetSubEmittersCount(), 0u) << "one entry naming no system";
    // The higher instance ID goes in first, so only the sort can put the lower one ahead.
    const bool aLower = a.ps->GetInstanceID() < b.ps->GetInstanceID();
    ParticleSystem* lower = aLower ? a.ps : b.ps;
    ParticleSystem* higher = aLower ? b.ps : a.ps;
    sub.subEmitters.push_back(SubEmitterData{PPtr<ParticleSystem>(higher), kSubEmitterDeath});
    sub.subEmitters.push_back(SubEmitterData{PPtr<ParticleSystem>(lower), kSubEmitterDeath});
    sub.subEmitters.push_back(SubEmitterData{PPtr<ParticleSystem>(lower), kSubEmitterDeath});
    sub.subEmitters.push_back(SubEmitterData{PPtr<ParticleSystem>(a.ps), kSubEmitterBirth});
    EXPECT_EQ(sub.GetSubEmittersCount(), 5u);
    sub.GetSubEmitters(table, counts);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].system, a.ps);
    EXPECT_EQ(table[0].type, kSubEmitterBirth);
    EXPECT_EQ(counts[kSubEmitterBirth], 1u);
    EXPECT_EQ(counts[kSubEmitterDeath], 2u);
    EXPECT_EQ(table[1].system, lower);
    EXPECT_EQ(table[2].system, higher);

    b.go->SetActive(false);
    sub.GetSubEmitters(table, counts);
    EXPECT_EQ(counts[kSubEmitterDeath], 1u) << "an inactive game object is left out";
    sub.enabled = false;
    sub.GetSubEmitters(table, counts);
    EXPECT_TRUE(table.empty());
}

TEST(SubEmitterRecords, TypesAndProbabilitiesAreClampedAsTheyAreRead)
{
    ParticleBytes b;
    b.U8(1).Align();
    b.U32(3); // entries
    const int32_t types[3] = {7, -1, 2};
    const float probabilities[3] = {2.0f, -1.0f, 0.25f};
    for (int i = 0; i < 3; ++i)
        b.U32(0).U32(0).U32(0).U32(uint32_t(types[i])).U32(5).F32(probabilities[i]);
    SubModule m(kMemParticles);
    EXPECT_EQ(ReadDirectBytes(m, b.data.data(), b.data.size()), b.data.size());
    ASSERT_EQ(m.subEmitters.size(), 3u);
    EXPECT_EQ(m.subEmitters[0].type, kSubEmitterManual);
    EXPECT_EQ(m.subEmitters[1].type, kSubEmitterBirth);
    EXPECT_EQ(m.subEmitters[2].type, kSubEmitterDeath);
    EXPECT_EQ(m.subEmitters[0].emitProbability, 1.0f);
    EXPECT_EQ(m.subEmitters[1].emitProbability, 0.0f);
    EXPECT_EQ(m.subEmitters[2].emitProbability, 0.25f);
    EXPECT_EQ(m.subEmitters[2].properties, 5);
}

TEST(DeathSubEmitters, TheFirstBurstCountsAndTheDecisionReplays)
{
    System parent("parent"), child("child");
    GiveFirstBurst(child, 5);
    parent.SpawnInto(child, kSubEmitterDeath);
    const size_t i = parent.Add(Vector3f(1, 2, 3), 4321);
    TriggerDeathSubEmitters(parent.data, i);
    ASSERT_EQ(child.data.pendingEmissions.size(), 1u);
    EXPECT_EQ(child.data.pendingEmissions[0].count, 5u) << "the first divur only, no rates";
    ParticleSystem::SpawnSubEmissions(child.data);
    ASSERT_EQ(child.P().GetParticleCount(), 5u);
    EXPECT_EQ(child.P().position[1][0], 2.0f);
    EXPECT_TRUE(child.data.pendingEmissions.empty());

    // Without bursts nothing comes, whatever the rates.
    child.Modules().emission.data.divurCount = 0;
    TriggerDeathSubEmitters(parent.data, i);
    EXPECT_TRUE(child.data.pendingEmissions.empty());

    // At probability 0.5 a particle's seed decides, the same way every time.
    GiveFirstBurst(child, 1);
    parent.data.subEmitters[0].probability = 0.5f;
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u})
    {
        parent.P().randomSeed[i] = seed;
        const bool fires = ParticleRandomValue(seed, 1520730008u) <= 0.5f;
        for (int replay = 0; replay < 2; ++replay)
        {
            child.data.pendingEmissions.clear();
            TriggerDeathSubEmitters(parent.data, i);
            EXPECT_EQ(child.data.pendingEmissions.size(), fires ? 1u : 0u) << "seed " << seed;
        }
    }
}

// In ring mode 1 a new particle takes the slot at the ring index; the particle it replaces dies,
// so its death sub-emitters fire. With no room at all every particle dies.
TEST(DeathSubEmitters, AParticleTheRingBufferReplacesFiresItsDeathEvents)
{
    for (int32_t room : {2, 0})
    {
        SCOPED_TRACE(room);
        System parent("parent"), child("child");
        GiveFirstBurst(child, 5);
        parent.SpawnInto(child, kSubEmitterDeath);
        parent.ps->GetState().ringBufferMode = 1;
        parent.Modules().initial.maxNumParticles = room;
        parent.Modules().emission.enabled = false;
        parent.Add(Vector3f(1, 0, 0), 11);
        parent.Add(Vector3f(2, 0, 0), 12);
        ParticleSystem::SpawnParticles(parent.data, 0, 1, 0.5f, 0.0f, 0.0f);
        EXPECT_EQ(parent.P().GetParticleCount(), size_t(room));
        const size_t expected = room == 2 ? 1u : 3u;
        ASSERT_EQ(child.data.pendingEmissions.size(), expected);
        if (room == 2)
        {
            EXPECT_EQ(child.data.pendingEmissions[0].position.x, 1.0f) << "the particle at the ring index";
        }
        EXPECT_EQ(parent.ps->GetRuntimeState().ringIndex, room == 2 ? 1 : 0);
    }
}

// A script's emission runs outside any update, yet the particle its ring replaces dies too:
// the sub-emitter spawns its death events at once.
TEST(DeathSubEmitters, AParticleAScriptEmissionReplacesFiresItsDeathEvents)
{
    using Emission = void (*)(ParticleSystem&);
    const Emission emissions[] = {
        [](ParticleSystem& ps) { ps.Emit(1); },
        [](ParticleSystem& ps) {
            ParticleRecord record{};
            record.size[0] = record.size[1] = record.size[2] = 1.0f;
            record.remainingLifetime = record.startLifetime = 2.0f;
            ps.EmitParticle(record);
        },
        [](ParticleSystem& ps) {
            EmitParams params{};
            params.particle.size[0] = params.particle.size[1] = params.particle.size[2] = 1.0f;
            ps.EmitWithParams(params, 1);
        },
    };
    for (size_t k = 0; k < std::size(emissions); ++k)
    {
        SCOPED_TRACE(k);
        System parent("parent"), child("child");
        GiveFirstBurst(child, 5);
        SubModule& sub = parent.Modules().sub;
        sub.enabled = true;
        sub.subEmitters.push_back(SubEmitterData{PPtr<ParticleSystem>(child.ps), kSubEmitterDeath});
        parent.ps->GetState().ringBufferMode = 1;
        parent.Modules().initial.maxNumParticles = 2;
        parent.Modules().emission.enabled = false;
        parent.Add(Vector3f(1, 0, 0), 11);
        parent.Add(Vector3f(2, 0, 0), 12);
        emissions[k](*parent.ps);
        EXPECT_EQ(parent.P().GetParticleCount(), 2u);
        EXPECT_EQ(parent.ps->GetRuntimeState().ringIndex, 1);
        ASSERT_EQ(child.P().GetParticleCount(), 5u);
        EXPECT_EQ(child.P().position[0][0], 1.0f) << "at the particle the ring index named";
        EXPECT_TRUE(child.ps->IsPlaying());
    }
}

TEST(DeathSubEmitters, NewParticlesCatchUpOnTheEventsAgeAndAnEventOlderThanTheirLifeSpawnsNone)
{
    System parent("parent"), child("child");
    GiveFirstBurst(child, 1);
    child.Modules().initial.startLifetime.Reset(kMinMaxCurveScalar, 2.0f);
    parent.SpawnInto(child, kSubEmitterDeath);
    const size_t i = parent.Add(Vector3f(1, 2, 3), 7);
    // The parent still had 0.05 s to simulate when its particle died.
    parent.ps->GetRuntimeState().timeAccumulator = 0.05f;
    TriggerDeathSubEmitters(parent.data, i);
    ASSERT_EQ(child.data.pendingEmissions.size(), 1u);
    EXPECT_EQ(child.data.pendingEmissions[0].age, 0.05f);
    ASSERT_FLOAT_EQ(ParticleSystem::GetStepTime(true, false, 0.0f), 0.02f);
    ParticleSystem::SpawnSubEmissions(child.data);
    ASSERT_EQ(child.P().GetParticleCount(), 1u);
    // Two fixed steps of 0.02 fit in 0.05: 0.04 s of a 2 s life, travelled at its velocity.
    const ParticleBuffer& p = child.P();
    EXPECT_NEAR(p.agePercent[0], 2.0f, 1e-3f);
    const Vector3f start(1, 2, 3);
    ASSERT_GT(std::fabs(p.velocity[0][0]) + std::fabs(p.velocity[1][0]) + std::fabs(p.velocity[2][0]), 1.0f) << "the start speed moves it";
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(p.position[a][0] - start[a], p.velocity[a][0] * 0.04f, 1e-4f) << "axis " << a;

    // An event as old as the particles' lifetime leaves nothing to spawn.
    parent.ps->GetRuntimeState().timeAccumulator = 2.0f;
    TriggerDeathSubEmitters(parent.data, i);
    ASSERT_EQ(child.data.pendingEmissions.size(), 1u);
    ParticleSystem::SpawnSubEmissions(child.data);
    EXPECT_EQ(child.P().GetParticleCount(), 1u);
    EXPECT_TRUE(child.data.pendingEmissions.empty());
}

TEST(DeathSubEmitters, ALocalParentSpawnsAtItsParticlesWorldPosition)
{
    System parent("parent"), child("child");
    GiveFirstBurst(child, 1);
    parent.ps->GetState().moveWithTransform = 0;
    parent.ps->GetRuntimeState().localToWorld.MakeTranslation(Vector3f(10, 0, 0));
    parent.SpawnInto(child, kSubEmitterDeath);
    const size_t i = parent.Add(Vector3f(1, 2, 3), 7);
    TriggerDeathSubEmitters(parent.data, i);
    ParticleSystem::SpawnSubEmissions(child.data);
    ASSERT_EQ(child.P().GetParticleCount(), 1u);
    EXPECT_EQ(child.P().position[0][0], 11.0f);
    EXPECT_EQ(child.P().position[2][0], 3.0f);
}

TEST(SubEmitterInheritance, ColourIsTheOneShownNowAndSizeFillsEveryAxis)
{
    // Colour over lifetime from white to black: a quarter through life shows 191 (255 x 0.75).
    System parent("parent");
    ColorModule& color = parent.Modules().color;
    color.enabled = true;
    color.gradient.Reset(kMinMaxGradientGradient);
    Gradient& g = color.gradient.EditMaxGradient();
    const GradientColorKey keys[2] = {{ColorRGBAf(1, 1, 1, 1), 0.0f}, {ColorRGBAf(0, 0, 0, 1), 1.0f}};
    g.SetColorKeys(keys, 2);
    const size_t i = parent.Add(Vector3f(0, 0, 0), 9);
    parent.P().size[0][i] = 2.5f;
    ParticleRecord record;
    parent.P().CopyToArray(&record, 1, i);
    uint32_t shown = record.color;
    color.EvaluateParticle(record, shown);
    EmitOverrides o;
    ApplySubEmitterInheritance(o, kSubEmitterInheritColor | kSubEmitterInheritSize | kSubEmitterInheritLifetime | kSubEmitterInheritDuration, record,
                               *parent.ps, 0.4f);
    EXPECT_EQ(o.colorTint, shown);
    EXPECT_NEAR(float(o.colorTint & 0xFF), 255.0f * 0.75f, 1.5f);
    EXPECT_NE(o.colorTint, 0xFFFFFFFFu) << "not the start colour";
    EXPECT_EQ(o.sizeScale[0], 2.5f);
    EXPECT_EQ(o.sizeScale[1], 2.5f);
    EXPECT_EQ(o.sizeScale[2], 2.5f);
    EXPECT_FLOAT_EQ(o.lifetimeScale, 1.5f) << "the remaining 1.5 of 2 s";
    EXPECT_EQ(o.normalizedTime, 0.4f);
    EXPECT_EQ(o.rotationOffset[2], 0.0f) << "rotation not asked for";

    // A parent rotating in 2D passes on its z rotation and axis only, whatever its record holds in x and y.
    record.rotation[0] = 3.0f;
    record.rotation[1] = 4.0f;
    record.rotation[2] = 0.5f;
    record.rotationAxis[0] = 0.0f;
    record.rotationAxis[1] = 1.0f;
    record.rotationAxis[2] = 0.0f;
    record.flags &= ~uint32_t(ParticleRecord::kRotation3D);
    EmitOverrides turned;
    ApplySubEmitterInheritance(turned, kSubEmitterInheritRotation, record, *parent.ps, 0.0f);
    EXPECT_EQ(turned.rotationOffset[0], 0.0f);
    EXPECT_EQ(turned.rotationOffset[1], 0.0f);
    EXPECT_EQ(turned.rotationOffset[2], 0.5f);
    EXPECT_EQ(turned.axisOfRotation[1], 1.0f);
    record.flags |= ParticleRecord::kRotation3D;
    ApplySubEmitterInheritance(turned, kSubEmitterInheritRotation, record, *parent.ps, 0.0f);
    EXPECT_EQ(turned.rotationOffset[0], 3.0f);
    EXPECT_EQ(turned.rotationOffset[1], 4.0f);
}
