// 64 looping 44.1 kHz stereo voices at pitches 0.5 to 2, mixed for 60 s into 48 kHz stereo:
// the kit's mixer on its manual output, against OpenAL Soft's loopback device (linear
// resampler, direct channels, no limiter) and a plain resample-gain-sum loop. Every row
// reports the RMS of what it mixed: the three must agree for the times to compare.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#include "Host/Audio/AudioKit.h"

namespace
{
constexpr int kVoices = 64;
constexpr int kSourceRate = 44100;
constexpr int kSourceFrames = 44100; // one second, looped
constexpr int kOutputRate = 48000;
constexpr int kBlock = 1024;
constexpr int kBlocks = 60 * kOutputRate / kBlock; // 2812 blocks: 59.99 s
constexpr float kGain = 1.0f / 16.0f;

float Pitch(int voice)
{
    return 0.5f + 1.5f * voice / (kVoices - 1);
}

// Each voice's stereo frames: deterministic noise, its own seed.
const std::vector<std::vector<float>>& Sources()
{
    static const std::vector<std::vector<float>> sources = [] {
        std::vector<std::vector<float>> all(kVoices);
        for (int v = 0; v < kVoices; ++v)
        {
            uint32_t seed = 12345u + 7919u * v;
            all[v].resize(kSourceFrames * 2);
            for (float& s : all[v])
            {
                seed = seed * 1664525u + 1013904223u;
                s = ((seed >> 8) / 16777216.0f - 0.5f);
            }
        }
        return all;
    }();
    return sources;
}

struct Rms
{
    double sum = 0;
    size_t count = 0;
    void Add(const float* samples, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            sum += (double)samples[i] * samples[i];
        count += n;
    }
    double Value() const { return std::sqrt(sum / (double)count); }
};

double MixWithKit()
{
    using namespace host::audio;
    System* system = nullptr;
    System_Create(&system);
    system->setOutput(OUTPUTTYPE_MANUAL);
    system->setSoftwareChannels(kVoices);
    system->init(128, 0, nullptr);
    for (int v = 0; v < kVoices; ++v)
    {
        const std::vector<float>& frames = Sources()[v];
        CREATESOUNDEXINFO info{};
        info.cbsize = sizeof info;
        info.length = (unsigned)(frames.size() * sizeof(float));
        info.numchannels = 2;
        info.defaultfrequency = kSourceRate;
        info.format = SOUND_FORMAT_PCMFLOAT;
        Sound* sound = nullptr;
        system->createSound(reinterpret_cast<const char*>(frames.data()), MODE_OPENMEMORY | MODE_OPENRAW | MODE_LOOP_NORMAL, &info, &sound);
        Channel* channel = nullptr;
        system->playSound(CHANNEL_FREE, sound, true, &channel);
        channel->setFrequency(kSourceRate * Pitch(v));
        channel->setVolume(kGain);
        channel->setPaused(false);
    }
    constexpr int kChunk = 64;
    std::vector<float> out((size_t)kChunk * kBlock * 2);
    Rms rms;
    for (int done = 0; done < kBlocks; done += kChunk)
    {
        const int n = std::min(kChunk, kBlocks - done);
        system->renderBlocks(n, out.data());
        rms.Add(out.data(), (size_t)n * kBlock * 2);
    }
    system->release();
    return rms.Value();
}

double MixWithLoop()
{
    struct Voice
    {
        const float* data;
        uint64_t position;
        uint64_t step;
    };
    std::vector<Voice> voices;
    for (int v = 0; v < kVoices; ++v)
        voices.push_back({Sources()[v].data(), 0, (uint64_t)std::llround((double)kSourceRate * Pitch(v) / kOutputRate * 4294967296.0)});
    const uint64_t wrap = (uint64_t)kSourceFrames << 32;
    std::vector<float> block(kBlock * 2);
    Rms rms;
    for (int b = 0; b < kBlocks; ++b)
    {
        std::fill(block.begin(), block.end(), 0.0f);
        for (Voice& voice : voices)
            for (int f = 0; f < kBlock; ++f)
            {
                const uint32_t i = (uint32_t)(voice.position >> 32);
                const uint32_t j = i + 1 == kSourceFrames ? 0 : i + 1;
                const float frac = (float)(uint32_t)voice.position * (float)(1.0 / 4294967296.0);
                const float* a = voice.data + 2 * i;
                const float* c = voice.data + 2 * j;
                block[2 * f] += (a[0] + (c[0] - a[0]) * frac) * kGain;
                block[2 * f + 1] += (a[1] + (c[1] - a[1]) * frac) * kGain;
                voice.position += voice.step;
                if (voice.position >= wrap)
                    voice.position -= wrap;
            }
        rms.Add(block.data(), block.size());
    }
    return rms.Value();
}

double MixWithOpenAl(benchmark::State& state)
{
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopback || !render)
    {
        state.SkipWithError("OpenAL Soft's loopback device is not available");
        return 0;
    }
    ALCdevice* device = openLoopback(nullptr);
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, kOutputRate,
                                 ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
    ALCcontext* context = device ? alcCreateContext(device, attributes) : nullptr;
    if (!context)
    {
        state.SkipWithError("OpenAL Soft's loopback context could not be made");
        if (device)
            alcCloseDevice(device);
        return 0;
    }
    alcMakeContextCurrent(context);
    ALint linear = 0;
    if (auto names = reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT")))
    {
        const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
        for (ALint r = 0; r < count; ++r)
            if (std::strcmp(names(AL_RESAMPLER_NAME_SOFT, r), "Linear") == 0)
                linear = r;
    }
    ALuint buffers[kVoices], sources[kVoices];
    alGenBuffers(kVoices, buffers);
    alGenSources(kVoices, sources);
    for (int v = 0; v < kVoices; ++v)
    {
        const std::vector<float>& frames = Sources()[v];
        alBufferData(buffers[v], AL_FORMAT_STEREO_FLOAT32, frames.data(), (ALsizei)(frames.size() * sizeof(float)), kSourceRate);
        alSourcei(sources[v], AL_BUFFER, (ALint)buffers[v]);
        alSourcei(sources[v], AL_LOOPING, AL_TRUE);
        alSourcei(sources[v], AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
        alSourcei(sources[v], AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcei(sources[v], AL_SOURCE_RESAMPLER_SOFT, linear);
        alSourcef(sources[v], AL_PITCH, Pitch(v));
        alSourcef(sources[v], AL_GAIN, kGain);
    }
    alSourcePlayv(kVoices, sources);
    std::vector<float> block(kBlock * 2);
    Rms rms;
    for (int b = 0; b < kBlocks; ++b)
    {
        render(device, block.data(), kBlock);
        rms.Add(block.data(), block.size());
    }
    alDeleteSources(kVoices, sources);
    alDeleteBuffers(kVoices, buffers);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    return rms.Value();
}

// Argument 0 pairs the kit with OpenAL Soft, argument 1 with the plain loop.
void BM_Mix64Voices60s_Vx(benchmark::State& state)
{
    Sources();
    double rms = 0;
    for (auto _ : state)
        rms = MixWithKit();
    state.counters["rms"] = rms;
}

void BM_Mix64Voices60s_Base(benchmark::State& state)
{
    Sources();
    double rms = 0;
    for (auto _ : state)
        rms = state.range(0) == 0 ? MixWithOpenAl(state) : MixWithLoop();
    state.counters["rms"] = rms;
}
} // namespace

BENCHMARK(BM_Mix64Voices60s_Vx)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Mix64Voices60s_Base)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
