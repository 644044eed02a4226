#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectTransfers.h"
#include "Runtime/File/PostLoadQueue.h"
#include "Runtime/Graphics/Lightmap/LightmapSceneMerging.h"
#include "Runtime/Graphics/Lightmap/LightmapSettings.h"
#include "Runtime/Graphics/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tests/Fixtures/HandLaidBytes.h"

namespace
{
class LightmapTest : public RendererTest
{
protected:
    LightmapSettings& MakeSettings(int32_t lightmapCount, int32_t mode = kDirectionalLightmapsMode)
    {
        LightmapSettings* s = CreateObjectFromCode<LightmapSettings>();
        objects.push_back(s->GetInstanceID());
        dynamic_array<LightmapData> lightmaps;
        lightmaps.resize_initialized(size_t(lightmapCount));
        s->SetLightmaps(lightmaps);
        s->SetLightmapsMode(mode);
        return *s;
    }
    Texture2D& MakeTexture()
    {
        Texture2D* t = CreateObjectFromCode<Texture2D>();
        objects.push_back(t->GetInstanceID());
        return *t;
    }
    // A renderer of a scene being loaded, with its two lightmap indices.
    MeshRenderer& MakeLitRenderer(uint16_t baked, uint16_t realtime)
    {
        MeshRenderer& r = MakeMeshRenderer("lit");
        r.GetWritableRendererData().lightmapIndex = baked;
        r.GetWritableRendererData().dynamicLightmapIndex = realtime;
        return r;
    }
    static uint16_t Baked(const Renderer& r) { return r.GetRendererData().lightmapIndex; }
    static uint16_t Realtime(const Renderer& r) { return r.GetRendererData().dynamicLightmapIndex; }

    void SetUp() override
    {
        RendererTest::SetUp();
        previousActive = GetGlobalManagerPtr(kLightmapSettingsSlot);
    }
    void TearDown() override
    {
        SetGlobalManager(kLightmapSettingsSlot, previousActive);
        RendererTest::TearDown();
    }
    Object* previousActive = nullptr;
};

// Two GI systems of one renderer each, on atlases 0 and 1, with a probe set and a terrain on
// the second system.
EnlightenSceneMapping MakeMapping(int32_t firstRendererID, uint64_t hashBase)
{
    EnlightenSceneMapping m;
    for (int32_t i = 0; i < 2; ++i)
    {
        EnlightenRendererInformation r;
        r.renderer.SetInstanceID(firstRendererID + i);
        r.systemId = i;
        m.m_Renderers.push_back(r);
        EnlightenSystemInformation s;
        s.rendererIndex = uint32_t(i);
        s.rendererSize = 1;
        s.atlasIndex = i;
        s.inputSystemHash = Hash128(hashBase + uint64_t(i), 1);
        s.radiositySystemHash = Hash128(hashBase + uint64_t(i), 2);
        m.m_Systems.push_back(s);
        EnlightenSystemAtlasInformation a;
        a.atlasSize = 64;
        a.firstSystemId = i;
        m.m_SystemAtlases.push_back(a);
    }
    m.m_Probesets.push_back(Hash128(hashBase, 9));
    EnlightenTerrainChunksInformation t;
    t.firstSystemId = 1;
    t.numChunksInX = 1;
    t.numChunksInY = 1;
    m.m_TerrainChunks.push_back(t);
    m.RebuildRendererLookup();
    return m;
}
} // namespace

TEST_F(LightmapTest, AppendingStopsAtTheLimitOf65533)
{
    struct Case
    {
        int32_t existing, added;
        bool accepted;
    };
    for (const Case& c : {Case{65530, 3, true}, Case{65530, 4, false}, Case{65533, 1, false}})
    {
        LightmapSettings& active = MakeSettings(c.existing);
        dynamic_array<LightmapData> more;
        more.resize_initialized(size_t(c.added));
        ScopedLogCapture log;
        EXPECT_EQ(active.AppendLightmaps(7, more), c.accepted) << c.existing << " + " << c.added;
        EXPECT_EQ(active.GetLightmaps().size(), size_t(c.accepted ? c.existing + c.added : c.existing));
        EXPECT_EQ(active.GetSharedData().bakedTextures.size(), active.GetLightmaps().size());
        EXPECT_EQ(log.Count("Can't append " + std::to_string(c.added) + " lightmaps, since that would exceed the 65533 lightmaps limit. "), c.accepted ? 0 : 1);
    }
}

