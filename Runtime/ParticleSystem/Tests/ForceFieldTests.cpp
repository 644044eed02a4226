#include <gtest/gtest.h>
#include <limits>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/ParticleSystem/ForceFieldKernels.h"
#include "Runtime/ParticleSystem/ParticleSystemForceField.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Wind/WindManager.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
class ForceFieldEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
};
testing::Environment* const gForceFieldEnvironment = testing::AddGlobalTestEnvironment(new ForceFieldEnvironment);

// Particles at the given x positions (y and z given per particle), at rest.
struct Particles
{
    ParticleBuffer p{kMemParticles};
    explicit Particles(std::initializer_list<Vector3f> positions)
    {
        p.Reserve(32);
        p.Resize(positions.size());
        size_t i = 0;
        for (const Vector3f& at : positions)
        {
            for (int a = 0; a < 3; ++a)
            {
                p.position[a][i] = at[a];
                p.velocity[a][i] = p.animatedVelocity[a][i] = 0.0f;
            }
            p.size[0][i] = 1.0f;
            p.randomSeed[i] = 77u + uint32_t(i);
            p.agePercent[i] = 10.0f;
            p.invStartLifetime[i] = 1.0f;
            ++i;
        }
    }
    Vector3f Velocity(size_t i) const { return Vector3f(p.velocity[0][i], p.velocity[1][i], p.velocity[2][i]); }
};

ForceFieldSpace IdentitySpace()
{
    ForceFieldSpace space{};
    for (int c = 0; c < 3; ++c)
        space.toField[c][c] = space.fromField[c][c] = 1.0f;
    return space;
}

struct Field
{
    ForceFieldParameters* block = ForceFieldParameters::Create(kMemParticles);
    Field(float start, float end)
    {
        block->startRange = start;
        block->endRange = end;
    }
    ~Field() { ForceFieldParameters::Release(block); }
};

const float kStep[4] = {0.01f, 0.01f, 0.01f, 0.01f};
const float kOnce[4] = {1, 1, 1, 1};

void ExpectVelocity(const Particles& s, size_t i, float x, float y, float z)
{
    const Vector3f v = s.Velocity(i);
    EXPECT_NEAR(v.x, x, 1e-5f) << "particle " << i;
    EXPECT_NEAR(v.y, y, 1e-5f) << "particle " << i;
    EXPECT_NEAR(v.z, z, 1e-5f) << "particle " << i;
}
} // namespace

TEST(ForceFieldKernels, ShapesDecideWhoIsInsideTheShell)
{
    // A directional push of 2 along x for 0.01 s: 0.02 for every particle inside.
    struct Case
    {
        ForceFieldShape shape;
        Vector3f position;
        bool pushed;
    } cases[] = {
        {kForceFieldHemisphere, Vector3f(1, -0.5f, 0), false}, // below the flat side
        {kForceFieldHemisphere, Vector3f(1, 0, 0), true},      // on it
        {kForceFieldCylinder, Vector3f(1, 1, 0), false},       // |y| equal to half the length
        {kForceFieldCylinder, Vector3f(1, 0.99f, 0), true},
        {kForceFieldSphere, Vector3f(3, 0, 0), true}, // exactly at the end range
        {kForceFieldSphere, Vector3f(3.01f, 0, 0), false},
        {kForceFieldBox, Vector3f(2.9f, -2.9f, 2.9f), true}, // a corner: the largest coordinate
        {kForceFieldBox, Vector3f(0.5f, 0.5f, 0.5f), false}, // inside the start range
    };
    for (const Case& c : cases)
    {
        Field field(1, 3);
        field.block->length = 2.0f;
        field.block->directionX.Reset(kMinMaxCurveScalar, 2.0f);
        Particles s({c.position});
        ApplyForceFieldOfShape(c.shape, s.p, 0, 1, IdentitySpace(), *field.block, kStep, kOnce);
        ExpectVelocity(s, 0, c.pushed ? 0.02f : 0.0f, 0, 0);
    }
}

TEST(ForceFieldKernels, GravityPushesTowardsTheFocusWhateverTheStep)
{
    // Focus 0.5 between 1 and 3 lies at 2: 1.5 is pushed out, 2.5 in, by g x multiplier.
    Field field(1, 3);
    field.block->gravityFocus = 0.5f;
    field.block->gravity.Reset(kMinMaxCurveScalar, 2.0f);
    Particles s({Vector3f(1.5f, 0, 0), Vector3f(0, 2.5f, 0)});
    const float multiplier[4] = {1.5f, 1.5f, 1.5f, 1.5f};
    ApplyForceField<kForceFieldSphere>(s.p, 0, 2, IdentitySpace(), *field.block, kStep, multiplier);
    ExpectVelocity(s, 0, 3.0f, 0, 0);
    ExpectVelocity(s, 1, 0, -3.0f, 0);
}

