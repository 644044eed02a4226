#include "Modules/Video/Public/VideoPlayback.h"
#include <algorithm>
#include <cstring>
#include "Host/Media/Player.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/AudioSampleProviderChannel.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Video/Public/VideoClipPlayback.h"
#include "Modules/Video/Public/VideoMediaOutput.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

// ---- the playback ----

VideoPlayback::~VideoPlayback() { ResizeAudioTracks(0); }

void VideoPlayback::SetPlaybackSpeed(float speed)
{
    const float oldRate = GetPlaybackRate();
    SetPlaybackRate(speed);
    GetPresentationClock().ChangeRate(oldRate, GetPlaybackRate());
}

void VideoPlayback::SetProvidersActive(bool active)
{
    for (AudioTrackOutput& track : m_AudioTracks)
        if (track.provider)
            track.provider->SetConsumingEnabled(active);
}

void VideoPlayback::Play()
{
    StartPlayback();
    SetProvidersActive(true);
    GetPresentationClock().EnterPlaying();
}

void VideoPlayback::Pause()
{
    PausePlayback();
    SetProvidersActive(false);
    GetPresentationClock().EnterPaused();
}

void VideoPlayback::Stop()
{
    StopPlayback();
    SetProvidersActive(false);
    GetPresentationClock().EnterStopped();
}

void VideoPlayback::OnSeekCompleted(void* self)
{
    auto* playback = static_cast<VideoPlayback*>(self);
    playback->GetPresentationClock().SetTime(playback->GetTime());
    if (SeekCompletedCallback* callback = playback->m_SeekCompleted)
    {
        playback->m_SeekCompleted = nullptr;
        callback(playback->m_SeekCompletedUserData);
    }
}

void VideoPlayback::SeekToTime(double time, SeekCompletedCallback* callback, void* userData)
{
    GetPresentationClock().SetSeekInProgress(true);
    m_SeekCompleted = callback;
    m_SeekCompletedUserData = userData;
    m_LastIndexInvalid = true;
    SeekTo(&OnSeekCompleted, this, time);
}

void VideoPlayback::SeekToFrameNumber(int64_t frame, SeekCompletedCallback* callback, void* userData)
{
    GetPresentationClock().SetSeekInProgress(true);
    m_SeekCompleted = callback;
    m_SeekCompletedUserData = userData;
    m_LastIndexInvalid = true;
    SeekToFrame(frame, &OnSeekCompleted, this);
}

bool VideoPlayback::UpdateTexture(Texture* texture, int64_t* frameIndex)
{
    int64_t index = -1;
    const bool presented = GetSkipOnDrop() ? PresentFrame(texture, &index) : PresentNextFrame(texture, &index);
    if (frameIndex)
        *frameIndex = index;
    if (!presented)
        return false;
    if (GetPresentationClock().IsSeekInProgress())
        return true;
    if (!m_LastIndexInvalid && IsPlaying())
    {
        int64_t n = index;
        if (n <= m_LastFrameIndex)
            n += int64_t(GetFrameCount());
        const int64_t dropped = n - 1 - m_LastFrameIndex;
        if (dropped != 0 && m_FrameDropped)
            m_FrameDropped(m_FrameDroppedUserData, dropped);
    }
    m_LastFrameIndex = index;
    m_LastIndexInvalid = index == -1;
    return true;
}

void VideoPlayback::SetFrameDroppedCallback(FrameDroppedCallback* callback, void* userData)
{
    m_FrameDropped = callback;
    m_FrameDroppedUserData = userData;
}

void VideoPlayback::SetReferenceClock(VideoReferenceClock* reference, ResyncCallback* callback, void* userData)
{
    GetPresentationClock().SetReference(reference);
    m_Resync = callback;
    m_ResyncUserData = userData;
}

void VideoPlayback::OnSyncSeekCompleted(void* self)
{
    auto* playback = static_cast<VideoPlayback*>(self);
    VideoPresentationClock& clock = playback->GetPresentationClock();
    clock.SetTime(playback->GetTime());
    clock.SetSyncSeekInProgress(false);
    if (playback->m_Resync)
        playback->m_Resync(playback->m_ResyncUserData, playback->GetTime());
}

