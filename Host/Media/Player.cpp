#include "Host/Media/Player.h"
#include <algorithm>
#include <any>
#include <cmath>
#include <limits>
#include "Host/App/Clock.h"
#include "Host/App/NotificationCenter.h"
#include "Host/App/RunLoop.h"
#include "Host/Media/Faults.h"

namespace host::media
{
void WriteDirectAudio(int32_t trackID, const float* const* planes, uint32_t channels, uint32_t frames, double sampleRate);
void PrepareDirectAudioOutput();

const char* const AVPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";
const char* const AVPlayerItemFailedToPlayToEndTimeNotification = "AVPlayerItemFailedToPlayToEndTimeNotification";
const char* const AVPlayerItemPlaybackStalledNotification = "AVPlayerItemPlaybackStalledNotification";
const char* const AVPlayerItemFailedToPlayToEndTimeErrorKey = "AVPlayerItemFailedToPlayToEndTimeErrorKey";
const char* const AVAudioSessionRouteChangeNotification = "AVAudioSessionRouteChangeNotification";
const char* const AVAudioSessionRouteChangeReasonKey = "AVAudioSessionRouteChangeReasonKey";
const char* const AVAudioTimePitchAlgorithmTimeDomain = "TimeDomain";
const char* const AVAudioTimePitchAlgorithmVarispeed = "Varispeed";
const char* const AVAudioTimePitchAlgorithmSpectral = "Spectral";

namespace
{
std::atomic<host::app::Clock*> gClock{nullptr};
std::atomic<bool> gWaitsForMediaThreads{false};

DispatchQueue& AudioQueue()
{
    static DispatchQueue queue("MediaAudio");
    return queue;
}

// The largest batch a tap is prepared for.
constexpr uint32_t kMaxAudioFrames = 1024;
// How often a playing item's audio and end are looked at, in seconds of the clock.
constexpr double kServiceInterval = 0.02;
constexpr int32_t kItemTimeScale = 1000000000;

void OnMain(dispatch_block_t block)
{
    if (IsMainThread())
        block();
    else
        dispatch_async(dispatch_get_main_queue(), std::move(block));
}
} // namespace

void SetMediaClock(host::app::Clock* clock)
{
    gClock = clock;
}

double MediaClockNow()
{
    host::app::Clock* clock = gClock.load();
    return clock != nullptr ? clock->Now() : host::app::GetMainRunLoop().Now();
}

void SetWaitsForMediaThreads(bool waits) { gWaitsForMediaThreads = waits; }

bool WaitsForMediaThreads() { return gWaitsForMediaThreads.load(); }

void WaitUntilMediaIdle()
{
    for (int pass = 0; pass < 2; ++pass)
    {
        AVURLAsset::DrainLoading();
        for (long priority : {DISPATCH_QUEUE_PRIORITY_HIGH, DISPATCH_QUEUE_PRIORITY_DEFAULT, DISPATCH_QUEUE_PRIORITY_LOW, DISPATCH_QUEUE_PRIORITY_BACKGROUND})
            dispatch_get_global_queue(priority, 0)->Drain();
        AudioQueue().Drain();
    }
}

// ---- the item's audio, on the audio thread ----

struct ItemAudioState
{
    struct Track
    {
        int32_t trackID = 0;
        size_t audioIndex = 0;
        uint32_t channels = 0;
        double rate = 0;
        uint64_t position = 0;
        // Float samples, one buffer per channel: what the content reader gives.
        AudioStreamBasicDescription format;
        AVPlayerItemTrackRef itemTrack;
    };
    std::mutex lock;
    std::shared_ptr<AVURLAsset> source;
    std::weak_ptr<AVPlayerItem> item;
    std::vector<Track> tracks;
    bool failed = false;
    std::vector<std::vector<float>> in, out;
    // Moved by every change of the item's time: a run asked for before it is stale.
    std::atomic<uint64_t> generation{0};

    void Rebase(double mediaSeconds)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (Track& t : tracks)
            t.position = uint64_t(std::max(0.0, std::floor(mediaSeconds * t.rate)));
    }

