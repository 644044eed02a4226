#include <cstring>
#include "Runtime/Graphics/Quality/LODGroupServices.h"
#include "Runtime/Misc/ITextureSystem.h"
#include "Tests/Fixtures/HandLaidBytes.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/Quality/QualitySettingsBindings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Graphics/TextureClasses/Tests/TextureTestSupport.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
struct FakeStreaming : ITextureStreaming
{
    bool active = true;
    uint64_t budget = 0;
    int32_t renderersPerFrame = 512;
    int renderersSets = 0;
    void SetActive(bool a) override { active = a; }
    void SetMemoryBudget(uint64_t bytes) override { budget = bytes; }
    int32_t GetRenderersPerFrame() override { return renderersPerFrame; }
    void SetRenderersPerFrame(int32_t count) override
    {
        renderersPerFrame = count;
        ++renderersSets;
    }
};

float s_LodBias = 0;
int32_t s_MaxLOD = -1;
int s_ScreenReapplied = 0;
int32_t s_StoredPreference = 0;
bool s_HasPreference = false;

// Holders of what the settings push, installed for the test.
class QualitySettingsTest : public TextureDeviceTest
{
protected:
    QualitySettings* settings = nullptr;
    FakeStreaming streaming;
    ScopedSlotInstall<ITextureStreaming> installStreaming{gTextureStreaming, &streaming};
    static constexpr LODGroupServices kLOD = {[](float bias, int32_t level) {
        s_LodBias = bias;
        s_MaxLOD = level;
    }};
    ScopedSlotInstall<const LODGroupServices> installLOD{gLODGroupServices, &kLOD};
    ScopedSlotInstall<void()> installScreen{gReapplyScreenResolution, [] { ++s_ScreenReapplied; }};
    ScopedSlotInstall<int32_t(const core::string&, int32_t)> installPref{
        gReadIntPlayerPref, [](const core::string& key, int32_t fallback) {
            EXPECT_STREQ(key.c_str(), "VexalGraphicsQuality");
            return s_HasPreference ? s_StoredPreference : fallback;
        }};

    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        s_ScreenReapplied = 0;
        s_HasPreference = false;
        s_MaxLOD = -1;
        settings = CreateObjectFromCode<QualitySettings>(kInitAfterLoadDefault, kMemTexture);
    }
    void TearDown() override
    {
        DeleteObjectInternal(settings);
        SetAnisotropicFilteringMode(1, true);
        SetMasterTextureLimit(0, false);
        TextureDeviceTest::TearDown();
    }
};

using Bytes = HandLaidBytes;

// One stored level in the serialized field order, with the values given.
void LayLevel(Bytes& b, const char* name, int32_t cascades, int32_t antiAliasing, int32_t vSync, float lodBias)
{
    b.Text(name);
    b.U32(2).U32(2).U32(1).U32(1).U32(uint32_t(cascades)); // lights, shadows, resolution, projection, cascades
    b.F32(40).F32(3).F32(1.0f / 3.0f).F32(1.0f / 15.0f).F32(0.2f).F32(7.0f / 15.0f);
    b.U32(1).U32(2).U32(0).U32(1).U32(uint32_t(antiAliasing)); // shadowmask, weights, texture quality, aniso, AA
    b.U8(0).U8(1).U8(1).U8(1).Align();
    b.U32(uint32_t(vSync)).F32(lodBias).U32(0);
    b.U8(0).U8(1).Align();
    b.F32(512).U32(512).U32(2).U32(1024).U32(256).U32(2).U32(16);
    b.U8(1).Align().F32(1).Align();
}
} // namespace

TEST_F(QualitySettingsTest, DefaultsAreTheSixBuiltInLevels)
{
    ASSERT_EQ(settings->GetLevelCount(), 6);
    EXPECT_EQ(settings->GetCurrentIndex(), 5);
    const char* names[6] = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    const int32_t budgets[6] = {4, 16, 64, 256, 1024, 4096};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_STREQ(settings->GetLevel(i).name.c_str(), names[i]);
        EXPECT_EQ(settings->GetLevel(i).particleRaycastBudget, budgets[i]);
    }
    EXPECT_EQ(settings->GetLevel(0).textureQuality, 1);
    EXPECT_EQ(settings->GetLevel(5).shadowDistance, 150.0f);
    EXPECT_EQ(settings->GetLevel(3).shadowCascade2Split, 0.33333334f);
    EXPECT_EQ(settings->GetLevel(3).shadowCascade4Split.z, 0.46666667f);
    EXPECT_TRUE(QualitySetting().name == "Very Low");
}

