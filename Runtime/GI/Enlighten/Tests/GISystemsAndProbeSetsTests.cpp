// How the kit's systems and probe sets follow the merged scene mapping: the data store's
// claims and releases, registration and removal, the probe output slices, the atlas textures
// handed to the lightmap settings, the scene data read from the GI data files, and the solve as
// it reaches the atlas texture and the probe output.
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <filesystem>
#include <vector>
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/GI/Enlighten/CreateEnlightenRuntimeTextureJob.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/Enlighten/VexalGPUTexture.h"
#include "Runtime/Graphics/Lightmap/LightmapSettings.h"
#include "Runtime/Graphics/Texture/GISettings.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tools/DataBuilder/Writers/GIDataFileWriter.h"
#include "Tools/GIBake/Baker/GIBake.h"

using namespace host::gi;

namespace
{
Hash128 Key(uint64_t n) { return Hash128(n, 0x5151); }
GIGuid Guid(uint64_t n) { return GIGuid{n, 0x77}; }

// Every system's output is 4 x 4 texels, side by side in one 16-texel atlas.
constexpr int32_t kOutputSize = 4;
constexpr int32_t kAtlasSize = 16;

std::string Hex(const Hash128& key) { return key.ToString().c_str(); }

void WriteHeader(uint8_t* header, const GIGuid& guid) { std::memcpy(header, &guid, sizeof(guid)); }

RadiosityData MakeSystem(uint64_t n)
{
    RadiosityData record;
    record.key = Key(n);
    record.systemCore = Geo::New<Enlighten::RadSystemCore>("test", __FILE__, __LINE__);
    WriteHeader(record.systemCore->m_Header, Guid(n));
    const int32_t size[2] = {kOutputSize, kOutputSize};
    std::memcpy(record.systemCore->m_Header + 16, size, 8);
    record.inputWorkspace = Geo::New<Enlighten::InputWorkspace>("test", __FILE__, __LINE__);
    WriteHeader(record.inputWorkspace->m_Header, Guid(n));
    return record;
}

ProbeSetData MakeProbeSet(uint64_t n, int32_t probes)
{
    ProbeSetData record;
    record.key = Key(n);
    record.probeSetCore = Geo::New<Enlighten::RadProbeSetCore>("test", __FILE__, __LINE__);
    WriteHeader(record.probeSetCore->m_Header, Guid(n));
    std::memcpy(record.probeSetCore->m_Header + 16, &probes, 4);
    record.positions = ProbeSetPositions::Create();
    record.positions->m_Positions.resize_initialized(size_t(probes));
    return record;
}

EnlightenSceneMapping Mapping(std::initializer_list<uint64_t> systems, std::initializer_list<uint64_t> probeSets)
{
    EnlightenSceneMapping mapping;
    for (uint64_t n : systems)
    {
        EnlightenSystemInformation info;
        info.inputSystemHash = Hash128(Guid(n).A, Guid(n).B);
        info.radiositySystemHash = Key(n);
        info.atlasIndex = 0;
        info.atlasOffsetX = int32_t(n % 4) * kOutputSize;
        mapping.m_Systems.push_back(info);
    }
    if (!mapping.m_Systems.empty())
    {
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = kAtlasSize;
        atlas.atlasHash = Hash128(0xA71A5, 0);
        mapping.m_SystemAtlases.push_back(atlas);
    }
    for (uint64_t n : probeSets)
        mapping.m_Probesets.push_back(Key(n));
    return mapping;
}

// The light probes the lightmap settings would reference.
class FakeLightmapProbes : public ILightmapLightProbes
{
public:
    LightProbes* GetLightProbes() override { return probes; }
    float GetRealtimeProbeIntensity() override { return 1.0f; }
    LightProbes* probes = nullptr;
};

class GISystemsTest : public FileSystemTest
{
protected:
    static void SetUpTestSuite()
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
    void SetUp() override
    {
        FileSystemTest::SetUp();
        settings = CreateObjectFromCode<LightmapSettings>();
        SetGlobalManager(kLightmapSettingsSlot, settings);
    }
    void TearDown() override
    {
        manager.reset();
        SetGlobalManager(kLightmapSettingsSlot, nullptr);
        DeleteObjectInternal(settings);
        if (fakeProbes.probes != nullptr)
            DeleteObjectInternal(fakeProbes.probes);
        FileSystemTest::TearDown();
    }
    // Light probes holding the sets (key, first probe, probe count) and `total` probes.
    void SetLightProbes(std::initializer_list<std::array<int64_t, 3>> sets, int32_t total)
    {
        if (fakeProbes.probes == nullptr)
            fakeProbes.probes = CreateObjectFromCode<LightProbes>();
        LightProbeData data;
        for (const auto& set : sets)
            data.m_ProbeSets.push_back(ProbeSetIndex{Key(uint64_t(set[0])), int32_t(set[1]), int32_t(set[2])});
        data.m_Positions.resize_initialized(size_t(total));
        dynamic_array<SphericalHarmonicsL2> coefficients;
        coefficients.resize_initialized(size_t(total));
        fakeProbes.probes->SetBakedData(data, coefficients, dynamic_array<LightProbeOcclusion>());
    }
    // Sets the merged mapping and resynchronises as the lightmap settings do.
    void Sync(int32_t scene, const EnlightenSceneMapping& mapping)
    {
        settings->GetEnlightenSceneMapping() = mapping;
        manager->UpdateSceneMapping(scene, "", mapping);
        manager->GetUpdateManager()->FlushCommands();
    }
    size_t Errors(const std::string& text)
    {
        size_t n = 0;
        for (const std::string& e : ErrorTexts())
            n += e == text;
        return n;
    }
    // A light of the colour whose direction is 60 degrees off -z, leaning to -x, and one solve.
    void SolveUnderLightAtSixtyDegrees(float colour)
    {
        const float angle = 60.0f * 3.14159265358979f / 180.0f;
        Enlighten::DirectionalLight light;
        light.m_Direction[0] = -std::sin(angle);
        light.m_Direction[2] = -std::cos(angle);
        light.m_Color[0] = light.m_Color[1] = light.m_Color[2] = colour;
        HLRTManager* kit = manager->GetUpdateManager();
        kit->EnqueueCommand(Enlighten::UpdateLightCommandGeneric<Enlighten::DirectionalLight>(light, GIGuid{5, 5}, 0, 0));
        kit->Update();
        kit->FlushCommands();
    }
    bool KitHasSystem(uint64_t n) { return manager->GetUpdateManager()->FindSystem(Guid(n)) != nullptr; }
    Enlighten::ProbeSet* KitProbeSet(uint64_t n) { return manager->GetUpdateManager()->FindProbeSet(Guid(n)); }

