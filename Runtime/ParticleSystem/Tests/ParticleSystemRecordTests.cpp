#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ObjectTransfers.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/ParticleSystem/ForceFieldParameters.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticlesModule.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestBytes.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
class ParticleObjectsEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
};
testing::Environment* const gParticleObjectsEnvironment = testing::AddGlobalTestEnvironment(new ParticleObjectsEnvironment);

// The main state read or written alone, under the record's name and a chosen version.
template <int Version>
struct StateRecord
{
    ParticleSystemReadOnlyState state{kMemParticles};
    static const char* GetTypeString() { return "ParticleSystem"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(Version);
        state.Transfer(transfer);
    }
};

// The inline main state, laid out by hand in stored order.
struct StateBytes
{
    float length = 5, speed = 1;
    int32_t stopAction = 0, culling = 0, ring = 0;
    float loopStart = 0, loopEnd = 1;
    uint8_t looping = 1, prewarm = 0, playOnAwake = 1, unscaled = 0, autoSeed = 1, rigidbody = 1;
    float delay = 0, minDelay = 0;
    int32_t space = 0, scaling = 1, seed = 0;

    ParticleBytes Lay() const
    {
        ParticleBytes b;
        b.Floats({length, speed});
        b.U32(uint32_t(stopAction)).U32(uint32_t(culling)).U32(uint32_t(ring));
        b.Floats({loopStart, loopEnd});
        b.U8(looping).U8(prewarm).U8(playOnAwake).U8(unscaled).U8(autoSeed).U8(rigidbody).Align();
        b.Curve(0, delay, minDelay);
        b.U32(uint32_t(space)).U32(0).U32(0).U32(0); // the custom transform: file ID, then a 64-bit path ID
        b.U32(uint32_t(scaling)).U32(uint32_t(seed));
        return b;
    }
};

ParticleSystem* NewSystem() { return CreateObjectFromCode<ParticleSystem>(kInitAfterLoadInstantiate, kMemParticles); }
} // namespace

TEST(ParticleSystemState, ANewStateHasTheDocumentedDefaultsAndWritesTheHandLaidBytes)
{
    StateRecord<6> record;
    const ParticleSystemReadOnlyState& s = record.state;
    EXPECT_EQ(s.lengthInSec, 5.0f);
    EXPECT_EQ(s.simulationSpeed, 1.0f);
    EXPECT_TRUE(s.looping && s.playOnAwake && s.autoRandomSeed && s.useRigidbodyForVelocity);
    EXPECT_EQ(s.moveWithTransform, 0);
    EXPECT_EQ(s.scalingMode, 1);
    EXPECT_EQ(s.cullingMode, 0);
    EXPECT_EQ(s.ringBufferLoopRange.y, 1.0f);
    EXPECT_EQ(s.startDelay.scalar, 0.0f);

    const ParticleBytes expected = StateBytes().Lay();
    const dynamic_array<uint8_t> written = WriteDirectBytes(record);
    ASSERT_EQ(written.size(), expected.data.size());
    EXPECT_EQ(std::memcmp(written.data(), expected.data.data(), written.size()), 0);
}

TEST(ParticleSystemState, StoredValuesOutsideTheirRangesAreClampedOnRead)
{
    StateBytes bad;
    bad.length = 0;
    bad.speed = 500;
    bad.stopAction = 7;
    bad.culling = -2;
    bad.ring = 5;
    bad.loopStart = -0.5f;
    bad.loopEnd = 1.5f;
    bad.delay = -1;
    bad.minDelay = -3;
    bad.space = 3;
    bad.scaling = -1;
    const ParticleBytes bytes = bad.Lay();
    StateRecord<6> record;
    EXPECT_EQ(ReadDirectBytes(record, bytes.data.data(), bytes.data.size()), bytes.data.size());
    const ParticleSystemReadOnlyState& s = record.state;
    EXPECT_EQ(s.lengthInSec, 0.05f);
    EXPECT_EQ(s.simulationSpeed, 100.0f);
    EXPECT_EQ(s.stopAction, 3);
    EXPECT_EQ(s.cullingMode, 0);
    EXPECT_EQ(s.ringBufferMode, 2);
    EXPECT_EQ(s.ringBufferLoopRange.x, 0.0f);
    EXPECT_EQ(s.ringBufferLoopRange.y, 1.0f);
    EXPECT_EQ(s.startDelay.scalar, 0.0f);
    EXPECT_EQ(s.startDelay.minScalar, 0.0f);
    EXPECT_EQ(s.moveWithTransform, 2);
    EXPECT_EQ(s.scalingMode, 0);

    StateBytes big;
    big.length = 1e9f;
    big.speed = -1;
    const ParticleBytes more = big.Lay();
    ReadDirectBytes(record, more.data.data(), more.data.size());
    EXPECT_EQ(record.state.lengthInSec, 100000.0f);
    EXPECT_EQ(record.state.simulationSpeed, 0.0f);
}

TEST(ParticleSystemState, AnAutomaticSeedIsWrittenAsZeroAndNeverReadOverTheSeedInMemory)
{
    StateRecord<6> record;
    record.state.randomSeed = 1234;
    const dynamic_array<uint8_t> written = WriteDirectBytes(record);
    int32_t storedSeed;
    std::memcpy(&storedSeed, written.data() + written.size() - 4, 4);
    EXPECT_EQ(storedSeed, 0);

    StateBytes stored;
    stored.seed = 99;
    const ParticleBytes bytes = stored.Lay();
    ReadDirectBytes(record, bytes.data.data(), bytes.data.size());
    EXPECT_EQ(record.state.randomSeed, 1234);
    stored.autoSeed = 0;
    const ParticleBytes manual = stored.Lay();
    ReadDirectBytes(record, manual.data.data(), manual.data.size());
    EXPECT_EQ(record.state.randomSeed, 99);
}

