#include "Tools/DataBuilder/Writers/SoundBankWriter.h"
#include "Host/Audio/Decoders.h"
#include "Host/Audio/Result.h"
#include "Host/Audio/SoundContainers.h"
#include "Host/Audio/VorbisEncoder.h"

using namespace host::audio;

namespace
{
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + (size_t)i] = (uint8_t)(v >> (8 * i));
}

// The sub-sound's entry and its data bytes.
bool EncodeSound(const BankSoundSource& source, SubSoundInfo& entry, std::vector<uint8_t>& data, std::string& problem)
{
    ByteFile file;
    file.OpenMemory(source.wav.data(), (uint32_t)source.wav.size());
    const ByteRange range{&file, 0, file.Size(), 0};
    RESULT r = ParseWav(range, &entry);
    if (r != OK)
    {
        problem = std::string("the WAV does not read: ") + ErrorString(r);
        return false;
    }
    if (source.loopEnd != 0 && (source.loopEnd >= entry.frames || source.loopStart > source.loopEnd))
    {
        problem = "the loop does not fit the sound's " + std::to_string(entry.frames) + " frames";
        return false;
    }
    if (source.loopEnd != 0)
    {
        entry.loopStart = source.loopStart;
        entry.loopEnd = source.loopEnd;
    }
    if (source.encoding == BankEncoding::kPcm)
    {
        data.assign(source.wav.begin() + entry.dataOffset, source.wav.begin() + entry.dataOffset + entry.dataSize);
        // The bank's 8-bit samples are signed, a WAV's unsigned.
        if (entry.codec == Codec::kPcm8)
            for (uint8_t& b : data)
                b ^= 0x80;
        return true;
    }
    Decoder* decoder = nullptr;
    if ((r = CreateDecoder(entry, range, &decoder)) != OK)
    {
        problem = std::string("the WAV does not decode: ") + ErrorString(r);
        return false;
    }
    std::vector<float> frames((size_t)entry.frames * (size_t)entry.channels);
    uint32_t got = 0;
    r = decoder->Read(frames.data(), entry.frames, &got);
    DestroyDecoder(decoder);
    if (r != OK || got != entry.frames)
    {
        problem = "the WAV's samples are short";
        return false;
    }
    if (!EncodeVorbis(frames.data(), entry.frames, entry.channels, (int)entry.rate, source.vorbisQuality, kBankVorbisSerial, &data))
    {
        problem = "the Vorbis encoder refuses " + std::to_string(entry.channels) + " channels at " + std::to_string(entry.rate) + " Hz";
        return false;
    }
    entry.codec = Codec::kVorbis;
    return true;
}
} // namespace

std::vector<uint8_t> BuildSoundBank(const std::vector<BankSoundSource>& sounds, std::string& problem)
{
    problem.clear();
    if (sounds.size() > kBankMaxSubSounds)
    {
        problem = "more than " + std::to_string(kBankMaxSubSounds) + " sounds";
        return {};
    }
    const size_t dataStart = kBankHeaderSize + sounds.size() * kBankEntrySize;
    std::vector<uint8_t> bank(dataStart, 0);
    for (size_t i = 0; i < sounds.size(); ++i)
    {
        SubSoundInfo entry;
        std::vector<uint8_t> data;
        if (!EncodeSound(sounds[i], entry, data, problem))
        {
            problem = "sound " + std::to_string(i) + ": " + problem;
            return {};
        }
        const size_t offset = bank.size() - dataStart;
        if (offset + data.size() > 0xffffffffu - dataStart)
        {
            problem = "the bank would pass 4 GB";
            return {};
        }
        const size_t at = kBankHeaderSize + i * kBankEntrySize;
        bank[at] = (uint8_t)entry.codec;
        bank[at + 1] = (uint8_t)entry.channels;
        Put32(bank, at + 4, entry.rate);
        Put32(bank, at + 8, entry.frames);
        Put32(bank, at + 12, entry.loopStart);
        Put32(bank, at + 16, entry.loopEnd);
        Put32(bank, at + 20, (uint32_t)offset);
        Put32(bank, at + 24, (uint32_t)data.size());
        bank.insert(bank.end(), data.begin(), data.end());
    }
    const uint8_t magic[4] = {'V', 'X', 'S', 'B'};
    std::copy(magic, magic + 4, bank.begin());
    Put32(bank, 4, kBankVersion);
    Put32(bank, 8, (uint32_t)sounds.size());
    Put32(bank, 12, (uint32_t)(bank.size() - dataStart));
    return bank;
}