    LightmapSettings* settings = nullptr;
    FakeLightmapProbes fakeProbes;
    ScopedSlotInstall<ILightmapLightProbes> installProbes{gLightmapLightProbes, &fakeProbes};
    std::unique_ptr<EnlightenRuntimeManager> manager = std::make_unique<EnlightenRuntimeManager>();
};
} // namespace

TEST(GIDataFolderTest, ParentThenGIThenTheSceneNameWithoutExtension)
{
    const struct
    {
        const char* scene;
        const char* folder;
    } cases[] = {
        {"Assets/Levels/Forest.vexal", "Assets/Levels/GI/Forest"},
        {"Forest.vexal", "GI/Forest"},
        {"Assets/Levels/Forest", "Assets/Levels/GI/Forest"},
        {"", "GI"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(GetDataFolderForScenePath(c.scene).c_str()), c.folder) << c.scene;
}

TEST_F(GISystemsTest, TheFirstClaimedCopyOfAKeyStaysAndTheKeyLivesWhileAnySceneListsIt)
{
    // A mapping with nothing in it starts no kit.
    manager->UpdateSceneMapping(10, "", Mapping({}, {}));
    EXPECT_EQ(manager->GetUpdateManagerIfAny(), nullptr);
    EnlightenDataStore& store = manager->GetDataStore();
    RadiosityData first = MakeSystem(1), second = MakeSystem(1);
    store.AddPendingSystem(10, first);
    store.AddPendingSystem(10, MakeSystem(2));
    store.AddPendingSystem(20, second);
    // Two scenes share key 1 and the mapping lists it twice: one registration.
    Sync(10, Mapping({1, 2, 1}, {}));
    Sync(20, Mapping({1, 2, 1}, {}));
    ASSERT_NE(store.FindSystem(Key(1)), nullptr);
    EXPECT_EQ(store.FindSystem(Key(1))->systemCore, first.systemCore);
    EXPECT_EQ(manager->GetActiveSystems().size(), 2u);
    EXPECT_TRUE(KitHasSystem(1));
    EXPECT_TRUE(KitHasSystem(2));
    EXPECT_TRUE(manager->IsSystemRegistered(Key(1)));
    EXPECT_EQ(manager->GetPendingAlbedoRender().size(), 2u);
    EXPECT_TRUE(store.m_PendingSystems.empty());

    // Scene 20 goes; the merged mapping still lists key 1 through scene 10.
    Sync(20, Mapping({1, 2}, {}));
    EXPECT_NE(store.FindSystem(Key(1)), nullptr);
    EXPECT_TRUE(KitHasSystem(1));
    // Key 2 leaves the mapping: out of the kit and released.
    Sync(10, Mapping({1}, {}));
    EXPECT_EQ(store.FindSystem(Key(2)), nullptr);
    EXPECT_FALSE(KitHasSystem(2));
    EXPECT_FALSE(manager->IsSystemRegistered(Key(2)));
    // An empty mapping removes and releases everything and hands over no atlas.
    Sync(10, Mapping({}, {}));
    EXPECT_TRUE(store.m_SystemData.empty());
    EXPECT_TRUE(store.m_SystemKeys.empty());
    EXPECT_TRUE(manager->GetActiveSystems().empty());
    EXPECT_TRUE(manager->GetSystemsByGuid().empty());
    EXPECT_FALSE(KitHasSystem(1));
    EXPECT_TRUE(settings->GetSharedData().realtimeTextures.empty());
}

TEST_F(GISystemsTest, AnUnchangedMappingQueuesNothingAndASystemWithoutDataIsRetriedEachTime)
{
    manager->GetDataStore().AddPendingSystem(1, MakeSystem(1));
    Sync(1, Mapping({1}, {}));
    Enlighten::CpuSystem* system = manager->GetUpdateManager()->FindSystem(Guid(1));
    ASSERT_NE(system, nullptr);
    system->SetUpdateCounter(3);
    Sync(1, Mapping({1}, {}));
    // No removal, no addition, and the counters were not set to -1 again.
    EXPECT_EQ(manager->GetUpdateManager()->FindSystem(Guid(1)), system);
    EXPECT_EQ(system->GetUpdateCounter(), 3);
    EXPECT_TRUE(ErrorTexts().empty());

    // Key 5 has no data: refused, and tried again at every synchronisation.
    Sync(1, Mapping({1, 5}, {}));
    Sync(1, Mapping({1, 5}, {}));
    EXPECT_EQ(Errors("Error adding Enlighten system data: " + Hex(Key(5)) + ". RadiosityData is missing."), 2u);
    EXPECT_EQ(manager->GetActiveSystems().size(), 1u);
    EXPECT_EQ(Hex(Key(0x0123456789abcdefull)).substr(0, 16), "efcdab8967452301");
}

TEST_F(GISystemsTest, ProbeSetsWriteTheirLightProbesSliceAndFollowTheLightProbes)
{
    EnlightenDataStore& store = manager->GetDataStore();
    store.AddPendingProbeSet(1, MakeProbeSet(1, 2));
    store.AddPendingProbeSet(1, MakeProbeSet(2, 3));
    store.AddPendingProbeSet(1, MakeProbeSet(3, 1));
    SetLightProbes({{{1, 0, 2}}, {{2, 2, 3}}}, 5);
    // Probe set 3 is not in the light probes (skipped silently); 4 has no data.
    Sync(1, Mapping({}, {1, 2, 3, 4}));
    ASSERT_EQ(manager->GetRealtimeProbeOutput().size(), 5u);
    const SphericalHarmonicsL2* output = manager->GetRealtimeProbeOutput().data();
    ASSERT_NE(KitProbeSet(1), nullptr);
    ASSERT_NE(KitProbeSet(2), nullptr);
    EXPECT_EQ(KitProbeSet(3), nullptr);
    EXPECT_EQ(KitProbeSet(1)->m_Output, output[0].sh);
    EXPECT_EQ(KitProbeSet(2)->m_Output, output[2].sh);
    EXPECT_EQ(KitProbeSet(2)->m_ProbeCount, 3);
    EXPECT_EQ(KitProbeSet(1)->m_EnvironmentGuid, manager->GetEnvironmentGuid());
    EXPECT_EQ(fakeProbes.probes->GetRealtimeCoefficients(), &manager->GetRealtimeProbeOutput());
    EXPECT_EQ(Errors("Error adding Enlighten probeset " + Hex(Key(4)) + ": Data not available."), 1u);
    EXPECT_EQ(ErrorTexts().size(), 1u);

    // The light probes lose set 1: every set leaves, the output is resized and zeroed, and set
    // 2 comes back at its new first probe.
    SetLightProbes({{{2, 0, 3}}}, 3);
    for (SphericalHarmonicsL2& sh : const_cast<dynamic_array<SphericalHarmonicsL2>&>(manager->GetRealtimeProbeOutput()))
        sh.sh[0] = 7.0f;
    Sync(1, Mapping({}, {1, 2, 3, 4}));
    ASSERT_EQ(manager->GetRealtimeProbeOutput().size(), 3u);
    for (const SphericalHarmonicsL2& sh : manager->GetRealtimeProbeOutput())
        EXPECT_EQ(sh.sh[0], 0.0f);
    EXPECT_EQ(KitProbeSet(1), nullptr);
    ASSERT_NE(KitProbeSet(2), nullptr);
    EXPECT_EQ(KitProbeSet(2)->m_Output, manager->GetRealtimeProbeOutput().data()[0].sh);
    // Set 1's data stays: the mapping still lists it.
    EXPECT_NE(store.FindProbeSet(Key(1)), nullptr);

    // No light probes at all: the output empties and nothing can register.
    fakeProbes.probes->SetRealtimeCoefficients(nullptr);
    LightProbes* held = fakeProbes.probes;
    fakeProbes.probes = nullptr;
    Sync(1, Mapping({}, {1, 2}));
    EXPECT_TRUE(manager->GetRealtimeProbeOutput().empty());
    EXPECT_EQ(KitProbeSet(2), nullptr);
    fakeProbes.probes = held;
}

TEST_F(GISystemsTest, ASliceOutsideTheOutputOrDisagreeingWithTheLightProbesIsRefused)
{
    const struct
    {
        int32_t first, rangeSize, precomputed, total;
        bool added;
    } cases[] = {
        {0, 4, 4, 4, true},
        {2, 4, 4, 4, false}, // past the end of the output
        {0, 3, 4, 4, false}, // the light probes hold fewer probes than were precomputed
        {0, 4, 3, 4, false}, // or more
        {-1, 4, 4, 4, false},
    };
    for (const auto& c : cases)
    {
        manager = std::make_unique<EnlightenRuntimeManager>();
        writes.clear();
        manager->GetDataStore().AddPendingProbeSet(1, MakeProbeSet(1, c.precomputed));
        SetLightProbes({{{1, c.first, c.rangeSize}}}, c.total);
        Sync(1, Mapping({}, {1}));
        EXPECT_EQ(KitProbeSet(1) != nullptr, c.added) << c.first << " " << c.rangeSize << " " << c.precomputed;
        EXPECT_EQ(Errors("Error adding Enlighten probe set: Failed to allocate probe set " + Hex(Key(1)) + "."), c.added ? 0u : 2u) << c.first;
        fakeProbes.probes->SetRealtimeCoefficients(nullptr);
    }
}

TEST_F(GISystemsTest, ReleasingAllDataEmptiesEverythingAndASecondReleaseFindsNothing)
{
    EnlightenDataStore& store = manager->GetDataStore();
    store.AddPendingSystem(1, MakeSystem(1));
    store.AddPendingProbeSet(1, MakeProbeSet(2, 1));
    SetLightProbes({{{2, 0, 1}}}, 1);
    Sync(1, Mapping({1}, {2}));
    ASSERT_TRUE(KitHasSystem(1));
    ASSERT_NE(KitProbeSet(2), nullptr);
    // Pending data of a scene that is never resynchronised is not touched.
    store.AddPendingSystem(7, MakeSystem(9));
    for (int pass = 0; pass < 2; ++pass)
    {
        manager->ReleaseAllData();
        manager->GetUpdateManager()->FlushCommands();
        EXPECT_TRUE(store.m_SystemData.empty());
        EXPECT_TRUE(store.m_ProbeSetData.empty());
        EXPECT_TRUE(manager->GetActiveSystems().empty());
        EXPECT_TRUE(manager->GetActiveProbeSets().empty());
        EXPECT_TRUE(manager->GetPendingAlbedoRender().empty());
        EXPECT_FALSE(KitHasSystem(1));
        EXPECT_EQ(KitProbeSet(2), nullptr);
        EXPECT_EQ(store.m_PendingSystems.count(7), 1u);
    }
    fakeProbes.probes->SetRealtimeCoefficients(nullptr);
}

TEST_F(GISystemsTest, RebuildingTheUpdateManagerRegistersTheHeldUnitsAgain)
{
    manager->GetDataStore().AddPendingSystem(1, MakeSystem(1));
    Sync(1, Mapping({1}, {}));
    ASSERT_TRUE(KitHasSystem(1));
    manager->RecreateUpdateManager();
    manager->GetUpdateManager()->FlushCommands();
    EXPECT_TRUE(KitHasSystem(1));
    EXPECT_NE(manager->GetDataStore().FindSystem(Key(1)), nullptr);
    EXPECT_EQ(manager->GetActiveSystems().size(), 1u);
}

TEST_F(GISystemsTest, EachAtlasHandsOverItsFirstSystemsTexturesOrBlackWithAWarning)
{
    EnlightenSceneMapping mapping = Mapping({1, 2}, {});
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kAtlasSize;
    atlas.atlasHash = Hash128(0xB, 0);
    atlas.firstSystemId = 1; // system 2 has no data: no output
    mapping.m_SystemAtlases.push_back(atlas);
    atlas.firstSystemId = 9; // names no system
    mapping.m_SystemAtlases.push_back(atlas);
    mapping.m_Systems[1].atlasIndex = 1;
    manager->GetDataStore().AddPendingSystem(1, MakeSystem(1));
    Sync(1, mapping);
    const dynamic_array<LightmapTextureIDs>& triples = settings->GetSharedData().realtimeTextures;
    ASSERT_EQ(triples.size(), 3u);
    const Texture* irradiance = dynamic_cast<Texture*>(manager->GetSystemOutputTexture(Key(1), kGIAtlasIrradiance));
    const Texture* rgbx = dynamic_cast<Texture*>(manager->GetSystemOutputTexture(Key(1), kGIAtlasRGBX));
    ASSERT_NE(irradiance, nullptr);
    ASSERT_NE(rgbx, nullptr);
    EXPECT_EQ(triples[0].color, irradiance->GetTextureID().m_ID);
    EXPECT_EQ(triples[0].shadowMask, rgbx->GetTextureID().m_ID);
    EXPECT_NE(triples[0].color, triples[1].color);
    EXPECT_EQ(triples[1].color, triples[1].directional);
    EXPECT_EQ(triples[2].color, triples[1].color);
    size_t warned = 0;
    for (const CapturedWrite& w : writes)
        warned += w.type == LogType_Warning && w.text.find("GI output for inputsystem: " + Hex(mapping.m_Systems[1].inputSystemHash) + " (" + Hex(Key(2)) + ") is missing.") != std::string::npos;
    EXPECT_EQ(warned, 1u);
    EXPECT_EQ(manager->GetSystemOutputTexture(Key(1), 3), nullptr);
    EXPECT_EQ(manager->GetSystemOutputTexture(Key(2), 0), nullptr);
}

TEST_F(GISystemsTest, SceneDataLoadedFromTheFilesIsClaimedByTheScenesResynchronisation)
{
    const std::filesystem::path folder = root;
    GISystemFiles system;
    const Hash128 systemKey = Key(1), brokenKey = Key(2), probeKey = Key(3);
    std::memcpy(system.key, &systemKey, 16);
    const GIGuid guid = Guid(1);
    std::memcpy(system.guid, &guid, 16);
    system.outputWidth = system.outputHeight = kOutputSize;
    system.clusterCount = 2;
    system.visibility = {1, 2, 3};
    system.ecmWidth = system.ecmHeight = 1;
    system.ecm = {5};
    system.rgbxWidth = system.rgbxHeight = 2;
    ASSERT_TRUE(SaveGIFiles(folder.string(), WriteGISystemFiles(system)));
    // The second system lacks its "vis" file: nothing is added for it.
    GISystemFiles broken = system;
    std::memcpy(broken.key, &brokenKey, 16);
    GIFileList brokenFiles = WriteGISystemFiles(broken);
    std::erase_if(brokenFiles, [](const auto& file) { return file.first.ends_with(".vis"); });
    ASSERT_TRUE(SaveGIFiles(folder.string(), brokenFiles));
    GIProbeSetFiles probeSet;
    std::memcpy(probeSet.key, &probeKey, 16);
    const GIGuid probeGuid = Guid(3);
    std::memcpy(probeSet.guid, &probeGuid, 16);
    probeSet.positions = {0, 0, 0, 1, 1, 0, 0, 1};
    ASSERT_TRUE(SaveGIFiles(folder.string(), WriteGIProbeSetFiles(probeSet)));

    manager->SetSceneDataPending();
    const EnlightenSceneMapping mapping = Mapping({1, 2}, {3});
    EXPECT_TRUE(manager->LoadSceneData(4, folder.c_str(), mapping));
    EXPECT_FALSE(manager->IsSceneDataPending());
    EnlightenDataStore& store = manager->GetDataStore();
    ASSERT_EQ(store.m_PendingSystems.count(4), 1u);
    EXPECT_EQ(store.m_PendingSystems.at(4).size(), 1u);
    EXPECT_EQ(store.m_PendingProbeSets.at(4).size(), 1u);
    EXPECT_EQ(ErrorTexts().size(), 1u); // the missing file's open error

    SetLightProbes({{{3, 0, 2}}}, 2);
    Sync(4, mapping);
    EXPECT_TRUE(store.m_PendingSystems.empty());
    EXPECT_TRUE(KitHasSystem(1));
    EXPECT_NE(KitProbeSet(3), nullptr);
    EXPECT_EQ(KitProbeSet(3)->m_ProbeCount, 2);
    fakeProbes.probes->SetRealtimeCoefficients(nullptr);
}

TEST_F(GISystemsTest, GITexturesTakeTheirKindsFormatNameAndFilterAndStartBlack)
{
    // A device that samples and filters every format; then one without RGB9e5.
    GraphicsCaps& caps = GetGraphicsCaps();
    std::vector<uint32_t> saved(std::begin(caps.formatUsage), std::end(caps.formatUsage));
    std::fill(std::begin(caps.formatUsage), std::end(caps.formatUsage), ~0u);
    for (const bool rgb9e5 : {true, false})
    {
        if (!rgb9e5)
            caps.formatUsage[73] = 0;
        const struct
        {
            int32_t kind;
            const char* name;
            TextureFormat format;
            int32_t filter, colorSpace, lightmapFormat;
        } cases[] = {
            {kGITextureCharting, "Vexal GI (3x2) Charting", kTexFormatRGBA32, 0, 1, 0},
            {kGITextureEmissive, "Vexal GI (3x2) Emissive fp16", kTexFormatRGBAHalf, 0, 0, 0},
            {kGITextureIrradiance, rgb9e5 ? "Vexal GI (3x2) Irradiance RGB9e5" : "Vexal GI (3x2) Irradiance RGBM", rgb9e5 ? kTexFormatRGB9e5Float : kTexFormatRGBA32, 1, 0, rgb9e5 ? 0 : 9},
            {kGITextureDirectionality, "Vexal GI (3x2) Realtime Directionality", kTexFormatRGBA32, 1, 0, 0},
            {kGITextureBaked, "Vexal GI (3x2) Baked", kTexFormatRGBA32, 1, 1, 2},
            {kGITextureBakedAlbedo, "Vexal GI (3x2) Baked Albedo", kTexFormatARGB32, 0, 1, 0},
            {8, "Vexal GI (3x2)", kTexFormatRGBA32, 1, 1, 0},
        };
        for (const auto& c : cases)
        {
            writes.clear();
            Texture2D* texture = BuildSystemTexture(3, 2, c.kind);
            ASSERT_NE(texture, nullptr) << c.kind;
            EXPECT_STREQ(texture->GetName(), c.name);
            EXPECT_EQ(texture->GetTextureFormat(), c.format) << c.kind;
            EXPECT_EQ(texture->GetSettings().m_FilterMode, c.filter) << c.kind;
            EXPECT_EQ(texture->GetSettings().m_WrapU, 1) << c.kind;
            EXPECT_EQ(texture->GetStoredColorSpace(), c.colorSpace) << c.kind;
            EXPECT_EQ(texture->GetLightmapFormat(), c.lightmapFormat) << c.kind;
            EXPECT_EQ(texture->GetHideFlags(), 61u);
            const dynamic_array<uint8_t>& bytes = texture->GetImageData()->bytes;
            EXPECT_EQ(std::count(bytes.begin(), bytes.end(), uint8_t(0)), ptrdiff_t(bytes.size())) << c.kind;
            EXPECT_EQ(Errors("Explicitly handle all the GI texture types in BuildSystemTexture."), c.kind == 8 ? 1u : 0u);
            DeleteObjectInternal(texture);
        }
    }
    std::copy(saved.begin(), saved.end(), std::begin(caps.formatUsage));
    // Past the largest side the texture is not made.
    writes.clear();
    EXPECT_EQ(BuildSystemTexture(20000, 2, kGITextureAlbedo), nullptr);
}

TEST_F(GISystemsTest, SystemsOfOneAtlasShareItsTexturesAndWriteTheirOwnRectangle)
{
    for (const int32_t format : {kGIOutputFormatRGB9e5, kGIOutputFormatRGBM})
    {
        manager = std::make_unique<EnlightenRuntimeManager>();
        GIOutputTextureFormats[0] = format;
        manager->GetDataStore().AddPendingSystem(1, MakeSystem(1));
        manager->GetDataStore().AddPendingSystem(1, MakeSystem(2));
        const EnlightenSceneMapping mapping = Mapping({1, 2}, {});
        Sync(1, mapping);
        ASSERT_EQ(manager->GetAtlasTextures().size(), 1u);
        GIAtlasTextures* atlas = manager->GetAtlasTextures().begin()->second;
        EXPECT_EQ(atlas->systemRefCount.load(), 4);
        const std::map<GIGuid, AtlasedSystem*>& systems = manager->GetSystemsByGuid();
        ASSERT_EQ(systems.size(), 2u);
        Texture2D* irradiance = dynamic_cast<Texture2D*>(Object::IDToPointer(atlas->textureIds[kGIAtlasIrradiance]));
        ASSERT_NE(irradiance, nullptr);
        EXPECT_EQ(irradiance->GetDataWidth(), kAtlasSize);
        for (uint64_t n : {1u, 2u})
        {
            AtlasedSystem* system = systems.at(Guid(n));
            EXPECT_EQ(system->m_AtlasTextures, atlas);
            EXPECT_EQ(system->GetEnvironmentGuid(), manager->GetEnvironmentGuid());
            ASSERT_NE(system->GetCurrentSolutionSpace(), nullptr);
            const auto* updater = static_cast<const VexalGPUTextureUpdater*>(static_cast<VexalGPUTexture*>(system->m_OutputTextures[kGIAtlasIrradiance])->GetTextureUpdater());
            const int32_t bytesPerTexel = 4; // RGB9e5 and RGBA32 alike
            EXPECT_TRUE(updater->IsFormat(format == kGIOutputFormatRGB9e5 ? 11 : 3));
            EXPECT_EQ(updater->GetRowPitch(), kAtlasSize * bytesPerTexel);
            EXPECT_EQ(updater->GetSlicePitch(), 0);
            EXPECT_EQ(updater->GetMipCount(), 1);
            EXPECT_EQ(updater->GetWidth(), kOutputSize);
            // System n sits n x 4 texels into the atlas's first row.
            EXPECT_EQ(static_cast<uint8_t*>(updater->GetTextureData()), irradiance->GetImageData()->bytes.data() + int64_t(n) * kOutputSize * bytesPerTexel);
            EXPECT_EQ(system->GetCurrentSolutionSpace()->m_IrradianceFormat, format == kGIOutputFormatRGB9e5 ? 5 : 6);
        }
        // The systems leave and give their references back.
        Sync(1, Mapping({}, {}));
        EXPECT_EQ(atlas->systemRefCount.load(), 0);
    }
    GIOutputTextureFormats[0] = kGIOutputFormatRGB9e5;
}

TEST_F(GISystemsTest, ASystemWithoutARectangleInItsAtlasIsTakenOutOfTheKitAgain)
{
    const struct
    {
        int32_t offsetX, atlasIndex;
        size_t atlases;
        int32_t offsetY = 0;
    } cases[] = {
        {kAtlasSize - kOutputSize + 1, 0, 1}, // past the right edge
        {-1, 0, 1},
        {0, 3, 0},                               // the mapping names no atlas for it
        {0, 0, 1, kAtlasSize - kOutputSize + 1}, // past the bottom edge
        {0, 0, 1, -1},
    };
    for (const auto& c : cases)
    {
        manager = std::make_unique<EnlightenRuntimeManager>();
        writes.clear();
        manager->GetDataStore().AddPendingSystem(1, MakeSystem(1));
        EnlightenSceneMapping mapping = Mapping({1}, {});
        mapping.m_Systems[0].atlasOffsetX = c.offsetX;
        mapping.m_Systems[0].atlasOffsetY = c.offsetY;
        mapping.m_Systems[0].atlasIndex = c.atlasIndex;
        Sync(1, mapping);
        EXPECT_EQ(Errors("Error adding Enlighten system " + Hex(Key(1)) + ": Failed to get the system texture pointer."), 2u) << c.offsetX << " " << c.offsetY;
        EXPECT_FALSE(KitHasSystem(1));
        EXPECT_FALSE(manager->GetUpdateManager()->IsSystemRegistered(Guid(1)));
        EXPECT_TRUE(manager->GetActiveSystems().empty());
        ASSERT_EQ(manager->GetAtlasTextures().size(), c.atlases);
        // The removed system gave back both references it took.
        if (c.atlases != 0)
        {
            EXPECT_EQ(manager->GetAtlasTextures().begin()->second->systemRefCount.load(), 0);
        }
    }
}

namespace
{
// A block of the kit's allocation holding the bytes, as a loaded file's would be.
Enlighten::DataBlock KitBlock(const std::vector<uint32_t>& words)
{
    Enlighten::DataBlock block;
    block.m_Length = int32_t(words.size() * 4);
    block.m_DataStart = Geo::Allocate(words.size() * 4, 16, "test");
    std::memcpy(block.m_DataStart, words.data(), words.size() * 4);
    return block;
}
} // namespace

TEST_F(GISystemsTest, TheSolveLandsInTheSystemsRectangleOfTheAtlasTexture)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    std::vector<uint32_t> saved(std::begin(caps.formatUsage), std::end(caps.formatUsage));
    std::fill(std::begin(caps.formatUsage), std::end(caps.formatUsage), ~0u);
    GIOutputTextureFormats[0] = kGIOutputFormatRGB9e5;
    // One point facing +z; every output texel shows it.
    RadiosityData record = MakeSystem(1);
    record.inputWorkspace->m_Main = KitBlock({1, std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(1.0f), 0});
    record.systemCore->m_Main = KitBlock(std::vector<uint32_t>(size_t(kOutputSize * kOutputSize), 0u));
    manager->GetDataStore().AddPendingSystem(1, record);
    Sync(1, Mapping({1}, {}));
    ASSERT_TRUE(KitHasSystem(1));

    const float angle = 60.0f * 3.14159265358979f / 180.0f;
    SolveUnderLightAtSixtyDegrees(1.0f);

    GIAtlasTextures* atlas = manager->GetAtlasTextures().begin()->second;
    EXPECT_TRUE(atlas->needsUpload[kGIAtlasIrradiance].load());
    const Texture2D* irradiance = dynamic_cast<Texture2D*>(Object::IDToPointer(atlas->textureIds[kGIAtlasIrradiance]));
    ASSERT_NE(irradiance, nullptr);
    ASSERT_EQ(irradiance->GetTextureFormat(), kTexFormatRGB9e5Float);
    const uint8_t* bytes = irradiance->GetImageData()->bytes.data();
    const int32_t left = kOutputSize; // system 1 sits one output width in
    for (int32_t y = 0; y < kAtlasSize; ++y)
        for (int32_t x = 0; x < kAtlasSize; ++x)
        {
            uint32_t packed;
            std::memcpy(&packed, bytes + (y * kAtlasSize + x) * 4, 4);
            const bool inside = y < kOutputSize && x >= left && x < left + kOutputSize;
            // The shared-exponent fields: red mantissa x 2^(exponent - 24).
            const float red = float(std::ldexp(double(packed & 511u), int(packed >> 27) - 24));
            EXPECT_NEAR(red, inside ? std::cos(angle) : 0.0f, 1.0f / 512.0f) << x << "," << y;
        }

    // The irradiance inspection texture is the system's rectangle, read as floats.
    RuntimeTextureEntry entry;
    entry.kind = kGITextureIrradiance;
    entry.system = Guid(1);
    UpdateRuntimeTexture(*manager, entry);
    ASSERT_NE(entry.texture, nullptr);
    EXPECT_EQ(entry.texture->GetDataWidth(), kOutputSize);
    EXPECT_EQ(entry.texture->GetDataHeight(), kOutputSize);
    std::vector<ColorRGBAf> read(size_t(kOutputSize * kOutputSize));
    ASSERT_TRUE(entry.texture->GetPixels(0, 0, kOutputSize, kOutputSize, 0, 0, read.data()));
    for (const ColorRGBAf& c : read)
        EXPECT_NEAR(c.r, std::cos(angle), 1.0f / 512.0f);
    // An unchanged hash keeps the texture; a changed one builds it again.
    Texture2D* first = entry.texture;
    const int32_t firstID = first->GetInstanceID();
    UpdateRuntimeTexture(*manager, entry);
    EXPECT_EQ(entry.texture, first);
    entry.hash = Hash128();
    UpdateRuntimeTexture(*manager, entry);
    ASSERT_NE(entry.texture, nullptr);
    EXPECT_EQ(Object::IDToPointer(firstID), nullptr);
    EXPECT_NE(entry.texture->GetInstanceID(), firstID);
    // No albedo was rendered and the mapping does not know system 9: no texture.
    EXPECT_EQ(CreateRuntimeTexture(*manager, Guid(1), kGITextureAlbedo), nullptr);
    EXPECT_EQ(CreateRuntimeTexture(*manager, Guid(9), kGITextureIrradiance), nullptr);
    DeleteObjectInternal(entry.texture);
    std::copy(saved.begin(), saved.end(), std::begin(caps.formatUsage));
}

