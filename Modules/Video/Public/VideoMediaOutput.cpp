#include "Modules/Video/Public/VideoMediaOutput.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Video/Platform/iOS/VideoDecodePasses.h"
#include "Modules/Video/Public/VideoClipPlayback.h"
#include "Modules/Video/Public/VideoMedia.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
constexpr double kEpsilon = 2.220446049250313e-16; // 2^-52

double WrapOrClamp(VideoClipPlayback& playback, double t, double duration)
{
    if (playback.GetLoopConst() && duration > 0)
        return std::fmod(t, duration);
    return std::min(duration - kEpsilon, t);
}

VideoClipMedia* ClipMedia(VideoMedia* media) { return dynamic_cast<VideoClipMedia*>(media); }

double NowSeconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Fills the providers from the media's decoded samples of each track.
void QueueAudio(VideoMedia& media, const VideoDecodeRequest& request, dynamic_array<float>& scratch, uint32_t generation)
{
    for (uint16_t track = 0; track < request.providerCount; ++track)
    {
        AudioSampleProvider* provider = request.providers[track];
        if (!provider || request.generation->load() != generation)
            continue;
        const uint16_t channels = provider->GetChannelCount();
        scratch.resize_uninitialized(size_t(provider->GetFreeSampleFrameCount()) * channels);
        if (scratch.empty() || !media.GetAudioSamples(track, scratch))
            continue;
        if (!scratch.empty() && channels)
            provider->QueueSampleFrames(scratch.data(), scratch.size());
    }
}
// `n` decode jobs chained on the scheduler, the first after the request's dependency.
JobFence ScheduleDecodeChain(const VideoDecodeRequest& request, int32_t n, JobFunc* function, void* data, JobAffinity* affinity)
{
    JobFence fence = request.dependency;
    for (int32_t i = 0; i < n; ++i)
    {
        JobFence next;
        if (request.scheduler)
            request.scheduler->ScheduleJobDepends(next, function, data, fence, affinity);
        else
            ::ScheduleJobDepends(next, function, data, fence);
        fence = next;
    }
    return fence;
}
} // namespace

// ---- shared helpers ----

double VideoMediaOutput::FrameDuration()
{
    VideoMedia* media = GetMedia();
    const float rate = media ? media->GetAttributes().GetFrameRate() : 0;
    return rate > 0 ? 1.0 / rate : 0;
}

double VideoMediaOutput::Span(const VideoClipPlayback& playback, double frameDuration, double frames)
{
    const float speed = const_cast<VideoClipPlayback&>(playback).GetPlaybackSpeed();
    const double s = std::copysign(std::max(std::fabs(double(speed)), 1.0), double(speed));
    return s * frameDuration * frames * const_cast<VideoClipPlayback&>(playback).GetFrameRate() / 30.0;
}

void VideoMediaOutput::CatchUp(VideoClipPlayback& playback, double time)
{
    const double k = GetCatchUpFrames();
    VideoClipMedia* media = ClipMedia(GetMedia());
    const double allowance = media ? media->GetSeekTimeAverage().GetValue() : 0;
    const double duration = playback.GetDuration();
    double target = time + Span(playback, FrameDuration(), k) + allowance;
    target = playback.GetLoopConst() && duration > 0 ? std::fmod(target, duration) : std::min(duration, target);
    if (!playback.HasSeekPending())
        playback.StartCatchUpSeek(target);
}

// ---- pooled frames ----

VideoClipImage::VideoClipImage(bool planar, bool alpha, bool separateChroma, int32_t width, int32_t height)
{
    if (!IsValidImage(width, height, kTexFormatRGBA32))
        return;
    main.SetLabel(kMemImage);
    if (planar)
    {
        const int32_t w = width << (alpha ? 1 : 0);
        main.ReformatImage(w, height, kTexFormatAlpha8);
        if (separateChroma)
        {
            chroma.ReformatImage(std::max(1, w / 2), std::max(1, height / 2), kTexFormatAlpha8);
            chroma2.ReformatImage(std::max(1, w / 2), std::max(1, height / 2), kTexFormatAlpha8);
        }
        else
            chroma.ReformatImage(std::max(1, w / 2), std::max(1, height / 2), kTexFormatRG16);
    }
    else
        main.ReformatImage(width, height, kTexFormatRGBA32);
}