TEST(ForceFieldKernels, FullVortexAttractionSetsTheVortexVelocity)
{
    // At (2, 0, 0) the tangent about local y is (z, 0, -x) normalised: (0, 0, -1).
    Field field(0, 5);
    field.block->rotationSpeed.Reset(kMinMaxCurveScalar, 3.0f);
    field.block->rotationAttraction.Reset(kMinMaxCurveScalar, 1.0f);
    Particles s({Vector3f(2, 0, 0)});
    for (int a = 0; a < 3; ++a)
        s.p.velocity[a][0] = 5.0f;
    ApplyForceField<kForceFieldSphere>(s.p, 0, 1, IdentitySpace(), *field.block, kStep, kOnce);
    ExpectVelocity(s, 0, 0, 0, -3.0f);
}

TEST(ForceFieldKernels, DragStopsTheTotalVelocityWithoutReversingIt)
{
    Field field(0, 5);
    field.block->drag.Reset(kMinMaxCurveScalar, 1000.0f);
    field.block->multiplyDragByParticleSize = field.block->multiplyDragByParticleVelocity = false;
    Particles s({Vector3f(1, 0, 0)});
    s.p.velocity[0][0] = 1.0f;
    s.p.animatedVelocity[0][0] = 0.5f;
    ApplyForceField<kForceFieldSphere>(s.p, 0, 1, IdentitySpace(), *field.block, kStep, kOnce);
    ExpectVelocity(s, 0, -0.5f, 0, 0);

    // Size 2 and speed 3 with both flags: q = 0.1 x pi x 1 x 9 slows by 0.01 x q.
    field.block->drag.Reset(kMinMaxCurveScalar, 0.1f);
    field.block->multiplyDragByParticleSize = field.block->multiplyDragByParticleVelocity = true;
    Particles t({Vector3f(1, 0, 0)});
    t.p.size[0][0] = 2.0f;
    t.p.velocity[1][0] = 3.0f;
    ApplyForceField<kForceFieldSphere>(t.p, 0, 1, IdentitySpace(), *field.block, kStep, kOnce);
    ExpectVelocity(t, 0, 0, 3.0f - 0.01f * 0.1f * 3.1415927f * 9.0f, 0);
}

TEST(ForceFieldKernels, DegenerateShellsAndMultipliersActOnNothing)
{
    // Equal ranges would divide by zero at that distance; a start past the end holds nothing.
    const float ranges[][2] = {{2, 2}, {3, 1}, {0, 0}};
    for (const auto& r : ranges)
    {
        Field field(r[0], r[1]);
        field.block->directionX.Reset(kMinMaxCurveScalar, 1.0f);
        field.block->gravity.Reset(kMinMaxCurveScalar, 1.0f);
        Particles s({Vector3f(2, 0, 0), Vector3f(0, 0, 0)});
        ApplyForceField<kForceFieldSphere>(s.p, 0, 2, IdentitySpace(), *field.block, kStep, kOnce);
        ExpectVelocity(s, 0, 0, 0, 0);
        ExpectVelocity(s, 1, 0, 0, 0);
    }
    Field field(0, 5);
    field.block->directionX.Reset(kMinMaxCurveScalar, 1.0f);
    Particles s({Vector3f(1, 0, 0)});
    const float none[4] = {0, 0, 0, 0};
    ApplyForceField<kForceFieldSphere>(s.p, 0, 1, IdentitySpace(), *field.block, kStep, none);
    ExpectVelocity(s, 0, 0, 0, 0);
}

TEST(ForceFieldKernels, TheVectorFieldPullsTowardsItsTexelAndNeedsItsWholeCache)
{
    // A 2 x 1 x 1 field over end range 2: x < 0 reads texel 0, x >= 0 texel 1.
    Field field(0, 2);
    field.block->vectorFieldSpeed.Reset(kMinMaxCurveScalar, 2.0f);
    field.block->vectorFieldAttraction.Reset(kMinMaxCurveScalar, 0.5f);
    field.block->samples.push_back(ColorRGBAf(1, 0, 0, 0));
    field.block->samples.push_back(ColorRGBAf(0, 0, 4, 0));
    field.block->width = 2, field.block->height = 1, field.block->depth = 1;
    Particles s({Vector3f(-1, 0, 0), Vector3f(1, 0, 0)});
    ApplyForceField<kForceFieldSphere>(s.p, 0, 2, IdentitySpace(), *field.block, kStep, kOnce);
    ExpectVelocity(s, 0, 1.0f, 0, 0); // 0.5 x (2 x 1 - 0)
    ExpectVelocity(s, 1, 0, 0, 4.0f);

    // Dimensions that claim more texels than the cache holds read nothing.
    field.block->depth = 3;
    Particles t({Vector3f(1, 0, 0)});
    ApplyForceField<kForceFieldSphere>(t.p, 0, 1, IdentitySpace(), *field.block, kStep, kOnce);
    ExpectVelocity(t, 0, 0, 0, 0);
}

