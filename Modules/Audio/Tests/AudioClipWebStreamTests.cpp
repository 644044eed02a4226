#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <algorithm>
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
    void SetHeaders(bool complete) { m_Headers = complete; }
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

TEST_F(AudioWebStreamTest, AClipNotStreamedWaitsForTheWholeDownload)
{
    const size_t frames = 1000;
    FedStream stream(RampWav(frames));
    stream.SetDownloaded(FrameBytes(frames) - 1);
    AudioClip* clip = module.CreateAudioClipFromStream(&stream, "http://example.test/a.wav", false, true, 0);
    ASSERT_NE(clip, nullptr); // made, with no sound yet
    EXPECT_EQ(clip->GetLoadState(), kSoundLoadNone);
    EXPECT_EQ(clip->GetSampleCount(), 0u);
    EXPECT_FALSE(clip->CreateChannel(false));

    stream.FeedAll();
    ASSERT_TRUE(clip->Reload());
    EXPECT_EQ(clip->GetLoadState(), kSoundLoaded);
    EXPECT_EQ(clip->GetSampleCount(), frames);
    EXPECT_EQ(clip->GetFrequency(), uint32_t(rate));
    EXPECT_NEAR(clip->GetLength(), float(unsigned(frames * 1000 / rate)) / 1000.0f, 1e-6f); // the sound's whole milliseconds
    SoundChannel channel = clip->CreateChannel(false);
    ASSERT_TRUE(channel);
    channel->set3DPanLevel(0);
    const std::vector<float> out = Render(1);
    ASSERT_GT(blockLength, frames);
    for (size_t f : {size_t(0), size_t(1), frames - 1})
        EXPECT_NEAR(out[2 * f], Centred(Sample(f)), 1e-6f) << f;
    EXPECT_EQ(out[2 * frames], 0.0f);
    DeleteObjectInternal(clip);
    EXPECT_EQ(stream.References(), 1);
}

TEST_F(AudioWebStreamTest, SetUpRefusesWhatCannotPlayAndKeepsNoReference)
{
    FedStream stream(RampWav(100));
    stream.FeedAll();
    const struct
    {
        const char* url;
        bool asStream;
        int32_t type;
        bool made;
        const char* message;
    } kCases[] = {
        {"http://example.test/stream?id=4", true, 0, false, "Unable to determine the audio type from the URL (http://example.test/stream?id=4). Please specify the type."},
        {"http://example.test/song.xm", true, 0, false, "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play."},
        {"http://example.test/song", true, 12, false, "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime"},
        {"http://example.test/song.xm", false, 0, true, nullptr},     // downloaded whole, a tracker is allowed (this kit decodes none)
        {"http://example.test/stream?id=4", true, 20, true, nullptr}, // the type given wins over the URL
    };
    for (const auto& c : kCases)
    {
        ScopedLogCapture log;
        AudioClip* clip = module.CreateAudioClipFromStream(&stream, c.url, c.asStream, false, c.type);
        EXPECT_EQ(clip != nullptr, c.made) << c.url;
        if (c.message)
        {
            EXPECT_EQ(log.Count(c.message), 1) << c.url;
        }
        if (clip)
        {
            EXPECT_EQ(stream.References(), 2) << c.url;
            DeleteObjectInternal(clip);
        }
        EXPECT_EQ(stream.References(), 1) << c.url;
    }
    EXPECT_EQ(module.CreateAudioClipFromStream(nullptr, "http://example.test/a.wav", true, false, 0), nullptr);
    // A stream the kit cannot read as its type: the clip stays, soundless, and the manager
    // keeps the kit's error without logging it.
    FedStream noise(std::vector<uint8_t>(64, 0x5a));
    noise.FeedAll();
    ScopedLogCapture log;
    AudioClip* clip = module.CreateAudioClipFromStream(&noise, "http://example.test/a.ogg", false, false, 0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetLoadState(), kSoundLoadNone);
    EXPECT_NE(manager->GetLastError(), audio::OK);
    DeleteObjectInternal(clip);
}

// The kit's file callbacks over a stream, driven as the kit drives them.
class AudioWebStreamFileTest : public AudioWebStreamTest
{
protected:
    // Each look at the stream's size costs a millisecond of the injected clock; `onSleep` may
    // move the download along meanwhile.
    static inline double s_Now = 0;
    static inline int s_Sleeps = 0;
    static inline std::function<void(int)> s_OnSleep;
    static double Now() { return s_Now; }
    static void Sleep(double seconds)
    {
        s_Now += seconds;
        ++s_Sleeps;
        if (s_OnSleep)
            s_OnSleep(s_Sleeps);
    }
    void SetUp() override
    {
        AudioWebStreamTest::SetUp();
        s_Now = 1000;
        s_Sleeps = 0;
        s_OnSleep = nullptr;
    }
    void TearDown() override
    {
        s_OnSleep = nullptr;
        AudioWebStreamTest::TearDown();
    }
    audio::RESULT Open(FedStream& stream, unsigned* size, void** handle, void** user)
    {
        return AudioClip::StreamOpen(NameOf(&stream).c_str(), 0, size, handle, user);
    }
    ScopedSlotInstall<double()> clock{gWebStreamOpenClock, &Now};
    ScopedSlotInstall<void(double)> sleep{gWebStreamOpenSleep, &Sleep};
};

