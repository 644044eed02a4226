#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/Runtime.h"
#include "Host/ManagedRuntime/Utf8Text.h"
#include "Managed/Engine/Video/VideoCallbacks.h"
#include "Tests/Fixtures/BindingsTestSupport.h"

using namespace VexalEngine::Video;
using VexalEngine::Experimental::Video::VideoClipPlayable;

namespace videocallbacks
{
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}
std::string NameOf(VideoPlayer* player, VideoPlayer* first) { return player == first ? "first" : "other"; }
VideoPlayer* gFirst = nullptr;

} // namespace videocallbacks

using namespace videocallbacks;

TEST(VideoCallbacks, EachNotificationRaisesItsOwnEventOfItsPlayer)
{
    vexrt::Initialize();
    Heard().clear();
    auto* first = vexrt::New<VideoPlayer>();
    auto* other = vexrt::New<VideoPlayer>();
    gFirst = first;
    // Nothing listens yet: every notification does nothing.
    VideoPlayer::InvokeStartedCallback_Internal(first);
    VideoPlayer::InvokeErrorReceivedCallback_Internal(first, vexrt::NewStringUTF8("x"));

    auto named = [](const char* event) {
        return EventHandler::Create(vexrt::NewStringUTF8(event), [](vexrt::Object* self, VideoPlayer* source) {
            Heard().push_back(vexrt::Utf8Text(static_cast<vexrt::String*>(self)) + " " + NameOf(source, gFirst));
        });
    };
    first->add_prepareCompleted(named("prepared"));
    first->add_loopPointReached(named("looped"));
    first->add_started(named("started"));
    first->add_frameDropped(named("dropped"));
    first->add_seekCompleted(named("seeked"));
    first->add_errorReceived(ErrorEventHandler::Create(nullptr, [](vexrt::Object*, VideoPlayer* source, vexrt::String* message) {
        Heard().push_back("error " + NameOf(source, gFirst) + " " + std::to_string(message->Length()));
    }));
    first->add_clockResyncOccurred(TimeEventHandler::Create(nullptr, [](vexrt::Object*, VideoPlayer*, double seconds) { Heard().push_back("resync " + std::to_string(seconds)); }));
    first->add_frameReady(FrameReadyEventHandler::Create(nullptr, [](vexrt::Object*, VideoPlayer*, int64_t frame) { Heard().push_back("frame " + std::to_string(frame)); }));

    VideoPlayer::InvokePrepareCompletedCallback_Internal(first);
    VideoPlayer::InvokeLoopPointReachedCallback_Internal(first);
    VideoPlayer::InvokeStartedCallback_Internal(first);
    VideoPlayer::InvokeFrameDroppedCallback_Internal(first);
    VideoPlayer::InvokeSeekCompletedCallback_Internal(first);
    VideoPlayer::InvokeErrorReceivedCallback_Internal(first, vexrt::NewStringUTF8("abc"));
    VideoPlayer::InvokeClockResyncOccurredCallback_Internal(first, 1.5);
    VideoPlayer::InvokeFrameReadyCallback_Internal(first, 5000000000ll);
    VideoPlayer::InvokeStartedCallback_Internal(other); // the other player's events are its own
    EXPECT_EQ(Heard(), (std::vector<std::string>{"prepared first", "looped first", "started first", "dropped first", "seeked first", "error first 3",
                                                 "resync 1.500000", "frame 5000000000"}));
    EXPECT_EQ(ExceptionClassName(RaisedBy([] { VideoPlayer::InvokeStartedCallback_Internal(nullptr); })), "System.NullReferenceException");
    EXPECT_EQ(ExceptionClassName(RaisedBy([] { VideoPlayer::InvokeFrameReadyCallback_Internal(nullptr, 1); })), "System.NullReferenceException");
}

TEST(VideoCallbacks, ClipPlayablesAreEqualForTheSameHandleAndVersion)
{
    VideoClipPlayable a{}, b{};
    int graphObject = 0;
    a.handle.m_Handle = b.handle.m_Handle = &graphObject;
    a.handle.m_Version = b.handle.m_Version = 3;
    EXPECT_TRUE(a.Equals(b));
    b.handle.m_Version = 4;
    EXPECT_FALSE(a.Equals(b));
    EXPECT_EQ(a.GetHandle().m_Version, 3u);
}
