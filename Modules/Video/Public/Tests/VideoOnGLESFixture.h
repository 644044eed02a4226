#pragma once
// What the video tests on the OpenGL ES device share: the game's decode shader on the device, the
// job system and background queue, a clip of solid colours (frame k in colour C_k, encoded here)
// in a file, a 64 x 48 render texture, the playbacks' clock run by the test, and the expected
// colours worked out from each frame's Y, Cb and Cr with the decode pass's conversion.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include "Modules/Video/Public/Tests/WebmClipFixture.h"
#include "Modules/Video/Public/VideoClipPlayback.h"
#include "Modules/Video/Public/VideoMediaOutput.h"
#include "Modules/Video/Platform/iOS/VideoDecodePasses.h"
#include "Runtime/Camera/RenderLoops/Tests/GameShadersOnGLES.h"
#include <fstream>
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Tests/Fixtures/SuiteJobSystem.h"
#include "Tests/Fixtures/TemporaryFolder.h"

#ifdef VX_GAMEDATA_DIR
using namespace webmclip;

namespace videogles
{
constexpr int kWidth = 64, kHeight = 48, kFrames = 30;
constexpr double kRate = 10;

struct YCbCr
{
    int y, cb, cr;
};
inline YCbCr FrameColour(int k) { return {40 + 5 * k, 80 + 4 * k, 200 - 3 * k}; }

struct RGB
{
    int r, g, b;
};
// The decode pass's conversion of 8-bit samples.
inline RGB Expected(int k)
{
    const YCbCr c = FrameColour(k);
    const double y = c.y / 255.0, cb = c.cb / 255.0, cr = c.cr / 255.0;
    auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return {byte(1.15625 * y + 1.59375 * cr - 0.872549), byte(1.15625 * y - 0.390625 * cb - 0.8125 * cr + 0.531373), byte(1.15625 * y + 1.984375 * cb - 1.068627)};
}

struct ManualClock : VideoSourceClock
{
    double now = 0;
    double GetSourceTime() override { return now; }
};

class VideoOnGLESTest : public GameShadersOnGLES
{
protected:
    VideoOnGLESTest() : GameShadersOnGLES(kWidth) {}

    TemporaryFolder folder{"video-gles"};
    // The passes of "Hidden/VideoDecode" the shader is given.
    std::vector<const char*> decodePasses = {"YCbCr_TO_RGB1", "Composite_RGBA_TO_RGBA"};
    ManualClock clock;
    RenderTexture* target = nullptr;
    std::string path;