TEST_F(GISystemsTest, TheInputWorkspaceTextureShowsEachPointsLightingInPointOrder)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    std::vector<uint32_t> saved(std::begin(caps.formatUsage), std::end(caps.formatUsage));
    std::fill(std::begin(caps.formatUsage), std::end(caps.formatUsage), ~0u);
    // Five points: three facing +z, one facing -z, one +x; 2 x 3 texels, the sixth left black.
    RadiosityData record = MakeSystem(1);
    const float normals[5][3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}};
    std::vector<uint32_t> words = {5};
    for (const auto& n : normals)
        for (float v : {n[0], n[1], n[2], 0.0f})
            words.push_back(std::bit_cast<uint32_t>(v));
    record.inputWorkspace->m_Main = KitBlock(words);
    record.systemCore->m_Main = KitBlock(std::vector<uint32_t>(size_t(kOutputSize * kOutputSize), 0u));
    manager->GetDataStore().AddPendingSystem(1, record);
    Sync(1, Mapping({1}, {}));
    ASSERT_TRUE(KitHasSystem(1));
    auto read = [&](std::vector<ColorRGBA32>& texels) {
        Texture2D* texture = CreateRuntimeTexture(*manager, Guid(1), kGITextureInputWorkspace);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetDataWidth(), 2);
        EXPECT_EQ(texture->GetDataHeight(), 3);
        texels.resize(6);
        EXPECT_TRUE(texture->GetPixelsAs32(0, 0, 2, 3, 0, 0, texels.data()));
        DeleteObjectInternal(texture);
    };
    // Before a solve every point is black.
    std::vector<ColorRGBA32> texels;
    read(texels);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(texels[i], (i < 5 ? ColorRGBA32(0, 0, 0, 255) : ColorRGBA32(0, 0, 0, 0))) << i;

    // Half-strength light at 60 degrees from the +z normal, towards +x.
    const float angle = 60.0f * 3.14159265358979f / 180.0f;
    SolveUnderLightAtSixtyDegrees(0.5f);

    read(texels);
    auto byte = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    const uint8_t facing = byte(0.5f * std::cos(angle)), side = byte(0.5f * std::sin(angle));
    const ColorRGBA32 want[6] = {{facing, facing, facing, 255}, {facing, facing, facing, 255}, {facing, facing, facing, 255}, {0, 0, 0, 255}, {side, side, side, 255}, {0, 0, 0, 0}};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(texels[i], want[i]) << i;
    std::copy(saved.begin(), saved.end(), std::begin(caps.formatUsage));
}