// What the decode jobs of one schedule share: the request with a copy of its providers, the
// generation it was made in, and how many jobs still hold it (the last one frees it).
struct VideoDecodeJobShared
{
    VideoDecodeRequest request;
    dynamic_array<AudioSampleProvider*> providers{kMemVideo};
    uint32_t generation = 0;
    std::atomic<int32_t> jobsLeft{0};

    void Take(const VideoDecodeRequest& from, int32_t jobs)
    {
        request = from;
        providers.assign(from.providers, from.providers + from.providerCount);
        request.providers = providers.data();
        generation = from.generation->load();
        jobsLeft.store(jobs);
    }
};

// ---- the memory output ----

struct VideoMediaMemoryOutput::DecodeJobData : VideoDecodeJobShared
{
    VideoMediaMemoryOutput* output = nullptr;
    bool firstFrameFlag = false;
};

VideoMediaMemoryOutput::VideoMediaMemoryOutput(VideoMedia* media, bool planarWanted, int32_t maxFrames) : m_Media(media)
{
    m_SeparateChroma = media->HasSeparateChromaPlanes();
    m_TrackPixelFormat = media->GetPixelFormat();
    m_TrackAlphaMode = media->GetAttributes().GetAlphaLayout();
    media->GetAttributes().GetSize(m_Width, m_Height);
    const int32_t p = m_TrackPixelFormat;
    m_Planar = (planarWanted && (p == 0 || p == 1 || p == 4 || p == 5)) || p == 3;
    m_Alpha = m_Planar && (m_TrackAlphaMode == 1 || m_TrackAlphaMode == 3);
    // The pool's frames are uploaded by the main thread long after they are decoded.
    if (VideoClipMedia* clip = ClipMedia(media))
        clip->SetStreamingPlaneWrites(true);
    const int32_t count = std::min(maxFrames, media->GetFrameBufferCount());
    for (int32_t i = 0; i < count; ++i)
    {
        auto* frame = VX_NEW(VideoClipImage, kMemVideo, m_Planar, m_Alpha, m_SeparateChroma, m_Width, m_Height);
        if (!frame->IsValid())
        {
            VX_DELETE(frame, kMemVideo);
            continue;
        }
        m_Frames.push_back(frame);
    }
}

VideoMediaMemoryOutput::~VideoMediaMemoryOutput()
{
    for (VideoClipImage* frame : m_Frames)
        VX_DELETE(frame, kMemVideo);
    for (int i = 0; i < 3; ++i)
        if (Object* texture = Object::IDToPointer(m_PlaneTextureIds[i]))
            DeleteObjectInternal(texture);
}

int32_t VideoMediaMemoryOutput::GetReadyFrameCount()
{
    std::lock_guard<std::mutex> lock(m_PoolLock);
    int32_t n = 0;
    for (VideoClipImage* frame : m_Frames)
        n += frame->ready;
    return n;
}

bool VideoMediaMemoryOutput::IsBufferedEnough() { return size_t(GetReadyFrameCount()) >= m_Frames.size() / 2; }

int32_t VideoMediaMemoryOutput::GetFreeSlotCount()
{
    return std::max(0, int32_t(m_Frames.size()) - GetReadyFrameCount() - m_InFlight.load());
}

int32_t VideoMediaMemoryOutput::GetCatchUpFrames()
{
    VideoClipMedia* media = ClipMedia(m_Media);
    const double average = media ? media->GetDecodeTimeAverage().GetValue() : 0;
    const double rate = m_Media->GetAttributes().GetFrameRate();
    const double k = m_CatchUpFactor * double(m_Frames.size()) * average * rate;
    return int32_t(std::clamp(k, 5.0, 50.0));
}

