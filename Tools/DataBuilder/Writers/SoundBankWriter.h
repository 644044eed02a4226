#pragma once
// Builds the audio kit's sound bank (the layout drawn in Host/Audio/SoundContainers.h) from WAV
// files: each sub-sound keeps the WAV's PCM as it is, or is encoded as Ogg Vorbis at one fixed
// stream serial number, so the same sources always give the same bytes.
#include <cstdint>
#include <string>
#include <vector>

enum class BankEncoding
{
    kPcm,
    kVorbis,
};

struct BankSoundSource
{
    std::vector<uint8_t> wav;
    BankEncoding encoding = BankEncoding::kPcm;
    float vorbisQuality = 0.5f;
    // Loop points in frames, end inclusive; the whole sound when loopEnd is 0.
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
};

constexpr int kBankVorbisSerial = 0x5642; // every Vorbis stream of every bank

// Empty with `problem` set when a WAV does not read, a loop does not fit its sound or the
// bank would not fit the format's 32-bit sizes.
std::vector<uint8_t> BuildSoundBank(const std::vector<BankSoundSource>& sounds, std::string& problem);
