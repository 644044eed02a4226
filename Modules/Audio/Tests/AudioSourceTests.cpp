#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include "Host/Audio/Channel.h"
#include "Host/Audio/ChannelGroup.h"
#include "Host/Audio/DSP.h"
#include "Modules/Audio/Public/AudioEffectHost.h"
#include "Runtime/Misc/NativePlugins.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/DSPClock.h"
#include "Modules/Audio/Tests/AudioSceneTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"

namespace
{
using namespace audiotests;

TEST(AudioSpatialMathTest, RolloffOfEachModeAtWorkedDistances)
{
    struct Case
    {
        const char* name;
        float got, expected;
    };
    const Case cases[] = {
        {"log, scale 1, distance 4: 1/4", LogarithmicRolloff(4, 1, 1), 0.25f},
        {"log, scale 2, distance 4: 1 / (1 + 2 x 3)", LogarithmicRolloff(4, 1, 2), 1.0f / 7.0f},
        {"log inside the minimum distance", LogarithmicRolloff(0.5f, 1, 2), 1.0f},
        {"log at distance 0 with minimum 0 stays finite", LogarithmicRolloff(0, 0, 1), 0.0f},
        {"linear halfway", LinearRolloff(5, 0, 10), 0.5f},
        {"linear beyond the maximum", LinearRolloff(12, 0, 10), 0.0f},
        {"linear with minimum equal to maximum", LinearRolloff(3, 10, 10), 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.got, c.expected) << c.name;
}

TEST(AudioSpatialMathTest, SpeakerModesGiveTheirChannelCounts)
{
    const int32_t expected[] = {2, 1, 2, 4, 5, 6, 8, 2, 2}; // modes 0 to 8: 1 to 6 are tabled, the rest stereo
    for (int32_t mode = 0; mode < 9; ++mode)
        EXPECT_EQ(SpeakerChannelCount(mode), expected[mode]) << mode;
}

TEST(AudioSpatialMathTest, RoomLevelsOfZoneMixes)
{
    EXPECT_EQ(ReverbRoomLevel(1.1f), 1000);
    EXPECT_EQ(ReverbRoomLevel(1.0f), 0);
    EXPECT_EQ(ReverbRoomLevel(0.5f), -602); // log10(0.5) x 2000 = -602.06, toward zero
    EXPECT_EQ(ReverbRoomLevel(0.0f), -10000);
    EXPECT_EQ(SpeakerChannelCount(5), 6);
    EXPECT_EQ(SpeakerChannelCount(0), 2);
}

class AudioSourceTest : public AudioSceneTest
{
protected:
    AudioSource& MakeSource(Vector3f position = Vector3f(0, 0, 0)) { return *Make("source", "AudioSource", position).QueryComponent<AudioSource>(); }
    AudioListener& MakeListener(Vector3f position = Vector3f(0, 0, 0))
    {
        return *Make("listener", "AudioListener", position).QueryComponent<AudioListener>();
    }
    void Move(AudioSource& source, Vector3f position) { source.GetGameObject().QueryComponent<Transform>()->SetPosition(position); }
    static std::string GroupName(audio::ChannelGroup* group)
    {
        char name[64] = {};
        if (group)
            group->getName(name, sizeof name);
        return name;
    }
    static std::string ParentName(audio::ChannelGroup* group)
    {
        audio::ChannelGroup* parent = nullptr;
        group->getParentGroup(&parent);
        return GroupName(parent);
    }
    static bool KitPaused(const SoundChannel& channel)
    {
        bool paused = false;
        channel->GetFMODChannel()->getPaused(&paused);
        return paused;
    }
};

TEST_F(AudioSourceTest, RolloffThroughTheSourceFollowsTheManagersScale)
{
    MakeListener();
    AudioSource& source = MakeSource(Vector3f(0, 4, 0));
    for (float scale : {1.0f, 2.0f})
    {
        manager->m_RolloffScale = scale;
        source.ComputeUpdateRecord();
        EXPECT_FLOAT_EQ(source.GetUpdateRecord().distance, 4);
        EXPECT_FLOAT_EQ(source.GetUpdateRecord().distanceAttenuation, scale == 1 ? 0.25f : 1.0f / 7.0f) << scale;
    }
    // Custom: the curve is read at distance / MaxDistance.
    source.m_RolloffMode = kRolloffCustom;
    source.m_MaxDistance = 8;
    Keyframe keys[2] = {Keyframe(0, 1), Keyframe(1, 0)};
    keys[0].outSlope = keys[1].inSlope = -1; // a straight line
    source.m_RolloffCurve.Assign(keys, keys + 2);
    source.ComputeUpdateRecord();
    EXPECT_NEAR(source.GetUpdateRecord().distanceAttenuation, 0.5f, 1e-6);
}

TEST_F(AudioSourceTest, DopplerPitchOfASourceApproachingAt34UnitsASecond)
{
    MakeListener();
    AudioSource& source = MakeSource(Vector3f(0, 0, 10));
    Blend(source, 1.0f);
    // The first computation after construction ran on load and saw the stored level 0.
    EXPECT_FLOAT_EQ(source.GetUpdateRecord().dopplerPitch, 1.0f);
    EXPECT_FLOAT_EQ(source.GetUpdateRecord().dopplerLevel, 1.0f);
    source.ComputeUpdateRecord(); // at rest at z = 10
    Move(source, Vector3f(0, 0, 10 - 34 * 0.02f));
    source.ComputeUpdateRecord();
    const AudioSourceUpdateRecord& r = source.GetUpdateRecord();
    EXPECT_NEAR(r.velocity.z, -34, 1e-3);
    EXPECT_NEAR(r.dopplerPitch, (340.0f + 34.0f) / 340.0f, 1e-5);
    // Receding, at half blend: 1 - 0.5 + 0.5 x (340 - 34) / 340.
    Blend(source, 0.5f);
    Move(source, Vector3f(0, 0, 10));
    source.ComputeUpdateRecord();
    EXPECT_NEAR(source.GetUpdateRecord().dopplerPitch, 0.5f + 0.5f * (306.0f / 340.0f), 1e-5);
}

TEST_F(AudioSourceTest, WithoutAListenerTheCurvesAreReadAtDistanceZero)
{
    AudioSource& source = MakeSource(Vector3f(0, 0, 50));
    Keyframe keys[2] = {Keyframe(0, 0.25f), Keyframe(1, 1)};
    source.m_SpreadCurve.Assign(keys, keys + 2);
    source.ComputeUpdateRecord();
    EXPECT_EQ(source.GetUpdateRecord().distance, 0);
    EXPECT_EQ(source.GetUpdateRecord().listenerToSource, Vector3f(0, 0, 1));
    EXPECT_FLOAT_EQ(source.GetUpdateRecord().spread, 0.25f * 360);
}

TEST_F(AudioSourceTest, ReverbRoomLevelReachesTheChannel)
{
    AudioClip& clip = Clip(0.5f, size_t(rate));
    AudioSource& source = MakeSource();
    source.SetClip(&clip);
    for (float mix : {0.0f, 0.5f, 1.1f})
    {
        Keyframe key(0, mix);
        source.m_ReverbZoneMixCurve.Assign(&key, &key + 1);
        source.Play();
        manager->Update();
        audio::REVERB_CHANNELPROPERTIES props{};
        ASSERT_TRUE(source.GetMainChannel());
        source.GetMainChannel()->GetFMODChannel()->getReverbProperties(&props);
        EXPECT_EQ(props.Room, ReverbRoomLevel(mix)) << mix;
    }
    source.m_BypassReverbZones = true;
    source.ComputeUpdateRecord();
    EXPECT_EQ(source.GetUpdateRecord().reverbRoomLevel, -10000);
}

TEST_F(AudioSourceTest, RoutingOfEveryFlagCombination)
{
    AudioSource& source = MakeSource();
    source.CreateChannelGroups();
    ASSERT_EQ(GroupName(source.GetDryGroup()), "ASrcDryGroup");
    ASSERT_EQ(GroupName(source.GetWetGroup()), "ASrcWetGroup");
    struct Case
    {
        bool bypassEffects, bypassListenerEffects, ignoreVolume;
        const char* output;
    };
    const Case cases[] = {
        {false, false, false, "FX_UseVol"},
        {false, false, true, "FX_IgnoreVol"},
        {false, true, false, "NoFX_UseVol"},
        {false, true, true, "NoFX_IgnoreVol"},
        {true, false, false, "FX_UseVol"},
        {true, false, true, "FX_IgnoreVol"},
        {true, true, false, "NoFX_UseVol"},
        {true, true, true, "NoFX_IgnoreVol"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.output + std::string(c.bypassEffects ? ", bypassing effects" : ""));
        source.m_BypassEffects = c.bypassEffects;
        source.m_BypassListenerEffects = c.bypassListenerEffects;
        source.SetIgnoreListenerVolume(c.ignoreVolume);
        EXPECT_EQ(ParentName(source.GetWetGroup()), c.output);
        EXPECT_EQ(ParentName(source.GetDryGroup()), c.bypassEffects ? c.output : "ASrcWetGroup");
    }
}

TEST_F(AudioSourceTest, PauseStateFollowsApplicationListenerAndOwnPause)
{
    AudioClip& clip = Clip(0.5f, size_t(rate));
    AudioSource& source = MakeSource();
    source.SetClip(&clip);
    source.Play();
    manager->Update();
    ASSERT_TRUE(source.GetMainChannel());
    struct Case
    {
        bool application, listener, ignoreListener, own, paused;
    };
    const Case cases[] = {
        {false, false, false, false, false},
        {true, false, false, false, true},
        {true, true, true, false, true},
        {false, true, false, false, true},
        {false, true, true, false, false},
        {false, false, false, true, true},
        {false, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.application << c.listener << c.ignoreListener << c.own);
        manager->SetApplicationPause(c.application);
        manager->SetListenerPause(c.listener);
        source.SetIgnoreListenerPause(c.ignoreListener);
        if (c.own)
            source.Pause();
        else if (source.IsPaused())
            source.Play(); // resumes; Play on a playing source would restart it
        EXPECT_EQ(KitPaused(source.GetMainChannel()), c.paused);
        EXPECT_EQ(source.IsPlaying(), !c.paused); // a paused channel is not playing, whoever paused it
    }
}

TEST_F(AudioSourceTest, AListenerPauseMovesAScheduledStartLater)
{
    AudioClip& clip = Clip(0.5f, size_t(rate));
    AudioSource& source = MakeSource();
    source.SetClip(&clip);
    Render(1);
    source.Play(5.0); // an absolute DSP time
    manager->Update();
    ASSERT_TRUE(source.HasScheduledStart());
    uint32_t hi = 0, lo = 0;
    source.GetMainChannel()->getDelay(audio::DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    const uint64_t scheduled = MakeDSPClock(hi, lo);
    EXPECT_EQ(scheduled, SecondsToDSPSamples(5.0, rate) + manager->GetPausedDSPTime());
    const int blocks = int(rate / blockLength); // about a second
    manager->SetListenerPause(true);
    Render(blocks);
    manager->SetListenerPause(false);
    source.GetMainChannel()->getDelay(audio::DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    EXPECT_EQ(MakeDSPClock(hi, lo), scheduled + uint64_t(blocks) * blockLength);
    // A relative delay starts from the clock of the manager's next update.
    source.Stop(true);
    source.Play(-2.0);
    const uint64_t now = manager->GetDSPClock();
    manager->Update();
    source.GetMainChannel()->getDelay(audio::DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    EXPECT_EQ(MakeDSPClock(hi, lo), now + 2u * uint64_t(rate));
}

TEST_F(AudioSourceTest, ScheduledEndTimeSaturatesAndAddsThePausedTotal)
{
    AudioClip& clip = Clip(0.5f, size_t(rate));
    AudioSource& source = MakeSource();
    source.SetClip(&clip);
    source.Play();
    manager->SetListenerPause(true);
    Render(2);
    manager->SetListenerPause(false);
    uint32_t hi = 0, lo = 0;
    for (double t : {1.5, -3.0, double(NAN), 1e300})
    {
        SCOPED_TRACE(t);
        source.SetScheduledEndTime(t);
        source.GetMainChannel()->getDelay(audio::DELAYTYPE_DSPCLOCK_END, &hi, &lo);
        const uint64_t samples = t == 1.5 ? uint64_t(1.5 * rate) : t > 1 ? UINT64_MAX
                                                                         : 0;
        EXPECT_EQ(MakeDSPClock(hi, lo), samples + manager->GetPausedDSPTime());
    }
}

TEST_F(AudioSourceTest, AOneShotIsHeardAtItsVolumeScale)
{
    AudioClip& clip = Clip(0.5f, size_t(rate));
    AudioSource& source = MakeSource();
    Blend(source, 0.0f); // 2D: no distance attenuation, centred
    source.PlayOneShot(clip, 0.5f);
    ASSERT_EQ(source.GetOneShotCount(), 1u);
    EXPECT_EQ(clip.m_PlayCount, 1u);
    EXPECT_TRUE(source.IsPlaying());
    const std::vector<float> out = Render(2);
    // A centred mono sound gives cos(pi/4) of its level to each side.
    const float expected = Centred(0.5f * 0.5f);
    EXPECT_NEAR(out[size_t(blockLength) * 2], expected, 1e-6);
    EXPECT_NEAR(out[size_t(blockLength) * 2 + 1], expected, 1e-6);
    // The source's pitch reaches its one-shots too.
    source.SetPitch(2);
    audio::Channel* oneShot = nullptr;
    ASSERT_EQ(source.GetDryGroup()->getChannel(0, &oneShot), audio::OK);
    float frequency = 0;
    oneShot->getFrequency(&frequency);
    EXPECT_EQ(frequency, 2.0f * float(rate));
    source.Stop(true);
    EXPECT_EQ(source.GetOneShotCount(), 0u);
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioSourceTest, TheSameClipKeepsPlayingAndLoopingLeavesOneShotsSingle)
{
    AudioClip& clip = Clip(0.5f, size_t(blockLength));
    AudioSource& source = MakeSource();
    Blend(source, 0.0f);
    source.SetClip(&clip);
    source.Play();
    source.PlayOneShot(clip, 1.0f);
    source.SetClip(&clip);
    ASSERT_TRUE(source.GetMainChannel()); // the same clip: nothing stops
    source.SetLoop(true);
    const std::vector<float> out = Render(3);
    // Past the clip's one block only the looping main channel sounds.
    EXPECT_NEAR(out[size_t(blockLength) * 4], Centred(0.5f), 1e-6);
    EXPECT_NEAR(out.back(), Centred(0.5f), 1e-6);

    clip.m_Frequency = 0; // no rate to turn samples into seconds
    EXPECT_EQ(source.GetTime(), 0.0f);
    clip.m_Frequency = rate;
    AudioClip& other = Clip(0.25f, size_t(blockLength));
    source.SetClip(&other);
    EXPECT_FALSE(source.GetMainChannel());
}

TEST_F(AudioSourceTest, PlayOnAPausedSourceResumesInPlace)
{
    AudioClip& clip = Clip(0.5f, size_t(rate));
    AudioSource& source = MakeSource();
    source.SetClip(&clip);
    source.Play();
    manager->Update();
    Render(3);
    source.Pause();
    const uint32_t position = source.GetTimeSamples();
    EXPECT_EQ(position, 3u * blockLength);
    SoundChannelInstance* before = source.GetMainChannel().Get();
    source.Play();
    EXPECT_EQ(source.GetMainChannel().Get(), before);
    EXPECT_EQ(source.GetTimeSamples(), position);
    EXPECT_FALSE(KitPaused(source.GetMainChannel()));
    EXPECT_EQ(clip.m_PlayCount.load(), 1u);
}

TEST_F(AudioSourceTest, AKitRestartReleasesWhatTheSourceHeldAndPlayStartsAfresh)
{
    AudioClip& clip = Clip(0.5f, size_t(rate));
    AudioSource& source = MakeSource();
    Blend(source, 0);
    source.SetClip(&clip);
    source.Play();
    manager->Update();
    manager->ReloadFMOD();
    EXPECT_EQ(source.GetDryGroup(), nullptr);
    EXPECT_FALSE(source.GetMainChannel());
    source.Play();
    manager->Update();
    ASSERT_NE(source.GetDryGroup(), nullptr); // made anew on the restarted kit
    EXPECT_EQ(ParentName(source.GetWetGroup()), "FX_UseVol");
    EXPECT_TRUE(source.IsPlaying());
}

TEST_F(AudioSourceTest, ParametersKeepTheirLimits)
{
    AudioSource& source = MakeSource();
    source.m_MinDistance = 20;
    source.m_MaxDistance = 10;
    source.m_DopplerLevel = 9;
    source.m_Priority = 300;
    source.m_Pan2D = -4;
    source.ApplyParameters();
    EXPECT_EQ(source.m_MinDistance, 10);
    EXPECT_EQ(source.m_MaxDistance, 10);
    EXPECT_EQ(source.m_DopplerLevel, 5);
    EXPECT_EQ(source.m_Priority, 256);
    EXPECT_EQ(source.m_Pan2D, -1);
    source.SetVolume(3);
    EXPECT_EQ(source.GetVolume(), 1);
    // Spread is a fraction of a full turn, at most one.
    for (const auto& [value, degrees] : {std::pair{0.5f, 180.0f}, {2.0f, 360.0f}, {-1.0f, 0.0f}})
    {
        Keyframe key(0, value);
        source.m_SpreadCurve.Assign(&key, &key + 1);
        source.ComputeUpdateRecord();
        EXPECT_EQ(source.GetUpdateRecord().spread, degrees) << value;
    }
}

TEST_F(AudioSourceTest, RefusedPitches)
{
    AudioClip& clip = Clip(0.5f, 1024);
    AudioSource& source = MakeSource();
    source.SetClip(&clip);
    source.SetPitch(0.5f);
    ScopedLogCapture log;
    struct PitchCase
    {
        float pitch;
        const char* message;
    };
    const PitchCase pitches[] = {
        {INFINITY, "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"},
        {-INFINITY, "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"},
        {NAN, "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"},
    };
    for (const PitchCase& c : pitches)
    {
        source.SetPitch(c.pitch);
        EXPECT_EQ(source.GetPitch(), 0.5f);
        EXPECT_EQ(log.Count(c.message), c.pitch == -INFINITY ? 2 : 1);
    }
    clip.m_CompressionFormat = kAudioCompressionVorbis;
    clip.m_LoadType = kCompressedInMemory;
    source.SetPitch(-1);
    EXPECT_EQ(log.Count("Attempt to set pitch to a negative value"), 1);
    clip.m_LoadType = kDecompressOnLoad;
    source.SetPitch(-1);
    EXPECT_EQ(source.GetPitch(), -1);

    // Without groups yet the source answers zeros.
    std::vector<float> buffer(64, 7.0f);
    source.GetOutputData(buffer.data(), 64, 0);
    EXPECT_EQ(buffer, std::vector<float>(64, 0.0f));
}

// A play-on-awake source a scene switches on plays at once where a listener hears it; without
// one it waits for the manager's next update, which may be the next frame's.
TEST_F(AudioSourceTest, APlayOnAwakeSourceStartsWhenSwitchedOnWhereAListenerHearsIt)
{
    AudioClip& clip = Clip(0.5f, 1024);
    for (const bool heard : {false, true})
    {
        SCOPED_TRACE(heard ? "with a listener" : "without a listener");
        if (heard)
            MakeListener();
        AudioSource& source = MakeSource();
        GameObject& go = source.GetGameObject();
        go.Deactivate(DeactivateNormal);
        source.SetClip(&clip);
        source.SetPlayOnAwake(true);
        go.Activate();
        EXPECT_EQ(bool(source.GetMainChannel()), heard) << "playing from the moment it is switched on";
        manager->Update();
        EXPECT_TRUE(source.GetMainChannel()) << "playing after the manager's update either way";
    }
}

TEST_F(AudioSourceTest, DisabledSourcesDoNotPlay)
{
    AudioClip& clip = Clip(0.5f, 1024);
    AudioSource& source = MakeSource();
    source.SetClip(&clip);
    source.SetEnabled(false);
    ScopedLogCapture log;
    source.Play();
    source.PlayOneShot(clip, 1);
    EXPECT_EQ(log.Count("Can not play a disabled audio source"), 2);
    EXPECT_FALSE(source.GetMainChannel());
    EXPECT_EQ(clip.m_PlayCount.load(), 0u);
}

// ---- stored form ----

// The stored source after the behaviour's enabled byte, field by field from its table.
StoredBytes LaySource(int32_t clip, float maxDistance, float spreadKeyTime)
{
    StoredBytes b;
    b.UInt8(1).Pad();                                    // m_Enabled
    b.Int32(0).Int64(0);                                 // OutputAudioMixerGroup, in memory
    b.Int32(clip).Int64(0);                              // m_audioClip
    b.UInt8(0).Pad();                                    // m_PlayOnAwake
    b.Float(0.75f).Float(1.5f);                          // m_Volume, m_Pitch
    b.UInt8(1).UInt8(0).UInt8(0).UInt8(0);               // Loop, Mute, Spatialize, SpatializePostEffects
    b.Int32(64);                                         // Priority
    b.Float(2).Float(3).Float(maxDistance).Float(-0.5f); // DopplerLevel, MinDistance, MaxDistance, Pan2D
    b.Int32(1);                                          // rolloffMode: linear
    b.UInt8(0).UInt8(1).UInt8(0).Pad();                  // BypassEffects, BypassListenerEffects, BypassReverbZones
    auto curve = [&b](float time, float value, float slope) {
        b.Int32(1); // one key
        b.Float(time).Float(value).Float(slope).Float(slope).Int32(0).Float(1.0f / 3).Float(1.0f / 3);
        b.Int32(2).Int32(2).Int32(4); // pre, post infinity, rotation order
    };
    curve(0, 1, 0);                 // rolloffCustomCurve
    curve(0, 0.5f, 0);              // panLevelCustomCurve
    curve(spreadKeyTime, 0.25f, 2); // spreadCustomCurve
    curve(0, 1, 0);                 // reverbZoneMixCustomCurve
    return b;
}

TEST_F(AudioSourceTest, StoredFormReadsFromHandLaidBytes)
{
    AudioClip& clip = Clip(0.5f, 64);
    AudioSource* source = CreateObjectFromCode<AudioSource>();
    assets.push_back(source);
    const StoredBytes stored = LaySource(clip.GetInstanceID(), 40, 0.5f);
    ASSERT_EQ(ReadObject(*source, stored.bytes, kTransferSkipObjectLinks), stored.bytes.size());
    EXPECT_EQ(source->GetClip(), &clip);
    EXPECT_FALSE(source->m_PlayOnAwake);
    EXPECT_FLOAT_EQ(source->m_Volume, 0.75f);
    EXPECT_FLOAT_EQ(source->m_Pitch, 1.5f);
    EXPECT_TRUE(source->m_Loop);
    EXPECT_EQ(source->m_Priority, 64);
    EXPECT_FLOAT_EQ(source->m_MaxDistance, 40);
    EXPECT_FLOAT_EQ(source->m_Pan2D, -0.5f);
    EXPECT_EQ(source->m_RolloffMode, kRolloffLinear);
    EXPECT_TRUE(source->m_BypassListenerEffects);
    EXPECT_FLOAT_EQ(source->m_SpatialBlendCurve.GetKey(0).value, 0.5f);
    EXPECT_FLOAT_EQ(source->m_SpreadCurve.GetKey(0).time, 0.5f);
    EXPECT_FALSE(source->IsConverted());
    EXPECT_EQ(WriteObject(*source, kTransferSkipObjectLinks), stored.bytes);
}

// A version 2 source: the fields the conversion reads.
struct SourceVersion2
{
    float MaxDistance = 10;
    AnimationCurve spreadCustomCurve;
    static const char* GetTypeString() { return "AudioSource"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(MaxDistance);
        TRANSFER(spreadCustomCurve);
    }
};

TEST_F(AudioSourceTest, VersionTwoCurvesAreScaledToTheMaximumDistance)
{
    for (float maxDistance : {10.0f, 0.0f, float(INFINITY)})
    {
        SCOPED_TRACE(maxDistance);
        SourceVersion2 old;
        old.MaxDistance = maxDistance;
        Keyframe key(5, 0.25f);
        key.inSlope = key.outSlope = 0.1f;
        old.spreadCustomCurve.Assign(&key, &key + 1);
        TypeTree tree;
        BuildTypeTree(old, tree);
        AudioSource* source = CreateObjectFromCode<AudioSource>();
        assets.push_back(source);
        ReadObjectConverting(*source, tree, WriteDirectBytes(old));
        EXPECT_TRUE(source->IsConverted());
        const Keyframe& read = source->m_SpreadCurve.GetKey(0);
        // 10: times / 10, slopes x 10; a zero or infinite distance keeps the keys as stored.
        EXPECT_FLOAT_EQ(read.time, maxDistance == 10 ? 0.5f : 5.0f);
        EXPECT_FLOAT_EQ(read.inSlope, maxDistance == 10 ? 1.0f : 0.1f);
    }
}
} // namespace

namespace
{
// A version 1 source: volume limits and a rolloff factor instead of curves.
struct SourceVersion1
{
    float m_Volume = 1, m_MinVolume = 0.125f, m_MaxVolume = 1, m_RolloffFactor = 1;
    static const char* GetTypeString() { return "AudioSource"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(m_Volume);
        TRANSFER(m_MinVolume);
        TRANSFER(m_MaxVolume);
        TRANSFER(m_RolloffFactor);
    }
};

TEST_F(AudioSourceTest, VersionOneRolloffBecomesACustomCurve)
{
    SourceVersion1 old;
    TypeTree tree;
    BuildTypeTree(old, tree);
    AudioSource* source = CreateObjectFromCode<AudioSource>();
    assets.push_back(source);
    ReadObjectConverting(*source, tree, WriteDirectBytes(old));
    EXPECT_TRUE(source->IsConverted());
    EXPECT_EQ(source->m_RolloffMode, kRolloffCustom);
    // Keys at 0, then 0.1 doubling while below MaxDistance 500 (up to 409.6), then 500.
    const AnimationCurve& curve = source->m_RolloffCurve;
    ASSERT_EQ(curve.GetKeyCount(), 15);
    // g(d) = min(1, 1 / d), at least 0.125; at 0 the denominator is 0: min(1, volume).
    EXPECT_FLOAT_EQ(curve.GetKey(0).value, 1.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(5).time, 1.6f);
    EXPECT_FLOAT_EQ(curve.GetKey(5).value, 0.625f);
    EXPECT_FLOAT_EQ(curve.GetKey(14).time, 500.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(14).value, 0.125f);
    // Slopes by tenth-steps: at 1.6 the in-slope is (g(1.6) - g(1.44)) / 0.16.
    EXPECT_NEAR(curve.GetKey(5).inSlope, (0.625f - 1.0f / 1.44f) / 0.16f, 1e-4);
}
} // namespace

namespace
{
// A spatializer and a decoder that pass their blocks through, offered by a pretend plug-in.
int PassCreate(VexalAudioEffectState*) { return 0; }
int PassProcess(VexalAudioEffectState*, float* in, float* out, unsigned int length, int inChannels, int)
{
    std::memcpy(out, in, sizeof(float) * length * unsigned(inChannels));
    return 0;
}
VexalAudioEffectDefinition s_Effects[3];
VexalAudioEffectDefinition* s_EffectList[3] = {&s_Effects[0], &s_Effects[1], &s_Effects[2]};
int OfferEffects(VexalAudioEffectDefinition*** definitions)
{
    *definitions = s_EffectList;
    return 3;
}
VexalAudioEffectDefinition PassEffect(const char* name, uint64_t flags)
{
    VexalAudioEffectDefinition d{};
    d.structSize = sizeof(d);
    d.parameterStructSize = sizeof(VexalAudioEffectParameterDefinition);
    std::strcpy(d.name, name);
    d.flags = flags;
    d.create = &PassCreate;
    d.process = &PassProcess;
    return d;
}

class AudioSpatializerTest : public AudioSourceTest
{
protected:
    void SetUp() override
    {
        AudioSourceTest::SetUp();
        s_Effects[0] = PassEffect("Spatial", kEffectIsSpatializer);
        s_Effects[1] = PassEffect("Decoder", kEffectIsAmbisonicDecoder);
        s_Effects[2] = PassEffect("Other decoder", kEffectIsAmbisonicDecoder);
        GetNativePluginList().push_back(NativePlugin{"fake", &OfferEffects});
    }
    void TearDown() override
    {
        AudioSourceTest::TearDown();
        GetNativePluginList().clear();
    }
};

TEST_F(AudioSpatializerTest, ASpatializedSourceHandsItsSpatialValuesToThePlugin)
{
    manager->m_SpatializerPlugin = "Spatial";
    MakeListener();
    AudioSource& source = MakeSource(Vector3f(0, 0, 4));
    source.SetClip(&Clip(0.5f, size_t(rate)));
    source.SetSpatialize(true);
    source.Play();
    ASSERT_NE(source.GetSpatializerDSP(), nullptr);
    // Not post-effects: the spatializer sits at the head of the dry group.
    audio::DSP* head = nullptr;
    audio::DSP* first = nullptr;
    source.GetDryGroup()->getDSPHead(&head);
    head->getInput(0, &first, nullptr);
    EXPECT_EQ(first, source.GetSpatializerDSP());

    manager->Update();
    const SoundChannel& channel = source.GetMainChannel();
    float panLevel = -1;
    channel->GetFMODChannel()->get3DPanLevel(&panLevel);
    EXPECT_EQ(panLevel, 0.0f); // the plug-in pans
    EXPECT_EQ(channel->m_AttenuationFactor, 1.0f);
    EXPECT_TRUE(channel->m_Spatialized);
    audio::REVERB_CHANNELPROPERTIES props{};
    channel->GetFMODChannel()->getReverbProperties(&props);
    EXPECT_EQ(props.Room, -10000); // the zone mix goes to the plug-in instead
    // The record reaches the plug-in's block; the distance attenuation is folded into the volume.
    const VexalAudioEffectState* state = AudioEffectDefinition::GetState(source.GetSpatializerDSP());
    const auto& block = *reinterpret_cast<const AudioSpatializerParameters*>(state->spatializerData->spatialParameters);
    EXPECT_FLOAT_EQ(block.spatialBlend, source.GetUpdateRecord().spatialBlendLevel);
    EXPECT_FLOAT_EQ(block.maxDistance, source.m_MaxDistance);
    EXPECT_EQ(std::memcmp(state->spatializerData->sourceMatrix, source.GetUpdateRecord().sourceMatrix.GetPtr(), 64), 0);
    const float b = (0.25f - 1.0f) * block.spatialBlend + 1.0f; // log rolloff at distance 4
    EXPECT_FLOAT_EQ(source.GetUpdateRecord().volume, source.m_Volume * b);

    source.SetSpatialize(false);
    EXPECT_EQ(source.GetSpatializerDSP(), nullptr);
}

std::string EffectName(audio::DSP* dsp)
{
    char name[32] = {};
    if (dsp)
        dsp->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    return name;
}

TEST_F(AudioSpatializerTest, AnAmbisonicClipIsDecodedByTheDecoderTheSettingsName)
{
    AudioClip& clip = Clip(0.5f, size_t(rate));
    clip.m_Ambisonic = true;
    manager->m_AmbisonicDecoderPlugin = "Other decoder"; // registered after "Decoder"
    AudioSource& source = MakeSource();
    source.SetClip(&clip);
    source.Play();
    ASSERT_TRUE(source.GetMainChannel());
    EXPECT_EQ(EffectName(source.GetMainChannel()->GetEffectDSP()), "Other decoder");

    // No decoder named: the clip plays undecoded, with the warning.
    manager->m_AmbisonicDecoderPlugin = "";
    AudioSource& unnamed = MakeSource();
    unnamed.SetClip(&clip);
    ScopedLogCapture log;
    unnamed.Play();
    ASSERT_TRUE(unnamed.GetMainChannel());
    EXPECT_EQ(unnamed.GetMainChannel()->GetEffectDSP(), nullptr);
    EXPECT_EQ(log.Count("Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created successfully."), 1);
}

TEST_F(AudioSpatializerTest, MissingPluginsAreReportedAndPlayGoesOn)
{
    manager->m_SpatializerPlugin = "Absent";
    manager->m_AmbisonicDecoderPlugin = "Decoder";
    AudioSource& source = MakeSource();
    AudioClip& clip = Clip(0.5f, size_t(rate));
    clip.m_Ambisonic = true;
    source.SetClip(&clip);
    ScopedLogCapture log;
    source.SetSpatialize(true);
    EXPECT_EQ(log.Count("Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio project settings, "
                        "but the associated plugin was not found"),
              1);
    const std::string ambisonic = "Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, distance "
                                  "attenuation, and SetSpatializerFloat script calls ";
    source.Play();
    EXPECT_EQ(log.Count(ambisonic + "may not work as expected."), 1);
    source.PlayOneShot(clip, 1.0f);
    EXPECT_EQ(log.Count(ambisonic + "will not work as expected."), 1);
    EXPECT_TRUE(source.GetMainChannel());
    EXPECT_EQ(EffectName(source.GetMainChannel()->GetEffectDSP()), "Decoder");

    GetNativePluginList().clear(); // no decoder any more
    AudioSource& other = MakeSource();
    other.SetClip(&clip);
    other.Play();
    EXPECT_EQ(log.Count("Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created successfully."), 1);
}
} // namespace

namespace
{
TEST_F(AudioSpatializerTest, ASourceWhoseChannelsAreAllVirtualSwitchesItsSpatializerOff)
{
    manager->m_SpatializerPlugin = "Spatial";
    manager->m_RealVoiceCount = 1; // one voice is mixed, the rest go virtual
    manager->InitAfterLoad(0);
    MakeListener();
    AudioSource& loud = MakeSource();
    loud.SetClip(&Clip(0.5f, size_t(rate)));
    loud.m_Priority = 0;
    loud.Play();
    AudioSource& quiet = MakeSource(Vector3f(0, 0, 4));
    quiet.SetClip(&Clip(0.5f, size_t(rate)));
    quiet.m_Priority = 256;
    quiet.SetSpatialize(true);
    quiet.Play();
    ASSERT_NE(quiet.GetSpatializerDSP(), nullptr);
    for (int frame = 0; frame < 3; ++frame)
        manager->Update();
    bool virtualChannel = false;
    quiet.GetMainChannel()->isVirtual(&virtualChannel);
    ASSERT_TRUE(virtualChannel);
    EXPECT_FALSE(loud.AreEffectsInactive()); // it is heard
    bool active = true;
    EXPECT_TRUE(quiet.AreEffectsInactive());
    quiet.GetSpatializerDSP()->getActive(&active);
    EXPECT_FALSE(active);
    // Unless the settings keep effects of virtual voices running.
    manager->m_VirtualizeEffects = false;
    manager->Update();
    EXPECT_FALSE(quiet.AreEffectsInactive());
    quiet.GetSpatializerDSP()->getActive(&active);
    EXPECT_TRUE(active);
}
} // namespace
