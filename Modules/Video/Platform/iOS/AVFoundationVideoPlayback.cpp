#include "Modules/Video/Platform/iOS/AVFoundationVideoPlayback.h"
#include <cmath>
#include "Host/App/RunLoop.h"
#include "Host/Media/Dispatch.h"
#include "Modules/Video/Platform/iOS/AVFoundationMediaLoader.h"
#include "Modules/Video/Platform/iOS/VideoDecodePasses.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Memory/MemoryMacros.h"

using namespace host::media;

AVFoundationVideoPlayback::AVFoundationVideoPlayback(const char* source, uint64_t offset, uint64_t size, bool splitAlpha, ErrorCallback* error,
                                                     EventCallback* ready, EventCallback* reachedEnd, void* userData)
{
    m_Priv = VX_NEW(PlayerPriv, kMemVideo);
    m_Priv->playback = this;
    m_Priv->blitter.CreateBlitterCache();
    m_Priv->loader = AVFoundationMediaLoader::initWithPlayerPriv(m_Priv, splitAlpha);
    AVFoundationMediaLoader& loader = *m_Priv->loader;
    if (!IsVideoDecodeShaderAvailable())
        loader.SetStatus(kVideoStatusResourceNotAvailable);
    m_Priv->engineServed = true;
    loader.SetErrorCallback(error, userData);
    loader.SetReadyCallback(ready, userData);
    loader.SetReachedEndCallback(reachedEnd, userData);
    if (loader.GetStatus() != 0)
        return;
    const core::string text(source ? source : "", kMemVideo);
    if (offset != 0 || size != 0)
    {
        m_Priv->engineServed = true;
        loader.OpenWithFile(text, offset, size);
    }
    else
    {
        m_Priv->engineServed = false;
        loader.OpenWithURL(text);
    }
}

AVFoundationVideoPlayback::~AVFoundationVideoPlayback()
{
    if (m_Priv->loader)
        m_Priv->loader->StopOutput();
    ReleaseAudioOutputs();
    m_Priv->loader.reset();
    m_Priv->blitter.DestroyBlitter();
    VX_DELETE(m_Priv, kMemVideo);
    m_Priv = nullptr;
}

AVFoundationMediaLoader* AVFoundationVideoPlayback::GetLoader() const { return m_Priv->loader.get(); }

bool AVFoundationVideoPlayback::IsPlaying() { return GetLoader()->IsPlaying(); }

double NativePlaybackTime(double t, double d, bool loop)
{
    if (d == 0)
        return 0;
    if (loop)
        return std::fmod(t, d);
    return std::min(t, d - 0x1p-52);
}

double AVFoundationVideoPlayback::GetTime()
{
    AVFoundationMediaLoader* loader = GetLoader();
    if (loader->GetDuration() == 0)
        return 0;
    return NativePlaybackTime(CMTimeGetSeconds(loader->GetCurrentTime()), loader->GetDuration(), loader->GetLoop());
}

bool AVFoundationVideoPlayback::CanStep() { return GetLoader()->CanStep(); }
bool AVFoundationVideoPlayback::GetLoop() { return GetLoader()->GetLoop(); }
void AVFoundationVideoPlayback::SetLoop(bool loop) { GetLoader()->SetLoop(loop); }
uint32_t AVFoundationVideoPlayback::GetWidth() { return GetLoader()->GetWidth(); }
uint32_t AVFoundationVideoPlayback::GetHeight() { return GetLoader()->GetHeight(); }
float AVFoundationVideoPlayback::GetFrameRate() { return float(GetLoader()->GetFrameRate()); }
float AVFoundationVideoPlayback::GetDuration() { return float(GetLoader()->GetDuration()); }
uint64_t AVFoundationVideoPlayback::GetFrameCount()
{
    const float frames = GetDuration() * GetFrameRate();
    return frames > 0 ? uint64_t(frames) : 0;
}
int32_t AVFoundationVideoPlayback::GetPixelFormat() { return GetLoader()->GetPixelFormat(); }
int32_t AVFoundationVideoPlayback::GetStatus() { return GetLoader()->GetStatus(); }
bool AVFoundationVideoPlayback::IsReady() { return GetLoader()->IsReady(); }
uint16_t AVFoundationVideoPlayback::GetAudioTrackCount() { return GetLoader()->GetAudioTrackCount(); }
core::string AVFoundationVideoPlayback::GetAudioLanguageCode(uint16_t track)
{
    return GetLoader() ? GetLoader()->GetAudioLanguageCode(track) : core::string(kMemVideo);
}
uint16_t AVFoundationVideoPlayback::GetAudioChannelCount(uint16_t track) { return GetLoader()->GetAudioChannelCount(track); }
uint32_t AVFoundationVideoPlayback::GetAudioSampleRate(uint16_t track) { return GetLoader()->GetAudioSampleRate(track); }
float AVFoundationVideoPlayback::GetDirectAudioVolume(uint16_t track) { return GetLoader()->GetDirectAudioVolume(track); }
void AVFoundationVideoPlayback::SetDirectAudioVolume(uint16_t track, float volume) { GetLoader()->SetDirectAudioVolume(volume, track); }
bool AVFoundationVideoPlayback::GetDirectAudioMute(uint16_t track) { return GetLoader()->GetDirectAudioMute(track); }
void AVFoundationVideoPlayback::SetDirectAudioMute(uint16_t track, bool mute) { GetLoader()->SetDirectAudioMute(mute, track); }