namespace
{
// Old layouts, as such data was stored.
struct VersionThreeState
{
    int32_t randomSeed = 0;
    static const char* GetTypeString() { return "ParticleSystem"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(randomSeed, "randomSeed");
    }
};
struct VersionFourState
{
    bool moveWithTransform = true;
    static const char* GetTypeString() { return "ParticleSystem"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(moveWithTransform, "moveWithTransform");
    }
};
struct VersionOneState
{
    float startDelay = 2.5f;
    float speed = 3.0f;
    static const char* GetTypeString() { return "ParticleSystem"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(startDelay, "startDelay");
        transfer.Transfer(speed, "speed");
    }
};

template <class Legacy, class Target>
void ReadLegacy(Legacy& legacy, Target& target)
{
    TypeTree tree(kMemTempAlloc);
    BuildTypeTree(legacy, tree);
    const dynamic_array<uint8_t> bytes = WriteDirectBytes(legacy);
    ReadConverting(target, tree, bytes.data(), bytes.size());
}
} // namespace

TEST(ParticleSystemState, OlderRecordsAreUpgraded)
{
    for (int32_t seed : {0, 42})
    {
        VersionThreeState legacy;
        legacy.randomSeed = seed;
        StateRecord<6> record;
        record.state.autoRandomSeed = seed != 0;
        ReadLegacy(legacy, record);
        EXPECT_EQ(record.state.randomSeed, seed);
        EXPECT_EQ(record.state.autoRandomSeed, seed == 0);
    }
    for (bool local : {true, false})
    {
        VersionFourState legacy;
        legacy.moveWithTransform = local;
        StateRecord<6> record;
        record.state.moveWithTransform = 2;
        ReadLegacy(legacy, record);
        EXPECT_EQ(record.state.moveWithTransform, local ? 0 : 1);
    }
    {
        // Version 3 without a stored seed: seed 0, drawn automatically.
        VersionFourState noSeed;
        TypeTree tree(kMemTempAlloc);
        BuildTypeTree(noSeed, tree);
        tree.GetNode(0).m_Version = 3;
        const dynamic_array<uint8_t> bytes = WriteDirectBytes(noSeed);
        StateRecord<6> record;
        record.state.randomSeed = 77;
        record.state.autoRandomSeed = false;
        ReadConverting(record, tree, bytes.data(), bytes.size());
        EXPECT_EQ(record.state.randomSeed, 0);
        EXPECT_TRUE(record.state.autoRandomSeed);
    }
    VersionOneState legacy;
    StateRecord<6> record;
    ReadLegacy(legacy, record);
    EXPECT_EQ(record.state.startDelay.GetMode(), kMinMaxCurveScalar);
    EXPECT_EQ(record.state.startDelay.scalar, 2.5f);
    EXPECT_EQ(record.state.scalingMode, 2);
}

TEST(ParticleSystemState, TheTypeTreeMarksTheLoopRangeAndTheThreeAlignmentPoints)
{
    StateRecord<6> record;
    TypeTree tree(kMemTempAlloc);
    BuildTypeTree(record, tree);
    const auto flagsOf = [&](const char* name) {
        for (size_t i = 0; i < tree.GetNodeCount(); ++i)
            if (std::strcmp(TypeTreeIterator(&tree, i).Name(), name) == 0)
                return tree.GetNode(i).m_MetaFlag;
        ADD_FAILURE() << name;
        return 0u;
    };
    EXPECT_NE(flagsOf("ringBufferLoopRange") & 0x200000u, 0u);
    for (const char* name : {"useRigidbodyForVelocity", "startDelay", "moveWithTransform"})
        EXPECT_NE(flagsOf(name) & kMetaFlagAlignBytes, 0u) << name;
    EXPECT_EQ(flagsOf("autoRandomSeed") & kMetaFlagAlignBytes, 0u);
}

TEST(ParticleSystemState, ConsistencyDropsPrewarmWithoutLoopingAndADelayWithPrewarm)
{
    ParticleSystemReadOnlyState s(kMemParticles);
    s.looping = false;
    s.prewarm = true;
    s.CheckConsistency();
    EXPECT_FALSE(s.prewarm);
    s.looping = s.prewarm = true;
    s.startDelay.Reset(kMinMaxCurveTwoScalars, 3.0f);
    s.CheckConsistency();
    EXPECT_EQ(s.startDelay.GetMode(), kMinMaxCurveScalar);
    EXPECT_EQ(s.startDelay.scalar, 0.0f);
}

// ---- modules and the record ----

TEST(ParticleSystemModules, ANewSystemHasTheMainShapeAndEmissionModulesOn)
{
    ParticleSystemModuleSet set(kMemParticles);
    int on = 0;
    set.ForEachInSerializedOrder([&](ParticleSystemModule& module, const char*) { on += module.enabled ? 1 : 0; });
    EXPECT_EQ(on, 3);
    EXPECT_TRUE(set.initial.enabled && set.shape.enabled && set.emission.enabled);
    EXPECT_EQ(set.clampVelocity.magnitude.scalar, 1.0f);
    EXPECT_EQ(set.clampVelocity.x.scalar, 1.0f);
    EXPECT_EQ(set.initial.maxNumParticles, 1000);
    EXPECT_EQ(set.initial.startLifetime.scalar, 5.0f);
    EXPECT_EQ(set.shape.type, kShapeCone);
    EXPECT_EQ(set.emission.data.rateOverTime.scalar, 10.0f);
    EXPECT_EQ(set.emission.data.divurs[7].countCurve.scalar, 30.0f);
    EXPECT_EQ(set.size.curve.GetMode(), kMinMaxCurveCurve);
    EXPECT_EQ(set.color.gradient.GetMode(), kMinMaxGradientGradient);
    EXPECT_EQ(set.uv.frameOverTime.scalar, 0.9999f);
    EXPECT_EQ(set.rotation.curve.scalar, 0.7853982f);
    EXPECT_EQ(set.noise.remap.GetMode(), kMinMaxCurveCurve);
    EXPECT_EQ(set.lights.maxLights, 20);
    EXPECT_EQ(set.collision.maxKillSpeed, 10000.0f);
    EXPECT_EQ(set.force.random.words[12], 1900727103u);
}

TEST(ParticleSystemModules, AResetLeavesNoReferenceOrListEntryBehind)
{
    ParticleSystemModuleSet set(kMemParticles);
    set.collision.planes[2] = PPtr<Transform>(101);
    set.trigger.collisionShapes[5] = PPtr<Vexal::Component>(102);
    set.lights.light.instanceID = 103;
    set.sub.subEmitters.push_back(SubEmitterData{PPtr<ParticleSystem>(104), kSubEmitterDeath});
    set.externalForces.influenceList.push_back(PPtr<ParticleSystemForceField>(105));
    set.ResetToDefaults();
    EXPECT_EQ(set.collision.planes[2].GetInstanceID(), 0);
    EXPECT_EQ(set.trigger.collisionShapes[5].GetInstanceID(), 0);
    EXPECT_EQ(set.lights.light.instanceID, 0);
    EXPECT_TRUE(set.sub.subEmitters.empty());
    EXPECT_TRUE(set.externalForces.influenceList.empty());
}