    // Plays every enabled track from where it is to the media time.
    void Run(double mediaSeconds, const AVAudioMixRef& mix, double factor, uint64_t asked)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (asked != generation.load())
            return;
        for (Track& t : tracks)
        {
            const uint64_t target = uint64_t(std::max(0.0, std::floor(mediaSeconds * t.rate)));
            in.resize(t.channels);
            out.resize(t.channels);
            std::vector<float*> inPlanes(t.channels), outPlanes(t.channels);
            while (!failed && t.position < target)
            {
                const uint32_t n = uint32_t(std::min<uint64_t>(kMaxAudioFrames, target - t.position));
                for (uint32_t c = 0; c < t.channels; ++c)
                {
                    in[c].assign(n, 0.0f);
                    out[c].assign(n, 0.0f);
                    inPlanes[c] = in[c].data();
                    outPlanes[c] = out[c].data();
                }
                uint32_t got = 0;
                MediaContent* content = source->LockContent();
                const bool ok = content != nullptr && content->ReadAudio(t.audioIndex, t.position, n, inPlanes.data(), got);
                source->UnlockContent();
                if (!ok)
                {
                    failed = true;
                    std::weak_ptr<AVPlayerItem> weak = item;
                    dispatch_async(dispatch_get_main_queue(), [weak] {
                        if (auto owner = weak.lock())
                            owner->Fail(MakeError(AVErrorContentIsUnavailable, "The audio could not be read."));
                    });
                    return;
                }
                if (got == 0)
                {
                    t.position = target;
                    break;
                }
                if (t.itemTrack && t.itemTrack->isEnabled())
                    Play(t, got, inPlanes, outPlanes, mix, factor);
                t.position += got;
            }
        }
    }

    void Play(const Track& t, uint32_t frames, const std::vector<float*>& inPlanes, std::vector<float*>& outPlanes, const AVAudioMixRef& mix, double factor)
    {
        const AVAudioMixInputParameters* parameters = mix ? mix->ParametersForTrack(t.trackID) : nullptr;
        const CMTime start = CMTimeMultiplyByFloat64(CMTimeMake(int64_t(t.position), int32_t(t.rate)), 1.0 / factor);
        const float* const* played = inPlanes.data();
        if (parameters != nullptr && parameters->audioTapProcessor() != nullptr)
        {
            MTAudioProcessingTapRef tap = parameters->audioTapProcessor();
            tap->Prepare(kMaxAudioFrames, t.format);
            AudioBufferList source, list;
            for (uint32_t c = 0; c < t.channels; ++c)
            {
                source.mBuffers.push_back({1, frames * 4, inPlanes[c]});
                list.mBuffers.push_back({1, frames * 4, outPlanes[c]});
            }
            TapSourceAudio fetch;
            fetch.source = &source;
            fetch.frames = frames;
            fetch.timeRange = CMTimeRangeMake(start, CMTimeMultiplyByFloat64(CMTimeMake(frames, int32_t(t.rate)), 1.0 / factor));
            fetch.flags = t.position == 0 ? kMTAudioProcessingTapFlag_StartOfStream : 0;
            int64_t framesOut = 0;
            tap->Process(frames, fetch, list, framesOut);
            // What the tap left: silence for an emptied buffer, its data (up to its frames) else.
            for (uint32_t c = 0; c < t.channels && c < list.NumberBuffers(); ++c)
            {
                const AudioBuffer& b = list.mBuffers[c];
                const uint32_t valid = std::min<uint32_t>(uint32_t(std::clamp<int64_t>(framesOut, 0, frames)), b.mDataByteSize / 4);
                if (b.mData != outPlanes[c])
                    std::copy_n(static_cast<const float*>(b.mData), b.mData ? valid : 0, outPlanes[c]);
                std::fill(outPlanes[c] + (b.mData ? valid : 0), outPlanes[c] + frames, 0.0f);
            }
            played = outPlanes.data();
        }
        const float volume = parameters != nullptr ? parameters->VolumeAtTime(start) : 1.0f;
        if (volume != 1.0f)
        {
            for (uint32_t c = 0; c < t.channels; ++c)
            {
                if (played[c] != outPlanes[c])
                    std::copy_n(played[c], frames, outPlanes[c]);
                for (uint32_t i = 0; i < frames; ++i)
                    outPlanes[c][i] *= volume;
            }
            played = outPlanes.data();
        }
        WriteDirectAudio(t.trackID, played, t.channels, frames, t.rate);
    }
};

// ---- video outputs ----

std::shared_ptr<AVPlayerItemVideoOutput> AVPlayerItemVideoOutput::WithPixelBufferAttributes(const CVPixelBufferAttributes& attributes)
{
    if (attributes.pixelFormatType != kCVPixelFormatType_32BGRA || TakeFault("AVPlayerItemVideoOutput::WithPixelBufferAttributes"))
        return nullptr;
    return std::shared_ptr<AVPlayerItemVideoOutput>(new AVPlayerItemVideoOutput(attributes));
}