void VideoPlayback::SyncToReference()
{
    VideoPresentationClock& clock = GetPresentationClock();
    if (!CanSyncToReference() || !IsPlaying() || clock.IsSyncSeekInProgress() || GetFrameRate() <= 0)
        return;
    const std::optional<double> target = ::SyncToReference(clock, VideoSyncInputs{GetLoop(), GetDuration(), GetFrameRate()}, m_SyncGain);
    if (target)
    {
        clock.SetSeekInProgress(true);
        m_LastIndexInvalid = true;
        SeekTo(&OnSyncSeekCompleted, this, *target);
    }
}

void VideoPlayback::Update()
{
    UpdateAudioOutputs();
    SyncToReference();
}

// ---- audio tracks ----

void VideoPlayback::ResizeAudioTracks(size_t count)
{
    for (size_t i = count; i < m_AudioTracks.size(); ++i)
    {
        AudioTrackOutput& track = m_AudioTracks[i];
        if (track.channel)
            AudioSampleProviderChannel::Destroy(track.channel);
        if (track.provider)
            track.provider->Release();
        track = AudioTrackOutput();
    }
    m_AudioTracks.resize_initialized(count, AudioTrackOutput());
}

void VideoPlayback::EnableAudioTrack(uint16_t track, bool enabled, bool apiOnly, int32_t audioSourceId)
{
    if (track >= m_AudioTracks.size())
        ResizeAudioTracks(size_t(track) + 1);
    AudioTrackOutput& output = m_AudioTracks[track];
    output.audioSourceId = audioSourceId;
    output.routeToAudioSource = audioSourceId != 0;
    output.enabled = enabled;
    output.apiOnly = apiOnly;
    ApplyAudioTrack(track);
}

bool VideoPlayback::HasAudioTrackDestination(uint16_t track) const
{
    if (track >= m_AudioTracks.size())
        return false;
    const AudioTrackOutput& output = m_AudioTracks[track];
    return output.apiOnly || Object::IDToPointer(output.audioSourceId) != nullptr;
}

uint32_t VideoPlayback::GetAudioSampleProviderId(uint16_t track) const
{
    return track < m_AudioTracks.size() && m_AudioTracks[track].provider ? m_AudioTracks[track].provider->GetID() : 0;
}

AudioSampleProvider* VideoPlayback::GetAudioSampleProvider(uint16_t track) const
{
    if (track < m_AudioTracks.size() && m_AudioTracks[track].active)
        return m_AudioTracks[track].provider;
    return nullptr;
}

bool VideoPlayback::ConfigureAudioOutput(uint16_t track, uint16_t channels, uint32_t sampleRate)
{
    if (channels == 0 || sampleRate == 0)
        return true;
    if (!IsAudioTrackEnabled(track))
        return false;
    AudioTrackOutput& output = m_AudioTracks[track];
    const uint32_t id = AudioSampleProvider::Create(channels, sampleRate);
    AudioSampleProvider* provider = id ? AudioSampleProvider::Find(id) : nullptr;
    if (!provider)
        return false;
    if (output.provider)
        output.provider->Release();
    output.provider = provider;
    output.providerId = id;
    provider->SetConsumingEnabled(IsPlaying());
    bool active = false;
    if (output.routeToAudioSource)
    {
        Object* object = Object::IDToPointer(output.audioSourceId);
        auto* source = object ? dynamic_cast<AudioSource*>(object) : nullptr;
        if (source && source->IsPersistent())
            WarningString("Invalid AudioSource for VideoPlayback. Use an instance of an AudioSource in the scene.");
        else if (source)
        {
            output.channel = AudioSampleProviderChannel::Create(id);
            if (output.channel)
                source->AddExtraChannel(output.channel->GetChannel());
            active = output.channel != nullptr;
        }
    }
    else if (output.apiOnly)
        active = true;
    else
    {
        output.channel = AudioSampleProviderChannel::Create(id);
        active = output.channel != nullptr;
    }
    output.active = active;
    return active;
}

void VideoPlayback::UpdateAudioOutputs()
{
    for (uint16_t i = 0; i < m_AudioTracks.size(); ++i)
    {
        AudioTrackOutput& track = m_AudioTracks[i];
        if (!track.channel || !track.active)
            continue;
        const bool alive = bool(track.channel->GetChannel());
        if (!alive && track.provider && track.provider->GetQueueingEnabled())
            track.provider->SetQueueingEnabled(false);
        if (track.routeToAudioSource)
        {
            track.active = alive && Object::IDToPointer(track.audioSourceId) != nullptr;
            if (!track.active)
            {
                AudioSampleProviderChannel::Destroy(track.channel);
                track.channel = nullptr;
            }
        }
        else if (alive)
            track.channel->SetVolume(GetDirectAudioMute(i) ? 0.0f : std::clamp(GetDirectAudioVolume(i), 0.0f, 1.0f));
        else
        {
            track.active = false;
            AudioSampleProviderChannel::Destroy(track.channel);
            track.channel = nullptr;
        }
    }
}

