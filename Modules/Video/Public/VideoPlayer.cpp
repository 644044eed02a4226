#include "Modules/Video/Public/VideoPlayer.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Video/Platform/iOS/VideoDecodePasses.h"
#include "Modules/Video/Public/VideoClip.h"
#include "Modules/Video/Public/VideoManager.h"
#include "Modules/Video/Public/VideoPlayback.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Export/FeatureModuleScriptingClasses.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

namespace
{
void InitializeVideoPlayerClass() { CreateVideoManager(); }
void CleanupVideoPlayerClass() { DestroyVideoManager(); }
VideoPlayer::EventObserver* s_Observer = nullptr;

// The float whose bits are 3F7FFFEF.
constexpr float kInFrontDepth = 0.9999989867f;
} // namespace

VX_IMPLEMENT_OBJECT(VideoPlayer, VideoPlayer, kTypeFlagsNone, info.initCallback = &InitializeVideoPlayerClass;
                    info.cleanupCallback = &CleanupVideoPlayerClass);

void VideoPlayer::SetEventObserver(EventObserver* observer) { s_Observer = observer; }

// ---- pure helpers ----

VideoPlacement ComputeVideoPlacement(int32_t aspect, float vw, float vh, float W, float H, float o)
{
    auto ratio = [](float a, float b) { return b == 0 ? a : a / b; };
    const float k = 1 + std::fabs(o);
    auto fitHeight = [&] {
        const float s = vw * ratio(H, vh);
        return VideoPlacement{ratio(W / 2 - s / 2, W) + o / 2, ratio(s, W), 0, 1};
    };
    auto fitWidth = [&] {
        const float s = vh * ratio(W, vw) * k;
        return VideoPlacement{o < 0 ? o : 0, k, ratio(H / 2 - s / 2, H), ratio(s, H)};
    };
    switch (aspect)
    {
        case kVideoAspectNativeSize:
            return VideoPlacement{ratio(W / 2 - vw / 2, W) + o / 2, ratio(vw, W), ratio(H / 2 - vh / 2, H), ratio(vh, H)};
        case kVideoAspectFitHeight:
            return fitHeight();
        case kVideoAspectFitWidth:
            return fitWidth();
        case kVideoAspectFitWhole:
            return ratio(vw, vh) > ratio(W, H) * k ? fitWidth() : fitHeight();
        case kVideoAspectCoverWhole:
            return ratio(vw, vh) < ratio(W, H) * k ? fitWidth() : fitHeight();
        default:
            return VideoPlacement{o < 0 ? o : 0, k, 0, 1};
    }
}

int32_t ChooseCubeFaceLayout(float a)
{
    if (a > 0.4583333f && a < 1)
        return 0;
    if (a >= 1 && a < 3.6666667f)
        return 1;
    if (a <= 0.4583333f)
        return 2;
    return 3;
}

core::string VideoErrorText(const char* source, int32_t code)
{
    core::string text("VideoPlayer cannot play ");
    text += source;
    if (code == 0)
        return text;
    const char* reason = nullptr;
    switch (code)
    {
        case 1: reason = "Out of memory."; break;
        case 2: reason = "Cannot read file."; break;
        case 4: reason = "Bad parameters."; break;
        case 5: reason = "No data."; break;
        case 6: reason = "Bad permissions."; break;
        case 7: reason = "Device not available."; break;
        case 8: reason = "Resource not availble."; break;
        case 9: reason = "Network error."; break;
        default: break;
    }
    char unexpected[64];
    if (!reason)
    {
        std::snprintf(unexpected, sizeof(unexpected), "Unexpected error code (%d).", code);
        reason = unexpected;
    }
    text += "\n\n";
    text += reason;
    return text;
}

// ---- object ----

VideoPlayer::VideoPlayer(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}

VideoPlayer::~VideoPlayer() {}

