#include "Modules/Video/Public/VP8VideoMedia.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "Modules/Video/Platform/iOS/VideoYCbCrConversion.h"
#include "Modules/Video/Public/VexalVP8Reader.h"
#include "Modules/Video/Public/VorbisAudioTrack.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr uint32_t FourCC(char a, char b, char c, char d) { return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24; }
const VideoCodecDescriptor kVP8Codec = {"vp8", FourCC('V', 'P', '8', '0')};
constexpr double kNanoseconds = 1e9;
// A rate below a frame a week is no rate: the frames' times are estimated instead.
constexpr double kMinFrameRate = 1.0 / (7 * 86400);
constexpr const char* kHeaderError = "Error: Unable to read movie header for %s\n\nmkvparser::EBMLHeader::Parse() failed";
constexpr const char* kSegmentError = "Error: Unable to read movie header for %s\n\nmkvparser::Segment::CreateInstance() failed";
constexpr const char* kLoadError = "Error: Unable to read movie header for %s\n\nmkvparser::Segment::Load() failed";

// Copies a one-byte plane; streamed, the rows go to memory without being read into the caches.
void CopyPlane(ImageReference& destination, const ImageReference& source, bool streamed)
{
    if (!streamed || destination.GetFormat() != kTexFormatAlpha8 || source.GetFormat() != kTexFormatAlpha8 || !destination.GetImageData() ||
        !source.GetImageData())
    {
        destination.BlitImage(source, 0);
        return;
    }
    const int32_t width = std::min(source.GetWidth(), destination.GetWidth()), height = std::min(source.GetHeight(), destination.GetHeight());
    const uint8_t* from = source.GetImageData();
    uint8_t* to = destination.GetImageData();
    for (int32_t row = 0; row < height; ++row, from += source.GetRowBytes(), to += destination.GetRowBytes())
    {
        int32_t x = 0;
#if defined(__SSE2__)
        for (; x < width && (reinterpret_cast<uintptr_t>(to + x) & 15) != 0; ++x)
            to[x] = from[x];
        for (; x + 16 <= width; x += 16)
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + x), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x)));
#endif
        if (x < width)
            std::memcpy(to + x, from + x, size_t(width - x));
    }
#if defined(__SSE2__)
    _mm_sfence();
#endif
}
} // namespace

VP8VideoMedia::~VP8VideoMedia() { Close(); }

void VP8VideoMedia::GetFrameRange(int64_t& first, int64_t& count) const
{
    first = 0;
    count = m_FrameCount;
}

bool VP8VideoMedia::FailOpen(const char* message)
{
    if (message)
        ErrorString(Format(message, m_Path.c_str()).c_str());
    TearDownReadState();
    return false;
}

void VP8VideoMedia::TearDownReadState()
{
    for (VorbisAudioTrack* track : m_Read.audioTracks)
        VorbisAudioTrack::Destroy(track);
    m_Read.audioTracks.clear();
    if (m_Read.reader)
        VX_DELETE(m_Read.reader, kMemVideo);
    if (m_Read.segment)
        VX_DELETE(m_Read.segment, kMemVideo);
    m_Read.reader = nullptr;
    m_Read.segment = nullptr;
    m_Read.videoTrack = 0;
    ResetReadPosition();
}

void VP8VideoMedia::ResetReadPosition()
{
    m_Read.cluster = 0;
    m_Read.entry = -1;
    m_Read.frameIndex = 0;
    m_Read.blockTimeNs = 0;
}

