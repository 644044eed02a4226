#include "Modules/Video/Platform/iOS/AVFoundationMediaLoader.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <strings.h>
#include <thread>
#include "Modules/Video/Platform/iOS/AVFoundationVideoPlayback.h"
#include "Modules/Video/Platform/iOS/ResourceBufferPool.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Video/Public/VideoDataProvider.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/Word.h"

using namespace host::media;

const char* const kVexalVideoScheme = "vexalvideo";

namespace
{
// The two observation contexts: distinct static addresses.
char s_StatusContext;
char s_CurrentItemContext;

constexpr double kDistantPast = -DBL_MAX;
constexpr uint64_t kDefaultChunk = 4194304, kDefaultBudget = 8388608;

// The process-wide spare that a flush swaps with a loader's queue.
std::vector<AVFoundationMediaLoader::Block>* s_SpareQueue = nullptr;

// A completion on a kit thread may hold the last reference: the loader's teardown (observers,
// notifications) belongs to the main thread.
void ReleaseOnMain(std::shared_ptr<AVFoundationMediaLoader>&& self)
{
    if (self && self.use_count() == 1 && !IsMainThread())
        dispatch_async(dispatch_get_main_queue(), [last = std::move(self)] {});
    self.reset();
}

bool IsTimeRangeUsable(const CMTimeRange& range)
{
    return CMTimeIsValid(range.start) && CMTimeIsValid(range.duration) && range.duration.epoch == 0 && CMTimeCompare(range.duration, kCMTimeZero) > 0;
}
} // namespace

// ---- time arithmetic ----

CMTime DivideTimeByMultiplier(CMTime time, int32_t multiplier)
{
    const int64_t scale = int64_t(time.timescale) * int64_t(multiplier);
    CMTime result = time;
    // A scale that leaves 32 bits is no valid time; it goes through the double instead.
    if (scale > 0 && scale <= INT32_MAX && CMTimeIsValid(time))
    {
        result.timescale = int32_t(scale);
        return result;
    }
    if (multiplier != 0)
        return CMTimeMultiplyByFloat64(time, 1.0 / double(multiplier));
    if (!CMTimeIsNumeric(time))
        return time;
    if (time.value == 0)
        return kCMTimeInvalid;
    return (time.value > 0) == (time.timescale > 0) ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
}

CMTime MultiplyTimeByMultiplier(CMTime time, int32_t multiplier)
{
    if (!CMTimeIsNumeric(time))
        return time;
    CMTime result = time;
    result.value = time.value * multiplier;
    return result;
}

int32_t CompositionMultiplierForRate(float x, int32_t k)
{
    const float a = std::fabs(x);
    if ((k >= 2 && a <= float(k / 2)) || a > float(2 * k))
        return int32_t(std::exp2(std::floor(std::max(std::log2(double(a)), 0.0) + 0.5)));
    return k;
}

uint64_t ReadChunkSizeForTrack(float estimatedDataRate, float nominalFrameRate)
{
    const double perFrame = nominalFrameRate > 0 ? double(estimatedDataRate) / double(nominalFrameRate) : 0.0;
    const uint32_t m = perFrame <= 0 ? 0u : perFrame >= 4294967295.0 ? 4294967295u
                                                                     : uint32_t(perFrame);
    uint64_t below = 1;
    while (below * 2 <= m)
        below *= 2;
    const uint64_t above = below * 2;
    // Halfway goes to the larger power.
    const uint64_t nearest = m == 0 ? 1 : (uint64_t(m) - below < above - uint64_t(m) ? below : above);
    return std::clamp<uint64_t>(nearest, 131072, 16777216);
}

