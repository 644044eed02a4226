#include <gtest/gtest.h>
#include "Runtime/Graphics/Lightmap/EnlightenSceneMapping.h"

namespace
{
// `systems` systems of `renderersPerSystem` renderers each, every system on its own atlas,
// renderer IDs from firstID, input hashes (hashBase + system, 0).
EnlightenSceneMapping MakeScene(int32_t systems, int32_t renderersPerSystem, int32_t firstID, uint64_t hashBase, int32_t probesets)
{
    EnlightenSceneMapping m;
    for (int32_t s = 0; s < systems; ++s)
    {
        EnlightenSystemInformation system;
        system.rendererIndex = uint32_t(m.m_Renderers.size());
        system.rendererSize = uint32_t(renderersPerSystem);
        system.atlasIndex = s;
        system.inputSystemHash = Hash128(hashBase + uint64_t(s), 0);
        m.m_Systems.push_back(system);
        for (int32_t r = 0; r < renderersPerSystem; ++r)
        {
            EnlightenRendererInformation renderer;
            renderer.renderer.SetInstanceID(firstID++);
            renderer.systemId = s;
            m.m_Renderers.push_back(renderer);
        }
        EnlightenSystemAtlasInformation atlas;
        atlas.firstSystemId = s;
        m.m_SystemAtlases.push_back(atlas);
    }
    for (int32_t p = 0; p < probesets; ++p)
        m.m_Probesets.push_back(Hash128(hashBase, 100 + uint64_t(p)));
    m.RebuildRendererLookup();
    return m;
}
} // namespace

TEST(EnlightenSceneMapping, LookupKeepsTheLowestRecordOfARenderer)
{
    EnlightenSceneMapping m = MakeScene(1, 3, 50, 1, 0);
    m.m_Renderers[2].renderer.SetInstanceID(50);
    m.RebuildRendererLookup();
    EXPECT_EQ(m.GetRendererInformation(50), &m.m_Renderers[0]);
    EXPECT_EQ(m.GetRendererInformation(51), &m.m_Renderers[1]);
    EXPECT_EQ(m.GetRendererInformation(52), nullptr);
    EXPECT_EQ(m.GetInputSystemHash(51), Hash128(1, 0));
    EXPECT_EQ(m.GetInputSystemHash(99), Hash128());
    EXPECT_EQ(m.GetSystemRenderers(-1), nullptr);
    EXPECT_EQ(m.GetSystemRenderers(1), nullptr);
    EXPECT_EQ(m.GetSystemRendererCount(1), 0u);
    EXPECT_EQ(m.GetSystemRendererCount(0), 3u);
}

TEST(EnlightenSceneMapping, RemovingTheMiddleSceneRenumbersEverythingAfterIt)
{
    EnlightenSceneMapping m;
    m.Append(1, MakeScene(1, 1, 10, 100, 1));
    m.Append(2, MakeScene(2, 2, 20, 200, 2));
    m.Append(3, MakeScene(2, 1, 30, 300, 1));
    EnlightenTerrainChunksInformation terrain;
    terrain.numChunksInX = terrain.numChunksInY = 1;
    for (int32_t first : {0, 1, 2, 4})
    {
        terrain.firstSystemId = first;
        m.m_TerrainChunks.push_back(terrain);
    }
    ASSERT_TRUE(m.IsConsistent());

    const LightmapIndexShift shift = m.RemoveScene(m.FindSceneRange(2));
    EXPECT_EQ(shift.from, 3); // atlases 1 and 2 went
    EXPECT_EQ(shift.delta, -2);
    ASSERT_EQ(m.m_Systems.size(), 3u);
    EXPECT_EQ(m.m_Systems[1].rendererIndex, 1u);
    EXPECT_EQ(m.m_Systems[1].atlasIndex, 1);
    EXPECT_EQ(m.m_Systems[2].rendererIndex, 2u);
    EXPECT_EQ(m.m_SystemAtlases.size(), 3u);
    EXPECT_EQ(m.m_SystemAtlases[2].firstSystemId, 2);
    EXPECT_EQ(m.GetRendererInformation(31)->systemId, 2);
    EXPECT_EQ(m.GetRendererInformation(20), nullptr);
    ASSERT_EQ(m.m_TerrainChunks.size(), 2u); // the two on the removed systems are gone
    EXPECT_EQ(m.m_TerrainChunks[0].firstSystemId, 0);
    EXPECT_EQ(m.m_TerrainChunks[1].firstSystemId, 2);
    ASSERT_EQ(m.m_SceneRanges.size(), 2u);
    EXPECT_EQ(m.m_SceneRanges[1].first, 1);
    EXPECT_EQ(m.m_SceneRanges[1].secondFirst, 1);
    EXPECT_EQ(m.m_Probesets.size(), 2u);
    EXPECT_TRUE(m.IsConsistent());

    const LightmapIndexShift last = m.RemoveScene(m.FindSceneRange(3));
    EXPECT_EQ(last.from, -1);
    EXPECT_EQ(last.delta, 0);
}