template <class TransferFunction>
void VideoPlayer::Transfer(TransferFunction& transfer)
{
    // Every field for every back end: the reference remap visits only the references among them.
    Super::Transfer(transfer);
    TRANSFER(m_VideoClip);
    TRANSFER(m_TargetCameraAlpha);
    TRANSFER(m_TargetCamera3DLayout);
    TRANSFER(m_TargetCamera);
    TRANSFER(m_TargetTexture);
    TRANSFER(m_TimeReference);
    TRANSFER(m_TargetMaterialRenderer);
    TRANSFER(m_TargetMaterialProperty);
    TRANSFER(m_RenderMode);
    TRANSFER(m_AspectRatio);
    TRANSFER(m_DataSource);
    TRANSFER(m_PlaybackSpeed);
    TRANSFER(m_AudioOutputMode);
    TRANSFER(m_TargetAudioSources);
    transfer.Align();
    TRANSFER(m_DirectAudioVolumes);
    transfer.Align();
    TRANSFER(m_Url);
    TRANSFER(m_EnabledAudioTracks);
    transfer.Align();
    TRANSFER(m_DirectAudioMutes);
    transfer.Align();
    TRANSFER(m_ControlledAudioTrackCount);
    TRANSFER(m_PlayOnAwake);
    TRANSFER(m_SkipOnDrop);
    TRANSFER(m_Looping);
    TRANSFER(m_WaitForFirstFrame);
    TRANSFER(m_FrameReadyEventEnabled);
}
IMPLEMENT_OBJECT_SERIALIZE(VideoPlayer)

void VideoPlayer::CleanupBeforeDestroy()
{
    Stop();
    Super::CleanupBeforeDestroy();
}

void VideoPlayer::InitAfterLoad(int32_t mode)
{
    if (GetEnabled() && IsActive())
        ApplySettings();
    Super::InitAfterLoad(mode);
}

void VideoPlayer::AddToManager()
{
    if (VideoManager* manager = GetVideoManager())
        manager->AddVideoPlayer(this);
    if (EnabledAndActive())
    {
        PrewarmVideoDecodePasses();
        RefreshTargets(false);
    }
    InitAfterLoad(3);
}

void VideoPlayer::RemoveFromManager()
{
    Stop();
    if (VideoManager* manager = GetVideoManager())
        manager->RemoveVideoPlayer(this);
}

void VideoPlayer::ResizeAudioTrackArrays()
{
    const size_t n = m_ControlledAudioTrackCount;
    m_EnabledAudioTracks.resize_initialized(n, true);
    m_TargetAudioSources.resize_initialized(n, PPtr<AudioSource>());
    m_DirectAudioVolumes.resize_initialized(n, 1.0f);
    m_DirectAudioMutes.resize_initialized(n, false);
}

void VideoPlayer::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_DataSource != 0)
        m_ControlledAudioTrackCount = std::min<uint16_t>(m_ControlledAudioTrackCount, 64);
    else if (VideoClip* clip = m_VideoClip)
        m_ControlledAudioTrackCount = clip->GetAudioTrackCount();
    ResizeAudioTrackArrays();
    std::string url(m_Url.c_str());
    const size_t first = url.find_first_not_of(" \t");
    url = first == std::string::npos ? std::string() : url.substr(first, url.find_last_not_of(" \t") - first + 1);
    m_Url = url.c_str();
}

// Only for a player added to a game object: a loaded one, converting reads included, keeps
// its construction values for what the stored form lacks.
void VideoPlayer::ResetOnAdd()
{
    Super::ResetOnAdd();
    Stop();
    m_PlaybackSpeed = 1.0f;
    m_TargetCameraAlpha = 1.0f;
    m_TargetCamera3DLayout = 0;
    m_AspectRatio = kVideoAspectFitWidth;
    m_VideoClip = PPtr<VideoClip>();
    m_TargetCamera = PPtr<Camera>();
    m_TargetTexture = PPtr<RenderTexture>();
    m_TargetMaterialRenderer = PPtr<Renderer>();
    m_Url = "";
    m_DataSource = 0;
    BindMaterialTarget(kVideoRenderNoPresentation);
    m_TargetMaterialProperty = "_MainTex";
    m_Looping = false;
    m_FrameReadyEventEnabled = false;
    m_PlayOnAwake = true;
    m_WaitForFirstFrame = true;
    m_SkipOnDrop = true;
    m_ControlledAudioTrackCount = 1;
    m_EnabledAudioTracks.clear();
    m_TargetAudioSources.clear();
    m_DirectAudioVolumes.clear();
    m_DirectAudioMutes.clear();
    ResizeAudioTrackArrays();
    GameObject* go = GetGameObjectPtr();
    if (!go)
    {
        m_AudioOutputMode = 1;
        m_RenderMode = kVideoRenderNoPresentation;
        return;
    }
    if (go->QueryComponent<Renderer>())
        m_RenderMode = kVideoRenderIntoMaterialProperty;
    else if (Camera* camera = go->QueryComponent<Camera>())
    {
        m_RenderMode = kVideoRenderBehindScene;
        m_TargetCamera = camera;
    }
    else
        m_RenderMode = kVideoRenderIntoRenderTexture;
    if (AudioSource* source = go->QueryComponent<AudioSource>())
    {
        m_AudioOutputMode = 1;
        m_TargetAudioSources[0] = source;
    }
    else
        m_AudioOutputMode = 2;
}