std::string EngineServedUrlString(const char* path)
{
    const std::string text = std::string(kVexalVideoScheme) + "://" + path;
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        const bool keep = std::isalnum(c) || std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr;
        if (keep && c < 0x80)
            out += char(c);
        else
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// ---- life cycle ----

AVFoundationMediaLoader::AVFoundationMediaLoader(PlayerPriv* priv, bool hasSplitAlpha) : m_PlayerPriv(priv)
{
    m_HasSplitAlpha = hasSplitAlpha;
    m_LastProducedPixelBufferTime = kDistantPast;
}

std::shared_ptr<AVFoundationMediaLoader> AVFoundationMediaLoader::initWithPlayerPriv(PlayerPriv* priv, bool hasSplitAlpha)
{
    return std::shared_ptr<AVFoundationMediaLoader>(new AVFoundationMediaLoader(priv, hasSplitAlpha));
}

AVFoundationMediaLoader::~AVFoundationMediaLoader() { Close(); }

double AVFoundationMediaLoader::Now() const { return MediaClockNow(); }

bool AVFoundationMediaLoader::IsHttpUrl(const NSURL& url)
{
    return strcasecmp(url.scheme().c_str(), "http") == 0 || strcasecmp(url.scheme().c_str(), "https") == 0;
}

bool AVFoundationMediaLoader::OpenWithURL(const core::string& url)
{
    if (!url.empty())
    {
        std::string text(url.c_str());
        if (text.find('\\') != std::string::npos)
        {
            WarningString(Format("URL passed to VideoPlayer contains '\\' which is explicitly forbidden by RFC 2396. They were changed to '/'.\n%s\n", url.c_str()).c_str());
            std::replace(text.begin(), text.end(), '\\', '/');
        }
        NSURL made = NSURL::URLWithString(text);
        if (!IsHttpUrl(made))
        {
            const bool fileUrl = text.size() >= 7 && strncasecmp(text.c_str(), "file://", 7) == 0;
            const core::string path = ResolveAbsolutePath(core::string(text.c_str() + (fileUrl ? 7 : 0), kMemString));
            made = NSURL::FileURLWithPath(path.c_str());
        }
        if (Open(made))
            return true;
    }
    Close();
    m_Status = 2;
    return false;
}

bool AVFoundationMediaLoader::OpenWithFile(const core::string& path, uint64_t offset, uint64_t size)
{
    if (!m_DataProvider && !path.empty())
    {
        m_DataProvider = VX_NEW(VideoDataFileProvider, kMemVideo);
        if (m_DataProvider->Open(path.c_str(), offset, size) && Open(NSURL::URLWithString(EngineServedUrlString(path.c_str()))))
            return true;
    }
    Close();
    m_Status = 2;
    return false;
}

bool AVFoundationMediaLoader::Open(const NSURL& url)
{
    if (m_Asset)
        return false;
    AVURLAssetOptions options;
    options.preferPreciseDurationAndTiming = true;
    m_Asset = AVURLAsset::URLAssetWithURL(url, options);
    if (!m_Asset)
        return false;
    if (m_DataProvider)
        m_Asset->resourceLoader()->setDelegate(this, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0));
    m_PlayerReady = m_PlayerItemReady = m_AssetTracksReady = false;
    SetReadChunkSize(0);
    m_TrackSize[0] = m_TrackSize[1] = 0;
    m_Duration = m_FrameRate = 0;
    m_SourceHasAlpha = false;
    m_Initialized = true;
    std::vector<std::string> keys = {"tracks", "playable"};
    if (!IsHttpUrl(url))
        keys.push_back("duration");
    std::weak_ptr<AVFoundationMediaLoader> weak = weak_from_this();
    m_Asset->loadValuesAsynchronouslyForKeys(keys, [weak, keys] {
        if (std::shared_ptr<AVFoundationMediaLoader> self = weak.lock())
        {
            AVFoundationMediaLoader* loader = self.get();
            loader->UpdateQueueAdd([loader, keys] { loader->Prepare(loader->m_Asset, keys); });
            ReleaseOnMain(std::move(self));
        }
    });
    return true;
}

void AVFoundationMediaLoader::Prepare(const AVURLAssetRef& asset, const std::vector<std::string>& keys)
{
    if (!asset)
        return;
    for (const std::string& key : keys)
    {
        if (asset->statusOfValueForKey(key, nullptr) == AVKeyValueStatusLoaded)
            continue;
        // `asset` may be the loader's own, which the retry clears: nothing reads it after that.
        const NSURL url = asset->URL();
        if (key == "tracks" && ++m_FailedLoadTracksAttempts <= 4)
        {
            m_Asset->resourceLoader()->setDelegate(nullptr, nullptr);
            m_Asset.reset();
            if (Open(url))
                return;
        }
        m_Status = 2;
        ReportError("Player failed to load \"%s\"", url.absoluteString().c_str());
        return;
    }
    m_FailedLoadTracksAttempts = 0;
    if (!asset->isPlayable())
        WarningString("Video unsupported by hardware: may not play smoothly or play at all.");
    else
    {
        m_Composition = AVMutableComposition::composition();
        m_Composition->insertTimeRange(CMTimeRangeMake(kCMTimeZero, asset->duration()), asset, kCMTimeZero, nullptr);
        ScaleComposition(2);
        m_PlayerItem = AVPlayerItem::playerItemWithAsset(m_Composition);
        if (m_PlayerItem)
            m_PlayerItem->setAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithmTimeDomain);
    }
    if (!m_Composition)
    {
        m_CompositionRateMultiplier = 1;
        m_PlayerItem = AVPlayerItem::playerItemWithAsset(asset);
    }
    if (!m_PlayerItem)
    {
        ReportError("Player failed to create playback item for [%s]", asset->URL().absoluteString().c_str());
        return;
    }
    m_PlayerItem->addObserver(this, "status", NSKeyValueObservingOptionNew | NSKeyValueObservingOptionInitial, &s_StatusContext);
    m_ObservingItem = true;
    host::app::NotificationCenter& center = host::app::GetDefaultNotificationCenter();
    const void* item = m_PlayerItem.get();
    auto forItem = [this, item](void (AVFoundationMediaLoader::*handler)(const host::app::Notification&)) {
        return [this, item, handler](const host::app::Notification& n) {
            if (n.object == item)
                (this->*handler)(n);
        };
    };
    m_Notifications.push_back(center.AddObserver(AVPlayerItemDidPlayToEndTimeNotification, forItem(&AVFoundationMediaLoader::PlayerReachedEnd)));
    m_Notifications.push_back(
        center.AddObserver(AVPlayerItemFailedToPlayToEndTimeNotification, forItem(&AVFoundationMediaLoader::PlayerItemFailedToPlayToEndTime)));
    m_Notifications.push_back(center.AddObserver(AVPlayerItemPlaybackStalledNotification, forItem(&AVFoundationMediaLoader::HandleStallNotification)));
    m_Notifications.push_back(
        center.AddObserver(AVAudioSessionRouteChangeNotification, [this](const host::app::Notification& n) { HandleAudioHardwareRouteChanged(n); }));
    m_Player = AVPlayer::playerWithPlayerItem(m_PlayerItem);
    if (!m_Player)
    {
        ReportError("Player failed to initialize with [%s]", asset->URL().absoluteString().c_str());
        return;
    }
    m_Player->addObserver(this, "currentItem", NSKeyValueObservingOptionNew | NSKeyValueObservingOptionInitial, &s_CurrentItemContext);
    m_ObservingPlayer = true;
    m_Player->replaceCurrentItemWithPlayerItem(m_PlayerItem);
}

