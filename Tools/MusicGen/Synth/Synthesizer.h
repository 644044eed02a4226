#pragma once
// Turns a score into samples: every track's notes through its instrument, its low-pass, gain and
// delay, panned and summed, then a soft limiter. The same score always gives the same samples.
//
// Each track: x = the sum of its voices; the low-pass y += (1 - e^(-2 pi fc / r)) (x - y); times
// the gain; the delay d[n] = x[n] + feedback d[n - D], out[n] = x[n] + mix d[n - D] (D the delay's
// steps in frames); then equal-power panning, left cos((pan + 1) pi / 4), right sin((pan + 1) pi / 4)
// (a mono score ignores the pan). The limiter passes |s| <= 0.8 and maps louder samples to
// sign(s) (0.8 + 0.2 tanh((|s| - 0.8) / 0.2)), never past 1.
#include <cstdint>
#include <vector>
#include "Tools/MusicGen/Synth/Score.h"

namespace musicgen
{
// floor(bars * beatsPerBar * 60 * sampleRate / tempo): pieces of one tempo loop on the same sample.
int64_t PieceFrames(const Score& score);
// The frame a 16th-note step starts on: floor(step * 15 * sampleRate / tempo).
int64_t StepFrame(const Score& score, int64_t step);
double SoftLimit(double sample);

// PieceFrames(score) frames of score.channels interleaved samples.
std::vector<float> Synthesize(const Score& score);
} // namespace musicgen
