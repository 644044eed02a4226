// The synthesizer against its documented formulas, worked out here sample by sample; exact piece
// lengths; the same bytes from every run; scores that name their problems.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "Tools/MusicGen/Synth/Score.h"
#include "Tools/MusicGen/Synth/Synthesizer.h"

namespace
{
constexpr double kTwoPi = 6.283185307179586476925;
constexpr double kRate = 44100;

musicgen::Score Parse(const std::string& text)
{
    musicgen::Score score;
    std::string problem;
    EXPECT_TRUE(musicgen::ParseScore(text, "test.score", score, problem)) << problem;
    return score;
}

// A mono score of one bar at 120 bpm (2 s) with one track.
std::string OneTrack(const std::string& track) { return R"({ "tempo": 120, "channels": 1, "bars": 1, "seed": 5, "tracks": [ )" + track + " ] }"; }

double Limit(double s)
{
    const double a = std::fabs(s);
    return a <= 0.8 ? s : std::copysign(0.8 + 0.2 * std::tanh((a - 0.8) / 0.2), s);
}
double Decay(double t, double length) { return t < length ? (1 - t / length) * (1 - t / length) : 0.0; }
double Frac(double x) { return x - std::floor(x); }
double Saw(double f, double t) { return 2 * Frac(f * t) - 1; }

// The first note's noise: the xorshift32 state from seed 5, track 0, note 0.
std::vector<double> Noise(size_t count)
{
    uint32_t x = 5u * 0x9E3779B1u + 1u * 0x85EBCA77u;
    std::vector<double> out;
    for (size_t i = 0; i < count; ++i)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out.push_back(x / 2147483648.0 - 1);
    }
    return out;
}

// The cookbook biquad run over a whole input from rest.
std::vector<double> Biquad(const std::vector<double>& in, bool bandPass, double fc, double q)
{
    const double w = kTwoPi * fc / kRate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
    const double b[3] = {bandPass ? alpha : (1 - c) / 2, bandPass ? 0 : 1 - c, bandPass ? -alpha : (1 - c) / 2};
    const double a[3] = {1 + alpha, -2 * c, 1 - alpha};
    std::vector<double> out(in.size());
    for (size_t n = 0; n < in.size(); ++n)
    {
        double y = b[0] * in[n];
        if (n >= 1)
            y += b[1] * in[n - 1] - a[1] * out[n - 1];
        if (n >= 2)
            y += b[2] * in[n - 2] - a[2] * out[n - 2];
        out[n] = y / a[0];
    }
    return out;
}
} // namespace