void AVFoundationMediaLoader::ScaleComposition(int32_t multiplier)
{
    if (!m_Composition || !m_Asset)
        return;
    m_Composition->scaleTimeRange(CMTimeRangeMake(kCMTimeZero, m_Composition->duration()), CMTimeMultiplyByFloat64(m_Asset->duration(), 1.0 / multiplier));
}

void AVFoundationMediaLoader::ReadTrackProperties()
{
    const std::vector<AVAssetTrackRef> video = m_Asset ? m_Asset->tracksWithMediaType(kCMMediaType_Video) : std::vector<AVAssetTrackRef>();
    if (video.empty())
    {
        ReportError("No video tracks found in %s", m_Asset ? m_Asset->URL().absoluteString().c_str() : "");
        return;
    }
    const AVAssetTrackRef& track = video.front();
    const std::vector<CMFormatDescription> formats = track->formatDescriptions();
    if (!formats.empty())
        CMVideoFormatDescriptionGetPresentationDimensions(formats.front(), false, false, m_TrackSize[0], m_TrackSize[1]);
    else
    {
        m_TrackSize[0] = track->naturalSize().width;
        m_TrackSize[1] = track->naturalSize().height;
    }
    m_TimeScale = track->naturalTimeScale();
    m_Duration = CMTimeGetSeconds(track->timeRange().duration);
    m_FrameRate = track->nominalFrameRate();
    m_SourceHasAlpha = false;
    if (!formats.empty())
    {
        const uint32_t subtype = CMFormatDescriptionGetMediaSubType(formats.front());
        m_SourceHasAlpha = subtype == kCVPixelFormatType_32ARGB || subtype == kCVPixelFormatType_32BGRA ||
                           (subtype == FourCC("ap4h") && CMFormatDescriptionGetDepth(formats.front()) == 32);
    }
    SetReadChunkSize(ReadChunkSizeForTrack(track->estimatedDataRate(), track->nominalFrameRate()));
    m_AssetTracksReady = true;
    m_CompositionRateMultiplier = 1;
    if (m_Composition)
        ScaleComposition(1);
    if (m_PlayerItem)
    {
        m_PlayerItem->setAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithmVarispeed);
        m_PlayerItem->setAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithmTimeDomain);
    }
}

void AVFoundationMediaLoader::observeValueForKeyPath(const std::string& keyPath, const void* object, const KeyValueChange& change, void* context)
{
    const bool wereReady = m_PlayerItemReady && m_AssetTracksReady;
    if (context == &s_StatusContext)
    {
        if (m_PlayerItem && object == m_PlayerItem.get() && keyPath == "status")
        {
            if (change.newValue == AVPlayerItemStatusFailed)
            {
                NSErrorRef error = m_PlayerItem->error();
                ReportError("Error decoding %s\n%s", m_Asset ? m_Asset->URL().absoluteString().c_str() : "", error ? error->localizedDescription.c_str() : "");
            }
            else if (change.newValue == AVPlayerItemStatusReadyToPlay && !m_AssetTracksReady)
                ReadTrackProperties();
        }
    }
    else if (context == &s_CurrentItemContext)
    {
        if (change.newObject != nullptr)
            m_PlayerItemReady = true;
    }
    if (m_PlayerItemReady && m_AssetTracksReady && !wereReady)
        UpdateQueueAdd([this] { ConfigureOutput(); });
}

void AVFoundationMediaLoader::ConfigureOutput()
{
    if (m_VideoOutput || !m_PlayerItem)
        return;
    CVPixelBufferAttributes attributes;
    attributes.pixelFormatType = kCVPixelFormatType_32BGRA;
    attributes.openGLESCompatibility = true;
    attributes.ioSurfaceProperties = true;
    attributes.metalCompatibility = true;
    m_VideoOutput = AVPlayerItemVideoOutput::WithPixelBufferAttributes(attributes);
    if (!m_VideoOutput)
    {
        ReportError("Player failed to create video output.");
        return;
    }
    m_PlayerItem->addOutput(m_VideoOutput);
    ConfigureAudioOutput();
    bool enabledOne = false;
    for (const AVPlayerItemTrackRef& track : m_PlayerItem->tracks())
        if (track->assetTrack()->mediaType() == kCMMediaType_Video)
        {
            track->setEnabled(!enabledOne);
            enabledOne = true;
        }
    m_PlayerReady = true;
    CallReadyCallback();
    if (m_PlayState == 0)
        Play();
}

void AVFoundationMediaLoader::CallReadyCallback()
{
    if (m_ReadyCallback)
        m_ReadyCallback(m_ReadyCallbackTarget);
}

void AVFoundationMediaLoader::RemoveNotificationObservers()
{
    host::app::NotificationCenter& center = host::app::GetDefaultNotificationCenter();
    for (host::app::NotificationCenter::ObserverId id : m_Notifications)
        center.RemoveObserver(id);
    m_Notifications.clear();
}

