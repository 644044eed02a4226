// The video player as the player loop drives it, on the OpenGL ES device: a VideoPlayer on a game
// object plays the colour clip (a VideoClip asset over the file) into a 64 x 48 render texture
// through the video manager's update; its events are watched as they are dispatched.
#include "Modules/Video/Public/Tests/VideoOnGLESFixture.h"
#include "Modules/Video/Public/VideoClip.h"
#include "Modules/Video/Public/VideoManager.h"
#include "Modules/Video/Public/VideoPlayer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/Tests/FakeXRCameraDevice.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Serialize/Tests/SerializedFileTestSupport.h"
#include "Tools/DataBuilder/Writers/SerializedFileWriter.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

#ifdef VX_GAMEDATA_DIR
using namespace videogles;

namespace
{
struct Heard
{
    std::vector<std::string> events;
    static inline Heard* current = nullptr;
    static void Observe(VideoPlayer&, const VideoPlayerEvent& event)
    {
        static const char* const kNames[] = {"Started", "PrepareCompleted", "LoopPointReached", "ErrorReceived",
                                             "FrameDropped", "SeekCompleted", "FrameReady", "ClockResyncOccurred"};
        std::string text = kNames[event.kind];
        if (event.kind == kVideoEventErrorReceived)
            text += " " + std::string(event.message.c_str());
        if (event.kind == kVideoEventFrameReady)
            text += " " + std::to_string(event.frame);
        current->events.push_back(text);
    }
};

class VideoPlayerOnGLES : public VideoOnGLESTest
{
protected:
    Heard heard;
    GameObject* go = nullptr;
    VideoPlayer* player = nullptr;
    VideoClip* clip = nullptr;

    void SetUp() override
    {
        VideoOnGLESTest::SetUp();
        CreateVideoManager();
        Heard::current = &heard;
        VideoPlayer::SetEventObserver(&Heard::Observe);
        clip = CreateObjectFromCode<VideoClip>(kInitAfterLoadInstantiate, kMemVideo);
        clip->m_OriginalPath = "colours.webm";
        clip->m_ExternalResources.m_Source = path.c_str();
        clip->m_Format = 4;
        clip->m_FrameRate = kRate;
        clip->m_FrameCount = kFrames;
        const char* names[] = {"Transform", "VideoPlayer", nullptr};
        go = &CreateGameObject("video", names);
        player = go->QueryComponent<VideoPlayer>();
        ASSERT_NE(player, nullptr);
        player->m_VideoClip = clip;
        player->m_RenderMode = kVideoRenderIntoRenderTexture;
        player->m_TargetTexture = target;
        player->m_PlayOnAwake = false;
        player->m_AudioOutputMode = 0;
    }
    void TearDown() override
    {
        if (go)
            DestroyObjectHighLevel(go);
        DeleteObjectInternal(clip);
        VideoPlayer::SetEventObserver(nullptr);
        DestroyVideoManager();
        VideoOnGLESTest::TearDown();
    }
    VideoClipPlayback* Playback() const { return static_cast<VideoClipPlayback*>(player->GetPlayback()); }
    // One player frame: the manager's update (every player, then the playbacks' jobs), the jobs run out.
    void Frame()
    {
        GetVideoManager()->Update();
        if (VideoClipPlayback* playback = Playback())
            playback->SyncJobs();
    }
    // Plays until prepared, the playback's clock on the test's.
    void PlayPrepared()
    {
        player->Play(2);
        ASSERT_NE(Playback(), nullptr);
        Playback()->SetSourceClock(&clock);
        Playback()->WaitForOpen();
        for (int i = 0; i < 5 && !player->IsPrepared(); ++i)
            Frame();
        ASSERT_TRUE(player->IsPrepared());
    }
};
} // namespace

TEST_F(VideoPlayerOnGLES, APlayBeforePreparationStartsWithThePreparationAndShowsTheFrameOfTheTime)
{
    player->m_WaitForFirstFrame = true;
    PlayPrepared();
    // The play waited for the preparation: both events arrive in the same dispatch, started first.
    EXPECT_EQ(heard.events, (std::vector<std::string>{"Started", "PrepareCompleted"}));
    EXPECT_TRUE(Playback()->IsPlaying());
    // Same size as the video: the frames are written into the user's texture itself.
    EXPECT_EQ(player->GetTargetTexture(), target);
    for (int k : {1, 3, 4})
    {
        clock.now = (k + 0.5) / kRate;
        Frame();
        Frame();
        ExpectColourOfFrame(k);
    }
}

