#include "Host/Media/MediaContent.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include "Host/Media/WebM/VorbisDecoder.h"
#include "Host/Media/WebM/Vp8Decoder.h"
#include "Host/Media/WebM/WebmSegment.h"

namespace host::media
{
std::unique_ptr<FileByteSource> FileByteSource::Open(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return nullptr;
    return std::unique_ptr<FileByteSource>(new FileByteSource(file));
}

FileByteSource::~FileByteSource()
{
    std::fclose(static_cast<FILE*>(m_File));
}

bool FileByteSource::Read(uint64_t offset, size_t length, uint8_t* out)
{
    FILE* file = static_cast<FILE*>(m_File);
    if (offset > uint64_t(std::numeric_limits<long>::max()) || std::fseek(file, long(offset), SEEK_SET) != 0)
        return false;
    return std::fread(out, 1, length, file) == length;
}

bool FileByteSource::GetLength(uint64_t& length)
{
    FILE* file = static_cast<FILE*>(m_File);
    if (std::fseek(file, 0, SEEK_END) != 0)
        return false;
    const long end = std::ftell(file);
    if (end < 0)
        return false;
    length = uint64_t(end);
    return true;
}

bool MediaContent::FindVideoFrame(CMTime time, size_t& k) const
{
    if (m_FrameTimes.empty() || !CMTimeIsNumeric(time))
        return false;
    auto it = std::upper_bound(m_FrameTimes.begin(), m_FrameTimes.end(), time, [](CMTime t, CMTime frame) { return CMTimeCompare(t, frame) < 0; });
    if (it == m_FrameTimes.begin())
        return false;
    k = size_t(it - m_FrameTimes.begin()) - 1;
    return true;
}

size_t MediaContent::GetAudioTrackCount() const
{
    return size_t(std::count_if(m_Tracks.begin(), m_Tracks.end(), [](const ContentTrack& t) { return t.mediaType == kCMMediaType_Audio; }));
}

namespace
{
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

AudioStreamBasicDescription FloatStream(double rate, uint32_t channels)
{
    AudioStreamBasicDescription d;
    d.mSampleRate = rate;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved;
    d.mBytesPerPacket = d.mBytesPerFrame = 4;
    d.mFramesPerPacket = 1;
    d.mChannelsPerFrame = channels;
    d.mBitsPerChannel = 32;
    return d;
}

// A frame time in nanoseconds worked out from hints; 0 (no hint) when it is not one.
uint64_t FrameNsOrNone(double ns)
{
    return ns >= 1 && ns < 9223372036854775808.0 ? uint64_t(ns) : 0;
}

// ---- the raw form ----

class RawContent final : public MediaContent
{
public:
    bool Open(std::shared_ptr<ByteSource> source, const uint8_t* header, uint64_t length, std::string& error)
    {
        m_Source = std::move(source);
        const uint32_t version = ReadU32(header + 4);
        m_Width = ReadU32(header + 8);
        m_Height = ReadU32(header + 12);
        const uint32_t timescale = ReadU32(header + 16), frameTicks = ReadU32(header + 20), frames = ReadU32(header + 24);
        const uint32_t flags = ReadU32(header + 28);
        m_Channels = ReadU32(header + 32);
        const uint32_t rate = ReadU32(header + 36);
        m_AudioFrames = ReadU32(header + 40);
        if (version != 1)
            return Fail(error, "unknown raw movie version");
        if (timescale == 0 || timescale > uint32_t(std::numeric_limits<int32_t>::max()) || frameTicks == 0)
            return Fail(error, "raw movie without a frame duration");
        if (frames > 0 && (m_Width == 0 || m_Height == 0 || m_Width > 16384 || m_Height > 16384))
            return Fail(error, "raw movie frame size out of range");
        if (m_Channels > 32 || (m_Channels > 0 && (rate == 0 || rate > 1000000)))
            return Fail(error, "raw movie audio format out of range");
        m_FrameBytes = uint64_t(m_Width) * m_Height * 4;
        m_AudioOffset = kRawMovieHeaderSize + m_FrameBytes * frames;
        const uint64_t audioBytes = uint64_t(m_AudioFrames) * m_Channels * 4;
        if (m_AudioOffset + audioBytes > length)
            return Fail(error, "raw movie shorter than its header says");

        const CMTime videoDuration = CMTimeMake(int64_t(frameTicks) * frames, int32_t(timescale));
        const CMTime audioDuration = m_Channels > 0 ? CMTimeMake(m_AudioFrames, int32_t(rate)) : kCMTimeZero;
        m_Duration = CMTimeMaximum(videoDuration, audioDuration);
        int32_t id = 1;
        if (frames > 0)
        {
            ContentTrack video;
            video.trackID = id++;
            video.mediaType = kCMMediaType_Video;
            video.format.mediaType = kCMMediaType_Video;
            video.format.mediaSubType = kCVPixelFormatType_32BGRA;
            video.format.dimensions = {int32_t(m_Width), int32_t(m_Height)};
            m_FrameSize = video.format.dimensions;
            video.format.depth = (flags & 1) ? 32 : 24;
            video.naturalTimeScale = int32_t(timescale);
            video.naturalWidth = m_Width;
            video.naturalHeight = m_Height;
            video.nominalFrameRate = float(double(timescale) / frameTicks);
            video.estimatedDataRate = float(double(m_FrameBytes) * 8.0 * timescale / frameTicks);
            video.timeRange = CMTimeRangeMake(kCMTimeZero, videoDuration);
            m_Tracks.push_back(video);
            for (uint32_t k = 0; k < frames; ++k)
                m_FrameTimes.push_back(CMTimeMake(int64_t(k) * frameTicks, int32_t(timescale)));
        }
        if (m_Channels > 0)
        {
            ContentTrack audio;
            audio.trackID = id++;
            audio.mediaType = kCMMediaType_Audio;
            audio.format.mediaType = kCMMediaType_Audio;
            audio.format.mediaSubType = kAudioFormatLinearPCM;
            audio.format.audio = FloatStream(rate, m_Channels);
            audio.naturalTimeScale = int32_t(rate);
            audio.estimatedDataRate = float(double(rate) * m_Channels * 32);
            audio.timeRange = CMTimeRangeMake(kCMTimeZero, audioDuration);
            m_Tracks.push_back(audio);
        }
        return true;
    }

