#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Host/Audio/AudioKit.h"
#include "Tools/DataBuilder/Writers/SoundBankWriter.h"

using namespace host::audio;

namespace
{
void Put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, v & 0xffff);
    Put16(b, v >> 16);
}

std::vector<uint8_t> Wav(int channels, int rate, int bits, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
    Put32(b, 36 + (uint32_t)data.size());
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, (uint32_t)channels);
    Put32(b, (uint32_t)rate);
    Put32(b, (uint32_t)(rate * channels * bits / 8));
    Put16(b, (uint32_t)(channels * bits / 8));
    Put16(b, (uint32_t)bits);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put32(b, (uint32_t)data.size());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

std::vector<uint8_t> SineWav(uint32_t frames)
{
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < frames; ++i)
        Put16(data, (uint32_t)(int16_t)std::lround(16000 * std::sin(2 * M_PI * 440.0 * i / 44100)) & 0xffff);
    return Wav(1, 44100, 16, data);
}

struct Kit
{
    System* system = nullptr;
    Kit()
    {
        System_Create(&system);
        system->setOutput(OUTPUTTYPE_MANUAL);
        system->init(8, 0, nullptr);
    }
    ~Kit() { system->release(); }
};
} // namespace

TEST(SoundBankWriter, PcmSoundsAreLaidOutAsTheBankTableSays)
{
    // Two 16-bit stereo frames, then three unsigned 8-bit mono frames looping over 1-2.
    const std::vector<uint8_t> stereo = Wav(2, 48000, 16, {0x00, 0x40, 0x00, 0xC0, 0x01, 0x00, 0xFF, 0xFF});
    const std::vector<uint8_t> mono = Wav(1, 8000, 8, {0x80, 0xC0, 0x00});
    std::string problem;
    const std::vector<uint8_t> bank = BuildSoundBank({{stereo}, {mono, BankEncoding::kPcm, 0.5f, 1, 2}}, problem);
    ASSERT_EQ(problem, "");
    const std::vector<uint8_t> expected = {
        'V', 'X', 'S', 'B', 1, 0, 0, 0, 2, 0, 0, 0, 11, 0, 0, 0,
        // 16-bit, 2 channels, 48000 Hz, 2 frames, loop 0-1, data 0 + 8
        2, 2, 0, 0, 0x80, 0xBB, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0,
        // 8-bit, 1 channel, 8000 Hz, 3 frames, loop 1-2, data 8 + 3
        1, 1, 0, 0, 0x40, 0x1F, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 8, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,
        0x00, 0x40, 0x00, 0xC0, 0x01, 0x00, 0xFF, 0xFF,
        0x00, 0x40, 0x80, // signed now
    };
    EXPECT_EQ(bank, expected);
}

TEST(SoundBankWriter, VorbisSoundsAreTheSameBytesEveryTimeAndDecodeBack)
{
    const std::vector<uint8_t> wav = SineWav(4410);
    std::string problem;
    const std::vector<BankSoundSource> sources = {{wav, BankEncoding::kVorbis, 0.4f}};
    const std::vector<uint8_t> first = BuildSoundBank(sources, problem);
    ASSERT_EQ(problem, "");
    EXPECT_EQ(BuildSoundBank(sources, problem), first);
    EXPECT_EQ(first[16], 6); // Vorbis

    Kit kit;
    CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.length = (unsigned)first.size();
    info.suggestedsoundtype = SOUND_TYPE_BANK;
    Sound *parent = nullptr, *sound = nullptr;
    ASSERT_EQ(kit.system->createSound(reinterpret_cast<const char*>(first.data()), MODE_OPENMEMORY | MODE_CREATESAMPLE, &info, &parent), OK);
    ASSERT_EQ(parent->getSubSound(0, &sound), OK);
    unsigned frames = 0;
    sound->getLength(&frames, TIMEUNIT_PCM);
    EXPECT_EQ(frames, 4410u);
}

TEST(SoundBankWriter, BadSourcesAreNamed)
{
    std::string problem;
    EXPECT_TRUE(BuildSoundBank({{{'R', 'I', 'F', 'F'}}}, problem).empty());
    EXPECT_EQ(problem.rfind("sound 0: the WAV does not read", 0), 0u) << problem;
    EXPECT_TRUE(BuildSoundBank({{SineWav(10)}, {SineWav(10), BankEncoding::kPcm, 0.5f, 3, 10}}, problem).empty());
    EXPECT_EQ(problem, "sound 1: the loop does not fit the sound's 10 frames");
}
