#pragma once
// One playing video source as the player sees it, the audio outputs of its tracks, and the
// manager that owns every playback: it picks native or software playback, feeds the software
// ones' decode jobs in a fair order and deletes released ones once their jobs are done.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include "Modules/Video/Public/VideoPresentationClock.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/SharedObject.h"

class AudioSampleProvider;
class AudioSampleProviderChannel;
class BatchedJobScheduler;
class Texture;
class VideoClipPlayback;

// A source's kind: what decides native or software playback.
enum VideoMediaFormatKind : int32_t
{
    kVideoFormatPlatform = 0,
    kVideoFormatPlatformOther = 1,
    kVideoFormatOgg = 3,
    kVideoFormatWebM = 4,
    kVideoFormatOtherLocal = 6,
};

// Status codes shared by playbacks and the player.
enum VideoStatus : int32_t
{
    kVideoStatusNone = 0,
    kVideoStatusOutOfMemory = 1,
    kVideoStatusCannotReadFile = 2,
    kVideoStatusBadParameters = 4,
    kVideoStatusNoData = 5,
    kVideoStatusBadPermissions = 6,
    kVideoStatusDeviceNotAvailable = 7,
    kVideoStatusResourceNotAvailable = 8,
    kVideoStatusNetworkError = 9,
};

struct AudioTrackOutput
{
    int32_t audioSourceId = 0;
    bool routeToAudioSource = false;
    AudioSampleProviderChannel* channel = nullptr;
    AudioSampleProvider* provider = nullptr; // one reference held
    uint32_t providerId = 0;
    bool enabled = false;
    bool active = true;
    bool apiOnly = false;
};

class VideoPlayback
{
public:
    typedef void FrameDroppedCallback(void* userData, int64_t dropped);
    typedef void ResyncCallback(void* userData, double seconds);
    typedef void SeekCompletedCallback(void* userData);
    typedef void ErrorCallback(void* userData, const char* message);
    typedef void EventCallback(void* userData);

    VideoPlayback() = default;
    virtual ~VideoPlayback();
    VideoPlayback(const VideoPlayback&) = delete;
    VideoPlayback& operator=(const VideoPlayback&) = delete;

    virtual bool IsPlaying() = 0;
    virtual bool CanSyncToReference() { return true; }
    virtual double GetTime() = 0;
    virtual bool CanStep() = 0;
    virtual bool GetLoop() = 0;
    virtual void SetLoop(bool loop) = 0;
    virtual uint32_t GetWidth() = 0;
    virtual uint32_t GetHeight() = 0;
    virtual float GetFrameRate() = 0;
    virtual float GetDuration() = 0;
    virtual uint64_t GetFrameCount() = 0;
    virtual int32_t GetPixelFormat() = 0;
    virtual int32_t GetStatus() = 0;
    virtual bool IsReady() = 0;
    virtual bool IsPrepared() { return IsReady(); }
    virtual bool CanSetSkipOnDrop() { return false; }
    virtual void SetSkipOnDrop(bool) {}
    virtual bool GetSkipOnDrop() { return true; }
    virtual float GetPlaybackSpeed() { return GetPlaybackRate(); }
    virtual void SetPlaybackSpeed(float speed);
    virtual uint16_t GetAudioTrackCount() = 0;
    virtual core::string GetAudioLanguageCode(uint16_t track) = 0;
    virtual uint16_t GetAudioChannelCount(uint16_t track) = 0;
    virtual uint32_t GetAudioSampleRate(uint16_t track) = 0;
    virtual bool SupportsDirectAudio() { return true; }
    virtual float GetDirectAudioVolume(uint16_t track) = 0;
    virtual void SetDirectAudioVolume(uint16_t track, float volume) = 0;
    virtual bool GetDirectAudioMute(uint16_t track) = 0;
    virtual void SetDirectAudioMute(uint16_t track, bool mute) = 0;
    virtual uint32_t GetPixelAspectRatioNumerator() { return 1; }
    virtual uint32_t GetPixelAspectRatioDenominator() { return 1; }
    virtual void Update();
    virtual bool CanRelease() { return true; }
    virtual void RequestRelease() {}
    virtual void StartPlayback() = 0;
    virtual void PausePlayback() = 0;
    virtual void StopPlayback() = 0;
    virtual void SeekTo(SeekCompletedCallback* callback, void* userData, double time) = 0;
    virtual void SeekToFrame(int64_t frame, SeekCompletedCallback* callback, void* userData) = 0;
    virtual void StepForward() = 0;
    virtual float GetPlaybackRate() = 0;
    virtual void SetPlaybackRate(float rate) = 0;
    virtual VideoPresentationClock& GetPresentationClock() = 0;
    virtual bool PresentFrame(Texture* texture, int64_t* frameIndex) = 0;
    virtual bool PresentNextFrame(Texture* texture, int64_t* frameIndex) { return PresentFrame(texture, frameIndex); }
    virtual void ApplyAudioTrack(uint16_t) {}