bool AVPlayerItemVideoOutput::FrameAt(CMTime itemTime, size_t& k, std::shared_ptr<AVPlayerItem>& item)
{
    item = m_Item.lock();
    if (!item || item->status() != AVPlayerItemStatusReadyToPlay)
        return false;
    MediaContent* content = item->m_Source->LockContent();
    const bool found = content != nullptr && content->FindVideoFrame(CMTimeMultiplyByFloat64(itemTime, item->FactorToMedia()), k);
    item->m_Source->UnlockContent();
    return found;
}

bool AVPlayerItemVideoOutput::hasNewPixelBufferForItemTime(CMTime itemTime)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    size_t k = 0;
    std::shared_ptr<AVPlayerItem> item;
    return FrameAt(itemTime, k, item) && k != m_Last;
}

CVPixelBuffer* AVPlayerItemVideoOutput::copyPixelBufferForItemTime(CMTime itemTime, CMTime* itemTimeForDisplay)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    size_t k = 0;
    std::shared_ptr<AVPlayerItem> item;
    if (!FrameAt(itemTime, k, item) || k == m_Last)
        return nullptr;
    MediaContent* content = item->m_Source->LockContent();
    if (content == nullptr)
    {
        item->m_Source->UnlockContent();
        return nullptr;
    }
    const CMVideoDimensions size = content->GetFrameSize();
    CVPixelBuffer* buffer = nullptr;
    bool ok = CVPixelBufferCreate(nullptr, size_t(size.width), size_t(size.height), kCVPixelFormatType_32BGRA, &m_Attributes, &buffer) == kCVReturnSuccess;
    ok = ok && content->DecodeVideoFrame(k, buffer->GetBaseAddress()) && !TakeFault("MediaContent::DecodeVideoFrame");
    const CMTime frameTime = content->GetVideoFrameTime(k);
    item->m_Source->UnlockContent();
    if (!ok)
    {
        CVPixelBufferRelease(buffer);
        std::weak_ptr<AVPlayerItem> weak = item;
        OnMain([weak] {
            if (auto owner = weak.lock())
                owner->Fail(MakeError(AVErrorContentIsUnavailable, "The video frame could not be decoded."));
        });
        return nullptr;
    }
    m_Last = k;
    if (itemTimeForDisplay != nullptr)
        *itemTimeForDisplay = CMTimeMultiplyByFloat64(frameTime, 1.0 / item->FactorToMedia());
    return buffer;
}

// ---- items ----

std::shared_ptr<AVPlayerItem> AVPlayerItem::playerItemWithAsset(const AVAssetRef& asset)
{
    if (!asset || TakeFault("AVPlayerItem::playerItemWithAsset"))
        return nullptr;
    auto item = std::shared_ptr<AVPlayerItem>(new AVPlayerItem(asset));
    item->Prepare();
    return item;
}

AVPlayerItem::AVPlayerItem(AVAssetRef asset) : m_Asset(std::move(asset)), m_PitchAlgorithm(AVAudioTimePitchAlgorithmTimeDomain)
{
    m_Source = m_Asset->GetSourceAsset();
    m_Audio = std::make_shared<ItemAudioState>();
}

AVPlayerItem::~AVPlayerItem() = default;

void AVPlayerItem::Prepare()
{
    std::weak_ptr<AVPlayerItem> weak = weak_from_this();
    auto ready = [weak] {
        dispatch_async(dispatch_get_main_queue(), [weak] {
            if (auto item = weak.lock())
                item->BecomeReadyOrFail();
        });
    };
    if (!m_Source)
    {
        ready();
        return;
    }
    if (m_Source->statusOfValueForKey("tracks", nullptr) == AVKeyValueStatusLoaded)
        ready();
    else
        m_Source->loadValuesAsynchronouslyForKeys({"tracks", "playable", "duration"}, ready);
}