VideoClipImage* VideoMediaMemoryOutput::ChooseFrame(double limit, double* first, double* last, int32_t* readyCount)
{
    VideoClipImage* chosen = nullptr;
    double best = 0;
    int32_t ready = 0;
    for (VideoClipImage* frame : m_Frames)
    {
        if (!frame->ready)
            break;
        const double time = frame->time + frame->offset;
        if (ready == 0 && first)
            *first = time;
        if (last)
            *last = time;
        ++ready;
        if (time < limit && (chosen == nullptr || limit - time < best))
        {
            chosen = frame;
            best = limit - time;
        }
    }
    if (readyCount)
        *readyCount = ready;
    return chosen;
}

bool VideoMediaMemoryOutput::FindFrame(VideoClipPlayback& playback, VideoMediaOutputFrame*& out, double t)
{
    const double duration = FrameDuration();
    double first = 0, last = 0;
    int32_t ready = 0;
    VideoClipImage* chosen;
    {
        std::lock_guard<std::mutex> lock(m_PoolLock);
        chosen = ChooseFrame(t + 0.01 * duration, &first, &last, &ready);
    }
    out = chosen;
    if (ready == 0)
        return false;
    if (playback.GetSkipOnDrop() && playback.GetFrameCount() > 20 && playback.GetPlaybackSpeed() != 0 && playback.IsPlaying())
    {
        const double a = Span(playback, duration, GetCatchUpFrames());
        const double b = Span(playback, duration, 5);
        bool catchUp;
        if (chosen)
            catchUp = t - (chosen->time + chosen->offset) > b;
        else
        {
            catchUp = t - last > b || first - t > a;
            if (!catchUp)
                return false;
        }
        if (catchUp)
        {
            CatchUp(playback, WrapOrClamp(playback, t, playback.GetDuration()));
            m_CatchUpFactor *= 1.25;
        }
    }
    if (chosen)
    {
        m_CatchUpFactor = 1.0;
        return true;
    }
    return false;
}

void VideoMediaMemoryOutput::ReleaseFrames(VideoClipImage* frame, bool before, bool itself)
{
    std::lock_guard<std::mutex> lock(m_PoolLock);
    auto it = std::find(m_Frames.begin(), m_Frames.end(), frame);
    if (it == m_Frames.end())
        return;
    dynamic_array<VideoClipImage*> moved(kMemTempAlloc);
    if (before)
        moved.assign(m_Frames.begin(), it);
    if (itself)
        moved.push_back(frame);
    for (VideoClipImage* f : moved)
    {
        f->ready = false;
        f->inUse = false;
        m_Frames.erase(std::find(m_Frames.begin(), m_Frames.end(), f));
        m_Frames.push_back(f);
    }
}

int32_t VideoMediaMemoryOutput::GetDecodeKind() const
{
    if (m_SeparateChroma)
    {
        if (!m_Alpha)
            return kVideoDecodeYCbCrToRGB1;
        return m_TrackPixelFormat == 1 ? kVideoDecodeYCbCrAToRGBA : kVideoDecodeYCbCrAToRGBAFull;
    }
    if (m_Alpha && m_TrackPixelFormat == 0)
        return kVideoDecodeYCbCrAToRGBAFull;
    return m_Alpha ? 12 : 11;
}

namespace
{
void UploadPlane(Texture2D* texture, const Image& image)
{
    ImageReference target;
    if (!texture->GetWritableImageReference(target, 0, 0))
        return;
    target.BlitImage(image, 0);
    texture->Apply(false, false);
}
} // namespace

