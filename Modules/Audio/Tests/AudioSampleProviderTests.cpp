#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <vector>
#include "Host/Audio/DSP.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/AudioSampleProviderChannel.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"

namespace
{
// The fade window worked out from its definition, between integer entries linearly.
float Window(float at)
{
    auto w = [](int i) { return i >= 64 ? 1.0f : float(0.5 - 0.5 * std::cos(double(i) * M_PI / 64.0)); };
    const int i = std::min(int(at), 63);
    return w(i) + (w(i + 1) - w(i)) * (at - float(i));
}

struct Calls
{
    std::vector<uint32_t> available, overflow;
};

void OnAvailable(void* user, uint32_t, uint32_t frames) { static_cast<Calls*>(user)->available.push_back(frames); }
void OnOverflow(void* user, uint32_t, uint32_t frames) { static_cast<Calls*>(user)->overflow.push_back(frames); }

// A registered provider, destroyed with the test.
struct Provider
{
    Provider(uint16_t channels, uint32_t rate) : id(AudioSampleProvider::Create(channels, rate)), p(AudioSampleProvider::Find(id)) {}
    ~Provider()
    {
        p->Release();
        AudioSampleProvider::Destroy(id);
    }
    AudioSampleProvider* operator->() { return p; }
    uint32_t id;
    AudioSampleProvider* p;
};

std::vector<float> Filled(size_t count, float value) { return std::vector<float>(count, value); }

// Queues a ramp of 2048 samples into a mono provider and consumes the first block of 128:
// 64 silent, then samples 0 to 63 faded in. Later reads continue from sample 64.
std::vector<float> StartRamp(Provider& provider)
{
    std::vector<float> ramp(2048);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i);
    provider->QueueSampleFrames(ramp.data(), ramp.size());
    std::vector<float> out(128);
    provider->ConsumeSampleFrames(out.data(), out.size());
    return out;
}

TEST(AudioSampleProvider, TheRingHoldsOneSecondAndAnOverflowDropsTheRestWithAWarning)
{
    Provider provider(2, 48000);
    Calls calls;
    provider->SetOverflowCallback(&OnOverflow, &calls);
    EXPECT_EQ(provider->GetFreeSampleFrameCount(), 48000u);
    std::vector<float> frames = Filled(50000 * 2, 0.5f);
    ScopedLogCapture log;
    EXPECT_EQ(provider->QueueSampleFrames(frames.data(), frames.size()), 48000u);
    EXPECT_EQ(provider->GetFreeSampleFrameCount(), 0u);
    EXPECT_EQ(calls.overflow, std::vector<uint32_t>{2000});
    EXPECT_EQ(log.Count("AudioSampleProvider buffer overflow. 2000 sample frames discarded."), 1);
    EXPECT_EQ(provider->QueueSampleFrames(nullptr, 10), 0u);
    provider->SetQueueingEnabled(false);
    EXPECT_EQ(provider->QueueSampleFrames(frames.data(), 2), 0u);
}

