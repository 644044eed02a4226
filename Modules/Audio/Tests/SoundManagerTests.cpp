#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Host/Audio/AudioKit.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/Sound/SoundManager.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"

namespace
{
using namespace audiotests;

// The kit calls of a traced stretch, those of channels and playback only.
std::vector<std::string> ChannelCalls()
{
    int count = 0;
    const char* const* trace = audio::GetCallTrace(count);
    std::vector<std::string> calls;
    for (int i = 0; i < count; ++i)
        if (std::string(trace[i]).rfind("Channel::", 0) == 0)
            calls.push_back(trace[i]);
    return calls;
}

class SoundManagerTest : public ManualAudioTest
{
protected:
    SoundManager& sounds() { return *manager->GetSoundManager(); }
    // A loaded sound whose instance is set back to waiting for its sub-sound.
    SoundHandle StillLoadingSound()
    {
        SoundHandle handle = ConstantSound(4096, 0.25f);
        handle.GetInstance()->m_LoadState = kSoundLoadSubSound;
        handle.GetInstance()->m_ListNode.InsertBefore(sounds().m_Loading);
        return handle;
    }
};

TEST_F(SoundManagerTest, ValuesSetWhileLoadingReachTheKitChannelInTheirOrder)
{
    SoundHandle handle = StillLoadingSound();
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->GetFMODChannel(), nullptr);
    EXPECT_EQ(channel->setChannelGroup(manager->GetChannelGroup_NoFX_UseVolume()), audio::OK);
    EXPECT_EQ(channel->SetPositionPCM(100), audio::OK);
    EXPECT_EQ(channel->setDelay(audio::DELAYTYPE_DSPCLOCK_START, 0, 5000), audio::OK);
    const audio::VECTOR velocity{1, 0, 0};
    channel->set3DAttributes(nullptr, &velocity); // velocity alone is not sent
    uint32_t position = 0;
    channel->GetPositionPCM(&position);
    EXPECT_EQ(position, 100u); // the buffered value while there is no kit channel

    audio::TraceCalls(true);
    sounds().Update();
    std::vector<std::string> calls = ChannelCalls();
    audio::TraceCalls(false);
    ASSERT_NE(channel->GetFMODChannel(), nullptr);
    const std::vector<std::string> expected = {"Channel::setCallback", "Channel::setPosition", "Channel::setChannelGroup", "Channel::setDelay",
                                               "Channel::setVolume", "Channel::setFrequency", "Channel::setPaused"};
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + long(expected.size())), expected);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Channel::set3DAttributes"), 0);
    unsigned hi = 1, lo = 0;
    channel->GetFMODChannel()->getDelay(audio::DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    EXPECT_EQ(hi, 0u);
    EXPECT_EQ(lo, 5000u);
    audio::ChannelGroup* group = nullptr;
    channel->GetFMODChannel()->getChannelGroup(&group);
    EXPECT_EQ(group, manager->GetChannelGroup_NoFX_UseVolume());
    EXPECT_EQ(channel->GetBuffer().pending, 0u);
    channel->Stop();
    EXPECT_FALSE(channel);
}