TEST_F(LightmapTest, RemovingAScenesLightmapsRenumbersTheLaterRanges)
{
    LightmapSettings& active = MakeSettings(0);
    for (int32_t handle : {1, 2, 3})
    {
        dynamic_array<LightmapData> lightmaps;
        lightmaps.resize_initialized(size_t(handle + 1)); // 2, 3, 4 lightmaps
        ASSERT_TRUE(active.AppendLightmaps(handle, lightmaps));
    }
    const LightmapIndexShift middle = active.RemoveLightmaps(2);
    EXPECT_EQ(middle.from, 5);
    EXPECT_EQ(middle.delta, -3);
    ASSERT_EQ(active.GetLightmapSceneRanges().size(), 2u);
    EXPECT_EQ(active.GetLightmapSceneRanges()[1].sceneHandle, 3);
    EXPECT_EQ(active.GetLightmapSceneRanges()[1].first, 2);
    EXPECT_EQ(active.GetLightmaps().size(), 6u);
    const LightmapIndexShift last = active.RemoveLightmaps(3);
    EXPECT_EQ(last.from, -1);
    EXPECT_EQ(last.delta, 0);
    const LightmapIndexShift unknown = active.RemoveLightmaps(42);
    EXPECT_EQ(unknown.from, -1);
    EXPECT_EQ(active.GetLightmaps().size(), 2u);
}

TEST_F(LightmapTest, MissingTexturesGiveTheBlackTextureAndNoShadowMask)
{
    LightmapSettings& settings = MakeSettings(0);
    Texture2D& color = MakeTexture();
    Texture2D& mask = MakeTexture();
    dynamic_array<LightmapData> lightmaps;
    lightmaps.resize_initialized(1);
    lightmaps[0].m_DirLightmap.SetInstanceID(123456); // names nothing
    settings.SetLightmaps(lightmaps);
    const int32_t black = GetBlackTexture() != nullptr ? GetBlackTexture()->GetTextureID().m_ID : 0;
    const LightmapTextureIDs& ids = settings.GetSharedData().bakedTextures[0];
    EXPECT_EQ(ids.color, black);
    EXPECT_EQ(ids.directional, black);
    EXPECT_EQ(ids.shadowMask, black);
    EXPECT_FALSE(settings.GetSharedData().hasShadowMasks);

    lightmaps[0].m_Lightmap = &color;
    lightmaps[0].m_ShadowMask = &mask;
    settings.SetLightmaps(lightmaps);
    EXPECT_EQ(settings.GetSharedData().bakedTextures[0].color, color.GetTextureID().m_ID);
    EXPECT_EQ(settings.GetSharedData().bakedTextures[0].shadowMask, mask.GetTextureID().m_ID);
    EXPECT_TRUE(settings.GetSharedData().hasShadowMasks);
}

TEST_F(LightmapTest, WritingWhileARenderReferenceIsHeldCopiesTheBlock)
{
    LightmapSettings& settings = MakeSettings(2);
    LightmapSettings::SharedData& held = settings.AcquireSharedData();
    EXPECT_EQ(held.refCount.load(), 2);
    settings.GetUnsharedGISettings().m_BounceScale = 3.0f;
    settings.SetLightmaps(dynamic_array<LightmapData>());
    EXPECT_NE(&settings.GetSharedData(), &held);
    EXPECT_EQ(settings.GetSharedData().refCount.load(), 1);
    EXPECT_EQ(held.refCount.load(), 1);
    EXPECT_EQ(held.gi.m_BounceScale, 1.0f);
    EXPECT_EQ(held.bakedTextures.size(), 2u);
    EXPECT_EQ(settings.GetSharedData().gi.m_BounceScale, 3.0f);
    EXPECT_TRUE(settings.GetSharedData().bakedTextures.empty());
    LightmapSettings::ReleaseSharedData(held);
}

