#pragma once
// Between a decoding media and the software playback: decode jobs fill a pool of frames, the
// playback asks for the frame of a time, the output asks the playback to catch up when decoding
// falls behind, and writes the chosen frame into the player's texture.
#include <atomic>
#include <cstdint>
#include <mutex>
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Utilities/DynamicArray.h"

class AudioSampleProvider;
class BatchedJobScheduler;
class Texture;
class Texture2D;
class VideoClipPlayback;
class VideoMedia;

// What a playback hands to the decode scheduling.
struct VideoDecodeRequest
{
    AudioSampleProvider* const* providers = nullptr; // one per audio track, or none
    uint16_t providerCount = 0;
    bool loop = false;
    const std::atomic<uint32_t>* generation = nullptr;
    BatchedJobScheduler* scheduler = nullptr;
    JobFence dependency;
    float speed = 1.0f;
    double playbackFrameRate = 30;
};

class VideoMediaOutputFrame
{
public:
    virtual ~VideoMediaOutputFrame() {}
};

class VideoMediaOutput
{
public:
    virtual ~VideoMediaOutput() {}
    virtual JobFence ScheduleFlush(JobFence dependency, BatchedJobScheduler* scheduler) = 0;
    virtual bool IsBufferedEnough() = 0;
    virtual bool HasEnoughFrames() { return IsBufferedEnough(); }
    virtual int32_t GetReadyFrameCount() = 0;
    virtual bool FindFrame(VideoClipPlayback& playback, VideoMediaOutputFrame*& frame, double time) = 0;
    virtual bool CopyFrameToTexture(Texture* target, VideoMediaOutputFrame* frame, VideoClipPlayback& playback, int64_t* frameIndex) = 0;
    virtual bool HasAlpha() = 0;
    virtual bool HandlesLooping() = 0;
    virtual bool GetNextFrameTime(double& seconds) = 0;
    virtual void AddLoopOffset(double seconds) = 0;
    virtual void SkipTo(VideoClipPlayback& playback, double time, double next) = 0;
    virtual JobFence ScheduleDecode(const VideoDecodeRequest& request) = 0;
    virtual int32_t GetFreeSlotCount() = 0;
    virtual int32_t GetError() { return m_Error; }
    virtual void CreateResources() {}
    virtual void OnClose() {}
    virtual void ResetLoopOffset() {}
    virtual VideoMedia* GetMedia() = 0;
    virtual int32_t GetCatchUpFrames() { return 20; }
    // 1 when the frames carry alpha.
    int32_t GetPixelFormat() { return HasAlpha() ? 1 : 0; }

    // 1 / the video track's frame rate; 0 without media or rate.
    double FrameDuration();
    // Seconds of n frames at the playback's speed and rate.
    static double Span(const VideoClipPlayback& playback, double frameDuration, double frames);
    void CatchUp(VideoClipPlayback& playback, double time);

protected:
    int32_t m_Error = 0;
};

// A pooled frame: planes (luma, chroma, second chroma) or one RGBA image.
class VideoClipImage : public VideoMediaOutputFrame
{
public:
    VideoClipImage(bool planar, bool alpha, bool separateChroma, int32_t width, int32_t height);
    bool IsValid() const { return main.GetImageData() != nullptr; }

    Image main;
    Image chroma;
    Image chroma2;
    int64_t frameIndex = 0;
    double time = 0;
    double offset = 0;
    bool ready = false;
    bool inUse = false;
};

class VideoMediaMemoryOutput : public VideoMediaOutput
{
public:
    VideoMediaMemoryOutput(VideoMedia* media, bool planarWanted, int32_t maxFrames);
    ~VideoMediaMemoryOutput() override;

    JobFence ScheduleFlush(JobFence dependency, BatchedJobScheduler* scheduler) override;
    bool IsBufferedEnough() override;
    int32_t GetReadyFrameCount() override;
    bool FindFrame(VideoClipPlayback& playback, VideoMediaOutputFrame*& frame, double time) override;
    bool CopyFrameToTexture(Texture* target, VideoMediaOutputFrame* frame, VideoClipPlayback& playback, int64_t* frameIndex) override;
    bool HasAlpha() override;
    bool HandlesLooping() override { return true; }
    bool GetNextFrameTime(double& seconds) override;
    void AddLoopOffset(double seconds) override;
    void SkipTo(VideoClipPlayback& playback, double time, double next) override;
    JobFence ScheduleDecode(const VideoDecodeRequest& request) override;
    int32_t GetFreeSlotCount() override;
    void CreateResources() override;
    void ResetLoopOffset() override;
    VideoMedia* GetMedia() override { return m_Media; }
    int32_t GetCatchUpFrames() override;

