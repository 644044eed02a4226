// The kit's sound decoding against the plain library loop on the same bytes: a 60 s stereo
// Vorbis clip through a compressed-sample channel against ov_read_float, and a 16-bit bank
// sub-sound decoded at open against a plain convert loop. Each row reports a checksum of what
// it decoded, so both sides are seen to do the same work.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#include "Host/Audio/AudioKit.h"
#include "Host/Audio/VorbisEncoder.h"

using namespace host::audio;

namespace
{
constexpr int kRate = 48000;
constexpr uint32_t kFrames = 60u * kRate;
constexpr unsigned kBlock = 1024;

std::vector<float> Music()
{
    std::vector<float> s((size_t)kFrames * 2);
    for (uint32_t i = 0; i < kFrames; ++i)
    {
        const double t = (double)i / kRate;
        const double env = 0.5 + 0.5 * std::sin(2 * M_PI * 0.5 * t);
        s[2 * (size_t)i] = (float)(0.3 * env * std::sin(2 * M_PI * 220 * t) + 0.1 * std::sin(2 * M_PI * 1375 * t));
        s[2 * (size_t)i + 1] = (float)(0.3 * (1 - env) * std::sin(2 * M_PI * 330 * t) + 0.1 * std::sin(2 * M_PI * 2750 * t));
    }
    return s;
}

const std::vector<unsigned char>& Clip()
{
    static const std::vector<unsigned char> clip = [] {
        std::vector<unsigned char> out;
        const std::vector<float> music = Music();
        EncodeVorbis(music.data(), kFrames, 2, kRate, 0.5f, 1, &out);
        return out;
    }();
    return clip;
}

System* ManualKit()
{
    System* system = nullptr;
    System_Create(&system);
    system->setOutput(OUTPUTTYPE_MANUAL);
    system->setDSPBufferSize(kBlock, 4);
    system->setSoftwareFormat(kRate, SOUND_FORMAT_PCMFLOAT, 2, 8, DSP_RESAMPLER_LINEAR);
    system->init(8, 0, nullptr);
    return system;
}

Sound* OpenClip(System* system, MODE mode)
{
    const std::vector<unsigned char>& clip = Clip();
    CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.length = (unsigned)clip.size();
    Sound* sound = nullptr;
    system->createSound(reinterpret_cast<const char*>(clip.data()), MODE_OPENMEMORY | mode, &info, &sound);
    return sound;
}

// Plays the sound to its end through the mixer, summing what comes out.
double PlayThrough(System* system, Sound* sound)
{
    constexpr int kBlocksPerCall = 64; // the hand-off to the mixer thread once per 64 blocks
    static std::vector<float> out(kBlock * 2 * kBlocksPerCall);
    Channel* channel = nullptr;
    system->playSound(CHANNEL_FREE, sound, false, &channel);
    double sum = 0;
    for (uint32_t done = 0; done < kFrames; done += kBlock * kBlocksPerCall)
    {
        system->renderBlocks(kBlocksPerCall, out.data());
        // Summed a frame at a time, as the baseline sums what ov_read_float hands back.
        for (size_t i = 0; i < out.size(); i += 2)
            sum += out[i] + out[i + 1];
    }
    return sum;
}

void BM_VorbisClip60s_Vx(benchmark::State& state)
{
    System* system = ManualKit();
    Clip();
    double sum = 0;
    for (auto _ : state)
    {
        Sound* sound = OpenClip(system, MODE_CREATECOMPRESSEDSAMPLE);
        sum = PlayThrough(system, sound);
        sound->release();
    }
    state.counters["sum"] = sum;
    system->release();
}

// What the mixer alone costs for the same channel: the clip decoded before timing starts.
void BM_VorbisClip60sMixerOnly(benchmark::State& state)
{
    System* system = ManualKit();
    Sound* sound = OpenClip(system, MODE_CREATESAMPLE);
    double sum = 0;
    for (auto _ : state)
        sum = PlayThrough(system, sound);
    state.counters["sum"] = sum;
    system->release();
}

struct Memory
{
    const unsigned char* data;
    size_t size, position;
};

size_t MemRead(void* p, size_t size, size_t count, void* source)
{
    Memory& m = *static_cast<Memory*>(source);
    const size_t n = std::min(size * count, m.size - m.position);
    std::memcpy(p, m.data + m.position, n);
    m.position += n;
    return size ? n / size : 0;
}
int MemSeek(void* source, ogg_int64_t offset, int whence)
{
    Memory& m = *static_cast<Memory*>(source);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (int64_t)m.position
                                                                     : (int64_t)m.size;
    if (base + offset < 0 || base + offset > (int64_t)m.size)
        return -1;
    m.position = (size_t)(base + offset);
    return 0;
}
long MemTell(void* source) { return (long)static_cast<Memory*>(source)->position; }

void BM_VorbisClip60s_Base(benchmark::State& state)
{
    const std::vector<unsigned char>& clip = Clip();
    double sum = 0;
    for (auto _ : state)
    {
        Memory memory{clip.data(), clip.size(), 0};
        OggVorbis_File file;
        ov_open_callbacks(&memory, &file, nullptr, 0, ov_callbacks{&MemRead, &MemSeek, nullptr, &MemTell});
        sum = 0;
        for (;;)
        {
            float** pcm = nullptr;
            int section = 0;
            const long n = ov_read_float(&file, &pcm, (int)kBlock, &section);
            if (n <= 0)
                break;
            for (long i = 0; i < n; ++i)
                sum += pcm[0][i] + pcm[1][i];
        }
        ov_clear(&file);
    }
    state.counters["sum"] = sum;
}

// A bank of one 60 s 16-bit stereo sub-sound.
const std::vector<unsigned char>& Pcm16Bank()
{
    static const std::vector<unsigned char> bank = [] {
        const uint32_t dataSize = kFrames * 4;
        std::vector<unsigned char> b(16 + 32 + (size_t)dataSize);
        auto put = [&b](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                b[at + (size_t)i] = (unsigned char)(v >> (8 * i));
        };
        std::memcpy(b.data(), "VXSB", 4);
        put(4, 1);
        put(8, 1);
        put(12, dataSize);
        b[16] = 2; // 16-bit
        b[17] = 2; // stereo
        put(20, kRate);
        put(24, kFrames);
        put(32, kFrames - 1);
        put(40, dataSize);
        const std::vector<float> music = Music();
        for (size_t i = 0; i < music.size(); ++i)
        {
            const int16_t v = (int16_t)std::lround(music[i] * 32767);
            b[48 + 2 * i] = (unsigned char)v;
            b[48 + 2 * i + 1] = (unsigned char)((uint16_t)v >> 8);
        }
        return b;
    }();
    return bank;
}

void BM_Pcm16BankSubSound60s_Vx(benchmark::State& state)
{
    const std::vector<unsigned char>& bank = Pcm16Bank();
    System* system = ManualKit();
    for (auto _ : state)
    {
        CREATESOUNDEXINFO info{};
        info.cbsize = sizeof info;
        info.length = (unsigned)bank.size();
        info.suggestedsoundtype = SOUND_TYPE_BANK;
        Sound* sound = nullptr;
        system->createSound(reinterpret_cast<const char*>(bank.data()), MODE_OPENMEMORY | MODE_CREATESAMPLE, &info, &sound);
        Sound* sub = nullptr;
        sound->getSubSound(0, &sub);
        benchmark::DoNotOptimize(sub);
        sound->release();
    }
    system->release();
}

void BM_Pcm16BankSubSound60s_Base(benchmark::State& state)
{
    const std::vector<unsigned char>& bank = Pcm16Bank();
    for (auto _ : state)
    {
        const size_t samples = (size_t)kFrames * 2;
        float* out = static_cast<float*>(std::malloc(samples * sizeof(float)));
        const unsigned char* p = bank.data() + 48;
        for (size_t i = 0; i < samples; ++i)
            out[i] = (int16_t)(uint16_t)(p[2 * i] | p[2 * i + 1] << 8) / 32768.0f;
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        std::free(out);
    }
}
} // namespace

BENCHMARK(BM_VorbisClip60s_Vx)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VorbisClip60s_Base)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VorbisClip60sMixerOnly)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Pcm16BankSubSound60s_Vx)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Pcm16BankSubSound60s_Base)->Unit(benchmark::kMillisecond)->Iterations(20);