bool VP8VideoMedia::OpenRange(const char* path, uint64_t offset, uint64_t size, char mode, const MediaAttributes* hints)
{
    if (mode != 'r' || !path)
        return false;
    Close();
    m_Path = path;
    m_Read.reader = VX_NEW(vpx_types::VexalVP8Reader, kMemVideo);
    m_Read.reader->Open(path, offset, size);

    m_Read.segment = VX_NEW(host::webm::Segment, kMemVideo);
    host::webm::SegmentError error;
    if (!m_Read.segment->Load(*m_Read.reader, error))
        return FailOpen(error == host::webm::SegmentError::kHeader ? kHeaderError : error == host::webm::SegmentError::kSegment ? kSegmentError
                                                                                                                                : kLoadError);

    const host::webm::Track* video = nullptr;
    dynamic_array<const host::webm::Track*> audio(kMemVideo);
    for (const host::webm::Track& track : m_Read.segment->GetTracks())
    {
        if (track.type == host::webm::kTrackVideo && !video)
            video = &track;
        else if (track.type == host::webm::kTrackAudio)
            audio.push_back(&track);
    }
    if (!video)
        return FailOpen("Error: No video tracks were found in %s");
    if (video->codecId.compare(0, 5, "V_VP8") != 0)
    {
        ErrorString(Format("Error: Unsupported video codec '%s' found in %s", CodecNameForMessage(video->codecId).c_str(), m_Path.c_str()).c_str());
        return FailOpen(nullptr);
    }
    m_Read.videoTrack = uint32_t(video->number);
    m_FrameRate = video->frameRate;
    if (m_FrameRate == 0 && video->defaultDuration >= 1)
        m_FrameRate = kNanoseconds / double(video->defaultDuration);

    m_VideoCodec = &kVP8Codec;
    m_FourCC = kVP8Codec.fourCC;
    m_Width = int32_t(video->width);
    m_Height = int32_t(video->height);
    m_DisplayWidth = int32_t(video->displayWidth);
    m_DisplayHeight = int32_t(video->displayHeight);
    m_HasAlphaStream = video->alphaMode != 0;
    m_AlphaCodec = m_HasAlphaStream && m_FourCC == kVP8Codec.fourCC ? &kVP8Codec : nullptr;
    const int64_t durationNs = m_Read.segment->GetDurationNs();
    for (size_t i = 0; i < audio.size(); ++i)
        m_Read.audioTracks.push_back(VorbisAudioTrack::Create(*audio[i], int(i), m_Path));
    ResetReadPosition();

    if (!(m_FrameRate >= kMinFrameRate && m_FrameRate <= 120))
        EstimateFrameRate();
    // Half a frame rounds the count; a rate guessed from the blocks' times may be far above any
    // real one, and a count that does not fit is no movie that can be played.
    const double frames = std::floor(m_FrameRate * (double(durationNs) + std::trunc(5e8 / m_FrameRate)) / kNanoseconds);
    if (!(frames >= 0 && frames < 9223372036854775808.0))
        return FailOpen("Error: The frame rate and duration of %s give no frame count");
    m_FrameCount = int64_t(frames);

    if (!m_VideoDecoder.Init(1, uint32_t(m_Width), uint32_t(m_Height)) || (m_HasAlphaStream && !m_AlphaDecoder.Init(1, uint32_t(m_Width), uint32_t(m_Height))))
    {
        m_Open = true;
        m_Mode = 'r';
        Close();
        return false;
    }

    const bool splitAlpha = hints && (hints->GetAlphaLayout() == kVideoAlphaOwnPlane || hints->GetAlphaLayout() == kVideoAlphaSplit) && hints->GetSplitAlphaHint() == 1;
    m_OutputWidth = m_Width;
    m_OutputHeight = m_Height;
    int32_t attributeWidth = m_Width;
    if (!m_HasAlphaStream && splitAlpha)
    {
        m_OutputWidth = m_Width / 2;
        attributeWidth = m_Width / 2;
    }

    m_Attributes.SetSize(attributeWidth, m_Height);
    m_Attributes.SetFrameRate(float(m_FrameRate));
    const int64_t numerator = int64_t(m_DisplayWidth) * m_Height;
    const int64_t denominator = int64_t(m_DisplayHeight) * m_Width;
    if (numerator == 0 || denominator == 0)
        m_Attributes.SetPixelAspectRatio(1, 1);
    else
    {
        const int64_t divisor = std::gcd(numerator, denominator);
        m_Attributes.SetPixelAspectRatio(int32_t(numerator / divisor), int32_t(denominator / divisor));
    }
    m_Attributes.SetFrameCount(uint64_t(m_FrameCount));
    m_Attributes.SetAlphaLayout(splitAlpha ? (hints ? hints->GetAlphaLayout() : kVideoAlphaOwnPlane) : (m_HasAlphaStream ? kVideoAlphaOwnPlane : kVideoAlphaNone));
    m_Attributes.SetAudioTrackCount(uint16_t(m_Read.audioTracks.size()));
    for (size_t i = 0; i < m_Read.audioTracks.size(); ++i)
        if (const VorbisAudioTrack* track = m_Read.audioTracks[i])
        {
            m_Attributes.SetChannelCount(uint16_t(i), track->GetChannelCount());
            m_Attributes.SetSampleRate(uint16_t(i), track->GetSampleRate());
            m_Attributes.SetLanguage(uint16_t(i), track->GetLanguage());
        }

    m_Open = true;
    m_Mode = 'r';
    m_CurrentTime = 0;
    return true;
}

