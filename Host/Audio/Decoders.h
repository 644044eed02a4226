#pragma once
// Decoders turn a sub-sound's bytes into interleaved float frames, read in order or from a
// frame they seek to: PCM of every width, and Ogg Vorbis through libvorbisfile.
#include <cstddef>
#include <cstdint>
#include "Host/Audio/SoundContainers.h"

namespace host::audio
{
class Decoder
{
public:
    virtual ~Decoder() = default;
    // Fewer than asked only at the end, or with ERR_NOTREADY when the file has no more yet.
    virtual RESULT Read(float* out, uint32_t frames, uint32_t* got) = 0;
    virtual RESULT Seek(uint32_t frame) = 0;
    int Channels() const { return m_Channels; }
    uint64_t Next() const { return m_Next; }     // the frame Read returns first
    uint64_t Frames() const { return m_Frames; } // as the stream's headers say

protected:
    int m_Channels = 1;
    uint64_t m_Frames = 0;
    uint64_t m_Next = 0;
};

// Converts samples of a PCM codec (8-bit signed unless unsignedPcm8) to float.
void ConvertPcm(Codec codec, bool unsignedPcm8, const unsigned char* in, float* out, size_t samples);

// A decoder over the sub-sound's data range (info.dataOffset/dataSize are within range).
RESULT CreateDecoder(const SubSoundInfo& info, const ByteRange& data, Decoder** decoder);
// A Vorbis stream: fills channels, rate and frames of the info from the stream's headers.
RESULT ProbeVorbis(const ByteRange& data, SubSoundInfo* info);
void DestroyDecoder(Decoder* decoder);
} // namespace host::audio
