#include <gtest/gtest.h>
#include <any>
#include <cmath>
#include "Host/Media/Tests/MediaTestSupport.h"

using namespace host::media;
using media_test::Bytes;
using media_test::MemoryDelegate;
using media_test::RawMovie;
using media_test::TempFile;

namespace
{
class StatusRecorder : public KeyValueObserver
{
public:
    void observeValueForKeyPath(const std::string& keyPath, const void*, const KeyValueChange& change, void* context) override
    {
        seen.push_back({keyPath, change.newValue, change.newObject, context});
    }
    struct Seen
    {
        std::string key;
        int64_t value;
        const void* object;
        void* context;
    };
    std::vector<Seen> seen;
};

// Counts one notification name per object.
struct NotificationCount
{
    NotificationCount(const char* name, const void* object)
    {
        id = host::app::GetDefaultNotificationCenter().AddObserver(name, [this, object](const host::app::Notification& n) {
            if (n.object != object)
                return;
            ++count;
            if (n.userInfo != nullptr)
            {
                auto it = n.userInfo->find(AVPlayerItemFailedToPlayToEndTimeErrorKey);
                if (it != n.userInfo->end())
                    error = std::any_cast<NSErrorRef>(it->second);
            }
        });
    }
    ~NotificationCount() { host::app::GetDefaultNotificationCenter().RemoveObserver(id); }
    uint64_t id;
    int count = 0;
    NSErrorRef error;
};

class PlaybackTest : public media_test::MediaTest
{
protected:
    AVURLAssetRef FileAsset(const RawMovie& movie)
    {
        m_Files.push_back(std::make_unique<TempFile>(movie.Lay()));
        return AVURLAsset::URLAssetWithURL(NSURL::FileURLWithPath(m_Files.back()->Path()));
    }
    AVURLAssetRef ServedAsset(MemoryDelegate& delegate)
    {
        auto asset = AVURLAsset::URLAssetWithURL(NSURL::URLWithString("vexalvideo:///clips/movie"));
        asset->resourceLoader()->setDelegate(&delegate, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0));
        return asset;
    }
    std::vector<std::unique_ptr<TempFile>> m_Files;
};

TEST_F(PlaybackTest, KeysLoadThenTheItemTurnsReadyOnTheMainThread)
{
    RawMovie movie;
    auto asset = FileAsset(movie);
    EXPECT_EQ(asset->statusOfValueForKey("tracks", nullptr), AVKeyValueStatusUnknown);
    std::atomic<bool> completed{false};
    asset->loadValuesAsynchronouslyForKeys({"tracks", "playable", "duration"}, [&] { completed = true; });
    WaitUntilMediaIdle();
    ASSERT_TRUE(completed);
    for (const char* key : {"tracks", "playable", "duration"})
        EXPECT_EQ(asset->statusOfValueForKey(key, nullptr), AVKeyValueStatusLoaded) << key;
    EXPECT_TRUE(asset->isPlayable());
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(asset->duration()), 2.0);
    ASSERT_EQ(asset->tracksWithMediaType(kCMMediaType_Video).size(), 1u);
    EXPECT_EQ(asset->tracksWithMediaType(kCMMediaType_Video)[0]->naturalSize().width, 2);

    auto item = AVPlayerItem::playerItemWithAsset(asset);
    StatusRecorder recorder;
    int context = 0;
    item->addObserver(&recorder, "status", NSKeyValueObservingOptionNew | NSKeyValueObservingOptionInitial, &context);
    WaitUntilMediaIdle();
    EXPECT_EQ(item->status(), AVPlayerItemStatusUnknown) << "ready only once the main thread turns";
    EXPECT_TRUE(item->tracks().empty());
    Settle();
    ASSERT_EQ(recorder.seen.size(), 2u);
    EXPECT_EQ(recorder.seen[0].value, AVPlayerItemStatusUnknown);
    EXPECT_EQ(recorder.seen[1].value, AVPlayerItemStatusReadyToPlay);
    EXPECT_EQ(recorder.seen[1].context, &context);
    EXPECT_EQ(item->tracks().size(), 1u);
    item->removeObserver(&recorder, "status", &context);
}

