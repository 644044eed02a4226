#include "Modules/Video/Public/VideoMedia.h"
#include <algorithm>
#include "Modules/Video/Public/VP8VideoMedia.h"
#include "Runtime/Memory/MemoryMacros.h"

bool VideoMedia::ReadNextFrame(ImageReference& image) { return DecodeNextFrameToImage(image, nullptr); }

double VideoMedia::GetDuration() const
{
    const double rate = GetAttributes().GetFrameRate();
    return rate > 0 ? double(GetFrameCount()) / rate : 0;
}

int64_t VideoMedia::TimeToFrame(double time) const { return int64_t(time * GetAttributes().GetFrameRate() + 0.5); }

double VideoMedia::FrameToTime(int64_t frame) const { return double(frame) / GetAttributes().GetFrameRate(); }

void VideoRunningAverage::AddSample(float x)
{
    float value = 0;
    m_Value.compare_exchange_strong(value, x);
    value = m_Value.load();
    while (!m_Value.compare_exchange_weak(value, x * m_Smoothing + value * (1 - m_Smoothing)))
    {
    }
}

void VideoRunningAverage::SetSmoothing(float smoothing) { m_Smoothing = std::clamp(smoothing, 0.0f, 1.0f); }

TestHook<VideoMedia*(int32_t format)> gCreateMediaForFormatHook;

namespace
{
VideoMedia* CreateOwnMedia(int32_t format)
{
    if (format == kVideoMediaFormatVP8)
        return VX_NEW(VP8VideoMedia, kMemVideo);
    return nullptr;
}
} // namespace

VideoMedia* CreateMediaForFormat(int32_t format)
{
    auto* create = gCreateMediaForFormatHook.Resolve(&CreateOwnMedia);
    return create != nullptr ? create(format) : nullptr;
}

void DestroyMedia(VideoMedia* media)
{
    if (media)
        VX_DELETE(media, kMemVideo);
}

namespace
{
template <int32_t Kind>
VideoMedia* OpenForReading(const char* path, const MediaAttributes* hints)
{
    VideoMedia* media = CreateMediaForFormat(Kind);
    if (media && !media->Open(path, 'r', hints))
    {
        DestroyMedia(media);
        return nullptr;
    }
    return media;
}

template <int32_t Kind>
VideoMedia* OpenForWriting(const char* path)
{
    VideoMedia* media = CreateMediaForFormat(Kind);
    if (media && !media->Open(path, 'w', nullptr))
    {
        DestroyMedia(media);
        return nullptr;
    }
    return media;
}

const VideoMediaCreator kCreators[] = {
    {0, OpenForReading<0>, OpenForWriting<0>},
    {3, OpenForReading<3>, OpenForWriting<3>},
    {4, OpenForReading<4>, OpenForWriting<4>},
};
} // namespace

const VideoMediaCreator* GetVideoMediaCreators(size_t& count)
{
    count = sizeof(kCreators) / sizeof(kCreators[0]);
    return kCreators;
}