void AVPlayerItem::BecomeReadyOrFail()
{
    NSErrorRef error;
    if (TakeFault("AVPlayerItem::BecomeReadyOrFail"))
        error = MakeError(AVErrorUnknown, "The item failed as asked.");
    if (error || !m_Source || m_Source->statusOfValueForKey("tracks", &error) != AVKeyValueStatusLoaded)
    {
        Fail(error ? error : MakeError(AVErrorFileFormatNotRecognized, "The asset could not be loaded."));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Status != AVPlayerItemStatusUnknown)
            return;
        for (const AVAssetTrackRef& track : m_Asset->tracks())
            m_Tracks.push_back(std::make_shared<AVPlayerItemTrack>(track));
        std::lock_guard<std::mutex> audioLock(m_Audio->lock);
        m_Audio->source = m_Source;
        m_Audio->item = weak_from_this();
        size_t audioIndex = 0;
        for (const AVPlayerItemTrackRef& track : m_Tracks)
            if (track->assetTrack()->mediaType() == kCMMediaType_Audio)
            {
                const CMFormatDescription format = track->assetTrack()->formatDescriptions()[0];
                ItemAudioState::Track t;
                t.trackID = track->assetTrack()->trackID();
                t.audioIndex = audioIndex++;
                t.channels = format.audio.mChannelsPerFrame;
                t.rate = format.audio.mSampleRate;
                t.format = format.audio;
                t.itemTrack = track;
                if (t.channels > 0 && t.rate >= 1)
                    m_Audio->tracks.push_back(t);
            }
        m_Status = AVPlayerItemStatusReadyToPlay;
        m_AnchorClock = MediaClockNow();
    }
    DidChangeValueForKey("status");
    if (auto player = m_Player.lock())
        player->ApplyRate();
}

void AVPlayerItem::Fail(NSErrorRef error)
{
    bool wasReady;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Status == AVPlayerItemStatusFailed)
            return;
        wasReady = m_Status == AVPlayerItemStatusReadyToPlay;
        m_Status = AVPlayerItemStatusFailed;
        m_Error = error;
        m_Anchor = ItemSecondsLocked();
        m_Rate = 0;
    }
    DidChangeValueForKey("status");
    if (wasReady)
    {
        host::app::Dictionary info;
        info[AVPlayerItemFailedToPlayToEndTimeErrorKey] = error;
        host::app::GetDefaultNotificationCenter().Post(AVPlayerItemFailedToPlayToEndTimeNotification, this, &info);
    }
}

AVPlayerItemStatus AVPlayerItem::status() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Status;
}

NSErrorRef AVPlayerItem::error() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Error;
}

std::vector<AVPlayerItemTrackRef> AVPlayerItem::tracks() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Tracks;
}

CMTime AVPlayerItem::duration() const
{
    if (status() != AVPlayerItemStatusReadyToPlay)
        return kCMTimeInvalid;
    return m_Asset->duration();
}

double AVPlayerItem::DurationSeconds() const
{
    const double d = CMTimeGetSeconds(m_Asset->duration());
    return std::isfinite(d) && d > 0 ? d : 0;
}

double AVPlayerItem::ItemSecondsLocked() const
{
    double t = m_Anchor;
    if (m_Rate != 0)
        t += (MediaClockNow() - m_AnchorClock) * m_Rate;
    return std::clamp(t, 0.0, DurationSeconds());
}

CMTime AVPlayerItem::currentTime() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return CMTimeMakeWithSeconds(ItemSecondsLocked(), kItemTimeScale);
}

void AVPlayerItem::SetRate(double rate)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Anchor = ItemSecondsLocked();
    m_AnchorClock = MediaClockNow();
    m_Rate = m_Status == AVPlayerItemStatusReadyToPlay ? rate : 0;
}

void AVPlayerItem::SetTimeSeconds(double seconds)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Anchor = std::clamp(seconds, 0.0, DurationSeconds());
        m_AnchorClock = MediaClockNow();
        m_Audio->generation.fetch_add(1);
    }
    m_Audio->Rebase(std::clamp(seconds, 0.0, DurationSeconds()) * FactorToMedia());
    ResetOutputs();
}

void AVPlayerItem::ResetOutputs()
{
    for (const AVPlayerItemVideoOutputRef& output : outputs())
    {
        std::lock_guard<std::mutex> lock(output->m_Lock);
        output->m_Last = SIZE_MAX;
    }
}

AVAudioMixRef AVPlayerItem::audioMix() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Mix;
}

void AVPlayerItem::setAudioMix(AVAudioMixRef mix)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Mix = std::move(mix);
}

bool AVPlayerItem::canStepForward() const
{
    if (status() != AVPlayerItemStatusReadyToPlay)
        return false;
    MediaContent* content = m_Source->LockContent();
    const bool can = content != nullptr && content->GetVideoFrameCount() > 0;
    m_Source->UnlockContent();
    return can;
}

bool AVPlayerItem::canStepBackward() const
{
    return canStepForward();
}