TEST_F(PlaybackTest, ContentOfNoKnownFormFailsItsKeysAndItsItem)
{
    m_Files.push_back(std::make_unique<TempFile>(Bytes(100, 0x55)));
    auto asset = AVURLAsset::URLAssetWithURL(NSURL::FileURLWithPath(m_Files.back()->Path()));
    auto item = AVPlayerItem::playerItemWithAsset(asset);
    Settle();
    NSErrorRef error;
    EXPECT_EQ(asset->statusOfValueForKey("tracks", &error), AVKeyValueStatusFailed);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(item->status(), AVPlayerItemStatusFailed);
    ASSERT_NE(item->error(), nullptr);
    EXPECT_EQ(item->error()->code, AVErrorFileFormatNotRecognized);

    auto missing = AVPlayerItem::playerItemWithAsset(AVURLAsset::URLAssetWithURL(NSURL::FileURLWithPath("/nonexistent/clip.webm")));
    Settle();
    EXPECT_EQ(missing->status(), AVPlayerItemStatusFailed);
}

TEST_F(PlaybackTest, VideoOutputGivesFrameKInsideFrameKAndNothingWhenNoNewFrameIsDue)
{
    RawMovie movie; // 10 frames a second
    auto item = ReadyItem(FileAsset(movie));
    EXPECT_EQ(AVPlayerItemVideoOutput::WithPixelBufferAttributes({FourCC("420v")}), nullptr);
    auto output = AVPlayerItemVideoOutput::WithPixelBufferAttributes({});
    EXPECT_EQ(output->copyPixelBufferForItemTime(CMTimeMake(0, 10), nullptr), nullptr) << "on no item";
    item->addOutput(output);
    struct Case
    {
        CMTime time;
        int frame; // -1: no new frame
    };
    const Case cases[] = {
        {CMTimeMake(0, 10), 0},
        {CMTimeMake(99, 1000), -1},
        {CMTimeMake(1, 10), 1},
        {CMTimeMake(199, 1000), -1},
        {CMTimeMake(75, 100), 7},
        {CMTimeMake(3, 10), 3},
        {CMTimeMake(50, 1), 19},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(output->hasNewPixelBufferForItemTime(c.time), c.frame >= 0) << CMTimeGetSeconds(c.time);
        CMTime display = kCMTimeInvalid;
        CVPixelBuffer* buffer = output->copyPixelBufferForItemTime(c.time, &display);
        if (c.frame < 0)
        {
            EXPECT_EQ(buffer, nullptr) << CMTimeGetSeconds(c.time);
            continue;
        }
        ASSERT_NE(buffer, nullptr) << CMTimeGetSeconds(c.time);
        EXPECT_EQ(buffer->GetRetainCount(), 1);
        EXPECT_EQ(buffer->GetPixelFormatType(), kCVPixelFormatType_32BGRA);
        const Bytes expected = movie.Frame(uint32_t(c.frame));
        EXPECT_EQ(Bytes(buffer->GetBaseAddress(), buffer->GetBaseAddress() + expected.size()), expected) << c.frame;
        EXPECT_DOUBLE_EQ(CMTimeGetSeconds(display), c.frame / 10.0);
        CVPixelBufferRelease(buffer);
    }
}

TEST_F(PlaybackTest, PlayerTimeFollowsTheClockAtItsRate)
{
    RawMovie movie;
    auto item = ReadyItem(FileAsset(movie));
    auto player = AVPlayer::playerWithPlayerItem(item);
    Advance(0.5);
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(player->currentTime()), 0.0) << "paused";
    player->play();
    Advance(0.5);
    EXPECT_NEAR(CMTimeGetSeconds(player->currentTime()), 0.5, 1e-9);
    player->setRate(2.0f);
    Advance(0.25);
    EXPECT_NEAR(CMTimeGetSeconds(player->currentTime()), 1.0, 1e-9);
    player->pause();
    Advance(1.0);
    EXPECT_NEAR(CMTimeGetSeconds(player->currentTime()), 1.0, 1e-9);
}

