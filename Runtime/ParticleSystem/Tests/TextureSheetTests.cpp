#include <gtest/gtest.h>
#include <cmath>
#include <set>
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestBytes.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestRandom.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
// The sprite texture word after preparing the frames; it starts stale so that the clear shows.
uint32_t PreparedSpriteTexture(UVModule& uv)
{
    uint32_t id = 0xDEADu;
    uv.PrepareSpriteFrames(id);
    return id;
}
// n particles of a 2 s life at the given age percentage, at rest, seeds 500 + i.
struct SheetStore
{
    ParticleBuffer p{kMemParticles};
    explicit SheetStore(size_t n, float agePercent = 0.0f)
    {
        p.Reserve(64);
        p.Resize(n);
        for (size_t i = 0; i < (n + 3) / 4 * 4; ++i)
        {
            for (int a = 0; a < 3; ++a)
                p.velocity[a][i] = p.animatedVelocity[a][i] = 0.0f;
            p.randomSeed[i] = 500u + uint32_t(i);
            p.agePercent[i] = agePercent;
            p.invStartLifetime[i] = 0.5f;
        }
    }
    float Value(const UVModule& m, size_t i = 0)
    {
        float values[64];
        m.Update(p, values);
        return values[i];
    }
};

UVModule EnabledSheet()
{
    UVModule m(kMemParticles);
    m.enabled = true;
    return m;
}
} // namespace

TEST(TextureSheetFrames, LifetimeSpeedAndFramesPerSecondGiveTheWorkedValues)
{
    // Default module over the life: the last frame at the end, never the first again.
    {
        UVModule m = EnabledSheet();
        const struct
        {
            float age, value;
        } cases[] = {{0.0f, 0.0f}, {50.0f, 0.49995f}, {100.0f, 0.9999f}};
        for (const auto& c : cases)
        {
            SheetStore s(1, c.age);
            EXPECT_FLOAT_EQ(s.Value(m), c.value) << c.age;
        }
        m.cycles = 2.0f;
        SheetStore s(1, 75.0f);
        EXPECT_NEAR(s.Value(m), 0.49985f, 1e-6f); // v = 1.49985
    }
    // 30 fps on 4 x 4 tiles: 1.875 sheets a second.
    {
        UVModule m = EnabledSheet();
        m.timeMode = kUVTimeFramesPerSecond;
        m.tilesX = m.tilesY = 4;
        SheetStore s(2, 25.0f); // 0.5 s of a 2 s life
        s.p.agePercent[1] = 30.0f;
        float values[4];
        m.Update(s.p, values);
        EXPECT_FLOAT_EQ(values[0], 0.9375f);
        EXPECT_NEAR(values[1], 0.125f, 1e-6f);
        // Sprite mode divides by the tiles too, whatever the sprites.
        m.mode = 1;
        m.Update(s.p, values);
        EXPECT_FLOAT_EQ(values[0], 0.9375f);
    }
    // Speed over (0, 10): the fraction times 0.999999.
    {
        UVModule m = EnabledSheet();
        m.timeMode = kUVTimeSpeed;
        m.speedRange = Vector2f(0, 10);
        SheetStore s(2);
        s.p.velocity[0][0] = 3.0f;
        s.p.animatedVelocity[1][0] = 4.0f;
        s.p.velocity[2][1] = 20.0f;
        float values[4];
        m.Update(s.p, values);
        EXPECT_FLOAT_EQ(values[0], 0.4999995f);
        EXPECT_FLOAT_EQ(values[1], 0.999999f);
    }
    // A constant position plus a start offset holds for the whole life.
    {
        UVModule m = EnabledSheet();
        m.frameOverTime.Reset(kMinMaxCurveScalar, 0.5f);
        m.startFrame.Reset(kMinMaxCurveScalar, 0.25f);
        for (float age : {0.0f, 60.0f})
        {
            SheetStore s(1, age);
            EXPECT_FLOAT_EQ(s.Value(m), 0.75f);
        }
    }
}