    // The game's "Hidden/VideoDecode" passes this playback uses, their include spelled out.
    void AddDecodeShader()
    {
        const std::string common = ReadGameDataFile("shaders/VideoDecode/VideoDecode.glsl");
        Shader* s = NewShader(kVideoDecodeShaderName);
        for (const char* texture : {"_MainTex", "_SecondTex", "_ThirdTex"})
            AddProperty(s, texture, kSerializedPropertyTexture, 0);
        for (const char* pass : decodePasses)
        {
            std::string text = ReadGameDataFile((std::string("shaders/VideoDecode/") + pass + ".glsl").c_str());
            const std::string include = "#include \"shaders/VideoDecode/VideoDecode.glsl\"";
            ASSERT_NE(text.find(include), std::string::npos) << pass;
            text.replace(text.find(include), include.size(), common);
            SerializedPass& serialized = AddPass(s, pass);
            serialized.m_State.zTest = SerializedShaderFloatValue(8.0f);
            serialized.m_State.zWrite = SerializedShaderFloatValue(0.0f);
            serialized.m_State.culling = SerializedShaderFloatValue(0.0f);
            const char* stages[2] = {"VERTEX", "FRAGMENT"};
            for (int stage = 1; stage <= 2; ++stage)
            {
                SerializedSubProgram& variant = serialized.m_Programs[stage].m_SubPrograms[0];
                variant.m_GpuProgramType = kGlslProgramType;
                const std::string code = StageSource(text, stages[stage - 1]);
                variant.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()), reinterpret_cast<const uint8_t*>(code.data()) + code.size());
            }
        }
        Parse(s);
        mapper->AddShader(s, kVideoDecodeShaderName);
    }

    void SetUp() override
    {
        GameShadersOnGLES::SetUp();
        SuiteJobSystem::Start(2);
        if (!GetBackgroundJobQueue())
            CreateBackgroundJobQueue();
        CreateFileSystem();
        AddDecodeShader();
        target = CreateObjectFromCode<RenderTexture>(kInitAfterLoadInstantiate, kMemTexture);
        target->SetWidth(kWidth);
        target->SetHeight(kHeight);
        target->Create();
        targets.push_back(target);
        path = StoreColourClip("colours.webm", kFrames);
    }
    // A clip of `count` frames, frame k in colour C_k, in the test's folder; its path.
    std::string StoreColourClip(const char* name, int count)
    {
        const std::vector<EncodedFrame> frames = EncodeVp8(kWidth, kHeight, count, 10, [](int f, int plane, int, int) {
            const YCbCr c = FrameColour(f);
            return uint8_t(plane == 0 ? c.y : plane == 1 ? c.cb
                                                         : c.cr);
        });
        ClipOptions options;
        options.width = kWidth, options.height = kHeight, options.frames = count, options.frameRate = kRate, options.frameMs = 1000 / kRate;
        return StoreClipFile(folder.Path() / name, frames, options);
    }
    void TearDown() override
    {
        DestroyVideoPlaybackMgr();
        ReleaseVideoDecodeMaterials();
        DestroyFileSystem();
        GameShadersOnGLES::TearDown();
    }

    VideoClipPlayback* Open(bool loop, bool skipOnDrop)
    {
        VideoPlayback* created = GetVideoPlaybackMgr().CreateForClip(path.c_str(), path.c_str(), 0, 0, 4, true, false, nullptr, nullptr, &OnEnd, this, false);
        auto* playback = static_cast<VideoClipPlayback*>(created);
        EXPECT_NE(playback, nullptr);
        if (!playback)
            return nullptr;
        playback->SetSourceClock(&clock);
        playback->SetLoop(loop);
        playback->SetSkipOnDrop(skipOnDrop);
        playback->WaitForOpen();
        Pump(*playback);
        EXPECT_TRUE(playback->IsPrepared());
        EXPECT_EQ(playback->GetStatus(), 0);
        return playback;
    }
    // A frame of the player: the playback's update, the manager's scheduling, the jobs run out.
    static void Pump(VideoClipPlayback& playback)
    {
        for (int i = 0; i < 3; ++i)
        {
            playback.Update();
            GetVideoPlaybackMgr().Update();
            playback.SyncJobs();
        }
    }
    RGB Centre()
    {
        const ColorRGBA32 p = TargetPixel(kWidth / 2, kHeight / 2);
        return {p.r, p.g, p.b};
    }
    ColorRGBA32 TargetPixel(int x, int y)
    {
        Texture2D* readback = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
        made.push_back(readback);
        EXPECT_TRUE(readback->InitTexture(kWidth, kHeight, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
        SetActiveRenderTexture(target, 0, -1, 0, 0);
        EXPECT_TRUE(readback->ReadPixels(0, 0, 0, kWidth, kHeight, 0, 0, false, false));
        ColorRGBA32 p;
        EXPECT_TRUE(readback->GetPixelsAs32(x, y, 1, 1, 0, 0, &p));
        return p;
    }
    void ExpectColourOfFrame(int k)
    {
        const RGB a = Centre(), e = Expected(k);
        EXPECT_LE(std::abs(a.r - e.r), 3) << "frame " << k << " r " << a.r << " not " << e.r;
        EXPECT_LE(std::abs(a.g - e.g), 3) << "frame " << k << " g " << a.g << " not " << e.g;
        EXPECT_LE(std::abs(a.b - e.b), 3) << "frame " << k << " b " << a.b << " not " << e.b;
    }
    int ends = 0;
    static void OnEnd(void* self) { ++static_cast<VideoOnGLESTest*>(self)->ends; }
};
} // namespace videogles
#endif
