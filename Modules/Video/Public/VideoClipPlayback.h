#pragma once
// The software playback: opens its media on the background queue, decodes on job threads
// through its output (one job at a time, chained by the last job fence) and presents the frame
// of its clock's time. Everything but the jobs runs on the main thread.
#include <atomic>
#include "Modules/Video/Public/MediaAttributes.h"
#include "Modules/Video/Public/VideoPlayback.h"

class VideoMedia;
class VideoMediaOutput;

struct AudioTrackSettings
{
    float volume = 1.0f;
    bool mute = false;
};

struct SeekRequest
{
    JobFence fence;
    VideoPlayback::SeekCompletedCallback* callback = nullptr;
    void* userData = nullptr;
    double target = -1.0;
    uint8_t* result = nullptr;
};

struct OpenMediaRequest
{
    core::string url{kMemVideo};
    core::string alternativePath{kMemVideo};
    VideoClipPlayback* playback = nullptr;
    VideoMedia* media = nullptr;
    bool gpuConversionAllowed = false;
    int32_t maxBufferedFrames = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
    bool splitAlpha = false;
};

class VideoClipPlayback : public VideoPlayback
{
public:
    VideoClipPlayback(const char* url, const char* alternativePath, uint64_t offset, uint64_t size, int32_t maxBufferedFrames, int32_t kind,
                      bool gpuConversionAllowed, bool splitAlpha, EventCallback* ready, EventCallback* reachedEnd, void* userData);
    ~VideoClipPlayback() override;

    bool IsPlaying() override { return m_Clock.IsPlaying(); }
    double GetTime() override;
    bool CanStep() override { return true; }
    bool GetLoop() override { return m_Loop; }
    bool GetLoopConst() const { return m_Loop; }
    void SetLoop(bool loop) override { m_Loop = loop; }
    uint32_t GetWidth() override { return m_Width; }
    uint32_t GetHeight() override { return m_Height; }
    float GetFrameRate() override;
    float GetDuration() override;
    uint64_t GetFrameCount() override;
    int32_t GetPixelFormat() override;
    int32_t GetStatus() override { return m_Status; }
    bool IsReady() override;
    bool IsPrepared() override { return m_Prepared; }
    bool CanSetSkipOnDrop() override { return true; }
    void SetSkipOnDrop(bool skip) override { m_SkipOnDrop = skip; }
    bool GetSkipOnDrop() override { return m_SkipOnDrop; }
    uint16_t GetAudioTrackCount() override;
    core::string GetAudioLanguageCode(uint16_t track) override;
    uint16_t GetAudioChannelCount(uint16_t track) override;
    uint32_t GetAudioSampleRate(uint16_t track) override;
    float GetDirectAudioVolume(uint16_t track) override;
    void SetDirectAudioVolume(uint16_t track, float volume) override;
    bool GetDirectAudioMute(uint16_t track) override;
    void SetDirectAudioMute(uint16_t track, bool mute) override;
    uint32_t GetPixelAspectRatioNumerator() override;
    uint32_t GetPixelAspectRatioDenominator() override;
    void Update() override;
    // A playback whose open has finished, well or not, can go: nothing can become prepared later.
    bool CanRelease() override { return m_Prepared || m_OpenFinished.load(); }
    void RequestRelease() override { m_ReleasePending = true; }
    void StartPlayback() override {}
    void PausePlayback() override {}
    void StopPlayback() override;
    void SeekTo(SeekCompletedCallback* callback, void* userData, double time) override;
    void SeekToFrame(int64_t frame, SeekCompletedCallback* callback, void* userData) override;
    void StepForward() override;
    float GetPlaybackRate() override { return float(m_Clock.GetRate()); }
    void SetPlaybackRate(float rate) override;
    VideoPresentationClock& GetPresentationClock() override { return m_Clock; }
    bool PresentFrame(Texture* texture, int64_t* frameIndex) override;
    bool PresentNextFrame(Texture* texture, int64_t* frameIndex) override;
    void ApplyAudioTrack(uint16_t track) override;

