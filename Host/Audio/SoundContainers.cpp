#include "Host/Audio/SoundContainers.h"
#include <cstring>

namespace host::audio
{
namespace
{
uint16_t U16(const unsigned char* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t U32(const unsigned char* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

bool PcmSizeFits(const SubSoundInfo& s)
{
    const uint64_t bytes = (uint64_t)s.frames * (uint64_t)s.channels * (uint64_t)CodecWidth(s.codec);
    return bytes == s.dataSize;
}
} // namespace

int CodecWidth(Codec codec)
{
    switch (codec)
    {
        case Codec::kPcm8: return 1;
        case Codec::kPcm16: return 2;
        case Codec::kPcm24: return 3;
        case Codec::kPcm32:
        case Codec::kFloat: return 4;
        default: return 0;
    }
}

SOUND_FORMAT CodecFormat(Codec codec)
{
    switch (codec)
    {
        case Codec::kPcm8: return SOUND_FORMAT_PCM8;
        case Codec::kPcm16: return SOUND_FORMAT_PCM16;
        case Codec::kPcm24: return SOUND_FORMAT_PCM24;
        case Codec::kPcm32: return SOUND_FORMAT_PCM32;
        default: return SOUND_FORMAT_PCMFLOAT; // float and decoded Vorbis
    }
}

SOUND_TYPE DetectContainer(const unsigned char* head, uint32_t size)
{
    if (size >= 4 && std::memcmp(head, "VXSB", 4) == 0)
        return SOUND_TYPE_BANK;
    if (size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
        return SOUND_TYPE_WAV;
    if (size >= 4 && std::memcmp(head, "OggS", 4) == 0)
        return SOUND_TYPE_OGGVORBIS;
    return SOUND_TYPE_UNKNOWN;
}

RESULT ParseBank(ByteRange range, SubSoundList* out)
{
    out->clear();
    unsigned char header[kBankHeaderSize];
    if (range.size < 4)
        return ERR_FORMAT;
    RESULT r = range.ReadExact(header, 4);
    if (r != OK)
        return r;
    if (std::memcmp(header, "VXSB", 4) != 0)
        return ERR_FORMAT;
    if ((r = range.ReadExact(header + 4, kBankHeaderSize - 4)) != OK)
        return r;
    if (U32(header + 4) != kBankVersion)
        return ERR_FORMAT;
    const uint32_t count = U32(header + 8);
    const uint32_t dataSize = U32(header + 12);
    if (count > kBankMaxSubSounds)
        return ERR_FILE_BAD;
    const uint64_t dataStart = kBankHeaderSize + (uint64_t)count * kBankEntrySize;
    if (dataStart + dataSize > range.size)
        return ERR_FILE_BAD;
    out->reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        unsigned char e[kBankEntrySize];
        if ((r = range.ReadExact(e, kBankEntrySize)) != OK)
            return r;
        SubSoundInfo s;
        s.codec = (Codec)e[0];
        s.channels = e[1];
        s.rate = U32(e + 4);
        s.frames = U32(e + 8);
        s.loopStart = U32(e + 12);
        s.loopEnd = U32(e + 16);
        const uint32_t offset = U32(e + 20);
        s.dataSize = U32(e + 24);
        if (e[0] < (uint8_t)Codec::kPcm8 || e[0] > (uint8_t)Codec::kVorbis || s.channels < 1 || s.channels > 8 || s.rate == 0 || s.rate > 384000)
            return ERR_FORMAT;
        if ((uint64_t)offset + s.dataSize > dataSize)
            return ERR_FILE_BAD;
        if (s.codec != Codec::kVorbis && !PcmSizeFits(s))
            return ERR_FILE_BAD;
        if (s.frames > 0 && (s.loopEnd >= s.frames || s.loopStart > s.loopEnd))
            return ERR_FILE_BAD;
        s.dataOffset = (uint32_t)dataStart + offset;
        out->push_back(s);
    }
    return OK;
}

RESULT ParseWav(ByteRange range, SubSoundInfo* out)
{
    unsigned char riff[12];
    if (range.size < 12)
        return ERR_FORMAT;
    RESULT r = range.ReadExact(riff, 12);
    if (r != OK)
        return r;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return ERR_FORMAT;
    SubSoundInfo s;
    bool haveFormat = false;
    int bits = 0;
    uint32_t blockAlign = 0;
    for (;;)
    {
        unsigned char chunk[8];
        if (range.size - range.position < 8)
            return ERR_FILE_BAD; // no data chunk
        if ((r = range.ReadExact(chunk, 8)) != OK)
            return r;
        const uint32_t size = U32(chunk + 4);
        const uint32_t body = range.position;
        const uint32_t left = range.size - body;
        if (size > left)
            return ERR_FILE_BAD;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            unsigned char f[40] = {};
            if (size < 16)
                return ERR_FILE_BAD;
            if ((r = range.ReadExact(f, size < 40 ? size : 40)) != OK)
                return r;
            uint16_t tag = U16(f);
            s.channels = U16(f + 2);
            s.rate = U32(f + 4);
            blockAlign = U16(f + 12);
            bits = U16(f + 14);
            if (tag == 0xFFFE)
            {
                if (size < 40)
                    return ERR_FILE_BAD;
                tag = U16(f + 24); // the sub-format GUID starts with the plain tag
            }
            if (tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32))
                s.codec = bits == 8 ? Codec::kPcm8 : bits == 16 ? Codec::kPcm16
                                                 : bits == 24   ? Codec::kPcm24
                                                                : Codec::kPcm32;
            else if (tag == 3 && bits == 32)
                s.codec = Codec::kFloat;
            else
                return ERR_FORMAT;
            s.unsignedPcm8 = bits == 8;
            if (s.channels < 1 || s.channels > 8 || s.rate == 0 || s.rate > 384000 || blockAlign != (uint32_t)s.channels * (uint32_t)(bits / 8))
                return ERR_FORMAT;
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (!haveFormat)
                return ERR_FORMAT;
            s.dataOffset = range.position;
            s.frames = size / blockAlign;
            s.dataSize = s.frames * blockAlign; // a trailing part frame is not played
            s.loopStart = 0;
            s.loopEnd = s.frames ? s.frames - 1 : 0;
            *out = s;
            return OK;
        }
        // Chunks are padded to an even size.
        const uint32_t skip = size + (size & 1);
        if ((r = range.Seek(body + (skip < left ? skip : left))) != OK)
            return r;
    }
}
} // namespace host::audio