TEST(ParticleSystemRecord, ModulesAreStoredInSerializedOrderWithTheTrailAfterTheLights)
{
    ParticleSystem* system = NewSystem();
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(*system, tree, 0);
    std::vector<std::string> modules;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        if (it.GetNode()->m_Level == 1 && std::string(it.Name()).ends_with("Module"))
        {
            EXPECT_STREQ(it.Name(), it.Type());
            modules.push_back(it.Name());
        }
    }
    const std::vector<std::string> expected = {"InitialModule", "ShapeModule", "EmissionModule", "SizeModule", "RotationModule", "ColorModule",
                                               "UVModule", "VelocityModule", "InheritVelocityModule", "ForceModule", "ExternalForcesModule",
                                               "ClampVelocityModule", "NoiseModule", "SizeBySpeedModule", "RotationBySpeedModule", "ColorBySpeedModule",
                                               "CollisionModule", "TriggerModule", "SubModule", "LightsModule", "TrailModule", "CustomDataModule"};
    EXPECT_EQ(modules, expected);
    EXPECT_EQ(TypeTreeIterator(&tree, 0).GetNode()->m_Version, 6);
    DeleteObjectInternal(system);
}

TEST(ParticleSystemRecord, AWrittenSystemReadsBackAndTheMainModuleStaysOn)
{
    ParticleSystem* system = NewSystem();
    system->GetState().lengthInSec = 7.0f;
    system->GetModules().initial.enabled = false;
    system->GetModules().size.enabled = true;
    system->GetModules().shape.angle = 120.0f;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        DirectBinaryWrite writer(0);
        writer.GetCursor().InitWrite(bytes);
        RunObjectTransfer(*system, writer);
        writer.GetCursor().CompleteWriting();
    }
    // Writing repairs the object too.
    EXPECT_EQ(system->GetModules().shape.angle, 90.0f);
    EXPECT_TRUE(system->GetModules().initial.enabled);

    ParticleSystem* read = NewSystem();
    DirectBinaryRead reader;
    reader.GetCursor().Init(bytes.data(), bytes.size());
    RunObjectTransfer(*read, reader);
    EXPECT_EQ(reader.GetCursor().GetPosition(), bytes.size());
    EXPECT_EQ(read->GetState().lengthInSec, 7.0f);
    EXPECT_TRUE(read->GetModules().size.enabled);
    EXPECT_TRUE(read->GetModules().initial.enabled);
    EXPECT_TRUE(read->GetRuntimeState().externalEmission);
    DeleteObjectInternal(read);
    DeleteObjectInternal(system);
}

namespace
{
// A version-1 record: the old main module with its inherit velocity and a culling mode.
struct LegacyInitialModule
{
    bool enabled = true;
    float inheritVelocity = 0.5f;
    float gravityModifier = 0.25f;
    static const char* GetTypeString() { return "InitialModule"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(inheritVelocity, "inheritVelocity");
        transfer.Transfer(gravityModifier, "gravityModifier");
    }
};
struct LegacyRecord
{
    int version = 6;
    int32_t cullingMode = 2;
    LegacyInitialModule initial;
    static const char* GetTypeString() { return "ParticleSystem"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(cullingMode, "cullingMode");
        transfer.Transfer(initial, "InitialModule");
    }
};
struct SystemHolder
{
    ParticleSystem* system;
    static const char* GetTypeString() { return "ParticleSystem"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer) { RunObjectTransfer(*system, transfer); }
};

void ReadLegacyRecord(LegacyRecord& legacy, ParticleSystem& system)
{
    TypeTree tree(kMemTempAlloc);
    BuildTypeTree(legacy, tree);
    const dynamic_array<uint8_t> bytes = WriteDirectBytes(legacy);
    ConvertingBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).Init(bytes.data(), bytes.size());
    RunObjectTransfer(system, reader);
}
} // namespace

TEST(ParticleSystemRecord, VersionOneInheritVelocityEnablesTheInheritVelocityModule)
{
    for (float inherit : {0.5f, 0.0f})
    {
        LegacyRecord legacy;
        legacy.version = 1;
        legacy.initial.inheritVelocity = inherit;
        ParticleSystem* system = NewSystem();
        ReadLegacyRecord(legacy, *system);
        const InheritVelocityModule& m = system->GetModules().inheritVelocity;
        EXPECT_EQ(m.enabled, inherit > 0.0f);
        EXPECT_EQ(m.m_Curve.scalar, inherit);
        // The old float gravity becomes a constant curve.
        EXPECT_EQ(system->GetModules().initial.gravityModifier.GetMode(), kMinMaxCurveScalar);
        EXPECT_EQ(system->GetModules().initial.gravityModifier.scalar, 0.25f);
        DeleteObjectInternal(system);
    }
}

TEST(ParticleSystemRecord, VersionFiveCullingFollowsTheProceduralTestAndSixKeepsIt)
{
    const struct
    {
        int version;
        bool procedural;
        int32_t culling;
    } rows[] = {{5, true, 1}, {5, false, 3}, {6, true, 2}, {6, false, 2}};
    for (const auto& row : rows)
    {
        LegacyRecord legacy;
        legacy.version = row.version;
        ParticleSystem* system = NewSystem();
        // A collision module rules out procedural simulation.
        system->GetModules().collision.enabled = !row.procedural;
        ReadLegacyRecord(legacy, *system);
        EXPECT_EQ(system->GetRuntimeState().isProcedural, row.procedural) << row.version;
        EXPECT_EQ(system->GetState().cullingMode, row.culling) << row.version << " " << row.procedural;
        DeleteObjectInternal(system);
    }
}

TEST(ParticleSystemRecord, AReadThatTurnsCullingOffTakesTheSystemOutOfItsCulledState)
{
    for (int32_t culling : {2, 3})
    {
        LegacyRecord legacy;
        legacy.cullingMode = culling;
        ParticleSystem* system = NewSystem();
        system->GetRuntimeState().culled = true;
        ReadLegacyRecord(legacy, *system);
        EXPECT_EQ(system->GetRuntimeState().culled, culling != 3) << culling;
        DeleteObjectInternal(system);
    }
}

