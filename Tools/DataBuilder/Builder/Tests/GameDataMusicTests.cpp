// The Data folder `make run` plays carries a clip for every score of the game's music: named after
// its score, of the score's rate, channels and exact length, in a bank whose entry counts the
// piece's frames, so the level stems still loop on the same sample once encoded; and a second
// build of the same sources gives the same bytes.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include "Modules/Audio/Public/AudioClip.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"
#include "Tools/MusicGen/Synth/Score.h"
#include "Tools/MusicGen/Synth/Synthesizer.h"
#include "Tools/DataBuilder/Builder/Tests/PlayerClassesStartup.h"

namespace fs = std::filesystem;

namespace
{
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
} // namespace

using GameDataMusic = PlayerClassesTest;

TEST_F(GameDataMusic, EveryScoreIsAClipOfItsExactLength)
{
    StartSceneClassesAsThePlayerDoes();
    // The file's textures upload as they load.
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    SetFileSystemCurrentDirectory(VX_BUILT_DATA_DIR);
    ASSERT_EQ(GetPersistentManager().LoadFileCompletely("globalgamemanagers.assets"), 0);
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(AudioClip::GetTypeStatic(), objects, false);
    const std::string side = ReadFile(fs::path(VX_BUILT_DATA_DIR) / "globalgamemanagers.assets.resS");

    int scores = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(VX_GAMEDATA_DIR) / "Brellix/music"))
    {
        if (entry.path().extension() != ".score")
            continue;
        ++scores;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        musicgen::Score score;
        std::string problem;
        ASSERT_TRUE(musicgen::ParseScore(ReadFile(entry.path()), name, score, problem)) << problem;
        auto it = std::find_if(objects.begin(), objects.end(), [&](Object* o) { return name == static_cast<AudioClip*>(o)->GetName(); });
        ASSERT_NE(it, objects.end());
        const AudioClip& clip = *static_cast<AudioClip*>(*it);
        const int64_t frames = musicgen::PieceFrames(score);
        EXPECT_EQ(clip.m_Frequency, 44100);
        EXPECT_EQ(clip.m_Channels, score.channels);
        EXPECT_FLOAT_EQ(clip.m_Length, float(double(frames) / 44100));
        // Effects stay PCM; the music is Vorbis.
        EXPECT_EQ(clip.m_CompressionFormat, name.rfind("fx-", 0) == 0 ? 0 : 1);
        ASSERT_LE(clip.m_Resource.m_Offset + 48, side.size());
        uint32_t bankFrames;
        std::memcpy(&bankFrames, side.data() + clip.m_Resource.m_Offset + 24, 4);
        EXPECT_EQ(bankFrames, uint32_t(frames));
    }
    // The menu theme, four stems for each of nine levels, the finish jingle and 16 effects.
    EXPECT_EQ(scores, 1 + 36 + 1 + 16);
    SetRealGfxDevice(nullptr);
    SetGfxDevice(nullptr);
}

#ifdef VX_VXDATA_PATH
TEST_F(GameDataMusic, ASecondBuildInAnotherProcessGivesTheSameBytes)
{
    const fs::path again = fs::temp_directory_path() / ("vxdata-again-" + std::to_string(::getpid()));
    const std::string command = std::string(VX_VXDATA_PATH) + " --quiet " + VX_GAMEDATA_DIR + " " + again.string() + " 2> /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(VX_BUILT_DATA_DIR))
    {
        ++files;
        EXPECT_TRUE(ReadFile(entry.path()) == ReadFile(again / entry.path().filename())) << entry.path().filename();
    }
    EXPECT_EQ(files, std::distance(fs::directory_iterator(again), fs::directory_iterator()));
    fs::remove_all(again);
}
#endif
