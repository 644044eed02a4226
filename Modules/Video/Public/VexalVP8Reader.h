#pragma once
// The WebM index's byte source over a video data provider: a web provider for URLs, a file
// provider for everything else.
#include <cstdint>
#include "Host/Media/WebM/WebmSegment.h"

class VideoDataProvider;

namespace vpx_types
{
class VexalVP8Reader : public host::webm::IMkvReader
{
public:
    VexalVP8Reader() = default;
    ~VexalVP8Reader() override;
    VexalVP8Reader(const VexalVP8Reader&) = delete;
    VexalVP8Reader& operator=(const VexalVP8Reader&) = delete;

    int32_t Open(const char* path, uint64_t offset, uint64_t size);
    int Read(int64_t position, long length, unsigned char* buffer) override;
    int Length(int64_t* total, int64_t* available) override;

private:
    VideoDataProvider* m_Provider = nullptr;
};
} // namespace vpx_types
