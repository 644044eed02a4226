// The Data build's cost for the game's music: every score of GameData/Brellix/music synthesized
// and stored as vxdata stores it (a one-sound bank; Vorbis for the music, PCM for the effects),
// on one core. The baseline stores the same samples from WAV files already made, as a build
// from recorded sources would: the ratio is what synthesizing costs on top. "budget" is the
// run's time over the 20 s the whole set may take.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Host/Audio/Outputs.h"
#include "Tools/DataBuilder/Writers/SoundBankWriter.h"
#include "Tools/MusicGen/Synth/Score.h"
#include "Tools/MusicGen/Synth/Synthesizer.h"

namespace fs = std::filesystem;

namespace
{
struct GameScore
{
    std::string name;
    std::string text;
    bool effect;
};

const std::vector<GameScore>& Scores()
{
    static const std::vector<GameScore> scores = [] {
        std::vector<GameScore> found;
        for (const auto& entry : fs::directory_iterator(fs::path(VX_GAMEDATA_DIR) / "Brellix/music"))
            if (entry.path().extension() == ".score")
            {
                std::ifstream in(entry.path(), std::ios::binary);
                const std::string name = entry.path().stem().string();
                found.push_back({name, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), name.rfind("fx-", 0) == 0});
            }
        return found;
    }();
    return scores;
}

std::vector<uint8_t> Wav(const std::vector<float>& samples, int rate, int channels)
{
    std::vector<uint8_t> wav(44 + samples.size() * sizeof(float));
    host::audio::MakeWavHeader(wav.data(), rate, channels, uint32_t(samples.size() * sizeof(float)));
    std::memcpy(wav.data() + 44, samples.data(), samples.size() * sizeof(float));
    return wav;
}

size_t Store(std::vector<uint8_t> wav, bool effect)
{
    BankSoundSource sound;
    sound.wav = std::move(wav);
    sound.encoding = effect ? BankEncoding::kPcm : BankEncoding::kVorbis;
    std::string problem;
    return BuildSoundBank({sound}, problem).size();
}

void BM_GameScoresToBanks_Vx(benchmark::State& state)
{
    double audioSeconds = 0, runSeconds = 0;
    size_t bytes = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        audioSeconds = 0;
        for (const GameScore& score : Scores())
        {
            musicgen::Score parsed;
            std::string problem;
            if (!musicgen::ParseScore(score.text, score.name, parsed, problem))
            {
                state.SkipWithError(problem.c_str());
                return;
            }
            const std::vector<float> samples = musicgen::Synthesize(parsed);
            audioSeconds += double(samples.size()) / parsed.channels / parsed.sampleRate;
            bytes += Store(Wav(samples, parsed.sampleRate, parsed.channels), score.effect);
        }
        runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["audio_s"] = audioSeconds;
    state.counters["budget"] = runSeconds / 20.0;
    benchmark::DoNotOptimize(bytes);
}

void BM_GameScoresToBanks_Base(benchmark::State& state)
{
    std::vector<std::pair<std::vector<uint8_t>, bool>> wavs;
    for (const GameScore& score : Scores())
    {
        musicgen::Score parsed;
        std::string problem;
        musicgen::ParseScore(score.text, score.name, parsed, problem);
        wavs.emplace_back(Wav(musicgen::Synthesize(parsed), parsed.sampleRate, parsed.channels), score.effect);
    }
    size_t bytes = 0;
    for (auto _ : state)
        for (const auto& wav : wavs)
            bytes += Store(wav.first, wav.second);
    benchmark::DoNotOptimize(bytes);
}
} // namespace

BENCHMARK(BM_GameScoresToBanks_Vx)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_GameScoresToBanks_Base)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
