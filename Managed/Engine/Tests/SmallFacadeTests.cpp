#include <gtest/gtest.h>
#include "Tests/Fixtures/NullServices.h"
#include <map>
#include "Managed/Engine/LayerMask.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Managed/Engine/PropertyName.h"
#include "Managed/Engine/QualitySettings.h"
#include "Managed/Engine/RenderTexture.h"
#include "Managed/Engine/SystemInfo.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Managed/Engine/Tests/TransformTestSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Export/IPlayerPrefsStore.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Misc/PlayerSettings.h"

using namespace VexalEngine;
using managedtests::Utf8;

namespace
{
typedef MapPlayerPrefsStore MapStore;

int s_Reapplies = 0;
void CountReapply() { ++s_Reapplies; }

// The engine's own natives of the three facades, over a map store and real managers.
class PreferencesAndQualityTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        managedtests::StartEngineForTransforms();
        const InternalCallEntry* entries = GetInternalCallEntries();
        for (size_t i = 0; i < GetInternalCallCount(); ++i)
            for (const char* prefix : {"VexalEngine.PlayerPrefs::", "VexalEngine.PropertyNameUtils::", "VexalEngine.QualitySettings::", "VexalEngine.LayerMask::",
                                       "VexalEngine.SortingLayer::"})
                if (std::strncmp(entries[i].name, prefix, std::strlen(prefix)) == 0)
                    vexrt::RegisterInternalCall(entries[i].name, entries[i].function, *entries[i].signature);
    }
    MapStore store;
    ScopedSlotInstall<IPlayerPrefsStore> installStore{gPlayerPrefsStore, &store};
};

vexrt::String* S(const char* text) { return vexrt::NewStringUTF8(text); }

// The reflected CRC-32 of the polynomial 0x04C11DB7, bit by bit.
int32_t Crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes)
    {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return int32_t(~crc);
}
} // namespace

TEST_F(PreferencesAndQualityTest, StringPreferencesFallBackToTheirDefaultAndShareTheAtKey)
{
    EXPECT_EQ(Utf8(PlayerPrefs::GetString(S("never"))), "");
    EXPECT_EQ(Utf8(PlayerPrefs::GetString(S("never"), S("fallback"))), "fallback");
    EXPECT_FALSE(PlayerPrefs::HasKey(S("never")));

    PlayerPrefs::SetString(S("player@name"), S("Ada"));
    EXPECT_TRUE(PlayerPrefs::HasKey(S("player_name")));
    EXPECT_EQ(Utf8(PlayerPrefs::GetString(S("player_name"))), "Ada");
    EXPECT_EQ(Utf8(PlayerPrefs::GetString(S("player@name"), S("x"))), "Ada");
    EXPECT_EQ(store.values.count("player@name"), 0u);

    PlayerPrefs::Save();
    EXPECT_EQ(store.syncs, 1);
}

TEST_F(PreferencesAndQualityTest, PropertyNamesAreTheCrcOfTheirUtf8Bytes)
{
    EXPECT_EQ(PropertyName::op_Implicit(S("123456789")).id, int32_t(0xCBF43926u));
    EXPECT_EQ(PropertyName::op_Implicit(S("_MainTex")).id, Crc32("_MainTex"));
    EXPECT_EQ(PropertyName::op_Implicit(S("\xC3\xA9t\xC3\xA9")).id, Crc32("\xC3\xA9t\xC3\xA9"));
    EXPECT_TRUE(PropertyName::op_Equality(PropertyName::op_Implicit(S("_Color")), PropertyName::op_Implicit(S("_Color"))));
    EXPECT_TRUE(PropertyName::op_Inequality(PropertyName::op_Implicit(S("_Color")), PropertyName::op_Implicit(S("_color"))));

    const PropertyName none = PropertyName::op_Implicit(static_cast<vexrt::String*>(nullptr));
    EXPECT_EQ(none.id, 0);
    EXPECT_TRUE(PropertyName::op_Equality(none, PropertyName::op_Implicit(0)));

    const PropertyName seven = PropertyName::op_Implicit(7);
    EXPECT_TRUE(seven.Equals(vexrt::Box(PropertyName{7})));
    EXPECT_FALSE(seven.Equals(vexrt::Box(PropertyName{8})));
    EXPECT_FALSE(seven.Equals(vexrt::Box(int32_t(7)))); // a boxed integer is not a property name
    EXPECT_FALSE(seven.Equals(nullptr));
    EXPECT_EQ(Utf8(PropertyName{-12}.ToString()), "-12");
}

