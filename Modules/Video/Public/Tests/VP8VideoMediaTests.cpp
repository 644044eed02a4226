#include <gtest/gtest.h>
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
class VP8VideoMediaTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        LogCaptureTest::SetUp();
        CreateFileSystem();
    }
    void TearDown() override
    {
        DestroyFileSystem();
        LogCaptureTest::TearDown();
    }

    std::string Store(const Bytes& bytes, const char* name = "clip.webm")
    {
        const std::string path = (m_Folder.Path() / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    std::string StoreVideo(const std::vector<EncodedFrame>& frames, const ClipOptions& options) { return Store(WriteWebm(VideoDescription(frames, options))); }

    // Decodes the next frame into a fresh image and checks it against the reference.
    static void ExpectFrame(VP8VideoMedia& media, const ReferenceFrames& reference, int64_t frame, int width, int height)
    {
        SCOPED_TRACE(frame);
        Image image(width, height, kTexFormatRGBA32);
        VideoFrameInfo info;
        ASSERT_TRUE(media.DecodeNextFrameToImage(image, &info));
        EXPECT_EQ(info.frame, frame);
        const Bytes& expected = reference.rgba[size_t(frame)];
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(0, std::memcmp(image.GetRowPtr(y), &expected[size_t(y * width * 4)], size_t(width * 4))) << "row " << y;
    }

    TemporaryFolder m_Folder{"vp8-media"};
};
} // namespace

TEST_F(VP8VideoMediaTest, FramesEqualLibvpxsDecodeConvertedByHand)
{
    ClipOptions options;
    options.width = 34;
    options.height = 22;
    const std::vector<EncodedFrame> frames = EncodeVp8(options.width, options.height, options.frames, options.keyInterval);
    const ReferenceFrames reference = DecodeReference(frames);
    VP8VideoMedia media;
    ASSERT_TRUE(media.Open(StoreVideo(frames, options).c_str(), 'r', nullptr));
    EXPECT_FLOAT_EQ(media.GetAttributes().GetFrameRate(), 30.0f);
    EXPECT_EQ(media.GetFrameCount(), 12u);
    int32_t width, height;
    media.GetAttributes().GetSize(width, height);
    EXPECT_EQ(width, 34);
    EXPECT_EQ(height, 22);
    EXPECT_EQ(media.GetAttributes().GetAlphaLayout(), kVideoAlphaNone);
    EXPECT_EQ(media.GetPixelFormat(), 0);
    // The display size is the frame size: (34 x 22) : (22 x 34), reduced.
    int32_t numerator = 0, denominator = 0;
    media.GetAttributes().GetPixelAspectRatio(numerator, denominator);
    EXPECT_EQ(numerator, 1);
    EXPECT_EQ(denominator, 1);
    for (int64_t f = 0; f < 12; ++f)
        ExpectFrame(media, reference, f, 34, 22);
    Image image(34, 22, kTexFormatRGBA32);
    EXPECT_FALSE(media.DecodeNextFrameToImage(image, nullptr));
    EXPECT_TRUE(ErrorTexts().empty());
}

