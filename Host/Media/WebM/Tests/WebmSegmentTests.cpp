#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Host/Media/WebM/VorbisDecoder.h"
#include "Host/Media/WebM/WebmSegment.h"

namespace
{
using Bytes = std::vector<uint8_t>;

class MemoryReader : public host::webm::IMkvReader
{
public:
    explicit MemoryReader(Bytes bytes) : m_Bytes(std::move(bytes)) {}
    int Read(int64_t position, long length, unsigned char* buffer) override
    {
        if (position < 0 || length < 0 || uint64_t(position) + uint64_t(length) > m_Bytes.size())
            return -1;
        std::memcpy(buffer, m_Bytes.data() + position, size_t(length));
        return 0;
    }
    int Length(int64_t* total, int64_t* available) override
    {
        *total = *available = int64_t(m_Bytes.size());
        return 0;
    }

private:
    Bytes m_Bytes;
};

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// EBML header: DocType "webm".
const Bytes kHeader = {0x1A, 0x45, 0xDF, 0xA3, 0x87, 0x42, 0x82, 0x84, 'w', 'e', 'b', 'm'};
// Info: TimecodeScale 1,000,000 (0x0F4240).
const Bytes kInfo = {0x15, 0x49, 0xA9, 0x66, 0x87, 0x2A, 0xD7, 0xB1, 0x83, 0x0F, 0x42, 0x40};
// Tracks: one entry, number 1, type 1, "V_VP8", video 16 x 16.
const Bytes kTracks = {0x16, 0x54, 0xAE, 0x6B, 0x97, 0xAE, 0x95, 0xD7, 0x81, 0x01, 0x83, 0x81, 0x01, 0x86, 0x85, 'V', '_', 'V', 'P', '8', 0xE0, 0x86, 0xB0, 0x81, 0x10, 0xBA, 0x81, 0x10};
// Cluster at timecode 5: one simple block of track 1, relative time 2, key, frame AA BB CC.
const Bytes kCluster = {0x1F, 0x43, 0xB6, 0x75, 0x8C, 0xE7, 0x81, 0x05, 0xA3, 0x87, 0x81, 0x00, 0x02, 0x80, 0xAA, 0xBB, 0xCC};

Bytes Segment(const Bytes& body)
{
    Bytes out = {0x18, 0x53, 0x80, 0x67, uint8_t(0x80 | body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

host::webm::SegmentError LoadError(const Bytes& file)
{
    MemoryReader reader(file);
    host::webm::Segment segment;
    host::webm::SegmentError error;
    segment.Load(reader, error);
    return error;
}
} // namespace

TEST(WebmSegment, AHandLaidFileIndexesItsTrackClusterBlockAndFrame)
{
    const Bytes file = Join({kHeader, Segment(Join({kInfo, kTracks, kCluster}))});
    MemoryReader reader(file);
    host::webm::Segment segment;
    host::webm::SegmentError error;
    ASSERT_TRUE(segment.Load(reader, error));
    ASSERT_EQ(segment.GetTracks().size(), 1u);
    const host::webm::Track& track = segment.GetTracks()[0];
    EXPECT_EQ(track.number, 1u);
    EXPECT_EQ(track.type, host::webm::kTrackVideo);
    EXPECT_EQ(track.codecId, "V_VP8");
    EXPECT_EQ(track.width, 16);
    EXPECT_EQ(track.displayHeight, 16);
    ASSERT_EQ(segment.GetClusters().size(), 1u);
    const host::webm::Cluster& cluster = segment.GetClusters()[0];
    EXPECT_EQ(cluster.segmentPosition, kInfo.size() + kTracks.size());
    ASSERT_EQ(cluster.entries.size(), 1u);
    const host::webm::BlockEntry& block = cluster.entries[0];
    EXPECT_EQ(block.timeNs, 7000000);
    EXPECT_TRUE(block.isKey);
    ASSERT_EQ(block.frames.size(), 1u);
    EXPECT_EQ(block.frames[0].size, 3);
    EXPECT_EQ(file[size_t(block.frames[0].position)], 0xAA);
    EXPECT_FALSE(segment.HasCues());
}

TEST(WebmSegment, DamagedFilesFailAtTheStepTheyBreak)
{
    Bytes blockPastCluster = kCluster;
    blockPastCluster[4] = 0x86; // the cluster ends before its block does
    const struct
    {
        const char* name;
        Bytes file;
        host::webm::SegmentError error;
    } cases[] = {
        {"truncated EBML header", Bytes(kHeader.begin(), kHeader.begin() + 7), host::webm::SegmentError::kHeader},
        {"not EBML", {0x42, 0x42, 0x42, 0x42}, host::webm::SegmentError::kHeader},
        {"no segment", kHeader, host::webm::SegmentError::kSegment},
        {"block past its cluster", Join({kHeader, Segment(Join({kInfo, kTracks, blockPastCluster}))}), host::webm::SegmentError::kLoad},
        {"truncated frame", [] {
             Bytes file = Join({kHeader, Segment(Join({kInfo, kTracks, kCluster}))});
             file.pop_back();
             return file;
         }(),
         host::webm::SegmentError::kLoad},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadError(c.file), c.error);
    }
}

// Info with TimecodeScale 1,000,000 and an 8-byte float Duration (0x4489).
Bytes InfoWithDuration(std::initializer_list<uint8_t> duration)
{
    Bytes info = {0x15, 0x49, 0xA9, 0x66, 0x92, 0x2A, 0xD7, 0xB1, 0x83, 0x0F, 0x42, 0x40, 0x44, 0x89, 0x88};
    info.insert(info.end(), duration);
    return info;
}

// A cluster whose Timecode (0xE7) is `timecode` (8 bytes here) holding the block of kCluster
// at a relative time of `offset`.
Bytes ClusterAt(uint64_t timecode, int16_t offset)
{
    Bytes cluster = {0x1F, 0x43, 0xB6, 0x75, 0x93, 0xE7, 0x88};
    for (int shift = 56; shift >= 0; shift -= 8)
        cluster.push_back(uint8_t(timecode >> shift));
    const Bytes block = {0xA3, 0x87, 0x81, uint8_t(uint16_t(offset) >> 8), uint8_t(offset), 0x80, 0xAA, 0xBB, 0xCC};
    cluster.insert(cluster.end(), block.begin(), block.end());
    return cluster;
}

// Times are kept as signed nanosecond counts: a value whose count does not fit is refused,
// never converted out of range.
TEST(WebmSegment, TimesWhoseNanosecondsDoNotFitAreRefused)
{
    const struct
    {
        const char* name;
        Bytes file;
        bool loads;
        int64_t durationNs;
    } cases[] = {
        {"duration of 5 ms", Join({kHeader, Segment(Join({InfoWithDuration({0x40, 0x14, 0, 0, 0, 0, 0, 0}), kTracks, kCluster}))}), true, 5000000},
        {"duration NaN", Join({kHeader, Segment(Join({InfoWithDuration({0x7F, 0xF8, 0, 0, 0, 0, 0, 0}), kTracks, kCluster}))}), false, 0},
        {"duration 1e13 ms", Join({kHeader, Segment(Join({InfoWithDuration({0x42, 0xA2, 0x30, 0x9C, 0xE5, 0x40, 0, 0}), kTracks, kCluster}))}), false, 0},
        {"duration below zero", Join({kHeader, Segment(Join({InfoWithDuration({0xC0, 0x14, 0, 0, 0, 0, 0, 0}), kTracks, kCluster}))}), false, 0},
        {"cluster at the largest timecode", Join({kHeader, Segment(Join({kInfo, kTracks, ClusterAt(UINT64_MAX, 0)}))}), false, 0},
        {"block just inside the range", Join({kHeader, Segment(Join({kInfo, kTracks, ClusterAt(9223372036854, -1)}))}), true, 0},
        {"block past the range", Join({kHeader, Segment(Join({kInfo, kTracks, ClusterAt(9223372036854, 32767)}))}), false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MemoryReader reader(c.file);
        host::webm::Segment segment;
        host::webm::SegmentError error;
        EXPECT_EQ(segment.Load(reader, error), c.loads);
        EXPECT_EQ(error, c.loads ? host::webm::SegmentError::kNone : host::webm::SegmentError::kLoad);
        EXPECT_EQ(segment.GetDurationNs(), c.durationNs);
    }
    // The block just inside: 9223372036854 ms less 1 ms.
    MemoryReader reader(Join({kHeader, Segment(Join({kInfo, kTracks, ClusterAt(9223372036854, -1)}))}));
    host::webm::Segment segment;
    host::webm::SegmentError error;
    ASSERT_TRUE(segment.Load(reader, error));
    EXPECT_EQ(segment.GetClusters()[0].entries[0].timeNs, 9223372036853000000);
}

TEST(XiphLacing, SizesOf255AndMoreAreReadAndCheckedAgainstTheData)
{
    // Identification 300 bytes (laced 255, 45), comment 2 bytes, setup the 4 that remain.
    Bytes data = {2, 255, 45, 2};
    data.resize(data.size() + 300 + 2 + 4, 7);
    host::webm::PacketSpan packets[3];
    ASSERT_TRUE(host::webm::SplitXiphLacedHeaders(data.data(), data.size(), packets));
    EXPECT_EQ(packets[0].size, 300u);
    EXPECT_EQ(packets[0].data, data.data() + 4);
    EXPECT_EQ(packets[1].size, 2u);
    EXPECT_EQ(packets[2].size, 4u);
    EXPECT_EQ(packets[2].data, data.data() + 306);

    const struct
    {
        const char* name;
        Bytes data;
    } refused[] = {
        {"count byte not 2", {1, 1, 1, 0, 0, 0}},
        {"sizes beyond the data", {2, 200, 100, 0, 0}},
        {"lacing runs off the end", {2, 255, 255}},
        {"empty", {}},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(host::webm::SplitXiphLacedHeaders(c.data.data(), c.data.size(), packets));
    }
}