void VP8VideoMedia::EstimateFrameRate()
{
    SaveAndDisableAudio();
    int64_t read = 0, beforeFirstTimed = -1;
    uint64_t firstTimed = 0, last = 0;
    while (m_Read.blockTimeNs < uint64_t(kNanoseconds) && read < 50)
    {
        if (ReadNextVideoFrame() != kFrameRead)
            break;
        if (m_Read.blockTimeNs != 0 && beforeFirstTimed < 0)
        {
            beforeFirstTimed = read;
            firstTimed = m_Read.blockTimeNs;
        }
        ++read;
        last = m_Read.blockTimeNs;
    }
    // Fewer than two distinct timed frames tell no rate.
    m_FrameRate = kFallbackFrameRate;
    if (beforeFirstTimed >= 0 && last > firstTimed)
    {
        const double estimate = double(read - beforeFirstTimed - 1) * kNanoseconds / double(last - firstTimed);
        if (estimate >= kMinFrameRate)
            m_FrameRate = estimate;
    }
    ResetReadPosition();
    RestoreAudio();
}

VP8VideoMedia::ReadResult VP8VideoMedia::ReadNextVideoFrame()
{
    m_FrameBuffer.clear();
    m_AlphaBuffer.clear();
    bool frameRead = false;
    const std::vector<host::webm::Cluster>& clusters = m_Read.segment->GetClusters();
    for (;;)
    {
        if (m_Read.cluster < clusters.size() && m_Read.entry >= 0)
        {
            const host::webm::BlockEntry& block = clusters[m_Read.cluster].entries[size_t(m_Read.entry)];
            while (m_Read.frameIndex < block.frames.size())
            {
                if (block.track != m_Read.videoTrack)
                {
                    for (VorbisAudioTrack* track : m_Read.audioTracks)
                        if (track && track->GetTrackNumber() == block.track)
                        {
                            if (track->IsEnabled())
                                track->DecodeBlock(block, *m_Read.reader);
                            break;
                        }
                    m_Read.frameIndex = uint32_t(block.frames.size());
                    break;
                }
                if (frameRead)
                    return kFrameRead;
                const host::webm::FrameSpan& frame = block.frames[m_Read.frameIndex++];
                m_FrameBuffer.resize_uninitialized(size_t(frame.size));
                m_Read.blockTimeNs = uint64_t(block.timeNs);
                if (m_Read.reader->Read(frame.position, long(frame.size), m_FrameBuffer.data()) != 0)
                    return kReadError;
                if (block.isBlockGroup && block.hasAdditional)
                    m_AlphaBuffer.assign(block.additional.data(), block.additional.data() + block.additional.size());
                frameRead = true;
            }
        }
        m_Read.frameIndex = 0;
        if (m_Read.cluster >= clusters.size())
            return frameRead ? kFrameRead : kEndOfStream;
        ++m_Read.entry;
        if (size_t(m_Read.entry) >= clusters[m_Read.cluster].entries.size())
        {
            ++m_Read.cluster;
            m_Read.entry = -1;
        }
    }
}

