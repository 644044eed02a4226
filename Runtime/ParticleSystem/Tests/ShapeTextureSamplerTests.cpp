#include <gtest/gtest.h>
#include "Runtime/ParticleSystem/ParticleBuffer.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ShapeTextureSampler.h"

namespace
{
// Stands in for the resolved texture: the sampler only asks whether there is one.
Object* const kSomeTexture = reinterpret_cast<Object*>(uintptr_t(16));

struct SamplerCase
{
    ShapeModule shape{kMemParticles};
    ShapeTextureSampler sampler;

    SamplerCase(std::initializer_list<ColorRGBA32> texels, int32_t width, int32_t height)
    {
        std::vector<ColorRGBA32> v(texels);
        shape.SetTexturePixels(v.data(), width, height);
        shape.resolvedTexture = kSomeTexture;
    }
    ~SamplerCase() { shape.resolvedTexture = nullptr; }
    void Init() { sampler.Init(shape); }
    ColorRGBA32 At(float u, float v)
    {
        const float us[4] = {u, u, u, u}, vs[4] = {v, v, v, v};
        ColorRGBA32 out[4];
        sampler.Sample4(us, vs, out);
        return out[0];
    }
};

ColorRGBA32 Grey(uint8_t v, uint8_t a = 255) { return ColorRGBA32(v, v, v, a); }
} // namespace

TEST(ShapeTextureSampler, WithoutATextureNothingIsSet)
{
    ShapeModule shape(kMemParticles);
    ShapeTextureSampler sampler;
    sampler.Init(shape);
    EXPECT_FALSE(sampler.CanSample());
}

TEST(ShapeTextureSampler, NearestReadsTheLastColumnAtOneAndBilinearWeighsNeighbours)
{
    SamplerCase c({Grey(0), Grey(100), Grey(200), Grey(40)}, 4, 1);
    c.Init();
    EXPECT_EQ(c.At(1.0f, 0.0f).r, 40);
    EXPECT_EQ(c.At(0.0f, 0.0f).r, 0);
    c.shape.m_TextureBilinearFiltering = true;
    c.Init();
    // u = 0: x = 0 after the half-texel shift, weight 0 towards column 1.
    EXPECT_EQ(c.At(0.0f, 0.0f).r, 0);
    // u = 0.25: x' = 1 - 0.5 = 0.5, weight trunc(127.5) = 127: 0 + floor(100 x 127 / 256) = 49.
    EXPECT_EQ(c.At(0.25f, 0.0f).r, 49);
    // Going down: 200 -> 40 at weight 127 is 200 + floor(-160 x 127 / 256) = 200 - 80 = 120.
    EXPECT_EQ(c.At(0.75f, 0.0f).r, 120);
}

TEST(ShapeTextureSampler, AOneTexelWideTextureReadsTheSameColumnTwice)
{
    SamplerCase c({Grey(10), Grey(250)}, 1, 2);
    c.shape.m_TextureBilinearFiltering = true;
    c.Init();
    // v = 0.5: y' = 1 - 0.5 = 0.5, weight 127 between rows; the column never moves.
    EXPECT_EQ(c.At(0.9f, 0.5f).r, 10 + (240 * 127 >> 8));
}

TEST(ShapeTextureSampler, BilinearBlendsBothRowsAcrossBothColumns)
{
    SamplerCase c({Grey(0), Grey(100), Grey(200), Grey(40)}, 2, 2);
    c.shape.m_TextureBilinearFiltering = true;
    c.Init();
    // (0.5, 0.5): x' = y' = 1 - 0.5 = 0.5, both weights trunc(127.5) = 127.
    // top 0 + floor(100 x 127 / 256) = 49; bottom 200 + floor(-160 x 127 / 256) = 120;
    // 49 + floor(71 x 127 / 256) = 49 + 35 = 84.
    EXPECT_EQ(c.At(0.5f, 0.5f).r, 84);
}

TEST(ShapeTextureSampler, TheClipChannelIsTheOneCompared)
{
    SamplerCase c({ColorRGBA32(100, 255, 255, 255), ColorRGBA32(200, 0, 0, 255)}, 2, 1);
    c.shape.m_TextureClipChannel = 0;
    c.shape.m_TextureClipThreshold = 0.5f;
    c.Init();
    EXPECT_EQ(c.At(0.0f, 0.0f).a, 0) << "red 100 is below 128";
    EXPECT_EQ(c.At(0.9f, 0.0f).a, 255) << "red 200 passes, whatever the other channels";
}

