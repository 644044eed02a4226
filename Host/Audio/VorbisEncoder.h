#pragma once
// Encodes interleaved float frames as an Ogg Vorbis stream, for the data tool's sound banks.
// The stream serial number is the caller's, so the same samples always give the same bytes.
#include <cstdint>
#include <vector>

namespace host::audio
{
// quality -0.1 to 1 (libvorbis VBR). False when the encoder refuses the format.
bool EncodeVorbis(const float* frames, uint32_t count, int channels, int rate, float quality, int serial, std::vector<unsigned char>* out);
} // namespace host::audio
