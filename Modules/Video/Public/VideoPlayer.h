#pragma once
// The component that plays one clip or URL through a playback of the playback manager and
// brings its frames to a camera, a render texture or nowhere, turning the playback's state
// into events for managed code. Main thread only.
#include <cstdint>
#include "Modules/Video/Public/VideoPresentationClock.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

class AudioSource;
class Camera;
class Renderer;
class RenderTexture;
class Texture;
class VideoClip;
class VideoPlayback;

enum VideoRenderMode : int32_t
{
    kVideoRenderBehindScene = 0,
    kVideoRenderInFrontOfScene = 1,
    kVideoRenderIntoRenderTexture = 2,
    kVideoRenderIntoMaterialProperty = 3,
    kVideoRenderNoPresentation = 4,
};

enum VideoAspectRatio : int32_t
{
    kVideoAspectNativeSize = 0,
    kVideoAspectFitHeight = 1,
    kVideoAspectFitWidth = 2,
    kVideoAspectFitWhole = 3,
    kVideoAspectCoverWhole = 4,
    kVideoAspectFillStretched = 5,
};

enum VideoPlayerEventKind : int32_t
{
    kVideoEventStarted,
    kVideoEventPrepareCompleted,
    kVideoEventLoopPointReached,
    kVideoEventErrorReceived,
    kVideoEventFrameDropped,
    kVideoEventSeekCompleted,
    kVideoEventFrameReady,
    kVideoEventClockResyncOccurred,
};

struct VideoPlayerEvent
{
    int32_t kind;
    int64_t frame = 0;
    double seconds = 0;
    core::string message{kMemVideo};
};

// The frame's rectangle [x0, x0 + xs] x [y0, y0 + ys] in a target of [0, 1] x [0, 1].
struct VideoPlacement
{
    float x0, xs, y0, ys;
};
// vw x vh video in a W x H target; o is the eye offset (0 for a centred projection).
VideoPlacement ComputeVideoPlacement(int32_t aspect, float vw, float vh, float W, float H, float o);
// The cube-map layout for a frame of width / height a.
int32_t ChooseCubeFaceLayout(float a);
// The error text of a source part ("clip : path" or "url : url") and a status code.
core::string VideoErrorText(const char* source, int32_t code);

class VideoPlayer : public Behaviour
{
    VX_DECLARE_OBJECT(VideoPlayer, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    // Tests watch the events a player raises; the player also invokes managed code when it can.
    typedef void EventObserver(VideoPlayer& player, const VideoPlayerEvent& event);
    static void SetEventObserver(EventObserver* observer);

    VideoPlayer(MemLabelId label, CreationMode mode);
    ~VideoPlayer() override;

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetOnAdd() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    void Prepare();
    void Play(int32_t condition);
    void Stop();
    void Update() override;
    void RenderToTargetTexture();
    void SeekToTime(double t, bool withCallback);
    void SeekToFrame(int64_t frame, bool withCallback);
    double GetTime();
    float GetFrameRate();
    uint64_t GetFrameCount();
    bool HasSource();
    Texture* GetDisplayTexture();
    void ReportError(int32_t code);
    void DrawToTarget(float x, float y, float W, float H);

    VideoPlayback* GetPlayback() const { return m_Playback; }
    bool IsPrepared() const { return m_Prepared; }
    bool IsPreparing() const { return m_Preparing; }
    uint8_t& PlayCondition(int i) { return m_PlayConditions[i]; }
    void ClearPlayPending() { m_PlayPending = false; }
    void ClearPendingSeek() { m_PendingSeek = -1.0; }
    VideoReferenceClock& GetPlayerReferenceClock() { return m_PlayerClock; }
    Texture* GetTargetTexture() const;
    // The renderer and property the frames are bound to in render mode 3 (0 and -1: none).
    int32_t GetBoundRenderer() const { return m_BoundRenderer; }
    int32_t GetBoundProperty() const { return m_BoundProperty; }

    PPtr<VideoClip> m_VideoClip;
    float m_TargetCameraAlpha = 1.0f;
    int32_t m_TargetCamera3DLayout = 0;
    PPtr<Camera> m_TargetCamera;
    PPtr<RenderTexture> m_TargetTexture;
    int32_t m_TimeReference = 0;
    PPtr<Renderer> m_TargetMaterialRenderer;
    core::string m_TargetMaterialProperty{kMemVideo};
    int32_t m_RenderMode = kVideoRenderNoPresentation + 1;
    int32_t m_AspectRatio = kVideoAspectFitWidth;
    int32_t m_DataSource = 0;
    float m_PlaybackSpeed = 1.0f;
    int32_t m_AudioOutputMode = 0;
    dynamic_array<PPtr<AudioSource>> m_TargetAudioSources{kMemVideo};
    dynamic_array<float> m_DirectAudioVolumes{kMemVideo};
    core::string m_Url{kMemVideo};
    dynamic_array<bool> m_EnabledAudioTracks{kMemVideo};
    dynamic_array<bool> m_DirectAudioMutes{kMemVideo};
    uint16_t m_ControlledAudioTrackCount = 0;
    bool m_PlayOnAwake = true;
    bool m_SkipOnDrop = true;
    bool m_Looping = false;
    bool m_WaitForFirstFrame = true;
    bool m_FrameReadyEventEnabled = false;

private:
    static void OnError(void* self, const char* message);
    static void OnEndReached(void* self);
    static void OnFrameDropped(void* self, int64_t dropped);
    static void OnSeekCompleted(void* self);
    static void OnResync(void* self, double seconds);
    static void OnCameraRender(Camera& camera, void* self);
    void Queue(int32_t kind, int64_t frame = 0, double seconds = 0, const char* message = nullptr);
    void DispatchEvents();
    void OnPrepared();
    void ApplySettings();
    void ApplyPendingSeek();
    void RefreshTargets(bool stop);
    void UpdateTargetTexture();
    void ReleaseTargetTexture();
    void HookCamera(int32_t mode);
    void BindMaterialTarget(int32_t mode);
    void BindReferenceClock();
    void ApplyAudioOutput();
    void ApplyDirectAudioSettings();
    void ResizeAudioTrackArrays();
    bool EnabledAndActive() const { return GetEnabled() && IsActive(); }

    VideoPlayback* m_Playback = nullptr;
    int32_t m_TargetId = 0;
    bool m_TargetIsUsers = false;
    double m_PendingSeek = -1.0;
    bool m_PendingSeekIsTime = false;
    bool m_Prepared = false;
    bool m_FirstFrameShown = false;
    bool m_PlayPending = false;
    bool m_Preparing = false;
    int32_t m_HookedCamera = 0;
    int32_t m_HookedEvent = 3;
    int32_t m_BoundRenderer = 0;
    int32_t m_BoundProperty = -1;
    VideoReferenceClock m_PlayerClock;
    dynamic_array<VideoPlayerEvent> m_Events{kMemDynamicArray};
    uint8_t m_PlayConditions[3] = {1, 1, 0};
};