TEST_F(PlaybackTest, CompositionScaledToAQuarterRunsFourTimesFaster)
{
    RawMovie movie; // 2 s
    auto asset = FileAsset(movie);
    asset->loadValuesAsynchronouslyForKeys({"tracks", "playable", "duration"}, nullptr);
    WaitUntilMediaIdle();
    auto composition = AVMutableComposition::composition();
    NSErrorRef error;
    ASSERT_TRUE(composition->insertTimeRange(CMTimeRangeMake(kCMTimeZero, asset->duration()), asset, kCMTimeZero, &error));
    EXPECT_FALSE(composition->insertTimeRange(CMTimeRangeMake(kCMTimeZero, asset->duration()), asset, kCMTimeZero, &error)) << "one asset only";
    composition->scaleTimeRange(CMTimeRangeMake(kCMTimeZero, composition->duration()), CMTimeMultiplyByFloat64(asset->duration(), 0.25));
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(composition->duration()), 0.5);
    ASSERT_EQ(composition->tracks().size(), 1u);
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(composition->tracks()[0]->timeRange().duration), 0.5);

    auto item = ReadyItem(composition);
    auto output = AVPlayerItemVideoOutput::WithPixelBufferAttributes({});
    item->addOutput(output);
    auto player = AVPlayer::playerWithPlayerItem(item);
    player->setActionAtItemEnd(AVPlayerActionAtItemEndPause);
    NotificationCount ended(AVPlayerItemDidPlayToEndTimeNotification, item.get());
    player->play();
    Advance(0.2);
    // 0.2 s of item time is 0.8 s of the movie: frame 8.
    CMTime display;
    CVPixelBuffer* buffer = output->copyPixelBufferForItemTime(player->currentTime(), &display);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetBaseAddress()[0], 8);
    EXPECT_NEAR(CMTimeGetSeconds(display), 0.2, 1e-9);
    CVPixelBufferRelease(buffer);
    Advance(0.29);
    EXPECT_EQ(ended.count, 0);
    Advance(0.02);
    EXPECT_EQ(ended.count, 1) << "the end of 2 s of movie after half a second";
    EXPECT_NEAR(CMTimeGetSeconds(item->currentTime()), 0.5, 1e-9);
}

TEST_F(PlaybackTest, SeeksLandOnTheNearestKeyFrameInsideTheTolerances)
{
    RawMovie movie; // every frame of the raw form is a key frame, one each 0.1 s
    auto item = ReadyItem(FileAsset(movie));
    auto player = AVPlayer::playerWithPlayerItem(item);
    struct Case
    {
        double target, before, after, landed;
    };
    const Case cases[] = {
        {1.04, 0, 0, 1.04},       // exact
        {1.04, 0.05, 0.05, 1.0},  // 1.0 is inside, 1.1 too, 1.0 nearer
        {1.04, 0.01, 0.07, 1.1},  // only 1.1 inside
        {1.04, 0.01, 0.01, 1.04}, // no frame inside: exact
        {1.06, INFINITY, INFINITY, 1.1},
        {5.0, 0, 0, 2.0}, // past the end: the end
    };
    for (const Case& c : cases)
    {
        std::vector<bool> results;
        auto tolerance = [](double s) { return std::isinf(s) ? kCMTimePositiveInfinity : CMTimeMakeWithSeconds(s, 1000000); };
        player->seekToTime(CMTimeMakeWithSeconds(c.target, 1000000), tolerance(c.before), tolerance(c.after), [&](bool finished) { results.push_back(finished); });
        EXPECT_NEAR(CMTimeGetSeconds(player->currentTime()), c.landed, 1e-6) << c.target << " " << c.before << " " << c.after;
        EXPECT_TRUE(results.empty()) << "completions come on a later turn";
        Settle();
        EXPECT_EQ(results, std::vector<bool>({true}));
    }
    // A seek superseded before it completes finishes false.
    std::vector<int> order;
    player->seekToTime(CMTimeMake(1, 10), kCMTimeZero, kCMTimeZero, [&](bool finished) { order.push_back(finished ? 1 : -1); });
    player->seekToTime(CMTimeMake(2, 10), kCMTimeZero, kCMTimeZero, [&](bool finished) { order.push_back(finished ? 2 : -2); });
    Settle();
    EXPECT_EQ(order, std::vector<int>({-1, 2}));
}