TEST(MusicSynthesizer, EachInstrumentFollowsItsFormula)
{
    constexpr size_t kSpan = 30000;
    const std::vector<double> noise = Noise(kSpan);
    std::vector<double> bassSaw(kSpan);
    for (size_t n = 0; n < kSpan; ++n)
        bassSaw[n] = Saw(110, n / kRate);
    const std::vector<double> snareNoise = Biquad(noise, true, 1400, 0.7);
    const std::vector<double> hatNoise = Biquad(noise, true, 8500, 1.2);
    const std::vector<double> bassFiltered = Biquad(bassSaw, false, 300, 0.7071);
    // 8 steps at 120 bpm: held 1 s.
    const double held = 1.0;
    const auto hold = [held](double t, double attack, double release) {
        if (t < held)
            return std::min(1.0, t / attack);
        return t < held + release ? std::min(1.0, held / attack) * (1 - (t - held) / release) : 0.0;
    };
    const struct
    {
        const char* track;
        std::function<double(size_t, double)> sample; // of the sample index and its time
    } kCases[] = {
        {R"({ "instrument": "kick", "band": 0, "steps": "x... .... .... ...." })",
         [](size_t, double t) { return Decay(t, 0.25) * std::sin(kTwoPi * (45 * t + 1.05 * (1 - std::exp(-t / 0.01)))); }},
        {R"({ "instrument": "snare", "band": 3, "steps": "9... .... .... ...." })",
         [&](size_t n, double t) { return Decay(t, 0.2) * (2 * snareNoise[n] + 0.2 * std::exp(-t / 0.03) * std::sin(kTwoPi * 185 * t)); }},
        {R"({ "instrument": "hat", "band": 6, "steps": "x... .... .... ...." })", [&](size_t n, double t) { return Decay(t, 0.04) * hatNoise[n]; }},
        {R"({ "instrument": "bass", "band": 1, "notes": "A2:8@0.5 r:8" })", [&](size_t n, double t) { return 0.5 * hold(t, 0.005, 0.03) * bassFiltered[n]; }},
        {R"({ "instrument": "lead", "band": 2, "notes": "A4:8@0.5 r:8" })",
         [&](size_t, double t) {
             const double cycles = 440 * t + 440 * 0.006 / (kTwoPi * 5.5) * (1 - std::cos(kTwoPi * 5.5 * t));
             return 0.5 * hold(t, 0.01, 0.08) * (Frac(cycles) < 0.25 ? 0.75 : -0.25);
         }},
        {R"({ "instrument": "pad", "band": 2, "notes": "E3:8@0.75 r:8" })",
         [&](size_t, double t) {
             const double f = 440 * std::pow(2.0, -17 / 12.0);
             return 0.75 * hold(t, 0.4, 0.6) * (Saw(f * std::pow(2.0, -7 / 1200.0), t) + Saw(f, t) + Saw(f * std::pow(2.0, 7 / 1200.0), t)) / 3;
         }},
        {R"({ "instrument": "blip", "band": 4, "notes": "C6:8@0.5 r:8" })",
         [](size_t, double t) { return 0.5 * Decay(t, 1.0) * std::sin(kTwoPi * 440 * std::pow(2.0, 15 / 12.0) * t); }},
        {R"({ "instrument": "sweep", "band": 3, "notes": "A4:8@0.5 r:8", "sweepTo": "A6" })",
         [](size_t, double t) { return 0.5 * Decay(t, 1.0) * std::sin(kTwoPi * 440 * 1.0 / std::log(4.0) * (std::pow(4.0, t) - 1)); }},
        {R"({ "instrument": "noise", "band": 7, "notes": "C4:8@0.5 r:8" })", [&](size_t n, double t) { return 0.5 * Decay(t, 1.0) * noise[n]; }},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.track);
        const std::vector<float> samples = musicgen::Synthesize(Parse(OneTrack(c.track)));
        ASSERT_EQ(samples.size(), 88200u);
        for (size_t n : {size_t(0), size_t(1), size_t(37), size_t(441), size_t(1500), size_t(6000), size_t(11000), size_t(29999)})
        {
            const double expected = Limit(c.sample(n, n / kRate));
            EXPECT_NEAR(samples[n], expected, 2e-6) << "sample " << n;
        }
        EXPECT_EQ(samples[80000], 0.0f); // the one note has ended by then, releases included
    }
}

TEST(MusicSynthesizer, NotesStartOnTheirStepsWithTiesVelocitiesAndRepeats)
{
    // A blip pattern of 4 steps repeating over a bar at 120 bpm: steps last 0.125 s, 5512.5 frames.
    const std::vector<float> pattern = musicgen::Synthesize(Parse(OneTrack(R"({ "instrument": "blip", "band": 4, "steps": ". 3|.x", "note": "A4", "length": 2 })")));
    const auto blip = [](double velocity, double t) { return Limit(velocity * Decay(t, 0.25) * std::sin(kTwoPi * 440 * t)); };
    // Hits at steps 1 (velocity 3/9) and 3, then again at 5 and 7 (step s starts on floor(s x
    // 5512.5)); each lasts 2 steps, so the one at 3 ends where the one at 5 starts.
    EXPECT_EQ(pattern[5511], 0.0f);
    EXPECT_NEAR(pattern[5512 + 100], blip(3 / 9.0, 100 / kRate), 2e-6);
    EXPECT_NEAR(pattern[16537 + 100], blip(1.0, 100 / kRate), 2e-6);
    EXPECT_NEAR(pattern[27562 + 10], blip(3 / 9.0, 10 / kRate), 2e-6);
    EXPECT_NEAR(pattern[38587 + 10], blip(1.0, 10 / kRate), 2e-6);

    // A tie lengthens a note; a rest moves the next one.
    const std::vector<float> line = musicgen::Synthesize(Parse(OneTrack(R"({ "instrument": "blip", "band": 4, "notes": "A4:2 ~:2 r C5@0.5" })")));
    // The A4 lasts 4 steps (0.5 s); the C5 starts at step 5.
    EXPECT_NEAR(line[15000], Limit(Decay(15000 / kRate, 0.5) * std::sin(kTwoPi * 440 * 15000 / kRate)), 2e-6);
    const double c5 = 440 * std::pow(2.0, 3 / 12.0);
    EXPECT_NEAR(line[27562 + 50], Limit(0.5 * Decay(50 / kRate, 0.125) * std::sin(kTwoPi * c5 * 50 / kRate)), 2e-6);
    // ...and the line repeats after its 6 steps.
    EXPECT_NEAR(line[33075 + 50], Limit(Decay(50 / kRate, 0.5) * std::sin(kTwoPi * 440 * 50 / kRate)), 2e-6);
}

