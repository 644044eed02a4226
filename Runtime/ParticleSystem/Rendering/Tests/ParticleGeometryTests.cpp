#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/ParticleSystem/ParticleBuffer.h"
#include "Runtime/ParticleSystem/Rendering/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/Rendering/ParticleQuadWriters.h"
#include "Runtime/ParticleSystem/Rendering/ParticleRenderNodes.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSorting.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestRandom.h"

namespace
{
typedef ParticleSystemVertexStream S;

struct Placed
{
    Vector3f position;
    float size;
    float age = 10.0f;
    float rotation = 0.0f;
    Vector3f velocity = Vector3f(0, 0, 0);
    uint32_t color = 0x11223344u;
    uint32_t seed = 7;
};

// A store holding the particles as placed.
struct Store
{
    ParticleBuffer buffer{kMemParticles};
    explicit Store(const std::vector<Placed>& placed)
    {
        buffer.Resize(placed.size());
        for (size_t i = 0; i < placed.size(); ++i)
        {
            const Placed& p = placed[i];
            for (int a = 0; a < 3; ++a)
            {
                buffer.position[a][i] = (&p.position.x)[a];
                buffer.velocity[a][i] = (&p.velocity.x)[a];
                buffer.animatedVelocity[a][i] = 0.0f;
            }
            buffer.rotation[2][i] = p.rotation;
            buffer.size[0][i] = p.size;
            buffer.color[i] = p.color;
            buffer.randomSeed[i] = p.seed;
            buffer.agePercent[i] = p.age;
            buffer.invStartLifetime[i] = 1.0f;
        }
    }
};

// A camera at the origin whose axes are the world's, no size limits, flat normals along +z.
ParticleRenderData PlainFrame()
{
    ParticleRenderData d{};
    SetParticleRenderMatrices(d, Matrix4x4f::identity, Quaternionf(0, 0, 0, 1), Matrix4x4f::identity, Quaternionf(0, 0, 0, 1));
    d.scale = Vector3f(1, 1, 1);
    d.maxSizeOffset = -1.0f;
    d.normalBend = Vector3f(0, 0, 0.5f);
    d.cornerNormalScale = 1.0f;
    d.frameCount = 1.0f;
    d.depthEquation[2] = -1.0f;
    return d;
}

ParticleRendererSettings PlainSettings()
{
    ParticleRendererSettings s{};
    s.m_MaxParticleSize = 0.5f;
    s.m_LengthScale = 2.0f;
    s.m_AllowRoll = true;
    const uint8_t list[] = {0, 1, 3, 4, kParticleStreamEnd};
    std::memcpy(s.m_VertexStreams, list, sizeof(list));
    std::memcpy(s.m_ActiveVertexStreams, list, sizeof(list));
    return s;
}

struct Vertex36
{
    Vector3f position, normal;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(Vertex36) == 36, "the default quad vertex");

template <ParticleQuadFrame kFrame, bool kFull>
std::vector<Vertex36> Write(const Store& store, const ParticleRenderData& frame, const ParticleRendererSettings& settings)
{
    const size_t rounded = (store.buffer.GetParticleCount() + 3) & ~size_t(3);
    std::vector<Vertex36> out(rounded * 4);
    uint8_t* cursor = reinterpret_cast<uint8_t*>(out.data());
    ParticleRenderScratch scratch;
    ParticleRenderScratch::Allocate(scratch, uint32_t(store.buffer.GetParticleCount()), false, false);
    std::copy(store.buffer.color.begin(), store.buffer.color.end(), scratch.colors);
    WriteParticleQuads<kFrame, false, kFull>(cursor, frame, settings, ParticleSheetSettings(), store.buffer, scratch);
    ParticleRenderScratch::Free(scratch);
    EXPECT_EQ(cursor, reinterpret_cast<uint8_t*>(out.data() + out.size())) << "the cursor passes the whole groups";
    return out;
}

void ExpectNear(const Vector3f& got, const Vector3f& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}
} // namespace