void AVFoundationMediaLoader::Close()
{
    if (m_Player)
        m_Player->pause();
    if (m_ObservingItem && m_PlayerItem)
        m_PlayerItem->removeObserver(this, "status", &s_StatusContext);
    if (m_ObservingPlayer && m_Player)
        m_Player->removeObserver(this, "currentItem", &s_CurrentItemContext);
    m_ObservingItem = m_ObservingPlayer = false;
    RemoveNotificationObservers();
    if (m_Asset)
    {
        m_Asset->resourceLoader()->setDelegate(nullptr, nullptr);
        // A request already on the delegate queue still reads the provider.
        m_Asset->cancelLoading();
        dispatch_queue_t queue = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0);
        if (m_DataProvider && !queue->IsCurrent())
            queue->Drain();
    }
    if (m_PlayerItem && m_VideoOutput)
        m_PlayerItem->removeOutput(m_VideoOutput);
    if (m_Player)
        m_Player->replaceCurrentItemWithPlayerItem(nullptr);
    for (MTAudioProcessingTapRef tap : m_AudioTaps)
        if (tap)
            MTAudioProcessingTapRelease(tap);
    m_AudioTaps.clear_dealloc();
    m_VideoOutput.reset();
    m_Asset.reset();
    m_PlayerItem.reset();
    m_Composition.reset();
    m_CompositionRateMultiplier = 0;
    m_PendingSeekTime = kCMTimeInvalid;
    m_ChangingCompositionRateMultiplier = false;
    m_Player.reset();
    if (m_DataProvider)
    {
        SimpleLock::AutoLock lock(m_DataProviderLock);
        VX_DELETE(m_DataProvider, kMemVideo);
        m_DataProvider = nullptr;
    }
    m_DirectAudioInfos.clear_dealloc();
    m_PlayerReady = m_PlayerItemReady = m_AssetTracksReady = false;
    SetReadChunkSize(0);
    m_FailedLoadTracksAttempts = 0;
    m_TrackSize[0] = m_TrackSize[1] = 0;
    m_Duration = 0;
    m_PlaybackRate = 1.0f;
    m_FrameRate = 0;
    m_SourceHasAlpha = false;
    m_PlayState = 2;
    m_Status = 0;
    m_LastProducedPixelBufferTime = kDistantPast;
    m_HaveReportedConnectivityError = false;
    m_Looping = false;
    m_ErrorCallback = nullptr;
    m_ReadyCallback = m_ReachedEndCallback = m_SeekCompletedCallback = nullptr;
    m_ErrorCallbackTarget = m_ReadyCallbackTarget = m_ReachedEndCallbackTarget = m_SeekCompletedCallbackTarget = nullptr;
    m_Initialized = false;
}

// ---- transport ----

void AVFoundationMediaLoader::Play()
{
    if (IsReady())
    {
        SetEffectivePlayerRate(m_PlaybackRate);
        m_PlayState = 1;
        m_LastProducedPixelBufferTime = Now();
    }
    else
        m_PlayState = 0;
}

void AVFoundationMediaLoader::Pause()
{
    if (m_Player)
        m_Player->pause();
    m_PlayState = 2;
}

void AVFoundationMediaLoader::Stop()
{
    if (IsReady())
    {
        m_Player->pause();
        SeekTo(kCMTimeZero, true, nullptr, nullptr, kCMTimeZero, kCMTimeZero);
    }
    m_PlayState = 2;
}

void AVFoundationMediaLoader::SetPlaybackRate(float rate)
{
    m_PlaybackRate = rate;
    if (m_PlayState == 1)
        SetEffectivePlayerRate(rate);
}

void AVFoundationMediaLoader::SetLoop(bool loop)
{
    if (!IsReady())
        return;
    m_Looping = loop;
    m_Player->setActionAtItemEnd(loop ? AVPlayerActionAtItemEndNone : AVPlayerActionAtItemEndPause);
}

bool AVFoundationMediaLoader::CanStep() const { return m_PlayerItem && m_PlayerItem->canStepForward(); }

void AVFoundationMediaLoader::StepForward()
{
    if (CanStep())
        m_PlayerItem->stepByCount(1);
}

void AVFoundationMediaLoader::SetEffectivePlayerRate(float x)
{
    if (!m_Player)
        return;
    if (!m_Composition)
    {
        m_Player->setRate(x);
        return;
    }
    const int32_t k = m_CompositionRateMultiplier;
    const int32_t m = m_ChangingCompositionRateMultiplier ? k : CompositionMultiplierForRate(x, k);
    const float r = x / float(m);
    if (m == k && m_Player->rate() == r)
        return;
    m_Player->pause();
    if (!CMTimeIsValid(m_PendingSeekTime))
        m_PendingSeekTime = MultiplyTimeByMultiplier(m_PlayerItem ? m_PlayerItem->currentTime() : kCMTimeZero, k);
    if (m != k)
    {
        m_CompositionRateMultiplier = m;
        m_ChangingCompositionRateMultiplier = true;
        ScaleComposition(m);
        m_PlayerItem->setAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithmVarispeed);
        m_PlayerItem->setAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithmTimeDomain);
    }
    const CMTime tolerance = CMTimeMakeWithSeconds(double(std::fabs(x) * 0.5f / float(m)), GetTimeScale());
    SeekTo(m_PendingSeekTime, false, nullptr, nullptr, x > 0 ? kCMTimeZero : tolerance, x < 0 ? kCMTimeZero : tolerance);
    m_Player->play();
    m_Player->setRate(r);
}

void AVFoundationMediaLoader::SeekTo(CMTime time) { SeekTo(time, false, nullptr, nullptr, kCMTimeZero, kCMTimeZero); }