// ---- events ----

void VideoPlayer::Queue(int32_t kind, int64_t frame, double seconds, const char* message)
{
    VideoPlayerEvent event;
    event.kind = kind;
    event.frame = frame;
    event.seconds = seconds;
    if (message)
        event.message = message;
    m_Events.push_back(event);
}

void VideoPlayer::DispatchEvents()
{
    if (m_Events.empty())
        return;
    dynamic_array<VideoPlayerEvent> events(kMemDynamicArray);
    events.swap(m_Events);
    VideoModuleScriptingClasses* classes = GetMonoManagerPtr() ? &GetVideoModuleScriptingClasses() : nullptr;
    for (const VideoPlayerEvent& event : events)
    {
        if (s_Observer)
            s_Observer(*this, event);
        if (!classes)
            continue;
        ScriptingMethodPtr methods[] = {classes->videoPlayer_InvokeStartedCallback_Internal,
                                        classes->videoPlayer_InvokePrepareCompletedCallback_Internal,
                                        classes->videoPlayer_InvokeLoopPointReachedCallback_Internal,
                                        classes->videoPlayer_InvokeErrorReceivedCallback_Internal,
                                        classes->videoPlayer_InvokeFrameDroppedCallback_Internal,
                                        classes->videoPlayer_InvokeSeekCompletedCallback_Internal,
                                        classes->videoPlayer_InvokeFrameReadyCallback_Internal,
                                        classes->videoPlayer_InvokeClockResyncOccurredCallback_Internal};
        ScriptingMethodPtr method = methods[event.kind];
        ScriptingObjectPtr managed = Scripting::ScriptingWrapperFor(this);
        if (!method || !managed)
            continue;
        ScriptingInvocation invocation(method);
        invocation.arguments.AddObject(managed);
        if (event.kind == kVideoEventErrorReceived)
            invocation.arguments.AddString(event.message.c_str());
        else if (event.kind == kVideoEventFrameReady)
            invocation.arguments.AddInt64(event.frame);
        else if (event.kind == kVideoEventClockResyncOccurred)
            invocation.arguments.AddDouble(event.seconds);
        invocation.Invoke();
    }
}

void VideoPlayer::OnError(void* self, const char* message) { static_cast<VideoPlayer*>(self)->Queue(kVideoEventErrorReceived, 0, 0, message); }

void VideoPlayer::OnEndReached(void* self)
{
    auto* player = static_cast<VideoPlayer*>(self);
    if (!player->m_Looping)
    {
        player->m_PlayConditions[2] = 0;
        if (player->m_Playback)
            player->m_Playback->Pause();
        player->m_PlayPending = false;
        player->m_PendingSeek = -1.0;
    }
    player->Queue(kVideoEventLoopPointReached);
}

void VideoPlayer::OnFrameDropped(void* self, int64_t) { static_cast<VideoPlayer*>(self)->Queue(kVideoEventFrameDropped); }
void VideoPlayer::OnSeekCompleted(void* self) { static_cast<VideoPlayer*>(self)->Queue(kVideoEventSeekCompleted); }
void VideoPlayer::OnResync(void* self, double seconds) { static_cast<VideoPlayer*>(self)->Queue(kVideoEventClockResyncOccurred, 0, seconds); }