    void Play();
    void Pause();
    void Stop();
    bool HasFrameToShow() { return GetPresentationClock().IsPlaying() || GetPresentationClock().IsPaused(); }
    void SeekToTime(double time, SeekCompletedCallback* callback, void* userData);
    void SeekToFrameNumber(int64_t frame, SeekCompletedCallback* callback, void* userData);
    bool UpdateTexture(Texture* texture, int64_t* frameIndex);
    void SetFrameDroppedCallback(FrameDroppedCallback* callback, void* userData);
    void SetReferenceClock(VideoReferenceClock* reference, ResyncCallback* callback, void* userData);
    void EnableAudioTrack(uint16_t track, bool enabled, bool apiOnly, int32_t audioSourceId);
    bool IsAudioTrackEnabled(uint16_t track) const { return track < m_AudioTracks.size() && m_AudioTracks[track].enabled; }
    bool HasAudioTrackDestination(uint16_t track) const;
    uint32_t GetAudioSampleProviderId(uint16_t track) const;
    // The track's provider, or none when the track is out of range or inactive.
    AudioSampleProvider* GetAudioSampleProvider(uint16_t track) const;
    bool ConfigureAudioOutput(uint16_t track, uint16_t channels, uint32_t sampleRate);
    void UpdateAudioOutputs();
    void ReleaseAudioOutputs();
    void DiscardQueuedAudio();
    void SyncToReference();

    int64_t GetLastFrameIndex() const { return m_LastFrameIndex; }
    const dynamic_array<AudioTrackOutput>& GetAudioTrackOutputs() const { return m_AudioTracks; }

protected:
    void SetProvidersActive(bool active);
    void ResizeAudioTracks(size_t count);
    static void OnSeekCompleted(void* self);
    static void OnSyncSeekCompleted(void* self);

    dynamic_array<AudioTrackOutput> m_AudioTracks{kMemVideo};
    FrameDroppedCallback* m_FrameDropped = nullptr;
    void* m_FrameDroppedUserData = nullptr;
    double m_SyncGain = 0.5;
    ResyncCallback* m_Resync = nullptr;
    void* m_ResyncUserData = nullptr;
    SeekCompletedCallback* m_SeekCompleted = nullptr;
    void* m_SeekCompletedUserData = nullptr;
    int64_t m_LastFrameIndex = -1;
    bool m_LastIndexInvalid = true;
};

// The base of the platform back end: its clock answers the playback's own time and rate.
class VideoNativePlayback : public VideoPlayback, public VideoPresentationClock
{
public:
    double GetTime() override = 0;
    double GetRate() override { return GetPlaybackRate(); }
    VideoPresentationClock& GetPresentationClock() override { return *this; }
    virtual double GetClockRate() { return GetPlaybackRate(); }
    virtual double GetClockTime() { return GetTime(); }
};