TEST_F(SoundManagerTest, EveryBufferedValueIsSentOnceInTheFixedOrder)
{
    SoundHandle handle = StillLoadingSound();
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_TRUE(channel);
    // Set in an order unlike the one they are sent in.
    const audio::VECTOR position{1, 2, 3}, velocity{0, 0, 1};
    channel->set3DSpread(90);
    channel->set3DPanLevel(0.5f);
    channel->set3DMinMaxDistance(1, 50);
    channel->set3DAttributes(&position, &velocity);
    channel->setPan(0.25f);
    channel->setDelay(audio::DELAYTYPE_DSPCLOCK_PAUSE, 0, 9000);
    channel->setDelay(audio::DELAYTYPE_DSPCLOCK_END, 0, 8000);
    channel->setDelay(audio::DELAYTYPE_DSPCLOCK_START, 0, 7000);
    channel->setDelay(audio::DELAYTYPE(0), 0, 6000); // kept, never sent
    const audio::REVERB_CHANNELPROPERTIES reverb{};
    channel->setReverbProperties(&reverb);
    channel->setPriority(3);
    channel->setChannelGroup(manager->GetChannelGroup_FX_UseVolume());
    channel->SetPositionPCM(10);
    channel->SetLoop(true);
    channel->setMute(true);

    audio::TraceCalls(true);
    sounds().Update();
    std::vector<std::string> calls = ChannelCalls();
    audio::TraceCalls(false);
    ASSERT_NE(channel->GetFMODChannel(), nullptr);
    // The attach sets the end callback first; the buffered values follow.
    const std::vector<std::string> expected = {
        "Channel::setCallback", "Channel::setMute", "Channel::setMode", "Channel::setPosition",
        "Channel::setChannelGroup", "Channel::setPriority", "Channel::setReverbProperties", "Channel::setDelay",
        "Channel::setDelay", "Channel::setDelay", "Channel::setPan", "Channel::set3DAttributes",
        "Channel::set3DMinMaxDistance", "Channel::set3DPanLevel", "Channel::set3DSpread", "Channel::setVolume",
        "Channel::setFrequency", "Channel::setPaused"};
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + long(expected.size())), expected);
    audio::Channel* kit = channel->GetFMODChannel();
    unsigned hi = 1, lo = 0;
    kit->getDelay(audio::DELAYTYPE_DSPCLOCK_END, &hi, &lo);
    EXPECT_EQ(lo, 8000u);
    kit->getDelay(audio::DELAYTYPE_DSPCLOCK_PAUSE, &hi, &lo);
    EXPECT_EQ(lo, 9000u);
    bool mute = false;
    kit->getMute(&mute);
    EXPECT_TRUE(mute);
    EXPECT_EQ(channel->GetBuffer().pending, (1u << 12) | (1u << 16)); // only the unsent type-0 delay
    channel->Stop();
}

TEST_F(SoundManagerTest, APositionTheKitCannotTakeYetIsRetriedEachUpdate)
{
    SoundHandle handle = ConstantSound(4096, 0.25f);
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_TRUE(channel && channel->GetFMODChannel());
    audio::InjectFault("Channel::setPosition", audio::ERR_NOTREADY);
    audio::InjectFault("Channel::setPosition", audio::ERR_NOTREADY);
    ScopedLogCapture log;
    EXPECT_EQ(channel->SetPositionPCM(300), audio::OK);
    EXPECT_TRUE(log.lines.empty()); // not ready is no error
    unsigned position = 0;
    channel->GetFMODChannel()->getPosition(&position, audio::TIMEUNIT_PCM);
    EXPECT_EQ(position, 0u);
    sounds().Update(); // refused again
    channel->GetFMODChannel()->getPosition(&position, audio::TIMEUNIT_PCM);
    EXPECT_EQ(position, 0u);
    EXPECT_NE(channel->GetBuffer().pending, 0u);
    sounds().Update();
    channel->GetFMODChannel()->getPosition(&position, audio::TIMEUNIT_PCM);
    EXPECT_EQ(position, 300u);
    EXPECT_EQ(channel->GetBuffer().pending & (1u << 21), 0u);
    channel->Stop();
}