TEST_F(QualitySettingsTest, ConsistencyClampsAndFillsAnEmptyList)
{
    settings->GetLevelsForWriting().clear();
    settings->SetCurrentIndex(4);
    settings->CheckConsistency();
    ASSERT_EQ(settings->GetLevelCount(), 1);
    EXPECT_STREQ(settings->GetLevel(0).name.c_str(), "High");
    EXPECT_EQ(settings->GetLevel(0).pixelLightCount, 2);
    EXPECT_EQ(settings->GetCurrentIndex(), 0);

    struct Case
    {
        int32_t QualitySetting::*field;
        int32_t stored, expected;
    } cases[] = {
        {&QualitySetting::shadowCascades, 3, 2},
        {&QualitySetting::shadowCascades, 9, 4},
        {&QualitySetting::antiAliasing, 6, 4},
        {&QualitySetting::antiAliasing, 1, 0},
        {&QualitySetting::antiAliasing, 3, 2},
        {&QualitySetting::antiAliasing, 20, 8},
        {&QualitySetting::blendWeights, 3, 2},
        {&QualitySetting::blendWeights, 0, 1},
        {&QualitySetting::textureQuality, 11, 10},
        {&QualitySetting::vSyncCount, -1, 0},
        {&QualitySetting::maximumLODLevel, 8, 7},
        {&QualitySetting::streamingMipmapsMaxLevelReduction, 0, 1},
        {&QualitySetting::streamingMipmapsRenderersPerFrame, 1, 1},
        {&QualitySetting::streamingMipmapsMaxFileIORequests, -4, 1},
        {&QualitySetting::asyncUploadBufferSize, -5, -5},
    };
    for (const Case& c : cases)
    {
        QualitySetting level;
        level.*c.field = c.stored;
        level.Clamp();
        EXPECT_EQ(level.*c.field, c.expected) << c.stored;
    }
    QualitySetting level;
    level.lodBias = 0;
    level.streamingMipmapsMemoryBudget = 5000;
    level.shadowDistance = -1;
    level.Clamp();
    EXPECT_EQ(level.lodBias, 0.01f);
    EXPECT_EQ(level.streamingMipmapsMemoryBudget, 4096.0f);
    EXPECT_EQ(level.shadowDistance, 0.0f);
}

TEST_F(QualitySettingsTest, StartUpChoosesTheStoredPreferenceWithinTheList)
{
    struct Case
    {
        bool stored;
        int32_t preference, expected;
    } cases[] = {{true, 9, 5}, {true, -3, 0}, {true, 2, 2}, {false, 0, 5}};
    for (const Case& c : cases)
    {
        settings->SetCurrentIndex(5);
        s_HasPreference = c.stored;
        s_StoredPreference = c.preference;
        settings->InitAfterLoad(0);
        EXPECT_EQ(settings->GetCurrentIndex(), c.expected) << c.preference;
    }
    EXPECT_EQ(s_ScreenReapplied, 0) << "start-up never reapplies the screen";
}

TEST_F(QualitySettingsTest, ApplyPushesTheLevelToItsHolders)
{
    settings->SetStrippedMaximumLODLevel(2);
    settings->GetLevelsForWriting()[1].maximumLODLevel = 1;
    settings->GetLevelsForWriting()[1].streamingMipmapsRenderersPerFrame = 64;
    settings->GetLevelsForWriting()[1].anisotropicTextures = 2;
    settings->SetCurrentIndex(1);
    settings->ApplySettings(-1, true);
    EXPECT_EQ(s_MaxLOD, 2) << "raised to the stripped level";
    EXPECT_EQ(s_LodBias, 0.4f);
    EXPECT_FALSE(streaming.active);
    EXPECT_EQ(streaming.budget, 536870912u);
    EXPECT_EQ(streaming.renderersPerFrame, 64);
    EXPECT_EQ(GetAnisotropicFilteringMode(), 2);
    EXPECT_EQ(GetMasterTextureLimit(), 0);
    EXPECT_EQ(s_ScreenReapplied, 0) << "no previous level";
    settings->ApplySettings(1, true);
    EXPECT_EQ(streaming.renderersSets, 1) << "an unchanged count is not pushed again";
    EXPECT_EQ(s_ScreenReapplied, 0);

    settings->SetCurrentIndex(4);
    settings->ApplySettings(1, true);
    EXPECT_EQ(s_ScreenReapplied, 1) << "anti-aliasing and vertical sync differ from Low";
    settings->ApplySettings(1, false);
    EXPECT_EQ(s_ScreenReapplied, 1);
    // Either difference alone is enough.
    settings->GetLevelsForWriting()[2].vSyncCount = 3;
    settings->SetCurrentIndex(2);
    settings->ApplySettings(3, true);
    EXPECT_EQ(s_ScreenReapplied, 2) << "Medium and High share their anti-aliasing, not their vertical sync now";
    settings->SetCurrentIndex(4);
    EXPECT_EQ(GetMasterTextureLimit(), 0);
    settings->SetCurrentIndex(0);
    settings->ApplySettings(-1, false);
    EXPECT_EQ(GetMasterTextureLimit(), 1) << "Very Low leaves out one top mip";
}