TEST(ParticleVertexLayout, StreamListsGiveTheirStridesBlocksAndChannelCodes)
{
    struct Case
    {
        std::vector<uint8_t> list;
        bool custom;
        uint16_t stride, block;
        uint32_t mask;
        std::vector<std::pair<int, uint16_t>> codes;
    };
    const Case cases[] = {
        // The default quad: position, normal, colour, one 2-float texture channel.
        {{0, 1, 3, 4}, false, 36, 8, 0x1B, {{0, 0x0300}, {1, 0x0300}, {3, 0x0402}, {4, 0x0200}}},
        // SizeXY closes the first texture channel; Rotation is a partial one of 1 float.
        {{0, 3, 4, 13, 15}, true, 36, 20, 0x39, {{0, 0x0300}, {3, 0x0402}, {4, 0x0400}, {5, 0x0100}}},
        // A 4-component stream closes a channel by itself.
        {{26, 0}, true, 28, 16, 0x11, {{0, 0x0300}, {4, 0x0400}}},
        // Every writer writes a position first, so a list without one still counts it.
        {{3, 4}, true, 24, 8, 0x19, {{0, 0x0300}, {3, 0x0402}, {4, 0x0200}}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> list = c.list;
        list.push_back(kParticleStreamEnd);
        ParticleVertexLayout layout;
        ComputeParticleVertexLayout(list.data(), c.custom, false, 0, 0, layout);
        EXPECT_EQ(layout.stride, c.stride) << int(c.list[0]);
        EXPECT_EQ(layout.customBlockSize, c.block) << int(c.list[0]);
        EXPECT_EQ(layout.channelMask, c.mask) << int(c.list[0]);
        for (const auto& [channel, code] : c.codes)
            EXPECT_EQ(layout.channelCodes[channel], code) << "channel " << channel;
    }
}

TEST(ParticleVertexLayout, UnknownStreamsAreLoggedAndTakeNoRoomAndNoiseStreamsAreNoted)
{
    const uint8_t list[] = {0, 3, 99, 4, 40, 43, kParticleStreamEnd};
    ScopedLogCapture log;
    ParticleVertexLayout layout;
    ComputeParticleVertexLayout(list, true, false, 0, 0, layout);
    EXPECT_EQ(log.Count("Unexpected Particle System vertex stream (99)"), 1);
    EXPECT_EQ(layout.customBlockSize, 8 + 8 + 8);
    EXPECT_TRUE(layout.needsNoiseSum);
    EXPECT_TRUE(layout.needsNoiseSample);
}

TEST(ParticleRandom, TheStreamRandomIsOneSeededXorshiftStep)
{
    // Seed 0: w = 1900727103 (0x714ACB3F), t = 0, r = w ^ (w >> 19) = 0x714AC516; low 23 bits
    // 0x4AC516 = 4900118 times 2^-23 (one unit above).
    EXPECT_FLOAT_EQ(ParticleRandom01(0), 4900118.0f * 1.1920930e-7f);
    for (uint32_t s : {1u, 12345u, 0xFFFFFFFFu})
    {
        const float r = ParticleRandom01(s);
        EXPECT_GE(r, 0.0f);
        EXPECT_LE(r, 1.0f);
    }
}

TEST(ParticleQuadWriters, ViewQuadsSpanTheCameraAxesWithBentNormalsAndSheetCorners)
{
    Store store({{Vector3f(1, 2, 3), 0.5f}});
    const std::vector<Vertex36> v = Write<ParticleQuadFrame::View, false>(store, PlainFrame(), PlainSettings());
    const Vector3f want[4] = {{0.75f, 2.25f, 3}, {1.25f, 2.25f, 3}, {1.25f, 1.75f, 3}, {0.75f, 1.75f, 3}};
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const float h = 0.70710677f;
    // Bend + corner direction of vertices 0 and 1, then their opposites.
    const Vector3f normals[4] = {{-h, h, 0.5f}, {h, h, 0.5f}, {h, -h, 0.5f}, {-h, -h, 0.5f}};
    for (int k = 0; k < 4; ++k)
    {
        ExpectNear(v[size_t(k)].position, want[k], "position");
        ExpectNear(v[size_t(k)].normal, normals[k], "normal");
        EXPECT_EQ(v[size_t(k)].color, 0x11223344u);
        EXPECT_EQ(v[size_t(k)].u, uv[k][0]);
        EXPECT_EQ(v[size_t(k)].v, uv[k][1]);
    }
}

TEST(ParticleQuadWriters, RotationPivotAgeAndFlipShapeTheQuad)
{
    const ParticleRenderData frame = PlainFrame();
    {
        // A quarter turn: vertex 0 moves to the upper right of the centre.
        Store store({{Vector3f(0, 0, 0), 0.5f, 10.0f, 1.5707964f}});
        const std::vector<Vertex36> v = Write<ParticleQuadFrame::View, false>(store, frame, PlainSettings());
        ExpectNear(v[0].position, Vector3f(0.25f, 0.25f, 0), "turned corner");
        ExpectNear(v[1].position, Vector3f(0.25f, -0.25f, 0), "turned corner");
    }
    {
        // Pivot x 0.5: the left edge passes through the centre, the right edge one size right.
        Store store({{Vector3f(2, 0, 0), 0.4f}});
        ParticleRendererSettings settings = PlainSettings();
        settings.m_Pivot = Vector3f(0.5f, 0, 0);
        const std::vector<Vertex36> v = Write<ParticleQuadFrame::View, true>(store, frame, settings);
        EXPECT_NEAR(v[0].position.x, 2.0f, 1e-6f);
        EXPECT_NEAR(v[3].position.x, 2.0f, 1e-6f);
        EXPECT_NEAR(v[1].position.x, 2.4f, 1e-6f);
        EXPECT_NEAR(v[1].position.y, 0.2f, 1e-6f);
    }
    {
        // At the end of its life a particle collapses onto its centre; just before, full size.
        Store store({{Vector3f(1, 1, 1), 0.5f, 100.0f}, {Vector3f(1, 1, 1), 0.5f, 99.9f}});
        const std::vector<Vertex36> v = Write<ParticleQuadFrame::View, false>(store, frame, PlainSettings());
        for (int k = 0; k < 4; ++k)
            ExpectNear(v[size_t(k)].position, Vector3f(1, 1, 1), "collapsed");
        EXPECT_NEAR(v[5].position.x - v[4].position.x, 0.5f, 1e-6f);
    }
    {
        // Flip x swaps left and right sheet corners; x and y together turn them by half a turn.
        Store store({{Vector3f(0, 0, 0), 1.0f}});
        ParticleRenderData flipped = frame;
        flipped.flags |= kParticleFlagFlip;
        ParticleRendererSettings settings = PlainSettings();
        settings.m_Flip = Vector3f(1, 0, 0);
        std::vector<Vertex36> v = Write<ParticleQuadFrame::View, false>(store, flipped, settings);
        EXPECT_EQ(v[0].u, 1.0f);
        EXPECT_EQ(v[0].v, 1.0f);
        EXPECT_EQ(v[2].u, 0.0f);
        EXPECT_EQ(v[2].v, 0.0f);
        ExpectNear(v[0].position, Vector3f(-0.5f, 0.5f, 0), "geometry is not flipped");
        settings.m_Flip = Vector3f(1, 1, 0);
        v = Write<ParticleQuadFrame::View, false>(store, flipped, settings);
        EXPECT_EQ(v[0].u, 1.0f);
        EXPECT_EQ(v[0].v, 0.0f);
        EXPECT_EQ(v[1].u, 0.0f);
        EXPECT_EQ(v[1].v, 0.0f);
    }
}

TEST(ParticleQuadWriters, TheFastCameraFacingWriterGivesTheFullWritersBytesAtPivotZero)
{
    // The fast writer runs eight particles on eight lanes; the full one particle by particle.
    // At pivot 0 without sprite frames both must write the same bytes, case by case.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> place(-20.0f, 20.0f), unit(0.0f, 1.0f);
    std::vector<Placed> placed;
    for (int i = 0; i < 23; ++i)
    {
        Placed p{Vector3f(place(random), place(random), place(random)), unit(random) * 2.0f};
        p.age = i % 7 == 0 ? 100.0f : unit(random) * 100.0f;
        p.rotation = place(random);
        p.color = uint32_t(random());
        p.seed = uint32_t(random());
        placed.push_back(p);
    }
    placed[3].size = 0.0f;
    placed[4].rotation = 0.0f;
    const Store store(placed);
    const float sheetFrames[24] = {0.0f, 0.1f, 0.5f, 0.99f, 1.0f, 0.25f, 0.3f, 0.7f, 0.8f, 0.05f, 0.6f, 0.4f,
                                   0.15f, 0.95f, 0.45f, 0.55f, 0.65f, 0.75f, 0.85f, 0.2f, 0.35f, 0.9f, 0.0f, 0.0f};
    struct Case
    {
        const char* name;
        void (*adjust)(ParticleRenderData&, ParticleRendererSettings&);
        bool sorted, sheet;
    };
    const Case cases[] = {
        {"plain", [](ParticleRenderData&, ParticleRendererSettings&) {}, false, false},
        {"turned camera, scaled system, no roll",
         [](ParticleRenderData& f, ParticleRendererSettings& s) {
             Matrix4x4f view;
             view.MakeTranslationRotation(Vector3f(1, 2, 3), Quaternionf(0.1f, 0.3f, -0.2f, 0.927362f));
             SetParticleRenderMatrices(f, view, Quaternionf(0.1f, 0.3f, -0.2f, 0.927362f), Matrix4x4f::identity, Quaternionf(0, 0, 0, 1));
             f.systemMatrix.MakeTranslationRotationScale(Vector3f(-4, 0.5f, 2), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 0.5f, 1.5f));
             f.scale = Vector3f(2, 0.5f, 1.5f);
             s.m_AllowRoll = false;
         },
         false, false},
        {"local alignment on the system's columns",
         [](ParticleRenderData& f, ParticleRendererSettings& s) {
             f.systemMatrix.MakeTranslationRotationScale(Vector3f(1, 1, 1), Quaternionf(0.6f, 0, 0, 0.8f), Vector3f(1, 3, 1));
             f.flags |= kParticleFlagLocalColumns;
             s.m_RenderAlignment = kParticleAlignLocal;
         },
         false, false},
        {"world alignment", [](ParticleRenderData&, ParticleRendererSettings& s) { s.m_RenderAlignment = kParticleAlignWorld; }, false, false},
        {"size limits and a negative normal scale",
         [](ParticleRenderData& f, ParticleRendererSettings&) {
             f.minSizeSlope = 0.02f;
             f.minSizeOffset = -0.1f;
             f.maxSizeSlope = 0.05f;
             f.maxSizeOffset = 0.0f;
             f.cornerNormalScale = -0.7f;
         },
         false, false},
        {"shadow caster, sorted",
         [](ParticleRenderData& f, ParticleRendererSettings& s) {
             f.flags |= kParticleFlagShadowCaster;
             s.m_ShadowBias = 0.3f;
         },
         true, false},
        {"flipped 3 x 2 sheet",
         [](ParticleRenderData& f, ParticleRendererSettings& s) {
             f.flags |= kParticleFlagFlip | kParticleFlagSheetAnimated | 3u | (2u << kParticleFlagTilesYShift) | (1u << kParticleFlagUVChannelShift);
             f.frameCount = 6.0f;
             s.m_Flip = Vector3f(0.5f, 0.5f, 0);
         },
         false, true},
    };
    for (const Case& c : cases)
    {
        ParticleRenderData frame = PlainFrame();
        ParticleRendererSettings settings = PlainSettings();
        c.adjust(frame, settings);
        ParticleRenderScratch scratch;
        ParticleRenderScratch::Allocate(scratch, uint32_t(placed.size()), c.sheet, c.sorted);
        std::copy(store.buffer.color.begin(), store.buffer.color.end(), scratch.colors);
        if (c.sorted)
            for (uint32_t i = 0; i < 24; ++i)
                scratch.sortEntries[i] = ParticleSortEntry{i < 23 ? (i * 7) % 23 : 22u, 0.0f};
        if (c.sheet)
            std::copy(sheetFrames, sheetFrames + placed.size(), scratch.sheetFrames);
        std::vector<uint8_t> fast(24 * 4 * 36, 0xAB), full(24 * 4 * 36, 0xCD);
        uint8_t* a = fast.data();
        uint8_t* b = full.data();
        WriteParticleQuads<ParticleQuadFrame::View, false, false>(a, frame, settings, ParticleSheetSettings(), store.buffer, scratch);
        WriteParticleQuads<ParticleQuadFrame::View, false, true>(b, frame, settings, ParticleSheetSettings(), store.buffer, scratch);
        ParticleRenderScratch::Free(scratch);
        EXPECT_EQ(a - fast.data(), ptrdiff_t(fast.size())) << c.name;
        EXPECT_EQ(b - full.data(), ptrdiff_t(full.size())) << c.name;
        for (size_t i = 0; i < fast.size(); ++i)
            if (fast[i] != full[i])
            {
                ADD_FAILURE() << c.name << ": first different byte " << i << " (vertex " << i / 36 << ", word " << i % 36 / 4 << ")";
                break;
            }
    }
}