void VideoPlayback::ReleaseAudioOutputs()
{
    for (AudioTrackOutput& track : m_AudioTracks)
    {
        if (track.channel)
        {
            Object* object = Object::IDToPointer(track.audioSourceId);
            if (auto* source = object ? dynamic_cast<AudioSource*>(object) : nullptr)
                source->RemoveExtraChannel(track.channel->GetChannel());
            AudioSampleProviderChannel::Destroy(track.channel);
            track.channel = nullptr;
        }
        if (track.providerId)
        {
            AudioSampleProvider::Destroy(track.providerId);
            track.providerId = 0;
        }
    }
}

void VideoPlayback::DiscardQueuedAudio()
{
    for (AudioTrackOutput& track : m_AudioTracks)
        if (track.provider)
            track.provider->SkipQueuedSampleFrames();
}

// ---- classification ----

namespace
{
bool IsUrl(const char* url)
{
    const char* p = url;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))
        ++p;
    return p != url && std::strncmp(p, "://", 3) == 0;
}

IVideoNativePlaybackFactory* s_NativeFactory = nullptr;
} // namespace

void SetVideoNativePlaybackFactory(IVideoNativePlaybackFactory* factory) { s_NativeFactory = factory; }
IVideoNativePlaybackFactory* GetVideoNativePlaybackFactory() { return s_NativeFactory; }

int32_t ClassifyVideoUrl(const char* url)
{
    core::string extension = GetPathExtension(url);
    std::string ext(extension.c_str());
    if (size_t q = ext.rfind('?'); q != std::string::npos)
        ext.resize(q);
    for (char& c : ext)
        c = ToLowerASCII(c);
    for (const char* platform : {"mov", "dv", "mp4", "m4v", "mpg", "mpeg"})
        if (ext == platform)
            return kVideoFormatPlatform;
    if (ext == "ogv")
        return kVideoFormatOgg;
    for (const char* webm : {"vp8", "webm", "resource"})
        if (ext == webm)
            return kVideoFormatWebM;
    if (!IsUrl(url) || BeginsWithCaseInsensitive(url, "file://"))
        return kVideoFormatOtherLocal;
    return kVideoFormatPlatform;
}

// ---- the deletion queue ----

void PlaybackDeletionQueue::AddPending()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_Pending;
}

void PlaybackDeletionQueue::Push(VideoClipPlayback* playback)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        --m_Pending;
        m_Ready.push_back(playback);
    }
    m_Closed.notify_all();
}

void PlaybackDeletionQueue::WaitForCloses()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Closed.wait(lock, [this] { return m_Pending == 0; });
}

bool PlaybackDeletionQueue::DeleteReady()
{
    dynamic_array<VideoClipPlayback*> ready(kMemVideo);
    bool done;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        ready.swap(m_Ready);
        done = m_Pending == 0;
    }
    for (VideoClipPlayback* playback : ready)
        VX_DELETE(playback, kMemVideo);
    return done;
}

int32_t PlaybackDeletionQueue::GetPendingCount()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Pending;
}

// ---- the fair-share pick ----

int32_t PickFairShare(const VideoPickInput* inputs, size_t count)
{
    if (count == 0)
        return -1;
    float largest = 0, shares = 0;
    for (size_t i = 0; i < count; ++i)
    {
        largest = std::max(largest, inputs[i].buffered);
        shares += inputs[i].share;
    }
    const float B = 2 * std::max(1.0f, largest);
    const float S = std::max(1.0f, shares);
    dynamic_array<float> weights(kMemTempAlloc);
    float W = 0;
    for (size_t i = 0; i < count; ++i)
    {
        weights.push_back(inputs[i].weight * (B - inputs[i].buffered) / B);
        W += weights.back();
    }
    int32_t best = -1;
    float bestScore = -1;
    for (size_t i = 0; i < count; ++i)
    {
        const float score = (W > 0 ? weights[i] / W : 0) - inputs[i].share / S;
        if (score > bestScore)
        {
            bestScore = score;
            best = int32_t(i);
        }
    }
    return best;
}