TEST_F(VP8VideoMediaTest, PlanesEqualLibvpxsFlippedPlanes)
{
    // Streamed writes go sixteen bytes at a time from the first aligned byte of a row: widths
    // with and without whole blocks, and rows that start off alignment.
    struct Case
    {
        int width, height;
        bool streamed;
    };
    for (const Case& c : {Case{18, 10, false}, Case{18, 10, true}, Case{50, 12, true}, Case{6, 4, true}})
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.streamed ? " streamed" : ""));
        ClipOptions options;
        options.width = c.width;
        options.height = c.height;
        options.frames = 3;
        const std::vector<EncodedFrame> frames = EncodeVp8(options.width, options.height, options.frames, options.keyInterval);
        const ReferenceFrames reference = DecodeReference(frames);
        VP8VideoMedia media;
        media.SetStreamingPlaneWrites(c.streamed);
        ASSERT_TRUE(media.Open(StoreVideo(frames, options).c_str(), 'r', nullptr));
        const int cw = c.width / 2, ch = c.height / 2;
        for (size_t f = 0; f < 3; ++f)
        {
            Image y(c.width, c.height, kTexFormatAlpha8), u(cw, ch, kTexFormatAlpha8), v(cw, ch, kTexFormatAlpha8);
            VideoFrameInfo info;
            ASSERT_TRUE(media.DecodeNextFrameToPlanes(&y, &u, &v, &info));
            EXPECT_EQ(info.frame, int64_t(f));
            EXPECT_EQ(Bytes(y.GetImageData(), y.GetImageData() + c.width * c.height), reference.y[f]);
            EXPECT_EQ(Bytes(u.GetImageData(), u.GetImageData() + cw * ch), reference.u[f]);
            EXPECT_EQ(Bytes(v.GetImageData(), v.GetImageData() + cw * ch), reference.v[f]);
        }
    }
}

TEST_F(VP8VideoMediaTest, SeeksByCuesLandOnTheFrameAsked)
{
    ClipOptions options;
    options.frames = 60;
    const std::vector<EncodedFrame> frames = EncodeVp8(options.width, options.height, options.frames, options.keyInterval);
    const ReferenceFrames reference = DecodeReference(frames);
    VP8VideoMedia media;
    ASSERT_TRUE(media.Open(StoreVideo(frames, options).c_str(), 'r', nullptr));
    ASSERT_EQ(media.GetFrameCount(), 60u);
    ASSERT_TRUE(media.SeekToFrame(37));
    ExpectFrame(media, reference, 37, 32, 24);
    ASSERT_TRUE(media.SeekToFrame(5));
    ExpectFrame(media, reference, 5, 32, 24);
    ASSERT_TRUE(media.SeekToFrame(50));
    ExpectFrame(media, reference, 50, 32, 24);
    EXPECT_FALSE(media.SeekToFrame(60));
    EXPECT_FALSE(media.SeekToTime(-1, 0));
    ASSERT_TRUE(media.SkipFrames(3));
    // Past frames 51 to 53: the time is the next frame's, 54 / 30 s (block times in whole ms).
    EXPECT_NEAR(media.GetCurrentTime(), 54 / 30.0, 1e-3);
    ExpectFrame(media, reference, 54, 32, 24);
}

TEST_F(VP8VideoMediaTest, AClipWithoutCuesRewindsButCannotSeek)
{
    ClipOptions options;
    options.cues = false;
    const std::vector<EncodedFrame> frames = EncodeVp8(options.width, options.height, options.frames, options.keyInterval);
    const ReferenceFrames reference = DecodeReference(frames);
    VP8VideoMedia media;
    ASSERT_TRUE(media.Open(StoreVideo(frames, options).c_str(), 'r', nullptr));
    ExpectFrame(media, reference, 0, 32, 24);
    ExpectFrame(media, reference, 1, 32, 24);
    EXPECT_FALSE(media.SeekToFrame(8));
    ASSERT_TRUE(media.Rewind());
    EXPECT_EQ(media.GetCurrentTime(), 0);
    ExpectFrame(media, reference, 0, 32, 24);
}

