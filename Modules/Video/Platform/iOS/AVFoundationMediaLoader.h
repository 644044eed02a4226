#pragma once
// The platform-side half of a native playback: it opens a URL, a local file or an engine-served
// byte range, builds the media kit's asset, composition, item, player and video output, follows
// readiness, runs the transport (speeds beyond the player's through a time-compressed
// composition), hands out pixel buffers, routes the tracks' audio, and queues whatever the kit
// raises on its own threads for the engine thread's flush.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Host/App/NotificationCenter.h"
#include "Host/Media/Asset.h"
#include "Host/Media/AudioProcessing.h"
#include "Host/Media/Player.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

struct PlayerPriv;
class VideoDataProvider;

namespace hm = host::media;

// The private scheme under which engine-served clips are read through the resource loader.
extern const char* const kVexalVideoScheme;

typedef void MediaLoaderErrorCallback(void* userData, const char* message);
typedef void MediaLoaderEventCallback(void* userData);

struct DirectAudioInfo
{
    float volume = 1.0f;
    float mute = 0.0f;
};

// Time arithmetic between media time and item time (item = media / multiplier).
hm::CMTime DivideTimeByMultiplier(hm::CMTime time, int32_t multiplier);
hm::CMTime MultiplyTimeByMultiplier(hm::CMTime time, int32_t multiplier);
// The multiplier a requested rate x needs at the current multiplier k.
int32_t CompositionMultiplierForRate(float x, int32_t k);
// Power of two nearest to data rate / frame rate, clamped to 128 KiB .. 16 MiB.
uint64_t ReadChunkSizeForTrack(float estimatedDataRate, float nominalFrameRate);
// "%@://%@" of the scheme and path, percent-escaped for UTF-8.
std::string EngineServedUrlString(const char* path);
class ResourceBufferPool;
// Answers one data request in pieces of the chunk size (4 MiB while it is 0) up to a budget of
// eight chunks (8 MiB); false when a read gives nothing, leaving the request unfinished. Each
// piece is a pool buffer handed over as it is: it goes back to the pool when the last holder
// of its data object lets go.
bool ServeResourceRange(ResourceBufferPool& pool, uint64_t offset, uint64_t requested, uint64_t readChunkSize,
                        const std::function<uint64_t(uint64_t offset, size_t n, void* buffer)>& read, const std::function<void(const hm::NSDataRef&)>& respond,
                        const std::function<bool()>& cancelled);

class AVFoundationMediaLoader final : public std::enable_shared_from_this<AVFoundationMediaLoader>,
                                      public hm::KeyValueObserver,
                                      public hm::AVAssetResourceLoaderDelegate
{
public:
    typedef std::function<void()> Block;

    static std::shared_ptr<AVFoundationMediaLoader> initWithPlayerPriv(PlayerPriv* priv, bool hasSplitAlpha);
    ~AVFoundationMediaLoader() override;
    AVFoundationMediaLoader(const AVFoundationMediaLoader&) = delete;
    AVFoundationMediaLoader& operator=(const AVFoundationMediaLoader&) = delete;

    // Life cycle.
    bool OpenWithURL(const core::string& url);
    bool OpenWithFile(const core::string& path, uint64_t offset, uint64_t size);
    bool Open(const hm::NSURL& url);
    void Prepare(const hm::AVURLAssetRef& asset, const std::vector<std::string>& keys);
    void ConfigureOutput();
    void Close();
    void StopOutput();

    // State.
    bool IsReady() const { return m_Player != nullptr && m_PlayerReady; }
    bool IsPlaying() const { return m_PlayState != 2; }
    bool IsTerminated() const { return m_PlayerPriv == nullptr; }
    int32_t GetStatus() const { return m_Status; }
    void SetStatus(int32_t status) { m_Status = status; }

    // Transport.
    void Play();
    void Pause();
    void Stop();
    void SeekTo(hm::CMTime time, bool doCallbacks, MediaLoaderEventCallback* completionCB, void* completionCBTarget, hm::CMTime toleranceBefore,
                hm::CMTime toleranceAfter);
    void SeekTo(hm::CMTime time);
    bool CanStep() const;
    void StepForward();
    void SetPlaybackRate(float rate);
    float GetPlaybackRate() const { return m_PlaybackRate; }
    void SetEffectivePlayerRate(float rate);
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Looping; }

    // Properties.
    double GetFrameRate() const { return m_FrameRate; }
    int32_t GetTimeScale() const { return m_AssetTracksReady ? m_TimeScale : 1000000000; }
    double GetDuration() const { return m_Duration; }
    uint32_t GetWidth() const;
    uint32_t GetHeight() const { return uint32_t(m_TrackSize[1]); }
    int32_t GetPixelFormat() const;
    bool HasSplitAlpha() const { return m_HasSplitAlpha; }
    hm::CMTime GetCurrentTime() const;

    // Audio.
    uint16_t GetAudioTrackCount() const { return uint16_t(m_AudioTaps.size()); }
    core::string GetAudioLanguageCode(uint16_t track) const;
    uint16_t GetAudioChannelCount(uint16_t track) const;
    uint32_t GetAudioSampleRate(uint16_t track) const;
    void SetDirectAudioVolume(float volume, uint16_t track);
    float GetDirectAudioVolume(uint16_t track) const;
    void SetDirectAudioMute(bool mute, uint16_t track);
    bool GetDirectAudioMute(uint16_t track) const;
    bool ConfigureAudioOutput();

    // Callbacks.
    void SetErrorCallback(MediaLoaderErrorCallback* callback, void* target);
    void SetReadyCallback(MediaLoaderEventCallback* callback, void* target);
    void SetReachedEndCallback(MediaLoaderEventCallback* callback, void* target);

    // Engine queue.
    void UpdateQueueAdd(Block block);
    void UpdateQueueFlush();
    void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Platform delegate entries.
    void observeValueForKeyPath(const std::string& keyPath, const void* object, const hm::KeyValueChange& change, void* context) override;
    void PlayerReachedEnd(const host::app::Notification& notification);
    void HandleStallNotification(const host::app::Notification& notification);
    void HandleAudioHardwareRouteChanged(const host::app::Notification& notification);
    void PlayerItemFailedToPlayToEndTime(const host::app::Notification& notification);
    // The caller owns the returned buffer; the time is rewritten to item time.
    hm::CVPixelBuffer* copyPixelBufferForItemTime(hm::CMTime& time);
    void outputMediaDataWillChange() {}
    bool shouldWaitForLoadingOfRequestedResource(hm::AVAssetResourceLoader* loader, hm::AVAssetResourceLoadingRequest* request) override;
    void didCancelLoadingRequest(hm::AVAssetResourceLoader*, hm::AVAssetResourceLoadingRequest*) override {}
    static bool schemeSupported(const std::string& scheme);

    // What tests look at.
    const hm::AVPlayerItemRef& GetPlayerItem() const { return m_PlayerItem; }
    const hm::AVPlayerRef& GetPlayer() const { return m_Player; }
    const hm::AVMutableCompositionRef& GetComposition() const { return m_Composition; }
    int32_t GetCompositionRateMultiplier() const { return m_CompositionRateMultiplier; }
    uint64_t GetReadChunkSize() const { return m_ReadChunkSize.load(std::memory_order_relaxed); }
    void SetReadChunkSize(uint64_t size) { m_ReadChunkSize.store(size, std::memory_order_relaxed); }
    hm::CMTime GetPendingSeekTime() const { return m_PendingSeekTime; }
    const dynamic_array<hm::MTAudioProcessingTapRef>& GetAudioTaps() const { return m_AudioTaps; }
    const dynamic_array<DirectAudioInfo>& GetDirectAudioInfos() const { return m_DirectAudioInfos; }
    size_t GetUpdateQueueSize();
    PlayerPriv* GetPlayerPriv() const { return m_PlayerPriv; }