TEST(ParticleQuadWriters, ARunLargerThanTheCachesGivesTheFullWritersBytesAtAnyOutputAlignment)
{
    // 8002 particles write over a megabyte: on a 16-byte boundary the fast writer goes around
    // the caches (in 32-byte words from a 32-byte boundary on), four bytes off it cannot; either
    // way, in store order and sorted, the bytes are the full writer's, and nothing before the
    // output or past its whole groups is touched.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> place(-20.0f, 20.0f), unit(0.0f, 1.0f);
    std::vector<Placed> placed;
    for (int i = 0; i < 8002; ++i)
    {
        Placed p{Vector3f(place(random), place(random), place(random)), unit(random) * 2.0f};
        p.age = i % 7 == 0 ? 100.0f : unit(random) * 100.0f;
        p.rotation = place(random);
        p.color = uint32_t(random());
        placed.push_back(p);
    }
    const Store store(placed);
    const size_t bytes = 8004 * 4 * 36;
    for (bool sorted : {false, true})
    {
        ParticleRenderScratch scratch;
        ParticleRenderScratch::Allocate(scratch, uint32_t(placed.size()), false, sorted);
        std::copy(store.buffer.color.begin(), store.buffer.color.end(), scratch.colors);
        if (sorted)
            for (uint32_t i = 0; i < 8004; ++i)
                scratch.sortEntries[i] = ParticleSortEntry{i < 8002 ? (i * 101) % 8002 : 8001u, 0.0f};
        std::vector<uint8_t> full(bytes);
        uint8_t* b = full.data();
        WriteParticleQuads<ParticleQuadFrame::View, false, true>(b, PlainFrame(), PlainSettings(), ParticleSheetSettings(), store.buffer, scratch);
        // On a 32-byte boundary, 16 bytes past one, and 4 bytes off a 16-byte boundary.
        for (size_t past : {size_t(0), size_t(16), size_t(4)})
        {
            std::vector<uint8_t> out(bytes + 96, 0xAB);
            const size_t offset = 32 - reinterpret_cast<uintptr_t>(out.data()) % 32 + past;
            uint8_t* a = out.data() + offset;
            WriteParticleQuads<ParticleQuadFrame::View, false, false>(a, PlainFrame(), PlainSettings(), ParticleSheetSettings(), store.buffer, scratch);
            EXPECT_EQ(a, out.data() + offset + bytes) << past << " sorted " << sorted;
            EXPECT_EQ(std::memcmp(out.data() + offset, full.data(), bytes), 0) << past << " sorted " << sorted;
            EXPECT_TRUE(std::all_of(out.begin(), out.begin() + ptrdiff_t(offset), [](uint8_t x) { return x == 0xAB; })) << past << " sorted " << sorted;
            EXPECT_TRUE(std::all_of(out.begin() + ptrdiff_t(offset + bytes), out.end(), [](uint8_t x) { return x == 0xAB; })) << past << " sorted " << sorted;
        }
        ParticleRenderScratch::Free(scratch);
    }
}