void AVFoundationMediaLoader::SeekTo(CMTime time, bool doCallbacks, MediaLoaderEventCallback* completionCB, void* completionCBTarget, CMTime toleranceBefore,
                                     CMTime toleranceAfter)
{
    if (doCallbacks)
    {
        m_SeekCompletedCallback = completionCB;
        m_SeekCompletedCallbackTarget = completionCB ? completionCBTarget : nullptr;
    }
    m_PendingSeekTime = time;
    if (!m_Player)
        return;
    std::weak_ptr<AVFoundationMediaLoader> weak = weak_from_this();
    m_Player->seekToTime(DivideTimeByMultiplier(time, m_CompositionRateMultiplier), toleranceBefore, toleranceAfter, [weak, doCallbacks](bool finished) {
        std::shared_ptr<AVFoundationMediaLoader> self = weak.lock();
        if (!finished || !self)
            return;
        AVFoundationMediaLoader* loader = self.get();
        loader->UpdateQueueAdd([loader, doCallbacks] {
            loader->m_PendingSeekTime = kCMTimeInvalid;
            loader->m_LastProducedPixelBufferTime = loader->Now();
            if (loader->m_ChangingCompositionRateMultiplier)
            {
                loader->m_ChangingCompositionRateMultiplier = false;
                loader->SetEffectivePlayerRate(loader->m_PlaybackRate);
            }
            if (doCallbacks && loader->m_SeekCompletedCallback)
                loader->m_SeekCompletedCallback(loader->m_SeekCompletedCallbackTarget);
        });
        ReleaseOnMain(std::move(self));
    });
}

// ---- properties ----

uint32_t AVFoundationMediaLoader::GetWidth() const
{
    const uint32_t width = uint32_t(m_TrackSize[0]);
    return m_HasSplitAlpha ? width >> 1 : width;
}

int32_t AVFoundationMediaLoader::GetPixelFormat() const
{
    if (m_HasSplitAlpha)
        return 1;
    return m_AssetTracksReady && m_SourceHasAlpha ? 1 : 0;
}

CMTime AVFoundationMediaLoader::GetCurrentTime() const
{
    if (!IsReady())
        return kCMTimeZero;
    if (m_ChangingCompositionRateMultiplier)
        return m_PendingSeekTime;
    return MultiplyTimeByMultiplier(m_PlayerItem ? m_PlayerItem->currentTime() : kCMTimeZero, m_CompositionRateMultiplier);
}

// ---- platform delegate entries ----

void AVFoundationMediaLoader::PlayerReachedEnd(const host::app::Notification&)
{
    if (m_ChangingCompositionRateMultiplier)
        return;
    if (m_Looping)
        SeekTo(kCMTimeZero);
    else
        m_PlayState = 2;
    UpdateQueueAdd([this] {
        if (m_ReachedEndCallback)
            m_ReachedEndCallback(m_ReachedEndCallbackTarget);
    });
}

void AVFoundationMediaLoader::HandleStallNotification(const host::app::Notification&)
{
    const CMTime now = GetCurrentTime();
    WarningString(Format("Video playback stalled at %.2fs. Forcing resume.\n\nUnable to maintain real-time playback of clip.", CMTimeGetSeconds(now)).c_str());
    SeekTo(now);
}

void AVFoundationMediaLoader::HandleAudioHardwareRouteChanged(const host::app::Notification& notification)
{
    if (m_PlayState != 1 || notification.userInfo == nullptr)
        return;
    auto reason = notification.userInfo->find(AVAudioSessionRouteChangeReasonKey);
    if (reason == notification.userInfo->end())
        return;
    const uint64_t* value = std::any_cast<uint64_t>(&reason->second);
    if (value == nullptr || *value != 2)
        return;
    LogString("Restarting video playback after audio device change");
    if (m_Player)
        m_Player->pause();
    SetEffectivePlayerRate(m_PlaybackRate);
}

void AVFoundationMediaLoader::PlayerItemFailedToPlayToEndTime(const host::app::Notification& notification)
{
    std::string description;
    if (notification.userInfo)
        if (auto it = notification.userInfo->find(AVPlayerItemFailedToPlayToEndTimeErrorKey); it != notification.userInfo->end())
            if (const NSErrorRef* error = std::any_cast<NSErrorRef>(&it->second); error && *error)
                description = (*error)->localizedDescription;
    ReportError("Player failed to play to end \"%s\"\n%s", m_Asset ? m_Asset->URL().absoluteString().c_str() : "", description.c_str());
}

CVPixelBuffer* AVFoundationMediaLoader::copyPixelBufferForItemTime(CMTime& time)
{
    time = DivideTimeByMultiplier(time, m_CompositionRateMultiplier);
    if (m_VideoOutput && m_VideoOutput->hasNewPixelBufferForItemTime(time))
        if (CVPixelBuffer* buffer = m_VideoOutput->copyPixelBufferForItemTime(time, nullptr))
        {
            m_LastProducedPixelBufferTime = Now();
            m_HaveReportedConnectivityError = false;
            return buffer;
        }
    if (!m_HaveReportedConnectivityError && m_PlayState == 1 && !CMTimeIsValid(m_PendingSeekTime) && m_Asset && IsHttpUrl(m_Asset->URL()))
    {
        const double rate = m_Player ? m_Player->rate() : 0.0;
        if (Now() - m_LastProducedPixelBufferTime > std::max(2.0 / (m_FrameRate * rate), 5.0))
        {
            m_HaveReportedConnectivityError = true;
            ReportError("Player having difficulty streaming video \"%s\"", m_Asset->URL().absoluteString().c_str());
        }
    }
    return nullptr;
}

// ---- callbacks and the engine queue ----

void AVFoundationMediaLoader::SetErrorCallback(MediaLoaderErrorCallback* callback, void* target)
{
    m_ErrorCallback = callback;
    m_ErrorCallbackTarget = target;
}

void AVFoundationMediaLoader::SetReadyCallback(MediaLoaderEventCallback* callback, void* target)
{
    m_ReadyCallback = callback;
    m_ReadyCallbackTarget = target;
}

