#include <gtest/gtest.h>
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestBytes.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

// Stored module records laid by hand, with values outside their ranges.

TEST(ParticleModuleRecords, InheritVelocityClampsItsModeAndCurveAfterEveryTransfer)
{
    struct Case
    {
        int32_t stored;
        int32_t loaded;
    } cases[] = {{7, 1}, {-3, 0}, {1, 1}};
    for (const Case& c : cases)
    {
        ParticleBytes b;
        b.U8(1).Align();
        b.U32(uint32_t(c.stored));
        b.Curve(kMinMaxCurveTwoScalars, 200000.0f, -300000.0f);
        InheritVelocityModule m(kMemParticles);
        EXPECT_EQ(ReadDirectBytes(m, b.data.data(), b.data.size()), b.data.size());
        EXPECT_TRUE(m.enabled);
        EXPECT_EQ(m.m_Mode, c.loaded);
        EXPECT_EQ(m.m_Curve.scalar, 100000.0f);
        EXPECT_EQ(m.m_Curve.minScalar, -100000.0f);
    }
    // The writer stores the mode held in memory, then clamps it.
    InheritVelocityModule m(kMemParticles);
    m.m_Mode = 5;
    const dynamic_array<uint8_t> bytes = WriteDirectBytes(m);
    EXPECT_EQ(bytes[4], 5);
    EXPECT_EQ(m.m_Mode, 1);
}

TEST(ParticleModuleRecords, LimitVelocityRaisesLimitsAndBoundsDampenAndDrag)
{
    ParticleBytes b;
    b.U8(1).Align();
    b.Curve(kMinMaxCurveScalar, -2.0f, -1.0f); // x
    b.Curve(kMinMaxCurveScalar, 3.0f, 0.0f);   // y
    b.Curve(kMinMaxCurveScalar, 1.0f, 0.0f);   // z
    b.Curve(kMinMaxCurveScalar, 4.0f, 0.0f);   // magnitude
    b.U8(1).U8(0).U8(1).U8(0).Align();         // separateAxis, inWorldSpace, the two drag multipliers
    b.F32(1.5f);                               // dampen
    b.Curve(kMinMaxCurveTwoScalars, 200000.0f, -1.0f);
    ClampVelocityModule m(kMemParticles);
    EXPECT_EQ(ReadDirectBytes(m, b.data.data(), b.data.size()), b.data.size());
    EXPECT_EQ(m.x.scalar, 0.0f);
    EXPECT_EQ(m.x.minScalar, 0.0f);
    EXPECT_EQ(m.y.scalar, 3.0f);
    EXPECT_EQ(m.magnitude.scalar, 4.0f);
    EXPECT_TRUE(m.separateAxis);
    EXPECT_FALSE(m.inWorldSpace);
    EXPECT_TRUE(m.multiplyDragByParticleSize);
    EXPECT_FALSE(m.multiplyDragByParticleVelocity);
    EXPECT_EQ(m.dampen, 1.0f);
    EXPECT_EQ(m.drag.scalar, 100000.0f);
    EXPECT_EQ(m.drag.minScalar, 0.0f);
}

TEST(ParticleModuleRecords, SpeedRangesAreNeverNegative)
{
    ParticleBytes b;
    b.U8(1).Align();
    b.WhiteGradient();
    b.Floats({-5.0f, 3.0f});
    ColorBySpeedModule m(kMemParticles);
    EXPECT_EQ(ReadDirectBytes(m, b.data.data(), b.data.size()), b.data.size());
    EXPECT_EQ(m.range.x, 0.0f);
    EXPECT_EQ(m.range.y, 3.0f);
}

TEST(ParticleModuleRecords, CustomDataClampsModesAndComponentCounts)
{
    ParticleBytes b;
    b.U8(1).Align();
    for (uint32_t mode : {7u, 0xFFFFFFFFu})
    {
        b.U32(mode);
        b.U32(mode == 7u ? 0u : 9u);
        b.WhiteGradient();
        for (int j = 0; j < 4; ++j)
            b.Curve(kMinMaxCurveScalar, float(j), 0.0f);
    }
    CustomDataModule m(kMemParticles);
    EXPECT_EQ(ReadDirectBytes(m, b.data.data(), b.data.size()), b.data.size());
    EXPECT_EQ(m.mode0, 2);
    EXPECT_EQ(m.vectorComponentCount0, 1);
    EXPECT_EQ(m.mode1, 0);
    EXPECT_EQ(m.vectorComponentCount1, 4);
    EXPECT_EQ(m.vector1[3].scalar, 3.0f);
}
