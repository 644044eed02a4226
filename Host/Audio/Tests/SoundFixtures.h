#pragma once
// Containers laid out byte by byte in the tests, and sounds opened from them.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#include "Host/Audio/Tests/KitTestSupport.h"

namespace host::audio::testing
{
using Bytes = std::vector<unsigned char>;

inline void PutU16(Bytes& b, uint32_t v)
{
    b.push_back((unsigned char)v);
    b.push_back((unsigned char)(v >> 8));
}
inline void PutU32(Bytes& b, uint32_t v)
{
    PutU16(b, v & 0xffff);
    PutU16(b, v >> 16);
}
inline void PutTag(Bytes& b, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(tag[i]));
}

// A WAV file: the RIFF header, a 16-byte (or 40-byte extensible) fmt chunk, the data chunk.
inline Bytes Wav(uint16_t tag, int channels, int rate, int bits, const Bytes& data, bool extensible = false)
{
    Bytes b;
    const uint32_t fmtSize = extensible ? 40 : 16;
    PutTag(b, "RIFF");
    PutU32(b, 4 + 8 + fmtSize + 8 + (uint32_t)data.size());
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    PutU32(b, fmtSize);
    PutU16(b, extensible ? 0xFFFE : tag);
    PutU16(b, (uint32_t)channels);
    PutU32(b, (uint32_t)rate);
    PutU32(b, (uint32_t)(rate * channels * bits / 8));
    PutU16(b, (uint32_t)(channels * bits / 8));
    PutU16(b, (uint32_t)bits);
    if (extensible)
    {
        PutU16(b, 22);             // extension size
        PutU16(b, (uint32_t)bits); // valid bits
        PutU32(b, 0);              // channel mask
        PutU16(b, tag);            // sub-format GUID: the tag, then the fixed tail
        const unsigned char tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        b.insert(b.end(), tail, tail + 14);
    }
    PutTag(b, "data");
    PutU32(b, (uint32_t)data.size());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

inline CREATESOUNDEXINFO MemoryInfo(const Bytes& bytes, int hint = SOUND_TYPE_UNKNOWN)
{
    CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.length = (unsigned)bytes.size();
    info.suggestedsoundtype = hint;
    return info;
}

inline RESULT OpenMemory(System* system, const Bytes& bytes, MODE mode, Sound** sound, int hint = SOUND_TYPE_UNKNOWN)
{
    CREATESOUNDEXINFO info = MemoryInfo(bytes, hint);
    return system->createSound(reinterpret_cast<const char*>(bytes.data()), mode | MODE_OPENMEMORY, &info, sound);
}

// Left output channel of a stereo source played flat, frame by frame.
inline std::vector<float> Channel0(const std::vector<float>& stereo)
{
    std::vector<float> left(stereo.size() / 2);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = stereo[2 * i];
    return left;
}
} // namespace host::audio::testing