TEST(ForceFieldKernels, SphericalWindFadesToTheRadius)
{
    // s x (1 - (d / r)^2) along the way out: d 2 of radius 4 gives 0.75 s.
    Particles s({Vector3f(2, 0, 0), Vector3f(0, 5, 0), Vector3f(1, 1, 1)});
    const float centre[3] = {0, 0, 0}, strength[4] = {2, 2, 2, 2};
    ApplySphericalWind(s.p, 0, 2, centre, strength, 4.0f);
    ExpectVelocity(s, 0, 1.5f, 0, 0);
    ExpectVelocity(s, 1, 0, 0, 0);
    ExpectVelocity(s, 2, 0, 0, 0); // outside the range handed in
    const float axis[3] = {0, 0, 2};
    ApplyDirectionalWind(s.p, 2, 3, axis, strength);
    ExpectVelocity(s, 2, 0, 0, 4.0f);
}

namespace
{
// A force field component on its own game object at a position, on a layer.
struct FieldObject
{
    GameObject* go;
    ParticleSystemForceField* field;
    FieldObject(const Vector3f& at, uint32_t layer)
    {
        CreateForceFieldList(); // the particle module's start-up makes it in the player
        const char* names[] = {"Transform", "ParticleSystemForceField", nullptr};
        go = &CreateGameObject("field", names);
        go->SetLayer(layer);
        go->QueryComponent<Transform>()->SetPosition(at);
        field = go->QueryComponent<ParticleSystemForceField>();
        ForceFieldParameters& p = field->EditParameters();
        p.startRange = 0.0f;
        p.endRange = 100.0f;
        p.directionX.Reset(kMinMaxCurveScalar, 1.0f);
    }
    ~FieldObject() { DestroyObjectHighLevel(go); }
};

// A system at the origin simulating in world space with one particle at (1, 0, 0).
struct System
{
    GameObject* go;
    ParticleSystem* ps;
    System()
    {
        const char* names[] = {"Transform", "ParticleSystem", nullptr};
        go = &CreateGameObject("system", names);
        ps = go->QueryComponent<ParticleSystem>();
        ps->GetState().moveWithTransform = 1;
        ps->GetModules().externalForces.enabled = true;
        ParticleBuffer& p = ps->GetParticles();
        p.Reserve(8);
        p.Resize(1);
        for (int a = 0; a < 3; ++a)
            p.position[a][0] = p.velocity[a][0] = p.animatedVelocity[a][0] = 0.0f;
        p.position[0][0] = 1.0f;
        p.size[0][0] = 1.0f;
        ps->GetRuntimeState().boundsMin = Vector3f(-1, -1, -1);
        ps->GetRuntimeState().boundsMax = Vector3f(1, 1, 1);
    }
    ~System() { DestroyObjectHighLevel(go); }
    size_t Prepare(ParticleSystemUpdateData& data)
    {
        data.system = ps;
        data.state = &ps->GetState();
        data.runtime = &ps->GetRuntimeState();
        ps->GetModules().externalForces.PrepareForceFields(data);
        return data.forceFields.size();
    }
};
} // namespace

TEST(ExternalForces, FiltersPickSourcesByLayerAndListEachOnce)
{
    FieldObject onLayer3(Vector3f(0, 0, 0), 3), onLayer5(Vector3f(0, 0, 0), 5);
    System s;
    ExternalForcesModule& m = s.ps->GetModules().externalForces;
    struct Case
    {
        int32_t filter;
        uint32_t mask;
        std::vector<ParticleSystemForceField*> list;
        size_t records;
    } cases[] = {
        {kInfluenceLayerMask, 1u << 3, {}, 1},
        {kInfluenceLayerMask, 0, {onLayer3.field}, 0},
        {kInfluenceList, ~0u, {onLayer5.field, onLayer5.field}, 1},
        {kInfluenceLayerMaskAndList, 1u << 3, {onLayer3.field, onLayer5.field}, 2}, // layer 3 taken once
        {kInfluenceLayerMaskAndList, 0, {onLayer3.field, onLayer5.field}, 2},
    };
    for (const Case& c : cases)
    {
        m.influenceFilter = c.filter;
        m.influenceMask = c.mask;
        m.influenceList.clear();
        for (ParticleSystemForceField* f : c.list)
            m.influenceList.push_back(PPtr<ParticleSystemForceField>(f));
        ParticleSystemUpdateData data(kMemTempAlloc);
        EXPECT_EQ(s.Prepare(data), c.records) << "filter " << c.filter << " mask " << c.mask;
    }
    // A disabled field is nobody's source.
    onLayer3.field->SetEnabled(false);
    m.influenceFilter = kInfluenceLayerMask;
    m.influenceMask = ~0u;
    ParticleSystemUpdateData data(kMemTempAlloc);
    EXPECT_EQ(s.Prepare(data), 1u);
}

