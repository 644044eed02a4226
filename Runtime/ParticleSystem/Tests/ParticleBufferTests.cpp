#include <gtest/gtest.h>
#include "Runtime/ParticleSystem/ForceFieldParameters.h"
#include "Runtime/ParticleSystem/ParticleBuffer.h"

namespace
{
// n particles whose every value names the particle: position x = i, seed = 100 + i, ...
void Fill(ParticleBuffer& b, size_t n)
{
    b.Reserve(32);
    b.Resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        for (int a = 0; a < 3; ++a)
        {
            b.position[a][i] = float(i) + a * 0.1f;
            b.velocity[a][i] = float(i) * 2;
            b.animatedVelocity[a][i] = 0;
        }
        b.rotation[2][i] = float(i) * 0.5f;
        b.size[0][i] = 1.0f + float(i);
        b.color[i] = 0xFF000000u | uint32_t(i);
        b.randomSeed[i] = 100 + uint32_t(i);
        b.agePercent[i] = 10.0f * float(i);
        b.invStartLifetime[i] = 0.5f;
    }
}
} // namespace

TEST(ParticleBuffer, SwitchingColumnsOnGivesLivingParticlesTheirDefinedValues)
{
    ParticleBuffer b(kMemParticles);
    Fill(b, 5);
    b.EnableRotationAxis();
    b.EnableCurrentSize();
    b.EnableSpeedModifier();
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(b.rotationAxis[1][i], 1.0f);
        EXPECT_EQ(b.rotationAxis[0][i], 0.0f);
        EXPECT_EQ(b.currentSize[0][i], 0.0f);
        EXPECT_EQ(b.speedModifier[i], 1.0f);
    }
    b.currentSize[0][3] = 7.0f;
    b.EnableSize3D();
    EXPECT_EQ(b.size[1][4], 5.0f);
    EXPECT_EQ(b.size[2][4], 5.0f);
    EXPECT_EQ(b.currentSize[2][3], 7.0f);
    // Columns are padded to whole groups of four for the kernels.
    EXPECT_GE(b.rotationAxis[1].capacity(), 8u);
}

TEST(ParticleBuffer, RecordsReportMissingColumnsAsTheirDefaults)
{
    ParticleBuffer b(kMemParticles);
    Fill(b, 2);
    ParticleRecord r[2];
    b.CopyToArray(r, 2, 0);
    EXPECT_EQ(r[1].rotationAxis[2], 1.0f);
    EXPECT_EQ(r[1].rotationAxis[1], 0.0f);
    EXPECT_EQ(r[1].size[2], 2.0f);
    EXPECT_EQ(r[1].startLifetime, 2.0f);
    EXPECT_FLOAT_EQ(r[1].remainingLifetime, 2.0f * 0.9f);
    EXPECT_EQ(r[1].flags, 0u);
    b.EnableRotation3D();
    b.EnableSize3D();
    b.CopyToArray(r, 1, 1);
    EXPECT_EQ(r[0].flags, 3u);
}

TEST(ParticleBuffer, StoredRecordsTurnLifetimesIntoAges)
{
    ParticleBuffer b(kMemParticles);
    Fill(b, 3);
    ParticleRecord r[3] = {};
    r[0].startLifetime = 2.0f;
    r[0].remainingLifetime = 0.0f;
    r[1].startLifetime = 0.0f;
    r[1].remainingLifetime = 1.0f;
    r[2].startLifetime = 4.0f;
    r[2].remainingLifetime = 1.0f;
    b.CopyFromArray(r, 3, 0);
    EXPECT_EQ(b.agePercent[0], kParticleKilledAge);
    EXPECT_EQ(b.agePercent[1], 0.0f);
    EXPECT_TRUE(std::isinf(b.invStartLifetime[1]));
    EXPECT_EQ(b.agePercent[2], 75.0f);
}

TEST(ParticleBuffer, KillingParticleThreeOfFiveMovesTheLastIntoItsSlot)
{
    ParticleBuffer b(kMemParticles);
    Fill(b, 5);
    b.EnableLightFlags();
    b.SetTriggerFlagsEnabled(true);
    b.EnableCustomData(1);
    b.EnableTrailHistory();
    b.lightFlags.Set(4, true);
    b.triggerFlags.Set(4, true);
    b.customData[1][2][4] = 42.0f;
    b.trails.count[4] = 2;
    b.trails.start[4] = 3;
    b.trails.Ring(4)[3].values[0] = 8.0f;
    b.trails.Ring(4)[0].values[0] = 9.0f;

    size_t slot = 0;
    struct Listener
    {
        static void Died(void* user, size_t s) { *static_cast<size_t*>(user) = s; }
    };
    const ParticleKillContext context{&Listener::Died, &slot};
    size_t count = 5;
    b.KillParticle(&context, 3, count);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(slot, 3u);
    EXPECT_EQ(b.randomSeed[3], 104u);
    EXPECT_EQ(b.position[0][3], 4.0f);
    EXPECT_TRUE(b.lightFlags.Get(3));
    EXPECT_TRUE(b.triggerFlags.Get(3));
    EXPECT_EQ(b.customData[1][2][3], 42.0f);
    EXPECT_EQ(b.trails.count[3], 2u);
    EXPECT_EQ(b.trails.Ring(3)[3].values[0], 8.0f);
    EXPECT_EQ(b.trails.Ring(3)[0].values[0], 9.0f);
    // The arrays keep their size until the caller resizes.
    EXPECT_EQ(b.GetParticleCount(), 5u);
}