TEST_F(GISystemsTest, ABakedSceneLoadsAndItsSolveBouncesThroughTheBakedWeightsAndTheRenderedAlbedo)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    std::vector<uint32_t> saved(std::begin(caps.formatUsage), std::end(caps.formatUsage));
    std::fill(std::begin(caps.formatUsage), std::end(caps.formatUsage), ~0u);
    GIOutputTextureFormats[0] = kGIOutputFormatRGB9e5;
    // A floor facing up (albedo row 0) under a ceiling facing down (row 1), one apart: output
    // 4 x 4, the whole of one system's rectangle.
    gibake::Scene scene;
    std::string problem;
    ASSERT_TRUE(gibake::ParseScene(R"({ "systems": [ { "name": "room", "albedoSize": [2, 2], "quads": [
        { "origin": [0, 0, 0], "u": [1, 0, 0], "v": [0, 1, 0], "chart": [0, 0, 2, 1] },
        { "origin": [0, 0, 1], "u": [0, 1, 0], "v": [1, 0, 0], "chart": [0, 1, 2, 1] } ] } ] })",
                                   scene, problem))
        << problem;
    const GISystemFiles baked = gibake::BakeSystem(scene, 0);
    ASSERT_TRUE(gibake::BakeScene(scene, root, problem)) << problem;
    Hash128 key, input;
    std::memcpy(&key, baked.key, 16);
    std::memcpy(&input, baked.guid, 16);
    EnlightenSceneMapping mapping;
    EnlightenSystemInformation info;
    info.inputSystemHash = input;
    info.radiositySystemHash = key;
    mapping.m_Systems.push_back(info);
    EnlightenSystemAtlasInformation atlasInfo;
    atlasInfo.atlasSize = kAtlasSize;
    atlasInfo.atlasHash = Hash128(0xA71A5, 0);
    mapping.m_SystemAtlases.push_back(atlasInfo);
    manager->SetSceneDataPending();
    ASSERT_TRUE(manager->LoadSceneData(4, root.c_str(), mapping));
    Sync(4, mapping);
    const GIGuid guid{input.hashData.u64[0], input.hashData.u64[1]};
    ASSERT_NE(manager->GetUpdateManager()->FindSystem(guid), nullptr);

    // Grey albedo in every albedo texel, through the baked material map to the four points.
    RadiosityData* data = manager->GetDataStore().FindSystem(key);
    ASSERT_NE(data, nullptr);
    uint8_t* texels = data->GetAlbedoTextureData();
    ASSERT_NE(texels, nullptr);
    for (int t = 0; t < 4; ++t)
    {
        const uint8_t grey[4] = {128, 128, 128, 255};
        std::memcpy(texels + t * 4, grey, 4);
    }
    ASSERT_TRUE(Enlighten::InitialiseAlbedoBufferFromTexture(data->GetDynamicMaterialWorkspace(), data->materialData, Enlighten::TextureParameters{texels, 2, 2, 8},
                                                             Enlighten::kTextureRGBA8, data->GetAlbedoBuffer()));
    ASSERT_TRUE(manager->ApplyAlbedo(guid));

    Enlighten::DirectionalLight light;
    light.m_Direction[2] = -1.0f;
    light.m_Color[0] = light.m_Color[1] = light.m_Color[2] = 1.0f;
    HLRTManager* kit = manager->GetUpdateManager();
    kit->EnqueueCommand(Enlighten::UpdateLightCommandGeneric<Enlighten::DirectionalLight>(light, GIGuid{5, 5}, 0, 0));
    // The first solve lights the floor; the second bounces it onto the ceiling.
    for (int solve = 0; solve < 2; ++solve)
    {
        kit->Update();
        kit->FlushCommands();
    }
    const float bounce = kit->GetWorkerProperties().m_BounceScale, albedo = 128.0f / 255.0f;
    float ceiling[4] = {0, 0, 0, 0};
    for (const GIBounceWeight& w : baked.weights)
        if (w.to >= 2 && w.from < 2)
            ceiling[w.to] += bounce * w.weight * albedo * 1.0f;
    ASSERT_GT(ceiling[2], 0.0f);

    GIAtlasTextures* atlas = manager->GetAtlasTextures().begin()->second;
    const Texture2D* irradiance = dynamic_cast<Texture2D*>(Object::IDToPointer(atlas->textureIds[kGIAtlasIrradiance]));
    ASSERT_NE(irradiance, nullptr);
    const uint8_t* bytes = irradiance->GetImageData()->bytes.data();
    for (int32_t y = 0; y < kOutputSize; ++y)
        for (int32_t x = 0; x < kOutputSize; ++x)
        {
            uint32_t packed;
            std::memcpy(&packed, bytes + (y * kAtlasSize + x) * 4, 4);
            const float red = float(std::ldexp(double(packed & 511u), int(packed >> 27) - 24));
            // Output rows 0-1 show the floor's points 0 and 1, rows 2-3 the ceiling's 2 and 3.
            const uint32_t point = uint32_t(y / 2) * 2 + uint32_t(x / 2);
            const float want = point < 2 ? 1.0f : ceiling[point];
            EXPECT_NEAR(red, want, want / 256.0f + 1e-6f) << x << "," << y;
        }
    std::copy(saved.begin(), saved.end(), std::begin(caps.formatUsage));
}