TEST(ShapeTextureSampler, TheClipThresholdZeroesAlphaAndRemovesTheParticle)
{
    SamplerCase c({Grey(200, 127), Grey(200, 128)}, 2, 1);
    c.shape.m_TextureClipThreshold = 0.5f;
    c.shape.m_TextureColorAffectsParticles = false;
    c.Init();
    EXPECT_EQ(c.sampler.clipThreshold, 128);
    EXPECT_EQ(c.At(0.0f, 0.0f).a, 0);
    EXPECT_EQ(c.At(0.0f, 0.0f).r, 200); // clipped texels keep their colour
    EXPECT_EQ(c.At(0.9f, 0.0f).a, 128);
    EXPECT_EQ(c.At(0.9f, 0.0f).r, 255); // colour does not affect: white

    ParticleBuffer particles(kMemParticles);
    particles.Reserve(32);
    particles.Resize(3);
    for (size_t i = 0; i < 4; ++i)
    {
        particles.color.data()[i] = 0xFFFFFFFFu;
        particles.agePercent.data()[i] = 10.0f;
    }
    const float u[4] = {0.0f, 0.9f, 0.0f, 0.0f}, v[4] = {0, 0, 0, 0};
    c.sampler.ApplyToParticles4(particles, 0, u, v);
    EXPECT_EQ(particles.agePercent[0], kParticleKilledAge);
    EXPECT_EQ(particles.agePercent[1], 10.0f);
    EXPECT_EQ(particles.agePercent[2], kParticleKilledAge);
    // Past the count: coloured, never removed.
    EXPECT_EQ(particles.color.data()[3] >> 24, 0u);
    EXPECT_EQ(particles.agePercent.data()[3], 10.0f);
}

TEST(ShapeTextureSampler, AZeroThresholdRemovesNothingAndTheRoundingIsExact)
{
    SamplerCase c({ColorRGBA32(255, 128, 0, 0)}, 1, 1);
    c.shape.m_TextureAlphaAffectsParticles = true;
    c.Init();
    ParticleBuffer particles(kMemParticles);
    particles.Reserve(32);
    particles.Resize(4);
    for (size_t i = 0; i < 4; ++i)
    {
        particles.color[i] = ColorRGBA32(77, 255, 9, 200).GetUInt32();
        particles.agePercent[i] = 5.0f;
    }
    const float u[4] = {0, 0, 0, 0};
    c.sampler.ApplyToParticles4(particles, 0, u, u);
    const ColorRGBA32 p = ColorRGBA32::FromUInt32(particles.color[0]);
    EXPECT_EQ(p.r, 77);  // x 255
    EXPECT_EQ(p.g, 128); // 255 x 128
    EXPECT_EQ(p.b, 0);
    EXPECT_EQ(p.a, 0);
    EXPECT_EQ(particles.agePercent[0], 5.0f);

    // Neither colour nor alpha affecting: the particle keeps every channel.
    c.shape.m_TextureColorAffectsParticles = c.shape.m_TextureAlphaAffectsParticles = false;
    c.Init();
    particles.color[1] = ColorRGBA32(77, 1, 9, 200).GetUInt32();
    c.sampler.ApplyToParticles4(particles, 0, u, u);
    EXPECT_EQ(particles.color[1], ColorRGBA32(77, 1, 9, 200).GetUInt32());
}

TEST(ShapeTextureSampler, TheSizeIsTheOneTheTexelsWereReadAt)
{
    SamplerCase c({Grey(1), Grey(2), Grey(3), Grey(4)}, 2, 2);
    c.Init();
    EXPECT_EQ(c.sampler.width, 2);
    EXPECT_EQ(c.sampler.height, 2);
    EXPECT_EQ(c.At(0.9f, 0.9f).r, 4);
}

TEST(ShapeModuleConstruction, StartsDisabledThenTakesItsDefaults)
{
    ShapeModule shape(kMemParticles);
    EXPECT_TRUE(shape.enabled); // the defaults switch it on
    EXPECT_TRUE(shape.radius.hasValue);
    EXPECT_TRUE(shape.arc.hasValue);
    EXPECT_FALSE(shape.m_MeshSpawn.hasValue);
    EXPECT_EQ(shape.radius.speed.scalar, 1.0f);
    EXPECT_EQ(shape.resolvedMesh, nullptr);
    EXPECT_TRUE(shape.texturePixels.empty());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(shape.random.words[i], 0u);
        EXPECT_EQ(shape.random.words[4 + i], 1u);
        EXPECT_EQ(shape.random.words[8 + i], 1812433254u);
        EXPECT_EQ(shape.random.words[12 + i], 1900727103u);
    }
}
