#include "Tools/MusicGen/Synth/Synthesizer.h"
#include <algorithm>
#include <cmath>
#include "Tools/MusicGen/Synth/Instruments.h"

namespace musicgen
{
namespace
{
constexpr double kPi = 3.141592653589793238463;

// One track alone, mono, before panning.
std::vector<double> RenderTrack(const Score& score, const Track& track, int trackIndex, int64_t frames)
{
    std::vector<double> out(size_t(frames), 0.0);
    int64_t noteIndex = 0;
    for (int64_t pass = 0; track.loopSteps > 0; ++pass)
    {
        const int64_t passStart = pass * track.loopSteps;
        if (StepFrame(score, passStart) >= frames)
            break;
        for (const Note& note : track.notes)
        {
            const int64_t start = StepFrame(score, passStart + note.startStep);
            if (start >= frames)
                break;
            Voice voice;
            voice.instrument = track.instrument;
            voice.frequency = NoteFrequency(note.midi);
            voice.sweepTo = NoteFrequency(track.sweepToMidi >= 0 ? track.sweepToMidi : note.midi + 12);
            voice.velocity = note.velocity;
            voice.heldSeconds = note.steps * 15.0 / score.tempo;
            voice.noiseSeed = NoiseSeed(score.seed, trackIndex, noteIndex++);
            voice.sampleRate = score.sampleRate;
            const int64_t length = int64_t(std::ceil(VoiceSeconds(voice) * score.sampleRate));
            AddVoice(voice, out.data() + start, std::min(length, frames - start));
        }
    }
    if (track.lowPassHz > 0)
    {
        const double a = 1 - std::exp(-2 * kPi * track.lowPassHz / score.sampleRate);
        double y = 0;
        for (double& x : out)
            x = y += a * (x - y);
    }
    for (double& x : out)
        x *= track.gain;
    if (track.delaySteps > 0)
    {
        const int64_t delay = StepFrame(score, track.delaySteps);
        std::vector<double> line(out.size(), 0.0);
        for (int64_t n = 0; n < frames; ++n)
        {
            const double echo = n >= delay ? line[size_t(n - delay)] : 0.0;
            line[size_t(n)] = out[size_t(n)] + track.delayFeedback * echo;
            out[size_t(n)] += track.delayMix * echo;
        }
    }
    return out;
}
} // namespace

int64_t PieceFrames(const Score& score) { return int64_t(std::floor(score.bars * score.beatsPerBar * 60.0 * score.sampleRate / score.tempo)); }

int64_t StepFrame(const Score& score, int64_t step) { return int64_t(std::floor(double(step) * 15.0 * score.sampleRate / score.tempo)); }

double SoftLimit(double sample)
{
    const double level = std::fabs(sample);
    if (level <= 0.8)
        return sample;
    return std::copysign(0.8 + 0.2 * std::tanh((level - 0.8) / 0.2), sample);
}

std::vector<float> Synthesize(const Score& score)
{
    const int64_t frames = PieceFrames(score);
    const int channels = score.channels;
    std::vector<double> mix(size_t(frames * channels), 0.0);
    for (size_t i = 0; i < score.tracks.size(); ++i)
    {
        const Track& track = score.tracks[i];
        const std::vector<double> mono = RenderTrack(score, track, int(i), frames);
        const double angle = (track.pan + 1) * kPi / 4;
        const double gains[2] = {channels == 1 ? 1.0 : std::cos(angle), std::sin(angle)};
        for (int64_t n = 0; n < frames; ++n)
            for (int c = 0; c < channels; ++c)
                mix[size_t(n * channels + c)] += gains[c] * mono[size_t(n)];
    }
    std::vector<float> out(mix.size());
    std::transform(mix.begin(), mix.end(), out.begin(), [](double s) { return float(SoftLimit(s)); });
    return out;
}
} // namespace musicgen