TEST_F(PlaybackTest, TheEndPostsItsNotificationOnceAndTakesTheActionAtItemEnd)
{
    RawMovie movie; // 2 s
    struct Case
    {
        AVPlayerActionAtItemEnd action;
        float rateAfter;
        bool keepsItem;
    };
    const Case cases[] = {
        {AVPlayerActionAtItemEndPause, 0.0f, true},
        {AVPlayerActionAtItemEndNone, 1.0f, true},
        {AVPlayerActionAtItemEndAdvance, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        auto item = ReadyItem(FileAsset(movie));
        auto player = AVPlayer::playerWithPlayerItem(item);
        StatusRecorder recorder;
        player->addObserver(&recorder, "currentItem", NSKeyValueObservingOptionNew | NSKeyValueObservingOptionInitial, nullptr);
        player->setActionAtItemEnd(c.action);
        NotificationCount ended(AVPlayerItemDidPlayToEndTimeNotification, item.get());
        player->play();
        Advance(1.99);
        EXPECT_EQ(ended.count, 0) << c.action;
        Advance(0.02);
        EXPECT_EQ(ended.count, 1) << c.action;
        Advance(1.0);
        EXPECT_EQ(ended.count, 1) << "once: " << c.action;
        EXPECT_EQ(player->rate(), c.rateAfter) << c.action;
        EXPECT_EQ(player->currentItem() != nullptr, c.keepsItem) << c.action;
        EXPECT_NEAR(CMTimeGetSeconds(item->currentTime()), 2.0, 1e-9) << c.action;
        ASSERT_EQ(recorder.seen.size(), c.keepsItem ? 1u : 2u);
        EXPECT_EQ(recorder.seen[0].object, item.get());
        if (!c.keepsItem)
        {
            EXPECT_EQ(recorder.seen[1].object, nullptr);
        }
        if (c.action == AVPlayerActionAtItemEndNone)
        {
            // Back to the start, as a looping owner does, plays to the end again.
            player->seekToTime(kCMTimeZero, kCMTimeZero, kCMTimeZero, nullptr);
            Advance(2.01);
            EXPECT_EQ(ended.count, 2);
        }
        player->removeObserver(&recorder, "currentItem", nullptr);
    }
}

TEST_F(PlaybackTest, StepsMoveByWholeFrames)
{
    RawMovie movie;
    auto item = ReadyItem(FileAsset(movie));
    ASSERT_TRUE(item->canStepForward());
    item->stepByCount(3);
    EXPECT_NEAR(CMTimeGetSeconds(item->currentTime()), 0.3, 1e-9);
    item->stepByCount(-1);
    EXPECT_NEAR(CMTimeGetSeconds(item->currentTime()), 0.2, 1e-9);
    item->stepByCount(100);
    EXPECT_NEAR(CMTimeGetSeconds(item->currentTime()), 1.9, 1e-9);
}

TEST_F(PlaybackTest, TheResourceLoaderIsAskedExactlyForTheRangesTheContentNeeds)
{
    RawMovie movie;
    MemoryDelegate delegate(movie.Lay());
    auto asset = ServedAsset(delegate);
    auto item = ReadyItem(asset);
    using Asked = MemoryDelegate::Asked;
    EXPECT_EQ(delegate.TakeAsked(), std::vector<Asked>({{0, 44, true}})) << "the header, with the content information";
    auto output = AVPlayerItemVideoOutput::WithPixelBufferAttributes({});
    item->addOutput(output);
    CVPixelBuffer* buffer = output->copyPixelBufferForItemTime(CMTimeMake(2, 10), nullptr);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(Bytes(buffer->GetBaseAddress(), buffer->GetBaseAddress() + 16), movie.Frame(2));
    CVPixelBufferRelease(buffer);
    const int64_t frameBytes = int64_t(movie.FrameBytes());
    EXPECT_EQ(delegate.TakeAsked(), std::vector<Asked>({{44 + 2 * frameBytes, frameBytes, false}}));

    // A delegate that answers a request short is asked again for the rest.
    delegate.pieceLimit = 10;
    buffer = output->copyPixelBufferForItemTime(CMTimeMake(5, 10), nullptr);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(Bytes(buffer->GetBaseAddress(), buffer->GetBaseAddress() + 16), movie.Frame(5));
    CVPixelBufferRelease(buffer);
    EXPECT_EQ(delegate.TakeAsked(), std::vector<Asked>({{44 + 5 * frameBytes, 16, false}, {44 + 5 * frameBytes + 10, 6, false}}));
}

TEST_F(PlaybackTest, AFailedReadFailsTheItem)
{
    RawMovie movie;
    MemoryDelegate delegate(movie.Lay());
    auto item = ReadyItem(ServedAsset(delegate));
    NotificationCount failed(AVPlayerItemFailedToPlayToEndTimeNotification, item.get());
    auto output = AVPlayerItemVideoOutput::WithPixelBufferAttributes({});
    item->addOutput(output);
    delegate.failFrom = 44;
    EXPECT_EQ(output->copyPixelBufferForItemTime(CMTimeMake(1, 10), nullptr), nullptr);
    Settle();
    EXPECT_EQ(item->status(), AVPlayerItemStatusFailed);
    ASSERT_NE(item->error(), nullptr);
    EXPECT_EQ(failed.count, 1);
    ASSERT_NE(failed.error, nullptr);
    EXPECT_EQ(failed.error, item->error());

    // A delegate that declines, or fails the first request, fails the keys.
    MemoryDelegate refusing(movie.Lay());
    refusing.failFrom = 0;
    auto asset = ServedAsset(refusing);
    auto refused = AVPlayerItem::playerItemWithAsset(asset);
    Settle();
    EXPECT_EQ(refused->status(), AVPlayerItemStatusFailed);
    EXPECT_EQ(asset->statusOfValueForKey("tracks", nullptr), AVKeyValueStatusFailed);
}

TEST_F(PlaybackTest, CancellingMarksTheRequestsInFlightAndTellsTheDelegate)
{
    RawMovie movie;
    MemoryDelegate delegate(movie.Lay());
    delegate.hold = true;
    auto asset = ServedAsset(delegate);
    asset->loadValuesAsynchronouslyForKeys({"tracks"}, nullptr);
    // The load waits on the held request; the queue of the delegate is drained so it was asked.
    while (delegate.TakeAsked().empty())
        dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0)->Drain();
    EXPECT_EQ(asset->statusOfValueForKey("tracks", nullptr), AVKeyValueStatusLoading);
    asset->cancelLoading();
    WaitUntilMediaIdle();
    EXPECT_EQ(delegate.cancelled, 1);
    EXPECT_TRUE(delegate.cancelledWasMarked);
    EXPECT_EQ(asset->statusOfValueForKey("tracks", nullptr), AVKeyValueStatusCancelled);
}