TEST(ExternalForces, APreparedUpdateCollectsEachFieldOnce)
{
    // Collected twice, every field would push twice as hard.
    FieldObject field(Vector3f(0, 0, 0), 3);
    System s;
    ExternalForcesModule& m = s.ps->GetModules().externalForces;
    m.influenceFilter = kInfluenceLayerMask;
    m.influenceMask = 1u << 3;
    ParticleSystemUpdateData data(kMemTempAlloc);
    data.system = s.ps;
    data.state = &s.ps->GetState();
    data.runtime = &s.ps->GetRuntimeState();
    s.ps->PrepareUpdateData(data);
    EXPECT_EQ(data.forceFields.size(), 1u);
}

TEST(ExternalForces, ListedFieldsActInListOrder)
{
    // Two vortex fields with full attraction: the last one applied decides the velocity.
    FieldObject a(Vector3f(0, 0, 0), 0), b(Vector3f(0, 0, 0), 0);
    for (auto [field, speed] : {std::pair{a.field, 1.0f}, std::pair{b.field, 2.0f}})
    {
        ForceFieldParameters& p = field->EditParameters();
        p.directionX.Reset(kMinMaxCurveScalar, 0.0f);
        p.rotationSpeed.Reset(kMinMaxCurveScalar, speed);
        p.rotationAttraction.Reset(kMinMaxCurveScalar, 1.0f);
    }
    System s;
    ExternalForcesModule& m = s.ps->GetModules().externalForces;
    m.influenceFilter = kInfluenceList;
    for (auto order : {std::pair{&a, &b}, std::pair{&b, &a}})
    {
        m.influenceList.clear();
        m.influenceList.push_back(PPtr<ParticleSystemForceField>(order.first->field));
        m.influenceList.push_back(PPtr<ParticleSystemForceField>(order.second->field));
        ParticleSystemUpdateData data(kMemTempAlloc);
        ASSERT_EQ(s.Prepare(data), 2u);
        ParticleBuffer& p = s.ps->GetParticles();
        p.velocity[2][0] = 0.0f;
        m.Update(data, p, 0, 1, kStep);
        const float last = order.second == &a ? 1.0f : 2.0f;
        EXPECT_NEAR(p.velocity[2][0], -last, 1e-5f);
    }
}

TEST(ExternalForces, WindZonesPulseAndFollowTheirLayersAndActivity)
{
    WindManager manager;
    ScopedSlotInstall<IWind> install(gIWind, &manager);
    WindZone zone;
    zone.mode = 0;
    zone.windMain = 2.0f;
    zone.windPulseMagnitude = 0.5f;
    zone.layerMask = 1u << 4;
    zone.localToWorld = Matrix4x4f::identity;
    manager.AddZone(zone);
    System s;
    ExternalForcesModule& m = s.ps->GetModules().externalForces;
    {
        ParticleSystemUpdateData data(kMemTempAlloc);
        ASSERT_EQ(s.Prepare(data), 1u);
        // At wind time 0 the three cosines are 1: S (1 + 0.999 P).
        EXPECT_FLOAT_EQ(data.forceFields[0].windStrength, 2.0f * (1.0f + 0.5f * 0.999f));
    }
    for (auto [mask, filter, active] : {std::tuple{1u << 3, kInfluenceLayerMask, true}, std::tuple{~0u, kInfluenceList, true},
                                        std::tuple{~0u, kInfluenceLayerMask, false}})
    {
        m.influenceMask = mask;
        m.influenceFilter = filter;
        zone.active = active;
        ParticleSystemUpdateData data(kMemTempAlloc);
        EXPECT_EQ(s.Prepare(data), 0u);
    }
    manager.RemoveZone(zone);
}