TEST(ParticleSystemRecord, TheOldSpeedNameReadsIntoTheSimulationSpeed)
{
    VersionOneState legacy;
    ParticleSystem* system = NewSystem();
    TypeTree tree(kMemTempAlloc);
    BuildTypeTree(legacy, tree);
    const dynamic_array<uint8_t> bytes = WriteDirectBytes(legacy);
    ConvertingBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).Init(bytes.data(), bytes.size());
    RunObjectTransfer(*system, reader);
    EXPECT_EQ(system->GetState().simulationSpeed, 3.0f);
    DeleteObjectInternal(system);
}

// ---- the main module ----

namespace
{
class FakePhysics : public IPhysics
{
public:
    Vector3f GetGravity() const override { return Vector3f(0, -2, 1); }
};
} // namespace

TEST(InitialModule, GravityIsZeroWithoutAScalarAndWarnsOnceWithoutPhysics)
{
    ResetGravityWarningForTests();
    ParticleSystemReadOnlyState state(kMemParticles);
    InitialModule a(kMemParticles), b(kMemParticles);
    ScopedLogCapture log;
    a.gravityModifier.Reset(kMinMaxCurveTwoScalars, 0.0f);
    a.gravityModifier.minScalar = 2.0f;
    EXPECT_EQ(a.GetGravity(state).y, 0.0f);
    EXPECT_TRUE(log.lines.empty());

    a.gravityModifier.Reset(kMinMaxCurveScalar, 0.5f);
    b.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
    EXPECT_EQ(a.GetGravity(state).y, -9.81f);
    EXPECT_EQ(b.GetGravity(state).y, -9.81f);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.Count("the Physics Module is stripped, so using a default value  of 9.81m/sec/sec"), 1);

    FakePhysics physics;
    ScopedSlotInstall<IPhysics> install(gIPhysics, &physics);
    EXPECT_EQ(a.GetGravity(state).z, 1.0f);
}

// Start values of one group: the emitter's position and unit z axis, the overrides' time,
// scales, tint and axis, and a lifetime of 0 held at 0.00001.
TEST(InitialModule, NewParticlesTakeTheEmitterAndTheEmitOverrides)
{
    InitialModule m(kMemParticles);
    m.ResetRandomState(5);
    m.startLifetime.Reset(kMinMaxCurveScalar, 0.0f);
    m.startSize.Reset(kMinMaxCurveCurve, 4.0f);
    SetRampCurve(m.startSize.EditMaxCurve().curve); // 4 t
    m.startSize.Rebuild();
    m.size3D = false;
    m.startColor.Reset(kMinMaxGradientColor);
    m.startColor.maxColor = ColorRGBAf(1, 1, 1, 1);
    EmitOverrides o;
    o.normalizedTime = 0.25f;
    o.sizeScale[0] = 2.0f, o.sizeScale[1] = 3.0f, o.sizeScale[2] = 0.5f;
    o.colorTint = 0xFF0080FFu; // red 255, green 128, blue 0, alpha 255
    o.axisOfRotation[0] = 1.0f, o.axisOfRotation[1] = 0.0f, o.axisOfRotation[2] = 0.0f;
    m.SetEmitOverrides(o);

    ParticleBuffer p(kMemParticles);
    p.Reserve(32);
    p.Resize(4);
    p.EnableSize3D();
    p.EnableCurrentSize();
    p.EnableRotationAxis();
    Matrix4x4f emitter = Matrix4x4f::identity;
    emitter.Get(2, 2) = 2.0f; // a z axis of length 2
    emitter.Get(0, 3) = 1.0f, emitter.Get(1, 3) = 2.0f, emitter.Get(2, 3) = 3.0f;
    const float times[4] = {0.75f, 0.75f, 0.75f, 0.75f};
    m.InitParticles(p, emitter, 0, times);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Vector3f(p.position[0][i], p.position[1][i], p.position[2][i]), Vector3f(1, 2, 3));
        EXPECT_EQ(Vector3f(p.velocity[0][i], p.velocity[1][i], p.velocity[2][i]), Vector3f(0, 0, 1));
        EXPECT_EQ(p.invStartLifetime[i], 1.0f / 0.00001f);
        // 4 x 0.25 = 1 at the overrides' time; y and z scale x's size without a draw of their own.
        EXPECT_FLOAT_EQ(p.size[0][i], 2.0f);
        EXPECT_FLOAT_EQ(p.size[1][i], 6.0f);
        EXPECT_FLOAT_EQ(p.size[2][i], 1.0f);
        EXPECT_FLOAT_EQ(p.currentSize[1][i], 6.0f);
        // White times the tint, a x b / 255 rounded per channel.
        EXPECT_EQ(p.color[i], 0xFF0080FFu);
        EXPECT_EQ(Vector3f(p.rotationAxis[0][i], p.rotationAxis[1][i], p.rotationAxis[2][i]), Vector3f(1, 0, 0));
    }
}

TEST(InitialModule, ANewModuleWritesTheHandLaidBytes)
{
    InitialModule m(kMemParticles);
    m.maxNumParticles = 250;
    m.rotation3D = true;
    m.gravityModifier.Reset(kMinMaxCurveScalar, 0.5f);
    m.startSpeed.Reset(kMinMaxCurveScalar, 6.0f);
    m.startSizeY.Reset(kMinMaxCurveScalar, 2.0f);
    m.startSizeZ.Reset(kMinMaxCurveScalar, 3.0f);
    m.startRotationX.Reset(kMinMaxCurveScalar, 0.25f);
    m.startRotationY.Reset(kMinMaxCurveScalar, 0.5f);
    m.startRotation.Reset(kMinMaxCurveScalar, 0.75f);
    ParticleBytes b;
    b.U8(1).Align();
    b.Curve(0, 5, 5).Curve(0, 6, 6).WhiteGradient();
    b.Curve(0, 1, 1).Curve(0, 2, 2).Curve(0, 3, 3);                       // sizes x, y, z
    b.Curve(0, 0.25f, 0.25f).Curve(0, 0.5f, 0.5f).Curve(0, 0.75f, 0.75f); // rotations x, y, z
    b.F32(0).U32(250).U8(0).U8(1).Align();
    b.Curve(0, 0.5f, 0.5f);
    const dynamic_array<uint8_t> written = WriteDirectBytes(m);
    ASSERT_EQ(written.size(), b.data.size());
    EXPECT_EQ(std::memcmp(written.data(), b.data.data(), written.size()), 0);
    InitialModule read(kMemParticles);
    EXPECT_EQ(ReadDirectBytes(read, b.data.data(), b.data.size()), b.data.size());
    EXPECT_EQ(read.maxNumParticles, 250);
    EXPECT_TRUE(read.rotation3D);
    EXPECT_FALSE(read.size3D);
    EXPECT_EQ(read.gravityModifier.scalar, 0.5f);
}