void AVFoundationMediaLoader::SetReachedEndCallback(MediaLoaderEventCallback* callback, void* target)
{
    m_ReachedEndCallback = callback;
    m_ReachedEndCallbackTarget = target;
}

void AVFoundationMediaLoader::UpdateQueueAdd(Block block)
{
    ReadWriteSpinLock::AutoWriteLock lock(m_UpdateQueueLock);
    if (!IsTerminated())
        m_UpdateQueue.push_back(std::move(block));
}

size_t AVFoundationMediaLoader::GetUpdateQueueSize()
{
    ReadWriteSpinLock::AutoWriteLock lock(m_UpdateQueueLock);
    return m_UpdateQueue.size();
}

void AVFoundationMediaLoader::UpdateQueueFlush()
{
    // A block may end the owner (an error callback releasing the playback); the loader stays
    // until the flush is over and skips what is left.
    std::shared_ptr<AVFoundationMediaLoader> keep = shared_from_this();
    if (!s_SpareQueue)
        s_SpareQueue = new std::vector<Block>();
    std::vector<Block> batch = std::move(*s_SpareQueue);
    batch.clear();
    {
        ReadWriteSpinLock::AutoWriteLock lock(m_UpdateQueueLock);
        batch.swap(m_UpdateQueue);
    }
    for (Block& block : batch)
    {
        if (IsTerminated())
            break;
        block();
    }
    batch.clear();
    *s_SpareQueue = std::move(batch);
}

void AVFoundationMediaLoader::ReportError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const core::string message = FormatV(format, args);
    va_end(args);
    if (IsMainThread())
    {
        if (m_ErrorCallback)
            m_ErrorCallback(m_ErrorCallbackTarget, message.c_str());
        return;
    }
    std::string text(message.c_str());
    UpdateQueueAdd([this, text] {
        if (m_ErrorCallback)
            m_ErrorCallback(m_ErrorCallbackTarget, text.c_str());
    });
}

// ---- engine-served media ----

bool AVFoundationMediaLoader::schemeSupported(const std::string& scheme) { return scheme == kVexalVideoScheme; }

bool AVFoundationMediaLoader::shouldWaitForLoadingOfRequestedResource(AVAssetResourceLoader*, AVAssetResourceLoadingRequest* request)
{
    if (!schemeSupported(request->request().scheme()))
        return false;
    if (AVAssetResourceLoadingContentInformationRequest* info = request->contentInformationRequest())
    {
        info->contentType = "public.mpeg-4";
        SimpleLock::AutoLock lock(m_DataProviderLock);
        info->contentLength = m_DataProvider ? int64_t(m_DataProvider->GetSize()) : 0;
        info->byteRangeAccessSupported = true;
    }
    AVAssetResourceLoadingDataRequest* data = request->dataRequest();
    if (!data)
        return true;
    ResourceBufferPool* pool = GetResourceBufferPool();
    if (!pool)
        return false;
    // A zero-length range is answered with no bytes and finished like any other.
    const bool served = ServeResourceRange(
        *pool, uint64_t(std::max<int64_t>(data->requestedOffset(), 0)), uint64_t(std::max<int64_t>(data->requestedLength(), 0)), GetReadChunkSize(),
        [this](uint64_t offset, size_t n, void* buffer) -> uint64_t {
            SimpleLock::AutoLock lock(m_DataProviderLock);
            return m_DataProvider ? m_DataProvider->ReadAt(offset, n, buffer) : 0;
        },
        [data](const NSDataRef& bytes) { data->respondWithData(bytes); }, [request] { return request->isCancelled(); });
    if (!served)
        return false;
    request->finishLoading();
    return true;
}

bool ServeResourceRange(ResourceBufferPool& pool, uint64_t offset, uint64_t requested, uint64_t readChunkSize,
                        const std::function<uint64_t(uint64_t offset, size_t n, void* buffer)>& read, const std::function<void(const NSDataRef&)>& respond,
                        const std::function<bool()>& cancelled)
{
    uint64_t remaining = requested;
    const uint64_t chunk = readChunkSize ? readChunkSize : kDefaultChunk;
    const uint64_t budget = readChunkSize ? 8 * readChunkSize : kDefaultBudget;
    do
    {
        const size_t n = size_t(std::min<uint64_t>(chunk, remaining));
        void* buffer = pool.AcquireResourceBuffer(n);
        const uint64_t r = read(offset, n, buffer);
        NSDataRef piece = NSData::dataWithBytesNoCopy(buffer, size_t(r), [&pool, n](void* bytes, size_t) { pool.ReturnResourceBuffer(bytes, n); });
        if (r == 0 && n != 0)
            return false;
        respond(piece);
        piece.reset();
        if (cancelled() || r == remaining)
            break;
        remaining -= r;
        offset += r;
    } while (requested - remaining < budget);
    return true;
}

// ---- audio ----