// The pulse over the wind time, a = t pi F, with the factor 0.333; a directional zone pushes along
// its z axis, a zone of a mode other than 0 and 1 pushes nothing, and a NaN multiplier nothing.
TEST(ExternalForces, WindPulsesOverTimeAndOnlyTheTwoModesPush)
{
    WindManager manager;
    ScopedSlotInstall<IWind> install(gIWind, &manager);
    WindZone zone;
    zone.windMain = 2.0f;
    zone.windPulseMagnitude = 0.5f;
    zone.windPulseFrequency = 0.25f;
    zone.layerMask = 1u << 4;
    zone.radius = 100.0f;
    manager.AddZone(zone);
    System s;
    ExternalForcesModule& m = s.ps->GetModules().externalForces;
    ParticleBuffer& p = s.ps->GetParticles();
    struct Case
    {
        int32_t mode;
        float multiplier;
        bool pushes;
    } cases[] = {{0, 1.0f, true}, {2, 1.0f, false}, {0, std::numeric_limits<float>::quiet_NaN(), false}};
    for (const Case& c : cases)
    {
        zone.mode = c.mode;
        m.multiplier = c.multiplier;
        ParticleSystemUpdateData data(kMemTempAlloc);
        data.windTime = 2.0f; // no time manager here: the preparation keeps it
        ASSERT_EQ(s.Prepare(data), 1u);
        ASSERT_EQ(data.windTime, 2.0f);
        const float a = 2.0f * 3.1415927f * 0.25f;
        const float strength = 2.0f * (1.0f + 0.5f * 0.333f * (std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a)));
        EXPECT_FLOAT_EQ(data.forceFields[0].windStrength, strength);
        for (int axis = 0; axis < 3; ++axis)
            p.velocity[axis][0] = 0.0f;
        m.Update(data, p, 0, 1, kStep);
        EXPECT_EQ(p.velocity[2][0] != 0.0f, c.pushes) << "mode " << c.mode;
        EXPECT_EQ(p.velocity[0][0], 0.0f) << "mode " << c.mode << " multiplier " << c.multiplier;
    }

    // The system's module pass pushes the same way.
    zone.mode = 0;
    m.multiplier = 1.0f;
    ParticleSystemUpdateData data(kMemTempAlloc);
    data.windTime = 2.0f;
    ASSERT_EQ(s.Prepare(data), 1u);
    p.agePercent[0] = 10.0f;
    p.invStartLifetime[0] = 1.0f;
    p.randomSeed[0] = 3u;
    p.velocity[2][0] = 0.0f;
    m.Update(data, p, 0, 1, kStep);
    const float pushed = p.velocity[2][0];
    ASSERT_NE(pushed, 0.0f);
    p.velocity[2][0] = 0.0f;
    ParticleSystem::UpdateModules(data, 0, 1, kStep[0], false);
    EXPECT_FLOAT_EQ(p.velocity[2][0], pushed);
    manager.RemoveZone(zone);
}

TEST(ExternalForces, AVectorFieldWhoseTexelsCannotBeReadLeavesTheCacheEmpty)
{
    FieldObject f(Vector3f(0, 0, 0), 0);
    Texture3D* empty = CreateObjectFromCode<Texture3D>();
    Texture3D* readable = CreateObjectFromCode<Texture3D>();
    ASSERT_TRUE(readable->InitTexture(2, 4, 1, kTexFormatARGB32, false));
    System s;
    ExternalForcesModule& m = s.ps->GetModules().externalForces;
    m.influenceFilter = kInfluenceList;
    m.influenceList.push_back(PPtr<ParticleSystemForceField>(f.field));
    {
        // No texels to read: the cache stays empty and says so.
        f.field->EditParameters().vectorField = empty->GetInstanceID();
        ParticleSystemUpdateData data(kMemTempAlloc);
        ASSERT_EQ(s.Prepare(data), 1u);
        const ForceFieldParameters& p = *data.forceFields[0].parameters;
        EXPECT_TRUE(p.samples.empty());
        EXPECT_EQ(p.width, 0);
        EXPECT_EQ(p.cachedVectorField, empty->GetInstanceID());
    }
    f.field->EditParameters().vectorField = readable->GetInstanceID();
    ParticleSystemUpdateData data(kMemTempAlloc);
    ASSERT_EQ(s.Prepare(data), 1u);
    const ForceFieldParameters& p = *data.forceFields[0].parameters;
    EXPECT_EQ(p.samples.size(), 8u);
    EXPECT_EQ(p.width, 2);
    EXPECT_EQ(p.height, 4);
    EXPECT_EQ(p.depth, 1);
    DeleteObjectInternal(empty);
    DeleteObjectInternal(readable);
}