TEST_F(LightmapTest, OlderStoredVersionsAreUpgraded)
{
    struct Case
    {
        const char* json;
        int32_t mode;
        bool shadowmask;
    };
    const Case cases[] = {
        // Version 9 without a shadow-mask mode: no shadow mask.
        {R"({"Base":{"serializedVersion":9,"m_LightmapsMode":1,"m_UseShadowmask":true}})", 1, false},
        {R"({"Base":{"serializedVersion":9,"m_LightmapsMode":1,"m_ShadowMaskMode":2}})", 1, true},
        // Version 10 keeps the old name of the switch.
        {R"({"Base":{"serializedVersion":10,"m_LightmapsMode":0,"m_UseShadowMask":false}})", 0, false},
        // Version 8 and below: modes above 1 are directional; version 3 and below always are.
        {R"({"Base":{"serializedVersion":8,"m_LightmapsMode":2,"m_ShadowMaskMode":1}})", 1, true},
        {R"({"Base":{"serializedVersion":3,"m_LightmapsMode":0,"m_ShadowMaskMode":1}})", 1, true},
    };
    for (const Case& c : cases)
    {
        LightmapSettings& settings = MakeSettings(0, kNonDirectionalLightmapsMode);
        JSONRead reader(c.json, std::strlen(c.json), 0);
        ASSERT_TRUE(RunObjectTransfer(settings, reader)) << c.json;
        EXPECT_EQ(settings.GetLightmapsMode(), c.mode) << c.json;
        EXPECT_EQ(settings.GetUseShadowmask(), c.shadowmask) << c.json;
    }
}

TEST_F(LightmapTest, MergingAndUnloadingInEitherOrderMovesTheIndices)
{
    for (bool unloadFirstScene : {true, false})
    {
        LightmapSettings& active = MakeSettings(5);
        active.ResetSceneRanges(1);
        SetGlobalManager(kLightmapSettingsSlot, &active);
        MeshRenderer& ownLit = MakeLitRenderer(4, 65535);

        LightmapSettings& added = MakeSettings(3, kNonDirectionalLightmapsMode);
        PostLoadQueue loaded(kMemTempAlloc);
        loaded.Add(added);
        std::vector<MeshRenderer*> renderers;
        for (uint16_t i = 0; i < 3; ++i)
        {
            renderers.push_back(&MakeLitRenderer(i, 65535));
            loaded.Add(*renderers.back());
        }
        MeshRenderer& unlit = MakeLitRenderer(65535, 65535);
        loaded.Add(unlit);
        {
            ScopedLogCapture log;
            OnLightmapSceneLoaded(2, &loaded, kSceneLoadAdditive);
            EXPECT_EQ(log.Count("The loaded level has a different lightmaps mode than the current one. Current: Directional. Loaded: Non-Directional. Will use: Directional."), 1);
        }
        for (uint16_t i = 0; i < 3; ++i)
            EXPECT_EQ(Baked(*renderers[i]), 5 + i);
        EXPECT_EQ(Baked(unlit), 65535);
        EXPECT_EQ(Baked(ownLit), 4);
        EXPECT_EQ(active.GetLightmaps().size(), 8u);

        OnLightmapSceneUnloaded(unloadFirstScene ? 1 : 2);
        EXPECT_EQ(active.GetLightmaps().size(), unloadFirstScene ? 3u : 5u);
        for (uint16_t i = 0; i < 3; ++i)
            EXPECT_EQ(Baked(*renderers[i]), unloadFirstScene ? i : 5 + i);
        EXPECT_EQ(Baked(unlit), 65535);
        EXPECT_EQ(Realtime(unlit), 65535);
        TearDown();
        SetUp();
    }
}

TEST_F(LightmapTest, RefusedLightmapsLeaveTheRenderersUnlit)
{
    LightmapSettings& active = MakeSettings(65532);
    SetGlobalManager(kLightmapSettingsSlot, &active);
    LightmapSettings& added = MakeSettings(3);
    PostLoadQueue loaded(kMemTempAlloc);
    loaded.Add(added);
    MeshRenderer& lit = MakeLitRenderer(1, 65535);
    MeshRenderer& marked = MakeLitRenderer(65534, 65535);
    loaded.Add(lit);
    loaded.Add(marked);
    ScopedLogCapture log;
    OnLightmapSceneLoaded(2, &loaded, kSceneLoadAdditive);
    EXPECT_EQ(log.Count("Can't append 3 lightmaps"), 1);
    EXPECT_EQ(Baked(lit), 65535);
    EXPECT_EQ(Baked(marked), 65534);
    EXPECT_EQ(active.GetLightmaps().size(), 65532u);
}

