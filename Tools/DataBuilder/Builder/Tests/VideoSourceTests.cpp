// Video clips from the sources: a generated clip of colours with its tone is stored in the side
// file and described by what its WebM holds; a WebM file of the sources is stored as it is; bad
// sources name their member and problem.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "Modules/Video/Public/VideoClip.h"
#include "Runtime/File/PersistentManager.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Tools/DataBuilder/Builder/VideoSources.h"

namespace
{
namespace fs = std::filesystem;

class VideoSourceTest : public testing::Test
{
protected:
    TemporaryFolder temp{"vx_video_sources"};
    fs::path root = temp.Path();

    bool Build(const std::string& fields, std::string& error)
    {
        fs::create_directories(root / "GameData");
        std::ofstream(root / "GameData/project.json") << R"({ "assets": [ { "class": "VideoClip", "id": "v", "name": "V", "fields": )" + fields + " } ] }";
        DataBuildOptions options;
        options.sourceFolder = (root / "GameData").string();
        options.outputFolder = (root / "Data").string();
        return BuildGameData(options, error);
    }
    VideoClip* Load()
    {
        PersistentManager& pm = GetPersistentManager();
        const std::string assets = (root / "Data/globalgamemanagers.assets").string();
        EXPECT_EQ(pm.LoadFileCompletely(assets.c_str()), 0);
        return dynamic_cast<VideoClip*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), 2)));
    }
    std::vector<uint8_t> SideBytes()
    {
        std::ifstream in(root / "Data/globalgamemanagers.assets.resS", std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};
} // namespace

TEST_F(VideoSourceTest, AGeneratedClipIsStoredInTheSideFileAndDescribedByItsWebM)
{
    std::string error;
    ASSERT_TRUE(Build(R"({ "colours": { "width": 32, "height": 16, "frameRate": 10, "framesPerColour": 3, "rgb": [[255, 0, 0], [0, 0, 255]],
                                        "tone": { "hertz": 440, "rate": 22050, "channels": 2 } } })",
                      error))
        << error;
    VideoClip* clip = Load();
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->GetName(), "V");
    EXPECT_EQ(clip->Width, 32u);
    EXPECT_EQ(clip->Height, 16u);
    EXPECT_EQ(clip->m_FrameRate, 10.0);
    EXPECT_EQ(clip->m_FrameCount, 6u);
    EXPECT_EQ(clip->m_Format, 4);
    ASSERT_EQ(clip->GetAudioTrackCount(), 1);
    EXPECT_EQ(clip->m_AudioChannelCount[0], 2);
    EXPECT_EQ(clip->m_AudioSampleRate[0], 22050u);
    EXPECT_STREQ(clip->m_ExternalResources.m_Source.c_str(), "globalgamemanagers.assets.resS");
    const std::vector<uint8_t> side = SideBytes();
    EXPECT_EQ(clip->m_ExternalResources.m_Offset % 16, 0u);
    ASSERT_EQ(clip->m_ExternalResources.m_Offset + clip->m_ExternalResources.m_Size, side.size());
    // The range starts with the EBML header's id.
    const uint8_t* at = side.data() + clip->m_ExternalResources.m_Offset;
    EXPECT_EQ(std::vector<uint8_t>(at, at + 4), (std::vector<uint8_t>{0x1A, 0x45, 0xDF, 0xA3}));
    // The same sources give the same bytes.
    fs::remove_all(root / "Data");
    ASSERT_TRUE(Build(R"({ "colours": { "width": 32, "height": 16, "frameRate": 10, "framesPerColour": 3, "rgb": [[255, 0, 0], [0, 0, 255]],
                                        "tone": { "hertz": 440, "rate": 22050, "channels": 2 } } })",
                      error));
    EXPECT_EQ(SideBytes(), side);
}

TEST_F(VideoSourceTest, ColoursAreStoredAsStudioRangeSamples)
{
    struct Case
    {
        int rgb[3];
        int ycbcr[3];
    };
    // Y = 16 + (65.481 R + 128.553 G + 24.966 B) / 255, Cb and Cr about 128, rounded.
    const Case cases[] = {{{0, 0, 0}, {16, 128, 128}}, {{255, 255, 255}, {235, 128, 128}}, {{255, 0, 0}, {81, 90, 240}}, {{0, 0, 255}, {41, 240, 110}}};
    for (const Case& c : cases)
    {
        int out[3];
        VideoColourToYCbCr(c.rgb, out);
        EXPECT_EQ(std::vector<int>(out, out + 3), std::vector<int>(c.ycbcr, c.ycbcr + 3)) << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2];
    }
}

