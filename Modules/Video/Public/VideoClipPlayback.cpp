#include "Modules/Video/Public/VideoClipPlayback.h"
#include <chrono>
#include <cmath>
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Video/Public/VideoMedia.h"
#include "Modules/Video/Public/VideoMediaOutput.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
constexpr double kEpsilon = 2.220446049250313e-16; // 2^-52

// The open job's end and a playback's destruction decide under it who destroys the media.
std::mutex s_OpenLock;

struct SeekJobData
{
    VideoMedia* media;
    double time;
    uint32_t generation;
    const std::atomic<uint32_t>* current;
    double lookahead;
    uint8_t* result;
};

struct RewindJobData
{
    VideoMedia* media;
    uint32_t generation;
    const std::atomic<uint32_t>* current;
};

struct ReadyJobData
{
    VideoPlayback::EventCallback* callback;
    void* userData;
};

SimpleMediaAttributes OpenHints(const OpenMediaRequest& request)
{
    SimpleMediaAttributes hints;
    hints.SetAlphaLayout(request.splitAlpha ? kVideoAlphaSplit : request.gpuConversionAllowed ? kVideoAlphaGpuConversion
                                                                                              : kVideoAlphaNone);
    hints.SetSplitAlphaHint(request.splitAlpha);
    return hints;
}

// Runs a background job's fence to its end on the calling thread's behalf.
void WaitForBackgroundFence(const JobFence& fence)
{
    BackgroundJobQueue* queue = GetBackgroundJobQueue();
    if (queue && fence.HasGroup())
        queue->GetQueue().WaitForJobGroup(fence.group, fence.version);
}
} // namespace

VideoClipPlayback::VideoClipPlayback(const char* url, const char* alternativePath, uint64_t offset, uint64_t size, int32_t maxBufferedFrames, int32_t kind,
                                     bool gpuConversionAllowed, bool splitAlpha, EventCallback* ready, EventCallback* reachedEnd, void* userData)
    : m_ReachedEnd(reachedEnd), m_ReachedEndUserData(userData), m_Ready(ready), m_ReadyUserData(userData)
{
    if (kind == kVideoFormatOtherLocal)
        kind = ClassifyVideoUrl(url);
    m_Media = CreateMediaForFormat(kind);
    if (!m_Media)
    {
        m_Status = kVideoStatusCannotReadFile;
        m_NoMedia = true;
        m_OpenFinished = true;
        return;
    }
    auto* request = VX_NEW(OpenMediaRequest, kMemVideo);
    request->url = url;
    request->alternativePath = alternativePath ? alternativePath : "";
    request->playback = this;
    request->media = m_Media;
    request->gpuConversionAllowed = gpuConversionAllowed;
    request->maxBufferedFrames = maxBufferedFrames;
    request->size = size;
    request->offset = offset;
    request->splitAlpha = splitAlpha;
    if (BackgroundJobQueue* queue = GetBackgroundJobQueue())
        m_OpenJob = queue->ScheduleJob(&OpenMediaJob, request);
    else
        OpenMediaJob(request);
}

VideoClipPlayback::~VideoClipPlayback()
{
    bool cancelled = false;
    if (!m_NoMedia)
    {
        std::lock_guard<std::mutex> lock(s_OpenLock);
        if (!m_OpenFinished.load())
        {
            // The open job still owns the media: it destroys it without touching this playback.
            m_Media->Cancel();
            cancelled = true;
        }
    }
    OpenMediaRequest* request = m_OpenRequest.exchange(nullptr);
    if (!cancelled && !m_OpenFailed && m_Media && (m_Prepared || request))
        DestroyMedia(m_Media);
    if (request)
        VX_DELETE(request, kMemVideo);
    for (SeekRequest& seek : m_SeekQueue)
        VX_FREE(kMemVideo, seek.result);
    if (m_Output)
        VX_DELETE(m_Output, kMemVideo);
    ReleaseAudioOutputs();
}

void VideoClipPlayback::WaitForOpen() { WaitForBackgroundFence(m_OpenJob); }

void VideoClipPlayback::SyncJobs()
{
    JobFence fence = m_LastJob;
    SyncJobFence(fence);
}

// ---- open and close ----

