#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "Host/Audio/ChannelGroup.h"
#include "Host/Audio/DSP.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Bindings/AudioMixerBindings.h"
#include "Modules/Audio/Public/Mixer/AudioMixerRuntime.h"
#include "Modules/Audio/Tests/AudioSceneTestSupport.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Tests/FakeEngineAssemblies.h"

namespace
{
using namespace audiotests;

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

// The level curve as the mixer defines it: a quadratic on the fraction times a power of two.
float Exp2ByQuadratic(float x)
{
    const float i = std::floor(std::max(x, -127.0f));
    const float f = std::max(x, -127.0f) - i;
    return (1.0f + 0.6822701f * f + 0.31772992f * f * f) * std::ldexp(1.0f, int(i));
}
float Gain(float dB) { return dB <= -80 ? 0.0f : Exp2ByQuadratic(3.322996f * 0.05f * dB); }

// A fader reaches its gain by adding a step per frame: the float sum may miss it by a few ulps.
constexpr float kRampRounding = 2e-6f;

GUID Guid(uint32_t a) { return GUID{{a, a + 1, a + 2, a + 3}}; }

// A mixer of groups, effects, snapshots and exposed names, laid out byte by byte in the stored
// order of the mixer's tables.
struct Layout
{
    struct Group
    {
        const char* name;
        int32_t parent;
        uint32_t volume, pitch;
        bool mute = false, solo = false, bypass = false;
    };
    struct Effect
    {
        int32_t type;
        uint32_t group, sendTarget = ~0u, wet = ~0u, prev = ~0u;
        bool bypass = false;
        std::vector<uint32_t> parameters = {};
    };
    struct Snapshot
    {
        const char* name;
        std::vector<float> values;
        std::vector<uint32_t> types = {}, indices = {};
    };
    std::vector<Group> groups;
    std::vector<Effect> effects;
    std::vector<Snapshot> snapshots;
    std::vector<std::pair<const char*, uint32_t>> exposed;
    uint32_t sideChains = 0;
    std::vector<const char*> plugins = {};
};

// Two groups (master, "Music" under it), a built-in low-pass on the music group, two snapshots
// and the music fader exposed as "MusicVol". Parameters: 0 master dB, 1 master pitch, 2 music
// dB, 3 music pitch, 4 cutoff.
Layout MusicLayout()
{
    Layout l;
    l.groups = {{"Master", -1, 0, 1}, {"Music", 0, 2, 3}};
    l.effects = {{3, 1, ~0u, ~0u, ~0u, false, {4}}};
    l.snapshots = {{"Snapshot", {0, 1, -6, 1, 5000}}, {"Quiet", {0, 1, -20, 1, 1000}, {1}, {2}}};
    l.exposed = {{"MusicVol", 2}};
    return l;
}

void LayGuids(StoredBytes& b, size_t count, uint32_t first)
{
    b.Int32(int32_t(count));
    for (size_t i = 0; i < count; ++i)
        for (uint32_t w : Guid(uint32_t(first + 16 * i)).data)
            b.UInt32(w);
}

void LayChars(StoredBytes& b, const std::vector<const char*>& names)
{
    std::string buffer;
    for (const char* n : names)
        buffer.append(n).push_back('\0');
    b.Int32(int32_t(buffer.size())).Raw(buffer.data(), buffer.size()).Pad();
}

StoredBytes LayConstant(const Layout& l)
{
    StoredBytes b;
    b.Int32(int32_t(l.groups.size()));
    for (const Layout::Group& g : l.groups)
        b.Int32(g.parent).UInt32(g.volume).UInt32(g.pitch).UInt8(g.mute).UInt8(g.solo).UInt8(g.bypass).Pad();
    LayGuids(b, l.groups.size(), 16);
    b.Int32(int32_t(l.effects.size()));
    for (const Layout::Effect& e : l.effects)
    {
        b.Int32(e.type).UInt32(e.group).UInt32(e.sendTarget).UInt32(e.wet).UInt32(e.prev).UInt8(e.bypass).Pad();
        b.Int32(int32_t(e.parameters.size()));
        for (uint32_t p : e.parameters)
            b.UInt32(p);
    }
    LayGuids(b, l.effects.size(), 1000);
    b.UInt32(l.sideChains);
    b.Int32(int32_t(l.snapshots.size()));
    for (const Layout::Snapshot& s : l.snapshots)
    {
        b.UInt32(Crc(s.name)).Int32(int32_t(s.values.size()));
        for (float v : s.values)
            b.Float(v);
        b.Int32(int32_t(s.types.size()));
        for (uint32_t t : s.types)
            b.UInt32(t);
        b.Int32(int32_t(s.indices.size()));
        for (uint32_t i : s.indices)
            b.UInt32(i);
    }
    LayGuids(b, l.snapshots.size(), 2000);
    std::vector<const char*> groupNames, snapshotNames;
    for (const Layout::Group& g : l.groups)
        groupNames.push_back(g.name);
    for (const Layout::Snapshot& s : l.snapshots)
        snapshotNames.push_back(s.name);
    LayChars(b, groupNames);
    LayChars(b, snapshotNames);
    LayChars(b, l.plugins);
    b.Int32(int32_t(l.exposed.size()));
    for (auto& x : l.exposed)
        b.UInt32(Crc(x.first));
    b.Int32(int32_t(l.exposed.size()));
    for (auto& x : l.exposed)
        b.UInt32(x.second);
    return b;
}

// The mixer's own fields, then the constant.
StoredBytes LayMixer(const char* name, int32_t output, int32_t master, const std::vector<int32_t>& snapshots, int32_t start, float threshold,
                     bool suspend, int32_t updateMode, const Layout& layout)
{
    StoredBytes b;
    b.String(name);
    b.Int32(output).Int64(0);
    b.Int32(master).Int64(0);
    b.Int32(int32_t(snapshots.size()));
    for (int32_t s : snapshots)
        b.Int32(s).Int64(0);
    b.Int32(start).Int64(0);
    b.Float(threshold).UInt8(suspend).Pad();
    b.Int32(updateMode);
    const StoredBytes constant = LayConstant(layout);
    b.Raw(constant.bytes.data(), constant.bytes.size());
    return b;
}

// Blocks come back aligned as asked and keep their bytes while others come and go in any order.
TEST(AudioMixerHeapTest, BlocksAreAlignedAndIndependentWhateverTheOrderTheyAreFreedIn)
{
    audio::memory::HeapAllocator heap(kMemAudio);
    const size_t alignments[] = {1, 4, 8, 16, 32, 64};
    std::vector<unsigned char*> blocks;
    for (size_t i = 0; i < std::size(alignments); ++i)
    {
        auto* block = static_cast<unsigned char*>(heap.Allocate(40 + i, alignments[i]));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignments[i], 0u) << alignments[i];
        std::memset(block, int(i + 1), 40 + i);
        blocks.push_back(block);
    }
    for (size_t i : {3u, 0u, 5u})
    {
        heap.Deallocate(blocks[i]);
        blocks[i] = nullptr;
    }
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        if (!blocks[i])
            continue;
        for (size_t b = 0; b < 40 + i; ++b)
            ASSERT_EQ(blocks[i][b], i + 1) << i;
    }
    for (unsigned char* block : blocks)
        heap.Deallocate(block);
    heap.Deallocate(nullptr);
}