TEST_F(SoundManagerTest, AClipWithTheDecoderDelayFormatLoopsPastItsDelay)
{
    AudioClip* clip = CreateObjectFromCode<AudioClip>();
    clip->m_Length = 1.0f;
    clip->m_Frequency = 44100;
    samples.assign(48000, 0.25f);
    audio::CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = sizeof(exinfo);
    exinfo.length = unsigned(samples.size() * sizeof(float));
    exinfo.numchannels = 1;
    exinfo.defaultfrequency = 44100;
    exinfo.format = audio::SOUND_FORMAT_PCMFLOAT;
    const audio::MODE mode = audio::MODE_OPENMEMORY | audio::MODE_OPENRAW | audio::MODE_2D | audio::MODE_CREATESAMPLE;
    for (int format : {0, 7})
    {
        SCOPED_TRACE(format);
        clip->m_CompressionFormat = format;
        SoundHandle handle;
        ASSERT_EQ(sounds().CreateSoundInternal(reinterpret_cast<const char*>(samples.data()), mode, &exinfo, handle, 0, clip), audio::OK);
        unsigned start = 1, end = 1;
        ASSERT_EQ(handle.GetInstance()->m_Sound->getLoopPoints(&start, audio::TIMEUNIT_PCM, &end, audio::TIMEUNIT_PCM), audio::OK);
        // 1.0 s at 44100 Hz plus the 2112-sample delay; other formats keep the whole sound.
        EXPECT_EQ(start, format == 7 ? 2112u : 0u);
        EXPECT_EQ(end, format == 7 ? 46212u : 47999u);
    }
    DeleteObjectInternal(clip);
}

TEST_F(SoundManagerTest, SettersClampWhatTheySendButBufferWhatTheyAreGiven)
{
    SoundHandle handle = ConstantSound(4096, 0.25f);
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_TRUE(channel && channel->GetFMODChannel());
    audio::Channel* kit = channel->GetFMODChannel();
    struct Case
    {
        float min, max, sentMin, sentMax;
    };
    for (const Case& c : {Case{-1, 5, 0, 5}, Case{4, 2, 4, 4}})
    {
        channel->set3DMinMaxDistance(c.min, c.max);
        float min = -9, max = -9;
        kit->get3DMinMaxDistance(&min, &max);
        EXPECT_EQ(min, c.sentMin);
        EXPECT_EQ(max, c.sentMax);
        EXPECT_EQ(channel->GetBuffer().minDistance, c.min);
    }
    channel->set3DSpread(400);
    float spread = 0;
    kit->get3DSpread(&spread);
    EXPECT_EQ(spread, 360.0f);
    EXPECT_EQ(channel->GetBuffer().spread, 400.0f);
    channel->set3DPanLevel(-0.5f);
    float level = 1;
    kit->get3DPanLevel(&level);
    EXPECT_EQ(level, 0.0f);
    // The mix volume multiplies the factors; the one-shot scale only when flagged.
    channel->m_SourceVolume = 0.5f;
    channel->m_AttenuationFactor = 0.5f;
    channel->m_OneShotVolume = 0.1f;
    channel->UpdateVolume();
    float volume = 0;
    kit->getVolume(&volume);
    EXPECT_FLOAT_EQ(volume, 0.25f);
    channel->m_OneShot = true;
    channel->UpdateVolume();
    kit->getVolume(&volume);
    EXPECT_FLOAT_EQ(volume, 0.025f);
    channel->Stop();
}

TEST_F(SoundManagerTest, ResourcesShareOneSoundAndTheLastHandleDisposesIt)
{
    StreamedResource resource;
    resource.m_Source = WavFile(2000).c_str();
    const audio::MODE mode = audio::MODE_2D | audio::MODE_CREATESAMPLE;
    SoundHandle a = sounds().GetHandle(resource, -1, mode, 0, nullptr, false);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetLoadState(), kSoundLoaded);
    EXPECT_EQ(a->GetLengthPCM(), 2000u);
    SoundHandle b = sounds().GetHandle(resource, -1, mode, 0, nullptr, false);
    EXPECT_EQ(a.GetInstance(), b.GetInstance());
    SoundHandle c = sounds().GetHandle(resource, -1, mode, 0, nullptr, true);
    EXPECT_NE(c.GetInstance(), a.GetInstance());
    SoundHandle d = sounds().GetHandle(resource, -1, mode | audio::MODE_LOOP_NORMAL, 0, nullptr, false);
    EXPECT_NE(d.GetInstance(), a.GetInstance()); // another mode

    SoundHandle::Instance* shared = a.GetInstance();
    a.Release();
    EXPECT_EQ(shared->m_Disposed, false); // b still holds it
    b.Release();
    EXPECT_TRUE(shared->m_Disposed);
    EXPECT_FALSE(sounds().m_Disposed.IsEmpty());
    sounds().Update();
    c.Release();
    d.Release();
    sounds().Update();
    EXPECT_TRUE(sounds().m_Disposed.IsEmpty());
    EXPECT_TRUE(sounds().m_Loaded.IsEmpty());
}