void VideoClipPlayback::OpenMediaJob(void* data)
{
    auto* request = static_cast<OpenMediaRequest*>(data);
    VideoMedia* media = request->media;
    SimpleMediaAttributes hints = OpenHints(*request);
    const bool opened = media->OpenClip(request->url.c_str(), request->alternativePath.c_str(), request->offset, request->size, 'r', &hints);
    std::lock_guard<std::mutex> lock(s_OpenLock);
    if (media->IsCancelled())
    {
        DestroyMedia(media);
        VX_DELETE(request, kMemVideo);
        return;
    }
    VideoClipPlayback* playback = request->playback;
    if (!opened)
    {
        // The main thread forgets the media when it sees the failed open.
        DestroyMedia(media);
        VX_DELETE(request, kMemVideo);
        playback->m_Status = kVideoStatusCannotReadFile;
        playback->m_OpenFailed = true;
        playback->m_OpenFinished.store(true, std::memory_order_release);
        return;
    }
    if (request->gpuConversionAllowed && media->SupportsTextureOutput())
        playback->m_Output = VX_NEW(VideoMediaTextureOutput, kMemVideo, media);
    else
        playback->m_Output = VX_NEW(VideoMediaMemoryOutput, kMemVideo, media, request->gpuConversionAllowed, request->maxBufferedFrames);
    playback->m_OpenRequest.store(request);
    playback->m_OpenFinished.store(true, std::memory_order_release);
}

void VideoClipPlayback::FinishOpen(OpenMediaRequest* request)
{
    if (m_ReleasePending)
    {
        m_Prepared = true;
        VX_DELETE(request, kMemVideo);
        GetVideoPlaybackMgr().Release(this);
        return;
    }
    if (!m_Media || m_Media->IsCancelled())
    {
        if (m_Media)
            DestroyMedia(m_Media);
        m_Media = nullptr;
        VX_DELETE(request, kMemVideo);
        return;
    }
    SimpleMediaAttributes hints = OpenHints(*request);
    if (!m_Media->FinishOpen(request->url.c_str(), request->offset, request->size, &hints))
    {
        DestroyMedia(m_Media);
        m_Media = nullptr;
        m_Status = kVideoStatusCannotReadFile;
    }
    else
    {
        int32_t w = 0, h = 0;
        m_Media->GetAttributes().GetSize(w, h);
        m_Width = uint32_t(w), m_Height = uint32_t(h);
        if (m_Output && m_Output->GetError() == 0)
        {
            m_Output->CreateResources();
            m_Prepared = true;
        }
        else
            m_Status = kVideoStatusCannotReadFile;
        m_TrackSettings.resize_initialized(GetAudioTrackCount(), AudioTrackSettings());
        for (uint16_t track = 0; track < GetAudioTrackCount(); ++track)
            ApplyAudioTrack(track);
    }
    VX_DELETE(request, kMemVideo);
}

void VideoClipPlayback::CloseJob(void* data)
{
    auto* playback = static_cast<VideoClipPlayback*>(data);
    if (VideoMedia* media = playback->Media())
        media->Release();
    if (playback->m_Output)
        playback->m_Output->OnClose();
    playback->m_DeletionQueue->Push(playback);
}

void VideoClipPlayback::QueueCloseJob(void* data)
{
    auto* playback = static_cast<VideoClipPlayback*>(data);
    if (BackgroundJobQueue* queue = GetBackgroundJobQueue())
        queue->ScheduleJob(&CloseJob, playback);
    else
        CloseJob(playback);
}

void VideoClipPlayback::StartClose(PlaybackDeletionQueue& queue)
{
    ++m_Generation;
    m_DeletionQueue = &queue;
    // The open job has finished (the manager releases only then), so the close follows the last job.
    JobFence fence;
    ScheduleJobDepends(fence, &QueueCloseJob, this, m_LastJob);
    m_LastJob = fence;
}

void VideoClipPlayback::StopPlayback()
{
    if (VideoMediaOutput* output = GetOutput())
        m_LastJob = output->ScheduleFlush(m_LastJob, nullptr);
}

// ---- queries ----

double VideoClipPlayback::GetTime()
{
    const double t = m_Clock.GetTime();
    const double d = GetDuration();
    if (d <= 0)
        return 0;
    return m_Loop ? std::fmod(t, d) : std::min(t, d - kEpsilon);
}

float VideoClipPlayback::GetFrameRate() { return Media() ? Media()->GetAttributes().GetFrameRate() : 30.0f; }
float VideoClipPlayback::GetDuration() { return Media() ? float(Media()->GetDuration()) : 0.0f; }
uint64_t VideoClipPlayback::GetFrameCount() { return Media() ? Media()->GetFrameCount() : 0; }
int32_t VideoClipPlayback::GetPixelFormat() { return GetOutput() ? GetOutput()->GetPixelFormat() : 0; }