bool VP8VideoMedia::DecodeReadFrame()
{
    if (!m_VideoDecoder.Decode(m_FrameBuffer.data(), m_FrameBuffer.size()))
        return false;
    // A key frame may change the coded size; such a frame would be converted past its planes.
    const host::webm::Planes planes = m_VideoDecoder.GetPlanes(false);
    if (int32_t(planes.width) != m_Width || int32_t(planes.height) != m_Height)
        return false;
    if (m_HasAlphaStream)
    {
        if (!m_AlphaDecoder.Decode(m_AlphaBuffer.data(), m_AlphaBuffer.size()))
            return false;
        const host::webm::Planes alpha = m_AlphaDecoder.GetPlanes(false);
        if (int32_t(alpha.width) != m_Width || int32_t(alpha.height) != m_Height)
            return false;
    }
    return true;
}

bool VP8VideoMedia::EndOfStream(VideoFrameInfo* info)
{
    const double t = double(m_Read.blockTimeNs) / kNanoseconds;
    m_FrameCount = TimeToFrame(t) + 1;
    m_Attributes.SetFrameCount(uint64_t(m_FrameCount));
    if (info)
        *info = {m_FrameCount - 1, t};
    return false;
}

void VP8VideoMedia::FinishFrame(VideoFrameInfo* info)
{
    m_CurrentTime = double(m_Read.blockTimeNs) / kNanoseconds;
    if (info)
        *info = {TimeToFrame(m_CurrentTime), m_CurrentTime};
    m_CurrentTime += 1 / m_FrameRate;
}

bool VP8VideoMedia::DecodeNextFrameToImage(ImageReference& image, VideoFrameInfo* info)
{
    if (!m_Open || m_Mode != 'r' || !image.GetImageData())
        return false;
    const ReadResult result = ReadNextVideoFrame();
    if (result == kEndOfStream)
        return EndOfStream(info);
    if (result == kReadError || !DecodeReadFrame())
        return false;
    if (image.GetWidth() < m_OutputWidth || image.GetHeight() < m_OutputHeight || image.GetFormat() != kTexFormatRGBA32)
        return false;
    const host::webm::Planes planes = m_VideoDecoder.GetPlanes(true);
    YCbCrImage source = {planes.plane[0], planes.plane[1], planes.plane[2], nullptr, planes.stride[0], planes.stride[1], planes.stride[2], 0, false, false};
    source.alphaInOwnPlane = m_HasAlphaStream;
    source.hasAlpha = m_Attributes.GetAlphaLayout() == kVideoAlphaOwnPlane || m_Attributes.GetAlphaLayout() == kVideoAlphaSplit;
    if (m_HasAlphaStream)
    {
        const host::webm::Planes alpha = m_AlphaDecoder.GetPlanes(true);
        source.alpha = alpha.plane[0];
        source.alphaStride = alpha.stride[0];
    }
    ConvertYCbCrToRGBA32(source, {image.GetImageData(), m_OutputWidth, m_OutputHeight, image.GetRowBytes()});
    FinishFrame(info);
    return true;
}

