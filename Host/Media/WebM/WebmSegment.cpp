#include "Host/Media/WebM/WebmSegment.h"
#include <webm/callback.h>
#include <webm/reader.h>
#include <webm/status.h>
#include <webm/webm_parser.h>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace host::webm
{
namespace
{
// The parser reads headers in small pieces: serve them from a window of the file.
class WindowReader : public ::webm::Reader
{
public:
    WindowReader(IMkvReader& source, int64_t length) : m_Source(source), m_Length(length) {}

    ::webm::Status Read(std::size_t count, std::uint8_t* buffer, std::uint64_t* read) override
    {
        *read = 0;
        while (*read < count)
        {
            if (m_Position >= m_Length)
                break;
            if (m_Position < m_WindowStart || m_Position >= m_WindowStart + int64_t(m_Window.size()))
            {
                if (!Fill())
                    return ::webm::Status(::webm::Status::kEndOfFile);
            }
            const int64_t offset = m_Position - m_WindowStart;
            const size_t n = std::min<size_t>(count - *read, m_Window.size() - size_t(offset));
            std::memcpy(buffer + *read, m_Window.data() + offset, n);
            *read += n;
            m_Position += int64_t(n);
        }
        if (*read == count)
            return ::webm::Status(::webm::Status::kOkCompleted);
        return ::webm::Status(*read ? ::webm::Status::kOkPartial : ::webm::Status::kEndOfFile);
    }

    ::webm::Status Skip(std::uint64_t count, std::uint64_t* skipped) override
    {
        const uint64_t left = uint64_t(m_Length - m_Position);
        *skipped = std::min(count, left);
        m_Position += int64_t(*skipped);
        if (*skipped == count)
            return ::webm::Status(::webm::Status::kOkCompleted);
        return ::webm::Status(*skipped ? ::webm::Status::kOkPartial : ::webm::Status::kEndOfFile);
    }

    std::uint64_t Position() const override { return uint64_t(m_Position); }

private:
    static constexpr int64_t kWindow = 64 * 1024;

    bool Fill()
    {
        const int64_t n = std::min(kWindow, m_Length - m_Position);
        m_Window.resize(size_t(n));
        m_WindowStart = m_Position;
        if (m_Source.Read(m_Position, long(n), m_Window.data()) != 0)
        {
            m_Window.clear();
            return false;
        }
        return true;
    }

    IMkvReader& m_Source;
    int64_t m_Length;
    int64_t m_Position = 0;
    int64_t m_WindowStart = 0;
    std::vector<uint8_t> m_Window;
};
// Times a file gives in timecode units, in nanoseconds; false when the product does not fit a
// signed 64-bit count (a duration may also be NaN or infinite, or below zero, which the format
// does not allow).
bool ScaleToNs(double units, uint64_t scale, int64_t& ns)
{
    const double value = units * double(scale);
    if (!(value >= 0 && value < 9223372036854775808.0))
        return false;
    ns = int64_t(value);
    return true;
}

bool ScaleToNs(uint64_t units, uint64_t scale, int64_t& ns)
{
    uint64_t value;
    if (__builtin_mul_overflow(units, scale, &value) || value > uint64_t(INT64_MAX))
        return false;
    ns = int64_t(value);
    return true;
}

// A block's time: its cluster's plus its own signed offset.
bool BlockTimeNs(int64_t clusterNs, int16_t offset, uint64_t scale, int64_t& ns)
{
    int64_t scaled;
    if (!ScaleToNs(uint64_t(offset < 0 ? -int32_t(offset) : offset), scale, scaled))
        return false;
    return !__builtin_add_overflow(clusterNs, offset < 0 ? -scaled : scaled, &ns);
}

const ::webm::Status kValueOutOfRange(::webm::Status::kInvalidElementValue);
} // namespace

class SegmentBuilder : public ::webm::Callback
{
public:
    explicit SegmentBuilder(Segment& segment) : m_Segment(segment) {}

    bool sawHeader = false;
    bool sawSegment = false;
    bool segmentSizeUnknown = false;

    ::webm::Status OnEbml(const ::webm::ElementMetadata&, const ::webm::Ebml& ebml) override
    {
        const std::string& type = ebml.doc_type.value();
        if (type != "webm" && type != "matroska")
            return ::webm::Status(::webm::Status::kInvalidElementValue);
        sawHeader = true;
        return ::webm::Status(::webm::Status::kOkCompleted);
    }

    ::webm::Status OnSegmentBegin(const ::webm::ElementMetadata& metadata, ::webm::Action* action) override
    {
        if (!sawHeader || sawSegment)
            return ::webm::Status(::webm::Status::kInvalidElementId);
        sawSegment = true;
        segmentSizeUnknown = metadata.size == ::webm::kUnknownElementSize;
        m_DataStart = metadata.position + metadata.header_size;
        *action = ::webm::Action::kRead;
        return ::webm::Status(::webm::Status::kOkCompleted);
    }

    ::webm::Status OnInfo(const ::webm::ElementMetadata&, const ::webm::Info& info) override
    {
        m_Segment.m_TimecodeScale = info.timecode_scale.value();
        if (info.duration.is_present() && !ScaleToNs(info.duration.value(), m_Segment.m_TimecodeScale, m_Segment.m_DurationNs))
            return kValueOutOfRange;
        return ::webm::Status(::webm::Status::kOkCompleted);
    }

    ::webm::Status OnTrackEntry(const ::webm::ElementMetadata&, const ::webm::TrackEntry& entry) override
    {
        Track track;
        track.number = entry.track_number.value();
        track.type = int(entry.track_type.value());
        track.codecId = entry.codec_id.value();
        track.codecPrivate = entry.codec_private.value();
        track.language = entry.language.value();
        track.defaultDuration = entry.default_duration.value();
        if (entry.video.is_present())
        {
            const ::webm::Video& video = entry.video.value();
            track.width = int64_t(video.pixel_width.value());
            track.height = int64_t(video.pixel_height.value());
            track.displayWidth = video.display_width.is_present() ? int64_t(video.display_width.value()) : track.width;
            track.displayHeight = video.display_height.is_present() ? int64_t(video.display_height.value()) : track.height;
            track.frameRate = video.frame_rate.value();
            track.alphaMode = video.alpha_mode.value();
        }
        if (entry.audio.is_present())
        {
            track.samplingRate = entry.audio.value().sampling_frequency.value();
            track.channels = entry.audio.value().channels.value();
        }
        m_Segment.m_Tracks.push_back(std::move(track));
        return ::webm::Status(::webm::Status::kOkCompleted);
    }

    ::webm::Status OnClusterBegin(const ::webm::ElementMetadata& metadata, const ::webm::Cluster& cluster, ::webm::Action* action) override
    {
        Cluster indexed;
        indexed.segmentPosition = metadata.position - m_DataStart;
        if (!ScaleToNs(cluster.timecode.value(), m_Segment.m_TimecodeScale, indexed.timeNs))
            return kValueOutOfRange;
        m_Segment.m_Clusters.push_back(std::move(indexed));
        m_Current = m_LastBlock = nullptr;
        *action = ::webm::Action::kRead;
        return ::webm::Status(::webm::Status::kOkCompleted);
    }

    ::webm::Status OnSimpleBlockBegin(const ::webm::ElementMetadata&, const ::webm::SimpleBlock& block, ::webm::Action* action) override
    {
        BlockEntry* entry = BeginEntry(block, false);
        if (!entry)
            return kValueOutOfRange;
        entry->isKey = block.is_key_frame;
        *action = ::webm::Action::kRead;
        return ::webm::Status(::webm::Status::kOkCompleted);
    }

    ::webm::Status OnBlockBegin(const ::webm::ElementMetadata&, const ::webm::Block& block, ::webm::Action* action) override
    {
        if (!BeginEntry(block, true))
            return kValueOutOfRange;
        *action = ::webm::Action::kRead;
        return ::webm::Status(::webm::Status::kOkCompleted);
    }

    ::webm::Status OnBlockGroupEnd(const ::webm::ElementMetadata&, const ::webm::BlockGroup& group) override
    {
        if (!m_Current)
            return ::webm::Status(::webm::Status::kInvalidElementValue);
        m_Current->isKey = group.references.empty();
        if (group.additions.is_present())
            for (const auto& more : group.additions.value().block_mores)
                if (more.value().id.value() == 1 && !m_Current->hasAdditional)
                {
                    m_Current->hasAdditional = true;
                    m_Current->additional = more.value().data.value();
                }
        m_Current = nullptr;
        return ::webm::Status(::webm::Status::kOkCompleted);
    }

    ::webm::Status OnFrame(const ::webm::FrameMetadata& metadata, ::webm::Reader* reader, std::uint64_t* remaining) override
    {
        // The first call of a frame; a partial skip calls again for its rest.
        if (m_LastBlock && *remaining == metadata.size)
            m_LastBlock->frames.push_back({int64_t(metadata.position), int64_t(metadata.size)});
        return Skip(reader, remaining);
    }

    ::webm::Status OnCuePoint(const ::webm::ElementMetadata&, const ::webm::CuePoint& cue) override
    {
        m_Segment.m_HasCues = true;
        CuePoint point;
        if (!ScaleToNs(cue.time.value(), m_Segment.m_TimecodeScale, point.timeNs))
            return kValueOutOfRange;
        for (const auto& positions : cue.cue_track_positions)
            point.positions.push_back({positions.value().track.value(), positions.value().cluster_position.value(), positions.value().block_number.value()});
        m_Segment.m_Cues.push_back(std::move(point));
        return ::webm::Status(::webm::Status::kOkCompleted);
    }

private:
    // Null when the block's time does not fit.
    BlockEntry* BeginEntry(const ::webm::Block& block, bool group)
    {
        if (m_Segment.m_Clusters.empty())
            m_Segment.m_Clusters.emplace_back();
        Cluster& cluster = m_Segment.m_Clusters.back();
        int64_t timeNs;
        if (!BlockTimeNs(cluster.timeNs, block.timecode, m_Segment.m_TimecodeScale, timeNs))
            return nullptr;
        BlockEntry& entry = cluster.entries.emplace_back();
        entry.track = block.track_number;
        entry.timeNs = timeNs;
        entry.isBlockGroup = group;
        entry.isKey = true;
        m_Current = group ? &entry : nullptr;
        m_LastBlock = &entry;
        return &entry;
    }

    Segment& m_Segment;
    uint64_t m_DataStart = 0;
    // The open block group, and the block whose frames come next.
    BlockEntry* m_Current = nullptr;
    BlockEntry* m_LastBlock = nullptr;
};

bool Segment::Load(IMkvReader& reader, SegmentError& error)
{
    *this = Segment();
    int64_t total = 0, available = 0;
    if (reader.Length(&total, &available) < 0)
    {
        error = SegmentError::kHeader;
        return false;
    }
    WindowReader window(reader, total);
    SegmentBuilder builder(*this);
    ::webm::WebmParser parser;
    const ::webm::Status status = parser.Feed(&builder, &window);
    const bool cleanEnd = status.completed_ok() || (status.code == ::webm::Status::kEndOfFile && builder.segmentSizeUnknown && window.Position() == uint64_t(total));
    if (!builder.sawHeader)
        error = SegmentError::kHeader;
    else if (!builder.sawSegment)
        error = SegmentError::kSegment;
    else if (!cleanEnd)
        error = SegmentError::kLoad;
    else
    {
        error = SegmentError::kNone;
        return true;
    }
    *this = Segment();
    return false;
}

bool Segment::FindCueBlock(int64_t timeNs, uint64_t track, BlockPosition& position) const
{
    const CuePoint* found = nullptr;
    const CuePosition* at = nullptr;
    for (const CuePoint& cue : m_Cues)
    {
        const CuePosition* mine = nullptr;
        for (const CuePosition& p : cue.positions)
            if (p.track == track)
                mine = &p;
        if (!mine)
            continue;
        if (found && cue.timeNs > timeNs)
            break;
        found = &cue;
        at = mine;
    }
    if (!at || at->blockNumber == 0)
        return false;
    for (size_t c = 0; c < m_Clusters.size(); ++c)
        if (m_Clusters[c].segmentPosition == at->clusterPosition)
        {
            if (at->blockNumber > m_Clusters[c].entries.size())
                return false;
            position = {c, size_t(at->blockNumber - 1)};
            return true;
        }
    return false;
}

bool Segment::SeekTrack(uint64_t track, int64_t timeNs, BlockPosition& position) const
{
    size_t first = 0;
    for (size_t c = 0; c < m_Clusters.size(); ++c)
        if (m_Clusters[c].timeNs <= timeNs)
            first = c;
    for (size_t c = first; c < m_Clusters.size(); ++c)
        for (size_t e = 0; e < m_Clusters[c].entries.size(); ++e)
        {
            const BlockEntry& entry = m_Clusters[c].entries[e];
            if (entry.track == track && entry.isKey)
            {
                position = {c, e};
                return true;
            }
        }
    return false;
}
} // namespace host::webm