bool VideoClipPlayback::IsReady() { return m_Prepared && !HasSeekPending() && m_SeekQueue.empty() && m_Output && m_Output->IsBufferedEnough(); }

uint16_t VideoClipPlayback::GetAudioTrackCount() { return Media() ? Media()->GetAttributes().GetAudioTrackCount() : 0; }
core::string VideoClipPlayback::GetAudioLanguageCode(uint16_t track) { return Media() ? Media()->GetAttributes().GetLanguage(track) : core::string(); }
uint16_t VideoClipPlayback::GetAudioChannelCount(uint16_t track) { return Media() ? Media()->GetAttributes().GetChannelCount(track) : 0; }
uint32_t VideoClipPlayback::GetAudioSampleRate(uint16_t track) { return Media() ? Media()->GetAttributes().GetSampleRate(track) : 0; }

uint32_t VideoClipPlayback::GetPixelAspectRatioNumerator()
{
    int32_t n = 1, d = 1;
    if (VideoMedia* media = Media())
        media->GetAttributes().GetPixelAspectRatio(n, d);
    return uint32_t(n);
}

uint32_t VideoClipPlayback::GetPixelAspectRatioDenominator()
{
    int32_t n = 1, d = 1;
    if (VideoMedia* media = Media())
        media->GetAttributes().GetPixelAspectRatio(n, d);
    return uint32_t(d);
}

float VideoClipPlayback::GetDirectAudioVolume(uint16_t track) { return track < m_TrackSettings.size() ? m_TrackSettings[track].volume : 0.0f; }
void VideoClipPlayback::SetDirectAudioVolume(uint16_t track, float volume)
{
    if (track < m_TrackSettings.size())
        m_TrackSettings[track].volume = volume;
}
bool VideoClipPlayback::GetDirectAudioMute(uint16_t track) { return track < m_TrackSettings.size() && m_TrackSettings[track].mute; }
void VideoClipPlayback::SetDirectAudioMute(uint16_t track, bool mute)
{
    if (track < m_TrackSettings.size())
        m_TrackSettings[track].mute = mute;
}

// ---- per frame ----

void VideoClipPlayback::Update()
{
    if (m_OpenFailed && m_OpenFinished.load(std::memory_order_acquire))
        m_Media = nullptr;
    if (!m_Prepared)
        if (OpenMediaRequest* request = m_OpenRequest.exchange(nullptr))
        {
            FinishOpen(request);
            if (m_ReleasePending && m_Prepared)
                return; // released: this playback is on its way to the deletion queue
        }
    if (!m_Prepared && m_ReleasePending && m_OpenFinished)
    {
        // The open failed: nothing will ever prepare it, so it goes now.
        GetVideoPlaybackMgr().Release(this);
        return;
    }
    UpdateAudioOutputs();
    VideoPlayback::SyncToReference();
    if (m_Status == 0 && m_Prepared && m_Media)
        m_Status = m_Media->GetError();
    CompleteSeeks();
    CheckEnd();
}

void VideoClipPlayback::ScheduleJobs(BatchedJobScheduler& scheduler)
{
    if (!m_Prepared)
        return;
    const bool seeking = m_PendingSeek >= 0;
    if (seeking)
    {
        m_LastJob = m_Output->ScheduleFlush(m_LastJob, &scheduler);
        const uint32_t generation = ++m_Generation;
        auto* job = VX_NEW(SeekJobData, kMemVideo);
        auto* result = static_cast<uint8_t*>(VX_MALLOC(kMemVideo, 1));
        *result = 0;
        *job = SeekJobData{m_Media, m_PendingSeek, generation, &m_Generation, m_CatchUpSeek ? double(GetPlaybackSpeed()) : 0.0, result};
        JobFence fence;
        scheduler.ScheduleJobDepends(fence, &SeekJob, job, m_LastJob);
        m_LastJob = fence;
        m_SeekQueue.push_back(SeekRequest{fence, m_SeekCallback, m_SeekUserData, m_CatchUpSeek ? -1.0 : m_PendingSeek, result});
        m_CatchUpSeek = false;
        m_PendingSeek = -1.0;
        m_SeekCallback = nullptr;
        m_SeekUserData = nullptr;
    }
    if (m_RewindPending.exchange(false))
    {
        auto* job = VX_NEW(RewindJobData, kMemVideo, RewindJobData{m_Media, m_Generation.load(), &m_Generation});
        JobFence fence;
        scheduler.ScheduleJobDepends(fence, &RewindJob, job, m_LastJob);
        m_LastJob = fence;
        m_RewindFence = fence;
    }
    if (m_Ready)
    {
        auto* job = VX_NEW(ReadyJobData, kMemVideo, ReadyJobData{m_Ready, m_ReadyUserData});
        JobFence fence;
        scheduler.ScheduleJobDepends(fence, &ReadyJob, job, m_LastJob);
        m_LastJob = fence;
        m_Ready = nullptr;
    }
    dynamic_array<AudioSampleProvider*> providers(kMemTempAlloc);
    for (uint16_t track = 0; track < GetAudioTrackCount(); ++track)
        providers.push_back(GetAudioSampleProvider(track));
    if (seeking || m_Output->GetFreeSlotCount() >= 1)
    {
        VideoDecodeRequest request;
        request.providers = providers.data();
        request.providerCount = uint16_t(providers.size());
        request.loop = m_Loop;
        request.generation = &m_Generation;
        request.scheduler = &scheduler;
        request.dependency = m_LastJob;
        request.speed = GetPlaybackSpeed();
        request.playbackFrameRate = GetFrameRate();
        m_LastJob = m_Output->ScheduleDecode(request);
    }
}