TEST(ParticleQuadWriters, StretchedQuadsTrailTheirParticleByLengthScaleTimesSize)
{
    Placed p{Vector3f(0, 0, 5), 0.5f};
    p.velocity = Vector3f(2, 0, 0);
    Store store({p});
    const std::vector<Vertex36> v = Write<ParticleQuadFrame::Stretched, false>(store, PlainFrame(), PlainSettings());
    // Length 2 x 1 x 0.5 behind the head, half the size either side.
    ExpectNear(v[0].position, Vector3f(0, 0.25f, 5), "head");
    ExpectNear(v[1].position, Vector3f(-1, 0.25f, 5), "tail");
    ExpectNear(v[2].position, Vector3f(-1, -0.25f, 5), "tail");
    ExpectNear(v[3].position, Vector3f(0, -0.25f, 5), "head");
}

TEST(ParticleQuadWriters, CustomStreamsAppendTheParticleBlockAndLogUnknownStreamsOnce)
{
    Store store({{Vector3f(1, 0, 0), 1.0f}, {Vector3f(2, 0, 0), 1.0f}});
    ParticleRendererSettings settings = PlainSettings();
    settings.m_UseCustomVertexStreams = true;
    const uint8_t list[] = {0, 3, 99, 4, 21, kParticleStreamEnd};
    std::memcpy(settings.m_ActiveVertexStreams, list, sizeof(list));
    ParticleVertexLayout layout;
    ComputeParticleVertexLayout(list, true, false, 0, 0, layout);
    settings.m_CustomBlockSize = layout.customBlockSize;
    ASSERT_EQ(layout.stride, 28);
    store.buffer.agePercent[1] = 50.0f;

    std::vector<uint8_t> out(4 * 4 * 28, 0xEE);
    uint8_t* cursor = out.data();
    ParticleRenderScratch scratch;
    ParticleRenderScratch::Allocate(scratch, 2, false, false);
    std::fill(scratch.colors, scratch.colors + 2, 0xFF0000FFu);
    ScopedLogCapture log;
    WriteParticleQuads<ParticleQuadFrame::View, false, false>(cursor, PlainFrame(), settings, ParticleSheetSettings(), store.buffer, scratch);
    ParticleRenderScratch::Free(scratch);
    EXPECT_EQ(cursor - out.data(), 4 * 4 * 28);
    EXPECT_EQ(log.Count("Unexpected Particle System vertex stream (99)"), 1);
    // Vertex 6 (particle 1, corner 2): position, colour, then the block: corner (1, 0) and age.
    float f[7];
    std::memcpy(f, out.data() + 6 * 28, sizeof(f));
    EXPECT_NEAR(f[0], 2.5f, 1e-6f);
    uint32_t color;
    std::memcpy(&color, out.data() + 6 * 28 + 12, 4);
    EXPECT_EQ(color, 0xFF0000FFu);
    std::memcpy(f, out.data() + 6 * 28 + 16, 12);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], 0.0f);
    EXPECT_FLOAT_EQ(f[2], 0.5f);
}

