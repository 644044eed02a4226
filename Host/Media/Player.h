#pragma once
// Player items and players: an item's status and tracks, its clock (item time runs at the
// player's rate on the kit's clock), seeks with tolerances, stepping, the end of the item and
// its notifications, the video output that hands out a pixel buffer when a new frame is due,
// and the item's audio, played on the kit's "MediaAudio" thread through its audio mix's taps
// to the direct output. Status changes, notifications and seek completions arrive on the main
// thread, through the main queue.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "Host/Media/Asset.h"
#include "Host/Media/AudioProcessing.h"
#include "Host/Media/CoreVideo.h"
#include "Host/Media/Foundation.h"

namespace host::app
{
class Clock;
}

namespace host::media
{
class AVPlayer;
class AVPlayerItem;
struct ItemAudioState;

// The clock playback follows; null goes back to the main run loop's.
void SetMediaClock(host::app::Clock* clock);
double MediaClockNow();
// Waits until the loading, global and audio queues have run what they hold (not the main queue).
void WaitUntilMediaIdle();
// On a virtual clock a frame's length says nothing of what other threads did in it: when set,
// the main thread waits for the media work it asks for (an item's audio up to its time; the
// engine's video decodes of the frame), so every run hears and shows the same. Off by default.
void SetWaitsForMediaThreads(bool waits);
bool WaitsForMediaThreads();

extern const char* const AVPlayerItemDidPlayToEndTimeNotification;
extern const char* const AVPlayerItemFailedToPlayToEndTimeNotification;
extern const char* const AVPlayerItemPlaybackStalledNotification;
extern const char* const AVPlayerItemFailedToPlayToEndTimeErrorKey;
// Posted by whoever changes the audio route (tests here); the reason is a uint64_t.
extern const char* const AVAudioSessionRouteChangeNotification;
extern const char* const AVAudioSessionRouteChangeReasonKey;
extern const char* const AVAudioTimePitchAlgorithmTimeDomain;
extern const char* const AVAudioTimePitchAlgorithmVarispeed;
extern const char* const AVAudioTimePitchAlgorithmSpectral;

enum AVPlayerItemStatus : int
{
    AVPlayerItemStatusUnknown = 0,
    AVPlayerItemStatusReadyToPlay = 1,
    AVPlayerItemStatusFailed = 2,
};

enum AVPlayerActionAtItemEnd : int
{
    AVPlayerActionAtItemEndAdvance = 0,
    AVPlayerActionAtItemEndPause = 1,
    AVPlayerActionAtItemEndNone = 2,
};

class AVPlayerItemTrack
{
public:
    explicit AVPlayerItemTrack(AVAssetTrackRef track) : m_Track(std::move(track)) {}
    const AVAssetTrackRef& assetTrack() const { return m_Track; }
    bool isEnabled() const { return m_Enabled.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled) { m_Enabled.store(enabled, std::memory_order_relaxed); }

private:
    AVAssetTrackRef m_Track;
    std::atomic<bool> m_Enabled{true};
};
typedef std::shared_ptr<AVPlayerItemTrack> AVPlayerItemTrackRef;

class AVPlayerItemVideoOutput
{
public:
    // Null unless the attributes ask for 'BGRA' (the one format made here).
    static std::shared_ptr<AVPlayerItemVideoOutput> WithPixelBufferAttributes(const CVPixelBufferAttributes& attributes);
    const CVPixelBufferAttributes& pixelBufferAttributes() const { return m_Attributes; }
    // Whether the frame shown at the item time is not the one last handed out.
    bool hasNewPixelBufferForItemTime(CMTime itemTime);
    // That frame as a new BGRA buffer the caller owns (one reference), or null when no new frame
    // is due, the output is on no item, or decoding failed (which fails the item).
    CVPixelBuffer* copyPixelBufferForItemTime(CMTime itemTime, CMTime* itemTimeForDisplay);

private:
    friend class AVPlayerItem;
    explicit AVPlayerItemVideoOutput(const CVPixelBufferAttributes& attributes) : m_Attributes(attributes) {}
    bool FrameAt(CMTime itemTime, size_t& k, std::shared_ptr<AVPlayerItem>& item);
    CVPixelBufferAttributes m_Attributes;
    std::mutex m_Lock;
    std::weak_ptr<AVPlayerItem> m_Item;
    size_t m_Last = SIZE_MAX;
};
typedef std::shared_ptr<AVPlayerItemVideoOutput> AVPlayerItemVideoOutputRef;

class AVPlayerItem final : public KeyValueObservable, public std::enable_shared_from_this<AVPlayerItem>
{
public:
    // Starts loading the asset's keys; the status turns ready or failed on the main thread.
    static std::shared_ptr<AVPlayerItem> playerItemWithAsset(const AVAssetRef& asset);
    ~AVPlayerItem() override;

