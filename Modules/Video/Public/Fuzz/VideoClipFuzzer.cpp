// Feeds arbitrary bytes to the video clip's reader as a WebM file: opened as a clip is, its
// first frames decoded to an image and to planes, its sound read, then a seek, a skip and a
// rewind, as a player drives it.
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "Modules/Video/Public/VP8VideoMedia.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Tests/Fixtures/FuzzStartup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFileFuzzTargetOnce();
    const std::string path = WriteFuzzFile(data, size, ".webm");
    VP8VideoMedia media;
    if (!media.Open(path.c_str(), 'r', nullptr))
    {
        if (media.GetFrameCount() != uint64_t(-1))
            std::abort();
        return 0;
    }
    const MediaAttributes& attributes = media.GetAttributes();
    int32_t width = 0, height = 0;
    attributes.GetSize(width, height);
    if (width > 0 && height > 0 && int64_t(width) * height <= 256 * 256)
    {
        std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
        ImageReference image(width, height, width * 4, kTexFormatRGBA32, rgba.data());
        VideoFrameInfo info;
        for (int i = 0; i < 3; ++i)
            media.DecodeNextFrameToImage(image, &info);
        std::vector<uint8_t> y(size_t(width) * size_t(height)), u(y.size()), v(y.size());
        ImageReference yPlane(width, height, width, kTexFormatAlpha8, y.data());
        ImageReference uPlane(width / 2 + 1, height / 2 + 1, width / 2 + 1, kTexFormatAlpha8, u.data());
        ImageReference vPlane(width / 2 + 1, height / 2 + 1, width / 2 + 1, kTexFormatAlpha8, v.data());
        media.DecodeNextFrameToPlanes(&yPlane, &uPlane, &vPlane, &info);
        media.SeekToTime(0.5, 0);
        media.DecodeNextFrameToImage(image, &info);
    }
    dynamic_array<float> samples;
    for (uint16_t track = 0; track < attributes.GetAudioTrackCount() && track < 4; ++track)
    {
        media.SetAudioTrackEnabled(track, true);
        media.GetAudioSamples(track, samples);
    }
    media.SkipFrames(2);
    media.Rewind();
    media.Close();
    return 0;
}