// ---- audio ----

struct RecordingSink : DirectAudioSink
{
    void Write(int32_t trackID, const float* const* planes, uint32_t channels, uint32_t frames, double rate) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (uint32_t i = 0; i < frames; ++i)
            for (uint32_t c = 0; c < channels; ++c)
                samples.push_back(planes[c][i]);
        this->channels = channels;
        this->rate = rate;
        this->trackID = trackID;
    }
    std::mutex mutex;
    std::vector<float> samples;
    uint32_t channels = 0;
    double rate = 0;
    int32_t trackID = 0;
};

struct TapRecord
{
    std::vector<float> seen; // interleaved, as the tap received them
    int prepared = 0, finalized = 0;
    int64_t maxFrames = 0;
    bool silence = true;
    std::vector<double> rangeStarts;
};

void TapInit(MTAudioProcessingTapRef, void* clientInfo, void** storage)
{
    *storage = clientInfo;
}
void TapFinalize(MTAudioProcessingTapRef tap)
{
    static_cast<TapRecord*>(MTAudioProcessingTapGetStorage(tap))->finalized++;
}
void TapPrepare(MTAudioProcessingTapRef tap, int64_t maxFrames, const AudioStreamBasicDescription*)
{
    auto* record = static_cast<TapRecord*>(MTAudioProcessingTapGetStorage(tap));
    record->prepared++;
    record->maxFrames = maxFrames;
}
void TapProcess(MTAudioProcessingTapRef tap, int64_t frames, MTAudioProcessingTapFlags, AudioBufferList* list, int64_t* framesOut, MTAudioProcessingTapFlags* flagsOut)
{
    auto* record = static_cast<TapRecord*>(MTAudioProcessingTapGetStorage(tap));
    CMTimeRange range;
    if (MTAudioProcessingTapGetSourceAudio(tap, frames, list, flagsOut, &range, framesOut) != noErr)
        return;
    record->rangeStarts.push_back(CMTimeGetSeconds(range.start));
    for (int64_t i = 0; i < *framesOut; ++i)
        for (uint32_t c = 0; c < list->NumberBuffers(); ++c)
            record->seen.push_back(static_cast<const float*>(list->mBuffers[c].mData)[i]);
    if (record->silence)
        for (AudioBuffer& b : list->mBuffers)
            b.mDataByteSize = 0;
}