void VideoPlayer::ReportError(int32_t code)
{
    core::string source;
    VideoClip* clip = m_VideoClip;
    if (m_DataSource == 0 && clip)
        source = core::string("clip : ") + clip->m_OriginalPath.c_str();
    else if (m_DataSource == 1)
        source = core::string("url : ") + m_Url.c_str();
    Queue(kVideoEventErrorReceived, 0, 0, VideoErrorText(source.c_str(), code).c_str());
}

// ---- prepare, play, stop ----

void VideoPlayer::Prepare()
{
    if (m_Playback)
        return;
    VideoClip* clip = m_VideoClip;
    VideoPlaybackMgr& manager = GetVideoPlaybackMgr();
    if (clip)
        m_Preparing = true;
    else if (m_Url.empty())
        return;
    else
        m_Preparing = true;
    if (!(clip && m_DataSource != 0 && m_Url.empty()))
    {
        if (m_DataSource == 1)
            m_Playback = manager.CreateForUrl(m_Url.c_str(), true, &OnError, nullptr, &OnEndReached, this, false);
        else if (m_DataSource == 0 && clip)
            m_Playback = manager.CreateForClip(clip->m_ExternalResources.m_Source.c_str(), clip->m_OriginalPath.c_str(), clip->m_ExternalResources.m_Offset,
                                               clip->m_ExternalResources.m_Size, clip->m_Format, true, clip->m_HasSplitAlpha, &OnError, nullptr,
                                               &OnEndReached, this, false);
    }
    if (m_Playback)
    {
        m_Playback->SetFrameDroppedCallback(&OnFrameDropped, this);
        m_Playback->SetSkipOnDrop(m_SkipOnDrop);
        m_SkipOnDrop = m_Playback->GetSkipOnDrop();
        if (!m_SkipOnDrop && !m_Playback->CanSetSkipOnDrop())
            m_SkipOnDrop = true;
        BindReferenceClock();
        ApplyAudioOutput();
        m_Prepared = m_FirstFrameShown = m_PlayPending = false;
        HookCamera(m_RenderMode);
        return;
    }
    m_Preparing = false;
    ReportError(0);
}

void VideoPlayer::Play(int32_t condition)
{
    if (condition >= 0 && condition <= 2)
        m_PlayConditions[condition] = 1;
    if (condition == 2)
        Prepare();
    if (!m_PlayConditions[0] || !m_PlayConditions[1] || !m_PlayConditions[2])
    {
        if (m_Playback)
            m_Playback->Pause();
        return;
    }
    if (m_Playback && m_Playback->IsPlaying())
        return;
    if (!m_Looping)
    {
        const double frame = std::floor(GetTime() * GetFrameRate() + 0.5);
        if (frame >= double(GetFrameCount()) - 1)
            SeekToTime(0, true);
    }
    if (!m_Playback)
        return;
    if ((m_Prepared && !m_Preparing) || !m_WaitForFirstFrame)
    {
        m_Playback->Play();
        Queue(kVideoEventStarted);
    }
    else
        m_PlayPending = true;
}

void VideoPlayer::Stop()
{
    m_PlayConditions[2] = 0;
    if (VideoPlayback* playback = m_Playback)
    {
        m_Playback = nullptr;
        m_Prepared = m_FirstFrameShown = m_Preparing = false;
        playback->Stop();
        GetVideoPlaybackMgr().Release(playback);
    }
    m_PendingSeek = -1.0;
    HookCamera(kVideoRenderNoPresentation + 1);
    BindMaterialTarget(kVideoRenderNoPresentation + 1);
    ReleaseTargetTexture();
}