TEST(ParticleStreamBlock, ConstantStreamsFillEachRecordInListOrderAndPerVertexOnesKeepTheirRoom)
{
    Store store({{Vector3f(1, 0, 0), 1.5f, 10.0f, 0.3f}, {Vector3f(2, 0, 0), 2.5f, 50.0f, 0.7f}});
    store.buffer.randomSeed[1] = 1000;
    store.buffer.invStartLifetime[1] = 0.25f;
    const uint8_t list[] = {uint8_t(S::Position), uint8_t(S::FrameIndex), uint8_t(S::SizeXYZ), uint8_t(S::Rotation3D),
                            uint8_t(S::RotationSpeed), uint8_t(S::Center), uint8_t(S::FixedRandomXY), uint8_t(S::AgedRandomX),
                            uint8_t(S::CustomData1XY), uint8_t(S::InverseStartLifetime), kParticleStreamEnd};
    // Bytes: 4 + 12 + 12 + 4 + 12 (the centre, left for the writer) + 8 + 4 + 8 + 4.
    const uint32_t stride = 68;
    ParticleVertexLayout layout;
    ComputeParticleVertexLayout(list, true, false, 0, 0, layout);
    ASSERT_EQ(layout.customBlockSize, stride);
    ParticleRenderData frame = PlainFrame();
    frame.frameCount = 4.0f;
    ParticleRenderScratch scratch;
    ParticleRenderScratch::Allocate(scratch, 2, true, false);
    scratch.sheetFrames[0] = 0.25f;
    scratch.sheetFrames[1] = 0.625f;
    std::vector<float> block(2 * stride / 4, -7.0f); // two records
    StreamWriteTable table;
    FillParticleStreamBlock(list, reinterpret_cast<uint8_t*>(block.data()), stride, false, frame, store.buffer, scratch, table, false);
    ParticleRenderScratch::Free(scratch);

    const struct
    {
        size_t particle;
        const char* what;
        std::vector<float> expected;
        size_t at; // float offset inside the record
    } rows[] = {
        {0, "frame index", {1.0f}, 0},
        {1, "frame index", {2.5f}, 0},
        {1, "uniform sizes repeat x", {2.5f, 2.5f, 2.5f}, 1},
        {1, "one angle: (0, 0, z)", {0.0f, 0.0f, 0.7f}, 4},
        {1, "no angular speeds", {0.0f}, 7},
        {1, "the centre's room is left", {-7.0f, -7.0f, -7.0f}, 8},
        {1, "fixed random", {SeededParticleRandom(1000 + 1068538453u), SeededParticleRandom(1000 + 1068538453u + 1)}, 11},
        {0, "aged random", {SeededParticleRandom(7 + 1000000 + 1068538453u)}, 13},
        {1, "aged random", {SeededParticleRandom(1000 + 5000000 + 1068538453u)}, 13},
        {1, "no custom data", {0.0f, 0.0f}, 14},
        {1, "inverse start lifetime", {0.25f}, 16},
    };
    for (const auto& row : rows)
        for (size_t c = 0; c < row.expected.size(); ++c)
            EXPECT_EQ(block[row.particle * 17 + row.at + c], row.expected[c]) << row.what << " of particle " << row.particle << ", component " << c;
    EXPECT_EQ(table.destination[uint8_t(S::Position)], reinterpret_cast<uint8_t*>(block.data()));
    EXPECT_EQ(table.destination[uint8_t(S::Center)], reinterpret_cast<uint8_t*>(block.data()) + 32);
    EXPECT_EQ(table.destination[uint8_t(S::Normal)], nullptr);
}