TEST(GIRuntimeTextureHashTest, AlbedoKindsFollowTheAlbedoCounterAndOutputKindsTheOutputCounter)
{
    const GIGuid system = Guid(3);
    const struct
    {
        int32_t kind;
        bool followsAlbedo, followsOutput;
    } cases[] = {
        {kGITextureAlbedo, true, false},
        {kGITextureEmissive, true, false},
        {kGITextureIrradiance, false, true},
        {kGITextureDirectionality, false, true},
        {kGITextureInputWorkspace, false, true},
        {kGITextureCharting, false, false},
    };
    for (const auto& c : cases)
    {
        const Hash128 base = ComputeRuntimeTextureHash(system, c.kind, 1, 1);
        EXPECT_EQ(ComputeRuntimeTextureHash(system, c.kind, 2, 1) != base, c.followsAlbedo) << c.kind;
        EXPECT_EQ(ComputeRuntimeTextureHash(system, c.kind, 1, 2) != base, c.followsOutput) << c.kind;
        EXPECT_NE(ComputeRuntimeTextureHash(Guid(4), c.kind, 1, 1), base) << c.kind;
    }
    EXPECT_NE(ComputeRuntimeTextureHash(system, kGITextureAlbedo, 1, 1), ComputeRuntimeTextureHash(system, kGITextureEmissive, 1, 1));
}

