// The video module's managed ends of native notifications: the video player's eight events,
// raised by the native player in the order it queued them, and the video clip playable record.
#pragma once
#include "Managed/Engine/AtomicEvent.h"
#include "Managed/Engine/Component.h"
#include "Managed/Engine/PlayableHandle.h"

namespace VexalEngine::Video
{
inline constexpr const char* kVideoModuleImage = "VexalEngine.VideoModule.dll";

class VideoPlayer;
using EventHandler = vexrt::Action<VideoPlayer*>;
using ErrorEventHandler = vexrt::Action<VideoPlayer*, vexrt::String*>;
using TimeEventHandler = vexrt::Action<VideoPlayer*, double>;
using FrameReadyEventHandler = vexrt::Action<VideoPlayer*, int64_t>;

// The events in their declared order: (Emit, Arg) gives Emit(Arg, handler type, name) for each.
#define VX_VIDEO_PLAYER_EVENTS_WITH(Emit, Arg) \
    Emit(Arg, EventHandler, prepareCompleted) \
        Emit(Arg, EventHandler, loopPointReached) \
            Emit(Arg, EventHandler, started) \
                Emit(Arg, EventHandler, frameDropped) \
                    Emit(Arg, ErrorEventHandler, errorReceived) \
                        Emit(Arg, EventHandler, seekCompleted) \
                            Emit(Arg, TimeEventHandler, clockResyncOccurred) \
                                Emit(Arg, FrameReadyEventHandler, frameReady)
#define VX_VIDEO_EVENT_FIELD(F, Handler, name) F(Handler*, name, FieldAttr::Private)
#define VX_VIDEO_EVENT_METHODS(M, Handler, name) \
    M("add_" #name, &VideoPlayer::add_##name, MethodAttr::Public | MethodAttr::SpecialName) \
    M("remove_" #name, &VideoPlayer::remove_##name, MethodAttr::Public | MethodAttr::SpecialName)

#define VX_MEMBERS_VideoPlayer(F, S, M, X) \
    VX_VIDEO_PLAYER_EVENTS_WITH(VX_VIDEO_EVENT_FIELD, F) \
    VX_VIDEO_PLAYER_EVENTS_WITH(VX_VIDEO_EVENT_METHODS, M) \
    M("InvokePrepareCompletedCallback_Internal", &VideoPlayer::InvokePrepareCompletedCallback_Internal, MethodAttr::Private) \
    M("InvokeLoopPointReachedCallback_Internal", &VideoPlayer::InvokeLoopPointReachedCallback_Internal, MethodAttr::Private) \
    M("InvokeStartedCallback_Internal", &VideoPlayer::InvokeStartedCallback_Internal, MethodAttr::Private) \
    M("InvokeFrameDroppedCallback_Internal", &VideoPlayer::InvokeFrameDroppedCallback_Internal, MethodAttr::Private) \
    M("InvokeErrorReceivedCallback_Internal", &VideoPlayer::InvokeErrorReceivedCallback_Internal, MethodAttr::Private) \
    M("InvokeSeekCompletedCallback_Internal", &VideoPlayer::InvokeSeekCompletedCallback_Internal, MethodAttr::Private) \
    M("InvokeClockResyncOccurredCallback_Internal", &VideoPlayer::InvokeClockResyncOccurredCallback_Internal, MethodAttr::Private) \
    M("InvokeFrameReadyCallback_Internal", &VideoPlayer::InvokeFrameReadyCallback_Internal, MethodAttr::Private)
class VideoPlayer : public Behaviour
{
    VX_CLASS(VideoPlayer, Behaviour, "VexalEngine.Video", "VideoPlayer", kVideoModuleImage, TypeAttr::Public | TypeAttr::Sealed)
#define VX_VIDEO_EVENT_ACCESSORS(_, Handler, name) \
    void add_##name(Handler* listener) { ChangeListenersAtomically(name, listener, true); } \
    void remove_##name(Handler* listener) { ChangeListenersAtomically(name, listener, false); }
    VX_VIDEO_PLAYER_EVENTS_WITH(VX_VIDEO_EVENT_ACCESSORS, _)
#undef VX_VIDEO_EVENT_ACCESSORS

    // The native player's notifications; a null player raises NullReferenceException.
    static void InvokePrepareCompletedCallback_Internal(VideoPlayer* source) { Raise(Of(source).prepareCompleted, source); }
    static void InvokeLoopPointReachedCallback_Internal(VideoPlayer* source) { Raise(Of(source).loopPointReached, source); }
    static void InvokeStartedCallback_Internal(VideoPlayer* source) { Raise(Of(source).started, source); }
    static void InvokeFrameDroppedCallback_Internal(VideoPlayer* source) { Raise(Of(source).frameDropped, source); }
    static void InvokeErrorReceivedCallback_Internal(VideoPlayer* source, vexrt::String* message) { Raise(Of(source).errorReceived, source, message); }
    static void InvokeSeekCompletedCallback_Internal(VideoPlayer* source) { Raise(Of(source).seekCompleted, source); }
    static void InvokeClockResyncOccurredCallback_Internal(VideoPlayer* source, double seconds) { Raise(Of(source).clockResyncOccurred, source, seconds); }
    static void InvokeFrameReadyCallback_Internal(VideoPlayer* source, int64_t frameIdx) { Raise(Of(source).frameReady, source, frameIdx); }

private:
    static VideoPlayer& Of(VideoPlayer* source);
    template <class Handler, class... A>
    static void Raise(Handler* listeners, A... args)
    {
        if (listeners)
            listeners->Invoke(args...);
    }
};
} // namespace VexalEngine::Video

namespace VexalEngine::Experimental::Video
{
using Playables::PlayableHandle;

#define VX_MEMBERS_VideoClipPlayable(F, S, M, X) VX_TYPED_PLAYABLE_RECORD_MEMBERS(F, M, VideoClipPlayable)
struct VideoClipPlayable : Playables::TypedPlayableRecord<VideoClipPlayable>
{
    VX_STRUCT(VideoClipPlayable, "VexalEngine.Experimental.Video", "VideoClipPlayable", VexalEngine::Video::kVideoModuleImage, TypeAttr::Public | TypeAttr::Sealed)
    static constexpr const char* kName = "VideoClipPlayable";
    VX_TYPED_PLAYABLE_RECORD_METHODS(VideoClipPlayable)
};
} // namespace VexalEngine::Experimental::Video