TEST_F(VP8VideoMediaTest, TheFrameRateComesFromTheHeaderTheDefaultDurationOrTheFirstFrames)
{
    const std::vector<EncodedFrame> frames = EncodeVp8(16, 16, 30, 10);
    const struct
    {
        const char* name;
        double frameRate;
        uint64_t defaultDurationNs;
        double frameMs;
        int frames;
        double expected;
    } cases[] = {
        {"in the header", 24, 0, 40, 30, 24},
        {"from the default duration", 0, 40000000, 40, 30, 25},
        {"estimated from the block times", 0, 0, 40, 30, 25},
        {"estimated at 50 frames per second", 0, 0, 20, 30, 50},
        {"one frame tells no rate", 0, 0, 40, 1, VP8VideoMedia::kFallbackFrameRate},
        {"beyond 120 is estimated", 500, 0, 40, 30, 25},
        {"a rate near zero is estimated", 1e-300, 0, 40, 30, 25},
        {"a default duration of centuries is estimated", 0, UINT64_MAX, 40, 30, 25},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClipOptions options;
        options.width = options.height = 16;
        options.frames = c.frames;
        options.frameRate = c.frameRate;
        options.defaultDurationNs = c.defaultDurationNs;
        options.frameMs = c.frameMs;
        VP8VideoMedia media;
        ASSERT_TRUE(media.Open(StoreVideo(std::vector<EncodedFrame>(frames.begin(), frames.begin() + c.frames), options).c_str(), 'r', nullptr));
        EXPECT_NEAR(media.GetAttributes().GetFrameRate(), c.expected, 1e-4);
        // The estimate rewinds: the first decode is frame 0.
        Image image(16, 16, kTexFormatRGBA32);
        VideoFrameInfo info;
        ASSERT_TRUE(media.DecodeNextFrameToImage(image, &info));
        EXPECT_EQ(info.frame, 0);
    }
}

TEST_F(VP8VideoMediaTest, ReadingPastTheLastFrameCorrectsTheFrameCount)
{
    ClipOptions options;
    options.frames = 5;
    options.durationMs = 1000; // the header claims 30 frames
    const std::vector<EncodedFrame> frames = EncodeVp8(options.width, options.height, options.frames, options.keyInterval);
    VP8VideoMedia media;
    ASSERT_TRUE(media.Open(StoreVideo(frames, options).c_str(), 'r', nullptr));
    EXPECT_EQ(media.GetFrameCount(), 30u);
    Image image(32, 24, kTexFormatRGBA32);
    for (int f = 0; f < 5; ++f)
        ASSERT_TRUE(media.DecodeNextFrameToImage(image, nullptr));
    VideoFrameInfo info;
    EXPECT_FALSE(media.DecodeNextFrameToImage(image, &info));
    EXPECT_EQ(media.GetFrameCount(), 5u);
    EXPECT_EQ(media.GetAttributes().GetFrameCount(), 5u);
    EXPECT_EQ(info.frame, 4);
}

TEST_F(VP8VideoMediaTest, SplitAlphaWithoutAnAlphaStreamTakesAlphaFromTheRightHalf)
{
    ClipOptions options;
    options.width = 40;
    options.height = 8;
    options.frames = 2;
    const std::vector<EncodedFrame> frames = EncodeVp8(options.width, options.height, options.frames, options.keyInterval);
    const ReferenceFrames reference = DecodeReference(frames, nullptr, 20, true);
    SimpleMediaAttributes hints;
    hints.SetAlphaLayout(kVideoAlphaSplit);
    VP8VideoMedia media;
    ASSERT_TRUE(media.Open(StoreVideo(frames, options).c_str(), 'r', &hints));
    int32_t width, height;
    media.GetAttributes().GetSize(width, height);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(media.GetOutputWidth(), 20);
    EXPECT_EQ(media.GetAttributes().GetAlphaLayout(), kVideoAlphaSplit);
    ExpectFrame(media, reference, 0, 20, 8);
    ExpectFrame(media, reference, 1, 20, 8);
}

