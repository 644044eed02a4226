// The spectrum analyser's bands, buffers and normalised values worked out by hand, the merge of
// several analysers, and the edge detector every music reactor stands on.
#include <cmath>
#include <gtest/gtest.h>
#include "Managed/Game/Audio/AudioTypes.h"
#include "Managed/Game/Tests/GameFakeEngine.h"

namespace gametests
{
namespace
{
using namespace Brellix::Game;

float* Of(FloatArray* array) { return array->Elements(); }

SpectrumBands* NewAnalyser(float volume = 1.0f)
{
    InstallGameFakes();
    auto* bands = NewLive<SpectrumBands>();
    auto* source = NewLive<AudioSource>();
    Fake().sources[source].volume = volume;
    Fake().components[bands] = source;
    bands->InitAnalysis();
    EXPECT_EQ(bands->source, source);
    return bands;
}

TEST(GameSpectrum, BandsWeighEachSampleByItsIndexOverTheRunningCount)
{
    SpectrumBands* bands = NewAnalyser();
    std::vector<float>& spectrum = Fake().sources[bands->source].spectrum;
    spectrum.assign(512, 0.0f);
    spectrum[0] = 0.5f; // band 0: (0.5 x 1 + 0.25 x 2) / 2 x 10 = 5
    spectrum[1] = 0.25f;
    spectrum[2] = 1.0f; // band 1: (1 x 3 + 0.5 x 6) / 6 x 10 = 10
    spectrum[5] = 0.5f;
    spectrum[6] = 0.7f;   // band 2, samples 6..13: 0.7 x 7 / 14 x 10 = 3.5
    spectrum[511] = 1.0f; // band 7, samples 254..511: 1 x 512 / 512 x 10 = 10
    bands->UpdateAnalysis();
    const float expected[8] = {5.0f, 10.0f, 3.5f, 0.0f, 0.0f, 0.0f, 0.0f, 10.0f};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ(Of(bands->freqBand)[i], expected[i]) << i;
        // The first loud frame is each band's highest: raw over highest is 1, silent bands 0.
        EXPECT_EQ(Of(bands->audioBand)[i], expected[i] > 0.0f ? 1.0f : 0.0f) << i;
        EXPECT_FALSE(std::isnan(Of(bands->audioBandBuffer)[i])) << i;
    }
    EXPECT_EQ(bands->amplitudeHighest, 4.0f);
    EXPECT_EQ(bands->amplitude, 1.0f);
}

TEST(GameSpectrum, ABufferFallsFasterEachFrameUntilTheBandRisesAgain)
{
    SpectrumBands* bands = NewAnalyser();
    Of(bands->freqBand)[3] = 1.0f;
    bands->UpdateBandBuffer();
    EXPECT_EQ(Of(bands->bandBuffer)[3], 1.0f);
    Of(bands->freqBand)[3] = 0.0f;
    float previous = 1.0f;
    for (float fall : {0.005f, 0.006f, 0.0072f})
    {
        bands->UpdateBandBuffer();
        EXPECT_NEAR(previous - Of(bands->bandBuffer)[3], fall, 1e-6f);
        previous = Of(bands->bandBuffer)[3];
    }
    Of(bands->freqBand)[3] = 2.0f;
    bands->UpdateBandBuffer();
    EXPECT_EQ(Of(bands->bandBuffer)[3], 2.0f);
    EXPECT_EQ(Of(bands->bufferDecrease)[3], 0.005f);
}

TEST(GameSpectrum, NothingHeardYetReadsZeroNotNaN)
{
    SpectrumBands* bands = NewAnalyser();
    bands->NormaliseBands();
    bands->UpdateAmplitude();
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(Of(bands->audioBand)[i], 0.0f);
        EXPECT_EQ(Of(bands->audioBandBuffer)[i], 0.0f);
    }
    EXPECT_EQ(bands->amplitude, 0.0f);
    EXPECT_EQ(bands->amplitudeBuffer, 0.0f);
}

TEST(GameSpectrum, ASilentSourceZeroesTheBandsAndKeepsTheAmplitude)
{
    SpectrumBands* bands = NewAnalyser();
    Fake().sources[bands->source].spectrum.assign(512, 0.3f);
    bands->UpdateAnalysis();
    const float amplitude = bands->amplitude;
    ASSERT_GT(Of(bands->freqBand)[0], 0.0f);
    Fake().sources[bands->source].volume = 0.0f;
    bands->UpdateAnalysis();
    for (FloatArray* array : {bands->audioBand, bands->audioBandBuffer, bands->freqBand, bands->bandBuffer})
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Of(array)[i], 0.0f);
    EXPECT_EQ(bands->amplitude, amplitude);
}

TEST(GameSpectrum, AProfileSeedsTheHighestValuesAndAShortOneIsPaddedWithZeros)
{
    SpectrumBands* bands = NewAnalyser();
    bands->profile = FloatArray::New(3);
    for (int i = 0; i < 3; ++i)
        Of(bands->profile)[i] = float(i + 1);
    bands->amplitude = 0.5f;
    FloatArray* before = bands->freqBand;
    bands->ResetAnalysis();
    EXPECT_NE(bands->freqBand, before);
    EXPECT_EQ(bands->amplitude, 0.0f);
    const float expected[8] = {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Of(bands->freqBandHighest)[i], expected[i]) << i;
    Fake().components[bands] = bands->source;
    bands->InitAnalysis(); // the same bound at start-up
    EXPECT_EQ(Of(bands->freqBandHighest)[7], 0.0f);
}