TEST(ParticleQuadWriters, TheWriterChoiceFollowsModeAlignmentAndPass)
{
    typedef ParticleQuadFrame F;
    EXPECT_EQ(ChooseParticleQuadWriter(0, kParticleAlignFacing, false, false, false), (&WriteParticleQuads<F::Facing, false, false>));
    EXPECT_EQ(ChooseParticleQuadWriter(0, kParticleAlignFacing, true, false, false), (&WriteParticleQuads<F::View, false, false>))
        << "shadow casters face the view";
    EXPECT_EQ(ChooseParticleQuadWriter(0, kParticleAlignVelocity, false, true, true), (&WriteParticleQuads<F::Velocity, true, true>));
    EXPECT_EQ(ChooseParticleQuadWriter(1, kParticleAlignView, false, true, false), (&WriteParticleQuads<F::Stretched, false, false>));
    EXPECT_EQ(ChooseParticleQuadWriter(3, kParticleAlignWorld, false, false, true), (&WriteParticleQuads<F::Vertical, false, true>));
    EXPECT_EQ(ChooseParticleQuadWriter(4, kParticleAlignView, false, false, false), nullptr);
    EXPECT_EQ(ChooseParticleQuadWriter(6, kParticleAlignView, false, false, false), nullptr) << "modes past None draw nothing";
}