TEST_F(QualitySettingsTest, VerticalSyncAndShadowDistanceSetters)
{
    settings->SetCurrentIndex(3);
    settings->SetVSyncCount(1);
    EXPECT_EQ(s_ScreenReapplied, 0) << "equal value";
    settings->SetVSyncCount(7);
    EXPECT_EQ(settings->GetCurrent().vSyncCount, 4);
    EXPECT_EQ(s_ScreenReapplied, 1);
    settings->SetShadowDistance(-5);
    EXPECT_EQ(settings->GetShadowDistance(), 0.0f);
}

TEST_F(QualitySettingsTest, TheLevelLoadStepAppliesTheCurrentLevel)
{
    auto step = gApplyCurrentQualityLevel.Get();
    ASSERT_NE(step, nullptr);
    s_MaxLOD = -1;
    step();
    EXPECT_EQ(s_MaxLOD, -1) << "no manager in slot 11 yet";
    GetManagerContext().managers[kQualitySettingsSlot] = settings;
    settings->GetLevelsForWriting()[5].maximumLODLevel = 6;
    step();
    EXPECT_EQ(s_MaxLOD, 6);
    EXPECT_EQ(GetQualitySettingsPtr(), settings);
    GetManagerContext().managers[kQualitySettingsSlot] = nullptr;
}

TEST_F(QualitySettingsTest, CamerasReadTheCurrentLevelsSampleCount)
{
    auto samples = &CurrentQualityAntiAliasing;
    EXPECT_EQ(samples(), 0) << "no manager in slot 11 yet";
    GetManagerContext().managers[kQualitySettingsSlot] = settings;
    settings->GetLevelsForWriting()[2].antiAliasing = 4;
    settings->SetCurrentIndex(2);
    EXPECT_EQ(samples(), 4);
    settings->SetCurrentIndex(0);
    EXPECT_EQ(samples(), settings->GetLevel(0).antiAliasing);
    GetManagerContext().managers[kQualitySettingsSlot] = nullptr;
}

TEST_F(QualitySettingsTest, HandLaidRecordReads)
{
    Bytes b;
    b.U32(1); // m_CurrentQuality
    b.U32(2); // two levels
    LayLevel(b, "Phone", 3, 6, 1, 0.75f);
    LayLevel(b, "Tablet", 4, 8, 2, 1.25f);
    b.Align().U32(3); // m_StrippedMaximumLODLevel
    ASSERT_EQ(ReadDirectBytes(*settings, b.data.data(), b.data.size()), b.data.size());
    ASSERT_EQ(settings->GetLevelCount(), 2);
    EXPECT_EQ(settings->GetCurrentIndex(), 1);
    EXPECT_STREQ(settings->GetLevel(0).name.c_str(), "Phone");
    EXPECT_EQ(settings->GetLevel(1).lodBias, 1.25f);
    EXPECT_EQ(settings->GetLevel(1).vSyncCount, 2);
    EXPECT_EQ(settings->GetLevel(0).shadowCascade4Split.y, 0.2f);
    EXPECT_EQ(settings->GetLevel(1).particleRaycastBudget, 256);
    EXPECT_EQ(settings->GetStrippedMaximumLODLevel(), 3);
    settings->CheckConsistency();
    EXPECT_EQ(settings->GetLevel(0).shadowCascades, 2);
    EXPECT_EQ(settings->GetLevel(0).antiAliasing, 4);

    dynamic_array<uint8_t> written = WriteDirectBytes(*settings);
    Bytes clamped;
    clamped.U32(1).U32(2);
    LayLevel(clamped, "Phone", 2, 4, 1, 0.75f);
    LayLevel(clamped, "Tablet", 4, 8, 2, 1.25f);
    clamped.Align().U32(3);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), clamped.data);
}

