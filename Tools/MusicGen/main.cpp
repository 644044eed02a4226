// vxmusic SCORE OUT.wav: synthesizes a score into a float WAV file.
#include <cstdio>
#include <fstream>
#include <string>
#include "Host/Audio/Outputs.h"
#include "Runtime/Utilities/BoundedFileRead.h"
#include "Tools/MusicGen/Synth/Score.h"
#include "Tools/MusicGen/Synth/Synthesizer.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: vxmusic SCORE OUT.wav\n");
        return 2;
    }
    // A score is text of a few pages: anything past 64 MiB, or not a regular file, is not one.
    constexpr size_t kMaxScoreBytes = size_t(64) << 20;
    std::string text;
    if (const BoundedReadResult read = ReadHostFileBounded(argv[1], kMaxScoreBytes, text, FileKinds::kRegularOnly); read != BoundedReadResult::kRead)
    {
        std::fprintf(stderr, "%s\n", DescribeBoundedRead(read, argv[1], kMaxScoreBytes).c_str());
        return 1;
    }
    musicgen::Score score;
    std::string problem;
    if (!musicgen::ParseScore(text, argv[1], score, problem))
    {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    const std::vector<float> samples = musicgen::Synthesize(score);
    uint8_t header[44];
    host::audio::MakeWavHeader(header, score.sampleRate, score.channels, uint32_t(samples.size() * sizeof(float)));
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * sizeof(float)));
    out.close();
    if (!out)
    {
        std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