    // Main thread, chosen by the manager.
    void ScheduleJobs(BatchedJobScheduler& scheduler);
    // The output's request for a seek ahead because decoding fell behind.
    void StartCatchUpSeek(double time);
    // Main thread, at the manager's release: the close runs on jobs, then the deletion queue.
    void StartClose(PlaybackDeletionQueue& queue);

    bool HasSeekPending() const { return m_PendingSeek >= 0; }
    bool IsRewindPending() const { return m_RewindPending.load(); }
    bool HasQueuedSeeks() const { return !m_SeekQueue.empty(); }
    bool IsCatchUpSeek() const { return m_CatchUpSeek; }
    double GetPendingSeekTime() const { return m_PendingSeek; }
    // The open job makes it: none until the open has finished.
    VideoMediaOutput* GetOutput() const { return m_OpenFinished.load(std::memory_order_acquire) ? m_Output : nullptr; }
    // None until the open job has finished well (and after a failed one).
    VideoMedia* GetMedia() const { return Media(); }
    bool HasNoMedia() const { return m_NoMedia; }
    float GetDecodeWeight() const { return m_DecodeWeight; }
    int32_t& HistoryCount() { return m_HistoryCount; }
    bool IsReleasePending() const { return m_ReleasePending; }
    bool IsOpenFinished() const { return m_OpenFinished.load(); }
    const std::atomic<uint32_t>& GetGeneration() const { return m_Generation; }
    // Waits for the open job (tests and teardown).
    void WaitForOpen();
    // Main thread: waits for every job scheduled so far (tests, benchmarks).
    void SyncJobs();
    // The fence of the jobs scheduled so far, for a caller that paces itself by older ones.
    JobFence GetLastJobFence() const { return m_LastJob; }
    // The clock's source, injected by tests.
    void SetSourceClock(VideoSourceClock* source) { m_Clock.SetSourceClock(source); }

private:
    static void OpenMediaJob(void* data);
    static void CloseJob(void* data);
    static void QueueCloseJob(void* data);
    static void SeekJob(void* data);
    static void RewindJob(void* data);
    static void ReadyJob(void* data);
    void FinishOpen(OpenMediaRequest* request);
    void CompleteSeeks();
    void CheckEnd();
    bool PresentFrameAt(Texture* texture, int64_t* frameIndex, double time);
    VideoMedia* Media() const { return m_OpenFinished.load(std::memory_order_acquire) && !m_OpenFailed.load() ? m_Media : nullptr; }

    int32_t m_HistoryCount = 0;
    bool m_Prepared = false;
    double m_PendingSeek = -1.0;
    std::atomic<bool> m_RewindPending{false};
    JobFence m_RewindFence;
    bool m_CatchUpSeek = false;
    dynamic_array<SeekRequest> m_SeekQueue{kMemVideo};
    VideoMedia* m_Media = nullptr;
    VideoMediaOutput* m_Output = nullptr;
    dynamic_array<AudioTrackSettings> m_TrackSettings{kMemVideo};
    std::atomic<OpenMediaRequest*> m_OpenRequest{nullptr};
    VideoClipPresentationClock m_Clock;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    float m_DecodeWeight = 1.0f;
    bool m_Loop = false;
    std::atomic<int32_t> m_Status{0};
    bool m_SkipOnDrop = true;
    EventCallback* m_ReachedEnd = nullptr;
    void* m_ReachedEndUserData = nullptr;
    EventCallback* m_Ready = nullptr;
    void* m_ReadyUserData = nullptr;
    SeekCompletedCallback* m_SeekCallback = nullptr;
    void* m_SeekUserData = nullptr;
    bool m_ReleasePending = false;
    double m_LastEndCheckTime = -1.0;
    JobFence m_LastJob;
    std::atomic<uint32_t> m_Generation{0};
    JobFence m_OpenJob;
    bool m_ResyncFromFrame = true;
    std::atomic<bool> m_OpenFinished{false};
    std::atomic<bool> m_OpenFailed{false};
    bool m_NoMedia = false;
    PlaybackDeletionQueue* m_DeletionQueue = nullptr;
};