TEST_F(GISystemsTest, ProbesInAUniformEnvironmentReadThatConstantsCoefficients)
{
    manager->GetDataStore().AddPendingProbeSet(1, MakeProbeSet(1, 2));
    manager->GetDataStore().AddPendingProbeSet(1, MakeProbeSet(2, 1));
    SetLightProbes({{{1, 0, 2}}, {{2, 2, 1}}}, 3);
    Sync(1, Mapping({}, {1, 2}));
    const ColorRGBAf sky(0.2f, 0.4f, 0.6f, 1.0f);
    const int32_t resolution = 2;
    std::vector<float> faces;
    for (int32_t t = 0; t < resolution * resolution * 6; ++t)
        faces.insert(faces.end(), {sky.r, sky.g, sky.b, 1.0f});
    HLRTManager* kit = manager->GetUpdateManager();
    kit->UpdateEnvironment(manager->GetEnvironmentGuid(), resolution, faces.data());
    kit->Update();
    kit->FlushCommands();
    SphericalHarmonicsL2 expected;
    expected.SetZero();
    expected.AddAmbient(sky);
    ASSERT_EQ(manager->GetRealtimeProbeOutput().size(), 3u);
    for (const SphericalHarmonicsL2& probe : manager->GetRealtimeProbeOutput())
        for (int i = 0; i < 27; ++i)
            EXPECT_NEAR(probe.sh[i], expected.sh[i], 1e-6f) << i;
    fakeProbes.probes->SetRealtimeCoefficients(nullptr);
}