TEST_F(VideoPlayerOnGLES, ALoopingPlayerRaisesLoopPointReachedOncePerWrap)
{
    player->m_Looping = true;
    PlayPrepared();
    heard.events.clear();
    for (int step = 0; step <= 10; ++step)
    {
        clock.now = step * 0.9;
        Frame();
    }
    EXPECT_EQ(std::count(heard.events.begin(), heard.events.end(), "LoopPointReached"), 3);
    EXPECT_TRUE(Playback()->IsPlaying());
}

TEST_F(VideoPlayerOnGLES, AClipAtItsEndPausesAndReportsTheEndOnce)
{
    PlayPrepared();
    heard.events.clear();
    for (double t : {1.0, 2.0, 3.5, 4.0})
    {
        clock.now = t;
        Frame();
    }
    // Second-long steps skip frames (each skip a FrameDropped); the end comes once.
    EXPECT_EQ(std::count(heard.events.begin(), heard.events.end(), "LoopPointReached"), 1);
    EXPECT_EQ(heard.events.back(), "LoopPointReached");
    EXPECT_FALSE(Playback()->IsPlaying());
    EXPECT_EQ(player->PlayCondition(2), 0);
}

TEST_F(VideoPlayerOnGLES, AFailedOpenReportsTheUrlAndTheEngineStillShutsDown)
{
    const std::string missing = (folder.Path() / "missing.webm").string();
    player->m_DataSource = 1;
    player->m_Url = missing.c_str();
    player->Play(2);
    ASSERT_NE(Playback(), nullptr);
    Playback()->WaitForOpen();
    Frame();
    EXPECT_EQ(heard.events, (std::vector<std::string>{"ErrorReceived VideoPlayer cannot play url : " + missing + "\n\nCannot read file."}));
    EXPECT_EQ(player->GetPlayback(), nullptr); // stopped: the playback went back to the manager
    DestroyVideoManager();                     // releases and deletes it; returns
    EXPECT_EQ(GetVideoPlaybackMgrPtr(), nullptr);
}

TEST_F(VideoPlayerOnGLES, NoSourceGivesTheBareErrorAndAnEmptyUrlNothing)
{
    player->m_VideoClip = PPtr<VideoClip>();
    player->m_DataSource = 1;
    player->Play(2); // no clip and no URL: nothing happens
    Frame();
    EXPECT_TRUE(heard.events.empty());
    player->m_DataSource = 0;
    player->m_Url = "somewhere.webm";
    player->Play(2); // a URL but the clip source without a clip
    Frame();
    EXPECT_EQ(heard.events, (std::vector<std::string>{"ErrorReceived VideoPlayer cannot play "}));
}

TEST_F(VideoPlayerOnGLES, ThePauseOfTheSystemHoldsEveryPlayerAndTheResumePlaysThemAgain)
{
    PlayPrepared();
    VideoManager& manager = *GetVideoManager();
    manager.SetPaused(true);
    EXPECT_FALSE(Playback()->IsPlaying());
    EXPECT_EQ(player->PlayCondition(1), 0);
    player->Play(2); // held while the system is paused
    EXPECT_FALSE(Playback()->IsPlaying());
    manager.SetPaused(false);
    EXPECT_TRUE(Playback()->IsPlaying());
    // A player enabled during a pause starts held.
    manager.SetPaused(true);
    manager.RemoveVideoPlayer(player);
    player->PlayCondition(1) = 1;
    manager.AddVideoPlayer(player);
    EXPECT_EQ(player->PlayCondition(1), 0);
    ScopedLogCapture log;
    manager.AddVideoPlayer(player);
    manager.AddVideoPlayer(nullptr);
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                            [](const std::string& l) { return l.find("VideoManager::AddVideoPlayer() : Invalid VideoPlayer") != std::string::npos; }),
              2);
    EXPECT_EQ(manager.GetPlayers().size(), 1u);
}

TEST_F(VideoPlayerOnGLES, FrameReadyFollowsEveryNewFrameWhenAskedFor)
{
    player->m_FrameReadyEventEnabled = true;
    PlayPrepared();
    heard.events.clear();
    for (int k : {1, 1, 2})
    {
        clock.now = (k + 0.5) / kRate;
        Frame();
    }
    EXPECT_EQ(heard.events, (std::vector<std::string>{"FrameReady 1", "FrameReady 2"}));
}
#endif