void VideoClipPlayback::SeekJob(void* data)
{
    auto* job = static_cast<SeekJobData*>(data);
    if (job->current->load() == job->generation)
    {
        const auto start = std::chrono::steady_clock::now();
        *job->result = job->media->SeekToTime(job->time, job->lookahead) ? 1 : 0;
        if (auto* media = dynamic_cast<VideoClipMedia*>(job->media))
            media->GetSeekTimeAverage().AddSample(float(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()));
    }
    VX_DELETE(job, kMemVideo);
}

void VideoClipPlayback::RewindJob(void* data)
{
    auto* job = static_cast<RewindJobData*>(data);
    if (job->current->load() == job->generation)
        job->media->Rewind();
    VX_DELETE(job, kMemVideo);
}

void VideoClipPlayback::ReadyJob(void* data)
{
    auto* job = static_cast<ReadyJobData*>(data);
    job->callback(job->userData);
    VX_DELETE(job, kMemVideo);
}

void VideoClipPlayback::StartCatchUpSeek(double time)
{
    m_PendingSeek = std::max(0.0, time);
    m_CatchUpSeek = true;
}

// ---- seeking ----

void VideoClipPlayback::SeekTo(SeekCompletedCallback* callback, void* userData, double t)
{
    if (!Media())
        return;
    const int64_t current = m_Media->TimeToFrame(GetTime());
    const int64_t target = m_Media->TimeToFrame(t);
    m_CatchUpSeek = false;
    const double d = GetDuration();
    const double loops = d > 0 ? std::floor(m_Clock.GetTime() / d) : 0;
    if (target != current)
        DiscardQueuedAudio();
    if (target != current && target != current + 1)
    {
        ++m_Generation;
        m_SeekCallback = callback;
        m_SeekUserData = userData;
        const uint64_t count = GetFrameCount();
        const double last = count ? m_Media->FrameToTime(int64_t(count) - 1) : 0;
        const double clamped = std::min(t, last);
        m_PendingSeek = clamped > 0 ? clamped : 0;
        return;
    }
    if (target == current + 1)
        StepForward();
    m_Clock.SetTime(loops * d + t);
    if (callback)
        callback(userData);
}

void VideoClipPlayback::SeekToFrame(int64_t frame, SeekCompletedCallback* callback, void* userData)
{
    if (VideoMedia* media = Media())
        SeekTo(callback, userData, media->FrameToTime(frame));
}

void VideoClipPlayback::CompleteSeeks()
{
    size_t k = 0;
    while (k < m_SeekQueue.size() && IsJobFenceDone(m_SeekQueue[k].fence))
        ++k;
    if (k == 0)
        return;
    if (m_SeekQueue[k - 1].target != -1.0)
    {
        m_LastEndCheckTime = -1.0;
        m_ResyncFromFrame = true;
        m_Clock.SetTime(m_SeekQueue[k - 1].target);
    }
    dynamic_array<SeekRequest> done(kMemTempAlloc);
    done.assign(m_SeekQueue.begin(), m_SeekQueue.begin() + k);
    m_SeekQueue.erase(m_SeekQueue.begin(), m_SeekQueue.begin() + k);
    for (SeekRequest& request : done)
    {
        if (request.callback)
            request.callback(request.userData);
        VX_FREE(kMemVideo, request.result);
    }
}