// ---- the manager ----

namespace
{
VideoPlaybackMgr* s_Manager = nullptr;

template <class T>
void RemoveFirst(dynamic_array<T>& list, T value)
{
    auto it = std::find(list.begin(), list.end(), value);
    if (it != list.end())
        list.erase(it);
}
} // namespace

VideoPlaybackMgr& GetVideoPlaybackMgr()
{
    if (!s_Manager)
        s_Manager = VX_NEW(VideoPlaybackMgr, kMemVideo);
    return *s_Manager;
}

VideoPlaybackMgr* GetVideoPlaybackMgrPtr() { return s_Manager; }

void DestroyVideoPlaybackMgr()
{
    if (!s_Manager)
        return;
    s_Manager->Destroy();
    VX_DELETE(s_Manager, kMemVideo);
    s_Manager = nullptr;
}

VideoPlaybackMgr::~VideoPlaybackMgr() { Destroy(); }

VideoPlayback* VideoPlaybackMgr::CreateForUrl(const char* url, bool gpuConversionAllowed, VideoPlayback::ErrorCallback* error,
                                              VideoPlayback::EventCallback* ready, VideoPlayback::EventCallback* reachedEnd, void* userData,
                                              bool managedUpdate)
{
    return CreatePlayback(url, url, 0, 0, ClassifyVideoUrl(url), gpuConversionAllowed, false, error, ready, reachedEnd, userData, managedUpdate);
}

VideoPlayback* VideoPlaybackMgr::CreateForClip(const char* path, const char* alternativePath, uint64_t offset, uint64_t size, int32_t kind,
                                               bool gpuConversionAllowed, bool splitAlpha, VideoPlayback::ErrorCallback* error,
                                               VideoPlayback::EventCallback* ready, VideoPlayback::EventCallback* reachedEnd, void* userData,
                                               bool managedUpdate)
{
    return CreatePlayback(path, alternativePath, offset, size, kind, gpuConversionAllowed, splitAlpha, error, ready, reachedEnd, userData, managedUpdate);
}

void VideoPlaybackMgr::AddManagedUpdate(VideoPlayback* playback)
{
    if (std::find(m_ManagedUpdate.begin(), m_ManagedUpdate.end(), playback) == m_ManagedUpdate.end())
        m_ManagedUpdate.push_back(playback);
}

VideoPlayback* VideoPlaybackMgr::CreatePlayback(const char* url, const char* alternativePath, uint64_t offset, uint64_t size, int32_t kind,
                                                bool gpuConversionAllowed, bool splitAlpha, VideoPlayback::ErrorCallback* error,
                                                VideoPlayback::EventCallback* ready, VideoPlayback::EventCallback* reachedEnd, void* userData,
                                                bool managedUpdate)
{
    if (url == nullptr || *url == 0)
        return nullptr;
    if (s_NativeFactory && s_NativeFactory->CanPlay(kind, gpuConversionAllowed))
    {
        VideoNativePlayback* native =
            s_NativeFactory->Create(url, offset, size, m_MaxBufferedFrames, kind, gpuConversionAllowed, splitAlpha, error, ready, reachedEnd, userData);
        if (!native)
            return nullptr;
        if (native->GetStatus() != 0)
        {
            VX_DELETE(static_cast<VideoPlayback*>(native), kMemVideo);
            return nullptr;
        }
        m_Native.push_back(native);
        if (managedUpdate)
            m_ManagedUpdate.push_back(native);
        return native;
    }
    auto* playback = VX_NEW(VideoClipPlayback, kMemVideo, url, alternativePath, offset, size, m_MaxBufferedFrames, kind, gpuConversionAllowed, splitAlpha,
                            ready, reachedEnd, userData);
    if (playback->HasNoMedia())
    {
        VX_DELETE(playback, kMemVideo);
        return nullptr;
    }
    m_Software.push_back(playback);
    if (managedUpdate)
        m_ManagedUpdate.push_back(playback);
    return playback;
}