TEST(InitialModule, StoredValuesAreRepairedOnRead)
{
    InitialModule m(kMemParticles);
    m.startLifetime.Reset(kMinMaxCurveScalar, 0.0f);
    m.maxNumParticles = -5;
    m.randomizeRotationDirection = 1.5f;
    m.startSize.Reset(kMinMaxCurveScalar, -2.0f);
    m.startRotation.Reset(kMinMaxCurveScalar, 5000.0f);
    m.enabled = false;
    // The writer writes true, then repairs the object.
    const dynamic_array<uint8_t> bytes = WriteDirectBytes(m);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_TRUE(m.enabled);
    EXPECT_EQ(m.startLifetime.scalar, 0.0001f);
    EXPECT_EQ(m.maxNumParticles, 0);
    EXPECT_EQ(m.randomizeRotationDirection, 1.0f);
    EXPECT_EQ(m.startSize.scalar, 0.0f);
    EXPECT_EQ(m.startRotation.scalar, 1745.3292f);

    // Every curve's two ends, by its range.
    const struct
    {
        const char* name;
        MinMaxCurve InitialModule::*curve;
        float low, high; // stored
        float lowAfter, highAfter;
    } rows[] = {
        {"startLifetime", &InitialModule::startLifetime, 0.0f, -1.0f, 0.0001f, 0.0001f},
        {"startSpeed", &InitialModule::startSpeed, -2e5f, 3e5f, -100000.0f, 100000.0f},
        {"startSizeY", &InitialModule::startSizeY, -1.0f, 2e5f, 0.0f, 100000.0f},
        {"startSizeZ", &InitialModule::startSizeZ, -3.0f, 5e5f, 0.0f, 100000.0f},
        {"startRotationX", &InitialModule::startRotationX, -5000.0f, 5000.0f, -1745.3292f, 1745.3292f},
        {"startRotationY", &InitialModule::startRotationY, -5000.0f, 5000.0f, -1745.3292f, 1745.3292f},
        {"gravityModifier", &InitialModule::gravityModifier, -2e5f, 2e5f, -100000.0f, 100000.0f},
    };
    for (const auto& row : rows)
    {
        InitialModule stored(kMemParticles);
        MinMaxCurve& curve = stored.*row.curve;
        curve.Reset(kMinMaxCurveTwoScalars, row.high);
        curve.minScalar = row.low;
        WriteDirectBytes(stored);
        EXPECT_EQ(curve.minScalar, row.lowAfter) << row.name;
        EXPECT_EQ(curve.scalar, row.highAfter) << row.name;
    }
}

// ---- the shape module ----

namespace
{
struct LegacyShape
{
    int version;
    int32_t type;
    float meshScale = 2.5f;
    float radius = 0.0f;
    float arc = 400.0f;
    bool randomDirection = true;
    bool withRandomDirection = true;
    static const char* GetTypeString() { return "ShapeModule"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(type, "type");
        transfer.Transfer(meshScale, "m_MeshScale");
        transfer.Transfer(radius, "radius");
        transfer.Transfer(arc, "arc");
        if (withRandomDirection)
            transfer.Transfer(randomDirection, "randomDirection");
    }
};
// Version 5: the arc already a parameter.
struct VersionFiveShape
{
    ShapeModule* shape;
    static const char* GetTypeString() { return "ShapeModule"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(shape->type, "type");
        transfer.Transfer(shape->arc, "arc");
    }
};
} // namespace

TEST(ShapeModule, OlderShapesAreUpgradedInOrder)
{
    {
        LegacyShape legacy{4, kShapeConeVolumeShell};
        ShapeModule m(kMemParticles);
        ReadLegacy(legacy, m);
        EXPECT_EQ(m.type, kShapeConeVolume);
        EXPECT_EQ(m.radiusThickness, 0.0f);
        LegacyShape mesh{4, kShapeMesh};
        ReadLegacy(mesh, m);
        EXPECT_EQ(m.m_Scale.y, 2.5f);
    }
    {
        LegacyShape legacy{3, kShapeCone};
        ShapeModule m(kMemParticles);
        ReadLegacy(legacy, m);
        EXPECT_EQ(m.radius.value, 0.0001f);
        EXPECT_EQ(m.arc.value, 360.0f);
        EXPECT_EQ(m.arc.mode, kMultiModeRandom);
    }
    {
        // Version 5 hemispheres always cover the full arc; the parameter is read as stored.
        ShapeModule stored(kMemParticles);
        stored.type = kShapeHemisphere;
        stored.arc.value = 90.0f;
        VersionFiveShape five{&stored};
        ShapeModule m(kMemParticles);
        ReadLegacy(five, m);
        EXPECT_EQ(m.type, kShapeHemisphere);
        EXPECT_EQ(m.arc.value, 360.0f);
    }
    for (bool present : {true, false})
    {
        LegacyShape legacy{2, kShapeBox};
        legacy.withRandomDirection = present;
        ShapeModule m(kMemParticles);
        m.randomDirectionAmount = 0.5f;
        ReadLegacy(legacy, m);
        EXPECT_EQ(m.randomDirectionAmount, present ? 1.0f : 0.0f);
    }
}