#ifdef VX_GAMEDATA_DIR
// A stereo camera whose eyes' projections are off centre: in front of it the frame moves with
// the eye drawn, and in single-pass stereo each eye gets its own placement.
TEST_F(VideoPlayerOnGLES, InFrontOfAStereoCameraEachEyeSeesTheFrameMovedByItsOffset)
{
    FakeXRCameraDevice xr(true);
    // (0, 0, 1, 1) through these lands at x = -0.5 and 0.5 with w = 1.
    xr.projections[0].Get(0, 2) = -0.5f;
    xr.projections[1].Get(0, 2) = 0.5f;
    ScopedSlotInstall<IXRCameraDevice> install(gXRCameraDevice, &xr);
    const char* names[] = {"Transform", "Camera", nullptr};
    GameObject& eye = CreateGameObject("eye", names);
    Camera* camera = eye.QueryComponent<Camera>();
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(camera->IsStereoEnabled());
    player->m_RenderMode = kVideoRenderInFrontOfScene;
    player->m_TargetCamera = camera;
    player->m_AspectRatio = kVideoAspectNativeSize;
    PlayPrepared();
    clock.now = 0.15;
    Frame();

    // The 64 x 48 frame in a 128 x 48 target: centred it spans x 32..96; the right eye's offset
    // of 0.5 moves it by a quarter of the target, to 64..128.
    RenderTexture* wide = CreateObjectFromCode<RenderTexture>(kInitAfterLoadInstantiate, kMemTexture);
    wide->SetWidth(2 * kWidth);
    wide->SetHeight(kHeight);
    ASSERT_TRUE(wide->Create());
    targets.push_back(wide);
    GfxDevice& device = GetGfxDevice();
    SetActiveRenderTexture(wide, 0, -1, 0, 0);
    device.Clear(7, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    const int32_t eyeBefore = device.GetActiveStereoEye();
    device.SetActiveStereoEye(1);
    player->DrawToTarget(0, 0, float(2 * kWidth), float(kHeight));
    device.SetActiveStereoEye(eyeBefore);
    Texture2D* readback = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
    made.push_back(readback);
    ASSERT_TRUE(readback->InitTexture(2 * kWidth, kHeight, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
    SetActiveRenderTexture(wide, 0, -1, 0, 0);
    ASSERT_TRUE(readback->ReadPixels(0, 0, 0, 2 * kWidth, kHeight, 0, 0, false, false));
    auto at = [&](int x) {
        ColorRGBA32 p;
        EXPECT_TRUE(readback->GetPixelsAs32(x, kHeight / 2, 1, 1, 0, 0, &p));
        return RGB{p.r, p.g, p.b};
    };
    const RGB e = Expected(1), left = at(40), right = at(110);
    EXPECT_EQ(left.r + left.g + left.b, 0) << "the centred span is left clear";
    EXPECT_LE(std::abs(right.r - e.r), 3);
    EXPECT_LE(std::abs(right.g - e.g), 3);
    EXPECT_LE(std::abs(right.b - e.b), 3);

    // Single-pass stereo: each eye's projection shows its own span, x0 = 0.25 + o / 2 with
    // width 0.5, so the orthographic x range is 0..2 for the left eye and -1..1 for the right.
    const Matrix4x4f saved = device.GetProjectionMatrix();
    device.SetSinglePassStereo(1);
    SetActiveRenderTexture(wide, 0, -1, 0, 0);
    player->DrawToTarget(0, 0, float(2 * kWidth), float(kHeight));
    Matrix4x4f projections[2];
    for (int32_t e = 0; e < 2; ++e)
        device.GetStereoMatrix(e, kStereoMatrixProjection, &projections[e]);
    device.SetSinglePassStereo(0);
    EXPECT_FLOAT_EQ(projections[0].Get(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(projections[0].Get(0, 3), -1.0f);
    EXPECT_FLOAT_EQ(projections[1].Get(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(projections[1].Get(0, 3), 0.0f);
    for (int32_t e = 0; e < 2; ++e)
        EXPECT_FLOAT_EQ(projections[e].Get(1, 1), 2.0f) << "bottom 0, top 1";
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(device.GetProjectionMatrix().m_Data[i], saved.m_Data[i]) << "the single view's projection is put back";
    player->Stop();
    DestroyObjectHighLevel(&eye);
}

// Added to a game object, the player takes its targets from the object's components; a player
// read from stored data keeps its construction values for what the data lacks.
TEST_F(VideoPlayerOnGLES, TheResetOnAddingChoosesTargetsAndALoadedPlayerKeepsItsConstructionValues)
{
    const char* withCamera[] = {"Transform", "Camera", "AudioSource", nullptr};
    GameObject& seen = CreateGameObject("seen", withCamera);
    VideoPlayer* added = static_cast<VideoPlayer*>(AddComponent(seen, VideoPlayer::GetTypeStatic()));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->m_RenderMode, kVideoRenderBehindScene);
    EXPECT_EQ(static_cast<Camera*>(added->m_TargetCamera), seen.QueryComponent<Camera>());
    EXPECT_EQ(added->m_AudioOutputMode, 1);
    ASSERT_EQ(added->m_TargetAudioSources.size(), 1u);
    EXPECT_STREQ(added->m_TargetMaterialProperty.c_str(), "_MainTex");
    EXPECT_EQ(added->m_ControlledAudioTrackCount, 1);
    DestroyObjectHighLevel(&seen);

    // The converting read of a stored form with none of the player's fields.
    Object* loaded = Object::Produce(VideoPlayer::GetTypeStatic(), VideoPlayer::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default);
    ASSERT_NE(loaded, nullptr);
    TypeTree empty;
    EmptyForm nothing;
    BuildTypeTree(nothing, empty);
    SerializedFileWriter writer;
    const uint32_t type = writer.AddType(VideoPlayer::GetTypeStatic()->persistentTypeID, &empty);
    writer.AddObjectBytes(1, type, nullptr, 0);
    SerializedFile* file = nullptr;
    ASSERT_EQ(OpenSerializedBytes(writer.Build(), file), 0);
    bool converted = false;
    file->ReadObject(1, 0, false, nullptr, &converted, *loaded);
    file->DropReference();
    EXPECT_TRUE(converted);
    auto* read = static_cast<VideoPlayer*>(loaded);
    EXPECT_EQ(read->m_RenderMode, kVideoRenderNoPresentation + 1);
    EXPECT_EQ(read->m_AudioOutputMode, 0);
    EXPECT_EQ(read->m_ControlledAudioTrackCount, 0);
    EXPECT_TRUE(read->m_EnabledAudioTracks.empty());
    EXPECT_STREQ(read->m_TargetMaterialProperty.c_str(), "");
    DeleteObjectInternal(loaded);
}

TEST_F(VideoPlayerOnGLES, IntoAMaterialPropertyTheFramesAreBoundToTheRenderersSheetUntilTheStop)
{
    const char* names[] = {"Transform", "MeshRenderer", nullptr};
    GameObject& screen = CreateGameObject("screen", names);
    Renderer* renderer = screen.QueryComponent<Renderer>();
    ASSERT_NE(renderer, nullptr);
    player->m_RenderMode = kVideoRenderIntoMaterialProperty;
    player->m_TargetMaterialRenderer = renderer;
    player->m_TargetMaterialProperty = "_VideoTex";
    PlayPrepared();
    clock.now = 0.15;
    Frame();
    FastPropertyName property;
    property.Init("_VideoTex");
    EXPECT_EQ(player->GetBoundRenderer(), renderer->GetInstanceID());
    EXPECT_EQ(player->GetBoundProperty(), property.index);
    ShaderPropertySheet& sheet = renderer->GetOrCreateCustomProperties();
    const int offset = sheet.FindTexturePropertyOffset(property);
    ASSERT_GE(offset, 0);
    // A temporary texture of the video's size: the user's render texture is for mode 2 only.
    Texture* bound = player->GetTargetTexture();
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(sheet.GetValueAt<TexturePropertyValue>(offset).textureID, bound->GetTextureID());
    player->Stop();
    EXPECT_EQ(player->GetBoundRenderer(), 0);
    EXPECT_EQ(sheet.GetValueAt<TexturePropertyValue>(sheet.FindTexturePropertyOffset(property)).textureID, TextureID());
    DestroyObjectHighLevel(&screen);
}
#endif
