// Mixers written from their description: the constant, the groups and the snapshots read back
// from the built Data, field by field against the description.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include "Modules/Audio/Public/AudioMixer.h"
#include "Runtime/File/PersistentManager.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
namespace fs = std::filesystem;

// CRC-32 bit by bit, apart from the engine's table.
uint32_t Crc(const char* text)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char* p = text; *p; ++p)
    {
        crc ^= uint8_t(*p);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

class MixerSourceTest : public testing::Test
{
protected:
    TemporaryFolder temp{"vx_mixer_sources"};
    fs::path root = temp.Path();

    bool Build(const std::string& mixer, std::string& error)
    {
        fs::create_directories(root / "GameData");
        std::ofstream(root / "GameData/project.json") << R"({ "assets": [
            { "class": "AudioMixer", "id": "mixer", "fields": { "m_Name": "Game", "m_SuspendThreshold": -60, "mixer": )" +
                                                             mixer + R"( } },
            { "class": "AudioMixerGroup", "id": "master", "fields": {} },
            { "class": "AudioMixerGroup", "id": "music", "fields": {} },
            { "class": "AudioMixerGroup", "id": "effects", "fields": {} },
            { "class": "AudioMixerSnapshot", "id": "start", "fields": {} },
            { "class": "AudioMixerSnapshot", "id": "quiet", "fields": {} } ] })";
        DataBuildOptions options;
        options.sourceFolder = (root / "GameData").string();
        options.outputFolder = (root / "Data").string();
        return BuildGameData(options, error);
    }
    template <class T>
    T* Load(int64_t localID)
    {
        PersistentManager& pm = GetPersistentManager();
        const std::string assets = (root / "Data/globalgamemanagers.assets").string();
        EXPECT_EQ(pm.LoadFileCompletely(assets.c_str()), 0);
        return dynamic_cast<T*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), localID)));
    }
};

const char* kGameMixer = R"({
    "groups": [ { "name": "Master", "object": { "$ref": "master" } },
                { "name": "Music", "parent": "Master", "volume": -3, "pitch": 1.5, "object": { "$ref": "music" } },
                { "name": "Effects", "parent": "Master", "mute": true, "bypassEffects": true, "object": { "$ref": "effects" } } ],
    "effects": [ { "type": "Send", "group": "Effects", "sendTarget": 1, "wetLevel": -6 },
                 { "type": "Duck Volume", "group": "Music", "parameters": [-10, 2, 0.1, 0.3, 0, 10, 1] } ],
    "snapshots": [ { "name": "Snapshot", "object": { "$ref": "start" } },
                   { "name": "Quiet", "object": { "$ref": "quiet" }, "values": [ { "group": "Music", "value": -20 } ] } ],
    "exposed": [ { "name": "MusicVolume", "group": "Music" }, { "name": "MusicPitch", "group": "Music", "parameter": "pitch" } ] })";