TEST_F(SoundManagerTest, AdoptingASoundALoadedInstancePlaysDisposesThePassedInstanceAndKeepsTheSound)
{
    SoundHandle loaded = ConstantSound(2048, 0.5f);
    SoundHandle::Instance* owner = loaded.GetInstance();
    auto* passed = VX_NEW(SoundHandle::Instance, kMemAudio, owner->m_Mode, nullptr);
    passed->m_Sound = owner->m_Sound;
    passed->m_LoadState = kSoundLoaded;
    SoundHandle held(passed);
    SoundHandle adopted = sounds().GetHandleFromFMODSound(passed, 0, nullptr);
    EXPECT_EQ(adopted.GetInstance(), owner);
    EXPECT_FALSE(held); // the passed instance is gone for every handle
    sounds().Update();
    EXPECT_TRUE(sounds().m_Disposed.IsEmpty());
    // The kit sound was not released with it.
    EXPECT_EQ(adopted->GetLengthPCM(), 2048u);
    SoundChannel channel = adopted.CreateChannel(false);
    ASSERT_TRUE(channel);
    channel->Stop();
}

TEST_F(SoundManagerTest, OneChannelPerInstanceSoundsCloneForEachPlay)
{
    StreamedResource resource;
    resource.m_Source = WavFile(2000).c_str();
    SoundHandle handle = sounds().GetHandle(resource, -1, audio::MODE_2D | audio::MODE_CREATESTREAM, kSoundOneChannelPerInstance, nullptr, false);
    ASSERT_TRUE(handle);
    SoundHandle::Instance* first = handle.GetInstance();
    SoundChannel one = handle.CreateChannel(false);
    EXPECT_EQ(handle.GetInstance(), first);
    SoundChannel two = handle.CreateChannel(false);
    ASSERT_TRUE(one && two);
    SoundHandle::Instance* second = handle.GetInstance();
    EXPECT_NE(second, first); // the caller's handle now names the clone
    EXPECT_EQ(first->m_CloneNext, second);
    EXPECT_EQ(second->m_ClonePrev, first);
    EXPECT_NE(one->GetFMODChannel(), two->GetFMODChannel());
    one->Stop();
    two->Stop();
}

TEST_F(SoundManagerTest, DisposedAndFailedSoundsGiveNoChannel)
{
    SoundHandle handle = ConstantSound(1024, 0.5f);
    SoundHandle keep = handle;
    handle.GetInstance()->Dispose();
    EXPECT_FALSE(handle); // every handle sees no instance from then on
    SoundHandle failed = ConstantSound(1024, 0.5f);
    failed.GetInstance()->m_LoadState = kSoundLoadFailed;
    ScopedLogCapture log;
    EXPECT_FALSE(failed.CreateChannel(false));
    EXPECT_TRUE(log.lines.empty());
    SoundHandle disposed = ConstantSound(1024, 0.5f);
    SoundHandle::Instance* instance = disposed.GetInstance();
    instance->m_Disposed = true;
    EXPECT_FALSE(instance->CreateChannel(disposed, false));
    EXPECT_EQ(log.Count("Error: Trying to play disposed sound!"), 1);
    instance->m_Disposed = false;
}

