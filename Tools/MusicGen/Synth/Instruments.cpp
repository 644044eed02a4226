#include "Tools/MusicGen/Synth/Instruments.h"
#include <algorithm>
#include <cmath>

namespace musicgen
{
namespace
{
constexpr double kTwoPi = 6.283185307179586476925;

double Decay(double t, double length)
{
    if (t >= length)
        return 0;
    const double rest = 1 - t / length;
    return rest * rest;
}

double Hold(double t, double held, double attack, double release)
{
    if (t < held)
        return std::min(1.0, t / attack);
    if (t < held + release)
        return std::min(1.0, held / attack) * (1 - (t - held) / release);
    return 0;
}

double Saw(double frequency, double t)
{
    const double cycles = frequency * t;
    return 2 * (cycles - std::floor(cycles)) - 1;
}

// The cookbook biquad, direct form I from rest.
struct Biquad
{
    double b0, b1, b2, a1, a2; // divided by a0
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    static Biquad Make(bool bandPass, double cutoff, double q, int rate)
    {
        const double w = kTwoPi * cutoff / rate;
        const double alpha = std::sin(w) / (2 * q);
        const double cosw = std::cos(w);
        const double a0 = 1 + alpha;
        Biquad f{};
        if (bandPass)
        {
            f.b0 = alpha / a0;
            f.b1 = 0;
            f.b2 = -alpha / a0;
        }
        else
        {
            f.b0 = (1 - cosw) / 2 / a0;
            f.b1 = (1 - cosw) / a0;
            f.b2 = f.b0;
        }
        f.a1 = -2 * cosw / a0;
        f.a2 = (1 - alpha) / a0;
        return f;
    }
    double operator()(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The snare's and the hat's band-passes and the bass's low-pass; the others filter nothing.
Biquad FilterOf(Instrument instrument, int rate)
{
    switch (instrument)
    {
        case Instrument::kSnare: return Biquad::Make(true, 1400, 0.7, rate);
        case Instrument::kClosedHat: return Biquad::Make(true, 8500, 1.2, rate);
        default: return Biquad::Make(false, 300, 0.7071, rate);
    }
}

struct Noise
{
    uint32_t state;
    double operator()()
    {
        state = XorShift32(state);
        return state / 2147483648.0 - 1;
    }
};
} // namespace

double NoteFrequency(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

uint32_t NoiseSeed(uint32_t seed, int track, int64_t note)
{
    const uint32_t state = seed * 0x9E3779B1u + uint32_t(track + 1) * 0x85EBCA77u + uint32_t(note) * 0xC2B2AE3Du;
    return state ? state : 1;
}

uint32_t XorShift32(uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

double VoiceSeconds(const Voice& voice)
{
    switch (voice.instrument)
    {
        case Instrument::kKick: return 0.25;
        case Instrument::kSnare: return 0.2;
        case Instrument::kClosedHat: return 0.04;
        case Instrument::kBass: return voice.heldSeconds + 0.03;
        case Instrument::kLead: return voice.heldSeconds + 0.08;
        case Instrument::kPad: return voice.heldSeconds + 0.6;
        case Instrument::kBlip:
        case Instrument::kSweep:
        case Instrument::kNoise: return voice.heldSeconds;
    }
    return 0;
}

void AddVoice(const Voice& voice, double* out, int64_t frames)
{
    const double rate = voice.sampleRate;
    const double f = voice.frequency;
    const double v = voice.velocity;
    const double held = voice.heldSeconds;
    Noise noise{voice.noiseSeed};
    Biquad filter = FilterOf(voice.instrument, voice.sampleRate);
    const double vibratoDepth = f * 0.006 / (kTwoPi * 5.5);
    const double detuneDown = std::pow(2.0, -7.0 / 1200), detuneUp = std::pow(2.0, 7.0 / 1200);
    const double sweepRatio = voice.sweepTo / f;
    const bool glides = sweepRatio != 1.0;
    const double sweepScale = glides ? f * held / std::log(sweepRatio) : 0.0;
    for (int64_t n = 0; n < frames; ++n)
    {
        const double t = n / rate;
        double s = 0;
        switch (voice.instrument)
        {
            case Instrument::kKick: s = v * Decay(t, 0.25) * std::sin(kTwoPi * (45 * t + 1.05 * (1 - std::exp(-t / 0.01)))); break;
            case Instrument::kSnare: s = v * Decay(t, 0.2) * (2 * filter(noise()) + 0.2 * std::exp(-t / 0.03) * std::sin(kTwoPi * 185 * t)); break;
            case Instrument::kClosedHat: s = v * Decay(t, 0.04) * filter(noise()); break;
            case Instrument::kBass: s = v * Hold(t, held, 0.005, 0.03) * filter(Saw(f, t)); break;
            case Instrument::kLead:
            {
                const double cycles = f * t + vibratoDepth * (1 - std::cos(kTwoPi * 5.5 * t));
                s = v * Hold(t, held, 0.01, 0.08) * (cycles - std::floor(cycles) < 0.25 ? 0.75 : -0.25);
                break;
            }
            case Instrument::kPad: s = v * Hold(t, held, 0.4, 0.6) * (Saw(f * detuneDown, t) + Saw(f, t) + Saw(f * detuneUp, t)) / 3; break;
            case Instrument::kBlip: s = v * Decay(t, held) * std::sin(kTwoPi * f * t); break;
            case Instrument::kSweep:
                s = v * Decay(t, held) * std::sin(kTwoPi * (glides ? sweepScale * (std::pow(sweepRatio, t / held) - 1) : f * t));
                break;
            case Instrument::kNoise: s = v * Decay(t, held) * noise(); break;
        }
        out[n] += s;
    }
}
} // namespace musicgen