// What creates native playbacks: the video module installs its media-kit back end.
class IVideoNativePlaybackFactory
{
public:
    virtual ~IVideoNativePlaybackFactory() {}
    virtual bool CanPlay(int32_t kind, bool gpuConversionAllowed) = 0;
    virtual VideoNativePlayback* Create(const char* url, uint64_t offset, uint64_t size, int32_t maxBufferedFrames, int32_t kind, bool gpuConversionAllowed,
                                        bool splitAlpha, VideoPlayback::ErrorCallback* error, VideoPlayback::EventCallback* ready,
                                        VideoPlayback::EventCallback* reachedEnd, void* userData) = 0;
    virtual void PumpRunLoop() {}
};
void SetVideoNativePlaybackFactory(IVideoNativePlaybackFactory* factory);
IVideoNativePlaybackFactory* GetVideoNativePlaybackFactory();

int32_t ClassifyVideoUrl(const char* url);

// Closes waiting on jobs, and the released playbacks whose close has finished.
class PlaybackDeletionQueue
{
public:
    void AddPending();
    // From the closing job.
    void Push(VideoClipPlayback* playback);
    // Deletes what is queued; true when no close is pending.
    bool DeleteReady();
    int32_t GetPendingCount();
    // Shut-down: blocks until every pending close has pushed its playback.
    void WaitForCloses();

private:
    std::mutex m_Lock;
    std::condition_variable m_Closed;
    dynamic_array<VideoClipPlayback*> m_Ready{kMemVideo};
    int32_t m_Pending = 0;
};

// One line of the fair-share pick: a playback's weight, its buffered seconds and its
// entries in the schedule history.
struct VideoPickInput
{
    float weight;
    float buffered;
    float share;
};
// The winner's index, or -1.
int32_t PickFairShare(const VideoPickInput* inputs, size_t count);

class VideoPlaybackMgr
{
public:
    static constexpr int32_t kMaxBufferedFrames = 16;

    VideoPlaybackMgr() = default;
    ~VideoPlaybackMgr();

    VideoPlayback* CreateForUrl(const char* url, bool gpuConversionAllowed, VideoPlayback::ErrorCallback* error, VideoPlayback::EventCallback* ready,
                                VideoPlayback::EventCallback* reachedEnd, void* userData, bool managedUpdate);
    VideoPlayback* CreateForClip(const char* path, const char* alternativePath, uint64_t offset, uint64_t size, int32_t kind, bool gpuConversionAllowed,
                                 bool splitAlpha, VideoPlayback::ErrorCallback* error, VideoPlayback::EventCallback* ready,
                                 VideoPlayback::EventCallback* reachedEnd, void* userData, bool managedUpdate);
    void Release(VideoPlayback* playback);
    void Update();
    // Releases every playback and waits for their closes to finish.
    void Destroy();

    VideoClipPlayback* PickNextPlayback();
    void ScheduleJobs(VideoClipPlayback& playback, BatchedJobScheduler& scheduler);
    PlaybackDeletionQueue& GetDeletionQueue() { return m_DeletionQueue; }
    const dynamic_array<VideoClipPlayback*>& GetSoftwarePlaybacks() const { return m_Software; }
    const dynamic_array<VideoClipPlayback*>& GetScheduleHistory() const { return m_History; }
    const dynamic_array<VideoPlayback*>& GetManagedUpdateList() const { return m_ManagedUpdate; }

private:
    VideoPlayback* CreatePlayback(const char* url, const char* alternativePath, uint64_t offset, uint64_t size, int32_t kind, bool gpuConversionAllowed,
                                  bool splitAlpha, VideoPlayback::ErrorCallback* error, VideoPlayback::EventCallback* ready,
                                  VideoPlayback::EventCallback* reachedEnd, void* userData, bool managedUpdate);
    void AddManagedUpdate(VideoPlayback* playback);

    dynamic_array<VideoClipPlayback*> m_Software{kMemVideo};
    dynamic_array<VideoClipPlayback*> m_History{kMemVideo};
    dynamic_array<VideoPlayback*> m_Native{kMemVideo};
    dynamic_array<VideoPlayback*> m_ManagedUpdate{kMemVideo};
    int32_t m_MaxBufferedFrames = kMaxBufferedFrames;
    PlaybackDeletionQueue m_DeletionQueue;
};

// Created on first use.
VideoPlaybackMgr& GetVideoPlaybackMgr();
VideoPlaybackMgr* GetVideoPlaybackMgrPtr();
void DestroyVideoPlaybackMgr();