bool VideoMediaMemoryOutput::CopyFrameToTexture(Texture* target, VideoMediaOutputFrame* base, VideoClipPlayback& playback, int64_t* frameIndex)
{
    auto* frame = static_cast<VideoClipImage*>(base);
    if (!frame)
        return false;
    auto* renderTarget = dynamic_cast<RenderTexture*>(target);
    for (int i = 0; i < 3; ++i)
        m_PlaneTextures[i] = static_cast<Texture2D*>(Object::IDToPointer(m_PlaneTextureIds[i]));
    if (m_Planar)
    {
        Texture2D* y = m_PlaneTextures[0];
        Texture2D* u = m_PlaneTextures[1];
        Texture2D* v = m_PlaneTextures[2];
        if (frame->main.GetImageData() && y && u && frame->chroma.GetImageData() && renderTarget && (!m_SeparateChroma || v))
        {
            UploadPlane(y, frame->main);
            UploadPlane(u, frame->chroma);
            if (m_SeparateChroma)
            {
                UploadPlane(v, frame->chroma2);
                BlitDecodePassWithPlanes(GetDecodeKind(), y, u, v, renderTarget);
            }
            else
                BlitDecodePassWithSecondTex(GetDecodeKind(), y, u, renderTarget);
            if (frameIndex)
                *frameIndex = frame->frameIndex;
        }
    }
    else if (frame->main.GetImageData())
    {
        if (auto* texture2D = dynamic_cast<Texture2D*>(target))
            UploadPlane(texture2D, frame->main);
        else if (renderTarget)
        {
            // A render texture takes the frame through the decode material's RGBA pass.
            if (!m_PlaneTextures[0])
            {
                m_PlaneTextures[0] = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemBaseObject);
                m_PlaneTextures[0]->SetHideFlags(61);
                m_PlaneTextures[0]->InitTexture(m_Width, m_Height, kTexFormatRGBA32, 0, 1, 1, nullptr, 2);
                m_PlaneTextureIds[0] = m_PlaneTextures[0]->GetInstanceID();
            }
            UploadPlane(m_PlaneTextures[0], frame->main);
            BlitDecodePass(kVideoDecodeFlipRGBAToRGBA, m_PlaneTextures[0], renderTarget);
        }
        if (frameIndex)
            *frameIndex = frame->frameIndex;
    }
    // The images were copied into the device's textures, so the frame can go at once.
    if (playback.IsPlaying())
        ReleaseFrames(frame, true, true);
    return true;
}

bool VideoMediaMemoryOutput::HasAlpha()
{
    if (m_Planar)
        return m_Alpha;
    return m_TrackAlphaMode == 1 || m_TrackAlphaMode == 3;
}

bool VideoMediaMemoryOutput::GetNextFrameTime(double& seconds)
{
    std::lock_guard<std::mutex> lock(m_PoolLock);
    if (m_Frames.empty() || !m_Frames.front()->ready)
        return false;
    seconds = m_Frames.front()->time + m_Frames.front()->offset;
    return true;
}

void VideoMediaMemoryOutput::AddLoopOffset(double seconds)
{
    float old = m_PoolTimeOffset.load();
    while (!m_PoolTimeOffset.compare_exchange_weak(old, float(old + seconds)))
    {
    }
}

void VideoMediaMemoryOutput::ResetLoopOffset()
{
    std::lock_guard<std::mutex> lock(m_PoolLock);
    m_PoolTimeOffset.store(0);
    for (VideoClipImage* frame : m_Frames)
        if (frame->ready)
            frame->offset = 0;
}

void VideoMediaMemoryOutput::SkipTo(VideoClipPlayback& playback, double t, double next)
{
    VideoClipImage* chosen;
    {
        std::lock_guard<std::mutex> lock(m_PoolLock);
        chosen = ChooseFrame(t + 0.01 * FrameDuration(), nullptr, nullptr, nullptr);
    }
    if (chosen && next > chosen->time + chosen->offset)
        ReleaseFrames(chosen, false, true);
    for (uint16_t track = 0; track < playback.GetAudioTrackCount(); ++track)
        if (AudioSampleProvider* provider = playback.GetAudioSampleProvider(track))
            provider->SkipSampleFrames(uint32_t(std::max(0.0, (next - t) * provider->GetSampleRate())));
}

void VideoMediaMemoryOutput::CreateResources()
{
    if (!m_Planar)
        return;
    const int32_t w = m_Width << (m_Alpha ? 1 : 0);
    const char* names[3] = {"VideoMediaMemoryOutput_YTex", "VideoMediaMemoryOutput_UTex", "VideoMediaMemoryOutput_VTex"};
    for (int i = 0; i < (m_SeparateChroma ? 3 : 2); ++i)
    {
        Texture2D* texture = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemBaseObject);
        texture->SetHideFlags(61);
        texture->SetName(names[i]);
        const TextureFormat format = i == 0 || m_SeparateChroma ? kTexFormatAlpha8 : kTexFormatRG16;
        texture->InitTexture(i == 0 ? w : std::max(1, w / 2), i == 0 ? m_Height : std::max(1, m_Height / 2), format, 0, 1, 1, nullptr, 2);
        texture->SetFilterMode(kTexFilterNearest);
        m_PlaneTextures[i] = texture;
        m_PlaneTextureIds[i] = texture->GetInstanceID();
    }
    if (!IsVideoDecodeShaderAvailable())
        m_Error = 8;
}