TEST(TextureSheetFrames, PositionsWrapIntoTheUnitRangeAndNeverReachOne)
{
    UVModule m = EnabledSheet();
    m.frameOverTime.Reset(kMinMaxCurveTwoScalars, -0.25f);
    SheetStore s(1, 10.0f);
    EXPECT_FLOAT_EQ(s.Value(m), 0.75f);
    // -1e-9 + 1 rounds to 1 in single precision: kept just below, on the last of 16 frames.
    m.frameOverTime.Reset(kMinMaxCurveTwoScalars, -1e-9f);
    const float tiny = s.Value(m);
    EXPECT_LT(tiny, 1.0f);
    EXPECT_EQ(std::floor(tiny * 16.0f), 15.0f);
    // Positions past 2^31 (huge cycles) stay whole floats: no 32-bit integer on the way.
    for (float cycles : {3.0e9f, 5.0e12f, -7.0e10f})
    {
        m.frameOverTime.Reset(kMinMaxCurveScalar, 0.5f);
        m.cycles = cycles;
        const float v = s.Value(m);
        EXPECT_GE(v, 0.0f) << cycles;
        EXPECT_LT(v, 1.0f) << cycles;
        EXPECT_EQ(v, 0.0f) << cycles; // cycles x 0.5 is whole at this size
    }
}

TEST(TextureSheetFrames, LargeGridsTakeTheTileProductIn64Bits)
{
    // 65536 x 65536 is 0 in 32 bits, which made the rate a division by zero.
    UVModule m = EnabledSheet();
    m.timeMode = kUVTimeFramesPerSecond;
    m.fps = 30.0f;
    m.tilesX = m.tilesY = 65536;
    SheetStore s(1, 50.0f); // 1 s
    EXPECT_FLOAT_EQ(s.Value(m), 30.0f / 4294967296.0f);
}

TEST(TextureSheetFrames, SingleRowMapsIntoItsRowAndRandomRowsStayPut)
{
    UVModule m = EnabledSheet();
    m.animationType = 1;
    m.randomRow = false;
    m.tilesX = m.tilesY = 4;
    m.frameOverTime.Reset(kMinMaxCurveScalar, 0.5f);
    const struct
    {
        int32_t row;
        float value;
    } rows[] = {{2, 0.625f}, {9, 0.875f}, {-1, 0.125f}};
    for (const auto& r : rows)
    {
        m.rowIndex = r.row;
        SheetStore s(1, 20.0f);
        EXPECT_FLOAT_EQ(s.Value(m), r.value) << r.row;
    }
    // A sprite list has no rows: the same settings give the value over the whole sequence.
    m.mode = 1;
    m.rowIndex = 2;
    SheetStore list(1, 20.0f);
    EXPECT_FLOAT_EQ(list.Value(m), 0.5f);
    m.mode = 0;

    m.randomRow = true;
    m.frameOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    SheetStore young(64, 10.0f), old(64, 90.0f);
    float a[64], b[64];
    m.Update(young.p, a);
    m.Update(old.p, b);
    std::set<float> seen;
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ(a[i], b[i]) << i;
        EXPECT_EQ(a[i] * 4.0f, std::floor(a[i] * 4.0f)) << i; // the start of a row
        seen.insert(a[i]);
    }
    EXPECT_EQ(seen, (std::set<float>{0.0f, 0.25f, 0.5f, 0.75f}));
}

TEST(TextureSheetFrames, StartFrameFrameOverTimeAndRandomRowDrawWithTheirOwnOffsets)
{
    SheetStore s(4, 0.0f);
    float values[4];
    {
        // Start frame between 0 and 0.5 per particle; the position adds nothing.
        UVModule m = EnabledSheet();
        m.frameOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        m.startFrame.Reset(kMinMaxCurveTwoScalars, 0.5f);
        m.startFrame.minScalar = 0.0f;
        m.Update(s.p, values);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(values[i], 0.5f * SeededParticleRandom(500 + i + 1454627760u)) << i;
    }
    {
        UVModule m = EnabledSheet();
        m.frameOverTime.Reset(kMinMaxCurveTwoScalars, 0.5f);
        m.frameOverTime.minScalar = 0.0f;
        m.Update(s.p, values);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(values[i], 0.5f * SeededParticleRandom(500 + i + 326370691u)) << i;
    }
    {
        // A random row of four: the row's start, floor(4 r).
        UVModule m = EnabledSheet();
        m.animationType = 1;
        m.randomRow = true;
        m.tilesX = m.tilesY = 4;
        m.frameOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        m.Update(s.p, values);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(values[i], std::floor(4.0f * SeededParticleRandom(500 + i + 2941263940u)) * 0.25f) << i;
    }
}