TEST(GameSpectrum, AMixerTakesTheLoudestSoundingBandAndTheMeanAmplitude)
{
    SpectrumBands* loud = NewAnalyser();
    SpectrumBands* quiet = NewAnalyser();
    SpectrumBands* silent = NewAnalyser(0.0f);
    Of(loud->audioBand)[0] = 0.25f;
    Of(quiet->audioBand)[0] = 0.75f;
    Of(silent->audioBand)[0] = 1.0f;
    Of(loud->bandBuffer)[2] = -1.0f; // negative values never count
    loud->amplitude = 0.3f;
    quiet->amplitude = 0.6f;
    silent->amplitude = 0.9f;
    auto* mixer = NewLive<SpectrumMixer>();
    mixer->analysers = SpectrumBandsArray::New(3);
    mixer->analysers->Elements()[0] = loud;
    mixer->analysers->Elements()[1] = quiet;
    mixer->analysers->Elements()[2] = silent;
    mixer->UpdateAnalysis();
    EXPECT_EQ(Of(mixer->audioBand)[0], 0.75f);
    EXPECT_EQ(Of(mixer->bandBuffer)[2], 0.0f);
    EXPECT_FLOAT_EQ(mixer->amplitude, 0.6f);
}

// A reactor that writes down which hooks ran, frame by frame.
#define VX_MEMBERS_RecordingReactor(F, S, M, X)
class RecordingReactor : public MusicReactor
{
    VX_CLASS(RecordingReactor, MusicReactor, "", "RecordingReactor", "Brellix.Game.Tests.dll", TypeAttr::Public)

public:
    std::string* log = nullptr;
    void OnPulseStart() override { *log += "start "; }
    void WhileAbove() override { *log += "above "; }
    void OnPulseEnd() override { *log += "end "; }
    void WhileBelow() override { *log += "below "; }
};

struct ReactorRun
{
    SpectrumBands* bands = NewAnalyser();
    RecordingReactor* reactor = NewLive<RecordingReactor>();
    std::string log;
    ReactorRun(float threshold, float cooldown)
    {
        reactor->log = &log;
        reactor->spectrum = bands;
        reactor->threshold = threshold;
        reactor->cooldown = cooldown;
        reactor->band = 2;
        Fake().deltaTime = 0.25f;
    }
    // One frame per value; each frame's hooks end with "|".
    std::string Feed(std::initializer_list<float> values)
    {
        log.clear();
        for (float v : values)
        {
            Of(bands->audioBand)[2] = v;
            reactor->Update();
            log += "| ";
        }
        return log;
    }
};

TEST(GameMusicReactor, BothThresholdEdgesCountAndTheBandBetweenCallsNothing)
{
    ReactorRun run(0.5f, 0.0f);
    const float lower = 0.5f - 0.5f * 0.1f;
    EXPECT_EQ(run.Feed({0.5f, 0.5f, 0.49f, lower, 0.48f, 0.5f}), "start above | above | | end below | | start above | ");
}

TEST(GameMusicReactor, ACooldownHoldsBackTheNextStartButNotWhileAbove)
{
    ReactorRun run(0.5f, 1.0f);
    // 0.25 s a frame: the timer set at the first start reads 0 again four frames later.
    EXPECT_EQ(run.Feed({0.6f, 0.0f, 0.6f, 0.0f, 0.6f, 0.0f, 0.6f}), "start above | end below | above | below | start above | end below | above | ");
}

TEST(GameMusicReactor, TheAmplitudeOrTheBufferCanBeWatchedAndNoAnalyserSilencesIt)
{
    ReactorRun run(0.5f, 0.0f);
    run.reactor->useAmplitude = true;
    run.bands->amplitude = 0.7f;
    EXPECT_EQ(run.Feed({0.0f}), "start above | ");
    run.reactor->useAmplitude = false;
    run.reactor->useBuffer = true;
    Of(run.bands->audioBandBuffer)[2] = 0.1f;
    EXPECT_EQ(run.Feed({0.9f}), "end below | ");
    run.reactor->spectrum = nullptr;
    EXPECT_EQ(run.Feed({0.9f}), "| ");
}

TEST(GameMusicReactor, APulseEventInvokesItsEventOnEachStart)
{
    SpectrumBands* bands = NewAnalyser();
    auto* pulse = NewLive<PulseEvent>();
    pulse->spectrum = bands;
    pulse->threshold = 0.5f;
    pulse->onPulse = vexrt::New<VexalEvent<>>();
    pulse->onPulse->Ctor();
    static int pulses = 0;
    pulses = 0;
    pulse->onPulse->AddCallback(vexrt::Action<>::Create(nullptr, [](vexrt::Object*) { ++pulses; }));
    for (float v : {0.6f, 0.7f, 0.1f, 0.8f})
    {
        Of(bands->audioBand)[0] = v;
        pulse->Update();
    }
    EXPECT_EQ(pulses, 2);
}
} // namespace
} // namespace gametests