TEST(AudioMixerStoredFormTest, AMixerReadsFromHandLaidBytesAndWritesThemBack)
{
    AudioMixer* mixer = CreateObjectFromCode<AudioMixer>();
    const StoredBytes bytes = LayMixer("Music", 0, 7, {8, 9}, 9, -60.0f, false, 1, MusicLayout());
    ASSERT_EQ(ReadObject(*mixer, bytes.bytes), bytes.bytes.size());
    EXPECT_STREQ(mixer->GetName(), "Music");
    EXPECT_EQ(mixer->m_MasterGroup.GetInstanceID(), 7);
    ASSERT_EQ(mixer->m_Snapshots.size(), 2u);
    EXPECT_EQ(mixer->m_Snapshots[1].GetInstanceID(), 9);
    EXPECT_EQ(mixer->m_StartSnapshot.GetInstanceID(), 9);
    EXPECT_EQ(mixer->m_SuspendThreshold, -60.0f);
    EXPECT_FALSE(mixer->m_EnableSuspend);
    EXPECT_EQ(mixer->m_UpdateMode, 1);

    const AudioMixerConstant& c = *mixer->GetConstant();
    ASSERT_EQ(c.groupCount, 2u);
    EXPECT_EQ(c.groups[1].parentConstantIndex, 0);
    EXPECT_EQ(c.groups[1].volumeIndex, 2u);
    EXPECT_EQ(c.groupGUIDs[1], Guid(32));
    ASSERT_EQ(c.effectCount, 1u);
    EXPECT_EQ(c.effects[0].type, 3);
    EXPECT_EQ(c.effects[0].wetMixLevelIndex, kMixerNoIndex);
    ASSERT_EQ(c.effects[0].parameterCount, 1u);
    EXPECT_EQ(c.effects[0].parameterIndices[0], 4u);
    ASSERT_EQ(c.snapshotCount, 2u);
    EXPECT_EQ(c.GetParameterCount(), 5u);
    EXPECT_EQ(c.snapshots[1].nameHash, Crc("Quiet"));
    EXPECT_EQ(c.snapshots[1].values[4], 1000.0f);
    ASSERT_EQ(c.snapshots[1].transitionCount, 1u);
    EXPECT_STREQ(GetNthName(c.groupNameBuffer.Get(), c.groupNameBufferSize, 1), "Music");
    EXPECT_EQ(GetNthName(c.groupNameBuffer.Get(), c.groupNameBufferSize, 2), nullptr);
    EXPECT_EQ(FindSnapshotByName(c, "Quiet"), 1);
    EXPECT_EQ(FindExposedParameter(c, "MusicVol"), 0);
    EXPECT_EQ(FindExposedParameter(c, "musicvol"), -1); // exact bytes

    EXPECT_EQ(WriteObject(*mixer), bytes.bytes);
    DeleteObjectInternal(mixer);
}

