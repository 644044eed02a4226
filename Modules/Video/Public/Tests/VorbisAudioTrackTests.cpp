#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include "Modules/Video/Public/Tests/WebmClipFixture.h"
#include "Modules/Video/Public/VP8VideoMedia.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Tests/Fixtures/TemporaryFolder.h"

using namespace webmclip;

namespace
{
// One second of 30 frames per second video with key frames every 10, and a stereo tone.
class VorbisAudioTrackTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        LogCaptureTest::SetUp();
        CreateFileSystem();
        m_Video = EncodeVp8(16, 16, 30, 10);
        m_Tone = EncodeTone(2, 22050, 1.0);
    }
    void TearDown() override
    {
        DestroyFileSystem();
        LogCaptureTest::TearDown();
    }

    WebmDescription Description(const std::string& codecId, const Bytes& codecPrivate)
    {
        ClipOptions options;
        options.width = options.height = 16;
        options.frames = 30;
        WebmDescription description = VideoDescription(m_Video, options);
        WebmTrackDescription audio;
        audio.number = 2;
        audio.type = 2;
        audio.codecId = codecId;
        audio.codecPrivate = codecPrivate;
        audio.language = "ger";
        audio.samplingRate = 22050;
        audio.channels = 2;
        description.tracks.push_back(audio);
        // Each packet at the time its samples start, after the video block of the same time.
        int64_t start = 0;
        for (const VorbisStream::Packet& packet : m_Tone.packets)
        {
            WebmBlockDescription block;
            block.track = 2;
            block.timeMs = start * 1000 / 22050;
            block.frame = packet.data;
            m_AudioTimes.push_back(block.timeMs);
            const auto at = std::upper_bound(description.blocks.begin(), description.blocks.end(), block.timeMs, [](int64_t t, const WebmBlockDescription& b) { return t < b.timeMs; });
            description.blocks.insert(at, block);
            start = std::max<int64_t>(start, packet.granule);
        }
        return description;
    }
    std::string Store(const WebmDescription& description)
    {
        const std::string path = (m_Folder.Path() / "tone.webm").string();
        const Bytes bytes = WriteWebm(description);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    std::string StoreVorbisClip() { return Store(Description("A_VORBIS", LaceVorbisHeaders(m_Tone.identification, m_Tone.comment, m_Tone.setup))); }

    static std::vector<float> Take(VP8VideoMedia& media, size_t count = 0)
    {
        dynamic_array<float> buffer(kMemVideo);
        buffer.resize_initialized(count);
        EXPECT_TRUE(media.GetAudioSamples(0, buffer));
        return std::vector<float>(buffer.begin(), buffer.end());
    }

    TemporaryFolder m_Folder{"vorbis-track"};
    std::vector<EncodedFrame> m_Video;
    VorbisStream m_Tone;
    std::vector<int64_t> m_AudioTimes;
};
} // namespace

TEST_F(VorbisAudioTrackTest, SamplesEqualLibvorbissDecodeOfTheSamePackets)
{
    VP8VideoMedia media;
    ASSERT_TRUE(media.Open(StoreVorbisClip().c_str(), 'r', nullptr));
    const MediaAttributes& attributes = media.GetAttributes();
    ASSERT_EQ(attributes.GetAudioTrackCount(), 1);
    EXPECT_EQ(attributes.GetChannelCount(0), 2);
    EXPECT_EQ(attributes.GetSampleRate(0), 22050u);
    EXPECT_STREQ(attributes.GetLanguage(0).c_str(), "ger");

    std::vector<float> decoded;
    Image image(16, 16, kTexFormatRGBA32);
    while (media.DecodeNextFrameToImage(image, nullptr))
    {
        const std::vector<float> taken = Take(media);
        decoded.insert(decoded.end(), taken.begin(), taken.end());
    }
    const std::vector<float> reference = DecodeVorbisReference(m_Tone, 0, m_Tone.packets.size());
    ASSERT_GT(reference.size(), 20000u);
    EXPECT_EQ(decoded, reference);
}

TEST_F(VorbisAudioTrackTest, ABufferWithASizeTakesThatManyAndTheRestStays)
{
    VP8VideoMedia media;
    ASSERT_TRUE(media.Open(StoreVorbisClip().c_str(), 'r', nullptr));
    Image image(16, 16, kTexFormatRGBA32);
    for (int f = 0; f < 8; ++f)
        ASSERT_TRUE(media.DecodeNextFrameToImage(image, nullptr));
    const std::vector<float> reference = DecodeVorbisReference(m_Tone, 0, m_Tone.packets.size());
    const std::vector<float> first = Take(media, 100);
    ASSERT_EQ(first.size(), 100u);
    const std::vector<float> rest = Take(media);
    ASSERT_GT(rest.size(), 100u);
    EXPECT_EQ(first, std::vector<float>(reference.begin(), reference.begin() + 100));
    EXPECT_EQ(rest, std::vector<float>(reference.begin() + 100, reference.begin() + 100 + long(rest.size())));
    EXPECT_TRUE(Take(media).empty());
    dynamic_array<float> buffer(kMemVideo);
    EXPECT_FALSE(media.GetAudioSamples(1, buffer));
}