TEST(AudioSampleProvider, TheFramesAvailableNotificationFiresOnceWhenTheFreeSpaceFallsToTheThreshold)
{
    Provider provider(1, 2000);
    Calls calls;
    provider->SetFramesAvailableCallback(&OnAvailable, &calls);
    provider->SetFreeSampleFrameCountLowThreshold(1000);
    std::vector<float> block = Filled(800, 1.0f);
    provider->QueueSampleFrames(block.data(), 800); // free 2000 -> 1200
    EXPECT_TRUE(calls.available.empty());
    provider->QueueSampleFrames(block.data(), 300); // 1200 -> 900
    EXPECT_EQ(calls.available, std::vector<uint32_t>{1100}) << "every queued frame is available while the output is faded out";
    provider->QueueSampleFrames(block.data(), 300); // 900 -> 600
    EXPECT_EQ(calls.available.size(), 1u);
    provider->SetFreeSampleFrameCountLowThreshold(900);
    provider->QueueSampleFrames(block.data(), 50); // 600 -> 550: a lower threshold than the last notified fires nothing
    EXPECT_EQ(calls.available.size(), 1u);
    provider->SetFreeSampleFrameCountLowThreshold(1500);
    provider->SkipSampleFrames(100);
    provider->QueueSampleFrames(block.data(), 50); // 550 -> 500, under a raised threshold
    ASSERT_EQ(calls.available.size(), 2u);
    EXPECT_EQ(calls.available[1], 1400u) << "frames to skip are not available";

    // Once the output has faded in, the 64 frames of a fade-out are held back.
    Provider playing(1, 2000);
    Calls heard;
    playing->SetFramesAvailableCallback(&OnAvailable, &heard);
    playing->SetFreeSampleFrameCountLowThreshold(1000);
    playing->QueueSampleFrames(block.data(), 500);
    std::vector<float> out(128);
    ASSERT_EQ(playing->ConsumeSampleFrames(out.data(), out.size()), 128u); // 64 silent, 64 read: 436 left
    std::vector<float> more = Filled(700, 1.0f);
    playing->QueueSampleFrames(more.data(), 700); // free 1564 -> 864
    EXPECT_EQ(heard.available, std::vector<uint32_t>{436 + 700 - 64});
}

TEST(AudioSampleProvider, AnEmptyRingGivesSilenceOnlyWithSilenceFill)
{
    Provider provider(2, 100);
    std::vector<float> out = Filled(64, 7.0f);
    EXPECT_EQ(provider->ConsumeSampleFrames(out.data(), out.size()), 0u);
    EXPECT_EQ(out[0], 7.0f);
    provider->SetSilenceFill(true);
    EXPECT_EQ(provider->ConsumeSampleFrames(out.data(), out.size()), 32u);
    for (float s : out)
        EXPECT_EQ(s, 0.0f);
}

// A consumer switched off reads nothing and, without silence fill, produces nothing either:
// no lead-in of silence is counted.
TEST(AudioSampleProvider, WithConsumingOffNothingIsReadOrCounted)
{
    Provider provider(1, 1000);
    std::vector<float> block = Filled(300, 1.0f);
    provider->QueueSampleFrames(block.data(), 300);
    provider->SetConsumingEnabled(false);
    std::vector<float> out = Filled(128, 7.0f);
    EXPECT_EQ(provider->ConsumeSampleFrames(out.data(), out.size()), 0u);
    EXPECT_EQ(provider->GetFreeSampleFrameCount(), 700u) << "nothing consumed";
}