TEST_F(VideoSourceTest, BadSourcesNameTheirMemberAndProblem)
{
    struct Case
    {
        const char* fields;
        const char* problem;
    };
    const Case cases[] = {
        {R"({ "videoFile": "../outside.webm" })", "videoFile: paths stay inside the sources folder"},
        {R"({ "videoFile": "missing.webm" })", "videoFile: 'missing.webm' cannot be read"},
        {R"({ "videoFile": "notes.txt" })", "videoFile: not a WebM file the player reads"},
        {R"({ "colours": { "width": 31, "rgb": [[1, 2, 3]] } })", "colours.width: even sizes of 2 to 4096 only"},
        {R"({ "colours": { "rgb": [] } })", "colours.rgb: a list of 1 to 1000 [r, g, b] colours"},
        {R"({ "colours": { "rgb": [[1, 2]] } })", "colours.rgb: each colour is [r, g, b] of 0..255"},
        {R"({ "colours": { "rgb": [[1, 2, 3]], "tone": { "channels": 3 } } })", "colours.tone: 1 to 20000 Hz, 8000 to 96000 samples a second, 1 or 2 channels"},
    };
    fs::create_directories(root / "GameData");
    std::ofstream(root / "GameData/notes.txt") << "not a video";
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_FALSE(Build(c.fields, error)) << c.fields;
        const std::string problem = c.problem;
        const std::string member = problem.substr(0, problem.find(':'));
        EXPECT_NE(error.find("assets[0].fields." + member), std::string::npos) << error;
        EXPECT_NE(error.find(problem.substr(problem.find(':') + 2)), std::string::npos) << error;
    }
}

TEST_F(VideoSourceTest, AnMp4FormClipIsTheMediaKitsRawMovieOfTheExactColours)
{
    std::string error;
    ASSERT_TRUE(Build(R"({ "colours": { "form": "mp4", "width": 2, "height": 2, "frameRate": 4, "framesPerColour": 1, "rgb": [[255, 10, 0], [0, 20, 255]],
                                        "tone": { "hertz": 1000, "rate": 8000, "channels": 1 } } })",
                      error))
        << error;
    VideoClip* clip = Load();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->m_Format, 0) << "played by the platform path";
    EXPECT_STREQ(clip->m_OriginalPath.c_str(), "colours.mp4");
    EXPECT_EQ(clip->m_FrameCount, 2u);
    ASSERT_EQ(clip->GetAudioTrackCount(), 1);
    EXPECT_EQ(clip->m_AudioSampleRate[0], 8000u);
    const std::vector<uint8_t> side = SideBytes();
    ASSERT_EQ(clip->m_ExternalResources.m_Offset + clip->m_ExternalResources.m_Size, side.size());
    const uint8_t* at = side.data() + clip->m_ExternalResources.m_Offset;
    // "VXMV", version 1, 2 x 2, 4 ticks a second, 1 tick a frame, 2 frames, no alpha, 1 channel
    // at 8000, 2 frames x 8000 / 4 = 4000 audio frames; then BGRA frames.
    const std::vector<uint8_t> header = {'V', 'X', 'M', 'V', 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0,
                                         2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x40, 0x1F, 0, 0, 0xA0, 0x0F, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(at, at + 44), header);
    EXPECT_EQ(std::vector<uint8_t>(at + 44, at + 48), (std::vector<uint8_t>{0, 10, 255, 255}));
    EXPECT_EQ(std::vector<uint8_t>(at + 44 + 16, at + 48 + 16), (std::vector<uint8_t>{255, 20, 0, 255}));
    EXPECT_EQ(clip->m_ExternalResources.m_Size, 44u + 2 * 16 + 4000 * 4);
    // The tone's second sample: 0.5 sin(2 pi 1000 / 8000).
    float second;
    std::memcpy(&second, at + 44 + 32 + 4, 4);
    EXPECT_FLOAT_EQ(second, float(0.5 * std::sin(2 * M_PI / 8)));

    fs::remove_all(root / "Data");
    EXPECT_FALSE(Build(R"({ "colours": { "form": "mov", "rgb": [[1, 2, 3]] } })", error));
    EXPECT_NE(error.find("colours.form"), std::string::npos) << error;
}
