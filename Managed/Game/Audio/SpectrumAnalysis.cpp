#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/Time.h"
#include "Managed/Game/Audio/AudioTypes.h"

namespace Brellix::Game
{
namespace
{
// The array's values, checked once to hold `used` of them: a level file may store a shorter array.
float* Values(FloatArray* array, int32_t used = SpectrumBands::kBandCount)
{
    ElementOf(array, used - 1);
    return NotNull(array)->Elements();
}

// x / highest, 0 while nothing was heard yet (0 / 0 would give NaN).
float OverHighest(float x, float highest) { return highest == 0.0f ? 0.0f : x / highest; }

void Zero(FloatArray* array)
{
    for (uint32_t i = 0; i < NotNull(array)->Length(); ++i)
        array->Elements()[i] = 0.0f;
}

bool Sounding(SpectrumBands* analyser) { return Alive(Alive(analyser)->source)->get_volume() > 0.0f; }
} // namespace

void SpectrumBands::InitAnalysis()
{
    source = GetComponent<AudioSource>();
    if (profile && profile->Length() > 0)
        CopyProfile();
}

void SpectrumBands::CopyProfile()
{
    const uint32_t stored = profile ? profile->Length() : 0;
    float* highest = Values(freqBandHighest);
    for (uint32_t i = 0; i < uint32_t(kBandCount); ++i)
        highest[i] = i < stored ? profile->Elements()[i] : 0.0f;
}

void SpectrumBands::UpdateAnalysis()
{
    if (Alive(source)->get_volume() <= 0.0f)
    {
        Zero(audioBand);
        Zero(audioBandBuffer);
        Zero(freqBand);
        Zero(bandBuffer);
        return;
    }
    ReadSpectrum();
    MakeBands();
    UpdateBandBuffer();
    NormaliseBands();
    UpdateAmplitude();
}

void SpectrumBands::Ctor()
{
    MonoBehaviour::Ctor();
    AllocateAnalysis();
    profile = FloatArray::New(kBandCount);
}

void SpectrumBands::AllocateAnalysis()
{
    samples = FloatArray::New(kSampleCount);
    freqBand = FloatArray::New(kBandCount);
    bandBuffer = FloatArray::New(kBandCount);
    bufferDecrease = FloatArray::New(kBandCount);
    freqBandHighest = FloatArray::New(kBandCount);
    audioBand = FloatArray::New(kBandCount);
    audioBandBuffer = FloatArray::New(kBandCount);
}

void SpectrumBands::ResetAnalysis()
{
    AllocateAnalysis();
    amplitude = 0.0f;
    amplitudeBuffer = 0.0f;
    amplitudeHighest = 0.0f;
    CopyProfile();
}

void SpectrumBands::ReadSpectrum() { Alive(source)->GetSpectrumData(samples, 0, VexalEngine::FFTWindow::Blackman); }

void SpectrumBands::MakeBands()
{
    const float* spectrum = Values(samples, kSampleCount);
    float* raw = Values(freqBand);
    int32_t k = 0;
    for (int32_t band = 0; band < kBandCount; ++band)
    {
        int32_t count = 2 << band;
        if (band == kBandCount - 1)
            count += 2;
        float sum = 0.0f;
        for (int32_t j = 0; j < count; ++j, ++k)
            sum += spectrum[k] * float(k + 1);
        raw[band] = sum / float(k) * 10.0f;
    }
}

void SpectrumBands::UpdateBandBuffer()
{
    float* buffers = Values(bandBuffer);
    float* falls = Values(bufferDecrease);
    const float* raws = Values(freqBand);
    for (int32_t band = 0; band < kBandCount; ++band)
    {
        float& buffer = buffers[band];
        float& fall = falls[band];
        const float raw = raws[band];
        if (raw > buffer)
        {
            buffer = raw;
            fall = 0.005f;
        }
        if (raw < buffer)
        {
            buffer -= fall;
            fall *= 1.2f;
        }
    }
}

void SpectrumBands::NormaliseBands()
{
    float* highests = Values(freqBandHighest);
    const float* raws = Values(freqBand);
    const float* buffers = Values(bandBuffer);
    float* normalised = Values(audioBand);
    float* normalisedBuffers = Values(audioBandBuffer);
    for (int32_t band = 0; band < kBandCount; ++band)
    {
        float& highest = highests[band];
        const float raw = raws[band];
        if (raw > highest)
            highest = raw;
        normalised[band] = OverHighest(raw, highest);
        normalisedBuffers[band] = OverHighest(buffers[band], highest);
    }
}

void SpectrumBands::UpdateAmplitude()
{
    const float* normalised = Values(audioBand);
    const float* normalisedBuffers = Values(audioBandBuffer);
    float s = 0.0f, t = 0.0f;
    for (int32_t band = 0; band < kBandCount; ++band)
    {
        s += normalised[band];
        t += normalisedBuffers[band];
    }
    if (s > amplitudeHighest)
        amplitudeHighest = s;
    amplitude = OverHighest(s, amplitudeHighest);
    amplitudeBuffer = OverHighest(t, amplitudeHighest);
}

void SpectrumMixer::UpdateAnalysis()
{
    SpectrumBandsArray* merged = NotNull(analysers);
    const uint32_t count = merged->Length();
    vexrt::Ref<FloatArray> SpectrumBands::*const arrays[] = {&SpectrumBands::audioBand, &SpectrumBands::audioBandBuffer, &SpectrumBands::freqBand,
                                                             &SpectrumBands::bandBuffer};
    for (int32_t band = 0; band < kBandCount; ++band)
    {
        for (vexrt::Ref<FloatArray> SpectrumBands::*array : arrays)
        {
            float loudest = 0.0f;
            for (uint32_t a = 0; a < count; ++a)
            {
                auto analyser = ElementOf(merged, int32_t(a));
                if (Sounding(analyser))
                    loudest = VexalEngine::Mathf::Max(loudest, Values((*analyser).*array)[band]);
            }
            Values(this->*array)[band] = loudest;
        }
    }
    float sum = 0.0f;
    for (uint32_t a = 0; a < count; ++a)
        sum += Alive(merged->Elements()[a])->amplitude;
    amplitude = sum / float(count);
}

void MusicReactor::OnUpdate()
{
    // The frame time straight from its internal call: every reactor reads it every frame.
    cooldownTimer = VexalEngine::Mathf::Clamp(cooldownTimer - VexalEngine::icalls::Time_get_deltaTime(), 0.0f, cooldown);
    if (!VexalEngine::Object::op_Implicit(spectrum))
        return;
    const float value = ReadValue();
    if (value >= threshold)
    {
        if (!pulseActive && cooldownTimer <= 0.0f)
        {
            pulseActive = true;
            OnPulseStart();
            cooldownTimer = cooldown;
        }
        WhileAbove();
    }
    else if (value <= threshold - threshold * hysteresis)
    {
        if (pulseActive)
        {
            pulseActive = false;
            OnPulseEnd();
        }
        WhileBelow();
    }
}

float MusicReactor::ReadValue() const
{
    if (useAmplitude)
        return spectrum->amplitude;
    return ElementOf(useBuffer ? spectrum->audioBandBuffer : spectrum->audioBand, band);
}
} // namespace Brellix::Game