TEST_F(LightmapTest, MergedGIMappingsMoveRealtimeIndicesAndComeOutAgain)
{
    LightmapSettings& active = MakeSettings(0);
    active.GetEnlightenSceneMapping() = MakeMapping(100, 10);
    active.ResetSceneRanges(1);
    SetGlobalManager(kLightmapSettingsSlot, &active);
    LightmapSettings& added = MakeSettings(0);
    added.GetEnlightenSceneMapping() = MakeMapping(200, 20);
    PostLoadQueue loaded(kMemTempAlloc);
    loaded.Add(added);
    MeshRenderer& r = MakeLitRenderer(65535, 1);
    loaded.Add(r);
    OnLightmapSceneLoaded(2, &loaded, kSceneLoadAdditive);
    EXPECT_EQ(Realtime(r), 3);
    const EnlightenSceneMapping& m = active.GetEnlightenSceneMapping();
    ASSERT_EQ(m.m_Systems.size(), 4u);
    EXPECT_EQ(m.m_Systems[3].rendererIndex, 3u);
    EXPECT_EQ(m.m_Systems[3].atlasIndex, 3);
    EXPECT_EQ(m.GetRendererInformation(201)->systemId, 3);
    EXPECT_EQ(m.m_TerrainChunks[1].firstSystemId, 3);

    OnLightmapSceneUnloaded(1);
    EXPECT_EQ(Realtime(r), 1);
    EXPECT_EQ(m.m_Systems.size(), 2u);
    EXPECT_EQ(m.GetRendererInformation(100), nullptr);
    EXPECT_EQ(m.GetRendererInformation(201)->systemId, 1);
}

TEST_F(LightmapTest, AnInconsistentSceneMappingIsEmptiedWithAnError)
{
    LightmapSettings& active = MakeSettings(0);
    SetGlobalManager(kLightmapSettingsSlot, &active);
    LightmapSettings& added = MakeSettings(0);
    added.GetEnlightenSceneMapping() = MakeMapping(200, 20);
    added.GetEnlightenSceneMapping().m_Systems[1].atlasIndex = 9;
    PostLoadQueue loaded(kMemTempAlloc);
    loaded.Add(added);
    ScopedLogCapture log;
    OnLightmapSceneLoaded(2, &loaded, kSceneLoadAdditive);
    EXPECT_EQ(log.Count("refers to records it does not have; it was emptied."), 1);
    EXPECT_TRUE(active.GetEnlightenSceneMapping().m_Systems.empty());
    EXPECT_TRUE(added.GetEnlightenSceneMapping().m_Renderers.empty());
}

TEST_F(LightmapTest, StoredFormIsLaidOutAsItsFieldTables)
{
    LightmapSettings& settings = MakeSettings(1, kNonDirectionalLightmapsMode);
    GISettings& gi = settings.GetUnsharedGISettings();
    gi.m_BounceScale = 2.0f;
    gi.m_IndirectOutputScale = 1.5f;
    gi.m_AlbedoBoost = 1.25f;
    gi.m_EnvironmentLightingMode = 1; // baked, but baked lightmaps are off: stored as 0
    gi.m_EnableBakedLightmaps = false;
    gi.m_EnableRealtimeLightmaps = true;
    HandLaidBytes b;
    b.U32(0).U32(0).U32(0).U32(0).U32(0); // the GI mapping's five empty arrays
    b.U32(0).U32(0).U32(0);               // m_LightProbes: file 0, path 0 (64 bits)
    b.U32(1);                             // one lightmap of three null textures
    for (int i = 0; i < 9; ++i)
        b.U32(0);
    b.U32(0);                                // m_LightmapsMode: non-directional
    b.F32(2.0f).F32(1.5f).F32(1.25f).U32(0); // bounce, indirect, albedo, environment
    b.U8(0).U8(1).Align();                   // baked off, realtime on
    b.U8(1);                                 // m_UseShadowmask
    dynamic_array<uint8_t> written = WriteDirectBytes(settings);
    ASSERT_EQ(std::vector<uint8_t>(written.begin(), written.end()), b.data);
    EXPECT_EQ(settings.GetSharedData().gi.m_EnvironmentLightingMode, 1u);

    LightmapSettings& read = MakeSettings(0);
    ASSERT_EQ(ReadDirectBytes(read, b.data.data(), b.data.size()), b.data.size());
    EXPECT_EQ(read.GetLightmaps().size(), 1u);
    EXPECT_EQ(read.GetLightmapsMode(), kNonDirectionalLightmapsMode);
    EXPECT_EQ(read.GetSharedData().gi.m_AlbedoBoost, 1.25f);
    EXPECT_FALSE(read.GetSharedData().gi.m_EnableBakedLightmaps);
}