TEST(ShapeModule, FieldsAreClampedAsTheyAreTransferred)
{
    const struct
    {
        int32_t type, uv, clip;
        float length;
        int32_t expectType, expectUV, expectClip;
    } rows[] = {{25, 12, -5, -2.0f, 20, 7, 0}, {-1, 0, 3, -0.0f, 0, 0, 3}};
    for (const auto& row : rows)
    {
        ShapeModule m(kMemParticles);
        m.type = row.type;
        m.m_TextureUVChannel = row.uv;
        m.m_TextureClipChannel = row.clip;
        m.length = row.length;
        WriteDirectBytes(m);
        EXPECT_EQ(m.type, row.expectType);
        EXPECT_EQ(m.m_TextureUVChannel, row.expectUV);
        EXPECT_EQ(m.m_TextureClipChannel, row.expectClip);
        EXPECT_EQ(m.length, 0.0f);
        EXPECT_FALSE(std::signbit(m.length));
    }
    ShapeModule m(kMemParticles);
    TypeTree tree(kMemTempAlloc);
    BuildTypeTree(m, tree);
    bool spawnHasValue = false;
    for (size_t i = 0; i + 1 < tree.GetNodeCount(); ++i)
        if (std::string(TypeTreeIterator(&tree, i).Name()) == "m_MeshSpawn")
            spawnHasValue = std::string(TypeTreeIterator(&tree, i + 1).Name()) == "value";
    EXPECT_FALSE(spawnHasValue);
}

TEST(ShapeModule, PhasesAdvanceByTheSpeedsUpperEnd)
{
    ShapeModule m(kMemParticles);
    m.arc.speed.Reset(kMinMaxCurveTwoScalars, 2.0f);
    m.arc.speed.minScalar = 0.5f;
    m.radius.speed.Reset(kMinMaxCurveScalar, -1.0f);
    m.UpdatePhases(0.3f, 0.5f);
    EXPECT_EQ(m.arc.phase, 1.0f);
    EXPECT_EQ(m.radius.phase, -0.5f);
    m.UpdatePhases(0.3f, 0.0f);
    EXPECT_EQ(m.arc.previousPhase, 1.0f);
    EXPECT_EQ(m.arc.phase, 1.0f);

    // Generator 1 starts as if seeded with seed + 367.
    ParticleSystemReadOnlyState state(kMemParticles);
    state.randomSeed = 1000;
    m.ResetSeed(state);
    EXPECT_EQ(m.random.words[1], 1367u);
    EXPECT_EQ(m.random.words[4 + 1], 1367u * 1812433253u + 1u);
    EXPECT_EQ(m.arc.phase, 0.0f);
}

namespace
{
// The shape module's stored form, laid by hand in transfer order; the values stand for the
// fields they are in, out of range where a reader has to bring them back.
struct ShapeBytes
{
    int32_t type = 5;
    float angle = 30, length = 5;
    float box[3] = {0.25f, 0.5f, 0.75f};
    float radiusThickness = 1, donutRadius = 0.2f;
    float position[3] = {1, 2, 3};
    int32_t placement = 2, materialIndex = 0;
    float normalOffset = 0.5f;
    int32_t spawnMode = 1;
    float spawnSpread = 0.25f;
    int32_t clipChannel = 3;
    float clipThreshold = 0;
    int32_t uvChannel = 0;
    float randomDirection = 0, sphericalDirection = 0, randomPosition = 0;
    float radius = 1;
    int32_t radiusMode = 0;
    float arc = 360, arcSpread = 0;

    ParticleBytes Lay() const
    {
        ParticleBytes b;
        b.U8(1).Align();
        b.U32(uint32_t(type));
        b.Floats({angle, length, box[0], box[1], box[2], radiusThickness, donutRadius, position[0], position[1], position[2], 0, 0, 0, 1, 1, 1});
        b.U32(uint32_t(placement)).U32(uint32_t(materialIndex)).F32(normalOffset);
        b.U32(uint32_t(spawnMode)).F32(spawnSpread); // no "value" in the mesh spawn parameter
        b.Curve(0, 1, 1);
        for (int reference = 0; reference < 5; ++reference)
            b.U32(0).U32(0).U32(0);  // file ID, then a 64-bit path ID
        b.U8(0).U8(1).U8(0).Align(); // material index off, mesh colours on, align to direction off
        b.U32(0).U32(0).U32(0);      // the texture
        b.U32(uint32_t(clipChannel)).F32(clipThreshold).U32(uint32_t(uvChannel));
        b.U8(1).U8(1).U8(0).Align();
        b.Floats({randomDirection, sphericalDirection, randomPosition, radius});
        b.U32(uint32_t(radiusMode)).F32(0);
        b.Curve(0, 1, 1);
        b.Floats({arc});
        b.U32(0).F32(arcSpread);
        b.Curve(0, 1, 1);
        return b;
    }
};

// A stored shape of a chosen version: the type, an arc parameter and the box sizes of old.
template <int Version>
struct StoredShape
{
    int32_t type = kShapeBox;
    MultiModeParameter arc{kMemParticles, true};
    float boxX = 2, boxY = 3, boxZ = 4;
    static const char* GetTypeString() { return "ShapeModule"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(Version);
        transfer.Transfer(type, "type");
        transfer.Transfer(boxX, "boxX");
        transfer.Transfer(boxY, "boxY");
        transfer.Transfer(boxZ, "boxZ");
        transfer.Transfer(arc, "arc");
    }
};
} // namespace

TEST(ShapeModule, ANewModuleWritesTheHandLaidBytesAndReadsThemBack)
{
    ShapeModule m(kMemParticles);
    m.type = kShapeBox;
    m.angle = 30.0f;
    m.boxThickness = Vector3f(0.25f, 0.5f, 0.75f);
    m.m_Position = Vector3f(1, 2, 3);
    m.placementMode = kPlacementTriangle;
    m.m_MeshNormalOffset = 0.5f;
    m.m_MeshSpawn.mode = kMultiModeLoop;
    m.m_MeshSpawn.spread = 0.25f;
    const ParticleBytes expected = ShapeBytes().Lay();
    const dynamic_array<uint8_t> written = WriteDirectBytes(m);
    ASSERT_EQ(written.size(), expected.data.size());
    EXPECT_EQ(std::memcmp(written.data(), expected.data.data(), written.size()), 0);

    ShapeModule read(kMemParticles);
    EXPECT_EQ(ReadDirectBytes(read, expected.data.data(), expected.data.size()), expected.data.size());
    EXPECT_EQ(read.type, kShapeBox);
    EXPECT_EQ(read.boxThickness.z, 0.75f);
    EXPECT_EQ(read.m_Position.y, 2.0f);
    EXPECT_EQ(read.m_MeshNormalOffset, 0.5f);
    EXPECT_EQ(read.m_MeshSpawn.mode, kMultiModeLoop);
    EXPECT_EQ(read.m_MeshSpawn.spread, 0.25f);
    EXPECT_EQ(read.arc.value, 360.0f);
}

