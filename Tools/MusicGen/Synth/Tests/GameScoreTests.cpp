// The game's own scores: each track feeds the spectrum band its score names, the level stems
// loop on one length, the drum loop kicks on every beat, vxmusic writes the same bytes in every
// process, and a sine score peaks where the audio kit's spectrum says it must.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Host/Audio/Outputs.h"
#include "Host/Audio/Spectrum.h"
#include "Host/Audio/Tests/KitTestSupport.h"
#include "Tools/MusicGen/Synth/Score.h"
#include "Tools/MusicGen/Synth/Synthesizer.h"

namespace fs = std::filesystem;

namespace
{
const fs::path kMusic = fs::path(VX_GAMEDATA_DIR) / "Brellix/music";

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

musicgen::Score Load(const fs::path& path)
{
    musicgen::Score score;
    std::string problem;
    EXPECT_TRUE(musicgen::ParseScore(ReadFile(path), path.filename().string(), score, problem)) << problem;
    return score;
}

std::vector<fs::path> GameScores()
{
    std::vector<fs::path> scores;
    for (const auto& entry : fs::directory_iterator(kMusic))
        if (entry.path().extension() == ".score")
            scores.push_back(entry.path());
    std::sort(scores.begin(), scores.end());
    return scores;
}

// The upper edges of the levels' spectrum bands: 512 values over 0-24 kHz at the mixer's 48 kHz,
// bands of 2, 4, 8, ... 128 and 258 values.
constexpr double kBandTops[8] = {93.75, 281.25, 656.25, 1406.25, 2906.25, 5906.25, 11906.25, 1e9};

int BandOf(double hz)
{
    int band = 0;
    while (hz >= kBandTops[band])
        ++band;
    return band;
}

// Energy per band of mono samples: Blackman-windowed 4096-point spectra over the whole sound.
std::vector<double> BandEnergy(const std::vector<float>& samples, int rate)
{
    constexpr int kPoints = 4096;
    std::vector<double> energy(8, 0.0), work(2 * kPoints);
    std::vector<float> magnitudes(kPoints / 2), frame(kPoints);
    for (size_t start = 0; start < samples.size(); start += kPoints)
    {
        std::fill(frame.begin(), frame.end(), 0.0f);
        std::copy(samples.begin() + start, samples.begin() + std::min(samples.size(), start + kPoints), frame.begin());
        host::audio::Spectrum(frame.data(), kPoints, 4, work.data(), magnitudes.data());
        for (int k = 0; k < kPoints / 2; ++k)
            energy[size_t(BandOf(double(k) * rate / kPoints))] += double(magnitudes[size_t(k)]) * magnitudes[size_t(k)];
    }
    return energy;
}
} // namespace

TEST(GameScores, EveryTrackFeedsTheBandItsScoreNames)
{
    const std::vector<fs::path> scores = GameScores();
    ASSERT_FALSE(scores.empty());
    for (const fs::path& path : scores)
    {
        const musicgen::Score score = Load(path);
        for (size_t i = 0; i < score.tracks.size(); ++i)
        {
            musicgen::Score alone = score;
            alone.tracks = {score.tracks[i]};
            alone.channels = 1;
            alone.bars = std::min(score.bars, 2.0);
            const std::vector<double> energy = BandEnergy(musicgen::Synthesize(alone), score.sampleRate);
            const int loudest = int(std::max_element(energy.begin(), energy.end()) - energy.begin());
            EXPECT_EQ(loudest, score.tracks[i].band) << path.filename().string() << " track " << i << " (" << musicgen::InstrumentName(score.tracks[i].instrument) << ")";
        }
    }
}

TEST(GameScores, TheLevelStemsLoopOnOneLengthAndTheDrumsKickOnEveryBeat)
{
    for (int level = 1; level <= 9; ++level)
    {
        const std::string prefix = "level0" + std::to_string(level) + "-";
        for (const char* stem : {"drums", "bass", "lead", "pad"})
        {
            const musicgen::Score score = Load(kMusic / (prefix + stem + ".score"));
            EXPECT_EQ(score.tempo, 124.0) << prefix << stem;
            EXPECT_EQ(score.bars, 8.0) << prefix << stem;
            EXPECT_EQ(musicgen::PieceFrames(score), 682838) << prefix << stem; // 32 beats at 124 bpm
        }
    }
    // Every beat of the first drum loop opens with low-frequency energy that the 46 ms before it lacks.
    const musicgen::Score drums = Load(kMusic / "level01-drums.score");
    std::vector<float> samples = musicgen::Synthesize(drums);
    const size_t channels = size_t(drums.channels);
    std::vector<float> left(samples.size() / channels);
    for (size_t n = 0; n < left.size(); ++n)
        left[n] = samples[channels * n];
    const auto body = [&](int64_t from) {
        return BandEnergy(std::vector<float>(left.begin() + from, left.begin() + from + 2048), drums.sampleRate)[0];
    };
    for (int beat = 1; beat < 32; ++beat)
    {
        const int64_t at = musicgen::StepFrame(drums, 4 * beat);
        EXPECT_GT(body(at), 20 * body(at - 2048)) << "beat " << beat;
    }
}