TEST_F(MixerSourceTest, TheDescriptionIsReadBackFieldByField)
{
    std::string error;
    ASSERT_TRUE(Build(kGameMixer, error)) << error;
    AudioMixer* mixer = Load<AudioMixer>(2);
    AudioMixerGroup* master = Load<AudioMixerGroup>(3);
    AudioMixerGroup* music = Load<AudioMixerGroup>(4);
    AudioMixerGroup* effects = Load<AudioMixerGroup>(5);
    AudioMixerSnapshot* start = Load<AudioMixerSnapshot>(6);
    AudioMixerSnapshot* quiet = Load<AudioMixerSnapshot>(7);
    ASSERT_TRUE(mixer && master && music && effects && start && quiet);
    EXPECT_STREQ(mixer->GetName(), "Game");
    EXPECT_EQ(mixer->m_SuspendThreshold, -60.0f);
    EXPECT_EQ(mixer->m_MasterGroup.Get(), master);
    EXPECT_EQ(mixer->m_StartSnapshot.Get(), start);
    ASSERT_EQ(mixer->m_Snapshots.size(), 2u);
    EXPECT_EQ(mixer->m_Snapshots[1].Get(), quiet);
    EXPECT_STREQ(quiet->GetName(), "Quiet");
    EXPECT_EQ(quiet->m_AudioMixer.Get(), mixer);
    ASSERT_EQ(master->m_Children.size(), 2u);
    EXPECT_EQ(master->m_Children[0].Get(), music);
    EXPECT_EQ(master->m_Children[1].Get(), effects);
    EXPECT_EQ(music->m_AudioMixer.Get(), mixer);
    EXPECT_STREQ(music->GetName(), "Music");

    const AudioMixerConstant* c = mixer->GetConstant();
    ASSERT_NE(c, nullptr);
    // Groups: parents, then parameters 0..5 as volume and pitch of each in turn.
    ASSERT_EQ(c->groupCount, 3u);
    EXPECT_EQ(c->groups[0].parentConstantIndex, -1);
    EXPECT_EQ(c->groups[1].parentConstantIndex, 0);
    EXPECT_EQ(c->groups[2].parentConstantIndex, 0);
    EXPECT_EQ(c->groups[1].volumeIndex, 2u);
    EXPECT_EQ(c->groups[1].pitchIndex, 3u);
    EXPECT_TRUE(c->groups[2].mute);
    EXPECT_TRUE(c->groups[2].bypassEffects);
    EXPECT_FALSE(c->groups[1].mute);
    for (uint32_t g = 0; g < 3; ++g)
        EXPECT_EQ(c->groupGUIDs[g], (g == 0 ? master : g == 1 ? music
                                                              : effects)
                                        ->m_GroupID)
            << g;
    EXPECT_STREQ(GetNthName(c->groupNameBuffer.Get(), c->groupNameBufferSize, 2), "Effects");

    // Effects in chain order: master fader; music fader, duck; effects fader, send.
    ASSERT_EQ(c->effectCount, 5u);
    const int32_t types[] = {kMixerEffectEmbeddedFader, kMixerEffectEmbeddedFader, kMixerEffectDuckVolume, kMixerEffectEmbeddedFader, kMixerEffectSend};
    const uint32_t groups[] = {0, 1, 1, 2, 2};
    for (uint32_t e = 0; e < 5; ++e)
    {
        EXPECT_EQ(c->effects[e].type, types[e]) << e;
        EXPECT_EQ(c->effects[e].groupConstantIndex, groups[e]) << e;
    }
    EXPECT_EQ(c->effects[4].sendTargetEffectIndex, 2u) << "the send feeds the duck";
    EXPECT_EQ(c->effects[4].wetMixLevelIndex, 6u);
    ASSERT_EQ(c->effects[2].parameterCount, 7u);
    EXPECT_EQ(c->effects[2].parameterIndices[0], 7u);
    EXPECT_EQ(c->effects[2].parameterIndices[6], 13u);
    EXPECT_EQ(c->numSideChainBuffers, 1u);

    // Snapshots: every parameter, the second differing in the music volume alone.
    ASSERT_EQ(c->snapshotCount, 2u);
    EXPECT_EQ(c->snapshots[1].nameHash, Crc("Quiet"));
    const float startValues[] = {0, 1, -3, 1.5f, 0, 1, -6, -10, 2, 0.1f, 0.3f, 0, 10, 1};
    ASSERT_EQ(c->snapshots[0].valueCount, 14u);
    for (uint32_t p = 0; p < 14; ++p)
    {
        EXPECT_FLOAT_EQ(c->snapshots[0].values[p], startValues[p]) << p;
        EXPECT_FLOAT_EQ(c->snapshots[1].values[p], p == 2 ? -20.0f : startValues[p]) << p;
    }
    EXPECT_EQ(c->snapshotGUIDs[1], quiet->m_SnapshotID);

    ASSERT_EQ(c->exposedCount, 2u);
    EXPECT_EQ(c->exposedParameterNames[0], Crc("MusicVolume"));
    EXPECT_EQ(c->exposedParameterIndices[0], 2u);
    EXPECT_EQ(c->exposedParameterNames[1], Crc("MusicPitch"));
    EXPECT_EQ(c->exposedParameterIndices[1], 3u);
}

TEST_F(MixerSourceTest, ADescriptionThatMakesNoMixerFailsTheBuildWhereItIsWrong)
{
    struct Case
    {
        const char* mixer;
        const char* where;
    };
    const Case cases[] = {
        {R"({ "groups": [], "snapshots": [ { "name": "S", "object": { "$ref": "start" } } ] })", "mixer.groups"},
        {R"({ "groups": [ { "name": "Master", "object": { "$ref": "master" } }, { "name": "Music", "parent": "Nowhere", "object": { "$ref": "music" } } ],
              "snapshots": [ { "name": "S", "object": { "$ref": "start" } } ] })",
         "mixer.groups[1].parent"},
        {R"({ "groups": [ { "name": "Master", "object": { "$ref": "start" } } ], "snapshots": [ { "name": "S", "object": { "$ref": "start" } } ] })",
         "mixer.groups[0].object"},
        {R"({ "groups": [ { "name": "Master", "object": { "$ref": "master" } } ], "effects": [ { "type": "Send", "group": "Master", "sendTarget": 4 } ],
              "snapshots": [ { "name": "S", "object": { "$ref": "start" } } ] })",
         "mixer.effects[0].sendTarget"},
        {R"({ "groups": [ { "name": "Master", "object": { "$ref": "master" } } ] })", "mixer.snapshots"},
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_FALSE(Build(c.mixer, error)) << c.where;
        EXPECT_NE(error.find(c.where), std::string::npos) << error;
    }
}
} // namespace