namespace
{
struct TapStorage
{
    PlayerPriv* clientInfo = nullptr;
    dynamic_array<float> interleave{kMemVideo};
    uint16_t trackIndex = 0;
    std::atomic<bool> stopped{false};
    // A process call between its stopped check and its last look at the owner.
    std::atomic<int32_t> reading{0};
    AudioSampleProvider* provider = nullptr;
};

// Keeps the owner's reads of one process call inside the stopped check.
struct OwnerRead
{
    explicit OwnerRead(TapStorage& s) : storage(s) { storage.reading.fetch_add(1); }
    ~OwnerRead() { storage.reading.fetch_sub(1); }
    TapStorage& storage;
};

void TapInit(MTAudioProcessingTapRef, void* clientInfo, void** storageOut)
{
    TapStorage* storage = VX_NEW(TapStorage, kMemVideo);
    storage->clientInfo = static_cast<PlayerPriv*>(clientInfo);
    *storageOut = storage;
}

void TapFinalize(MTAudioProcessingTapRef tap)
{
    auto* storage = static_cast<TapStorage*>(MTAudioProcessingTapGetStorage(tap));
    if (!storage)
        return;
    if (storage->provider)
        storage->provider->Release();
    VX_DELETE(storage, kMemVideo);
}

void TapPrepare(MTAudioProcessingTapRef tap, int64_t maxFrames, const AudioStreamBasicDescription* format)
{
    auto* storage = static_cast<TapStorage*>(MTAudioProcessingTapGetStorage(tap));
    storage->interleave.resize_uninitialized(size_t(maxFrames) * (format ? format->mChannelsPerFrame : 0));
}

void TapProcess(MTAudioProcessingTapRef tap, int64_t numberFrames, MTAudioProcessingTapFlags flags, AudioBufferList* bufferList, int64_t* framesOut,
                MTAudioProcessingTapFlags* flagsOut)
{
    (void)flags;
    *framesOut = 0;
    CMTimeRange range = kCMTimeRangeInvalid;
    if (MTAudioProcessingTapGetSourceAudio(tap, numberFrames, bufferList, flagsOut, &range, framesOut) != noErr)
        return;
    auto* storage = static_cast<TapStorage*>(MTAudioProcessingTapGetStorage(tap));
    const uint32_t h = bufferList->NumberBuffers();
    if (h == 0)
        return;
    size_t f = size_t(*framesOut);
    if (storage->interleave.size() < f * h)
        f = storage->interleave.size() / h;
    for (uint32_t b = 0; b < h; ++b)
    {
        AudioBuffer& buffer = bufferList->mBuffers[b];
        const float* samples = static_cast<const float*>(buffer.mData);
        const size_t available = std::min<size_t>(f, buffer.mDataByteSize / sizeof(float));
        for (size_t i = 0; i < f; ++i)
            storage->interleave[i * h + b] = i < available ? samples[i] : 0.0f;
        buffer.mDataByteSize = 0;
    }
    OwnerRead read(*storage);
    if (storage->stopped.load())
        return;
    AVFoundationVideoPlayback* owner = storage->clientInfo ? storage->clientInfo->playback : nullptr;
    if (!owner || !owner->IsAudioTrackEnabled(storage->trackIndex))
        return;
    if (IsTimeRangeUsable(range))
    {
        if (storage->provider)
            storage->provider->QueueSampleFrames(storage->interleave.data(), f * h);
    }
    else
        owner->DiscardQueuedAudio();
}

void StopTap(MTAudioProcessingTapRef tap)
{
    auto* storage = tap ? static_cast<TapStorage*>(MTAudioProcessingTapGetStorage(tap)) : nullptr;
    if (!storage)
        return;
    storage->stopped.store(true);
    // The owner is torn down next: a call that saw the flag clear finishes with it first.
    while (storage->reading.load() != 0)
        std::this_thread::yield();
}
} // namespace

AVAssetTrackRef AVFoundationMediaLoader::AudioTrack(uint16_t track) const
{
    if (!m_PlayerItem)
        return nullptr;
    const std::vector<AVAssetTrackRef> tracks = m_PlayerItem->asset()->tracksWithMediaType(kCMMediaType_Audio);
    return track < tracks.size() ? tracks[track] : nullptr;
}

core::string AVFoundationMediaLoader::GetAudioLanguageCode(uint16_t track) const
{
    if (track >= m_AudioTaps.size())
        return core::string(kMemVideo);
    const AVAssetTrackRef t = AudioTrack(track);
    return core::string(t ? t->languageCode().c_str() : "", kMemVideo);
}

bool AVFoundationMediaLoader::AudioFormat(uint16_t track, AudioStreamBasicDescription& format) const
{
    const AVAssetTrackRef t = track < m_AudioTaps.size() ? AudioTrack(track) : nullptr;
    const std::vector<CMFormatDescription> formats = t ? t->formatDescriptions() : std::vector<CMFormatDescription>();
    const AudioStreamBasicDescription* d = formats.empty() ? nullptr : CMAudioFormatDescriptionGetStreamBasicDescription(formats.front());
    if (d)
        format = *d;
    return d != nullptr;
}

uint16_t AVFoundationMediaLoader::GetAudioChannelCount(uint16_t track) const
{
    AudioStreamBasicDescription d;
    return AudioFormat(track, d) ? uint16_t(d.mChannelsPerFrame) : 0;
}

uint32_t AVFoundationMediaLoader::GetAudioSampleRate(uint16_t track) const
{
    AudioStreamBasicDescription d;
    return AudioFormat(track, d) ? uint32_t(d.mSampleRate) : 0;
}

float AVFoundationMediaLoader::GetDirectAudioVolume(uint16_t track) const { return track < m_DirectAudioInfos.size() ? m_DirectAudioInfos[track].volume : 0.0f; }

bool AVFoundationMediaLoader::GetDirectAudioMute(uint16_t track) const { return track < m_DirectAudioInfos.size() && m_DirectAudioInfos[track].mute != 0.0f; }