private:
    AVFoundationMediaLoader(PlayerPriv* priv, bool hasSplitAlpha);
    static bool IsHttpUrl(const hm::NSURL& url);
    double Now() const;
    void ScaleComposition(int32_t multiplier);
    void ReadTrackProperties();
    void RemoveNotificationObservers();
    // Installs a mix of the given parameters plus the tapped tracks' own.
    void InstallAudioMix(std::vector<std::shared_ptr<hm::AVAudioMixInputParameters>> parameters, int32_t replacedTrackID);
    hm::AVAssetTrackRef AudioTrack(uint16_t track) const;
    // The richest decodable format of an audio track in range; false otherwise.
    bool AudioFormat(uint16_t track, hm::AudioStreamBasicDescription& format) const;
    void ApplyDirectAudio(uint16_t track);
    void CallReadyCallback();

    hm::AVURLAssetRef m_Asset;
    hm::AVPlayerItemRef m_PlayerItem;
    hm::AVMutableCompositionRef m_Composition;
    int32_t m_CompositionRateMultiplier = 0;
    hm::CMTime m_PendingSeekTime = hm::kCMTimeInvalid;
    bool m_ChangingCompositionRateMultiplier = false;
    hm::AVPlayerRef m_Player;
    hm::AVPlayerItemVideoOutputRef m_VideoOutput;
    VideoDataProvider* m_DataProvider = nullptr;
    SimpleLock m_DataProviderLock;
    dynamic_array<hm::MTAudioProcessingTapRef> m_AudioTaps{kMemVideo};
    dynamic_array<DirectAudioInfo> m_DirectAudioInfos{kMemVideo};
    bool m_Initialized = false;
    bool m_PlayerReady = false;
    bool m_PlayerItemReady = false;
    bool m_AssetTracksReady = false;
    // Set on the engine thread, read by resource requests on the loader's queue.
    std::atomic<uint64_t> m_ReadChunkSize{0};
    int32_t m_FailedLoadTracksAttempts = 0;
    int32_t m_PlayState = 2;
    double m_TrackSize[2] = {0, 0};
    int32_t m_TimeScale = 0;
    double m_Duration = 0;
    float m_PlaybackRate = 1.0f;
    double m_FrameRate = 0;
    bool m_SourceHasAlpha = false;
    bool m_HasSplitAlpha = false;
    int32_t m_Status = 0;
    double m_LastProducedPixelBufferTime;
    bool m_HaveReportedConnectivityError = false;
    MediaLoaderErrorCallback* m_ErrorCallback = nullptr;
    MediaLoaderEventCallback* m_ReadyCallback = nullptr;
    MediaLoaderEventCallback* m_ReachedEndCallback = nullptr;
    MediaLoaderEventCallback* m_SeekCompletedCallback = nullptr;
    void* m_ErrorCallbackTarget = nullptr;
    void* m_ReadyCallbackTarget = nullptr;
    void* m_ReachedEndCallbackTarget = nullptr;
    void* m_SeekCompletedCallbackTarget = nullptr;
    bool m_Looping = false;
    std::vector<Block> m_UpdateQueue;
    ReadWriteSpinLock m_UpdateQueueLock;
    PlayerPriv* m_PlayerPriv = nullptr;

    // The kit's notification registrations (item end, failure, stall; route changes).
    std::vector<host::app::NotificationCenter::ObserverId> m_Notifications;
    bool m_ObservingItem = false, m_ObservingPlayer = false;
};