TEST_F(QualitySettingsTest, AnEmptyStoredListStillLoads)
{
    Bytes b;
    b.U32(4).U32(0).U32(0);
    ASSERT_EQ(ReadDirectBytes(*settings, b.data.data(), b.data.size()), b.data.size());
    EXPECT_EQ(settings->GetLevelCount(), 0);
    settings->InitAfterLoad(0);
    ASSERT_EQ(settings->GetLevelCount(), 1);
    EXPECT_EQ(settings->GetCurrentIndex(), 0);
}

namespace
{
// The fourth stored form: defaults per platform after the list.
struct VersionFourSettings
{
    int32_t m_CurrentQuality = 0;
    dynamic_array<QualitySetting> m_QualitySettings{kMemTempAlloc};
    int32_t m_DefaultStandaloneQuality = 3, m_DefaultMobileQuality = 1, m_EditorQuality = 4;
    static const char* GetTypeString() { return "QualitySettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        TRANSFER(m_CurrentQuality);
        TRANSFER(m_QualitySettings);
        transfer.Align();
        TRANSFER(m_DefaultStandaloneQuality);
        TRANSFER(m_DefaultMobileQuality);
        TRANSFER(m_EditorQuality);
    }
};

// The third: six named records, the second of them an old level with "syncToVBL".
struct OldLevel
{
    int32_t pixelLightCount = 7;
    bool syncToVBL = true;
    static const char* GetTypeString() { return "QualitySetting"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(pixelLightCount);
        TRANSFER(syncToVBL);
        transfer.Align();
    }
};
struct VersionTwoSettings
{
    OldLevel fast;
    static const char* GetTypeString() { return "QualitySettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(fast, "Fast");
    }
};
} // namespace

TEST_F(QualitySettingsTest, VersionFourTakesTheMobileDefaultAndRenamesSixLevels)
{
    VersionFourSettings old;
    for (int i = 0; i < 6; ++i)
    {
        old.m_QualitySettings.push_back(QualitySetting::BuiltIn(i));
        old.m_QualitySettings.back().name = "old";
    }
    TypeTree tree;
    BuildTypeTree(old, tree);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(old);
    ReadConverting(*settings, tree, bytes.data(), bytes.size());
    EXPECT_EQ(settings->GetCurrentIndex(), 1);
    EXPECT_STREQ(settings->GetLevel(2).name.c_str(), "Medium");
}

TEST_F(QualitySettingsTest, VersionTwoReadsTheNamedRecordsOverTheBuiltIns)
{
    VersionTwoSettings old;
    TypeTree tree;
    BuildTypeTree(old, tree);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(old);
    ReadConverting(*settings, tree, bytes.data(), bytes.size());
    ASSERT_EQ(settings->GetLevelCount(), 6);
    EXPECT_EQ(settings->GetLevel(1).pixelLightCount, 7);
    EXPECT_EQ(settings->GetLevel(1).vSyncCount, 1) << "from syncToVBL";
    EXPECT_STREQ(settings->GetLevel(1).name.c_str(), "Low") << "absent fields keep the built-in values";
    EXPECT_EQ(settings->GetLevel(4).shadowProjection, 0);
    EXPECT_EQ(settings->GetCurrentIndex(), 2) << "the mobile default";
}

TEST_F(QualitySettingsTest, TheScriptCallsReachTheCurrentLevelAndThePlayerSettings)
{
    GetManagerContext().managers[kQualitySettingsSlot] = settings;
    settings->SetCurrentIndex(3);
    QualitySettingsBindings::set_vSyncCount(1);
    EXPECT_EQ(s_ScreenReapplied, 0) << "High already syncs every frame";
    QualitySettingsBindings::set_vSyncCount(2);
    EXPECT_EQ(settings->GetCurrent().vSyncCount, 2);
    EXPECT_EQ(s_ScreenReapplied, 1);
    GetManagerContext().managers[kQualitySettingsSlot] = nullptr;

    PlayerSettings* player = CreateObjectFromCode<PlayerSettings>(kInitAfterLoadDefault, kMemTexture);
    SetGlobalManager(kPlayerSettingsSlot, player);
    for (int32_t space : {1, 0})
    {
        player->m_ActiveColorSpace = space;
        EXPECT_EQ(QualitySettingsBindings::get_activeColorSpace(), space);
    }
    SetGlobalManager(kPlayerSettingsSlot, nullptr);
    DeleteObjectInternal(player);
}
