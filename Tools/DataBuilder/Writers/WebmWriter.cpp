#include "Tools/DataBuilder/Writers/WebmWriter.h"
#include <cstring>

namespace ebml
{
void AppendId(std::vector<uint8_t>& out, uint32_t id)
{
    int bytes = id > 0xFFFFFF ? 4 : id > 0xFFFF ? 3
                                : id > 0xFF     ? 2
                                                : 1;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(id >> (8 * i)));
}

void AppendSize(std::vector<uint8_t>& out, uint64_t size)
{
    // The shortest length whose all-ones value (reserved for unknown) stays above the size.
    int length = 1;
    while (length < 8 && size >= (uint64_t(1) << (7 * length)) - 1)
        ++length;
    const uint64_t marked = size | (uint64_t(1) << (7 * length));
    for (int i = length - 1; i >= 0; --i)
        out.push_back(uint8_t(marked >> (8 * i)));
}

std::vector<uint8_t> Element(uint32_t id, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> out;
    AppendId(out, id);
    AppendSize(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> Unsigned(uint32_t id, uint64_t value)
{
    std::vector<uint8_t> body;
    int bytes = 1;
    while (bytes < 8 && (value >> (8 * bytes)) != 0)
        ++bytes;
    for (int i = bytes - 1; i >= 0; --i)
        body.push_back(uint8_t(value >> (8 * i)));
    return Element(id, body);
}

std::vector<uint8_t> Float(uint32_t id, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    std::vector<uint8_t> body;
    for (int i = 7; i >= 0; --i)
        body.push_back(uint8_t(bits >> (8 * i)));
    return Element(id, body);
}

std::vector<uint8_t> String(uint32_t id, const std::string& value) { return Element(id, std::vector<uint8_t>(value.begin(), value.end())); }
} // namespace ebml

namespace
{
void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& piece) { out.insert(out.end(), piece.begin(), piece.end()); }

std::vector<uint8_t> TrackEntry(const WebmTrackDescription& track)
{
    std::vector<uint8_t> body;
    Append(body, ebml::Unsigned(0xD7, track.number));
    Append(body, ebml::Unsigned(0x73C5, track.number));
    Append(body, ebml::Unsigned(0x83, uint64_t(track.type)));
    Append(body, ebml::String(0x86, track.codecId));
    if (!track.codecPrivate.empty())
        Append(body, ebml::Element(0x63A2, track.codecPrivate));
    if (!track.language.empty())
        Append(body, ebml::String(0x22B59C, track.language));
    if (track.defaultDurationNs)
        Append(body, ebml::Unsigned(0x23E383, track.defaultDurationNs));
    if (track.type == 1)
    {
        std::vector<uint8_t> video;
        Append(video, ebml::Unsigned(0xB0, track.width));
        Append(video, ebml::Unsigned(0xBA, track.height));
        if (track.displayWidth)
            Append(video, ebml::Unsigned(0x54B0, track.displayWidth));
        if (track.displayHeight)
            Append(video, ebml::Unsigned(0x54BA, track.displayHeight));
        if (track.frameRate > 0)
            Append(video, ebml::Float(0x2383E3, track.frameRate));
        if (track.alphaMode)
            Append(video, ebml::Unsigned(0x53C0, track.alphaMode));
        Append(body, ebml::Element(0xE0, video));
    }
    else
    {
        std::vector<uint8_t> audio;
        Append(audio, ebml::Float(0xB5, track.samplingRate));
        Append(audio, ebml::Unsigned(0x9F, track.channels));
        Append(body, ebml::Element(0xE1, audio));
    }
    return ebml::Element(0xAE, body);
}

std::vector<uint8_t> BlockBody(const WebmBlockDescription& block, int64_t clusterMs, uint8_t flags)
{
    std::vector<uint8_t> body;
    ebml::AppendSize(body, block.track);
    const int16_t relative = int16_t(block.timeMs - clusterMs);
    body.push_back(uint8_t(uint16_t(relative) >> 8));
    body.push_back(uint8_t(relative));
    body.push_back(flags);
    Append(body, block.frame);
    return body;
}

std::vector<uint8_t> BlockElement(const WebmBlockDescription& block, int64_t clusterMs)
{
    if (!block.hasAlpha)
        return ebml::Element(0xA3, BlockBody(block, clusterMs, block.key ? 0x80 : 0x00));
    std::vector<uint8_t> group = ebml::Element(0xA1, BlockBody(block, clusterMs, 0x00));
    std::vector<uint8_t> more;
    Append(more, ebml::Unsigned(0xEE, 1));
    Append(more, ebml::Element(0xA5, block.alpha));
    Append(group, ebml::Element(0x75A1, ebml::Element(0xA6, more)));
    if (!block.key)
        Append(group, ebml::Unsigned(0xFB, 1));
    return ebml::Element(0xA0, group);
}
} // namespace