    bool DecodeVideoFrame(size_t k, uint8_t* bgra) override
    {
        if (k >= m_FrameTimes.size())
            return false;
        return m_Source->Read(kRawMovieHeaderSize + m_FrameBytes * k, size_t(m_FrameBytes), bgra);
    }

    bool ReadAudio(size_t audioTrack, uint64_t start, uint32_t count, float* const* planes, uint32_t& got) override
    {
        got = 0;
        if (audioTrack != 0 || m_Channels == 0)
            return false;
        if (start >= m_AudioFrames)
            return true;
        const uint32_t n = uint32_t(std::min<uint64_t>(count, m_AudioFrames - start));
        m_Interleaved.resize(size_t(n) * m_Channels);
        if (!m_Source->Read(m_AudioOffset + start * m_Channels * 4, m_Interleaved.size() * 4, reinterpret_cast<uint8_t*>(m_Interleaved.data())))
            return false;
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t c = 0; c < m_Channels; ++c)
                planes[c][i] = m_Interleaved[size_t(i) * m_Channels + c];
        got = n;
        return true;
    }

private:
    static bool Fail(std::string& error, const char* message)
    {
        error = message;
        return false;
    }
    std::shared_ptr<ByteSource> m_Source;
    uint32_t m_Width = 0, m_Height = 0, m_Channels = 0, m_AudioFrames = 0;
    uint64_t m_FrameBytes = 0, m_AudioOffset = 0;
    std::vector<float> m_Interleaved;
};

// ---- WebM ----

class SourceReader final : public host::webm::IMkvReader
{
public:
    SourceReader(ByteSource& source, uint64_t length) : m_Source(source), m_Length(length) {}
    int Read(int64_t position, long length, unsigned char* buffer) override
    {
        if (position < 0 || length < 0 || uint64_t(position) + uint64_t(length) > m_Length)
            return -1;
        // An empty frame asks for nothing, into a buffer that may be null: no source need hear of it.
        if (length == 0)
            return 0;
        return m_Source.Read(uint64_t(position), size_t(length), buffer) ? 0 : -1;
    }
    int Length(int64_t* total, int64_t* available) override
    {
        *total = *available = int64_t(m_Length);
        return 0;
    }

private:
    ByteSource& m_Source;
    uint64_t m_Length;
};

uint8_t Clamp(int v)
{
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

class WebmContent final : public MediaContent
{
public:
    bool Open(std::shared_ptr<ByteSource> source, uint64_t length, std::string& error)
    {
        m_Source = std::move(source);
        m_Reader = std::make_unique<SourceReader>(*m_Source, length);
        host::webm::SegmentError segmentError;
        if (!m_Segment.Load(*m_Reader, segmentError))
        {
            error = "the file is neither WebM nor the raw form";
            return false;
        }
        const int64_t durationNs = m_Segment.GetDurationNs();
        int32_t id = 1;
        for (const host::webm::Track& t : m_Segment.GetTracks())
        {
            if (t.type == host::webm::kTrackVideo && t.codecId == "V_VP8" && m_VideoTrack == 0)
                AddVideo(t, id++);
            else if (t.type == host::webm::kTrackAudio && t.codecId == "A_VORBIS")
                AddAudio(t, id++);
        }
        if (m_Tracks.empty())
        {
            error = "the WebM file has no VP8 or Vorbis track";
            return false;
        }
        int64_t endNs = durationNs;
        if (!m_FrameTimes.empty() && endNs <= 0)
            endNs = int64_t(CMTimeGetSeconds(m_FrameTimes.back()) * 1e9) + int64_t(m_FrameNs);
        m_Duration = CMTimeMake(endNs, 1000000000);
        for (ContentTrack& t : m_Tracks)
            t.timeRange = CMTimeRangeMake(kCMTimeZero, m_Duration);
        if (!m_Tracks.empty() && m_Tracks[0].mediaType == kCMMediaType_Video && endNs > 0)
            m_Tracks[0].estimatedDataRate = float(double(m_VideoBytes) * 8.0 / (double(endNs) / 1e9));
        return true;
    }

    bool DecodeVideoFrame(size_t k, uint8_t* bgra) override
    {
        if (k >= m_Frames.size())
            return false;
        // Decoding runs forward from the key frame before k, or on from the last decoded one.
        size_t key = k;
        while (key > 0 && !m_Frames[key].key)
            --key;
        size_t from = key;
        if (m_Decoded != kNone && m_Decoded <= k && m_Decoded >= key)
            from = m_Decoded + 1;
        if (!m_Decoder.IsInitialized() && !m_Decoder.Init(1, m_Width, m_Height))
            return false;
        for (size_t i = from; i <= k && i < m_Frames.size(); ++i)
        {
            m_Packet.resize(size_t(m_Frames[i].span.size));
            if (m_Reader->Read(m_Frames[i].span.position, long(m_Frames[i].span.size), m_Packet.data()) != 0 || !m_Decoder.Decode(m_Packet.data(), m_Packet.size()))
            {
                m_Decoded = kNone;
                return false;
            }
            m_Decoded = i;
        }
        const host::webm::Planes planes = m_Decoder.GetPlanes(false);
        const uint32_t w = std::min(planes.width, m_Width), h = std::min(planes.height, m_Height);
        std::memset(bgra, 0, size_t(m_Width) * m_Height * 4);
        for (uint32_t y = 0; y < h; ++y)
        {
            const uint8_t* Y = planes.plane[0] + ptrdiff_t(y) * planes.stride[0];
            const uint8_t* U = planes.plane[1] + ptrdiff_t(y >> planes.yChromaShift) * planes.stride[1];
            const uint8_t* V = planes.plane[2] + ptrdiff_t(y >> planes.yChromaShift) * planes.stride[2];
            uint8_t* out = bgra + size_t(y) * m_Width * 4;
            for (uint32_t x = 0; x < w; ++x, out += 4)
            {
                const int y8 = Y[x], u = U[x >> planes.xChromaShift], v = V[x >> planes.xChromaShift];
                out[2] = Clamp((74 * y8 + 102 * v - 14240) >> 6);
                out[1] = Clamp((74 * y8 - 25 * u - 52 * v + 8672) >> 6);
                out[0] = Clamp((74 * y8 + 127 * u - 17440) >> 6);
                out[3] = 255;
            }
        }
        return true;
    }

    bool IsKeyFrame(size_t k) const override { return k < m_Frames.size() && m_Frames[k].key; }

    bool ReadAudio(size_t audioTrack, uint64_t start, uint32_t count, float* const* planes, uint32_t& got) override
    {
        got = 0;
        if (audioTrack >= m_Audio.size())
            return false;
        Audio& a = *m_Audio[audioTrack];
        if (start < a.base)
        {
            a.decoder.Restart();
            a.samples.clear();
            a.base = 0;
            a.block = 0;
            a.packet = 2;
            a.finished = false;
        }
        const size_t channels = a.channels;
        while (!a.finished && a.base + a.samples.size() / channels < start + count)
            if (!DecodeNextAudioBlock(a))
                return false;
        // Frames before the start are not asked again unless a seek goes back.
        const uint64_t drop = std::min<uint64_t>(start - a.base, a.samples.size() / channels);
        a.samples.erase(a.samples.begin(), a.samples.begin() + ptrdiff_t(drop * channels));
        a.base += drop;
        const uint32_t n = uint32_t(std::min<uint64_t>(count, a.samples.size() / channels));
        for (uint32_t i = 0; i < n; ++i)
            for (size_t c = 0; c < channels; ++c)
                planes[c][i] = a.samples[size_t(i) * channels + c];
        got = n;
        return true;
    }

private:
    static constexpr size_t kNone = std::numeric_limits<size_t>::max();
    struct Frame
    {
        host::webm::FrameSpan span;
        bool key;
    };
    struct Audio
    {
        uint64_t number = 0;
        size_t channels = 1;
        host::webm::VorbisDecoder decoder;
        std::vector<float> samples;
        uint64_t base = 0;
        size_t block = 0;
        int64_t packet = 2;
        bool finished = false;
        std::vector<const host::webm::BlockEntry*> blocks;
    };

    void AddVideo(const host::webm::Track& t, int32_t id)
    {
        m_VideoTrack = t.number;
        m_Width = uint32_t(std::clamp<int64_t>(t.width, 0, 16384));
        m_Height = uint32_t(std::clamp<int64_t>(t.height, 0, 16384));
        for (const host::webm::Cluster& cluster : m_Segment.GetClusters())
            for (const host::webm::BlockEntry& entry : cluster.entries)
                if (entry.track == t.number && !entry.frames.empty())
                {
                    m_Frames.push_back({entry.frames[0], entry.isKey || m_Frames.empty()});
                    m_FrameTimes.push_back(CMTimeMake(entry.timeNs, 1000000000));
                    m_VideoBytes += uint64_t(entry.frames[0].size);
                }
        // The rate and the blocks' times only hint at the frame time: one that does not fit
        // (a rate near 0, times running backwards) is taken as no hint.
        m_FrameNs = t.defaultDuration;
        if (m_FrameNs == 0 && t.frameRate > 0)
            m_FrameNs = FrameNsOrNone(1e9 / t.frameRate);
        if (m_FrameNs == 0 && m_FrameTimes.size() > 1)
            m_FrameNs = FrameNsOrNone((CMTimeGetSeconds(m_FrameTimes.back()) - CMTimeGetSeconds(m_FrameTimes.front())) * 1e9 / double(m_FrameTimes.size() - 1));
        ContentTrack video;
        video.trackID = id;
        video.mediaType = kCMMediaType_Video;
        video.format.mediaType = kCMMediaType_Video;
        video.format.mediaSubType = kCMVideoCodecType_VP8;
        video.format.dimensions = {int32_t(m_Width), int32_t(m_Height)};
        m_FrameSize = video.format.dimensions;
        video.languageCode = t.language;
        video.naturalTimeScale = 1000000000;
        video.naturalWidth = t.displayWidth > 0 ? double(t.displayWidth) : double(m_Width);
        video.naturalHeight = t.displayHeight > 0 ? double(t.displayHeight) : double(m_Height);
        video.nominalFrameRate = m_FrameNs > 0 ? float(1e9 / double(m_FrameNs)) : 0.0f;
        m_Tracks.push_back(video);
    }

    void AddAudio(const host::webm::Track& t, int32_t id)
    {
        auto audio = std::make_unique<Audio>();
        host::webm::PacketSpan headers[3];
        if (!host::webm::SplitXiphLacedHeaders(t.codecPrivate.data(), t.codecPrivate.size(), headers) || !audio->decoder.Init(headers))
            return;
        audio->number = t.number;
        audio->channels = size_t(std::max(1, audio->decoder.GetChannels()));
        for (const host::webm::Cluster& cluster : m_Segment.GetClusters())
            for (const host::webm::BlockEntry& entry : cluster.entries)
                if (entry.track == t.number)
                    audio->blocks.push_back(&entry);
        ContentTrack track;
        track.trackID = id;
        track.mediaType = kCMMediaType_Audio;
        track.format.mediaType = kCMMediaType_Audio;
        track.format.mediaSubType = kAudioFormatVorbis;
        track.format.audio = FloatStream(double(audio->decoder.GetRate()), uint32_t(audio->channels));
        track.languageCode = t.language;
        track.naturalTimeScale = int32_t(audio->decoder.GetRate());
        m_Tracks.push_back(track);
        m_Audio.push_back(std::move(audio));
    }

    bool DecodeNextAudioBlock(Audio& a)
    {
        if (a.block >= a.blocks.size())
        {
            a.finished = true;
            return true;
        }
        for (const host::webm::FrameSpan& frame : a.blocks[a.block++]->frames)
        {
            m_Packet.resize(size_t(frame.size));
            if (m_Reader->Read(frame.position, long(frame.size), m_Packet.data()) != 0)
                return false;
            float** pcm = nullptr;
            const int n = a.decoder.DecodePacket(m_Packet.data(), m_Packet.size(), ++a.packet, pcm);
            if (n < 0)
                return false;
            for (int i = 0; i < n; ++i)
                for (size_t c = 0; c < a.channels; ++c)
                    a.samples.push_back(pcm[c][i]);
            if (!a.decoder.Acknowledge(n))
                return false;
        }
        return true;
    }

    std::shared_ptr<ByteSource> m_Source;
    std::unique_ptr<SourceReader> m_Reader;
    host::webm::Segment m_Segment;
    host::webm::Vp8Decoder m_Decoder;
    std::vector<Frame> m_Frames;
    std::vector<std::unique_ptr<Audio>> m_Audio;
    std::vector<uint8_t> m_Packet;
    uint64_t m_VideoTrack = 0, m_FrameNs = 0, m_VideoBytes = 0;
    uint32_t m_Width = 0, m_Height = 0;
    size_t m_Decoded = kNone;
};
} // namespace

std::unique_ptr<MediaContent> OpenMediaContent(std::shared_ptr<ByteSource> source, std::string& error)
{
    uint64_t length = 0;
    if (!source || !source->GetLength(length))
    {
        error = "the content's length could not be had";
        return nullptr;
    }
    uint8_t header[kRawMovieHeaderSize];
    if (length >= kRawMovieHeaderSize)
    {
        if (!source->Read(0, kRawMovieHeaderSize, header))
        {
            error = "the content could not be read";
            return nullptr;
        }
        if (std::memcmp(header, kRawMovieMagic, 4) == 0)
        {
            auto raw = std::make_unique<RawContent>();
            if (!raw->Open(std::move(source), header, length, error))
                return nullptr;
            return raw;
        }
    }
    auto webm = std::make_unique<WebmContent>();
    if (!webm->Open(std::move(source), length, error))
        return nullptr;
    return webm;
}
} // namespace host::media