void VideoPlayer::Update()
{
    bool justPrepared = false;
    if (m_Playback)
    {
        if (!m_Prepared && m_Playback->IsReady())
        {
            m_Prepared = true;
            UpdateTargetTexture();
            justPrepared = true;
        }
        if (const int32_t code = m_Playback->GetStatus())
        {
            ReportError(code);
            Stop();
        }
        if (justPrepared && m_Playback)
            OnPrepared();
        else if (m_Playback && m_Prepared && EnabledAndActive() && GetTargetTexture() && m_Playback->HasFrameToShow())
        {
            const int64_t previous = m_Playback->GetLastFrameIndex();
            int64_t index = -1;
            const bool written = m_Playback->UpdateTexture(GetTargetTexture(), &index);
            if (written && !m_FirstFrameShown)
            {
                BindMaterialTarget(m_RenderMode);
                m_FirstFrameShown = true;
            }
            if (written && index != previous && m_FrameReadyEventEnabled)
                Queue(kVideoEventFrameReady, index);
        }
        if (m_Playback)
            m_Playback->Update();
    }
    DispatchEvents();
}

void VideoPlayer::OnPrepared()
{
    m_Preparing = false;
    ApplySettings();
    ApplyPendingSeek();
    if (m_PlayPending)
        Play(2);
    Queue(kVideoEventPrepareCompleted);
}

void VideoPlayer::ApplySettings()
{
    HookCamera(m_RenderMode);
    BindMaterialTarget(m_RenderMode);
    if (!m_Playback)
        return;
    m_Playback->SetPlaybackSpeed(m_PlaybackSpeed);
    m_Playback->SetLoop(m_Looping);
    m_Playback->SetSkipOnDrop(m_SkipOnDrop);
    ApplyDirectAudioSettings();
}

void VideoPlayer::RefreshTargets(bool stop)
{
    UpdateTargetTexture();
    BindMaterialTarget(m_RenderMode);
    if (stop)
        Stop();
    if (IsWorldPlaying() && m_PlayOnAwake)
        Play(2);
}

void VideoPlayer::SeekToTime(double t, bool withCallback)
{
    if (!m_Playback || m_Preparing)
    {
        m_PendingSeek = t;
        m_PendingSeekIsTime = true;
        return;
    }
    m_Playback->SeekToTime(t, withCallback ? &OnSeekCompleted : nullptr, this);
    m_PendingSeek = -1.0;
}

void VideoPlayer::SeekToFrame(int64_t frame, bool withCallback)
{
    if (!m_Playback || m_Preparing)
    {
        m_PendingSeek = double(frame);
        m_PendingSeekIsTime = false;
        return;
    }
    m_Playback->SeekToFrameNumber(frame, withCallback ? &OnSeekCompleted : nullptr, this);
    m_PendingSeek = -1.0;
}

void VideoPlayer::ApplyPendingSeek()
{
    if (m_PendingSeek < 0)
        return;
    if (m_PendingSeekIsTime)
        SeekToTime(m_PendingSeek, false);
    else
        SeekToFrame(int64_t(m_PendingSeek), false);
}

// ---- queries ----

double VideoPlayer::GetTime()
{
    if (!m_Playback)
        return 0;
    if (m_SkipOnDrop)
        return m_Playback->GetTime();
    const float rate = m_Playback->GetFrameRate();
    return rate > 0 ? std::max(0.0, double(m_Playback->GetLastFrameIndex()) / rate) : 0;
}

float VideoPlayer::GetFrameRate()
{
    if (m_Playback && m_Playback->IsPrepared() && m_Playback->GetFrameRate() > 0)
        return m_Playback->GetFrameRate();
    VideoClip* clip = m_VideoClip;
    return m_DataSource == 0 && clip ? float(clip->m_FrameRate) : 0;
}

uint64_t VideoPlayer::GetFrameCount()
{
    if (m_Playback && m_Playback->IsPrepared() && m_Playback->GetFrameCount() != 0)
        return m_Playback->GetFrameCount();
    VideoClip* clip = m_VideoClip;
    return m_DataSource == 0 && clip ? clip->m_FrameCount : 0;
}

bool VideoPlayer::HasSource()
{
    VideoClip* clip = m_VideoClip;
    return (m_DataSource == 0 && clip) || (m_DataSource == 1 && !m_Url.empty());
}

Texture* VideoPlayer::GetTargetTexture() const { return m_TargetId ? dynamic_cast<Texture*>(Object::IDToPointer(m_TargetId)) : nullptr; }

Texture* VideoPlayer::GetDisplayTexture() { return m_Playback && m_Prepared && !m_Preparing ? GetTargetTexture() : nullptr; }

