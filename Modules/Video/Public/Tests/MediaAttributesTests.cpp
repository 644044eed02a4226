#include <gtest/gtest.h>
#include "Modules/Video/Public/MediaAttributes.h"
#include "Modules/Video/Public/VideoMedia.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// A media that only answers its attributes, for the base class's arithmetic.
class AttributesOnlyMedia : public VideoClipMedia
{
public:
    SimpleMediaAttributes attributes;
    const MediaAttributes& GetAttributes() const override { return attributes; }
    void SetAudioTrackEnabled(uint16_t, bool) override {}
    bool GetAudioSamples(uint16_t, dynamic_array<float>&) override { return false; }
    bool SeekToTime(double, double) override { return false; }
    uint64_t GetFrameCount() const override { return attributes.GetFrameCount(); }
    void GetFrameRange(int64_t& first, int64_t& count) const override { first = 0, count = int64_t(attributes.GetFrameCount()); }
    const core::string& GetPath() const override { return path; }
    bool Close() override { return true; }
    bool DecodeNextFrameToImage(ImageReference&, VideoFrameInfo*) override { return false; }
    core::string path;
};
} // namespace

TEST(MediaAttributes, CopyGrowsTheAudioTracksAndTakesEveryField)
{
    SimpleMediaAttributes source;
    source.SetSize(640, 360);
    source.SetVisibleRect({2, 4, 600, 300});
    source.SetPixelAspectRatio(4, 3);
    source.SetFrameRate(29.97f);
    source.SetFrameCount(90);
    source.SetAlphaLayout(kVideoAlphaSplit);
    source.SetSplitAlphaHint(0);
    source.SetA(5), source.SetB(6), source.SetC(7), source.SetD(8);
    source.SetAudioTrackCount(3);
    for (uint16_t t = 0; t < 3; ++t)
    {
        source.SetChannelCount(t, uint16_t(t + 1));
        source.SetSampleRate(t, 44100 + t);
        source.SetLanguage(t, core::string(t == 2 ? "fra" : "eng"));
    }

    VP8MediaAttributes target;
    target.SetAudioTrackCount(1);
    target.CopyFrom(source);
    ASSERT_EQ(target.GetAudioTrackCount(), 3);
    EXPECT_EQ(target.GetChannelCount(2), 3);
    EXPECT_EQ(target.GetSampleRate(1), 44101u);
    EXPECT_STREQ(target.GetLanguage(2).c_str(), "fra");
    const VideoRect visible = target.GetVisibleRect();
    EXPECT_EQ(visible.x, 2);
    EXPECT_EQ(visible.height, 300);
    int32_t numerator, denominator;
    target.GetPixelAspectRatio(numerator, denominator);
    EXPECT_EQ(numerator * 10 + denominator, 43);
    EXPECT_FLOAT_EQ(target.GetFrameRate(), 29.97f);
    EXPECT_EQ(target.GetAlphaLayout(), kVideoAlphaSplit);
    EXPECT_EQ(target.GetSplitAlphaHint(), 0);
    EXPECT_EQ(target.GetD(), 8);
    EXPECT_EQ(target.GetFrameKind(), 4);

    MediaAttributes* clone = target.Clone(kMemVideo);
    EXPECT_EQ(clone->GetFrameKind(), 4);
    EXPECT_EQ(clone->GetAudioTrackCount(), 3);
    VX_DELETE(clone, kMemVideo);

    // Out of range: ignored and answered with nothing.
    target.SetChannelCount(9, 2);
    EXPECT_EQ(target.GetChannelCount(9), 0);
    EXPECT_TRUE(target.GetLanguage(9).empty());
}

TEST(MediaAttributes, NewAttributesStartWithTheirDefaults)
{
    SimpleMediaAttributes a;
    EXPECT_EQ(a.GetVisibleRect().width, -1);
    EXPECT_EQ(a.GetSplitAlphaHint(), 1);
    EXPECT_EQ(a.GetC(), 1);
    EXPECT_EQ(a.GetD(), 2);
    EXPECT_EQ(a.GetFrameKind(), 6);
    a.SetSize(8, 6);
    EXPECT_EQ(a.GetVisibleRect().width, 8);
    EXPECT_EQ(a.GetVisibleRect().x, 0);
}

TEST(VideoClipMedia, FramesAndTimesComeFromTheFrameRate)
{
    AttributesOnlyMedia media;
    EXPECT_EQ(media.GetDuration(), 0);
    media.attributes.SetFrameRate(29.97f);
    media.attributes.SetFrameCount(300);
    EXPECT_EQ(media.TimeToFrame(1.0), 30);
    EXPECT_NEAR(media.FrameToTime(30), 1.001, 1e-5);
    EXPECT_NEAR(media.GetDuration(), 300 / 29.97, 1e-4);
    EXPECT_FALSE(media.IsCancelled());
    media.Cancel();
    EXPECT_TRUE(media.IsCancelled());
}

TEST(VideoClipMedia, RunningAveragesStartAtTheFirstSampleThenSmooth)
{
    AttributesOnlyMedia media;
    VideoRunningAverage& average = media.GetDecodeTimeAverage();
    average.AddSample(0.04f);
    EXPECT_FLOAT_EQ(average.GetValue(), 0.04f);
    average.AddSample(0.02f);
    EXPECT_NEAR(average.GetValue(), 0.9 * 0.02 + 0.1 * 0.04, 1e-7);
    average.SetSmoothing(3);
    EXPECT_EQ(average.GetSmoothing(), 1);
}

using VideoMediaCreators = LogCaptureTest;

TEST_F(VideoMediaCreators, OnlyTheVP8KindMakesAMedia)
{
    EXPECT_EQ(CreateMediaForFormat(0), nullptr);
    VideoMedia* media = CreateMediaForFormat(kVideoMediaFormatVP8);
    ASSERT_NE(media, nullptr);
    EXPECT_TRUE(media->HasSeparateChromaPlanes());
    EXPECT_EQ(media->GetFrameBufferCount(), 16);
    EXPECT_EQ(media->GetPixelFormat(), 0);
    DestroyMedia(media);

    size_t count = 0;
    const VideoMediaCreator* creators = GetVideoMediaCreators(count);
    ASSERT_EQ(count, 3u);
    for (size_t i = 0; i < count; ++i)
    {
        // Nothing here opens a missing file or writes one.
        EXPECT_EQ(creators[i].openForReading("/no/such/file.webm", nullptr), nullptr);
        EXPECT_EQ(creators[i].openForWriting("/tmp/out.webm"), nullptr);
    }
    EXPECT_EQ(ErrorTexts().size(), 1u); // the VP8 kind's failed open
}