TEST(ParticleSorting, DistanceAndAgeOrdersPaddedToWholeGroups)
{
    ParticleRenderData frame = PlainFrame();
    {
        Store store({{Vector3f(0, 0, 3), 1}, {Vector3f(0, 0, 1), 1}, {Vector3f(0, 0, 5), 1}, {Vector3f(0, 0, 2), 1}, {Vector3f(0, 0, 4), 1}});
        ParticleRenderScratch scratch;
        ParticleRenderScratch::Allocate(scratch, 5, false, true);
        SortParticles(frame, store.buffer, kParticleSortByDistance, scratch);
        std::vector<uint32_t> order;
        for (int i = 0; i < 8; ++i)
            order.push_back(scratch.sortEntries[i].index);
        EXPECT_EQ(order, (std::vector<uint32_t>{2, 4, 0, 3, 1, 1, 1, 1})) << "farthest first, the last repeated";
        ParticleRenderScratch::Free(scratch);
    }
    {
        // Orthographic: near clip 0.3 plus the depth along the camera's z axis, never above
        // -1e-6, so a particle behind the camera keeps a negative key.
        ParticleRenderData ortho = PlainFrame();
        ortho.flags |= kParticleFlagOrthographic;
        ortho.nearClip = 0.3f;
        Store store({{Vector3f(0, 0, -2), 1}, {Vector3f(0, 0, 1), 1}, {Vector3f(0, 0, -5), 1}});
        ParticleRenderScratch scratch;
        ParticleRenderScratch::Allocate(scratch, 3, false, true);
        SortParticles(ortho, store.buffer, kParticleSortByDistance, scratch);
        const uint32_t expectedOrder[3] = {2, 0, 1};
        const float expectedKeys[3] = {0.3f - 5.0f, 0.3f - 2.0f, -1e-6f};
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(scratch.sortEntries[i].index, expectedOrder[i]) << i;
            EXPECT_FLOAT_EQ(scratch.sortEntries[i].key, expectedKeys[i]) << i;
        }
        ParticleRenderScratch::Free(scratch);
    }
    {
        // 0.5 s and 2 s of life left; past the end of life the key is 0.
        Store store({{Vector3f(0, 0, 0), 1, 50.0f}, {Vector3f(0, 0, 0), 1, 50.0f}, {Vector3f(0, 0, 0), 1, 120.0f}});
        store.buffer.invStartLifetime[1] = 0.25f;
        for (int mode : {kParticleSortOldestInFront, kParticleSortYoungestInFront})
        {
            ParticleRenderScratch scratch;
            ParticleRenderScratch::Allocate(scratch, 3, false, true);
            SortParticles(frame, store.buffer, mode, scratch);
            std::vector<uint32_t> order{scratch.sortEntries[0].index, scratch.sortEntries[1].index, scratch.sortEntries[2].index};
            EXPECT_EQ(order, mode == kParticleSortOldestInFront ? (std::vector<uint32_t>{1, 0, 2}) : (std::vector<uint32_t>{2, 0, 1}));
            EXPECT_EQ(scratch.sortEntries[mode == kParticleSortOldestInFront ? 2 : 0].key, 0.0f);
            EXPECT_EQ(scratch.sortEntries[mode == kParticleSortOldestInFront ? 0 : 2].key, 200.0f);
            ParticleRenderScratch::Free(scratch);
        }
    }
    {
        ParticleRenderScratch scratch;
        ParticleRenderScratch::Allocate(scratch, 5, false, false);
        EXPECT_EQ(scratch.sortEntries, nullptr) << "no sort, no entries";
        EXPECT_EQ(reinterpret_cast<uint8_t*>(scratch.colors), scratch.block);
        ParticleRenderScratch::Free(scratch);
        ParticleRenderScratch::Allocate(scratch, 0, true, true);
        EXPECT_EQ(scratch.block, nullptr);
    }
}

