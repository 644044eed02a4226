#pragma once
// The native back end of the playback interface: one media loader drives the media kit's player;
// each presented frame is the kit's pixel buffer for the item time, blitted into the target. Its
// factory answers the playback manager for the kit's formats.
#include <memory>
#include "Modules/Video/Platform/iOS/TextureCache.h"
#include "Modules/Video/Public/VideoPlayback.h"

class AVFoundationMediaLoader;
class AVFoundationVideoPlayback;

struct PlayerPriv
{
    std::shared_ptr<AVFoundationMediaLoader> loader;
    AVFoundationVideoPlayback* playback = nullptr;
    // A byte range of an engine file rather than a URL; true until the open decides.
    bool engineServed = true;
    PixelBufferBlitter blitter;
};

class AVFoundationVideoPlayback final : public VideoNativePlayback
{
public:
    AVFoundationVideoPlayback(const char* source, uint64_t offset, uint64_t size, bool splitAlpha, ErrorCallback* error, EventCallback* ready,
                              EventCallback* reachedEnd, void* userData);
    ~AVFoundationVideoPlayback() override;

    bool IsPlaying() override;
    bool CanSyncToReference() override { return true; }
    double GetTime() override;
    bool CanStep() override;
    bool GetLoop() override;
    void SetLoop(bool loop) override;
    uint32_t GetWidth() override;
    uint32_t GetHeight() override;
    float GetFrameRate() override;
    float GetDuration() override;
    uint64_t GetFrameCount() override;
    int32_t GetPixelFormat() override;
    int32_t GetStatus() override;
    bool IsReady() override;
    uint16_t GetAudioTrackCount() override;
    core::string GetAudioLanguageCode(uint16_t track) override;
    uint16_t GetAudioChannelCount(uint16_t track) override;
    uint32_t GetAudioSampleRate(uint16_t track) override;
    bool SupportsDirectAudio() override { return true; }
    float GetDirectAudioVolume(uint16_t track) override;
    void SetDirectAudioVolume(uint16_t track, float volume) override;
    bool GetDirectAudioMute(uint16_t track) override;
    void SetDirectAudioMute(uint16_t track, bool mute) override;
    void Update() override;
    void StartPlayback() override;
    void PausePlayback() override;
    void StopPlayback() override;
    void SeekTo(SeekCompletedCallback* callback, void* userData, double time) override;
    void SeekToFrame(int64_t frame, SeekCompletedCallback* callback, void* userData) override;
    void StepForward() override;
    float GetPlaybackRate() override;
    void SetPlaybackRate(float rate) override;
    bool PresentFrame(Texture* texture, int64_t* frameIndex) override;

    PlayerPriv* GetPlayerPriv() const { return m_Priv; }
    AVFoundationMediaLoader* GetLoader() const;

private:
    PlayerPriv* m_Priv = nullptr;
};

class AVFoundationPlaybackFactory final : public IVideoNativePlaybackFactory
{
public:
    bool CanPlay(int32_t kind, bool gpuConversionAllowed) override;
    VideoNativePlayback* Create(const char* url, uint64_t offset, uint64_t size, int32_t maxBufferedFrames, int32_t kind, bool gpuConversionAllowed,
                                bool splitAlpha, VideoPlayback::ErrorCallback* error, VideoPlayback::EventCallback* ready,
                                VideoPlayback::EventCallback* reachedEnd, void* userData) override;
    void PumpRunLoop() override;
};
AVFoundationPlaybackFactory& GetAVFoundationPlaybackFactory();

// The playback's time from the item's media time t and the duration d (0 without one): within
// the clip when looping, else held just short of its end.
double NativePlaybackTime(double t, double d, bool loop);