TEST(EnlightenSceneMapping, ASceneOfProbeSetsOnlyShiftsLaterProbeSets)
{
    EnlightenSceneMapping m;
    m.Append(1, MakeScene(0, 0, 0, 100, 2));
    m.Append(2, MakeScene(1, 1, 10, 200, 1));
    const LightmapIndexShift shift = m.RemoveScene(0);
    EXPECT_EQ(shift.from, -1);
    EXPECT_EQ(m.m_Systems.size(), 1u);
    EXPECT_EQ(m.m_Probesets.size(), 1u);
    EXPECT_EQ(m.m_SceneRanges[0].secondFirst, 0);
    EXPECT_EQ(m.m_SceneRanges[0].first, 0);
}

TEST(EnlightenSceneMapping, TerrainChunkScaleOffsetPicksTheChunkOfTheSystem)
{
    EnlightenSceneMapping m = MakeScene(6, 1, 70, 500, 0);
    EnlightenTerrainChunksInformation terrain;
    terrain.firstSystemId = 0;
    terrain.numChunksInX = 3;
    terrain.numChunksInY = 2;
    m.m_TerrainChunks.push_back(terrain);
    Vector4f st;
    ASSERT_TRUE(m.GetTerrainChunkScaleOffset(70, Hash128(505, 0), st));
    EXPECT_FLOAT_EQ(st.x, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(st.y, 0.5f);
    EXPECT_FLOAT_EQ(st.z, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(st.w, 0.5f);
    EXPECT_FALSE(m.GetTerrainChunkScaleOffset(71, Hash128(505, 0), st));
    int32_t x = 0, y = 0;
    EXPECT_TRUE(m.GetTerrainChunksForSystem(Hash128(500, 0), x, y));
    EXPECT_EQ(x * 10 + y, 32);
}

TEST(EnlightenSceneMapping, StoredIndicesOutOfRangeBreakConsistency)
{
    struct Case
    {
        const char* what;
        void (*spoil)(EnlightenSceneMapping&);
    };
    const Case cases[] = {
        {"renderer system", [](EnlightenSceneMapping& m) { m.m_Renderers[0].systemId = 2; }},
        {"system renderers", [](EnlightenSceneMapping& m) { m.m_Systems[1].rendererSize = 2; }},
        {"system atlas", [](EnlightenSceneMapping& m) { m.m_Systems[0].atlasIndex = -1; }},
        {"atlas system", [](EnlightenSceneMapping& m) { m.m_SystemAtlases[1].firstSystemId = 5; }},
        {"terrain chunks", [](EnlightenSceneMapping& m) {
             EnlightenTerrainChunksInformation t;
             t.firstSystemId = 1;
             t.numChunksInX = 2;
             t.numChunksInY = 1;
             m.m_TerrainChunks.push_back(t);
         }},
    };
    for (const Case& c : cases)
    {
        EnlightenSceneMapping m = MakeScene(2, 1, 1, 1, 0);
        ASSERT_TRUE(m.IsConsistent());
        c.spoil(m);
        EXPECT_FALSE(m.IsConsistent()) << c.what;
        EXPECT_EQ(m.GetSystemAtlas(&m.m_Systems[0]) == nullptr, m.m_Systems[0].atlasIndex < 0) << c.what;
    }
}