TEST(ParticleBuffer, ResizeGivesNewTrailSlotsAnEmptyRingAndNeverShrinksBits)
{
    ParticleBuffer b(kMemParticles);
    Fill(b, 4);
    b.EnableLightFlags();
    b.EnableTrailHistory();
    b.Resize(4);
    EXPECT_EQ(b.GetParticleCount(), 4u);
    b.Resize(2);
    EXPECT_EQ(b.lightFlags.bitCount, 32u);
    b.Resize(6);
    EXPECT_EQ(b.trails.writeIndex[5], 3u);
    EXPECT_EQ(b.trails.count[5], 0u);
    b.EnableCustomData(0);
    b.Resize(8);
    EXPECT_EQ(b.customData[0][3][7], 0.0f);
}

TEST(ParticleBuffer, TrailRingsGrowKeepingPointsOldestFirst)
{
    TrailHistory h(kMemParticles);
    h.Reserve(2, 4);
    // Particle 1 holds three points starting at ring slot 2: slots 2, 3, 0.
    h.count[1] = 3;
    h.start[1] = 2;
    h.Ring(1)[2].values[0] = 1;
    h.Ring(1)[3].values[0] = 2;
    h.Ring(1)[0].values[0] = 3;
    h.Reserve(2, 8);
    EXPECT_EQ(h.ringLength, 8u);
    EXPECT_EQ(h.start[1], 0u);
    EXPECT_EQ(h.writeIndex[1], 2u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(h.Ring(1)[k].values[0], float(k + 1));
}

TEST(ParticleBuffer, CollisionEventsSortByTargetAndClearWhenSwitchedOff)
{
    ParticleBuffer b(kMemParticles);
    b.SetCollisionEventsEnabled(1);
    for (int32_t target : {7, 3, 5})
    {
        ParticleCollisionEvent e = {};
        e.colliderInstanceID = 1;
        e.messageTargetID = target;
        b.AddCollisionEvent(e);
    }
    b.SortCollisionEvents();
    EXPECT_EQ(b.collisionEvents[0].messageTargetID, 3);
    EXPECT_EQ(b.collisionEvents[2].messageTargetID, 7);
    b.SetCollisionEventsEnabled(3);
    EXPECT_EQ(b.collisionEvents.size(), 3u);
    // Only bit 0 records.
    b.SetCollisionEventsEnabled(2);
    EXPECT_TRUE(b.collisionEvents.empty());
}

TEST(ParticleBuffer, TheLastReleaseIsTheOneThatFrees)
{
    ParticleBuffer b(kMemParticles);
    b.AddRef();
    EXPECT_FALSE(b.Release());
    EXPECT_TRUE(b.Release());
}

TEST(ForceFieldParameters, UnshareCopiesOnlyASharedBlock)
{
    ForceFieldParameters* block = ForceFieldParameters::Create(kMemParticles);
    EXPECT_EQ(ForceFieldParameters::Unshare(block), block);

    block->shape = kForceFieldBox;
    block->vectorField = 1234;
    block->drag.Reset(kMinMaxCurveCurve, 2.5f);
    block->samples.push_back(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    block->width = 1;
    block->AddRef();
    block->AddRef();
    ForceFieldParameters* copy = ForceFieldParameters::Unshare(block);
    ASSERT_NE(copy, block);
    EXPECT_EQ(copy->refCount.load(), 1);
    EXPECT_EQ(block->refCount.load(), 2);
    EXPECT_EQ(copy->shape, kForceFieldBox);
    EXPECT_EQ(copy->vectorField, 1234);
    EXPECT_EQ(copy->width, 1);
    ASSERT_EQ(copy->samples.size(), 1u);
    EXPECT_EQ(copy->samples[0].b, 0.3f);
    EXPECT_NE(copy->drag.GetMaxBlock(), block->drag.GetMaxBlock());
    EXPECT_FLOAT_EQ(copy->drag.Evaluate(0.4f, 0), 1.0f);
    ForceFieldParameters::Release(copy);
    ForceFieldParameters::Release(block);
    ForceFieldParameters::Release(block);
}