// ---- the memory output's jobs ----

void VideoMediaMemoryOutput::FlushJob(void* data)
{
    auto* output = static_cast<VideoMediaMemoryOutput*>(data);
    std::lock_guard<std::mutex> lock(output->m_PoolLock);
    // A flushed frame is free again: left in use, it would never be decoded into after a seek.
    for (VideoClipImage* frame : output->m_Frames)
        frame->ready = frame->inUse = false;
    output->m_PoolTimeOffset.store(0);
}

JobFence VideoMediaMemoryOutput::ScheduleFlush(JobFence dependency, BatchedJobScheduler* scheduler)
{
    JobFence fence;
    if (scheduler)
        scheduler->ScheduleJobDepends(fence, &FlushJob, this, dependency);
    else
        ::ScheduleJobDepends(fence, &FlushJob, this, dependency);
    return fence;
}

void VideoMediaMemoryOutput::DecodeOne(DecodeJobData& job)
{
    VideoClipImage* frame = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_PoolLock);
        int32_t ready = 0;
        for (VideoClipImage* f : m_Frames)
            ready += f->ready;
        if (size_t(ready) >= m_Frames.size())
            return;
        for (VideoClipImage* f : m_Frames)
            if (!f->inUse)
            {
                frame = f;
                break;
            }
        if (!frame)
            return;
        frame->inUse = true;
        frame->ready = false;
    }
    const double start = NowSeconds();
    VideoFrameInfo info;
    const bool decoded = m_Planar ? m_Media->DecodeNextFrameToPlanes(&frame->main, &frame->chroma, &frame->chroma2, &info)
                                  : m_Media->DecodeNextFrameToImage(frame->main, &info);
    if (decoded)
        QueueAudio(*m_Media, job.request, m_AudioScratch, job.generation);
    {
        std::lock_guard<std::mutex> lock(m_PoolLock);
        if (decoded && job.request.generation->load() == job.generation)
        {
            frame->time = info.time;
            frame->offset = m_PoolTimeOffset.load();
            frame->frameIndex = info.frame;
            frame->ready = true;
        }
        else
        {
            frame->ready = false;
            frame->inUse = false;
        }
    }
    if (decoded)
    {
        if (VideoClipMedia* media = ClipMedia(m_Media))
            media->GetDecodeTimeAverage().AddSample(float(NowSeconds() - start));
        // A looping clip decodes on from its start, later by a duration; nothing else rewinds
        // the media for this output, which would show the last frame for ever.
        if (job.firstFrameFlag && job.request.loop && info.frame >= int64_t(m_Media->GetFrameCount()) - 1)
        {
            AddLoopOffset(m_Media->GetDuration());
            m_Media->Rewind();
        }
    }
}

void VideoMediaMemoryOutput::DecodeJob(void* data)
{
    auto* job = static_cast<DecodeJobData*>(data);
    VideoMediaMemoryOutput* output = job->output;
    if (job->request.generation->load() == job->generation)
        output->DecodeOne(*job);
    output->m_InFlight.fetch_sub(1);
    if (job->jobsLeft.fetch_sub(1) == 1)
        VX_DELETE(job, kMemVideo);
}

JobFence VideoMediaMemoryOutput::ScheduleDecode(const VideoDecodeRequest& request)
{
    const int32_t n = std::max(1, GetFreeSlotCount());
    auto* job = VX_NEW(DecodeJobData, kMemVideo);
    job->Take(request, n);
    job->output = this;
    job->firstFrameFlag = HandlesLooping() && request.speed != 0;
    m_InFlight.fetch_add(n);
    return ScheduleDecodeChain(request, n, &DecodeJob, job, &m_DecodeAffinity);
}