TEST_F(SoundManagerTest, APlayTheKitCannotServeYetStartsOnALaterUpdate)
{
    SoundHandle handle = ConstantSound(4096, 0.5f);
    audio::InjectFault("System::playSound", audio::ERR_NOTREADY);
    ScopedLogCapture log;
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel);
    EXPECT_EQ(log.Count("Streaming system overload -- deferring playback. FMOD Error: "), 1);
    EXPECT_EQ(channel->GetFMODChannel(), nullptr);
    channel->setPan(-1.0f);
    sounds().Update();
    ASSERT_NE(channel->GetFMODChannel(), nullptr);
    float pan = 0;
    channel->GetFMODChannel()->getPan(&pan);
    EXPECT_EQ(pan, -1.0f);
    // Out of channels: a warning and nothing to play.
    audio::InjectFault("System::playSound", audio::ERR_CHANNEL_ALLOC);
    EXPECT_FALSE(handle.CreateChannel(false));
    EXPECT_EQ(log.Count("Ran out of virtual channels. Sound will not be played."), 1);
    channel->Stop();
}

TEST_F(SoundManagerTest, SoundsThatCannotBeCreatedOrPlayedSayWhy)
{
    ScopedLogCapture log;
    StreamedResource missing;
    missing.m_Source = "/nonexistent-dir/none.wav";
    EXPECT_FALSE(sounds().GetHandle(missing, -1, audio::MODE_2D | audio::MODE_CREATESAMPLE, 0, nullptr, false));
    EXPECT_EQ(log.Count(std::string("Error: Cannot create FMOD::Sound instance for resource /nonexistent-dir/none.wav, (") +
                        FMODErrorText(audio::ERR_FILE_NOTFOUND) + ")"),
              1);

    const std::string refused = std::string("Sound could not be played. FMOD Error: ") + FMODErrorText(audio::ERR_INVALID_PARAM);
    SoundHandle handle = ConstantSound(4096, 0.5f);
    audio::InjectFault("System::playSound", audio::ERR_INVALID_PARAM);
    EXPECT_FALSE(handle.CreateChannel(false));
    EXPECT_EQ(log.Count(refused), 1);

    // A deferred start the kit then refuses leaves the pending list without a kit channel.
    audio::InjectFault("System::playSound", audio::ERR_NOTREADY);
    SoundChannel deferred = handle.CreateChannel(false);
    ASSERT_TRUE(deferred);
    audio::InjectFault("System::playSound", audio::ERR_INVALID_PARAM);
    sounds().Update();
    EXPECT_EQ(log.Count(refused), 2);
    sounds().Update();
    EXPECT_EQ(deferred->GetFMODChannel(), nullptr); // not tried again
    deferred->Stop();
}
} // namespace

namespace
{
TEST_F(SoundManagerTest, UnloadingAClipDisposesItsSoundsLoadingOrLoadedAndOrphansOfItsResource)
{
    AudioClip* clip = CreateObjectFromCode<AudioClip>();
    clip->m_Resource.m_Source = WavFile(2000).c_str();
    StreamedResource other;
    other.m_Source = WavFile(3000).c_str();
    const audio::MODE mode = audio::MODE_2D | audio::MODE_CREATESAMPLE;
    SoundHandle opening = sounds().GetHandle(clip->m_Resource, -1, mode | audio::MODE_NONBLOCKING, 0, clip, false);
    SoundHandle orphan = sounds().GetHandle(clip->m_Resource, -1, mode, 0, nullptr, false); // no clip, the clip's resource
    SoundHandle unrelated = sounds().GetHandle(other, -1, mode, 0, nullptr, false);
    ASSERT_TRUE(opening && orphan && unrelated);
    ASSERT_EQ(opening->GetLoadState(), kSoundLoadOpening);
    sounds().RegisterModifiedClip(clip);

    sounds().UnloadClip(clip);
    EXPECT_FALSE(opening);
    EXPECT_FALSE(orphan);
    EXPECT_TRUE(unrelated);
    EXPECT_TRUE(sounds().m_Loading.IsEmpty());
    EXPECT_TRUE(sounds().m_Disposed.IsEmpty()); // flushed
    EXPECT_FALSE(clip->m_ModifiedNode.IsLinked());
    DeleteObjectInternal(clip);
}
} // namespace