std::vector<uint8_t> WriteWebm(const WebmDescription& description)
{
    std::vector<uint8_t> header;
    Append(header, ebml::Unsigned(0x4286, 1));
    Append(header, ebml::Unsigned(0x42F7, 1));
    Append(header, ebml::Unsigned(0x42F2, 4));
    Append(header, ebml::Unsigned(0x42F3, 8));
    Append(header, ebml::String(0x4282, "webm"));
    Append(header, ebml::Unsigned(0x4287, 4));
    Append(header, ebml::Unsigned(0x4285, 2));
    std::vector<uint8_t> file = ebml::Element(0x1A45DFA3, header);

    std::vector<uint8_t> segment;
    std::vector<uint8_t> info;
    Append(info, ebml::Unsigned(0x2AD7B1, 1000000));
    if (description.durationMs >= 0)
        Append(info, ebml::Float(0x4489, description.durationMs));
    Append(info, ebml::String(0x4D80, "vxdata"));
    Append(info, ebml::String(0x5741, "vxdata"));
    Append(segment, ebml::Element(0x1549A966, info));
    std::vector<uint8_t> tracks;
    uint64_t videoTrack = 0;
    for (const WebmTrackDescription& track : description.tracks)
    {
        Append(tracks, TrackEntry(track));
        if (track.type == 1 && !videoTrack)
            videoTrack = track.number;
    }
    Append(segment, ebml::Element(0x1654AE6B, tracks));

    std::vector<uint8_t> cues;
    size_t next = 0;
    while (next < description.blocks.size())
    {
        const int64_t clusterMs = description.blocks[next].timeMs;
        std::vector<uint8_t> cluster = ebml::Unsigned(0xE7, uint64_t(clusterMs));
        uint32_t videoBlocks = 0;
        uint64_t blockNumber = 0;
        bool cued = false;
        for (; next < description.blocks.size(); ++next)
        {
            const WebmBlockDescription& block = description.blocks[next];
            const bool isVideo = block.track == videoTrack;
            if (isVideo && block.key && videoBlocks >= description.videoBlocksPerCluster)
                break;
            if (block.timeMs - clusterMs > 32767)
                break;
            ++blockNumber;
            if (isVideo && block.key && !cued && description.cues)
            {
                std::vector<uint8_t> positions;
                Append(positions, ebml::Unsigned(0xF7, videoTrack));
                Append(positions, ebml::Unsigned(0xF1, segment.size()));
                Append(positions, ebml::Unsigned(0x5378, blockNumber));
                std::vector<uint8_t> point = ebml::Unsigned(0xB3, uint64_t(block.timeMs));
                Append(point, ebml::Element(0xB7, positions));
                Append(cues, ebml::Element(0xBB, point));
                cued = true;
            }
            videoBlocks += isVideo;
            Append(cluster, BlockElement(block, clusterMs));
        }
        Append(segment, ebml::Element(0x1F43B675, cluster));
    }
    if (!cues.empty())
        Append(segment, ebml::Element(0x1C53BB6B, cues));
    Append(file, ebml::Element(0x18538067, segment));
    return file;
}

std::vector<uint8_t> LaceVorbisHeaders(const std::vector<uint8_t>& identification, const std::vector<uint8_t>& comment, const std::vector<uint8_t>& setup)
{
    std::vector<uint8_t> out = {2};
    for (const std::vector<uint8_t>* packet : {&identification, &comment})
    {
        size_t size = packet->size();
        while (size >= 255)
        {
            out.push_back(255);
            size -= 255;
        }
        out.push_back(uint8_t(size));
    }
    Append(out, identification);
    Append(out, comment);
    Append(out, setup);
    return out;
}