TEST(MusicSynthesizer, TrackLowPassGainDelayAndPanFollowTheirFormulas)
{
    const musicgen::Score score = Parse(R"({ "tempo": 120, "channels": 2, "bars": 1, "tracks": [
        { "instrument": "blip", "band": 4, "steps": "x", "note": "A4", "length": 1, "gain": 0.5, "pan": 0.5, "lowPass": 2000,
          "delay": { "steps": 2, "feedback": 0.5, "mix": 0.25 } } ] })");
    const std::vector<float> stereo = musicgen::Synthesize(score);
    ASSERT_EQ(stereo.size(), 2u * 88200u);
    // Worked out here: the voice, the one-pole, the gain, the delay of 11025 frames.
    std::vector<double> x(88200, 0.0);
    for (int64_t step = 0; step < 16; ++step)
        for (size_t n = 0; n < 5512; ++n)
            x[size_t(step * 5512.5) + n] += Decay(n / kRate, 0.125) * std::sin(kTwoPi * 440 * n / kRate);
    const double a = 1 - std::exp(-kTwoPi * 2000 / kRate);
    double y = 0;
    for (double& v : x)
        v = 0.5 * (y += a * (v - y));
    std::vector<double> line(x.size(), 0.0), out(x.size());
    for (size_t n = 0; n < x.size(); ++n)
    {
        const double echo = n >= 11025 ? line[n - 11025] : 0.0;
        line[n] = x[n] + 0.5 * echo;
        out[n] = x[n] + 0.25 * echo;
    }
    const double angle = 1.5 * kTwoPi / 8;
    for (size_t n : {size_t(20), size_t(3000), size_t(11100), size_t(40000), size_t(88199)})
    {
        EXPECT_NEAR(stereo[2 * n], Limit(std::cos(angle) * out[n]), 2e-6) << n;
        EXPECT_NEAR(stereo[2 * n + 1], Limit(std::sin(angle) * out[n]), 2e-6) << n;
    }
}

TEST(MusicSynthesizer, PiecesLastExactlyTheirBarsAtTheirTempo)
{
    const struct
    {
        const char* head;
        size_t frames;
    } kCases[] = {
        {R"("tempo": 124, "bars": 8)", 682838},                      // 32 x 60 x 44100 / 124 = 682838.7
        {R"("tempo": 124, "bars": 4)", 341419},                      // 16 beats: 7.742 s
        {R"("tempo": 120, "bars": 1)", 88200},                       // exact
        {R"("tempo": 124, "bars": 4, "sampleRate": 48000)", 371612}, // 16 x 60 x 48000 / 124 = 371612.9
        {R"("tempo": 90, "bars": 2, "beatsPerBar": 3)", 176400},
        {R"("tempo": 120, "bars": 0.125)", 11025},
    };
    for (const auto& c : kCases)
    {
        const musicgen::Score score = Parse(std::string("{ ") + c.head + R"(, "channels": 2, "tracks": [ { "instrument": "kick", "band": 0, "steps": "x..." } ] })");
        EXPECT_EQ(musicgen::Synthesize(score).size(), 2 * c.frames) << c.head;
    }
}

