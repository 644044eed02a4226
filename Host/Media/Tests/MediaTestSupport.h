#pragma once
// Raw movies laid byte by byte, a virtual main run loop the kit's clock follows, and a resource
// loader delegate that serves a movie from memory and records the ranges asked.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>
#include "Host/App/Clock.h"
#include "Host/App/NotificationCenter.h"
#include "Host/App/RunLoop.h"
#include "Host/Media/Asset.h"
#include "Host/Media/Player.h"

namespace media_test
{
using Bytes = std::vector<uint8_t>;

inline void PutU32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

struct RawMovie
{
    uint32_t width = 2, height = 2, timescale = 10, ticks = 1, frames = 20, flags = 0;
    uint32_t channels = 0, rate = 0, audioFrames = 0;
    // Pixel (x, y) of frame k as B, G, R, A.
    std::function<void(uint32_t k, uint32_t x, uint32_t y, uint8_t* bgra)> pixel = [](uint32_t k, uint32_t x, uint32_t y, uint8_t* p) {
        p[0] = uint8_t(k);
        p[1] = uint8_t(x);
        p[2] = uint8_t(y);
        p[3] = 255;
    };
    std::function<float(uint32_t frame, uint32_t channel)> sample = [](uint32_t frame, uint32_t channel) { return float(frame) + float(channel) * 0.5f; };

    size_t FrameBytes() const { return size_t(width) * height * 4; }
    Bytes Frame(uint32_t k) const
    {
        Bytes out(FrameBytes());
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                pixel(k, x, y, &out[(size_t(y) * width + x) * 4]);
        return out;
    }
    Bytes Lay() const
    {
        Bytes out = {'V', 'X', 'M', 'V'};
        for (uint32_t v : {1u, width, height, timescale, ticks, frames, flags, channels, rate, audioFrames})
            PutU32(out, v);
        for (uint32_t k = 0; k < frames; ++k)
        {
            const Bytes f = Frame(k);
            out.insert(out.end(), f.begin(), f.end());
        }
        for (uint32_t i = 0; i < audioFrames; ++i)
            for (uint32_t c = 0; c < channels; ++c)
            {
                const float s = sample(i, c);
                uint8_t b[4];
                std::memcpy(b, &s, 4);
                out.insert(out.end(), b, b + 4);
            }
        return out;
    }
};

// A file under the temporary folder, removed with the object.
class TempFile
{
public:
    explicit TempFile(const Bytes& bytes)
    {
        char name[] = "/tmp/vxmediaXXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        m_Path = name;
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        close(fd);
    }
    ~TempFile() { std::remove(m_Path.c_str()); }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

// Serves the bytes for the "vexalvideo" scheme; read failures from a chosen offset on.
class MemoryDelegate : public host::media::AVAssetResourceLoaderDelegate
{
public:
    explicit MemoryDelegate(Bytes bytes) : m_Bytes(std::move(bytes)) {}
    struct Asked
    {
        int64_t offset, length;
        bool info;
        bool operator==(const Asked& o) const { return offset == o.offset && length == o.length && info == o.info; }
    };
    bool shouldWaitForLoadingOfRequestedResource(host::media::AVAssetResourceLoader*, host::media::AVAssetResourceLoadingRequest* request) override
    {
        if (request->request().scheme() != "vexalvideo")
            return false;
        auto* data = request->dataRequest();
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Asked.push_back({data->requestedOffset(), data->requestedLength(), request->contentInformationRequest() != nullptr});
        }
        if (auto* info = request->contentInformationRequest())
        {
            info->contentType = "public.mpeg-4";
            info->contentLength = int64_t(m_Bytes.size());
            info->byteRangeAccessSupported = true;
        }
        if (hold)
            return true;
        if (failFrom >= 0 && data->requestedOffset() + data->requestedLength() > failFrom)
        {
            request->finishLoadingWithError(host::media::MakeError(-1, "read failed"));
            return true;
        }
        const int64_t end = std::min<int64_t>(int64_t(m_Bytes.size()), data->requestedOffset() + std::min<int64_t>(data->requestedLength(), pieceLimit));
        if (data->requestedOffset() < end)
            data->respondWithData(m_Bytes.data() + data->requestedOffset(), size_t(end - data->requestedOffset()));
        request->finishLoading();
        return true;
    }
    void didCancelLoadingRequest(host::media::AVAssetResourceLoader*, host::media::AVAssetResourceLoadingRequest* request) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        ++cancelled;
        cancelledWasMarked = request->isCancelled();
    }
    std::vector<Asked> TakeAsked()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        std::vector<Asked> out;
        out.swap(m_Asked);
        return out;
    }

    int64_t failFrom = -1;
    int64_t pieceLimit = INT64_MAX;
    bool hold = false;
    int cancelled = 0;
    bool cancelledWasMarked = false;

private:
    Bytes m_Bytes;
    std::mutex m_Lock;
    std::vector<Asked> m_Asked;
};

// The main run loop on a virtual clock, which the kit's clock follows.
class MediaTest : public testing::Test
{
protected:
    void SetUp() override
    {
        host::media::SetMainThread();
        auto clock = std::make_unique<host::app::VirtualClock>();
        m_Clock = clock.get();
        host::app::ResetMainRunLoop(std::move(clock));
        host::media::SetMediaClock(nullptr);
    }
    void TearDown() override
    {
        host::media::WaitUntilMediaIdle();
        Settle();
        host::app::GetDefaultNotificationCenter().RemoveAllObservers();
    }
    // Runs what the queues and the run loop hold now, without moving the clock.
    void Settle()
    {
        for (int i = 0; i < 8; ++i)
        {
            host::media::WaitUntilMediaIdle();
            if (!host::app::GetMainRunLoop().RunOnce())
                break;
        }
        host::media::WaitUntilMediaIdle();
    }
    // Moves the clock in steps of at most 10 ms, turning the run loop at each.
    void Advance(double seconds)
    {
        while (seconds > 1e-12)
        {
            const double step = std::min(seconds, 0.01);
            m_Clock->Advance(step);
            seconds -= step;
            Settle();
        }
    }
    host::media::AVPlayerItemRef ReadyItem(const host::media::AVAssetRef& asset)
    {
        auto item = host::media::AVPlayerItem::playerItemWithAsset(asset);
        Settle();
        EXPECT_EQ(item->status(), host::media::AVPlayerItemStatusReadyToPlay);
        return item;
    }
    host::app::VirtualClock* m_Clock = nullptr;
};
} // namespace media_test