class AudioTest : public PlaybackTest
{
protected:
    void SetUp() override
    {
        PlaybackTest::SetUp();
        SetDirectAudioSink(&sink);
        movie.frames = 10; // 1 s of video
        movie.channels = 2;
        movie.rate = 3000;
        movie.audioFrames = 3000;
    }
    void TearDown() override
    {
        PlaybackTest::TearDown();
        SetDirectAudioSink(nullptr);
    }
    std::vector<float> Expected(float volume) const
    {
        std::vector<float> out;
        for (uint32_t i = 0; i < movie.audioFrames; ++i)
            for (uint32_t c = 0; c < movie.channels; ++c)
                out.push_back(movie.sample(i, c) * volume);
        return out;
    }
    MTAudioProcessingTapRef MakeTap(TapRecord& record)
    {
        MTAudioProcessingTapCallbacks callbacks;
        callbacks.clientInfo = &record;
        callbacks.init = TapInit;
        callbacks.finalize = TapFinalize;
        callbacks.prepare = TapPrepare;
        callbacks.process = TapProcess;
        MTAudioProcessingTapRef tap = nullptr;
        EXPECT_EQ(MTAudioProcessingTapCreate(nullptr, &callbacks, kMTAudioProcessingTapCreationFlag_PostEffects, &tap), noErr);
        return tap;
    }
    void PlayToTheEnd(const AVPlayerItemRef& item)
    {
        auto player = AVPlayer::playerWithPlayerItem(item);
        player->setActionAtItemEnd(AVPlayerActionAtItemEndPause);
        player->play();
        Advance(1.2);
        WaitUntilMediaIdle();
    }
    RecordingSink sink;
    RawMovie movie;
};

TEST_F(AudioTest, ATapReceivesEverySampleOnceAndSilencesTheDirectOutput)
{
    TapRecord record;
    {
        auto item = ReadyItem(FileAsset(movie));
        auto tracks = item->asset()->tracksWithMediaType(kCMMediaType_Audio);
        ASSERT_EQ(tracks.size(), 1u);
        MTAudioProcessingTapRef tap = MakeTap(record);
        auto parameters = AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(tracks[0]);
        parameters->setAudioTapProcessor(tap);
        MTAudioProcessingTapRelease(tap);
        auto mix = AVMutableAudioMix::audioMix();
        mix->setInputParameters({parameters});
        item->setAudioMix(mix);
        PlayToTheEnd(item);
        EXPECT_EQ(record.seen, Expected(1.0f));
        EXPECT_EQ(record.prepared, 1);
        EXPECT_EQ(record.maxFrames, 1024);
        ASSERT_FALSE(record.rangeStarts.empty());
        EXPECT_EQ(record.rangeStarts[0], 0.0);
        EXPECT_EQ(record.finalized, 0);
        EXPECT_EQ(sink.samples, std::vector<float>(Expected(1.0f).size(), 0.0f)) << "heard as silence, in step";
    }
    EXPECT_EQ(record.finalized, 1) << "the last reference gone with the mix";
}