void VideoPlaybackMgr::Release(VideoPlayback* playback)
{
    if (!playback)
        return;
    if (!playback->CanRelease())
    {
        playback->RequestRelease();
        AddManagedUpdate(playback);
        return;
    }
    playback->Stop();
    RemoveFirst(m_ManagedUpdate, playback);
    // Only a playback found among the software ones is one: a native one is not cast.
    auto it = std::find_if(m_Software.begin(), m_Software.end(), [playback](VideoClipPlayback* p) { return static_cast<VideoPlayback*>(p) == playback; });
    if (it != m_Software.end())
    {
        VideoClipPlayback* software = *it;
        m_Software.erase(it);
        m_History.erase(std::remove(m_History.begin(), m_History.end(), software), m_History.end());
        software->HistoryCount() = 0;
        m_DeletionQueue.AddPending();
        software->StartClose(m_DeletionQueue);
        return;
    }
    RemoveFirst(m_Native, playback);
    VX_DELETE(playback, kMemVideo);
}

VideoClipPlayback* VideoPlaybackMgr::PickNextPlayback()
{
    dynamic_array<VideoClipPlayback*> candidates(kMemTempAlloc);
    for (int pass = 0; pass < 2 && candidates.empty(); ++pass)
        for (VideoClipPlayback* p : m_Software)
        {
            if (!p->IsPrepared())
                continue;
            const bool wants = p->HasSeekPending() || p->IsRewindPending() || (p->GetOutput() && p->GetOutput()->GetFreeSlotCount() >= 1);
            if (wants && (pass == 1 || p->IsPlaying()))
                candidates.push_back(p);
        }
    if (candidates.empty())
        return nullptr;
    dynamic_array<VideoPickInput> inputs(kMemTempAlloc);
    for (VideoClipPlayback* p : candidates)
    {
        float buffered = 0;
        if (p->GetOutput() && !p->HasSeekPending() && !p->HasQueuedSeeks() && p->GetFrameRate() > 0)
            buffered = float(p->GetOutput()->GetReadyFrameCount()) / p->GetFrameRate();
        inputs.push_back({p->GetDecodeWeight(), buffered, float(p->HistoryCount())});
    }
    const int32_t best = PickFairShare(inputs.data(), inputs.size());
    if (best < 0)
        return nullptr;
    VideoClipPlayback* winner = candidates[best];
    if (m_Software.size() >= 2)
    {
        m_History.insert(m_History.begin(), winner);
        ++winner->HistoryCount();
        while (m_History.size() > 60 * m_Software.size())
        {
            --m_History.back()->HistoryCount();
            m_History.pop_back();
        }
    }
    return winner;
}

void VideoPlaybackMgr::ScheduleJobs(VideoClipPlayback& playback, BatchedJobScheduler& scheduler) { playback.ScheduleJobs(scheduler); }

void VideoPlaybackMgr::Update()
{
    {
        BatchedJobScheduler scheduler(0, BatchedJobScheduler::kNoLimit);
        // A pick that schedules nothing new would be chosen again: each playback once.
        dynamic_array<VideoClipPlayback*> seen(kMemTempAlloc);
        while (VideoClipPlayback* playback = PickNextPlayback())
        {
            if (std::find(seen.begin(), seen.end(), playback) != seen.end())
                break;
            seen.push_back(playback);
            ScheduleJobs(*playback, scheduler);
        }
        // On a virtual clock the frame waits for its decodes: the frames and the audio they queue
        // are then there by the frame's end however slowly the workers ran.
        if (host::media::WaitsForMediaThreads())
        {
            scheduler.KickJobs();
            for (VideoClipPlayback* playback : seen)
                playback->SyncJobs();
        }
        dynamic_array<VideoPlayback*> managed(kMemTempAlloc);
        managed.assign(m_ManagedUpdate.begin(), m_ManagedUpdate.end());
        for (VideoPlayback* playback : managed)
            if (std::find(m_ManagedUpdate.begin(), m_ManagedUpdate.end(), playback) != m_ManagedUpdate.end())
                playback->Update();
        m_DeletionQueue.DeleteReady();
    }
}

void VideoPlaybackMgr::Destroy()
{
    while (!m_Software.empty())
    {
        VideoClipPlayback* playback = m_Software.front();
        // Teardown never waits on an open that cannot finish by itself: the open job is waited for.
        playback->WaitForOpen();
        if (!playback->CanRelease())
            break;
        Release(playback);
    }
    while (!m_Native.empty())
        Release(m_Native.front());
    m_ManagedUpdate.clear();
    m_DeletionQueue.WaitForCloses();
    m_DeletionQueue.DeleteReady();
}