TEST_F(PreferencesAndQualityTest, VerticalSyncChangesReapplyTheLevelAndTheColourSpaceIsThePlayers)
{
    ::QualitySettings* quality = CreateObjectFromCode<::QualitySettings>();
    SetGlobalManager(kQualitySettingsSlot, quality);
    PlayerSettings::InitializeClass();
    PlayerSettings* player = CreateObjectFromCode<PlayerSettings>();
    SetGlobalManager(kPlayerSettingsSlot, player);
    ScopedSlotInstall<void()> reapply{gReapplyScreenResolution, &CountReapply};
    s_Reapplies = 0;

    const int32_t current = quality->GetCurrent().vSyncCount;
    VexalEngine::QualitySettings::set_vSyncCount(current);
    EXPECT_EQ(s_Reapplies, 0);
    VexalEngine::QualitySettings::set_vSyncCount(current == 2 ? 1 : 2);
    EXPECT_EQ(quality->GetCurrent().vSyncCount, current == 2 ? 1 : 2);
    EXPECT_EQ(s_Reapplies, 1);

    player->m_ActiveColorSpace = 1;
    EXPECT_EQ(VexalEngine::QualitySettings::get_activeColorSpace(), ColorSpace::Linear);
    player->m_ActiveColorSpace = 0;
    EXPECT_EQ(VexalEngine::QualitySettings::get_activeColorSpace(), ColorSpace::Gamma);

    SetGlobalManager(kPlayerSettingsSlot, nullptr);
    SetGlobalManager(kQualitySettingsSlot, nullptr);
    DeleteObjectInternal(player);
    DeleteObjectInternal(quality);
}

TEST_F(PreferencesAndQualityTest, LayerMasksCopyTheirBitsAndLayersAreFoundByName)
{
    const LayerMask mask = LayerMask::op_Implicit(int32_t(0x80000011));
    EXPECT_EQ(LayerMask::op_Implicit(mask), int32_t(0x80000011));
    LayerMask changed = mask;
    changed.set_value(1 << 4);
    EXPECT_EQ(changed.get_value(), 16);

    EXPECT_EQ(LayerMask::NameToLayer(S("Water")), -1); // no tag manager: no layers
    TagManager* tags = CreateObjectFromCode<TagManager>();
    tags->ResetToDefaults();
    dynamic_array<SortingLayerEntry> layers(kMemTempAlloc);
    layers.push_back(SortingLayerEntry{core::string("Back"), 11});
    layers.push_back(SortingLayerEntry{core::string("Default"), 0});
    layers.push_back(SortingLayerEntry{core::string("Front"), 22});
    tags->ApplyStoredSortingLayers(&layers);
    SetGlobalManager(kTagManagerSlot, tags);
    EXPECT_EQ(LayerMask::NameToLayer(S("Water")), 4);
    EXPECT_EQ(LayerMask::NameToLayer(S("Lava")), -1);
    // Ordering values count from the default layer; 0 for no layer and for identifier 0.
    EXPECT_EQ(SortingLayer::GetLayerValueFromID(11), -1);
    EXPECT_EQ(SortingLayer::GetLayerValueFromID(22), 1);
    EXPECT_EQ(SortingLayer::GetLayerValueFromID(33), 0);
    EXPECT_EQ(SortingLayer::GetLayerValueFromID(0), 0);
    SetGlobalManager(kTagManagerSlot, nullptr);
    DestroyObjectHighLevel(tags);
}

TEST_F(PreferencesAndQualityTest, FormatQueriesRefuseValuesTheirEnumerationDoesNotDeclareBeforeAskingTheDevice)
{
    const vexrt::Exception* texture = managedtests::RaisedBy([] { SystemInfo::SupportsTextureFormat(TextureFormat(999)); });
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(managedtests::ClassNameOf(const_cast<vexrt::Exception*>(texture)), "System.ArgumentException");
    const vexrt::Exception* render = managedtests::RaisedBy([] { SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat(-5)); });
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(managedtests::ClassNameOf(const_cast<vexrt::Exception*>(render)), "System.ArgumentException");
}