TEST_F(AudioTest, ATapThatLeavesItsBuffersIsHeardAndMixVolumesScaleTheDirectOutput)
{
    TapRecord record;
    record.silence = false;
    auto item = ReadyItem(FileAsset(movie));
    auto parameters = AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(item->asset()->tracksWithMediaType(kCMMediaType_Audio)[0]);
    MTAudioProcessingTapRef tap = MakeTap(record);
    parameters->setAudioTapProcessor(tap);
    MTAudioProcessingTapRelease(tap);
    parameters->setVolume(0.5f, kCMTimeZero);
    auto mix = AVMutableAudioMix::audioMix();
    mix->setInputParameters({parameters});
    item->setAudioMix(mix);
    PlayToTheEnd(item);
    EXPECT_EQ(sink.samples, Expected(0.5f));
    EXPECT_EQ(sink.channels, 2u);
    EXPECT_EQ(sink.rate, 3000.0);
}

// With the wait for the media threads on (the player's virtual clock), a turn of the run loop
// that serves the item returns with its audio played up to the item's time: nothing is left for
// the audio thread to catch up with after the frame.
TEST_F(AudioTest, WaitingForTheMediaThreadsPlaysTheAudioWithinTheTurnThatServesIt)
{
    struct WaitsForMediaThreadsScope
    {
        WaitsForMediaThreadsScope() { SetWaitsForMediaThreads(true); }
        ~WaitsForMediaThreadsScope() { SetWaitsForMediaThreads(false); }
    } waits;
    auto item = ReadyItem(FileAsset(movie));
    auto player = AVPlayer::playerWithPlayerItem(item);
    player->setActionAtItemEnd(AVPlayerActionAtItemEndPause);
    player->play();
    size_t served = 0;
    for (int step = 1; step <= 55; ++step)
    {
        // A step of the service interval: every turn serves the item once.
        m_Clock->Advance(0.02);
        for (int turn = 0; turn < 8 && host::app::GetMainRunLoop().RunOnce(); ++turn)
        {
        }
        const double time = CMTimeGetSeconds(item->currentTime());
        std::lock_guard<std::mutex> lock(sink.mutex);
        const size_t frames = sink.samples.size() / movie.channels;
        // The item's time at its last service, a service interval back at most.
        EXPECT_GE(double(frames), std::floor((time - 0.02) * movie.rate) - 1) << "at " << time << " s";
        served = frames;
    }
    EXPECT_EQ(served, size_t(movie.audioFrames)) << "the whole second, by the turns alone";
}

TEST_F(AudioTest, UntappedAudioPlaysAtItsVolumeAndADisabledTrackIsNotHeard)
{
    auto item = ReadyItem(FileAsset(movie));
    auto parameters = AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(item->asset()->tracksWithMediaType(kCMMediaType_Audio)[0]);
    parameters->setVolume(0.25f, kCMTimeZero);
    auto mix = AVMutableAudioMix::audioMix();
    mix->setInputParameters({parameters});
    item->setAudioMix(mix);
    PlayToTheEnd(item);
    EXPECT_EQ(sink.samples, Expected(0.25f));

    sink.samples.clear();
    auto other = ReadyItem(FileAsset(movie));
    for (const AVPlayerItemTrackRef& track : other->tracks())
        if (track->assetTrack()->mediaType() == kCMMediaType_Audio)
            track->setEnabled(false);
    PlayToTheEnd(other);
    EXPECT_TRUE(sink.samples.empty());
}
} // namespace

namespace
{
TEST_F(AudioTest, ALoopingSeekAtTheEndRestartsTheAudioOnceWithoutReplayingTheOldTime)
{
    auto item = ReadyItem(FileAsset(movie));
    auto player = AVPlayer::playerWithPlayerItem(item);
    player->setActionAtItemEnd(AVPlayerActionAtItemEndNone);
    // As a looping player does: back to the start from the end notification itself.
    const auto id = host::app::GetDefaultNotificationCenter().AddObserver(AVPlayerItemDidPlayToEndTimeNotification, [&](const host::app::Notification&) {
        player->seekToTime(kCMTimeZero, kCMTimeZero, kCMTimeZero, nullptr);
    });
    player->play();
    Advance(1.5);
    WaitUntilMediaIdle();
    host::app::GetDefaultNotificationCenter().RemoveObserver(id);
    // 1 s to the end and half a second again, as the clock went; a run asked for before the seek
    // must not play the first second a second time.
    const size_t frames = sink.samples.size() / movie.channels;
    EXPECT_NEAR(double(frames), 1.5 * movie.rate, 0.05 * movie.rate);
}
} // namespace