TEST(GameScores, ASineScorePeaksInBin9OfTheKitSpectrum)
{
    // 440 Hz at 44.1 kHz, played through a channel of the kit and read through its spectrum at
    // 48 kHz: 512 values of 46.875 Hz, so the peak is bin round(440 / 46.875) = 9.
    musicgen::Score score;
    std::string problem;
    ASSERT_TRUE(musicgen::ParseScore(R"({ "tempo": 120, "channels": 1, "bars": 1, "tracks": [ { "instrument": "blip", "band": 2, "notes": "A4:16" } ] })", "sine.score", score, problem))
        << problem;
    const std::vector<float> samples = musicgen::Synthesize(score);
    host::audio::testing::ManualSystem kit(8, 1024);
    std::vector<float> spectrum(512);
    ASSERT_EQ(kit.master->getSpectrum(spectrum.data(), 512, 0, 4), host::audio::OK); // starts capturing
    kit.Play(kit.MakeSound(samples, 1, score.sampleRate));
    kit.Render(8);
    ASSERT_EQ(kit.master->getSpectrum(spectrum.data(), 512, 0, 4), host::audio::OK);
    EXPECT_EQ(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin(), 9);
    EXPECT_GT(spectrum[9], 10 * spectrum[5]);
}

#ifdef VX_VXMUSIC_PATH
TEST(GameScores, VxmusicWritesTheSameWavInEveryProcess)
{
    const fs::path folder = fs::temp_directory_path() / ("vxmusic-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path score = kMusic / "level01-drums.score";
    for (const char* name : {"a.wav", "b.wav"})
    {
        const std::string command = std::string(VX_VXMUSIC_PATH) + " " + score.string() + " " + (folder / name).string();
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    const std::string a = ReadFile(folder / "a.wav");
    EXPECT_EQ(a, ReadFile(folder / "b.wav"));
    // The float WAV of this process's own synthesis.
    const musicgen::Score drums = Load(score);
    const std::vector<float> samples = musicgen::Synthesize(drums);
    ASSERT_EQ(a.size(), 44 + samples.size() * sizeof(float));
    uint8_t header[44];
    host::audio::MakeWavHeader(header, 44100, drums.channels, uint32_t(samples.size() * sizeof(float)));
    EXPECT_EQ(std::memcmp(a.data(), header, 44), 0);
    EXPECT_EQ(std::memcmp(a.data() + 44, samples.data(), samples.size() * sizeof(float)), 0);

    // A bad score: nothing written, the problem on standard error with its file and line.
    std::ofstream(folder / "bad.score") << "{ \"tracks\": [\n  { \"instrument\": \"kazoo\", \"band\": 0, \"steps\": \"x\" } ] }";
    const std::string command = std::string(VX_VXMUSIC_PATH) + " " + (folder / "bad.score").string() + " " + (folder / "c.wav").string() + " 2> " + (folder / "err.txt").string();
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_FALSE(fs::exists(folder / "c.wav"));
    EXPECT_EQ(ReadFile(folder / "err.txt").rfind((folder / "bad.score").string() + ":2: 'instrument' must be one of", 0), 0u) << ReadFile(folder / "err.txt");

    // Only a regular file of at most 64 MiB is read: a pipe is refused without waiting on it.
    const std::string pipe = (folder / "pipe.score").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(folder / "dir.score");
    std::ofstream(folder / "big.score") << "{}";
    fs::resize_file(folder / "big.score", (size_t(64) << 20) + 1);
    for (const auto& [file, why] : {std::pair<std::string, std::string>{pipe, "is not a regular file"},
                                    {"/dev/zero", "is not a regular file"},
                                    {(folder / "dir.score").string(), "is a directory, not a file"},
                                    {(folder / "big.score").string(), "is larger than 64 MiB"}})
    {
        const std::string refused = std::string(VX_VXMUSIC_PATH) + " " + file + " " + (folder / "d.wav").string() + " 2> " + (folder / "err.txt").string();
        EXPECT_NE(std::system(refused.c_str()), 0) << file;
        EXPECT_FALSE(fs::exists(folder / "d.wav")) << file;
        EXPECT_EQ(ReadFile(folder / "err.txt"), file + ": " + why + "\n");
    }
    fs::remove_all(folder);
}
#endif