// ---- the texture output ----

struct VideoMediaTextureOutput::DecodeJobData : VideoDecodeJobShared
{
    VideoMediaTextureOutput* output = nullptr;
};

bool VideoMediaTextureOutput::IsBufferedEnough() { return m_Media != nullptr && m_Media->IsTextureBufferedEnough(); }

int32_t VideoMediaTextureOutput::GetReadyFrameCount() { return m_Media != nullptr ? m_Media->GetTextureReadyFrameCount() : 0; }

bool VideoMediaTextureOutput::HasAlpha() { return m_Media != nullptr && m_Media->TextureFramesHaveAlpha(); }

bool VideoMediaTextureOutput::FindFrame(VideoClipPlayback& playback, VideoMediaOutputFrame*& out, double t)
{
    const double tw = WrapOrClamp(playback, t, playback.GetDuration());
    out = nullptr;
    double decoded = 0;
    if (m_Media != nullptr && m_Media->GetDecodedFrameTime(decoded))
    {
        m_LastFrameTime = decoded;
        if (decoded > tw + 0.00005)
            return false;
    }
    if (playback.GetSkipOnDrop())
    {
        if (playback.IsPlaying() && tw > m_LastFrameTime + Span(playback, FrameDuration(), 5))
        {
            CatchUp(playback, tw);
            return false;
        }
        return true;
    }
    m_Frame.time = m_LastFrameTime;
    out = &m_Frame;
    return true;
}

bool VideoMediaTextureOutput::CopyFrameToTexture(Texture* target, VideoMediaOutputFrame* frame, VideoClipPlayback& playback, int64_t* frameIndex)
{
    if (target == nullptr || m_Media == nullptr)
        return false;
    // Without a chosen frame the media shows the one it decoded last.
    const auto* chosen = dynamic_cast<VideoTextureFrame*>(frame);
    double time = chosen != nullptr ? chosen->time : m_LastFrameTime;
    const double duration = playback.GetDuration();
    if (duration > 0)
        time = std::fmod(time, duration);
    return m_Media->WriteFrameToTexture(*target, time, frameIndex);
}

bool VideoMediaTextureOutput::GetNextFrameTime(double& seconds)
{
    double next = 0;
    if (m_Media == nullptr || !m_Media->GetNextTextureFrameTime(next))
        return false;
    seconds = next + m_TimeOffset;
    return true;
}

int32_t VideoMediaTextureOutput::GetFreeSlotCount()
{
    const int32_t inFlight = m_InFlight.load();
    return inFlight <= kMaxInFlight ? kMaxInFlight - inFlight : 0;
}

void VideoMediaTextureOutput::DecodeJob(void* data)
{
    auto* job = static_cast<DecodeJobData*>(data);
    VideoMediaTextureOutput* output = job->output;
    VideoMedia& media = *output->m_Media;
    // One frame a job, as the memory output's jobs decode one frame each.
    if (job->request.generation->load() == job->generation && media.HasFrameToDecode())
    {
        const double start = NowSeconds();
        if (media.DecodeNextFrameToTexture())
        {
            QueueAudio(media, job->request, output->m_AudioScratch, job->generation);
            if (VideoClipMedia* clip = ClipMedia(&media))
                clip->GetDecodeTimeAverage().AddSample(float(NowSeconds() - start));
        }
    }
    output->m_InFlight.fetch_sub(1);
    if (job->jobsLeft.fetch_sub(1) == 1)
        VX_DELETE(job, kMemVideo);
}

JobFence VideoMediaTextureOutput::ScheduleDecode(const VideoDecodeRequest& request)
{
    if (m_Media == nullptr)
        return request.dependency;
    const int32_t n = std::max(1, GetFreeSlotCount());
    auto* job = VX_NEW(DecodeJobData, kMemVideo);
    job->Take(request, n);
    job->output = this;
    m_InFlight.fetch_add(n);
    return ScheduleDecodeChain(request, n, &DecodeJob, job, nullptr);
}