// ---- targets ----

void VideoPlayer::UpdateTargetTexture()
{
    if (!EnabledAndActive() || !HasSource() || !m_Playback)
        return;
    const uint32_t w = m_Playback->GetWidth(), h = m_Playback->GetHeight();
    if (w == 0 || h == 0)
        return;
    RenderTexture* user = m_TargetTexture;
    RenderTexture* candidate = m_RenderMode == kVideoRenderIntoRenderTexture && user && uint32_t(user->GetDataWidth()) == w &&
                                       uint32_t(user->GetDataHeight()) == h
                                   ? user
                                   : nullptr;
    if (!m_TargetIsUsers)
        if (auto* previous = dynamic_cast<RenderTexture*>(GetTargetTexture()))
            if (RenderBufferManager* pool = GetRenderBufferManager())
                pool->GetTextures().ReleaseTempBuffer(previous);
    m_TargetId = 0;
    m_TargetIsUsers = candidate != nullptr;
    if (candidate)
        m_TargetId = candidate->GetInstanceID();
    else if (RenderBufferManager* pool = GetRenderBufferManager())
        if (RenderTexture* temp = pool->GetTextures().GetTempBufferWithSize(int32_t(w), int32_t(h), 0, kRTFormatDefault, 0, 0, 1, 0))
            m_TargetId = temp->GetInstanceID();
}

void VideoPlayer::ReleaseTargetTexture()
{
    if (!m_TargetIsUsers)
        if (auto* target = dynamic_cast<RenderTexture*>(GetTargetTexture()))
            if (RenderBufferManager* pool = GetRenderBufferManager())
                pool->GetTextures().ReleaseTempBuffer(target);
    m_TargetId = 0;
    m_TargetIsUsers = false;
}

void VideoPlayer::HookCamera(int32_t mode)
{
    static const int32_t kStages[3] = {16, 10, 17};
    if (auto* hooked = dynamic_cast<Camera*>(Object::IDToPointer(m_HookedCamera)))
        if (m_HookedEvent >= 0 && m_HookedEvent < 3)
            hooked->RemoveRenderCallback(&OnCameraRender, this, kStages[m_HookedEvent]);
    m_HookedCamera = 0;
    m_HookedEvent = 3;
    if (mode != kVideoRenderBehindScene && mode != kVideoRenderInFrontOfScene)
        return;
    Camera* camera = m_TargetCamera;
    if (!camera)
        return;
    int32_t event = 0;
    if (mode == kVideoRenderInFrontOfScene)
    {
        const int32_t format = m_Playback ? m_Playback->GetPixelFormat() : 0;
        event = m_TargetCameraAlpha < 1.0f || format == 1 || format == 3 || camera->GetRenderingPath() == 2 || camera->GetRenderingPath() == 3 ? 2 : 1;
    }
    camera->AddRenderCallback(&OnCameraRender, this, kStages[event]);
    m_HookedCamera = camera->GetInstanceID();
    m_HookedEvent = event;
}

void VideoPlayer::BindMaterialTarget(int32_t mode)
{
    if (auto* bound = dynamic_cast<Renderer*>(Object::IDToPointer(m_BoundRenderer)))
        if (m_BoundProperty != -1)
        {
            ShaderPropertySheet& sheet = bound->GetOrCreateCustomProperties();
            sheet.SetTexture(FastTexturePropertyName(FastPropertyName(m_BoundProperty)), nullptr);
            sheet.ComputeHash();
        }
    m_BoundRenderer = 0;
    m_BoundProperty = -1;
    Texture* texture = GetTargetTexture();
    if (mode != kVideoRenderIntoMaterialProperty || !texture || m_TargetMaterialProperty.empty())
        return;
    Renderer* renderer = m_TargetMaterialRenderer;
    if (!renderer && GetGameObjectPtr())
        renderer = GetGameObject().QueryComponent<Renderer>();
    if (!renderer)
        return;
    FastPropertyName property;
    property.Init(m_TargetMaterialProperty.c_str());
    ShaderPropertySheet& sheet = renderer->GetOrCreateCustomProperties();
    sheet.SetTexture(FastTexturePropertyName(property), texture);
    sheet.ComputeHash();
    m_BoundRenderer = renderer->GetInstanceID();
    m_BoundProperty = property.index;
}