TEST_F(VP8VideoMediaTest, AnAlphaStreamInBlockAdditionsGivesEachPixelItsAlpha)
{
    const int width = 24, height = 16, count = 4;
    const std::vector<EncodedFrame> colour = EncodeVp8(width, height, count, 10);
    const std::vector<EncodedFrame> alpha = EncodeVp8(width, height, count, 10, [](int f, int plane, int x, int y) { return uint8_t(plane ? 128 : (x * 10 + y * 4 + f * 20) % 256); });
    const ReferenceFrames reference = DecodeReference(colour, &alpha);
    ClipOptions options;
    options.width = width;
    options.height = height;
    options.frames = count;
    WebmDescription description = VideoDescription(colour, options);
    description.tracks[0].alphaMode = 1;
    for (int i = 0; i < count; ++i)
    {
        description.blocks[size_t(i)].hasAlpha = true;
        description.blocks[size_t(i)].alpha = alpha[size_t(i)].data;
    }
    VP8VideoMedia media;
    ASSERT_TRUE(media.Open(Store(WriteWebm(description)).c_str(), 'r', nullptr));
    EXPECT_EQ(media.GetPixelFormat(), 1);
    EXPECT_EQ(media.GetAttributes().GetAlphaLayout(), kVideoAlphaOwnPlane);
    for (int f = 0; f < count; ++f)
        ExpectFrame(media, reference, f, width, height);
}

TEST_F(VP8VideoMediaTest, FilesThatCannotBePlayedFailWithTheirMessages)
{
    const std::vector<EncodedFrame> frames = EncodeVp8(16, 16, 2, 10);
    ClipOptions options;
    options.width = options.height = 16;
    options.frames = 2;
    const Bytes good = WriteWebm(VideoDescription(frames, options));
    ClipOptions vp9 = options;
    vp9.codecId = "V_VP9";
    WebmDescription audioOnly = VideoDescription(frames, options);
    audioOnly.tracks[0].type = 2;
    audioOnly.tracks[0].codecId = "A_VORBIS";
    audioOnly.tracks[0].samplingRate = 44100;
    audioOnly.tracks[0].channels = 1;

    // The segment's first cluster claims fewer bytes than its first block holds.
    Bytes blockPastCluster = good;
    const uint8_t clusterId[] = {0x1F, 0x43, 0xB6, 0x75};
    const auto cluster = std::search(blockPastCluster.begin(), blockPastCluster.end(), clusterId, clusterId + 4);
    ASSERT_NE(cluster, blockPastCluster.end());
    ASSERT_EQ(cluster[4] & 0xC0, 0x40); // a two-byte size
    cluster[4] = 0x40;
    cluster[5] = 0x08;

    ClipOptions endless = options;
    endless.durationMs = 1e13; // 1e19 ns, past a signed 64-bit count

    const Bytes header = ebml::Element(0x1A45DFA3, ebml::String(0x4282, "webm"));
    const struct
    {
        const char* name;
        Bytes file;
        const char* message;
    } cases[] = {
        {"vp9", WriteWebm(VideoDescription(frames, vp9)), "Error: Unsupported video codec 'VP9' found in %s"},
        {"no video", WriteWebm(audioOnly), "Error: No video tracks were found in %s"},
        {"truncated EBML", Bytes(good.begin(), good.begin() + 10), "Error: Unable to read movie header for %s\n\nmkvparser::EBMLHeader::Parse() failed"},
        {"no segment", header, "Error: Unable to read movie header for %s\n\nmkvparser::Segment::CreateInstance() failed"},
        {"block past its cluster", blockPastCluster, "Error: Unable to read movie header for %s\n\nmkvparser::Segment::Load() failed"},
        {"duration past the range", WriteWebm(VideoDescription(frames, endless)), "Error: Unable to read movie header for %s\n\nmkvparser::Segment::Load() failed"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        writes.clear();
        const std::string path = Store(c.file, "bad.webm");
        VP8VideoMedia media;
        EXPECT_FALSE(media.Open(path.c_str(), 'r', nullptr));
        char expected[512];
        std::snprintf(expected, sizeof(expected), c.message, path.c_str());
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{expected});
        EXPECT_EQ(media.GetFrameCount(), uint64_t(-1));
    }
    VP8VideoMedia media;
    EXPECT_FALSE(media.Open(Store(good).c_str(), 'w', nullptr));
}