TEST(ShapeModule, EveryRangeIsEnforcedOnReadAndAfterAWrite)
{
    ShapeBytes bad;
    bad.angle = 120;
    bad.box[0] = -1;
    bad.box[1] = 2;
    bad.radiusThickness = 1.5f;
    bad.donutRadius = 0;
    bad.placement = 5;
    bad.materialIndex = -3;
    bad.spawnMode = 7;
    bad.spawnSpread = 2;
    bad.clipThreshold = 1.5f;
    bad.randomDirection = -1;
    bad.sphericalDirection = 3;
    bad.randomPosition = -0.5f;
    bad.radius = 0;
    bad.radiusMode = -1;
    bad.arc = 400;
    bad.arcSpread = -0.5f;
    const auto expectRepaired = [](const ShapeModule& m) {
        EXPECT_EQ(m.angle, 90.0f);
        EXPECT_EQ(m.boxThickness.x, 0.0f);
        EXPECT_EQ(m.boxThickness.y, 1.0f);
        EXPECT_EQ(m.boxThickness.z, 0.75f);
        EXPECT_EQ(m.radiusThickness, 1.0f);
        EXPECT_EQ(m.donutRadius, 0.0001f);
        EXPECT_EQ(m.placementMode, kPlacementTriangle);
        EXPECT_EQ(m.m_MeshMaterialIndex, 0);
        EXPECT_EQ(m.m_MeshSpawn.mode, kMultiModeDivurSpread);
        EXPECT_EQ(m.m_MeshSpawn.spread, 1.0f);
        EXPECT_EQ(m.m_TextureClipThreshold, 1.0f);
        EXPECT_EQ(m.randomDirectionAmount, 0.0f);
        EXPECT_EQ(m.sphericalDirectionAmount, 1.0f);
        EXPECT_EQ(m.randomPositionAmount, 0.0f);
        EXPECT_EQ(m.radius.value, 0.0001f);
        EXPECT_EQ(m.radius.mode, kMultiModeRandom);
        EXPECT_EQ(m.arc.value, 360.0f);
        EXPECT_EQ(m.arc.spread, 0.0f);
    };
    const ParticleBytes bytes = bad.Lay();
    ShapeModule read(kMemParticles);
    EXPECT_EQ(ReadDirectBytes(read, bytes.data.data(), bytes.data.size()), bytes.data.size());
    expectRepaired(read);

    // The writer writes what the object holds, then repairs the object.
    ShapeModule m(kMemParticles);
    ReadDirectBytes(m, bytes.data.data(), bytes.data.size());
    m.angle = 120.0f;
    m.donutRadius = -1.0f;
    m.arc.value = 400.0f;
    m.boxThickness.x = -1.0f;
    m.boxThickness.y = 2.0f;
    const dynamic_array<uint8_t> written = WriteDirectBytes(m);
    float storedAngle = 0;
    std::memcpy(&storedAngle, written.data() + 8, 4);
    EXPECT_EQ(storedAngle, 120.0f);
    expectRepaired(m);
}

TEST(ShapeModule, EveryRetiredShellAndTheOldBoxSizesAreUpgraded)
{
    const int32_t shells[][2] = {{1, 0}, {3, 2}, {7, 4}, {9, 8}, {11, 10}};
    for (const auto& shell : shells)
    {
        StoredShape<4> stored;
        stored.type = shell[0];
        stored.arc.value = 90.0f;
        ShapeModule m(kMemParticles);
        ReadLegacy(stored, m);
        EXPECT_EQ(m.type, shell[1]) << shell[0];
        EXPECT_EQ(m.radiusThickness, 0.0f) << shell[0];
        // Version 5 and older spheres and hemispheres (shells included, once converted) always
        // cover the whole arc; the cones keep theirs.
        EXPECT_EQ(m.arc.value, shell[1] == kShapeSphere || shell[1] == kShapeHemisphere ? 360.0f : 90.0f) << shell[0];
        EXPECT_EQ(m.m_Scale.x, 1.0f) << "no box, no mesh: the scale is left alone";
    }
    for (int32_t box : {int32_t(kShapeBox), int32_t(kShapeBoxShell), int32_t(kShapeBoxEdge)})
    {
        StoredShape<4> stored;
        stored.type = box;
        ShapeModule m(kMemParticles);
        ReadLegacy(stored, m);
        EXPECT_EQ(m.m_Scale.x, 2.0f) << box;
        EXPECT_EQ(m.m_Scale.y, 3.0f) << box;
        EXPECT_EQ(m.m_Scale.z, 4.0f) << box;
        EXPECT_EQ(m.radiusThickness, 1.0f) << box;
    }
    {
        // Version 5 already stores the box as the scale; a sphere whose arc was stored keeps
        // it only from version 6.
        StoredShape<5> stored;
        ShapeModule m(kMemParticles);
        ReadLegacy(stored, m);
        EXPECT_EQ(m.m_Scale.x, 1.0f);
        StoredShape<6> sphere;
        sphere.type = kShapeSphere;
        sphere.arc.value = 90.0f;
        ReadLegacy(sphere, m);
        EXPECT_EQ(m.arc.value, 90.0f);
    }
}

TEST(ShapeModule, ResettingForgetsTheResolvedMeshButKeepsTheReferences)
{
    ShapeModule m(kMemParticles);
    m.m_Mesh.instanceID = 1234;
    Object* const someMesh = reinterpret_cast<Object*>(uintptr_t(64));
    m.resolvedMesh = someMesh;
    m.meshSpawnCounter = 9;
    m.arc.phase = 2.0f;
    m.random.words[0] = 77;
    m.ResetToDefaults();
    EXPECT_EQ(m.m_Mesh.instanceID, 1234);
    EXPECT_EQ(m.resolvedMesh, nullptr);
    EXPECT_EQ(m.meshSpawnCounter, 0u);
    EXPECT_EQ(m.arc.phase, 0.0f);
    EXPECT_EQ(m.random.words[0], 77u) << "the generator is kept";
}

// ---- the engine module ----