void AVPlayerItem::stepByCount(int64_t count)
{
    if (!canStepForward())
        return;
    const double factor = FactorToMedia();
    MediaContent* content = m_Source->LockContent();
    size_t k = 0;
    if (!content->FindVideoFrame(CMTimeMultiplyByFloat64(currentTime(), factor), k))
        k = 0;
    const int64_t last = int64_t(content->GetVideoFrameCount()) - 1;
    const size_t target = size_t(std::clamp<int64_t>(int64_t(k) + count, 0, last));
    const double seconds = CMTimeGetSeconds(content->GetVideoFrameTime(target)) / factor;
    m_Source->UnlockContent();
    SetTimeSeconds(seconds);
}

void AVPlayerItem::seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter, std::function<void(bool)> completion)
{
    std::function<void(bool)> superseded;
    uint64_t id;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        superseded = std::move(m_PendingSeek);
        m_PendingSeek = nullptr;
        id = ++m_SeekId;
    }
    if (superseded)
        dispatch_async(dispatch_get_main_queue(), [superseded] { superseded(false); });
    if (!CMTimeIsNumeric(time) || status() != AVPlayerItemStatusReadyToPlay)
    {
        if (completion)
            dispatch_async(dispatch_get_main_queue(), [completion] { completion(false); });
        return;
    }
    // The key frame nearest the target inside the tolerances, else the target itself.
    const double factor = FactorToMedia();
    const double target = CMTimeGetSeconds(time) * factor;
    const double before = CMTimeGetSeconds(toleranceBefore) * factor, after = CMTimeGetSeconds(toleranceAfter) * factor;
    double chosen = target, best = std::numeric_limits<double>::infinity();
    if (before > 0 || after > 0)
    {
        MediaContent* content = m_Source->LockContent();
        for (size_t k = 0; content != nullptr && k < content->GetVideoFrameCount(); ++k)
        {
            const double t = CMTimeGetSeconds(content->GetVideoFrameTime(k));
            if (!content->IsKeyFrame(k) || t < target - before || t > target + after)
                continue;
            if (std::fabs(t - target) < best)
            {
                best = std::fabs(t - target);
                chosen = t;
            }
        }
        m_Source->UnlockContent();
    }
    SetTimeSeconds(chosen / factor);
    if (auto player = m_Player.lock())
    {
        {
            std::lock_guard<std::mutex> lock(player->m_Lock);
            player->m_EndReported = false;
        }
        player->Schedule();
    }
    if (!completion)
        return;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_PendingSeek = completion;
    }
    std::weak_ptr<AVPlayerItem> weak = weak_from_this();
    dispatch_async(dispatch_get_main_queue(), [weak, id] {
        auto item = weak.lock();
        if (!item)
            return;
        std::function<void(bool)> done;
        {
            std::lock_guard<std::mutex> lock(item->m_Lock);
            // A later seek took the completion and answered it with false already.
            if (item->m_SeekId != id)
                return;
            done = std::move(item->m_PendingSeek);
            item->m_PendingSeek = nullptr;
        }
        if (done)
            done(true);
    });
}

void AVPlayerItem::addOutput(const AVPlayerItemVideoOutputRef& output)
{
    if (!output)
        return;
    {
        std::lock_guard<std::mutex> lock(output->m_Lock);
        output->m_Item = weak_from_this();
        output->m_Last = SIZE_MAX;
    }
    std::lock_guard<std::mutex> lock(m_Lock);
    if (std::find(m_Outputs.begin(), m_Outputs.end(), output) == m_Outputs.end())
        m_Outputs.push_back(output);
}

void AVPlayerItem::removeOutput(const AVPlayerItemVideoOutputRef& output)
{
    if (!output)
        return;
    {
        std::lock_guard<std::mutex> lock(output->m_Lock);
        output->m_Item.reset();
    }
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Outputs.erase(std::remove(m_Outputs.begin(), m_Outputs.end(), output), m_Outputs.end());
}

std::vector<AVPlayerItemVideoOutputRef> AVPlayerItem::outputs() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Outputs;
}

KeyValueChange AVPlayerItem::ValueForKey(const std::string& keyPath) const
{
    KeyValueChange change;
    if (keyPath == "status")
        change.newValue = status();
    return change;
}

void AVPlayerItem::ScheduleAudio()
{
    double media;
    AVAudioMixRef mix;
    uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Status != AVPlayerItemStatusReadyToPlay)
            return;
        media = ItemSecondsLocked() * FactorToMedia();
        mix = m_Mix;
        generation = m_Audio->generation.load();
    }
    const double factor = FactorToMedia();
    std::shared_ptr<ItemAudioState> audio = m_Audio;
    AudioQueue().Async([audio, media, mix, factor, generation] { audio->Run(media, mix, factor, generation); });
    if (WaitsForMediaThreads() && IsMainThread())
        AudioQueue().Drain();
}