TEST(AudioMixerStoredFormTest, GroupsAndSnapshotsStoreTheirMixerAndIdentity)
{
    AudioMixerGroup* group = CreateObjectFromCode<AudioMixerGroup>();
    StoredBytes g;
    g.String("Music").Int32(5).Int64(0).UInt32(1).UInt32(2).UInt32(3).UInt32(4).Int32(1).Int32(6).Int64(0);
    ASSERT_EQ(ReadObject(*group, g.bytes), g.bytes.size());
    EXPECT_EQ(group->m_AudioMixer.GetInstanceID(), 5);
    EXPECT_EQ(group->m_GroupID, (GUID{{1, 2, 3, 4}}));
    ASSERT_EQ(group->m_Children.size(), 1u);
    EXPECT_EQ(WriteObject(*group), g.bytes);
    // Instantiated copies take an identity of their own.
    group->InitAfterLoad(kInitAfterLoadInstantiate);
    EXPECT_NE(group->m_GroupID, (GUID{{1, 2, 3, 4}}));

    AudioMixerSnapshot* snapshot = CreateObjectFromCode<AudioMixerSnapshot>();
    StoredBytes s;
    s.String("Quiet").Int32(5).Int64(0).UInt32(9).UInt32(8).UInt32(7).UInt32(6);
    ASSERT_EQ(ReadObject(*snapshot, s.bytes), s.bytes.size());
    EXPECT_EQ(snapshot->m_SnapshotID, (GUID{{9, 8, 7, 6}}));
    EXPECT_EQ(WriteObject(*snapshot), s.bytes);
    DeleteObjectInternal(group);
    DeleteObjectInternal(snapshot);
}

TEST(AudioMixerStoredFormTest, WritingWithoutAConstantWritesAnEmptyOneAndSaysSo)
{
    AudioMixer* mixer = CreateObjectFromCode<AudioMixer>();
    mixer->SetName("Bare");
    ScopedLogCapture log;
    const std::vector<uint8_t> written = WriteObject(*mixer);
    EXPECT_TRUE(log.Count("Unable to generate valid runtime data for serialization of AudioMixer: Bare.") == 1);
    const StoredBytes expected = LayMixer("Bare", 0, 0, {}, 0, -80.0f, true, 0, Layout{});
    EXPECT_EQ(written, expected.bytes);
    DeleteObjectInternal(mixer);
}

TEST(AudioMixerStoredFormTest, SharedCountsThatDisagreeKeepTheShorterArray)
{
    // Two groups but one group GUID: the shared count may not reach past either array.
    const StoredBytes b = LayMixer("Odd", 0, 0, {}, 0, -80.0f, true, 0, Layout{});
    StoredBytes odd;
    odd.String("Odd").Int32(0).Int64(0).Int32(0).Int64(0).Int32(0).Int32(0).Int64(0).Float(-80).UInt8(1).Pad().Int32(0);
    odd.Int32(2).Int32(-1).UInt32(0).UInt32(1).UInt8(0).UInt8(0).UInt8(0).Pad().Int32(0).UInt32(0).UInt32(1).UInt8(0).UInt8(0).UInt8(0).Pad();
    odd.Int32(1).UInt32(1).UInt32(2).UInt32(3).UInt32(4);
    const size_t constantStart = b.bytes.size() - LayConstant(Layout{}).bytes.size();
    // The rest as an empty constant from the effects on.
    odd.Raw(b.bytes.data() + constantStart + 8, b.bytes.size() - constantStart - 8);
    AudioMixer* mixer = CreateObjectFromCode<AudioMixer>();
    ASSERT_EQ(ReadObject(*mixer, odd.bytes), odd.bytes.size());
    EXPECT_EQ(mixer->GetConstant()->groupCount, 1u);
    DeleteObjectInternal(mixer);
}