TEST_F(VorbisAudioTrackTest, AfterASeekOnlySamplesFromAfterItAreHandedOut)
{
    VP8VideoMedia media;
    ASSERT_TRUE(media.Open(StoreVorbisClip().c_str(), 'r', nullptr));
    Image image(16, 16, kTexFormatRGBA32);
    for (int f = 0; f < 5; ++f)
        ASSERT_TRUE(media.DecodeNextFrameToImage(image, nullptr));
    ASSERT_TRUE(media.SeekToFrame(20));
    EXPECT_TRUE(Take(media).empty());
    for (int f = 0; f < 3; ++f)
        ASSERT_TRUE(media.DecodeNextFrameToImage(image, nullptr));
    const std::vector<float> after = Take(media);
    ASSERT_FALSE(after.empty());
    // The key frame of frame 20 is at 667 ms: decoding restarts with the first packet from there.
    const size_t first = size_t(std::lower_bound(m_AudioTimes.begin(), m_AudioTimes.end(), 667) - m_AudioTimes.begin());
    const std::vector<float> reference = DecodeVorbisReference(m_Tone, first, m_Tone.packets.size());
    ASSERT_GE(reference.size(), after.size());
    EXPECT_EQ(after, std::vector<float>(reference.begin(), reference.begin() + long(after.size())));
}

TEST_F(VorbisAudioTrackTest, ALoopHandsOutTheWholeClipBeforeItsStartAgain)
{
    VP8VideoMedia media;
    ASSERT_TRUE(media.Open(StoreVorbisClip().c_str(), 'r', nullptr));
    Image image(16, 16, kTexFormatRGBA32);
    // Decoded to the end while the listener took only the start: the rest waits.
    for (int f = 0; f < 10; ++f)
        ASSERT_TRUE(media.DecodeNextFrameToImage(image, nullptr));
    std::vector<float> played = Take(media, 100);
    while (media.DecodeNextFrameToImage(image, nullptr))
    {
    }
    ASSERT_TRUE(media.Rewind());
    for (int f = 0; f < 5; ++f)
        ASSERT_TRUE(media.DecodeNextFrameToImage(image, nullptr));
    const std::vector<float> after = Take(media);
    played.insert(played.end(), after.begin(), after.end());
    std::vector<float> expected = DecodeVorbisReference(m_Tone, 0, m_Tone.packets.size());
    const size_t once = expected.size();
    expected.insert(expected.end(), expected.begin(), expected.end());
    ASSERT_GT(played.size(), once);
    EXPECT_EQ(played, std::vector<float>(expected.begin(), expected.begin() + long(played.size())));
}

TEST_F(VorbisAudioTrackTest, TracksThatCannotBeDecodedAreRefusedAndTheVideoStillPlays)
{
    const std::string path = Store(Description("A_OPUS", {1, 2, 3}));
    VP8VideoMedia media;
    ASSERT_TRUE(media.Open(path.c_str(), 'r', nullptr));
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"Error: Unsupported codec 'OPUS' found in audio track 0 of " + path});
    EXPECT_EQ(media.GetAttributes().GetAudioTrackCount(), 1);
    EXPECT_EQ(media.GetAttributes().GetChannelCount(0), 0);
    Image image(16, 16, kTexFormatRGBA32);
    EXPECT_TRUE(media.DecodeNextFrameToImage(image, nullptr));
    dynamic_array<float> buffer(kMemVideo);
    EXPECT_FALSE(media.GetAudioSamples(0, buffer));

    // Private data that is not three laced packets: refused without a word.
    writes.clear();
    Bytes notLaced = LaceVorbisHeaders(m_Tone.identification, m_Tone.comment, m_Tone.setup);
    notLaced[0] = 3;
    const struct
    {
        const char* name;
        Bytes data;
    } damaged[] = {
        {"first byte not 2", notLaced},
        {"laced sizes beyond the data", Bytes(notLaced.begin() + 0, notLaced.begin() + 40)},
    };
    for (const auto& c : damaged)
    {
        SCOPED_TRACE(c.name);
        Bytes data = c.data;
        data[0] = c.name[0] == 'f' ? 3 : 2;
        VP8VideoMedia refused;
        ASSERT_TRUE(refused.Open(Store(Description("A_VORBIS", data)).c_str(), 'r', nullptr));
        EXPECT_EQ(refused.GetAttributes().GetChannelCount(0), 0);
    }
    EXPECT_TRUE(ErrorTexts().empty());
}