void AVFoundationVideoPlayback::Update()
{
    VideoPlayback::Update();
    GetLoader()->UpdateQueueFlush();
}

void AVFoundationVideoPlayback::StartPlayback() { GetLoader()->Play(); }
void AVFoundationVideoPlayback::PausePlayback() { GetLoader()->Pause(); }
void AVFoundationVideoPlayback::StopPlayback() { GetLoader()->Stop(); }

void AVFoundationVideoPlayback::SeekTo(SeekCompletedCallback* callback, void* userData, double time)
{
    AVFoundationMediaLoader* loader = GetLoader();
    loader->SeekTo(CMTimeMakeWithSeconds(time, loader->GetTimeScale()), true, callback, userData, kCMTimeZero, kCMTimeZero);
}

void AVFoundationVideoPlayback::SeekToFrame(int64_t frame, SeekCompletedCallback* callback, void* userData)
{
    SeekTo(callback, userData, double(frame) / GetLoader()->GetFrameRate());
}

void AVFoundationVideoPlayback::StepForward() { GetLoader()->StepForward(); }
float AVFoundationVideoPlayback::GetPlaybackRate() { return GetLoader()->GetPlaybackRate(); }
void AVFoundationVideoPlayback::SetPlaybackRate(float rate) { GetLoader()->SetPlaybackRate(rate); }

bool AVFoundationVideoPlayback::PresentFrame(Texture* texture, int64_t* frameIndex)
{
    if (!IsReady())
        return false;
    AVFoundationMediaLoader* loader = GetLoader();
    const CMTime time = loader ? loader->GetCurrentTime() : kCMTimeZero;
    CMTime asked = time;
    CVPixelBuffer* buffer = loader->copyPixelBufferForItemTime(asked);
    if (!buffer)
        return false;
    const bool splitAlpha = m_Priv->engineServed && loader->HasSplitAlpha();
    RenderTexture* target = dynamic_cast<RenderTexture*>(texture);
    const bool blitted = m_Priv->blitter.Blit(buffer, target, splitAlpha);
    if (!frameIndex || !blitted)
        return blitted;
    *frameIndex = int64_t(std::trunc(CMTimeGetSeconds(time) * loader->GetFrameRate()));
    return true;
}

// ---- the factory and the creation hooks ----

bool AVFoundationPlaybackFactory::CanPlay(int32_t kind, bool gpuConversionAllowed)
{
    return (kind == kVideoFormatPlatform || kind == kVideoFormatPlatformOther) && gpuConversionAllowed;
}

VideoNativePlayback* AVFoundationPlaybackFactory::Create(const char* url, uint64_t offset, uint64_t size, int32_t, int32_t, bool, bool splitAlpha,
                                                         VideoPlayback::ErrorCallback* error, VideoPlayback::EventCallback* ready,
                                                         VideoPlayback::EventCallback* reachedEnd, void* userData)
{
    return VX_NEW(AVFoundationVideoPlayback, kMemVideo, url, offset, size, splitAlpha, error, ready, reachedEnd, userData);
}

void AVFoundationPlaybackFactory::PumpRunLoop()
{
    // runUntilDate: now: one turn of what is due, without waiting.
    if (IsMainThread())
        host::app::GetMainRunLoop().RunOnce();
}

AVFoundationPlaybackFactory& GetAVFoundationPlaybackFactory()
{
    static AVFoundationPlaybackFactory factory;
    return factory;
}
