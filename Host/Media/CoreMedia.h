#pragma once
// Media time (a rational value with flags and an epoch), time ranges, format descriptions and
// the audio buffer records that taps see.
#include <cstdint>
#include <string>
#include <vector>

namespace host::media
{
enum CMTimeFlags : uint32_t
{
    kCMTimeFlags_Valid = 1u << 0,
    kCMTimeFlags_HasBeenRounded = 1u << 1,
    kCMTimeFlags_PositiveInfinity = 1u << 2,
    kCMTimeFlags_NegativeInfinity = 1u << 3,
    kCMTimeFlags_Indefinite = 1u << 4,
};

struct CMTime
{
    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;
    int64_t epoch = 0;
};

extern const CMTime kCMTimeZero;
extern const CMTime kCMTimeInvalid;
extern const CMTime kCMTimePositiveInfinity;
extern const CMTime kCMTimeNegativeInfinity;

// A time scale of 0 or less gives the invalid time.
CMTime CMTimeMake(int64_t value, int32_t timescale);
// Rounded to the nearest value at the scale; NaN gives the invalid time.
CMTime CMTimeMakeWithSeconds(double seconds, int32_t preferredTimescale);
double CMTimeGetSeconds(CMTime time);
bool CMTimeIsValid(CMTime time);
// Valid and finite.
bool CMTimeIsNumeric(CMTime time);
// -1, 0 or 1; invalid times order before every valid one, infinities at their ends.
int32_t CMTimeCompare(CMTime a, CMTime b);
CMTime CMTimeAdd(CMTime a, CMTime b);
CMTime CMTimeSubtract(CMTime a, CMTime b);
CMTime CMTimeMultiplyByFloat64(CMTime time, double multiplier);
CMTime CMTimeConvertScale(CMTime time, int32_t newTimescale);
CMTime CMTimeMinimum(CMTime a, CMTime b);
CMTime CMTimeMaximum(CMTime a, CMTime b);
CMTime CMTimeAbsoluteValue(CMTime time);

struct CMTimeRange
{
    CMTime start;
    CMTime duration;
};
CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration);
CMTime CMTimeRangeGetEnd(CMTimeRange range);
extern const CMTimeRange kCMTimeRangeInvalid;

// Four-character codes as the big-endian reading of their letters.
constexpr uint32_t FourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}
constexpr uint32_t kCMMediaType_Video = FourCC("vide");
constexpr uint32_t kCMMediaType_Audio = FourCC("soun");
constexpr uint32_t kCVPixelFormatType_32ARGB = 32;
constexpr uint32_t kCVPixelFormatType_32BGRA = FourCC("BGRA");
constexpr uint32_t kCMVideoCodecType_VP8 = FourCC("vp08");
constexpr uint32_t kAudioFormatLinearPCM = FourCC("lpcm");
constexpr uint32_t kAudioFormatVorbis = FourCC("vorb");

struct AudioStreamBasicDescription
{
    double mSampleRate = 0;
    uint32_t mFormatID = 0;
    uint32_t mFormatFlags = 0;
    uint32_t mBytesPerPacket = 0;
    uint32_t mFramesPerPacket = 0;
    uint32_t mBytesPerFrame = 0;
    uint32_t mChannelsPerFrame = 0;
    uint32_t mBitsPerChannel = 0;
};
constexpr uint32_t kAudioFormatFlagIsFloat = 1u << 0;
constexpr uint32_t kAudioFormatFlagIsNonInterleaved = 1u << 5;

struct CMVideoDimensions
{
    int32_t width = 0;
    int32_t height = 0;
};

// What a track's samples are: video (subtype, dimensions, the depth extension) or audio (its
// stream description).
struct CMFormatDescription
{
    uint32_t mediaType = 0;
    uint32_t mediaSubType = 0;
    CMVideoDimensions dimensions;
    int32_t depth = 24;
    AudioStreamBasicDescription audio;
};
uint32_t CMFormatDescriptionGetMediaType(const CMFormatDescription& description);
uint32_t CMFormatDescriptionGetMediaSubType(const CMFormatDescription& description);
CMVideoDimensions CMVideoFormatDescriptionGetDimensions(const CMFormatDescription& description);
// Neither the pixel aspect ratio nor a clean aperture applies here.
void CMVideoFormatDescriptionGetPresentationDimensions(const CMFormatDescription& description, bool usePixelAspectRatio, bool useCleanAperture, double& width, double& height);
// The depth extension of a video description.
int32_t CMFormatDescriptionGetDepth(const CMFormatDescription& description);
// The richest decodable format: the stream itself, as float samples.
const AudioStreamBasicDescription* CMAudioFormatDescriptionGetStreamBasicDescription(const CMFormatDescription& description);

struct AudioBuffer
{
    uint32_t mNumberChannels = 1;
    uint32_t mDataByteSize = 0;
    void* mData = nullptr;
};
// One buffer per channel of 32-bit float samples (non-interleaved).
struct AudioBufferList
{
    std::vector<AudioBuffer> mBuffers;
    uint32_t NumberBuffers() const { return uint32_t(mBuffers.size()); }
};
} // namespace host::media