    AVPlayerItemStatus status() const;
    NSErrorRef error() const;
    const AVAssetRef& asset() const { return m_Asset; }
    // Empty until ready.
    std::vector<AVPlayerItemTrackRef> tracks() const;
    CMTime duration() const;
    CMTime currentTime() const;
    const std::string& audioTimePitchAlgorithm() const { return m_PitchAlgorithm; }
    void setAudioTimePitchAlgorithm(const std::string& algorithm) { m_PitchAlgorithm = algorithm; }
    AVAudioMixRef audioMix() const;
    void setAudioMix(AVAudioMixRef mix);
    // Moves the time by whole video frames; the rate is left as it is.
    bool canStepForward() const;
    bool canStepBackward() const;
    void stepByCount(int64_t count);
    void seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter, std::function<void(bool)> completion);
    void addOutput(const AVPlayerItemVideoOutputRef& output);
    void removeOutput(const AVPlayerItemVideoOutputRef& output);
    std::vector<AVPlayerItemVideoOutputRef> outputs() const;

protected:
    KeyValueChange ValueForKey(const std::string& keyPath) const override;

private:
    friend class AVPlayer;
    friend class AVPlayerItemVideoOutput;
    friend struct ItemAudioState;
    explicit AVPlayerItem(AVAssetRef asset);
    void Prepare();
    void BecomeReadyOrFail();
    // Main thread: fails the item (once) and posts the failed-to-play-to-end notification.
    void Fail(NSErrorRef error);
    double ItemSecondsLocked() const;
    double DurationSeconds() const;
    void SetRate(double rate);
    void SetTimeSeconds(double seconds);
    double FactorToMedia() const { return m_Asset->GetTimeToSourceFactor(); }
    void ResetOutputs();
    void ScheduleAudio();

    AVAssetRef m_Asset;
    std::shared_ptr<AVURLAsset> m_Source;
    mutable std::mutex m_Lock;
    AVPlayerItemStatus m_Status = AVPlayerItemStatusUnknown;
    NSErrorRef m_Error;
    std::vector<AVPlayerItemTrackRef> m_Tracks;
    std::string m_PitchAlgorithm;
    AVAudioMixRef m_Mix;
    std::vector<AVPlayerItemVideoOutputRef> m_Outputs;
    // Item time: anchor seconds at a clock reading, moving at the rate.
    double m_Anchor = 0, m_AnchorClock = 0, m_Rate = 0;
    std::function<void(bool)> m_PendingSeek;
    uint64_t m_SeekId = 0;
    std::shared_ptr<ItemAudioState> m_Audio;
    std::weak_ptr<AVPlayer> m_Player;
};
typedef std::shared_ptr<AVPlayerItem> AVPlayerItemRef;

class AVPlayer final : public KeyValueObservable, public std::enable_shared_from_this<AVPlayer>
{
public:
    static std::shared_ptr<AVPlayer> playerWithPlayerItem(const AVPlayerItemRef& item);
    ~AVPlayer() override;

    AVPlayerItemRef currentItem() const;
    // Main thread.
    void replaceCurrentItemWithPlayerItem(const AVPlayerItemRef& item);
    float rate() const;
    void setRate(float rate);
    void play() { setRate(1.0f); }
    void pause() { setRate(0.0f); }
    AVPlayerActionAtItemEnd actionAtItemEnd() const { return m_ActionAtEnd; }
    void setActionAtItemEnd(AVPlayerActionAtItemEnd action) { m_ActionAtEnd = action; }
    CMTime currentTime() const;
    void seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter, std::function<void(bool)> completion);
    void seekToTime(CMTime time) { seekToTime(time, kCMTimePositiveInfinity, kCMTimePositiveInfinity, nullptr); }

protected:
    KeyValueChange ValueForKey(const std::string& keyPath) const override;

private:
    friend class AVPlayerItem;
    AVPlayer() = default;
    void ApplyRate();
    void Schedule();
    void Service();

    mutable std::mutex m_Lock;
    AVPlayerItemRef m_Item;
    float m_Rate = 0;
    AVPlayerActionAtItemEnd m_ActionAtEnd = AVPlayerActionAtItemEndAdvance;
    bool m_Scheduled = false, m_EndReported = false;
};
typedef std::shared_ptr<AVPlayer> AVPlayerRef;
} // namespace host::media
