#pragma once
// A demultiplexer and decoder of one video file for the software playback: it opens the file,
// describes it through its attributes, seeks, decodes frames into images or planes and hands
// out decoded audio samples per track. VideoClipMedia is the base every clip media shares.
#include <atomic>
#include <cstdint>
#include "Modules/Video/Public/MediaAttributes.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/TestHook.h"

class ImageReference;
class Texture;

struct VideoFrameInfo
{
    int64_t frame = 0;
    double time = 0;
};

class VideoMedia
{
public:
    virtual ~VideoMedia() {}
    virtual const MediaAttributes& GetAttributes() const = 0;
    virtual void SetAudioTrackEnabled(uint16_t track, bool enabled) = 0;
    bool ReadNextFrame(ImageReference& image);
    virtual bool GetAudioSamples(uint16_t track, dynamic_array<float>& samples) = 0;
    virtual bool SeekToTime(double time, double lookahead) = 0;
    bool SeekToFrame(int64_t frame) { return SeekToTime(FrameToTime(frame), 0); }
    bool SeekToFrameAndRead(int64_t frame, ImageReference& image) { return SeekToFrame(frame) && ReadNextFrame(image); }
    bool SeekToTimeAndRead(double time, ImageReference& image) { return SeekToTime(time, 0) && ReadNextFrame(image); }

    // What the media output reads of a media: separate chroma planes, frames it may keep and
    // the pixel format of its frames (1 with an alpha stream).
    virtual bool HasSeparateChromaPlanes() const { return false; }
    virtual int32_t GetFrameBufferCount() const { return 0; }
    virtual int32_t GetPixelFormat() const { return 0; }

    double GetDuration() const;
    virtual uint64_t GetFrameCount() const = 0;
    virtual void GetFrameRange(int64_t& first, int64_t& count) const = 0;
    int64_t TimeToFrame(double time) const;
    double FrameToTime(int64_t frame) const;
    virtual int32_t GetError() const { return 0; }
    virtual const core::string& GetPath() const = 0;

    // Mode 'r' reads; 'w' would write, which no media here does.
    bool Open(const char* path, char mode, const MediaAttributes* hints) { return OpenRange(path, 0, 0, mode, hints); }
    virtual bool OpenRange(const char* path, uint64_t offset, uint64_t size, char mode, const MediaAttributes* hints) { return false; }
    virtual bool OpenClip(const char* path, const char* alternativePath, uint64_t offset, uint64_t size, char mode, const MediaAttributes* hints)
    {
        return OpenRange(path, offset, size, mode, hints);
    }
    // On the main thread after a successful open.
    virtual bool FinishOpen(const char* url, uint64_t offset, uint64_t size, const MediaAttributes* hints) { return true; }
    virtual bool Close() = 0;
    virtual bool DecodeNextFrameToImage(ImageReference& image, VideoFrameInfo* info) = 0;
    virtual bool DecodeNextFrameToPlanes(ImageReference* y, ImageReference* u, ImageReference* v, VideoFrameInfo* info) { return false; }
    virtual bool SkipFrames(uint64_t count) { return false; }
    virtual bool Rewind() { return false; }
    virtual void Cancel() = 0;
    virtual bool IsCancelled() const = 0;
    virtual bool SupportsTextureOutput() const { return false; }
    // The asynchronous close.
    virtual void Release() { Close(); }

    // A media that supports texture output keeps its decoded frames itself; the texture output
    // asks it through these. The others are never asked.
    virtual bool IsTextureBufferedEnough() { return false; }
    virtual int32_t GetTextureReadyFrameCount() { return 0; }
    virtual bool TextureFramesHaveAlpha() { return false; }
    // The time of the frame it would show now; false while none is decoded.
    virtual bool GetDecodedFrameTime(double& time) { return false; }
    virtual bool GetNextTextureFrameTime(double& time) { return false; }
    virtual bool HasFrameToDecode() { return false; }
    // Job thread: one more frame decoded into the media's textures.
    virtual bool DecodeNextFrameToTexture() { return false; }
    // Writes its frame for `time` into the target; its index when one is asked.
    virtual bool WriteFrameToTexture(Texture& target, double time, int64_t* frameIndex) { return false; }
};

// A smoothed measure written from job threads.
class VideoRunningAverage
{
public:
    void AddSample(float x);
    float GetValue() const { return m_Value.load(std::memory_order_relaxed); }
    void SetSmoothing(float smoothing);
    float GetSmoothing() const { return m_Smoothing; }

private:
    std::atomic<float> m_Value{0};
    float m_Smoothing = 0.9f;
};

class VideoClipMedia : public VideoMedia
{
public:
    void Cancel() override { m_Cancelled.store(true); }
    bool IsCancelled() const override { return m_Cancelled.load(); }

    // Seconds per decoded frame (the output's decode job) and per seek (the seek job).
    VideoRunningAverage& GetDecodeTimeAverage() { return m_DecodeTime; }
    VideoRunningAverage& GetSeekTimeAverage() { return m_SeekTime; }

    // Planes decoded into a frame pool are read long after, by another thread: written past the
    // caches, they no longer push the decoder's own frames out of them.
    void SetStreamingPlaneWrites(bool streaming) { m_StreamingPlanes = streaming; }
    bool HasStreamingPlaneWrites() const { return m_StreamingPlanes; }

private:
    bool m_StreamingPlanes = false;
    VideoRunningAverage m_DecodeTime;
    VideoRunningAverage m_SeekTime;
    std::atomic<bool> m_Cancelled{false};
};

enum VideoMediaFormat : int32_t
{
    kVideoMediaFormatVP8 = 4,
};

// The media of a format (only VP8 has one here), and its end.
VideoMedia* CreateMediaForFormat(int32_t format);
// Tests give the playbacks a media of their own (made under the Video label).
extern TestHook<VideoMedia*(int32_t format)> gCreateMediaForFormatHook;
void DestroyMedia(VideoMedia* media);

// The module's creator table: kinds 0, 3 and 4, each for reading (with hints) and writing.
struct VideoMediaCreator
{
    int32_t kind;
    VideoMedia* (*openForReading)(const char* path, const MediaAttributes* hints);
    VideoMedia* (*openForWriting)(const char* path);
};
const VideoMediaCreator* GetVideoMediaCreators(size_t& count);