TEST_F(PreferencesAndQualityTest, TemporaryTexturesAskForTheDepthBufferAndSRGBTheirArgumentsMean)
{
    struct Case
    {
        int32_t depthBits, index, bits;
    };
    for (const Case c : {Case{8, 1, 16}, Case{32, 2, 24}, Case{-1, 0, 0}, Case{16, 1, 16}, Case{17, 2, 24}, Case{0, 0, 0}})
    {
        const VexalEngine::RenderTextureDescriptor d = VexalEngine::RenderTexture::TemporaryDescriptor(64, 32, c.depthBits, RenderTextureFormat::ARGB32, RenderTextureReadWrite::Linear,
                                                                                                       1, 0, 0, false);
        EXPECT_EQ(d._depthBufferBits, c.index) << c.depthBits;
        EXPECT_EQ(d.get_depthBufferBits(), c.bits) << c.depthBits;
    }
    // Temporary textures are sRGB unless asked for linear, whatever the colour space.
    const auto flags = [](RenderTextureReadWrite rw, bool dynamicScale) {
        return VexalEngine::RenderTexture::TemporaryDescriptor(64, 32, 0, RenderTextureFormat::ARGB32, rw, 1, 0, 0, dynamicScale).get_flags();
    };
    EXPECT_EQ(flags(RenderTextureReadWrite::Default, false), 0x86);
    EXPECT_EQ(flags(RenderTextureReadWrite::Linear, false), 0x82);
    EXPECT_EQ(flags(RenderTextureReadWrite::sRGB, true), 0x486);

    PlayerSettings::InitializeClass();
    PlayerSettings* player = CreateObjectFromCode<PlayerSettings>();
    SetGlobalManager(kPlayerSettingsSlot, player);
    struct SRGBCase
    {
        RenderTextureReadWrite rw;
        int32_t colorSpace;
        bool sRGB;
    };
    const SRGBCase constructorCases[] = {{RenderTextureReadWrite::Default, 1, true}, {RenderTextureReadWrite::Default, 0, false}, {RenderTextureReadWrite::Linear, 1, false}, {RenderTextureReadWrite::sRGB, 0, true}};
    for (const SRGBCase& c : constructorCases)
    {
        player->m_ActiveColorSpace = c.colorSpace;
        EXPECT_EQ(VexalEngine::RenderTexture::ConstructorSRGB(c.rw), c.sRGB) << int(c.rw) << " in colour space " << c.colorSpace;
    }
    SetGlobalManager(kPlayerSettingsSlot, nullptr);
    DeleteObjectInternal(player);
}

TEST_F(PreferencesAndQualityTest, DescriptorsOutsideWhatTheEngineMakesAreRefusedByField)
{
    struct Case
    {
        int32_t width, height, volumeDepth, msaa, depthIndex;
        const char* param; // null: accepted
    };
    const Case cases[] = {
        {0, 4, 1, 1, 0, "desc.width"},
        {4, -1, 1, 1, 0, "desc.height"},
        {4, 4, 0, 1, 0, "desc.volumeDepth"},
        {4, 4, 1, 3, 0, "desc.msaaSamples"},
        {4, 4, 1, 16, 0, "desc.msaaSamples"},
        {4, 4, 1, 8, 2, nullptr},
        {4, 4, 1, 1, 1, nullptr},
    };
    for (const Case& c : cases)
    {
        VexalEngine::RenderTextureDescriptor d = VexalEngine::RenderTextureDescriptor::Make(c.width, c.height, RenderTextureFormat::ARGB32, 0);
        d._volumeDepth = c.volumeDepth;
        d.set_msaaSamples(c.msaa);
        d._depthBufferBits = c.depthIndex;
        vexrt::Exception* e = managedtests::RaisedBy([&] { d.Validate(); });
        if (c.param == nullptr)
        {
            EXPECT_EQ(e, nullptr) << c.msaa;
            continue;
        }
        ASSERT_NE(e, nullptr) << c.param;
        EXPECT_EQ(managedtests::ClassNameOf(e), "System.ArgumentException");
        EXPECT_EQ(Utf8(static_cast<vexrt::ArgumentException*>(e)->get_ParamName()), c.param);
    }
    // A depth index beyond the table is not a depth format at all.
    VexalEngine::RenderTextureDescriptor broken = VexalEngine::RenderTextureDescriptor::Make(4, 4, RenderTextureFormat::ARGB32, 0);
    broken._depthBufferBits = 3;
    EXPECT_EQ(managedtests::ClassNameOf(managedtests::RaisedBy([&] { broken.Validate(); })), "System.IndexOutOfRangeException");
}