namespace
{
class OutputFormatEnlighten : public IEnlighten
{
public:
    explicit OutputFormatEnlighten(bool rgb9e5) : m_RGB9E5(rgb9e5) {}
    bool IsRealtimeGIOutputRGB9E5() const override { return m_RGB9E5; }

private:
    bool m_RGB9E5;
};
int Gamma() { return 0; }
int Linear() { return 1; }
} // namespace

TEST_F(LightmapTest, RealtimeDecodeValuesFollowTheOutputFormatAndColourSpace)
{
    LightmapSettings& settings = MakeSettings(0);
    struct Case
    {
        bool rgb9e5;
        ActiveColorSpaceQuery* colorSpace;
        Vector4f expected;
    };
    const Case cases[] = {
        {false, &Gamma, Vector4f(5.0f, 1.0f / 2.2f, 0, 0)},
        {true, &Gamma, Vector4f(1.0f, 1.0f / 2.2f, 0, 0)},
        {false, &Linear, Vector4f(5.0f, 1.0f, 0, 0)},
    };
    for (const Case& c : cases)
    {
        OutputFormatEnlighten enlighten(c.rgb9e5);
        ScopedSlotInstall<IEnlighten> installEnlighten(gIEnlighten, &enlighten);
        ScopedSlotInstall<ActiveColorSpaceQuery> installColorSpace(gActiveColorSpaceQuery, c.colorSpace);
        EXPECT_EQ(settings.GetRealtimeLightmapDecodeValues(), c.expected) << c.rgb9e5;
    }
    // Without lightmaps the baked values are those of format 0 in gamma space.
    EXPECT_EQ(settings.GetLightmapDecodeValues(), Vector4f(1, 1, 0, 0));
}

namespace
{
// Records the scene-data calls a scene load makes, with what the merged mapping held then.
class SceneDataEnlighten : public IEnlighten
{
public:
    void GetSceneDataFolder(int32_t sceneHandle, core::string& folder) override
    {
        folder = "GI/Level";
        calls.push_back("folder " + std::to_string(sceneHandle));
    }
    bool LoadSceneData(int32_t sceneHandle, const char* folder, const EnlightenSceneMapping& mapping) override
    {
        calls.push_back("load " + std::to_string(sceneHandle) + " " + folder + " probe sets " + std::to_string(mapping.m_Probesets.size()) + " merged " + std::to_string(MergedSystems()));
        return true;
    }
    void OnSceneLoaded(int32_t sceneHandle) override { calls.push_back("loaded " + std::to_string(sceneHandle) + " merged " + std::to_string(MergedSystems())); }
    static size_t MergedSystems() { return GetLightmapSettings() != nullptr ? GetLightmapSettings()->GetEnlightenSceneMapping().m_Probesets.size() : 0; }
    std::vector<std::string> calls;
};
} // namespace

TEST_F(LightmapTest, ASceneLoadReadsTheScenesGIDataBeforeItsMappingIsMerged)
{
    LightmapSettings& active = MakeSettings(0);
    active.ResetSceneRanges(1);
    SetGlobalManager(kLightmapSettingsSlot, &active);
    LightmapSettings& added = MakeSettings(0);
    added.GetEnlightenSceneMapping().m_Probesets.push_back(Hash128(1, 2));
    added.GetEnlightenSceneMapping().m_Probesets.push_back(Hash128(3, 4));
    SceneDataEnlighten enlighten;
    ScopedSlotInstall<IEnlighten> install(gIEnlighten, &enlighten);
    PostLoadQueue loaded(kMemTempAlloc);
    loaded.Add(added);
    OnLightmapSceneLoaded(2, &loaded, kSceneLoadAdditive);
    // A scene without lightmap settings still reads (nothing), which ends the wait for its data.
    PostLoadQueue empty(kMemTempAlloc);
    OnLightmapSceneLoaded(3, &empty, kSceneLoadAdditive);
    const std::vector<std::string> expected = {"folder 2", "load 2 GI/Level probe sets 2 merged 0", "loaded 2 merged 2", "folder 3", "load 3 GI/Level probe sets 0 merged 2", "loaded 3 merged 2"};
    EXPECT_EQ(enlighten.calls, expected);
}