    bool IsPlanar() const { return m_Planar; }
    bool HasAlphaPlane() const { return m_Alpha; }
    size_t GetPoolSize() const { return m_Frames.size(); }
    double GetCatchUpFactor() const { return m_CatchUpFactor; }
    int32_t GetDecodesInFlight() const { return m_InFlight.load(); }
    int32_t GetDecodeKind() const;
    // The frames in list order, for tests and the decode jobs.
    dynamic_array<VideoClipImage*>& GetFrames() { return m_Frames; }
    std::mutex& GetPoolLock() { return m_PoolLock; }
    float GetPoolTimeOffset() const { return m_PoolTimeOffset.load(); }

private:
    struct DecodeJobData;
    static void DecodeJob(void* data);
    static void FlushJob(void* data);
    // Under the pool lock: the ready frame with the largest time below the limit.
    VideoClipImage* ChooseFrame(double limit, double* first, double* last, int32_t* readyCount);
    // Moves the frame (and, with `before`, every frame ahead of it) to the list's end, free.
    void ReleaseFrames(VideoClipImage* frame, bool before, bool itself);
    void DecodeOne(DecodeJobData& job);

    VideoMedia* m_Media;
    dynamic_array<VideoClipImage*> m_Frames{kMemVideo};
    std::mutex m_PoolLock;
    std::atomic<int32_t> m_InFlight{0};
    // A clip's decodes go back to the thread that ran the last one, whose caches hold the decoder.
    JobAffinity m_DecodeAffinity;
    std::atomic<float> m_PoolTimeOffset{0};
    bool m_Planar = false;
    bool m_Alpha = false;
    bool m_SeparateChroma = false;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_TrackPixelFormat = 0;
    int32_t m_TrackAlphaMode = 0;
    Texture2D* m_PlaneTextures[3] = {nullptr, nullptr, nullptr};
    int32_t m_PlaneTextureIds[3] = {0, 0, 0};
    dynamic_array<float> m_AudioScratch{kMemVideo};
    double m_CatchUpFactor = 1.0;
};

// The frame a texture output picks: only its time, since the media holds the picture.
class VideoTextureFrame : public VideoMediaOutputFrame
{
public:
    double time = 0;
};

class VideoMediaTextureOutput : public VideoMediaOutput
{
public:
    static constexpr int32_t kMaxInFlight = 8;
    explicit VideoMediaTextureOutput(VideoMedia* media) : m_Media(media) {}

    JobFence ScheduleFlush(JobFence dependency, BatchedJobScheduler*) override { return dependency; }
    bool IsBufferedEnough() override;
    int32_t GetReadyFrameCount() override;
    bool FindFrame(VideoClipPlayback& playback, VideoMediaOutputFrame*& frame, double time) override;
    bool CopyFrameToTexture(Texture* target, VideoMediaOutputFrame* frame, VideoClipPlayback& playback, int64_t* frameIndex) override;
    bool HasAlpha() override;
    bool HandlesLooping() override { return false; }
    bool GetNextFrameTime(double& seconds) override;
    void AddLoopOffset(double seconds) override { m_TimeOffset += seconds; }
    void SkipTo(VideoClipPlayback&, double, double) override {}
    JobFence ScheduleDecode(const VideoDecodeRequest& request) override;
    int32_t GetFreeSlotCount() override;
    VideoMedia* GetMedia() override { return m_Media; }
    int32_t GetDecodesInFlight() const { return m_InFlight.load(); }

private:
    struct DecodeJobData;
    static void DecodeJob(void* data);

    VideoMedia* m_Media;
    dynamic_array<float> m_AudioScratch{kMemVideo};
    std::atomic<int32_t> m_InFlight{0};
    double m_TimeOffset = 0;
    double m_LastFrameTime = 0;
    VideoTextureFrame m_Frame;
};
