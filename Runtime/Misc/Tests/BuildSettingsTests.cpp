#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
class BuildSettingsTest : public testing::Test
{
protected:
    void SetUp() override { settings = CreateObjectFromCode<BuildSettings>(); }
    void TearDown() override { DeleteObjectInternal(settings); }
    BuildSettings* settings = nullptr;
};

TEST_F(BuildSettingsTest, LevelFileNamesFollowTheSceneIndices)
{
    settings->InitAfterLoad(0);
    EXPECT_TRUE(settings->levelFileNames.empty());
    for (const char* scene : {"Assets/Title.scene", "Assets/One.scene", "Assets/Two.scene"})
        settings->scenes.push_back(core::string(scene));
    settings->InitAfterLoad(0);
    EXPECT_STREQ(settings->GetSceneFileName(0).c_str(), "level0");
    EXPECT_STREQ(settings->GetSceneFileName(2).c_str(), "level2");
    EXPECT_TRUE(settings->GetSceneFileName(-1).empty());
    EXPECT_TRUE(settings->GetSceneFileName(3).empty());
}

TEST_F(BuildSettingsTest, PreferredDeviceTypesBecomeShellApis)
{
    struct Case
    {
        std::vector<int32_t> stored;
        size_t maximum;
        std::vector<int32_t> expected;
    } cases[] = {
        {{16, 8}, 4, {4, 2}}, {{17}, 4, {2}}, {{11, 16}, 1, {3}}, {{17, 16}, 1, {2}}, {{}, 4, {2}},
    };
    for (const Case& c : cases)
    {
        settings->m_GraphicsAPIs.assign(c.stored.data(), c.stored.data() + c.stored.size());
        dynamic_array<int32_t> apis = GetShellGraphicsAPIs(*settings, c.maximum);
        EXPECT_EQ(std::vector<int32_t>(apis.begin(), apis.end()), c.expected);
    }
}

// Hand-made stored form: four empty lists, the GUID, eight flags, the version, the empty
// token and three empty lists.
dynamic_array<uint8_t> StoredBytes(const char* version)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    };
    for (int i = 0; i < 4; ++i)
        put32(0);
    for (uint32_t word : {0x11u, 0x22u, 0x33u, 0x44u})
        put32(word);
    for (uint8_t flag : {0, 1, 0, 1, 1, 0, 1, 0})
        bytes.push_back(flag);
    const size_t length = std::strlen(version);
    put32(uint32_t(length));
    for (size_t i = 0; i < length; ++i)
        bytes.push_back(uint8_t(version[i]));
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    put32(0); // token
    put32(0); // class hashes
    put32(0); // script hashes
    put32(1); // one graphics API
    put32(16);
    return bytes;
}

int s_Incompatible = 0;
void CountIncompatible() { ++s_Incompatible; }

TEST_F(BuildSettingsTest, DirectReadTakesTheStoredBytesAndChecksTheVersion)
{
    SetIncompatibleBuildDataHandler(&CountIncompatible);
    for (const char* version : {"5.0.0a1", "6.1.2f1"})
    {
        dynamic_array<uint8_t> bytes = StoredBytes(version);
        s_Incompatible = 0;
        EXPECT_EQ(ReadDirectBytes(*settings, bytes.data(), bytes.size()), bytes.size()) << version;
        EXPECT_EQ(s_Incompatible, 0);
        EXPECT_EQ(settings->buildGUID[2], 0x33u);
        EXPECT_TRUE(settings->hasShadows);
        EXPECT_FALSE(settings->hasSoftShadows); // defaults to true: the stored 0 was taken
        EXPECT_FALSE(settings->isDebugBuild);
        EXPECT_TRUE(settings->usesOnMouseEvents);
        ASSERT_EQ(settings->m_GraphicsAPIs.size(), 1u);
        EXPECT_EQ(settings->m_GraphicsAPIs[0], 16);
        EXPECT_EQ(WriteDirectBytes(*settings).size(), bytes.size());
    }
    SerializeLogCapture log;
    for (const char* version : {"4.6.0f1", "5.0.0a0"})
    {
        dynamic_array<uint8_t> bytes = StoredBytes(version);
        s_Incompatible = 0;
        ReadDirectBytes(*settings, bytes.data(), bytes.size());
        EXPECT_EQ(s_Incompatible, 1) << version;
    }
    EXPECT_EQ(log.Count("Incompatible build settings."), 2);
    SetIncompatibleBuildDataHandler(nullptr);
}

TEST_F(BuildSettingsTest, OldBuildDataEndsTheProcess)
{
    dynamic_array<uint8_t> bytes = StoredBytes("4.6.0f1");
    EXPECT_EXIT(ReadDirectBytes(*settings, bytes.data(), bytes.size()), testing::ExitedWithCode(1), "");
}
}