TEST(AudioMixerMathTest, LevelsAndCurves)
{
    EXPECT_EQ(mixer::DBToGain(-80.0f), 0.0f);
    EXPECT_EQ(mixer::DBToGain(-120.0f), 0.0f);
    EXPECT_EQ(mixer::DBToGain(0.0f), 1.0f);
    for (float dB : {-79.0f, -12.0f, -6.0f, 3.5f, 20.0f})
        EXPECT_FLOAT_EQ(mixer::DBToGain(dB), Gain(dB)) << dB;
    // Within the quadratic's error of the exact power.
    EXPECT_NEAR(mixer::DBToGain(-6.0f), std::pow(10.0f, -6.0f / 20.0f), 0.005f);
    EXPECT_EQ(mixer::FastExp2(3.0f), 8.0f);
    EXPECT_EQ(mixer::FastExp2(-1.0f), 0.5f);
    EXPECT_FLOAT_EQ(mixer::FastExp2(-1.5f), 0.25f * (1 + 0.6822701f * 0.5f + 0.31772992f * 0.25f));
    // Outside the exponent's range the argument is clamped; NaN mutes.
    const float top = std::ldexp(1.0f, 127);
    const float inf = std::numeric_limits<float>::infinity();
    for (float x : {std::numeric_limits<float>::quiet_NaN(), -inf, -1e30f, -127.0f})
        EXPECT_EQ(mixer::FastExp2(x), 0.0f) << x;
    for (float x : {inf, 1e30f, 127.0f})
        EXPECT_EQ(mixer::FastExp2(x), top) << x;

    struct Case
    {
        int type;
        float t, expected;
    };
    const Case cases[] = {
        {0, 0.25f, 2.5f},
        {1, 0.5f, 5.0f},
        {1, 0.25f, 10 * (3 * 0.0625f - 2 * 0.015625f)},
        {2, 0.5f, 2.5f},
        {3, 0.25f, 5.0f},
        {4, 1e-10f, 0.0f},
        {4, 0.001f, 10.0f},
        {5, 0.999f, 0.0f},
        {5, 1.0f, 10.0f},
        {9, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(mixer::BlendCurve(c.type, 0.0f, 10.0f, c.t), c.expected) << "curve " << c.type << " at " << c.t;
}

class AudioMixerTest : public AudioSceneTest
{
protected:
    AudioMixer& LoadMixer(const char* name, const Layout& layout, bool suspend = false, int32_t updateMode = 0)
    {
        AudioMixer* mixer = CreateObjectFromCode<AudioMixer>();
        AudioMixerSnapshot* start = CreateObjectFromCode<AudioMixerSnapshot>();
        start->SetName(layout.snapshots.empty() ? "" : layout.snapshots[0].name);
        start->m_AudioMixer = mixer;
        const StoredBytes bytes = LayMixer(name, 0, 0, {start->GetInstanceID()}, start->GetInstanceID(), -80.0f, suspend, updateMode, layout);
        EXPECT_EQ(ReadObject(*mixer, bytes.bytes), bytes.bytes.size());
        mixer->InitAfterLoad(0);
        mixers.push_back(mixer);
        assets.push_back(start);
        return *mixer;
    }
    AudioMixerGroup& Group(AudioMixer& mixer, uint32_t index)
    {
        AudioMixerGroup* group = CreateObjectFromCode<AudioMixerGroup>();
        group->m_AudioMixer = &mixer;
        group->m_GroupID = Guid(16 * index + 16);
        assets.push_back(group);
        return *group;
    }
    AudioSource& SourceInto(AudioMixerGroup* group, float value)
    {
        AudioSource& source = *Make("source", "AudioSource").QueryComponent<AudioSource>();
        Blend(source, 0.0f);
        source.m_OutputAudioMixerGroup.instanceID = group ? group->GetInstanceID() : 0;
        source.m_AudioClip = &Clip(value, size_t(rate));
        source.m_Loop = true;
        return source;
    }
    // Runs `frames` frames of the manager and answers the last rendered block's left sample.
    float Frames(int frames)
    {
        std::vector<float> out;
        for (int i = 0; i < frames; ++i)
        {
            manager->Update();
            out = Render(1);
        }
        return out[size_t(blockLength - 1) * size_t(channels)];
    }
    static std::string ParentName(audio::ChannelGroup* group)
    {
        audio::ChannelGroup* parent = nullptr;
        char name[64] = {};
        if (group && group->getParentGroup(&parent) == audio::OK && parent)
            parent->getName(name, sizeof name);
        return name;
    }
    void TearDown() override
    {
        // Mixers first: their groups hold the sources' groups.
        for (AudioMixer* mixer : mixers)
            if (mixer)
                DestroyObjectHighLevel(mixer);
        AudioSceneTest::TearDown();
    }
    std::vector<AudioMixer*> mixers;
};

TEST_F(AudioMixerTest, ExposedParametersSetReadAndClear)
{
    AudioMixer& mixer = LoadMixer("Music", MusicLayout());
    float value = 0;
    ASSERT_TRUE(mixer.GetFloat("MusicVol", &value));
    EXPECT_EQ(value, -6.0f); // the start snapshot's
    EXPECT_TRUE(mixer.SetFloat("MusicVol", -12.0f));
    ASSERT_TRUE(mixer.GetFloat("MusicVol", &value));
    EXPECT_EQ(value, -12.0f);
    {
        ScopedLogCapture log;
        EXPECT_FALSE(mixer.SetFloat("musicvol", 0.0f));
        EXPECT_FALSE(mixer.GetFloat("Nothing", &value));
        EXPECT_FALSE(mixer.ClearFloat("Nothing"));
        EXPECT_TRUE(log.Count("Exposed name does not exist: musicvol") == 1);
        EXPECT_EQ(log.lines.size(), 3u);
    }
    EXPECT_FALSE(mixer.GetFloat("MusicVol", nullptr));
    EXPECT_TRUE(mixer.ClearFloat("MusicVol"));
    mixer.Update(0);
    ASSERT_TRUE(mixer.GetFloat("MusicVol", &value));
    EXPECT_EQ(value, -6.0f);

    // Back to the start: overrides gone, the start snapshot's values at once.
    ASSERT_TRUE(mixer.SetFloat("MusicVol", -30.0f));
    TransitionToSnapshot(*mixer.GetRuntime(), 1, 0.0f);
    mixer.Update(0);
    mixer.ResetToStartSnapshot();
    ASSERT_TRUE(mixer.GetFloat("MusicVol", &value));
    EXPECT_EQ(value, -6.0f);
    EXPECT_EQ(mixer.GetRuntime()->currentValues[4], 5000.0f);
}

TEST_F(AudioMixerTest, AStartSnapshotThatIsGoneBecomesTheFirstSnapshot)
{
    AudioMixer& mixer = LoadMixer("Music", MusicLayout());
    const int32_t first = mixer.m_Snapshots[0].GetInstanceID();
    mixer.m_StartSnapshot = PPtr<AudioMixerSnapshot>(123456);
    mixer.CheckConsistency();
    EXPECT_EQ(mixer.m_StartSnapshot.GetInstanceID(), first);
    mixer.m_Snapshots.clear();
    mixer.m_StartSnapshot = PPtr<AudioMixerSnapshot>(123456);
    mixer.CheckConsistency();
    EXPECT_EQ(mixer.m_StartSnapshot.GetInstanceID(), 0);
}

TEST_F(AudioMixerTest, WithAudioDisabledNothingAnswersAndNothingIsBuilt)
{
    AudioMixer& mixer = LoadMixer("Music", MusicLayout());
    manager->SetAudioDisabled(true);
    ScopedLogCapture log;
    float value = 1;
    EXPECT_FALSE(mixer.SetFloat("MusicVol", 0));
    EXPECT_FALSE(mixer.GetFloat("MusicVol", &value));
    EXPECT_FALSE(mixer.ClearFloat("MusicVol"));
    // Every other operation is as quiet: routing, waking, snapshots and the frame's update.
    mixer.ApplyOutputRouting();
    mixer.RouteOutput();
    mixer.WakeOutputChain();
    mixer.SetCurrentSnapshot(mixer.m_StartSnapshot);
    mixer.ResetToStartSnapshot();
    mixer.Update(0.02f);
    EXPECT_EQ(mixer.GetGroupChannelGroup(GUID()), nullptr);
    EXPECT_EQ(mixer.GetRuntime(), nullptr);
    EXPECT_TRUE(log.lines.empty()) << log.lines[0];
    manager->SetAudioDisabled(false);
}

TEST_F(AudioMixerTest, AMalformedConstantLeavesTheMixerUninitialized)
{
    Layout bad = MusicLayout();
    bad.groups[1].parent = 5; // no such group
    AudioMixer& mixer = LoadMixer("Bad", bad);
    ScopedLogCapture log;
    EXPECT_FALSE(mixer.SetFloat("MusicVol", 0));
    EXPECT_FALSE(mixer.SetFloat("MusicVol", -6));
    EXPECT_EQ(log.Count("AudioMixer Bad: its runtime data is damaged, so the mixer builds no runtime."), 1) << "one error names the mixer";
    EXPECT_EQ(log.Count("Mixer is not initialized"), 2);
    EXPECT_EQ(mixer.GetRuntime(), nullptr);
}

TEST_F(AudioMixerTest, TheExposedFaderReachesWhatASourceInTheGroupSounds)
{
    AudioMixer& mixer = LoadMixer("Music", MusicLayout());
    AudioMixerGroup& music = Group(mixer, 1);
    AudioSource& source = SourceInto(&music, 0.5f);
    source.Play();
    ASSERT_EQ(ParentName(source.GetWetGroup()), "Music");
    EXPECT_EQ(ParentName(mixer.GetGroupChannelGroup(Guid(16))), "FX_UseVol");
    // The fader ramps within its first block, then holds.
    EXPECT_NEAR(Frames(3), Centred(0.5f) * Gain(-6.0f), kRampRounding);
    ASSERT_TRUE(mixer.SetFloat("MusicVol", -12.0f));
    EXPECT_NEAR(Frames(3), Centred(0.5f) * Gain(-12.0f), kRampRounding);
    float audibility = 0;
    mixer.GetGroupChannelGroup(Guid(32))->getAudibilityFactor(&audibility);
    EXPECT_FLOAT_EQ(audibility, Gain(-12.0f));
    ASSERT_TRUE(mixer.SetFloat("MusicVol", -80.0f));
    EXPECT_EQ(Frames(3), 0.0f);
}

// A target within 0.001 of unity (-0.004 dB: 0.99956) passes the samples through untouched and
// leaves the fader's gain where it was, so going back to -6 dB starts at -6 dB, not at unity.
TEST_F(AudioMixerTest, AFaderWithinAThousandthOfUnityPassesTheSamplesAndKeepsItsGain)
{
    AudioMixer& mixer = LoadMixer("Music", MusicLayout());
    AudioSource& source = SourceInto(&Group(mixer, 1), 0.5f);
    source.Play();
    ASSERT_NEAR(Frames(3), Centred(0.5f) * Gain(-6.0f), kRampRounding);
    ASSERT_LT(std::fabs(Gain(-0.004f) - 1.0f), 0.001f);
    ASSERT_TRUE(mixer.SetFloat("MusicVol", -0.004f));
    EXPECT_FLOAT_EQ(Frames(3), Centred(0.5f)) << "not scaled by 0.99956";
    ASSERT_TRUE(mixer.SetFloat("MusicVol", -6.0f));
    manager->Update();
    const std::vector<float> block = Render(1);
    EXPECT_NEAR(block[0], Centred(0.5f) * Gain(-6.0f), kRampRounding) << "the first frame of the block: the kept gain";
}

TEST_F(AudioMixerTest, SnapshotsSwitchAtOnceOrBlendOverTheirTime)
{
    AudioMixer& mixer = LoadMixer("Music", MusicLayout());
    ASSERT_TRUE(mixer.EnsureRuntime());
    AudioMixerRuntime& runtime = *mixer.GetRuntime();
    TransitionToSnapshot(runtime, 1, 2.0f);
    mixer.Update(1.0f);
    // Halfway: the cutoff blends linearly, the music fader with its smooth step.
    EXPECT_FLOAT_EQ(runtime.currentValues[4], 3000.0f);
    EXPECT_FLOAT_EQ(runtime.currentValues[2], -6.0f + 0.5f * -14.0f);
    // Asking for the target again only changes the time left.
    TransitionToSnapshot(runtime, 1, 4.0f);
    mixer.Update(1.0f);
    EXPECT_FLOAT_EQ(runtime.transitionProgress, 0.75f);
    float value = 0;
    ASSERT_TRUE(mixer.GetFloat("MusicVol", &value));
    EXPECT_FLOAT_EQ(value, -6.0f + (3 * 0.5625f - 2 * 0.421875f) * -14.0f);

    AudioMixerSnapshot* snapshot = CreateObjectFromCode<AudioMixerSnapshot>();
    snapshot->SetName("Snapshot");
    assets.push_back(snapshot);
    mixer.SetCurrentSnapshot(snapshot);
    mixer.Update(0.0f);
    EXPECT_EQ(runtime.currentValues[4], 5000.0f);
    snapshot->SetName("Renamed");
    ScopedLogCapture log;
    EXPECT_EQ(mixer.FindSnapshotIndex(snapshot), 0);
    EXPECT_TRUE(log.Count("Snapshot name does not exist: Renamed") == 1);
}

TEST_F(AudioMixerTest, SoloingAChildSilencesSourcesRoutedToTheMaster)
{
    Layout layout = MusicLayout();
    layout.snapshots[0].values[2] = 0.0f; // music at unit gain
    layout.groups[1].solo = true;
    AudioMixer& mixer = LoadMixer("Solo", layout);
    AudioSource& direct = SourceInto(&Group(mixer, 0), 0.25f);
    AudioSource& music = SourceInto(&Group(mixer, 1), 0.5f);
    direct.Play();
    music.Play();
    EXPECT_EQ(ParentName(direct.GetWetGroup()), "MuteGroup");
    EXPECT_EQ(ParentName(music.GetWetGroup()), "Music");
    EXPECT_FLOAT_EQ(Frames(3), Centred(0.5f));
}

TEST_F(AudioMixerTest, AnIdleMixerSuspendsAndWakesWhenASourcePlays)
{
    AudioMixer& mixer = LoadMixer("Idle", MusicLayout(), true);
    ASSERT_TRUE(mixer.EnsureRuntime());
    audio::DSP* head = nullptr;
    mixer.GetRuntime()->channelGroups[0]->getDSPHead(&head);
    bool active = true;
    head->getActive(&active);
    EXPECT_FALSE(active);
    AudioSource& source = SourceInto(&Group(mixer, 1), 0.5f);
    source.Play();
    head->getActive(&active);
    EXPECT_TRUE(active);
    EXPECT_NEAR(Frames(3), Centred(0.5f) * Gain(-6.0f), kRampRounding);
    // Refreshed to a second by the last update, then one block counted off.
    EXPECT_EQ(mixer.GetRuntime()->vuFaders[0].suspendHoldCounter.load(), rate - int(blockLength));
}

TEST_F(AudioMixerTest, AMixerOutputsIntoAnotherAndGoesWithIt)
{
    AudioMixer& main = LoadMixer("Main", MusicLayout());
    AudioMixer& sub = LoadMixer("Sub", MusicLayout());
    sub.m_OutputGroup = &Group(main, 1);
    ASSERT_TRUE(sub.EnsureRuntime());
    EXPECT_EQ(ParentName(sub.GetRuntime()->channelGroups[0]), "Music");
    EXPECT_NE(main.GetRuntime(), nullptr);

    // A group the output mixer does not know falls back to the device.
    AudioMixer& stray = LoadMixer("Stray", MusicLayout());
    AudioMixerGroup& unknown = Group(main, 9);
    stray.m_OutputGroup = &unknown;
    {
        ScopedLogCapture log;
        ASSERT_TRUE(stray.EnsureRuntime());
        // Once as the output mixer reroutes what outputs into it, once for the mixer's own routing.
        EXPECT_EQ(log.Count("Invalid AudioMixerGroup output for mixer: Stray, routing directly to device output."), 2);
    }
    EXPECT_EQ(ParentName(stray.GetRuntime()->channelGroups[0]), "FX_UseVol");

    DestroyObjectHighLevel(&main);
    mixers[0] = nullptr;
    EXPECT_EQ(sub.GetRuntime(), nullptr);
    EXPECT_EQ(sub.GetConstant(), nullptr);
    EXPECT_EQ(stray.GetConstant(), nullptr);
    ScopedLogCapture log;
    EXPECT_FALSE(sub.SetFloat("MusicVol", 0));
    EXPECT_TRUE(log.Count("Mixer is not initialized") == 1);
}

TEST_F(AudioMixerTest, ASendFeedsTheReceiveOfAnotherGroup)
{
    // Parameters: 0 the send's level, 1-3 the three faders, 4 every pitch.
    Layout layout;
    layout.groups = {{"Master", -1, 1, 4}, {"Sent", 0, 2, 4}, {"Returns", 0, 3, 4}};
    layout.effects = {{-4, 2}, {-3, 1, 0, 0}};
    layout.sideChains = 1;
    layout.snapshots = {{"Snapshot", {0, 0, 0, 0, 1}}};
    layout.exposed = {{"SendLevel", 0}};
    AudioMixer& mixer = LoadMixer("Sends", layout);
    AudioSource& source = SourceInto(&Group(mixer, 1), 0.25f);
    source.Play();
    // The sent group is heard once directly and once more through the receive.
    EXPECT_NEAR(Frames(4), Centred(0.25f) * 2.0f, kRampRounding);
    ASSERT_TRUE(mixer.SetFloat("SendLevel", -6.0f));
    EXPECT_NEAR(Frames(4), Centred(0.25f) * (1.0f + Gain(-6.0f)), kRampRounding);
    // A silent send is bypassed.
    ASSERT_TRUE(mixer.SetFloat("SendLevel", -80.0f));
    EXPECT_NEAR(Frames(4), Centred(0.25f), kRampRounding);
    bool bypassed = false;
    mixer.GetRuntime()->effects[1].dsp->getBypass(&bypassed);
    EXPECT_TRUE(bypassed);
}

TEST_F(AudioMixerTest, ADuckUnitLowersItsGroupByTheSideChainLevel)
{
    // Parameters: 0 the send's level, 1-3 the faders, 4 every pitch. The duck keeps its
    // published settings: threshold -10 dB, ratio 2, knee 10 dB, no make-up, all side chain.
    Layout layout;
    layout.groups = {{"Master", -1, 1, 4}, {"Ducked", 0, 2, 4}, {"Voice", 0, 3, 4}};
    layout.effects = {{-5, 1}, {-3, 2, 0, 0}};
    layout.sideChains = 1;
    layout.snapshots = {{"Snapshot", {0, 0, 0, 0, 1}}};
    AudioMixer& mixer = LoadMixer("Duck", layout);
    AudioSource& music = SourceInto(&Group(mixer, 1), 0.25f);
    AudioSource& voice = SourceInto(&Group(mixer, 2), 0.5f);
    music.Play();
    voice.Play();
    // Long enough for the detector to settle on the voice's power.
    const float heard = Frames(80);
    const double power = double(Centred(0.5f)) * Centred(0.5f);
    const double v = std::pow(10.0, 1.0) * power; // the threshold's inverse times the level
    ASSERT_GT(v, 0.1);                            // above the knee's low end
    ASSERT_LT(v, 10.0);                           // below its high end: the soft knee
    const double s = 10.0 * std::log10(v) + 10.0;
    const double gain = std::pow(10.0, s * s * (1.0 / 2.0 - 1.0) * 0.5 * 0.025 / 10.0);
    EXPECT_NEAR(heard, Centred(0.25f) * gain + Centred(0.5f), 1e-4);
}

TEST_F(AudioMixerTest, TheDuckUnitPublishesItsSevenParameters)
{
    Layout layout;
    layout.groups = {{"Master", -1, 0, 1}};
    layout.effects = {{-5, 0}};
    layout.sideChains = 1;
    layout.snapshots = {{"Snapshot", {0, 1}}};
    AudioMixer& mixer = LoadMixer("Duck", layout);
    ASSERT_TRUE(mixer.EnsureRuntime());
    void* data = nullptr;
    ASSERT_NE(mixer.GetRuntime()->effects[0].dsp, nullptr);
    mixer.GetRuntime()->effects[0].dsp->getUserData(&data);
    ASSERT_NE(data, nullptr);
    const AudioEffectDefinitionWrapper& wrapper = *static_cast<VexalAudioEffectState*>(data)->wrapper;
    EXPECT_STREQ(wrapper.definition.name, "Duck Volume");
    EXPECT_NE(wrapper.definition.flags & kEffectIsSideChainTarget, 0u);
    struct Row
    {
        const char *name, *unit;
        float min, max, value, scale, exponent;
        const char* description;
    } rows[] = {
        {"Threshold", "dB", -80, 0, -10, 1, 1, "Sidechain threshold above which ducking is applied"},
        {"Ratio", "%", 0.2f, 10, 2, 1, 1, "Ducking ratio"},
        {"Attack Time", "s", 0, 10, 0.1f, 1, 3, "Attack time for sidechain level detector"},
        {"Release Time", "s", 0, 10, 0.3f, 1, 3, "Release time for sidechain level detector"},
        {"Make-up Gain", "dB", -80, 40, 0, 1, 1, "Make-up gain"},
        {"Knee", "dB", 0, 50, 10, 1, 1, "Sharpness of compression curve knee"},
        {"Sidechain Mix", "%", 0, 1, 1, 100, 1, "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal."},
    };
    ASSERT_EQ(wrapper.parameters.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const VexalAudioEffectParameterDefinition& p = wrapper.parameters[i];
        EXPECT_STREQ(p.name, rows[i].name);
        EXPECT_STREQ(p.unit, rows[i].unit) << rows[i].name;
        EXPECT_EQ(p.min, rows[i].min) << rows[i].name;
        EXPECT_EQ(p.max, rows[i].max) << rows[i].name;
        EXPECT_EQ(p.defaultValue, rows[i].value) << rows[i].name;
        EXPECT_EQ(p.displayScale, rows[i].scale) << rows[i].name;
        EXPECT_EQ(p.displayExponent, rows[i].exponent) << rows[i].name;
        EXPECT_STREQ(p.description, rows[i].description) << rows[i].name;
    }
}

TEST_F(AudioMixerTest, EffectsThatCannotBeMadeAreReportedOrSkipped)
{
    Layout layout = MusicLayout();
    layout.effects = {
        {1001, 1},       // the second plug-in name: not registered
        {7, 1},          // a kit type the kit does not have
        {-3, 1},         // a send without a target: skipped without a word
        {-1, 1, ~0u, 2}, // a pass-through unit with a wet level
    };
    layout.plugins = {"Echo", "Missing"};
    AudioMixer& mixer = LoadMixer("Effects", layout);
    ScopedLogCapture log;
    ASSERT_TRUE(mixer.EnsureRuntime());
    EXPECT_EQ(log.Count("Audio effect Missing could not be found. Check that the project contains the correct native audio plugin libraries"), 1);
    EXPECT_EQ(log.Count("Could not initialise internal audio effect"), 1);
    EXPECT_EQ(log.Count("AudioMixer: Instantiation of DSP effect of type 7 failed. The target platform does not seem to support it."), 1);
    EXPECT_EQ(log.lines.size(), 3u);
    const AudioMixerRuntime& runtime = *mixer.GetRuntime();
    EXPECT_EQ(runtime.effects[0].dsp, nullptr);
    EXPECT_EQ(runtime.effects[2].dsp, nullptr);
    ASSERT_NE(runtime.effects[3].dsp, nullptr);
    // Its wet level (parameter 2, -6 dB) scales the unit's path; a parallel dry path takes the rest.
    ASSERT_NE(runtime.effects[3].dryConnection, nullptr);
    float wet = 0, dry = 0;
    runtime.effects[3].wetConnection->getMix(&wet);
    runtime.effects[3].dryConnection->getMix(&dry);
    EXPECT_FLOAT_EQ(wet, Gain(-6.0f));
    EXPECT_FLOAT_EQ(dry, 1.0f - Gain(-6.0f));
}

double gClock = 0;
double TestClock() { return gClock; }

TEST_F(AudioMixerTest, TheManagerAdvancesEachMixerByItsUpdateModesTime)
{
    ScopedSlotInstall<TimeSinceStartupFunction> clock(gTimeSinceStartup, &TestClock);
    gClock = 0;
    time->ResetTime(true);
    time->SetTimeScale(0.5f);
    AudioMixer& scaled = LoadMixer("Scaled", MusicLayout(), false, 0);
    AudioMixer& real = LoadMixer("Real", MusicLayout(), false, 1);
    manager->Update();
    for (double t : {0.1, 0.2, 0.4})
    {
        gClock = t;
        time->Update();
    }
    ASSERT_FLOAT_EQ(time->GetActiveTime().unscaledDeltaTime, 0.2f);
    ASSERT_FLOAT_EQ(time->GetDeltaTime(), 0.1f);
    for (AudioMixer* mixer : {&scaled, &real})
        TransitionToSnapshot(*mixer->GetRuntime(), 1, 1.0f);
    manager->Update();
    EXPECT_FLOAT_EQ(scaled.GetRuntime()->transitionProgress, 0.1f);
    EXPECT_FLOAT_EQ(real.GetRuntime()->transitionProgress, 0.2f);
}

TEST_F(AudioMixerTest, AKitRestartRebuildsTheGraphFromTheKeptConstant)
{
    AudioMixer& mixer = LoadMixer("Music", MusicLayout());
    AudioSource& source = SourceInto(&Group(mixer, 1), 0.5f);
    source.Play();
    manager->Update();
    const AudioMixerRuntime* before = mixer.GetRuntime();
    ASSERT_NE(before, nullptr);
    manager->ReloadFMOD();
    ASSERT_NE(mixer.GetConstant(), nullptr);
    source.Play();
    ASSERT_NE(mixer.GetRuntime(), nullptr);
    EXPECT_EQ(ParentName(source.GetWetGroup()), "Music");
    EXPECT_EQ(ParentName(mixer.GetRuntime()->channelGroups[0]), "FX_UseVol");
    manager->ShutdownFMOD();
    EXPECT_EQ(mixer.GetRuntime(), nullptr);
    EXPECT_NE(mixer.GetConstant(), nullptr);
}

TEST_F(AudioMixerTest, TheInternalCallsReachTheMixer)
{
    AudioMixer& mixer = LoadMixer("Music", MusicLayout());
    ScriptingObjectPtr self = Scripting::ConnectScriptingWrapperToObject(vexrt::New<fakeengine::EngineComponent>(), &mixer);
    EXPECT_TRUE(AudioMixerBindings::SetFloat(self, ScriptingStringNewFromCString("MusicVol"), -3.0f));
    float value = 0;
    EXPECT_TRUE(AudioMixerBindings::GetFloat(self, ScriptingStringNewFromCString("MusicVol"), &value));
    EXPECT_EQ(value, -3.0f);
    EXPECT_FALSE(AudioMixerBindings::SetFloat(self, ScriptingStringNewFromCString("Other"), -3.0f));
    ScriptingObjectPtr destroyed = vexrt::New<fakeengine::EngineComponent>();
    EXPECT_THROW(AudioMixerBindings::GetFloat(destroyed, ScriptingStringNewFromCString("MusicVol"), &value), vexrt::ManagedException);
}
} // namespace
