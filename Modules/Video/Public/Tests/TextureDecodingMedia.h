#pragma once
// A clip media that decodes into textures of its own: frame k at k / rate seconds, decoded one
// by one up to a limit the test sets, each decode after the test's hook; what it is asked to
// write into a target is remembered.
#include <atomic>
#include <cmath>
#include <functional>
#include <vector>
#include "Modules/Video/Public/VideoMedia.h"

class TextureDecodingMedia : public VideoClipMedia
{
public:
    TextureDecodingMedia(int32_t width, int32_t height, float rate, uint64_t frames)
    {
        attributes.SetSize(width, height);
        attributes.SetFrameRate(rate);
        attributes.SetFrameCount(frames);
        limit = int64_t(frames);
    }
    const MediaAttributes& GetAttributes() const override { return attributes; }
    void SetAudioTrackEnabled(uint16_t, bool) override {}
    bool GetAudioSamples(uint16_t, dynamic_array<float>&) override { return false; }
    bool SeekToTime(double, double) override { return true; }
    uint64_t GetFrameCount() const override { return attributes.GetFrameCount(); }
    void GetFrameRange(int64_t& first, int64_t& count) const override { first = 0, count = int64_t(attributes.GetFrameCount()); }
    const core::string& GetPath() const override { return path; }
    bool OpenRange(const char*, uint64_t, uint64_t, char, const MediaAttributes*) override { return true; }
    bool Close() override { return true; }
    bool DecodeNextFrameToImage(ImageReference&, VideoFrameInfo*) override { return false; }
    bool SupportsTextureOutput() const override { return true; }

    bool IsTextureBufferedEnough() override { return decoded.load() >= 2; }
    int32_t GetTextureReadyFrameCount() override { return int32_t(decoded.load()); }
    bool GetDecodedFrameTime(double& time) override
    {
        const int64_t n = decoded.load();
        time = n > 0 ? FrameToTime(n - 1) : 0;
        return n > 0;
    }
    bool GetNextTextureFrameTime(double& time) override { return GetDecodedFrameTime(time); }
    bool HasFrameToDecode() override { return decoded.load() < limit; }
    bool DecodeNextFrameToTexture() override
    {
        if (hook)
            hook();
        ++decoded;
        return true;
    }
    bool WriteFrameToTexture(Texture&, double time, int64_t* frameIndex) override
    {
        written.push_back(time);
        if (frameIndex)
            *frameIndex = int64_t(std::floor(time * attributes.GetFrameRate() + 1e-6));
        return true;
    }

    SimpleMediaAttributes attributes;
    core::string path;
    std::function<void()> hook;
    std::atomic<int64_t> decoded{0};
    int64_t limit;
    std::vector<double> written;
};
