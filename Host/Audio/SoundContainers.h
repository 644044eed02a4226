#pragma once
// The containers createSound reads: our sound bank, WAV and Ogg Vorbis. Each is parsed into
// the sub-sounds it holds, every size, count and offset checked against the bytes present:
// a damaged file answers ERR_FILE_BAD (sizes that do not fit) or ERR_FORMAT (not that container).
//
// The sound bank, little-endian throughout:
//
//   +---------------------------------------------------------------+
//   | header, 16 bytes                                              |
//   |   0  "VXSB"                                                   |
//   |   4  u32 version (1)                                          |
//   |   8  u32 sub-sound count N (at most 65536)                    |
//   |  12  u32 data size D                                          |
//   +---------------------------------------------------------------+
//   | N sub-sound entries, 32 bytes each                            |
//   |   0  u8  codec: 1 PCM8 signed, 2 PCM16, 3 PCM24, 4 PCM32,     |
//   |          5 float32, 6 Ogg Vorbis stream                       |
//   |   1  u8  channels, 1-8                                        |
//   |   2  u16 0                                                    |
//   |   4  u32 rate in Hz                                           |
//   |   8  u32 length in frames                                     |
//   |  12  u32 loop start frame                                     |
//   |  16  u32 loop end frame, inclusive (< length)                 |
//   |  20  u32 data offset, from the start of the data              |
//   |  24  u32 data size in bytes (PCM: length x channels x width)  |
//   |  28  u32 0                                                    |
//   +---------------------------------------------------------------+
//   | data, D bytes: each sub-sound's range lies inside it          |
//   +---------------------------------------------------------------+
#include <cstdint>
#include <vector>
#include "Host/Audio/AudioTypes.h"
#include "Host/Audio/SoundSource.h"

namespace host::audio
{
enum class Codec : uint8_t
{
    kNone = 0,
    kPcm8 = 1, // signed (bank, raw) or unsigned (WAV): see SubSoundInfo::unsignedPcm8
    kPcm16 = 2,
    kPcm24 = 3,
    kPcm32 = 4,
    kFloat = 5,
    kVorbis = 6,
};

constexpr uint32_t kBankHeaderSize = 16;
constexpr uint32_t kBankEntrySize = 32;
constexpr uint32_t kBankVersion = 1;
constexpr uint32_t kBankMaxSubSounds = 65536;

struct SubSoundInfo
{
    Codec codec = Codec::kNone;
    bool unsignedPcm8 = false;
    int channels = 0;
    uint32_t rate = 0;
    uint32_t frames = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint32_t dataOffset = 0; // within the range parsed
    uint32_t dataSize = 0;
};

using SubSoundList = std::vector<SubSoundInfo>;

// Bytes per sample of a PCM codec; 0 for Vorbis.
int CodecWidth(Codec codec);
SOUND_FORMAT CodecFormat(Codec codec);

// Which container the first bytes are; SOUND_TYPE_UNKNOWN when none.
SOUND_TYPE DetectContainer(const unsigned char* head, uint32_t size);

RESULT ParseBank(ByteRange range, SubSoundList* out);
RESULT ParseWav(ByteRange range, SubSoundInfo* out);
// Vorbis: the whole range is the stream; its length and format come from the decoder.
} // namespace host::audio