bool VP8VideoMedia::DecodeNextFrameToPlanes(ImageReference* y, ImageReference* u, ImageReference* v, VideoFrameInfo* info)
{
    if (!m_Open || m_Mode != 'r')
        return false;
    const ReadResult result = ReadNextVideoFrame();
    if (result == kEndOfStream)
        return EndOfStream(info);
    if (result == kReadError || !DecodeReadFrame())
        return false;
    if (y && u && v)
    {
        const host::webm::Planes planes = m_VideoDecoder.GetPlanes(true);
        const int32_t chromaWidth = planes.xChromaShift ? (m_DisplayWidth + 1) >> planes.xChromaShift : m_DisplayWidth;
        const int32_t chromaHeight = planes.yChromaShift ? (m_DisplayHeight + 1) >> planes.yChromaShift : m_DisplayHeight;
        const int32_t lumaWidth = std::min(m_DisplayWidth, int32_t(planes.width));
        const int32_t lumaHeight = std::min(m_DisplayHeight, int32_t(planes.height));
        const bool streamed = HasStreamingPlaneWrites();
        CopyPlane(*y, ImageReference(lumaWidth, lumaHeight, planes.stride[0], kTexFormatAlpha8, const_cast<uint8_t*>(planes.plane[0])), streamed);
        CopyPlane(*u, ImageReference(chromaWidth, chromaHeight, planes.stride[1], kTexFormatAlpha8, const_cast<uint8_t*>(planes.plane[1])), streamed);
        CopyPlane(*v, ImageReference(chromaWidth, chromaHeight, planes.stride[2], kTexFormatAlpha8, const_cast<uint8_t*>(planes.plane[2])), streamed);
        if (m_HasAlphaStream && y->GetWidth() >= 2 * lumaWidth)
        {
            const host::webm::Planes alpha = m_AlphaDecoder.GetPlanes(true);
            ImageReference right = y->ClipImage(m_DisplayWidth, 0, lumaWidth, lumaHeight);
            CopyPlane(right, ImageReference(lumaWidth, lumaHeight, alpha.stride[0], kTexFormatAlpha8, const_cast<uint8_t*>(alpha.plane[0])), streamed);
        }
    }
    FinishFrame(info);
    return true;
}

void VP8VideoMedia::SaveAndDisableAudio()
{
    m_SavedAudioEnabled.clear();
    for (VorbisAudioTrack* track : m_Read.audioTracks)
    {
        m_SavedAudioEnabled.push_back(track && track->IsEnabled());
        if (track)
            track->SetEnabled(false);
    }
}

void VP8VideoMedia::RestoreAudio()
{
    for (size_t i = 0; i < m_Read.audioTracks.size() && i < m_SavedAudioEnabled.size(); ++i)
        if (VorbisAudioTrack* track = m_Read.audioTracks[i])
        {
            const bool enable = m_SavedAudioEnabled[i];
            if (enable && !track->IsEnabled())
                track->Restart();
            track->SetEnabled(enable);
        }
}

bool VP8VideoMedia::SeekToTime(double t, double lookahead)
{
    const int64_t target = TimeToFrame(t);
    if (!m_Open || m_Mode != 'r' || target < 0 || target >= m_FrameCount)
        return false;
    if (target == TimeToFrame(m_CurrentTime))
        return true;
    const host::webm::Segment& segment = *m_Read.segment;
    if (!segment.HasCues())
        return false;
    const int64_t T = int64_t(t * kNanoseconds);
    host::webm::BlockPosition key;
    if (!segment.FindCueBlock(T, m_Read.videoTrack, key))
        return false;
    const int64_t K = segment.GetClusters()[key.cluster].entries[key.entry].timeNs;
    const int64_t keyFrame = TimeToFrame(double(K) / kNanoseconds + lookahead);
    const int64_t targetFrame = TimeToFrame(double(T) / kNanoseconds);
    const int64_t current = TimeToFrame(m_CurrentTime);
    if (target < current || T - K < T - int64_t(m_CurrentTime * kNanoseconds) || keyFrame >= targetFrame)
    {
        m_Read.cluster = key.cluster;
        m_Read.entry = int64_t(key.entry);
        m_Read.frameIndex = 0;
        m_Read.blockTimeNs = uint64_t(K);
    }
    SaveAndDisableAudio();
    if (keyFrame >= targetFrame)
        m_CurrentTime = double(m_Read.blockTimeNs) / kNanoseconds;
    else
    {
        // Until the frame before the target is decoded. Block times are rounded to the
        // file's timecode unit, so frames are compared, not times.
        do
        {
            if (ReadNextVideoFrame() != kFrameRead)
                break;
            m_VideoDecoder.Decode(m_FrameBuffer.data(), m_FrameBuffer.size());
            if (m_HasAlphaStream)
                m_AlphaDecoder.Decode(m_AlphaBuffer.data(), m_AlphaBuffer.size());
            m_CurrentTime = double(m_Read.blockTimeNs) / kNanoseconds;
        } while (TimeToFrame(m_CurrentTime + lookahead) + 1 < targetFrame);
    }
    RestoreAudio();
    return true;
}