TEST_F(AudioWebStreamFileTest, OpenFindsTheStreamByItsNameAndWaitsForItsSize)
{
    std::vector<uint8_t> file(200);
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = uint8_t(i);
    FedStream stream(file);
    stream.KnowSize(false);
    s_OnSleep = [&](int sleeps) {
        if (sleeps == 3)
            stream.KnowSize();
    };
    unsigned size = 0;
    void *handle = nullptr, *user = nullptr;
    ASSERT_EQ(Open(stream, &size, &handle, &user), audio::OK);
    EXPECT_EQ(s_Sleeps, 3);
    EXPECT_EQ(size, 200u);
    EXPECT_EQ(handle, static_cast<void*>(&stream));
    EXPECT_EQ(stream.Locks(), 0);

    ScopedLogCapture log;
    void *h2 = nullptr, *u2 = nullptr;
    EXPECT_EQ(AudioClip::StreamOpen("stream-7", 0, &size, &h2, &u2), audio::ERR_INVALID_PARAM);
    EXPECT_EQ(log.Count("Error obtaining IWWWStream from formatted string: stream-7"), 1);
    EXPECT_EQ(AudioClip::StreamClose(nullptr, nullptr), audio::ERR_INVALID_PARAM);
    EXPECT_EQ(AudioClip::StreamClose(handle, user), audio::OK);
}

TEST_F(AudioWebStreamFileTest, OpenGivesUpOnAStreamThatFailsOrNeverTellsItsSize)
{
    FedStream stream(std::vector<uint8_t>(80, 1));
    unsigned size = 0;
    void *handle = nullptr, *user = nullptr;
    stream.Fail();
    EXPECT_EQ(Open(stream, &size, &handle, &user), audio::ERR_FILE_EOF);

    FedStream failsLater(std::vector<uint8_t>(80, 1));
    failsLater.KnowSize(false);
    s_OnSleep = [&](int sleeps) {
        if (sleeps == 10)
            failsLater.Fail();
    };
    EXPECT_EQ(Open(failsLater, &size, &handle, &user), audio::ERR_FILE_EOF);
    EXPECT_EQ(s_Sleeps, 10);

    // More than 5 s of the clock gives up: 5000 looks of 1 ms are not yet more, the next is.
    for (bool headers : {false, true})
    {
        FedStream silent(std::vector<uint8_t>(80, 1));
        silent.KnowSize(false);
        silent.SetHeaders(headers);
        silent.SetDownloaded(10);
        s_Now = 1000;
        s_Sleeps = 0;
        s_OnSleep = nullptr;
        ScopedLogCapture log;
        EXPECT_EQ(Open(silent, &size, &handle, &user), audio::ERR_FILE_TIMEOUT);
        EXPECT_EQ(s_Sleeps, 5001);
        const char* expected = headers ? "Playback of audio clip not yet possible; headers are done, 10/? (12.50%) bytes downloaded but size is still not known"
                                       : "Playback of audio clip not yet possible; headers are not done, 10/? (12.50%) bytes downloaded but size is still not known";
        EXPECT_EQ(log.Count(expected), 1) << headers;
        EXPECT_EQ(silent.Locks(), 0);
    }
}

TEST_F(AudioWebStreamFileTest, ReadsGiveWhatHasArrivedAndSeeksWaitForTheWhole)
{
    std::vector<uint8_t> file(100);
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = uint8_t(i * 3);
    FedStream stream(file);
    stream.SetDownloaded(40);
    unsigned size = 0, got = 99;
    void *handle = nullptr, *user = nullptr;
    ASSERT_EQ(Open(stream, &size, &handle, &user), audio::OK);
    uint8_t buffer[128] = {};

    EXPECT_EQ(AudioClip::StreamRead(handle, buffer, 30, &got, user), audio::OK);
    EXPECT_EQ(got, 30u);
    EXPECT_EQ(AudioClip::StreamRead(handle, buffer + 30, 30, &got, user), audio::OK);
    EXPECT_EQ(got, 10u); // no more than has come
    EXPECT_TRUE(std::equal(buffer, buffer + 40, file.begin()));
    EXPECT_EQ(AudioClip::StreamRead(handle, buffer, 30, &got, user), audio::OK);
    EXPECT_EQ(got, 0u); // exactly at the downloaded end
    EXPECT_EQ(AudioClip::StreamSeek(handle, 10, user), audio::ERR_FILE_COULDNOTSEEK);

    // A download that reports fewer bytes than were read: not ready, or over once it failed.
    stream.SetDownloaded(20);
    EXPECT_EQ(AudioClip::StreamRead(handle, buffer, 30, &got, user), audio::ERR_NOTREADY);
    stream.Fail();
    EXPECT_EQ(AudioClip::StreamRead(handle, buffer, 30, &got, user), audio::ERR_FILE_EOF);

    stream.FeedAll();
    EXPECT_EQ(AudioClip::StreamSeek(handle, 101, user), audio::ERR_FILE_EOF);
    EXPECT_EQ(AudioClip::StreamSeek(handle, 90, user), audio::OK);
    EXPECT_EQ(AudioClip::StreamRead(handle, buffer, 30, &got, user), audio::OK);
    EXPECT_EQ(got, 10u);
    EXPECT_TRUE(std::equal(buffer, buffer + 10, file.begin() + 90));
    EXPECT_EQ(AudioClip::StreamRead(handle, buffer, 30, &got, user), audio::ERR_FILE_EOF); // at the size
    EXPECT_EQ(AudioClip::StreamRead(nullptr, buffer, 30, &got, user), audio::ERR_INVALID_PARAM);
    EXPECT_EQ(AudioClip::StreamSeek(nullptr, 0, user), audio::ERR_INVALID_PARAM);
    EXPECT_EQ(stream.Locks(), 0);
    EXPECT_EQ(AudioClip::StreamClose(handle, user), audio::OK);
}
} // namespace