TEST(TextureSheetModule, DefaultsAndTheSpriteListOnReset)
{
    UVModule m(kMemParticles);
    EXPECT_FALSE(m.enabled);
    EXPECT_EQ(m.fps, 30.0f);
    EXPECT_EQ(m.frameOverTime.GetMode(), kMinMaxCurveCurve);
    EXPECT_FLOAT_EQ(m.frameOverTime.Evaluate(1.0f, 0.0f), 0.9999f);
    EXPECT_EQ(m.startFrame.GetMode(), kMinMaxCurveScalar);
    EXPECT_EQ(m.uvChannelMask, -1);
    EXPECT_TRUE(m.randomRow);
    ASSERT_EQ(m.sprites.size(), 1u);
    EXPECT_TRUE(m.sprites[0].sprite.IsNull());
    m.sprites.resize_initialized(3, UVModuleSprite());
    m.sprites[0].sprite = PPtr<Object>(42);
    m.ResetToDefaults();
    ASSERT_EQ(m.sprites.size(), 1u);
    EXPECT_EQ(m.sprites[0].sprite.GetInstanceID(), 42);

    const struct
    {
        int32_t stored, tiles, loaded;
    } rows[] = {{10, 4, 3}, {-2, 4, 0}, {1, 4, 1}};
    for (const auto& r : rows)
    {
        m.rowIndex = r.stored;
        m.tilesY = r.tiles;
        m.CheckConsistency();
        EXPECT_EQ(m.rowIndex, r.loaded);
    }
    // Outside sprite mode the frames are left alone and there is no texture.
    m.enabled = true;
    m.spriteFrames.push_back(SpriteFrameRecord{1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(PreparedSpriteTexture(m), 0u);
    EXPECT_EQ(m.spriteFrames.size(), 1u);
    EXPECT_EQ(m.spriteFrames[0].uMin, 1.0f);
    // Sprite mode with only null references: the one default frame.
    m.mode = 1;
    m.sprites.resize_initialized(2, UVModuleSprite());
    EXPECT_EQ(PreparedSpriteTexture(m), 0u);
    ASSERT_EQ(m.spriteFrames.size(), 1u);
    EXPECT_EQ(m.spriteFrames[0].uMax, 0.0f);
    EXPECT_EQ(m.spriteFrames[0].widthRatio, 1.0f);
}

TEST(TextureSheetModule, StoredValuesAreLimitedAfterEveryField)
{
    ParticleBytes b;
    b.U8(1).Align();
    b.U32(7).U32(0xFFFFFFFFu).F32(0.0f);                // mode, timeMode, fps
    b.Curve(kMinMaxCurveScalar, 1.5f, -1.0f);           // frameOverTime
    b.Curve(kMinMaxCurveTwoScalars, 0.5f, 2.0f);        // startFrame
    b.Floats({-1.0f, 2.0f});                            // speedRange
    b.U32(uint32_t(-3)).U32(0).U32(5).U32(9).F32(0.5f); // tiles, animationType, rowIndex, cycles
    b.U32(0x15).U8(0).Align();                          // uvChannelMask, randomRow
    b.U32(2).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0); // two null sprites (file 0, path 0)
    b.Align();
    b.F32(1.0f).F32(0.0f); // flipU, flipV
    UVModule m(kMemParticles);
    EXPECT_EQ(ReadDirectBytes(m, b.data.data(), b.data.size()), b.data.size());
    EXPECT_EQ(m.mode, 1);
    EXPECT_EQ(m.timeMode, 0);
    EXPECT_EQ(m.fps, 0.0001f);
    EXPECT_EQ(m.frameOverTime.scalar, 0.9999f);
    EXPECT_EQ(m.frameOverTime.minScalar, 0.0f);
    EXPECT_EQ(m.startFrame.minScalar, 0.9999f);
    EXPECT_EQ(m.speedRange.x, 0.0f);
    EXPECT_EQ(m.speedRange.y, 2.0f);
    EXPECT_EQ(m.tilesX, 1);
    EXPECT_EQ(m.tilesY, 1);
    EXPECT_EQ(m.animationType, 1);
    EXPECT_EQ(m.rowIndex, 9); // only the consistency check limits the row
    EXPECT_EQ(m.cycles, 1.0f);
    EXPECT_EQ(m.uvChannelMask, 0x15);
    EXPECT_FALSE(m.randomRow);
    EXPECT_EQ(m.sprites.size(), 2u);
    EXPECT_EQ(m.flipU, 1.0f);

    // The writer stores what memory holds, then limits it.
    m.mode = 5;
    m.fps = 200000.0f;
    const dynamic_array<uint8_t> bytes = WriteDirectBytes(m);
    EXPECT_EQ(bytes[4], 5);
    EXPECT_EQ(m.mode, 1);
    EXPECT_EQ(m.fps, 100000.0f);
}