TEST(MusicSynthesizer, TheLimiterPassesQuietSamplesAndBendsLouderOnesBelowOne)
{
    // sign(s) (0.8 + 0.2 tanh((|s| - 0.8) / 0.2)) above 0.8: tanh 0.5 = 0.46211716, tanh 2 = 0.96402758.
    const struct
    {
        double in, out;
    } kCases[] = {{0.5, 0.5}, {-0.8, -0.8}, {0.9, 0.892423431}, {-1.2, -0.992805516}, {10.0, 1.0}};
    for (const auto& c : kCases)
        EXPECT_NEAR(musicgen::SoftLimit(c.in), c.out, 1e-8) << c.in;
    EXPECT_LE(musicgen::SoftLimit(1e6), 1.0);
}

TEST(MusicSynthesizer, TheSameScoreGivesTheSameSamplesEveryRun)
{
    const std::string text = R"({ "tempo": 124, "bars": 2, "seed": 99, "tracks": [
        { "instrument": "hat", "band": 6, "steps": "x.x.x.x.", "pan": 0.3 },
        { "instrument": "snare", "band": 3, "steps": "....x...", "delay": { "steps": 3, "feedback": 0.4, "mix": 0.3 } },
        { "instrument": "noise", "band": 7, "notes": "C4:4@0.3 r:4" } ] })";
    const std::vector<float> first = musicgen::Synthesize(Parse(text));
    const std::vector<float> second = musicgen::Synthesize(Parse(text));
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
    // Another seed gives other noise.
    std::string reseeded = text;
    reseeded.replace(reseeded.find("99"), 2, "98");
    const std::vector<float> third = musicgen::Synthesize(Parse(reseeded));
    EXPECT_NE(std::memcmp(first.data(), third.data(), first.size() * sizeof(float)), 0);
}

