#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Interfaces/IWWWStream.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"

namespace
{
using namespace audiotests;

// A download the test feeds in pieces: the whole file is known up front, and Feed moves the
// downloaded count along it.
class FedStream final : public IWWWStream
{
public:
    explicit FedStream(std::vector<uint8_t> file) : m_File(std::move(file)) {}

    void Feed(size_t bytes) { m_Downloaded = uint32_t(std::min(m_File.size(), size_t(m_Downloaded) + bytes)); }
    void FeedAll() { m_Downloaded = uint32_t(m_File.size()); }
    void SetDownloaded(uint32_t bytes) { m_Downloaded = bytes; }
    void KnowSize(bool known = true) { m_SizeKnown = known; }
    void Fail() { m_Failed = true; }
    void FinishHeaders() { m_Headers = true; }
    int References() const { return m_References; }

    void Retain() override { ++m_References; }
    void Release() override { --m_References; }
    bool HasFailed() const override { return m_Failed; }
    bool IsDone() const override { return m_SizeKnown && m_Downloaded == m_File.size(); }
    bool IsTotalSizeKnown() const override { return m_SizeKnown; }
    uint32_t GetTotalSize() const override { return m_SizeKnown ? uint32_t(m_File.size()) : 0; }
    uint32_t GetDownloadedBytes() const override { return m_Downloaded; }
    bool AreHeadersComplete() const override { return m_Headers; }
    float GetProgress() const override { return float(m_Downloaded) / float(m_File.size()); }
    void LockData() override
    {
        m_Lock.lock();
        ++m_Locks;
    }
    void UnlockData() override
    {
        --m_Locks;
        m_Lock.unlock();
    }
    const uint8_t* GetData() const override
    {
        EXPECT_GT(m_Locks, 0) << "the bytes are read under the lock";
        return m_File.data();
    }
    int Locks() const { return m_Locks; }

private:
    std::vector<uint8_t> m_File;
    std::atomic<uint32_t> m_Downloaded{0};
    std::atomic<bool> m_SizeKnown{true}, m_Failed{false}, m_Headers{true};
    std::atomic<int> m_References{1}; // the downloader's own
    std::mutex m_Lock;
    int m_Locks = 0;
};

std::string NameOf(IWWWStream* stream)
{
    char name[32];
    std::snprintf(name, sizeof(name), "0x%p", static_cast<void*>(stream));
    return name;
}

class AudioWebStreamTest : public ManualAudioTest
{
protected:
    static constexpr uint32_t kHeader = 44;

    // A float WAV of `frames` mono frames at the output rate; frame i holds Sample(i).
    std::vector<uint8_t> RampWav(size_t frames) const
    {
        std::vector<uint8_t> file(kHeader + frames * sizeof(float));
        audio::MakeWavHeader(file.data(), rate, 1, uint32_t(frames * sizeof(float)));
        for (size_t i = 0; i < frames; ++i)
        {
            const float v = Sample(i);
            std::memcpy(file.data() + kHeader + i * sizeof(float), &v, sizeof v);
        }
        return file;
    }
    static float Sample(size_t i) { return 0.5f * float(i + 1) / 4096.0f; }
    static float Centred(float value) { return value * std::cos(float(M_PI) / 4.0f); }
    static uint32_t FrameBytes(size_t frames) { return uint32_t(kHeader + frames * sizeof(float)); }

    AudioModule module;
};

TEST_F(AudioWebStreamTest, AStreamedClipPlaysAsItDownloadsAndStarvesInSilence)
{
    const size_t frames = 3 * blockLength;
    FedStream stream(RampWav(frames));
    stream.SetDownloaded(FrameBytes(blockLength / 2));

    AudioClip* clip = module.CreateAudioClipFromStream(&stream, "http://example.test/music/Tune.WAV", true, false, 0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(stream.References(), 2);
    ASSERT_NE(clip->GetLegacyData(), nullptr);
    EXPECT_EQ(clip->GetLegacyData()->audioType, 20);
    ASSERT_EQ(clip->GetLoadState(), kSoundLoaded);
    EXPECT_EQ(clip->GetSampleCount(), frames); // asked of the sound: the WAV's header says it
    EXPECT_EQ(clip->GetFrequency(), uint32_t(rate));

    SoundChannel channel = clip->CreateChannel(false);
    ASSERT_TRUE(channel);
    channel->set3DPanLevel(0); // the web clip is made 3D; heard here as a plain mono sound

    // Each block plays what has come in order, then starves in silence and picks up there
    // once more arrives: nothing is skipped, nothing repeated.
    std::vector<float> heard;
    int starved = 0;
    auto listen = [&] {
        const std::vector<float> out = Render(1);
        bool silence = false;
        for (size_t f = 0; f < blockLength; ++f)
        {
            EXPECT_EQ(out[2 * f], out[2 * f + 1]) << f;
            if (out[2 * f] == 0.0f)
                silence = true;
            else
            {
                EXPECT_FALSE(silence) << "frame " << f << " sounds after the block starved";
                heard.push_back(out[2 * f]);
            }
        }
        starved += silence ? 1 : 0;
    };
    for (size_t piece : {size_t(blockLength / 4), size_t(0), size_t(blockLength), size_t(blockLength / 3 + 1)})
    {
        listen();
        stream.Feed(piece * sizeof(float) + 2); // pieces end inside a frame too
    }
    stream.FeedAll();
    for (int block = 0; block < 4 && heard.size() < frames; ++block)
        listen();
    EXPECT_GE(starved, 4);
    ASSERT_EQ(heard.size(), frames);
    for (size_t f = 0; f < frames; ++f)
        ASSERT_NEAR(heard[f], Centred(Sample(f)), 1e-6f) << f;
    Render(1);
    manager->Update();
    EXPECT_FALSE(channel); // it ended with the stream's last frame
    DeleteObjectInternal(clip);
    EXPECT_EQ(stream.References(), 1);
    EXPECT_EQ(stream.Locks(), 0);
}
} // namespace