// ---- players ----

std::shared_ptr<AVPlayer> AVPlayer::playerWithPlayerItem(const AVPlayerItemRef& item)
{
    if (TakeFault("AVPlayer::playerWithPlayerItem"))
        return nullptr;
    auto player = std::shared_ptr<AVPlayer>(new AVPlayer);
    player->replaceCurrentItemWithPlayerItem(item);
    return player;
}

AVPlayer::~AVPlayer()
{
    if (m_Item)
        m_Item->SetRate(0);
}

AVPlayerItemRef AVPlayer::currentItem() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Item;
}

void AVPlayer::replaceCurrentItemWithPlayerItem(const AVPlayerItemRef& item)
{
    AVPlayerItemRef previous;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Item == item)
            return;
        previous = m_Item;
        m_Item = item;
        m_EndReported = false;
    }
    if (previous)
    {
        previous->SetRate(0);
        previous->m_Player.reset();
    }
    if (item)
        item->m_Player = weak_from_this();
    DidChangeValueForKey("currentItem");
    ApplyRate();
}

float AVPlayer::rate() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Rate;
}

void AVPlayer::setRate(float rate)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Rate == rate)
            return;
        m_Rate = rate;
    }
    ApplyRate();
    DidChangeValueForKey("rate");
}

void AVPlayer::ApplyRate()
{
    AVPlayerItemRef item;
    float rate;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        item = m_Item;
        rate = m_Rate;
    }
    if (!item)
        return;
    // The audio heard so far is played up to now before the rate changes.
    item->ScheduleAudio();
    item->SetRate(rate);
    Schedule();
}

CMTime AVPlayer::currentTime() const
{
    AVPlayerItemRef item = currentItem();
    return item ? item->currentTime() : kCMTimeZero;
}

void AVPlayer::seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter, std::function<void(bool)> completion)
{
    AVPlayerItemRef item = currentItem();
    if (item)
        item->seekToTime(time, toleranceBefore, toleranceAfter, std::move(completion));
    else if (completion)
        dispatch_async(dispatch_get_main_queue(), [completion] { completion(false); });
}

void AVPlayer::Schedule()
{
    AVPlayerItemRef item;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Scheduled || m_Rate == 0 || !m_Item || m_EndReported)
            return;
        item = m_Item;
        m_Scheduled = true;
    }
    double delay = kServiceInterval;
    if (m_Rate > 0)
    {
        const double remaining = (item->DurationSeconds() - CMTimeGetSeconds(item->currentTime())) / m_Rate;
        delay = std::clamp(remaining, 0.0, kServiceInterval);
    }
    std::weak_ptr<AVPlayer> weak = weak_from_this();
    auto service = [weak] {
        if (auto player = weak.lock())
            player->Service();
    };
    host::app::GetMainRunLoop().Perform(service, delay);
}

void AVPlayer::Service()
{
    AVPlayerItemRef item;
    float rate;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Scheduled = false;
        item = m_Item;
        rate = m_Rate;
    }
    if (!item || rate == 0 || item->status() != AVPlayerItemStatusReadyToPlay)
        return;
    PrepareDirectAudioOutput();
    item->ScheduleAudio();
    const double t = CMTimeGetSeconds(item->currentTime());
    if (rate > 0 && t >= item->DurationSeconds())
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            if (m_EndReported)
                return;
            m_EndReported = true;
        }
        switch (m_ActionAtEnd)
        {
            case AVPlayerActionAtItemEndPause:
                setRate(0);
                break;
            case AVPlayerActionAtItemEndAdvance:
                setRate(0);
                replaceCurrentItemWithPlayerItem(nullptr);
                break;
            case AVPlayerActionAtItemEndNone:
                break;
        }
        host::app::GetDefaultNotificationCenter().Post(AVPlayerItemDidPlayToEndTimeNotification, item.get());
        return;
    }
    Schedule();
}

KeyValueChange AVPlayer::ValueForKey(const std::string& keyPath) const
{
    KeyValueChange change;
    if (keyPath == "currentItem")
        change.newObject = currentItem().get();
    else if (keyPath == "rate")
        change.newValue = int64_t(rate() * 1000);
    return change;
}
} // namespace host::media