TEST(AudioSampleProvider, AudioAfterAGapStartsWithSilenceAndFadesInAndARunDryFadesOut)
{
    Provider provider(1, 1000);
    std::vector<float> data = Filled(300, 1.0f);
    provider->QueueSampleFrames(data.data(), data.size());
    std::vector<float> out(256, -1.0f);
    ASSERT_EQ(provider->ConsumeSampleFrames(out.data(), out.size()), 256u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(out[i], 0.0f) << i;
    for (int i = 0; i < 64; ++i)
        EXPECT_FLOAT_EQ(out[64 + i], Window(float(i))) << i;
    EXPECT_EQ(out[128], 1.0f);
    EXPECT_EQ(out[255], 1.0f);

    // 108 frames are left: a short read fades its last 64 out and ends there.
    ASSERT_EQ(provider->ConsumeSampleFrames(out.data(), out.size()), 108u);
    EXPECT_EQ(out[43], 1.0f);
    for (int i = 0; i < 64; ++i)
        EXPECT_FLOAT_EQ(out[44 + i], 1.0f - Window(float(i))) << i;
}

TEST(AudioSampleProvider, ASeekFadesTheOldAudioOutAndTheNewIn)
{
    Provider provider(1, 1000);
    std::vector<float> old = Filled(400, 1.0f);
    provider->QueueSampleFrames(old.data(), old.size());
    std::vector<float> out(128);
    provider->ConsumeSampleFrames(out.data(), out.size()); // faded in now
    provider->SkipQueuedSampleFrames();
    std::vector<float> fresh = Filled(400, 2.0f);
    provider->QueueSampleFrames(fresh.data(), fresh.size());
    out.assign(256, -1.0f);
    ASSERT_EQ(provider->ConsumeSampleFrames(out.data(), out.size()), 256u);
    for (int i = 0; i < 64; ++i)
        EXPECT_FLOAT_EQ(out[i], 1.0f - Window(float(i))) << i;
    for (int i = 0; i < 64; ++i)
        EXPECT_FLOAT_EQ(out[64 + i], 2.0f * Window(float(i))) << i;
    EXPECT_EQ(out[200], 2.0f);
    // 336 old frames were skipped, 64 faded: what remains is the new audio after this block.
    EXPECT_EQ(provider->GetFreeSampleFrameCount(), 1000u - (400u - 192u));
}

TEST(AudioSampleProvider, AtSpeedTwoTheSurplusIsDroppedAtOneSpliceAndSpeedZeroReadsNothing)
{
    Provider provider(1, 4000);
    std::vector<float> out = StartRamp(provider);

    provider->SetSpeed(2.0f);
    out.assign(512, -1.0f);
    ASSERT_EQ(provider->ConsumeSampleFrames(out.data(), out.size()), 512u);
    EXPECT_EQ(provider->GetFreeSampleFrameCount(), 4000u - (2048u - 64u - 1024u)) << "1024 frames were read for 512";
    const size_t o = 96;                          // 64 x (2 - 0.5)
    const size_t t = size_t(12345u % (512u - o)); // the first seed step from 0
    for (size_t k = 0; k < t; ++k)
        ASSERT_EQ(out[k], float(64 + k)) << k;
    for (size_t k = 0; k < o; ++k)
    {
        const float g = Window(float(k) * 64.0f / float(o));
        ASSERT_NEAR(out[t + k], float(64 + t + k) * (1.0f - g) + float(64 + 512 + t + k) * g, 1e-2f) << k;
    }
    for (size_t k = t + o; k < 512; ++k)
        ASSERT_EQ(out[k], float(64 + 512 + k)) << k;

    provider->SetSpeed(0.0f);
    EXPECT_EQ(provider->ConsumeSampleFrames(out.data(), out.size()), 0u);
    provider->SetSpeed(-1.0f);
    EXPECT_EQ(provider->GetSpeed(), 0.0f) << "a negative speed is ignored";
}

TEST(AudioSampleProvider, AtSpeedOneHalfRecentAudioIsReplayedFromTheHistoryWithACrossfade)
{
    Provider provider(1, 4000);
    std::vector<float> out = StartRamp(provider);

    provider->SetSpeed(0.5f);
    // The first block reads 128 samples (64 to 191) for 256: too little history to splice from,
    // so it falls short and fades out.
    out.assign(256, -1.0f);
    provider->ConsumeSampleFrames(out.data(), out.size());
    for (size_t k = 0; k < 64; ++k)
        ASSERT_EQ(out[k], float(64 + k)) << k;
    EXPECT_EQ(provider->GetFreeSampleFrameCount(), 4000u - (2048u - 64u - 128u));

    // The next block starts silent and reads 96 samples (192 to 287) for its 192 frames. They
    // play first; then, 64 samples back from their end (the crossfade length, 128 x 0.5), the
    // jump of 64 + 96 samples lands on sample 128 of the history, faded in over 64 samples, and
    // 192 to 287 play again after it. The first 64 samples read also fade in from the silence.
    out.assign(256, -1.0f);
    provider->ConsumeSampleFrames(out.data(), out.size());
    EXPECT_EQ(provider->GetFreeSampleFrameCount(), 4000u - (2048u - 64u - 128u - 96u));
    for (size_t k = 0; k < 64; ++k)
        ASSERT_EQ(out[k], 0.0f) << k;
    for (size_t k = 0; k < 192; ++k)
    {
        float expected = float(192 + k);
        if (k >= 32 && k < 96)
        {
            const float g = Window(float(k - 32));
            expected = float(192 + k) * (1.0f - g) + float(128 + (k - 32)) * g;
        }
        else if (k >= 96)
            expected = float(192 + (k - 96));
        if (k < 64)
            expected *= Window(float(k));
        ASSERT_NEAR(out[64 + k], expected, 1e-2f) << k;
    }

    // That splice output everything up to the history's end, so the third block starts with the
    // 128 samples it reads (288 to 415), straight, before splicing again 64 samples before them.
    out.assign(256, -1.0f);
    provider->ConsumeSampleFrames(out.data(), out.size());
    EXPECT_EQ(provider->GetFreeSampleFrameCount(), 4000u - (2048u - 64u - 128u - 96u - 128u));
    for (size_t k = 0; k < 64; ++k)
        ASSERT_EQ(out[k], float(288 + k)) << k;
}

TEST(AudioSampleProvider, TheRegistryCountsItsReferencesAndNeverHandsOutIDZero)
{
    const uint32_t first = AudioSampleProvider::Create(1, 10);
    const uint32_t second = AudioSampleProvider::Create(1, 10);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, first);
    AudioSampleProvider* held = AudioSampleProvider::Find(first);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetRefCount(), 2);
    EXPECT_TRUE(AudioSampleProvider::Destroy(first));
    EXPECT_FALSE(AudioSampleProvider::Destroy(first));
    EXPECT_EQ(AudioSampleProvider::Find(first), nullptr);
    EXPECT_EQ(held->GetRefCount(), 1) << "the caller's count keeps it alive";
    held->Release();
    EXPECT_TRUE(AudioSampleProvider::Destroy(second));
}
} // namespace