TEST(ParticleSorting, TheIntrospectiveSortOrdersKeysByTheirBitsOnEveryPath)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> key(-100.0f, 100.0f);
    for (int64_t budget : {int64_t(1000), int64_t(0)}) // quicksort with insertion, and the heap
    {
        std::vector<ParticleSortEntry> entries(1000);
        for (uint32_t i = 0; i < entries.size(); ++i)
            entries[i] = ParticleSortEntry{i, key(random)};
        auto bits = [](const ParticleSortEntry& e) {
            uint32_t b;
            std::memcpy(&b, &e.key, 4);
            return b;
        };
        std::vector<ParticleSortEntry> want = entries;
        std::sort(want.begin(), want.end(), [&](const ParticleSortEntry& a, const ParticleSortEntry& b) { return bits(a) > bits(b); });
        SortParticleEntriesDescending(entries.data(), entries.data() + entries.size(), budget);
        for (size_t i = 0; i < entries.size(); ++i)
            ASSERT_EQ(bits(entries[i]), bits(want[i])) << i;
        SortParticleEntriesAscending(entries.data(), entries.data() + entries.size(), budget);
        EXPECT_EQ(bits(entries.front()), bits(want.back()));
    }
}

TEST(ParticleRenderBasis, NormalDirectionBendsNormalsAndVerticalQuadsStandUpright)
{
    Store store({{Vector3f(0, 0, 0), 1}});
    ParticleRendererSettings settings = PlainSettings();
    for (float direction : {1.0f, 0.0f})
        for (uint16_t mode : {uint16_t(kParticleRenderBillboard), uint16_t(kParticleRenderStretched)})
        {
            ParticleRenderData frame = PlainFrame();
            settings.m_NormalDirection = direction;
            settings.m_RenderMode = mode;
            ParticleRenderScratch scratch;
            ParticleRenderScratch::Allocate(scratch, 1, false, false);
            PrepareParticleRenderBasis(nullptr, scratch, store.buffer, frame, settings);
            ParticleRenderScratch::Free(scratch);
            ExpectNear(frame.normalBend, Vector3f(0, 0, direction), "bend");
            EXPECT_NEAR(frame.cornerNormalScale, direction == 1.0f ? 0.0f : (mode == kParticleRenderBillboard ? 0.70710677f : 1.0f), 1e-6f);
        }
}

TEST(ParticleGeometry, TileCountsSaturateAndQuadIndicesRepeatOnePattern)
{
    const uint32_t packed = PackParticleTiles(1024, 512);
    EXPECT_EQ(packed & kParticleFlagTilesXMask, 1023u) << "not 0";
    EXPECT_EQ(packed >> kParticleFlagTilesYShift, 511u);
    EXPECT_EQ(PackParticleTiles(0, -3), 1u | 1u << kParticleFlagTilesYShift);
    uint16_t indices[12];
    WriteQuadIndices(indices, 2);
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 12), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
}

TEST(ParticleDrawRanges, BillboardsDrawInChunksOf16384AndTrailsFromTheirStride)
{
    ParticleNodeData node{};
    node.frame.particleCount = 40000;
    node.frame.vertexStride = 36;
    node.frame.indexOffset = 24;
    node.frame.trailVertexCount = 10;
    node.frame.trailVertexOffset = 100;
    const ParticleNodeData* items[2] = {&node, &node};
    const uint32_t subsets[2] = {0, 1};
    dynamic_array<GfxDrawArgs> trails(kMemTempAlloc), particles(kMemTempAlloc);
    CollectParticleDrawRanges(items, subsets, 2, false, trails, particles);
    ASSERT_EQ(particles.size(), 3u);
    const uint32_t counts[3] = {98304, 98304, 43392};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(particles[i].indexCount, counts[i]);
        EXPECT_EQ(particles[i].baseVertex, 65536 * i);
        EXPECT_EQ(particles[i].firstIndexByte, 24u) << "every chunk reuses one index range";
    }
    EXPECT_EQ(particles[2].vertexCount, 4u * 7232);
    ASSERT_EQ(trails.size(), 1u);
    EXPECT_EQ(trails[0].firstVertex, 5u) << "byte 100 in 24-byte vertices";

    // Nothing for an empty system's trails, or a mode past None.
    node.frame.particleCount = 0;
    trails.clear();
    particles.clear();
    CollectParticleDrawRanges(items, subsets, 2, false, trails, particles);
    EXPECT_TRUE(trails.empty());
    node.frame.particleCount = 8;
    node.renderMode = 7;
    CollectParticleDrawRanges(items, subsets, 1, false, trails, particles);
    EXPECT_TRUE(particles.empty());
}

TEST(ParticleDrawRanges, BatchKeysMixLayoutTrailLightingAndSprite)
{
    EXPECT_EQ(ParticleBatchKey(7, 0, 0, 0), 251559u);
    EXPECT_EQ(ParticleBatchKey(1, -1, 2, 0), 4294930204u);
    EXPECT_NE(ParticleBatchKey(7, 0, 0, 0), ParticleBatchKey(8, 0, 0, 0));
}
