#pragma once
// Writes WebM files from already encoded frames: the EBML header, the info, one video track and
// any audio tracks, clusters of simple blocks (block groups where a frame carries an alpha
// addition) and, when asked, one cue per cluster. Every size is known, so the bytes depend only
// on the description.
#include <cstdint>
#include <string>
#include <vector>

struct WebmTrackDescription
{
    uint64_t number = 1;
    // 1 video, 2 audio.
    int type = 1;
    std::string codecId = "V_VP8";
    std::vector<uint8_t> codecPrivate;
    std::string language;
    // Omitted when 0.
    uint64_t defaultDurationNs = 0;
    uint64_t width = 0, height = 0;
    uint64_t displayWidth = 0, displayHeight = 0;
    double frameRate = 0;
    uint64_t alphaMode = 0;
    double samplingRate = 0;
    uint64_t channels = 0;
};

struct WebmBlockDescription
{
    uint64_t track = 1;
    // Milliseconds (the file's timecode scale is 1 ms).
    int64_t timeMs = 0;
    bool key = true;
    std::vector<uint8_t> frame;
    bool hasAlpha = false;
    std::vector<uint8_t> alpha;
};

struct WebmDescription
{
    std::vector<WebmTrackDescription> tracks;
    // In time order.
    std::vector<WebmBlockDescription> blocks;
    // A new cluster starts at a key video block once this many video blocks are in the current one.
    uint32_t videoBlocksPerCluster = 10;
    bool cues = true;
    // Omitted when negative.
    double durationMs = -1;
};

std::vector<uint8_t> WriteWebm(const WebmDescription& description);

// The Xiph-laced codec private data of a Vorbis track from its three header packets.
std::vector<uint8_t> LaceVorbisHeaders(const std::vector<uint8_t>& identification, const std::vector<uint8_t>& comment, const std::vector<uint8_t>& setup);

// EBML pieces, for tests that lay damaged files by hand.
namespace ebml
{
void AppendId(std::vector<uint8_t>& out, uint32_t id);
void AppendSize(std::vector<uint8_t>& out, uint64_t size);
std::vector<uint8_t> Element(uint32_t id, const std::vector<uint8_t>& body);
std::vector<uint8_t> Unsigned(uint32_t id, uint64_t value);
std::vector<uint8_t> Float(uint32_t id, double value);
std::vector<uint8_t> String(uint32_t id, const std::string& value);
} // namespace ebml