TEST(ParticlesModule, CreatePublishesTheModuleAndDestroyTakesItOut)
{
    ScopedSlotInstall<IParticleSystem> none(gIParticleSystem, nullptr);
    ParticlesModule::Create();
    ASSERT_NE(ParticlesModule::Get(), nullptr);
    EXPECT_EQ(GetIParticleSystem(), ParticlesModule::Get());
    EXPECT_NE(GetForceFieldList(), nullptr);
    ParticlesModule::Create();
    EXPECT_EQ(GetIParticleSystem(), ParticlesModule::Get());
    ParticlesModule::Destroy();
    EXPECT_EQ(GetIParticleSystem(), nullptr);
    EXPECT_EQ(GetForceFieldList(), nullptr);
    ParticlesModule::Destroy();
}

// A render job still reading a destroyed system's particles reads its modules as well: the
// system hands both to the job's reference, and the job's release frees them.
TEST(ParticleSystemLifetime, AReaderOfTheParticlesKeepsTheModulesPastTheSystem)
{
    ParticleSystem* system = NewSystem();
    ParticleBuffer* particles = &system->GetParticles();
    const ParticleSystemModuleSet* modules = &system->GetModules();
    particles->AddRef(); // as a geometry job does before it is scheduled
    DeleteObjectInternal(system);
    ASSERT_EQ(particles->GetRefCount(), 1);
    EXPECT_EQ(particles->orphanedModules, modules);
    EXPECT_EQ(modules->trail.enabled, false) << "still readable by the job";
    ParticleSystem::ReleaseParticleData(particles); // frees both (the sanitizer build sees a leak otherwise)
}

// ---- the emission module ----

namespace
{
struct LegacyDivur
{
    uint32_t minCount = 0, maxCount = 0;
    float time = 0.0f;
    static const char* GetTypeString() { return "ParticleSystemEmissionDivur"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(time, "time");
        transfer.Transfer(minCount, "minCount");
        transfer.Transfer(maxCount, "maxCount");
    }
};
// Versions 1 to 3: one rate of a kind, four fixed bursts, then the bursts list.
struct LegacyEmission
{
    int version;
    int32_t type = 0;
    float rate = 5.0f;
    int32_t counts[4] = {2, 1, 0, 7}, countMaxes[4] = {2, 4, 0, 7};
    float times[4] = {-1.0f, 0.5f, 0.0f, 2.0f};
    int32_t divurCount = 2;
    dynamic_array<LegacyDivur> bursts{kMemTempAlloc};
    static const char* GetTypeString() { return "EmissionModule"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(type, "m_Type");
        MinMaxCurve curve(kMemTempAlloc);
        curve.Reset(kMinMaxCurveScalar, rate);
        transfer.Transfer(curve, "rate");
        for (int k = 0; k < 4; ++k)
        {
            const std::string n = std::to_string(k);
            transfer.Transfer(counts[k], ("cnt" + n).c_str());
            transfer.Transfer(countMaxes[k], ("cntmax" + n).c_str());
            transfer.Transfer(times[k], ("time" + n).c_str());
        }
        transfer.Transfer(divurCount, "m_DivurCount");
        transfer.Transfer(bursts, "m_Bursts");
    }
};
} // namespace

TEST(EmissionModule, OlderEmissionRecordsAreUpgraded)
{
    for (int32_t type : {0, 1})
    {
        LegacyEmission legacy{2};
        legacy.type = type;
        legacy.bursts.resize_initialized(2, LegacyDivur());
        EmissionModule m(kMemParticles);
        ReadLegacy(legacy, m);
        const MinMaxCurve& chosen = type == 0 ? m.data.rateOverTime : m.data.rateOverDistance;
        const MinMaxCurve& other = type == 0 ? m.data.rateOverDistance : m.data.rateOverTime;
        EXPECT_EQ(chosen.scalar, 5.0f) << type;
        EXPECT_EQ(other.GetMode(), kMinMaxCurveScalar);
        EXPECT_EQ(other.scalar, 0.0f);
        EXPECT_EQ(m.data.divurCount, type == 0 ? 2 : 0) << "a distance rate had no bursts";
        // The four fixed bursts: a constant where count and maximum agree, else a range.
        EXPECT_EQ(m.data.divurs[0].countCurve.GetMode(), kMinMaxCurveScalar);
        EXPECT_EQ(m.data.divurs[0].countCurve.scalar, 2.0f);
        EXPECT_EQ(m.data.divurs[0].time, 0.0f) << "time clamped to at least 0";
        EXPECT_EQ(m.data.divurs[1].countCurve.GetMode(), kMinMaxCurveTwoScalars);
        EXPECT_EQ(m.data.divurs[1].countCurve.minScalar, 1.0f);
        EXPECT_EQ(m.data.divurs[1].countCurve.scalar, 4.0f);
        EXPECT_EQ(m.data.divurs[1].time, 0.5f);
        EXPECT_EQ(m.data.divurs[3].countCurve.scalar, 7.0f);
    }
    {
        // Version 1 reads the counts again as constants, over the ranges.
        LegacyEmission legacy{1};
        legacy.bursts.resize_initialized(2, LegacyDivur());
        EmissionModule m(kMemParticles);
        ReadLegacy(legacy, m);
        EXPECT_EQ(m.data.divurs[1].countCurve.GetMode(), kMinMaxCurveScalar);
        EXPECT_EQ(m.data.divurs[1].countCurve.scalar, 1.0f);
    }
    {
        // Current emission data with version-1 bursts: minimum and maximum counts.
        LegacyEmission legacy{4};
        LegacyDivur same, range;
        same.minCount = same.maxCount = 3;
        range.minCount = 1;
        range.maxCount = 6;
        legacy.bursts.push_back(same);
        legacy.bursts.push_back(range);
        EmissionModule m(kMemParticles);
        ReadLegacy(legacy, m);
        EXPECT_EQ(m.data.divurCount, 2);
        EXPECT_EQ(m.data.divurs[0].countCurve.GetMode(), kMinMaxCurveScalar);
        EXPECT_EQ(m.data.divurs[0].countCurve.scalar, 3.0f);
        EXPECT_EQ(m.data.divurs[1].countCurve.GetMode(), kMinMaxCurveTwoScalars);
        EXPECT_EQ(m.data.divurs[1].countCurve.minScalar, 1.0f);
        EXPECT_EQ(m.data.divurs[1].countCurve.scalar, 6.0f);
    }
}