void VideoClipPlayback::StepForward()
{
    if (!m_Prepared || !m_Media)
        return;
    const double fps = m_Media->GetAttributes().GetFrameRate();
    const double next = std::floor(fps * GetTime() + 0.5) + 1;
    if (next >= double(GetFrameCount()))
        return;
    const double t = m_Clock.GetTime() + (fps == 0 ? 0 : 1 / fps);
    m_Output->SkipTo(*this, m_Clock.GetTime(), t);
    m_Clock.SetTime(t);
}

void VideoClipPlayback::SetPlaybackRate(float rate)
{
    for (uint16_t track = 0; track < m_AudioTracks.size(); ++track)
        if (AudioSampleProvider* provider = m_AudioTracks[track].provider)
            if (rate >= 0)
                provider->SetSpeed(rate);
    if (VideoMediaOutput* output = GetOutput())
        output->ResetLoopOffset();
    m_Clock.SetTime(GetTime());
    m_Clock.SetRateField(rate);
}

// ---- end detection ----

void VideoClipPlayback::CheckEnd()
{
    if (!m_Prepared)
        return;
    const bool s = GetSkipOnDrop();
    const double rate = GetFrameRate();
    const double t = s ? GetTime() : std::max(0.0, rate > 0 ? double(m_LastFrameIndex) / rate : 0.0);
    double end = GetDuration() - kEpsilon;
    if (!s && rate > 0)
        end = (std::floor(end * rate + 0.5) - 1) / rate;
    if (m_Loop)
    {
        const bool h = m_Output->HandlesLooping();
        const bool wrapped = (s || h) && t < m_LastEndCheckTime;
        const bool reached = !s && t >= end && t != m_LastEndCheckTime;
        if (wrapped || reached)
        {
            if (!h)
            {
                m_Output->AddLoopOffset(GetDuration());
                m_RewindPending.store(true, std::memory_order_seq_cst);
            }
            if (m_ReachedEnd)
                m_ReachedEnd(m_ReachedEndUserData);
        }
    }
    else if (t >= end && t != m_LastEndCheckTime)
    {
        Pause();
        if (m_ReachedEnd)
            m_ReachedEnd(m_ReachedEndUserData);
    }
    m_LastEndCheckTime = t;
}

// ---- presentation ----

bool VideoClipPlayback::PresentFrameAt(Texture* texture, int64_t* frameIndex, double time)
{
    if (!m_Prepared)
        return false;
    if ((HasSeekPending() || !m_SeekQueue.empty()) && !m_CatchUpSeek)
        return false;
    VideoMediaOutputFrame* frame = nullptr;
    const bool ok = m_Output->FindFrame(*this, frame, time);
    if (!frame && !ok)
        return false;
    int64_t index = -1;
    if (!m_Output->CopyFrameToTexture(texture, frame, *this, &index))
        return false;
    if (frameIndex)
        *frameIndex = index;
    return true;
}

bool VideoClipPlayback::PresentFrame(Texture* texture, int64_t* frameIndex) { return PresentFrameAt(texture, frameIndex, m_Clock.GetTime()); }

bool VideoClipPlayback::PresentNextFrame(Texture* texture, int64_t* frameIndex)
{
    if (!m_Prepared || HasSeekPending() || !m_SeekQueue.empty())
        return false;
    double time;
    double next = 0;
    if (m_Clock.IsPaused())
    {
        const bool hasNext = m_Output->GetNextFrameTime(next);
        if (!hasNext && !m_Output->IsBufferedEnough())
            return false;
        const double rate = GetFrameRate();
        time = m_ResyncFromFrame && hasNext ? next : (rate > 0 ? double(m_LastFrameIndex) / rate : 0);
    }
    else
    {
        if (!m_Output->GetNextFrameTime(next) && !(m_Output->IsBufferedEnough() && m_Output->GetNextFrameTime(next)))
            return false;
        time = std::min(m_Clock.GetTime(), next);
    }
    if (!PresentFrameAt(texture, frameIndex, time))
        return false;
    m_ResyncFromFrame = false;
    return true;
}

// ---- audio ----

void VideoClipPlayback::ApplyAudioTrack(uint16_t track)
{
    // Before the open has finished the job owns the media; the open applies every track.
    VideoMedia* media = Media();
    if (!media)
        return;
    const uint16_t channels = media->GetAttributes().GetChannelCount(track);
    const uint32_t rate = media->GetAttributes().GetSampleRate(track);
    const bool enabled = channels && rate && IsAudioTrackEnabled(track);
    media->SetAudioTrackEnabled(track, enabled);
    if (enabled)
        ConfigureAudioOutput(track, channels, rate);
}
