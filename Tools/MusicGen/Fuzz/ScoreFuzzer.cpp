// Feeds arbitrary text to the score reader as a ".score" source; a short piece that reads is
// synthesized, as vxdata makes the game's clips from it.
// The corpus's deep-nesting and oversized seeds (about 100 KB each) lift the fuzzer's input cap
// above the 4096 bytes it defaults to, too few to nest deep enough to overflow a recursive reader.
#include <cstdint>
#include <cstdlib>
#include "Tools/MusicGen/Synth/Score.h"
#include "Tools/MusicGen/Synth/Synthesizer.h"

using namespace musicgen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Score score;
    std::string problem;
    if (!ParseScore(text, "fuzz.score", score, problem))
    {
        if (problem.empty())
            std::abort();
        return 0;
    }
    // Ten seconds of sound at most keeps each input quick.
    const int64_t frames = PieceFrames(score);
    if (frames < 0)
        std::abort();
    if (frames <= 48000 * 10)
        Synthesize(score);
    return 0;
}