namespace
{
using ProviderChannelTest = audiotests::ManualAudioTest;

TEST_F(ProviderChannelTest, AChannelPlaysItsProviderAfterTheFadeInAndAKitShutdownReleasesItsUnit)
{
    EXPECT_EQ(AudioSampleProviderChannel::Create(123456789u), nullptr) << "an unknown provider";
    EXPECT_EQ(AudioSampleProviderChannel::GetRegisteredCount(), 0u);

    Provider provider(1, uint32_t(rate));
    std::vector<float> data = Filled(size_t(blockLength) * 4, 0.5f);
    provider->QueueSampleFrames(data.data(), data.size());
    AudioSampleProviderChannel* channel = AudioSampleProviderChannel::Create(provider.id);
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(channel->GetDSP(), nullptr);
    char name[32] = {};
    int unitChannels = -1;
    ASSERT_EQ(channel->GetDSP()->getInfo(name, nullptr, &unitChannels, nullptr, nullptr), audio::OK);
    EXPECT_STREQ(name, "AudioSampleProviderChannel");
    EXPECT_EQ(unitChannels, 1) << "the unit reads the provider's channel count";
    EXPECT_EQ(AudioSampleProviderChannel::GetRegisteredCount(), 1u);

    std::vector<float> out = Render(2);
    EXPECT_GE(FirstSoundingFrame(out), long(AudioSampleProvider::kFadeFrames)) << "64 frames of silence first";
    EXPECT_GT(FirstSoundingFrame(out), 0);
    EXPECT_LT(provider->GetFreeSampleFrameCount(), uint32_t(rate)) << "the mixer consumed frames";

    manager->ShutdownFMOD();
    EXPECT_EQ(channel->GetDSP(), nullptr);
    EXPECT_EQ(AudioSampleProviderChannel::GetRegisteredCount(), 1u) << "released, still registered";
    AudioSampleProviderChannel::Destroy(channel);
    EXPECT_EQ(AudioSampleProviderChannel::GetRegisteredCount(), 0u);
}
} // namespace
