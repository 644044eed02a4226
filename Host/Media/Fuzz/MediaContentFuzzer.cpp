// Feeds arbitrary bytes to the media kit as a movie's content (the raw form or WebM), then
// reads what a player reads: each track's description, a few frames found by time and decoded,
// and the first samples of every audio track.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>
#include "Host/Media/MediaContent.h"
#include "Host/Media/Tests/MemoryByteSource.h"
#include "Tests/Fixtures/FuzzInput.h"

using namespace host::media;


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceFuzzLog();
    std::string error;
    std::unique_ptr<MediaContent> content = OpenMediaContent(std::make_shared<MemoryByteSource>(std::vector<uint8_t>(data, data + size)), error);
    if (!content)
    {
        if (error.empty())
            std::abort();
        return 0;
    }
    for (const ContentTrack& track : content->GetTracks())
        (void)track.nominalFrameRate;
    const CMVideoDimensions frame = content->GetFrameSize();
    const size_t frames = content->GetVideoFrameCount();
    if (frames > 0 && frame.width > 0 && frame.height > 0 && int64_t(frame.width) * frame.height <= 256 * 256)
    {
        std::vector<uint8_t> bgra(size_t(frame.width) * size_t(frame.height) * 4);
        for (size_t k = 0; k < frames && k < 4; ++k)
        {
            size_t found = 0;
            if (!content->FindVideoFrame(content->GetVideoFrameTime(k), found) || found >= frames)
                std::abort();
            content->IsKeyFrame(k);
            content->DecodeVideoFrame(k, bgra.data());
        }
    }
    size_t audio = 0;
    for (const ContentTrack& track : content->GetTracks())
    {
        if (track.mediaType != kCMMediaType_Audio)
            continue;
        const uint32_t channels = track.format.audio.mChannelsPerFrame;
        if (channels == 0 || channels > 32)
        {
            ++audio;
            continue;
        }
        std::vector<std::vector<float>> planes(channels, std::vector<float>(1024));
        std::vector<float*> pointers;
        for (auto& plane : planes)
            pointers.push_back(plane.data());
        uint32_t got = 0;
        if (content->ReadAudio(audio, 0, 1024, pointers.data(), got) && got > 1024)
            std::abort();
        content->ReadAudio(audio, 5000, 1024, pointers.data(), got);
        ++audio;
    }
    return 0;
}
