#pragma once
// An index of one WebM file built with the callback parser: the tracks, every cluster with
// its blocks (frame positions, block-group additions) and the cues, so a reader can walk the
// file block by block and read frames on demand.
#include <cstdint>
#include <string>
#include <vector>

namespace host::webm
{
// Where the index reads its bytes; answers 0 on success, negative on failure.
class IMkvReader
{
public:
    virtual ~IMkvReader() {}
    virtual int Read(int64_t position, long length, unsigned char* buffer) = 0;
    virtual int Length(int64_t* total, int64_t* available) = 0;
};

enum TrackType : int
{
    kTrackVideo = 1,
    kTrackAudio = 2,
};

struct Track
{
    uint64_t number = 0;
    int type = 0;
    std::string codecId;
    std::vector<uint8_t> codecPrivate;
    std::string language;
    // Nanoseconds per frame, 0 when absent.
    uint64_t defaultDuration = 0;
    int64_t width = 0, height = 0, displayWidth = 0, displayHeight = 0;
    double frameRate = 0;
    uint64_t alphaMode = 0;
    double samplingRate = 0;
    uint64_t channels = 0;
};

struct FrameSpan
{
    int64_t position;
    int64_t size;
};

struct BlockEntry
{
    uint64_t track = 0;
    // Absolute, in nanoseconds.
    int64_t timeNs = 0;
    bool isBlockGroup = false;
    bool isKey = false;
    std::vector<FrameSpan> frames;
    bool hasAdditional = false;
    std::vector<uint8_t> additional;
};

struct Cluster
{
    // Of the cluster element, from the start of the segment's data.
    uint64_t segmentPosition = 0;
    int64_t timeNs = 0;
    std::vector<BlockEntry> entries;
};

struct CuePosition
{
    uint64_t track;
    uint64_t clusterPosition;
    uint64_t blockNumber;
};

struct CuePoint
{
    int64_t timeNs;
    std::vector<CuePosition> positions;
};

// Which step of reading the file failed.
enum class SegmentError
{
    kNone,
    kHeader,
    kSegment,
    kLoad,
};

// A place in the file: cluster and entry indices.
struct BlockPosition
{
    size_t cluster;
    size_t entry;
};

class Segment
{
public:
    bool Load(IMkvReader& reader, SegmentError& error);

    const std::vector<Track>& GetTracks() const { return m_Tracks; }
    const std::vector<Cluster>& GetClusters() const { return m_Clusters; }
    bool HasCues() const { return m_HasCues; }
    const std::vector<CuePoint>& GetCues() const { return m_Cues; }
    // Of the info, in nanoseconds; 0 when absent.
    int64_t GetDurationNs() const { return m_DurationNs; }
    uint64_t GetTimecodeScale() const { return m_TimecodeScale; }

    // The block a cue names for the latest cue at or before the time (the first cue when the
    // time is earlier); false without such a cue or when it names no block of the file.
    bool FindCueBlock(int64_t timeNs, uint64_t track, BlockPosition& position) const;
    // The first key block of the track in the latest cluster that starts at or before the time.
    bool SeekTrack(uint64_t track, int64_t timeNs, BlockPosition& position) const;

private:
    friend class SegmentBuilder;
    std::vector<Track> m_Tracks;
    std::vector<Cluster> m_Clusters;
    std::vector<CuePoint> m_Cues;
    bool m_HasCues = false;
    int64_t m_DurationNs = 0;
    uint64_t m_TimecodeScale = 1000000;
};
} // namespace host::webm