void VideoPlayer::OnCameraRender(Camera& camera, void* self)
{
    auto* player = static_cast<VideoPlayer*>(self);
    if (!player->EnabledAndActive())
        return;
    const Rectf rect = camera.GetScreenViewportRect();
    player->DrawToTarget(rect.x, rect.y, rect.width, rect.height);
}

void VideoPlayer::DrawToTarget(float x, float y, float W, float H)
{
    if (!m_Playback || !m_Playback->HasFrameToShow() || !m_FirstFrameShown)
        return;
    RenderTexture* previous = GetActiveRenderTexture(0);
    RenderTexture* user = m_TargetTexture;
    const bool intoTexture = m_RenderMode == kVideoRenderIntoRenderTexture;
    if (intoTexture && user)
    {
        SetActiveRenderTexture(user, 0, -1, 0, 0);
        W = float(user->GetDataWidth());
        H = float(user->GetDataHeight());
    }
    float vw = float(m_Playback->GetWidth());
    if (!intoTexture && m_Playback->GetPixelAspectRatioDenominator() != 0)
        vw = vw * float(m_Playback->GetPixelAspectRatioNumerator()) / float(m_Playback->GetPixelAspectRatioDenominator());
    const float vh = float(m_Playback->GetHeight());
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    std::optional<GfxStereoGlobalsScope> savedStereo(std::in_place, device);
    // An eye's off-centre projection moves the frame with it, so each eye sees it where it
    // belongs in the scene.
    Camera* camera = dynamic_cast<Camera*>(Object::IDToPointer(m_HookedCamera));
    auto eyeOffset = [&](int32_t eye) {
        if (intoTexture || !camera)
            return 0.0f;
        const Matrix4x4f& m = camera->GetStereoProjectionMatrix(eye);
        const float px = m.Get(0, 2) + m.Get(0, 3), pw = m.Get(3, 2) + m.Get(3, 3);
        return std::fabs(pw) > 1e-7f ? px / pw : 0.0f;
    };
    auto placedProjection = [&](float o) {
        const VideoPlacement p = ComputeVideoPlacement(m_AspectRatio, vw, vh, W, H, o);
        Matrix4x4f projection;
        projection.MakeOrthographic(-p.x0 / p.xs, (1 - p.x0) / p.xs, -p.y0 / p.ys, (1 - p.y0) / p.ys, -1, 100);
        return projection;
    };
    device.SetWorldMatrix(Matrix4x4f::identity);
    if (!intoTexture && device.GetSinglePassStereo() != 0)
    {
        // One draw covers both eyes, each with its own matrices.
        for (int32_t eye = kStereoEyeLeft; eye <= kStereoEyeRight; ++eye)
        {
            device.SetStereoMatrix(eye, kStereoMatrixProjection, placedProjection(eyeOffset(eye)));
            device.SetStereoMatrix(eye, kStereoMatrixView, Matrix4x4f::identity);
            device.SetStereoMatrix(eye, kStereoMatrixWorldToCamera, Matrix4x4f::identity);
        }
    }
    else
    {
        device.SetProjectionMatrix(placedProjection(eyeOffset(device.GetActiveStereoEye())));
        device.SetViewMatrix(Matrix4x4f::identity);
    }
    if (Texture* texture = GetDisplayTexture())
    {
        if (intoTexture && user)
            device.Clear(7, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        const float z = m_RenderMode == kVideoRenderBehindScene ? -100.0f : m_RenderMode == kVideoRenderInFrontOfScene ? kInFrontDepth
                                                                                                                       : 0.0f;
        const float alpha = intoTexture ? 1.0f : m_TargetCameraAlpha;
        const int32_t layout = intoTexture ? 0 : m_TargetCamera3DLayout;
        DrawCompositeQuad(texture, layout, 0, 0, 1, 1, z, 0, 0, 1, 1, alpha);
    }
    SetActiveRenderTexture(previous, 0, -1, 0, 0);
    savedStereo.reset();
    device.SetWorldMatrix(savedWorld);
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
}

void VideoPlayer::RenderToTargetTexture()
{
    if (m_RenderMode != kVideoRenderIntoRenderTexture || m_TargetIsUsers)
        return;
    RenderTexture* user = m_TargetTexture;
    if (!user)
        return;
    if (user->GetDimension() != 4)
    {
        DrawToTarget(0, 0, float(user->GetDataWidth()), float(user->GetDataHeight()));
        return;
    }
    Texture* texture = GetDisplayTexture();
    if (!texture || texture->GetDataHeight() == 0)
        return;
    struct Layout
    {
        int cols, rows;
        int cells[6][2];
    };
    static const Layout kLayouts[4] = {
        {3, 4, {{2, 2}, {0, 2}, {1, 3}, {1, 1}, {1, 2}, {1, 0}}},
        {4, 3, {{2, 1}, {0, 1}, {1, 2}, {1, 0}, {1, 1}, {3, 1}}},
        {1, 6, {{0, 5}, {0, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}}},
        {6, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
    };
    const int32_t index = ChooseCubeFaceLayout(float(texture->GetDataWidth()) / float(texture->GetDataHeight()));
    const Layout& layout = kLayouts[index];
    RenderTexture* previous = GetActiveRenderTexture(0);
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    Matrix4x4f projection;
    projection.MakeOrthographic(0, 1, 0, 1, -1, 100);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    for (int face = 0; face < 6; ++face)
    {
        SetActiveRenderTexture(user, 0, face, 0, 0);
        const float c = float(layout.cells[face][0]), r = float(layout.cells[face][1]);
        const bool flipped = index == 0 && face == 5;
        DrawCompositeQuad(texture, 0, flipped ? 1.0f : 0.0f, flipped ? 0.0f : 1.0f, flipped ? 0.0f : 1.0f, flipped ? 1.0f : 0.0f, 0, c / layout.cols,
                          r / layout.rows, (c + 1) / layout.cols, (r + 1) / layout.rows, 1);
    }
    SetActiveRenderTexture(previous, 0, -1, 0, 0);
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
}

// ---- clocks and audio ----

void VideoPlayer::BindReferenceClock()
{
    VideoReferenceClock* reference = nullptr;
    if (m_TimeReference == 1 && GetVideoManager())
        reference = &GetVideoManager()->GetSharedRealtimeClock();
    else if (m_TimeReference == 2)
        reference = &m_PlayerClock;
    m_Playback->SetReferenceClock(reference, &OnResync, this);
}

void VideoPlayer::ApplyAudioOutput()
{
    if (!m_Playback || m_AudioOutputMode == 0)
        return;
    AudioManager* audio = GetAudioManagerPtr();
    const bool audioOn = !(audio && audio->IsAudioDisabled());
    const bool sources = audioOn && m_AudioOutputMode == 1;
    const bool direct = audioOn && m_Playback->SupportsDirectAudio();
    ResizeAudioTrackArrays();
    int32_t enabledCount = 0;
    for (uint16_t i = 0; i < m_ControlledAudioTrackCount; ++i)
    {
        AudioSource* source = sources ? static_cast<AudioSource*>(m_TargetAudioSources[i]) : nullptr;
        const bool enable = m_EnabledAudioTracks[i] && (sources ? source != nullptr : direct || m_AudioOutputMode == 3);
        m_Playback->EnableAudioTrack(i, enable, m_AudioOutputMode == 3, source ? source->GetInstanceID() : 0);
        enabledCount += enable;
    }
    if (m_AudioOutputMode == 2 && enabledCount > 0 && !direct)
        WarningString("Direct audio output mode not yet supported for this VideoPlayer backend. Use the AudioSource output mode instead.");
}

void VideoPlayer::ApplyDirectAudioSettings()
{
    for (size_t i = 0; i < m_DirectAudioVolumes.size(); ++i)
    {
        m_Playback->SetDirectAudioVolume(uint16_t(i), m_DirectAudioVolumes[i]);
        if (i < m_DirectAudioMutes.size())
            m_Playback->SetDirectAudioMute(uint16_t(i), m_DirectAudioMutes[i]);
    }
}