TEST(MusicScore, ABadScoreNamesItsFileLineAndProblem)
{
    const struct
    {
        const char* text;
        const char* problem;
    } kCases[] = {
        {"{ \"tempo\": 124,\n  \"tracks\": [\n    { \"instrument\": \"tuba\", \"band\": 1, \"steps\": \"x\" } ] }",
         "test.score:3: 'instrument' must be one of kick, snare, hat, bass, lead, pad, blip, sweep, noise"},
        {"{ \"tracks\": [\n { \"instrument\": \"bass\", \"band\": 1,\n \"notes\": [\"G2:4\",\n \"H2:4\"] } ] }",
         "test.score:4: note 'H2:4': 'H2' is not a note name, 'r' or '~'"},
        {"{ \"tracks\": [ { \"instrument\": \"bass\", \"band\": 1, \"notes\": \"~:2 G2\" } ] }", "test.score:1: note '~:2': a tie must follow a note"},
        {"{ \"tracks\": [ { \"instrument\": \"lead\", \"band\": 2, \"notes\": \"C5:0\" } ] }", "test.score:1: note 'C5:0': the length after ':' must be 1 to 4096 steps"},
        {"{ \"tracks\": [ { \"instrument\": \"lead\", \"band\": 2, \"notes\": \"C5@2\" } ] }",
         "test.score:1: note 'C5@2': the velocity after '@' must be above 0 and at most 1"},
        {"{ \"tracks\": [ { \"instrument\": \"lead\", \"band\": 2, \"notes\": \"C5@0\" } ] }",
         "test.score:1: note 'C5@0': the velocity after '@' must be above 0 and at most 1"},
        {"{ \"tracks\": [ { \"instrument\": \"bass\", \"band\": 1, \"notes\": \"G2 r ~\" } ] }", "test.score:1: note '~': a tie must follow a note"},
        {"{ \"tracks\": [\n\n { \"instrument\": \"kick\", \"steps\": \"x\" } ] }", "test.score:3: the track has no 'band': name the spectrum band (0-7) it feeds"},
        {"{ \"tracks\": [ { \"instrument\": \"kick\", \"band\": 8, \"steps\": \"x\" } ] }", "test.score:1: 'band' must lie between 0 and 7"},
        {"{ \"tracks\": [ { \"instrument\": \"kick\", \"band\": 0, \"steps\": \"x-x\" } ] }", "test.score:1: 'steps' holds '-': a step is '.', 'x' or a digit 1-9"},
        {"{ \"tracks\": [ { \"instrument\": \"kick\", \"band\": 0 } ] }", "test.score:1: a track has either 'steps' or 'notes'"},
        {"{ \"tempo\": \"fast\", \"tracks\": [] }", "test.score:1: 'tempo' must be a number"},
        {"{ \"tempo\": 20, \"bars\": 256, \"tracks\": [] }", "test.score:1: the piece holds more than 67108864 samples"},
        {"{ \"tracks\": [] }", "test.score:1: a score needs 'tracks', a list of at least one track"},
        {"// a comment\n{ \"tempo\": 124,\n  \"bars\": 8\n  \"seed\": 1 }", "test.score:4: Missing a comma or '}' after an object member."},
        // A misspelt key would leave its default in place.
        {"{ \"tempoo\": 500,\n \"tracks\": [ { \"instrument\": \"kick\", \"band\": 0, \"steps\": \"x\" } ] }",
         "test.score:1: unknown key 'tempoo' in a score (its keys are tempo, sampleRate, channels, bars, beatsPerBar, seed, tracks)"},
        {"{ \"tracks\": [ { \"instrument\": \"kick\", \"band\": 0,\n \"steps\": \"x\", \"gian\": 2 } ] }",
         "test.score:2: unknown key 'gian' in a track (its keys are instrument, band, gain, pan, lowPass, sweepTo, delay, steps, note, length, notes)"},
        {"{ \"tracks\": [ { \"instrument\": \"kick\", \"band\": 0, \"steps\": \"x\", \"delay\": { \"mixx\": 0.5 } } ] }",
         "test.score:1: unknown key 'mixx' in a delay (its keys are steps, feedback, mix)"},
        // A key given twice would keep one value and drop the other.
        {"{ \"tempo\": 120,\n \"tempo\": 90, \"tracks\": [ { \"instrument\": \"kick\", \"band\": 0, \"steps\": \"x\" } ] }",
         "test.score:2: key 'tempo' given twice in a score"},
        {"{ \"tracks\": [ { \"instrument\": \"kick\", \"band\": 0, \"steps\": \"x\", \"band\": 1 } ] }", "test.score:1: key 'band' given twice in a track"},
        {"{ \"tracks\": [ { \"instrument\": \"kick\", \"band\": 0, \"steps\": \"x\", \"delay\": { \"mix\": 0.5, \"mix\": 0.2 } } ] }",
         "test.score:1: key 'mix' given twice in a delay"},
    };
    for (const auto& c : kCases)
    {
        musicgen::Score score;
        std::string problem;
        EXPECT_FALSE(musicgen::ParseScore(c.text, "test.score", score, problem)) << c.text;
        EXPECT_EQ(problem, c.problem);
    }
}

TEST(MusicScore, NestingPastTheBoundIsRefusedWithoutRecursingIntoIt)
{
    // 400,000 levels overflow a recursive reader's stack; the bound stops the read at 1025.
    const struct
    {
        size_t depth;
        const char* problem;
    } kCases[] = {
        {400000, "test.score: nesting deeper than 1024"},
        {1025, "test.score: nesting deeper than 1024"},
        {1024, "test.score:1: unknown key 'x' in a score (its keys are tempo, sampleRate, channels, bars, beatsPerBar, seed, tracks)"},
    };
    for (const auto& c : kCases)
    {
        const std::string text = "{\"x\":" + std::string(c.depth - 1, '[') + std::string(c.depth - 1, ']') + "}";
        musicgen::Score score;
        std::string problem;
        EXPECT_FALSE(musicgen::ParseScore(text, "test.score", score, problem)) << c.depth;
        EXPECT_EQ(problem, c.problem) << c.depth;
    }
}

TEST(MusicScore, NoteNamesFollowEqualTemperamentNumbering)
{
    const struct
    {
        const char* name;
        int midi;
    } kCases[] = {{"A4", 69}, {"C4", 60}, {"C-1", 0}, {"G9", 127}, {"F#3", 54}, {"Bb2", 46}, {"Cb4", 59}, {"G2", 43}, {"A#9", -1}, {"H4", -1}, {"C", -1}, {"C10", -1}, {"c4", -1}};
    for (const auto& c : kCases)
        EXPECT_EQ(musicgen::ParseNoteName(c.name), c.midi) << c.name;
}
