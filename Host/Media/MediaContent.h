#pragma once
// What an asset's bytes hold: its tracks, video frames decoded to BGRA and audio read as float
// samples. Two forms are read: WebM (VP8 video, Vorbis audio), and a raw form of the kit's own
// for exact tests, recognised by its magic whatever the name:
//
//   offset  size  field (little-endian)
//   0       4     "VXMV"
//   4       4     version, 1
//   8       4     width          12  4  height
//   16      4     time scale (ticks per second)
//   20      4     frame duration in ticks
//   24      4     frame count
//   28      4     flags: bit 0, the frames carry alpha
//   32      4     audio channels (0: no audio track)
//   36      4     audio sample rate
//   40      4     audio frame count
//   44            frames: width x height x 4 bytes each, BGRA, top row first
//   then          audio: frames x channels 32-bit floats, interleaved
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Host/Media/CoreMedia.h"

namespace host::media
{
// Where the bytes come from; reads may be asked from any thread, one at a time.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // False when the bytes cannot be had (the read failed or runs past the end).
    virtual bool Read(uint64_t offset, size_t length, uint8_t* out) = 0;
    virtual bool GetLength(uint64_t& length) = 0;
    // Ends a wait for bytes still to come (the asset's loading being cancelled).
    virtual void Cancel() {}
};

class FileByteSource final : public ByteSource
{
public:
    // Null when the file cannot be opened.
    static std::unique_ptr<FileByteSource> Open(const std::string& path);
    ~FileByteSource() override;
    bool Read(uint64_t offset, size_t length, uint8_t* out) override;
    bool GetLength(uint64_t& length) override;

private:
    explicit FileByteSource(void* file) : m_File(file) {}
    void* m_File;
};

constexpr size_t kRawMovieHeaderSize = 44;
constexpr char kRawMovieMagic[4] = {'V', 'X', 'M', 'V'};

struct ContentTrack
{
    int32_t trackID = 0;
    uint32_t mediaType = 0;
    CMFormatDescription format;
    std::string languageCode;
    int32_t naturalTimeScale = 0;
    double naturalWidth = 0, naturalHeight = 0;
    float nominalFrameRate = 0;
    // Bits per second.
    float estimatedDataRate = 0;
    CMTimeRange timeRange;
};

class MediaContent
{
public:
    virtual ~MediaContent() = default;
    const std::vector<ContentTrack>& GetTracks() const { return m_Tracks; }
    CMTime GetDuration() const { return m_Duration; }

    // Of the first video track; 0 frames without one.
    size_t GetVideoFrameCount() const { return m_FrameTimes.size(); }
    // Start of frame k (k below the count).
    CMTime GetVideoFrameTime(size_t k) const { return m_FrameTimes[k]; }
    // The frame shown at the time: the last one starting at or before it; false before the
    // first and without frames.
    bool FindVideoFrame(CMTime time, size_t& k) const;
    // Whether a seek may land on frame k without decoding earlier frames.
    virtual bool IsKeyFrame(size_t k) const { return k < m_FrameTimes.size(); }
    // Of the first video track.
    CMVideoDimensions GetFrameSize() const { return m_FrameSize; }
    // width x height x 4 bytes, BGRA, top row first; false when the bytes or the decoder fail.
    virtual bool DecodeVideoFrame(size_t k, uint8_t* bgra) = 0;

    // Audio track i of the audio tracks (in track order): frames [start, start + count) into one
    // float plane per channel; got is what could be read (short at the end). False on failure.
    virtual bool ReadAudio(size_t audioTrack, uint64_t start, uint32_t count, float* const* planes, uint32_t& got) = 0;
    size_t GetAudioTrackCount() const;

protected:
    std::vector<ContentTrack> m_Tracks;
    std::vector<CMTime> m_FrameTimes;
    CMTime m_Duration = kCMTimeZero;
    CMVideoDimensions m_FrameSize;
};

// Reads the form from the first bytes; null with a message in error otherwise.
std::unique_ptr<MediaContent> OpenMediaContent(std::shared_ptr<ByteSource> source, std::string& error);
} // namespace host::media
