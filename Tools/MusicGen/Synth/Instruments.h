#pragma once
// The instruments a score plays, each a formula of the time since its note started. With n the
// sample index from the note's start, r the sample rate, t = n / r, f the note's frequency in
// equal temperament (f = 440 * 2^((midi - 69) / 12)), v its velocity and H the seconds it is held:
//
//   decay(t, L)  = (1 - t/L)^2 while t < L, then 0
//   hold(t, A, R) = min(1, t/A) while t < H; then min(1, H/A) * (1 - (t - H)/R) while t < H + R; then 0
//   saw(f, t)    = 2 * frac(f * t) - 1
//   noise(n)     = x_n / 2^31 - 1, x the voice's xorshift32 state (x ^= x << 13; x ^= x >> 17;
//                  x ^= x << 5), stepped once before every sample from NoiseSeed
//   bandPass / lowPass(fc, Q): the cookbook biquads with w = 2 pi fc / r, a = sin(w) / (2Q):
//                  band-pass (0 dB peak) b = (a, 0, -a), low-pass b = ((1 - cos w)/2, 1 - cos w,
//                  (1 - cos w)/2), both a = (1 + a, -2 cos w, 1 - a), direct form I from rest
//
//   kick   v * decay(t, 0.25) * sin(2 pi (45 t + 1.05 (1 - e^(-t/0.01)))): a sine swept from 150
//          down to 45 Hz (f(t) = 45 + 105 e^(-t/0.01)), its pitch ignored
//   snare  v * decay(t, 0.2) * (2 bandPass(1400 Hz, 0.7)(noise)(n) + 0.2 e^(-t/0.03) sin(2 pi 185 t))
//   hat    v * decay(t, 0.04) * bandPass(8500 Hz, 1.2)(noise)(n): closed, noise above 7 kHz
//   bass   v * hold(t, 0.005, 0.03) * lowPass(300 Hz, 0.7071)(saw(f, t))(n)
//   lead   v * hold(t, 0.01, 0.08) * pulse, pulse = 0.75 when frac(f t + f * 0.006 / (2 pi 5.5) *
//          (1 - cos(2 pi 5.5 t))) < 0.25, else -0.25: a quarter-width pulse without offset, with
//          5.5 Hz vibrato of 0.6 %
//   pad    v * hold(t, 0.4, 0.6) * (saw(f 2^(-7/1200), t) + saw(f, t) + saw(f 2^(7/1200), t)) / 3
//   blip   v * decay(t, H) * sin(2 pi f t)
//   sweep  v * decay(t, H) * sin(2 pi f H / ln(q) * (q^(t/H) - 1)), q = f_to / f: a sine gliding
//          exponentially from f to f_to over the note
//   noise  v * decay(t, H) * noise(n)
#include <cstdint>
#include "Tools/MusicGen/Synth/Score.h"

namespace musicgen
{
struct Voice
{
    Instrument instrument = Instrument::kKick;
    double frequency = 440; // the note's
    double sweepTo = 880;   // a sweep's last frequency
    double velocity = 1;
    double heldSeconds = 0.1; // H
    uint32_t noiseSeed = 1;
    int sampleRate = 44100;
};

double NoteFrequency(int midi);
// The voice's xorshift32 start state: seed * 0x9E3779B1 + (track + 1) * 0x85EBCA77 + note *
// 0xC2B2AE3D (mod 2^32), note counting the track's notes of the whole piece from 0; 1 for 0.
uint32_t NoiseSeed(uint32_t seed, int track, int64_t note);
uint32_t XorShift32(uint32_t x);

// How long the voice sounds, in seconds from its start.
double VoiceSeconds(const Voice& voice);
// Adds the voice's first `frames` samples to `out`.
void AddVoice(const Voice& voice, double* out, int64_t frames);
} // namespace musicgen
