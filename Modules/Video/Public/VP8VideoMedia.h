#pragma once
// The software media: a WebM file read through the segment index, its VP8 video decoded with
// libvpx (a second decoder for an alpha stream in block additions) and its Vorbis audio tracks
// decoded as the file is walked.
#include <cstdint>
#include "Host/Media/WebM/Vp8Decoder.h"
#include "Host/Media/WebM/WebmSegment.h"
#include "Modules/Video/Public/MediaAttributes.h"
#include "Modules/Video/Public/VideoMedia.h"

namespace vpx_types
{
class VexalVP8Reader;
}
class VorbisAudioTrack;

struct VideoCodecDescriptor
{
    const char* name;
    uint32_t fourCC;
};

class VP8VideoMedia : public VideoClipMedia
{
public:
    // A stream whose header gives no frame rate and whose first frames cannot tell one.
    static constexpr double kFallbackFrameRate = 30;

    VP8VideoMedia() = default;
    ~VP8VideoMedia() override;

    const MediaAttributes& GetAttributes() const override { return m_Attributes; }
    void SetAudioTrackEnabled(uint16_t track, bool enabled) override;
    bool GetAudioSamples(uint16_t track, dynamic_array<float>& samples) override;
    bool SeekToTime(double time, double lookahead) override;
    bool HasSeparateChromaPlanes() const override { return true; }
    int32_t GetFrameBufferCount() const override { return 16; }
    int32_t GetPixelFormat() const override { return m_HasAlphaStream ? 1 : 0; }
    uint64_t GetFrameCount() const override { return uint64_t(m_FrameCount); }
    void GetFrameRange(int64_t& first, int64_t& count) const override;
    const core::string& GetPath() const override { return m_Path; }
    bool OpenRange(const char* path, uint64_t offset, uint64_t size, char mode, const MediaAttributes* hints) override;
    bool Close() override;
    bool DecodeNextFrameToImage(ImageReference& image, VideoFrameInfo* info) override;
    bool DecodeNextFrameToPlanes(ImageReference* y, ImageReference* u, ImageReference* v, VideoFrameInfo* info) override;
    bool SkipFrames(uint64_t count) override;
    bool Rewind() override;

    double GetCurrentTime() const { return m_CurrentTime; }
    int32_t GetOutputWidth() const { return m_OutputWidth; }
    int32_t GetOutputHeight() const { return m_OutputHeight; }

private:
    enum ReadResult
    {
        kFrameRead = 0,
        kEndOfStream = 1,
        kReadError = -1,
    };

    struct WebmReadState
    {
        vpx_types::VexalVP8Reader* reader = nullptr;
        dynamic_array<VorbisAudioTrack*> audioTracks{kMemVideo};
        host::webm::Segment* segment = nullptr;
        size_t cluster = 0;
        // Within the current cluster; -1 before its first entry.
        int64_t entry = -1;
        uint32_t frameIndex = 0;
        uint32_t videoTrack = 0;
        uint64_t blockTimeNs = 0;
    };

    bool FailOpen(const char* message);
    void TearDownReadState();
    void ResetReadPosition();
    ReadResult ReadNextVideoFrame();
    // Decodes the frame read last (and its alpha); false when a decoder refuses it.
    bool DecodeReadFrame();
    void EstimateFrameRate();
    void SaveAndDisableAudio();
    void RestoreAudio();
    bool EndOfStream(VideoFrameInfo* info);
    void FinishFrame(VideoFrameInfo* info);

    double m_CurrentTime = -1.0;
    int64_t m_FrameCount = -1;
    int32_t m_OutputWidth = 0;
    int32_t m_OutputHeight = 0;
    VP8MediaAttributes m_Attributes;
    char m_Mode = 0;
    bool m_Open = false;
    core::string m_Path{kMemVideo};
    host::webm::Vp8Decoder m_VideoDecoder;
    host::webm::Vp8Decoder m_AlphaDecoder;
    const VideoCodecDescriptor* m_VideoCodec = nullptr;
    const VideoCodecDescriptor* m_AlphaCodec = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint32_t m_FourCC = 0;
    double m_FrameRate = 0;
    int32_t m_DisplayWidth = 0;
    int32_t m_DisplayHeight = 0;
    bool m_HasAlphaStream = false;
    WebmReadState m_Read;
    dynamic_array<bool> m_SavedAudioEnabled{kMemVideo};
    dynamic_array<uint8_t> m_FrameBuffer{kMemVideo};
    dynamic_array<uint8_t> m_AlphaBuffer{kMemDynamicArray};
};