bool AVFoundationMediaLoader::ConfigureAudioOutput()
{
    if (!m_PlayerItem)
        return false;
    const std::vector<AVAssetTrackRef> audio = m_PlayerItem->asset()->tracksWithMediaType(kCMMediaType_Audio);
    const size_t n = audio.size();
    if (n < 1)
        return true;
    AVFoundationVideoPlayback* owner = m_PlayerPriv ? m_PlayerPriv->playback : nullptr;
    m_AudioTaps.resize_initialized(n, nullptr);
    std::vector<std::shared_ptr<AVAudioMixInputParameters>> parameters;
    bool direct = false;
    const std::vector<AVPlayerItemTrackRef> itemTracks = m_PlayerItem->tracks();
    for (size_t i = 0; i < n; ++i)
    {
        const uint16_t index = uint16_t(i);
        const bool enabled = owner && owner->IsAudioTrackEnabled(index);
        for (const AVPlayerItemTrackRef& t : itemTracks)
            if (t->assetTrack() == audio[i] && t->assetTrack()->mediaType() == kCMMediaType_Audio)
            {
                t->setEnabled(enabled);
                break;
            }
        if (!enabled)
            continue;
        if (!owner->HasAudioTrackDestination(index))
        {
            direct = true;
            continue;
        }
        const std::vector<CMFormatDescription> formats = audio[i]->formatDescriptions();
        const AudioStreamBasicDescription* d = formats.empty() ? nullptr : CMAudioFormatDescriptionGetStreamBasicDescription(formats.front());
        const uint16_t channels = d ? uint16_t(d->mChannelsPerFrame) : 0;
        const uint32_t rate = d ? uint32_t(d->mSampleRate) : 0;
        if (!owner->ConfigureAudioOutput(index, channels, rate))
            return false;
        MTAudioProcessingTapCallbacks callbacks;
        callbacks.version = kMTAudioProcessingTapCallbacksVersion_0;
        callbacks.clientInfo = m_PlayerPriv;
        callbacks.init = &TapInit;
        callbacks.finalize = &TapFinalize;
        callbacks.prepare = &TapPrepare;
        callbacks.process = &TapProcess;
        MTAudioProcessingTapRef tap = nullptr;
        if (MTAudioProcessingTapCreate(nullptr, &callbacks, kMTAudioProcessingTapCreationFlag_PostEffects, &tap) != noErr || !tap)
            return false;
        if (m_AudioTaps[i])
            MTAudioProcessingTapRelease(m_AudioTaps[i]);
        m_AudioTaps[i] = tap;
        auto* storage = static_cast<TapStorage*>(MTAudioProcessingTapGetStorage(tap));
        storage->trackIndex = index;
        if (const uint32_t id = owner->GetAudioSampleProviderId(index))
            storage->provider = AudioSampleProvider::Find(id);
        AVMutableAudioMixInputParametersRef p = AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(audio[i]);
        p->setAudioTapProcessor(tap);
        parameters.push_back(p);
    }
    if (direct)
        m_DirectAudioInfos.resize_initialized(n, DirectAudioInfo());
    std::shared_ptr<AVMutableAudioMix> mix = AVMutableAudioMix::audioMix();
    mix->setInputParameters(std::move(parameters));
    m_PlayerItem->setAudioMix(mix);
    return true;
}

void AVFoundationMediaLoader::InstallAudioMix(std::vector<std::shared_ptr<AVAudioMixInputParameters>> parameters, int32_t replacedTrackID)
{
    // A tapped track keeps its tap in every mix: without it the kit plays the track directly
    // and the tap stops seeing the samples it feeds the engine with.
    if (AVAudioMixRef current = m_PlayerItem->audioMix())
        for (const std::shared_ptr<AVAudioMixInputParameters>& p : current->inputParameters())
            if (p->audioTapProcessor() && p->trackID() != replacedTrackID)
                parameters.push_back(p);
    std::shared_ptr<AVMutableAudioMix> mix = AVMutableAudioMix::audioMix();
    mix->setInputParameters(std::move(parameters));
    m_PlayerItem->setAudioMix(mix);
}

void AVFoundationMediaLoader::ApplyDirectAudio(uint16_t track)
{
    const AVAssetTrackRef t = AudioTrack(track);
    if (!t || !m_PlayerItem)
        return;
    const DirectAudioInfo& info = m_DirectAudioInfos[track];
    AVMutableAudioMixInputParametersRef p = AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(t);
    p->setVolume(info.mute != 0.0f ? 0.0f : info.volume, kCMTimeZero);
    InstallAudioMix({p}, t->trackID());
}

void AVFoundationMediaLoader::SetDirectAudioVolume(float volume, uint16_t track)
{
    if (track >= m_DirectAudioInfos.size() || m_DirectAudioInfos[track].volume == volume)
        return;
    m_DirectAudioInfos[track].volume = volume;
    if (m_DirectAudioInfos[track].mute != 0.0f)
        return;
    ApplyDirectAudio(track);
}

void AVFoundationMediaLoader::SetDirectAudioMute(bool mute, uint16_t track)
{
    const float value = mute ? 1.0f : 0.0f;
    if (track >= m_DirectAudioInfos.size() || m_DirectAudioInfos[track].mute == value)
        return;
    m_DirectAudioInfos[track].mute = value;
    ApplyDirectAudio(track);
}

void AVFoundationMediaLoader::StopOutput()
{
    m_PlayerPriv = nullptr;
    {
        ReadWriteSpinLock::AutoWriteLock lock(m_UpdateQueueLock);
        m_UpdateQueue.clear();
    }
    // Every tap the loader made, not only those of the current mix: a direct-volume mix made
    // elsewhere must not leave one running into an owner that is going away.
    for (MTAudioProcessingTapRef tap : m_AudioTaps)
        StopTap(tap);
    if (m_PlayerItem)
        if (AVAudioMixRef mix = m_PlayerItem->audioMix())
            for (const std::shared_ptr<AVAudioMixInputParameters>& p : mix->inputParameters())
                StopTap(p->audioTapProcessor());
}