bool VP8VideoMedia::SkipFrames(uint64_t count)
{
    if (count == 0)
        return true;
    if (!m_Open || m_Mode != 'r')
        return false;
    SaveAndDisableAudio();
    bool ok = true;
    for (uint64_t i = 0; i < count; ++i)
    {
        const ReadResult result = ReadNextVideoFrame();
        if (result == kReadError)
        {
            ok = false;
            break;
        }
        if (result == kFrameRead)
        {
            m_VideoDecoder.Decode(m_FrameBuffer.data(), m_FrameBuffer.size());
            if (m_HasAlphaStream)
                m_AlphaDecoder.Decode(m_AlphaBuffer.data(), m_AlphaBuffer.size());
        }
        m_CurrentTime = double(m_Read.blockTimeNs) / kNanoseconds + 1 / m_FrameRate;
    }
    RestoreAudio();
    return ok;
}

bool VP8VideoMedia::Rewind()
{
    if (!m_Open || m_Mode != 'r' || m_Read.videoTrack == 0)
        return false;
    host::webm::BlockPosition start;
    if (m_Read.segment->SeekTrack(m_Read.videoTrack, 0, start))
    {
        m_Read.cluster = start.cluster;
        m_Read.entry = int64_t(start.entry);
    }
    else
        ResetReadPosition();
    m_Read.frameIndex = 0;
    m_CurrentTime = 0;
    // Decoding runs ahead of playback: the clip's last samples, decoded but not handed out yet,
    // play before the start again, or every loop loses them.
    for (VorbisAudioTrack* track : m_Read.audioTracks)
        if (track)
            track->RestartDecoder();
    return true;
}

void VP8VideoMedia::SetAudioTrackEnabled(uint16_t track, bool enabled)
{
    if (track < m_Read.audioTracks.size() && m_Read.audioTracks[track])
        m_Read.audioTracks[track]->SetEnabled(enabled);
}

bool VP8VideoMedia::GetAudioSamples(uint16_t track, dynamic_array<float>& samples)
{
    if (!m_Open || m_Mode != 'r' || track >= m_Read.audioTracks.size() || !m_Read.audioTracks[track])
        return false;
    dynamic_array<float>& queued = m_Read.audioTracks[track]->GetSamples();
    const size_t n = samples.size();
    if (n > 0 && n < queued.size())
    {
        std::copy(queued.begin(), queued.begin() + n, samples.begin());
        queued.erase(queued.begin(), queued.begin() + n);
    }
    else
    {
        samples.swap(queued);
        queued.clear();
    }
    return true;
}

bool VP8VideoMedia::Close()
{
    if (!m_Open)
    {
        TearDownReadState();
        return true;
    }
    if (m_Mode == 'r')
    {
        m_VideoDecoder.Destroy();
        if (m_HasAlphaStream)
            m_AlphaDecoder.Destroy();
        TearDownReadState();
    }
    m_Attributes = VP8MediaAttributes();
    m_CurrentTime = 0;
    m_FrameCount = -1;
    m_Open = false;
    m_Mode = 0;
    return true;
}
