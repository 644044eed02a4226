#include "Runtime/Graphics/Mesh/VertexData.h"
#include <algorithm>
#include <cstdint>
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const uint8_t kVertexFormatSizes[kVertexFormatCount] = {4, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};
const char* const kChannelDisplayNames[kShaderChannelCount] = {"vertices", "normals", "tangents", "colors", "uv", "uv2", "uv3",
                                                               "uv4", "uv5", "uv6", "uv7", "uv8", "blend weights", "blend indices"};
constexpr size_t kBlockAlignment = 32;
constexpr size_t kBlockPadding = 16;

constexpr VertexStreamsLayout MakeLayout(int splitFrom)
{
    VertexStreamsLayout layout{};
    for (int i = 0; i < kShaderChannelCount; ++i)
        layout.channels[i] = uint8_t(((splitFrom >= 0 && i >= splitFrom) ? 0x10 : 0) | i);
    return layout;
}
} // namespace

const VertexStreamsLayout kVertexStreamsDefault = MakeLayout(-1);
const VertexStreamsLayout kVertexStreamsSkinnedHotCold = MakeLayout(kShaderChannelColor);

const ChannelFormat kDefaultChannelFormats[kShaderChannelCount] = {
    {kVertexFormatFloat, 3},
    {kVertexFormatFloat, 3},
    {kVertexFormatFloat, 4},
    {kVertexFormatColor, 4},
    {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 4},
    {kVertexFormatUInt32, 4},
};

uint8_t GetVertexFormatSize(int format) { return format >= 0 && format < kVertexFormatCount ? kVertexFormatSizes[format] : 0; }

const char* GetShaderChannelDisplayName(int channel) { return channel >= 0 && channel < kShaderChannelCount ? kChannelDisplayNames[channel] : ""; }

VertexFormatCaps VertexFormatCaps::AllSupported()
{
    VertexFormatCaps caps;
    for (uint16_t& mask : caps.supportedDimensions)
        mask = 0xF;
    caps.skinningKeepsPackedFormats = true;
    return caps;
}

VertexData::VertexData(const VertexData& other) : m_MemLabel(other.m_MemLabel)
{
    CopyLayout(other);
    if (other.m_Data != nullptr && m_DataSize > 0)
    {
        AllocateBlock(m_DataSize);
        std::memcpy(m_Data, other.m_Data, m_DataSize);
    }
}

VertexData::VertexData(MemLabelId label, const VertexData& source, uint32_t channels, const VertexStreamsLayout& layout, const ChannelFormat* formats)
    : m_MemLabel(label)
{
    ApplyLayout(source.m_VertexCount, channels, 0, layout, formats);
    if (m_DataSize == 0)
        return;
    AllocateBlock(m_DataSize);
    if (source.m_Data == nullptr)
        return;
    const bool identical = m_DataSize == source.m_DataSize && m_CurrentChannels == source.m_CurrentChannels && SameLayout(source);
    if (identical)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        ConvertVertexData(m_VertexCount, channels & source.m_CurrentChannels, source.m_Streams, source.m_Channels, source.m_Data, m_Streams, m_Channels, m_Data);
}

VertexData::VertexData(MemLabelId label, const VertexData& source, uint32_t channels) : m_MemLabel(label)
{
    ChannelFormat formats[kShaderChannelCount];
    source.GetChannelFormats(formats);
    ApplyLayout(source.m_VertexCount, channels, 0, source.GetStreamsLayout(), formats);
    if (m_DataSize == 0)
        return;
    AllocateBlock(m_DataSize);
    if (source.m_Data == nullptr)
        return;
    if (m_DataSize == source.m_DataSize)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        ConvertVertexData(m_VertexCount, channels & source.m_CurrentChannels, source.m_Streams, source.m_Channels, source.m_Data, m_Streams, m_Channels, m_Data);
}

VertexData::~VertexData() { ReleaseBlock(); }

void VertexData::ReleaseBlock()
{
    if (m_Data != nullptr)
        VX_FREE(kMemVertexData, m_Data);
    m_Data = nullptr;
}

void VertexData::AllocateBlock(size_t size)
{
    ReleaseBlock();
    if (size == 0)
        return;
    m_Data = static_cast<uint8_t*>(VX_MALLOC_ALIGNED(kMemVertexData, size + kBlockPadding, kBlockAlignment));
    std::memset(m_Data, 0, size + kBlockPadding);
}

void VertexData::Reset()
{
    ReleaseBlock();
    const MemLabelId label = m_MemLabel;
    VertexData empty(label);
    CopyLayout(empty);
}

void VertexData::UpdateStreams()
{
    m_VertexSize = 0;
    m_CurrentChannels = 0;
    for (StreamInfo& s : m_Streams)
        s.channelMask = 0, s.stride = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const ChannelInfo& c = m_Channels[i];
        if (!c.IsValid())
            continue;
        const uint8_t size = c.GetSize();
        m_VertexSize += size;
        m_CurrentChannels |= 1u << i;
        // Stored records may name a stream out of range: such a channel joins no stream.
        if (c.stream < kMaxVertexStreams)
        {
            m_Streams[c.stream].channelMask |= 1u << i;
            m_Streams[c.stream].stride += size;
        }
    }
    uint64_t position = 0;
    for (StreamInfo& s : m_Streams)
    {
        if (s.stride == 0)
        {
            s.offset = 0;
            continue;
        }
        position = (position + 15) & ~uint64_t(15);
        s.offset = uint32_t(position);
        position += uint64_t(s.stride) * m_VertexCount;
    }
    m_DataSize = position;
    UpdateStandardLayout();
}

void VertexData::ApplyLayout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const VertexStreamsLayout& layout, const ChannelFormat* formats)
{
    m_VertexCount = vertexCount;
    uint32_t remaining = addChannels | (m_CurrentChannels & ~removeChannels);
    for (int i = 0; i < kShaderChannelCount && (removeChannels >> i) != 0; ++i)
        if (removeChannels & (1u << i))
            m_Channels[i] = ChannelInfo();
    uint32_t running[kMaxVertexStreams] = {};
    for (int b = 0; b < kShaderChannelCount && remaining != 0; ++b)
    {
        const int c = layout.channels[b] & 0xF;
        const int s = (layout.channels[b] >> 4) & (kMaxVertexStreams - 1);
        if (c >= kShaderChannelCount || !(remaining & (1u << c)))
            continue;
        ChannelInfo& record = m_Channels[c];
        record.stream = uint8_t(s);
        record.offset = uint8_t(running[s]);
        if (addChannels & (1u << c))
        {
            record.format = formats[c].format;
            record.dimension = uint8_t((record.dimension & 0xF0) | (formats[c].dimension & 0xF));
        }
        running[s] += record.GetSize();
        remaining &= ~(1u << c);
    }
    UpdateStreams();
}

void VertexData::Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const VertexStreamsLayout& layout, const ChannelFormat* formats)
{
    ChannelInfo oldChannels[kShaderChannelCount];
    StreamInfo oldStreams[kMaxVertexStreams];
    std::memcpy(oldChannels, m_Channels, sizeof(oldChannels));
    std::memcpy(oldStreams, m_Streams, sizeof(oldStreams));
    const uint32_t oldMask = m_CurrentChannels;
    const uint32_t oldCount = m_VertexCount;
    const uint64_t oldSize = m_DataSize;
    uint8_t* oldData = m_Data;

    ApplyLayout(vertexCount, addChannels, removeChannels, layout, formats);
    if (vertexCount == 0 || m_DataSize == 0)
    {
        ReleaseBlock();
        return;
    }
    const bool sameLayout = std::equal(oldChannels, oldChannels + kShaderChannelCount, m_Channels) && std::equal(oldStreams, oldStreams + kMaxVertexStreams, m_Streams);
    if (oldData != nullptr && sameLayout)
    {
        m_Data = static_cast<uint8_t*>(VX_REALLOC_ALIGNED(kMemVertexData, oldData, m_DataSize + kBlockPadding, kBlockAlignment));
        if (m_DataSize > oldSize)
            std::memset(m_Data + oldSize, 0, m_DataSize - oldSize + kBlockPadding);
        else
            std::memset(m_Data + m_DataSize, 0, kBlockPadding);
        return;
    }
    m_Data = nullptr;
    AllocateBlock(m_DataSize);
    if (oldData != nullptr)
    {
        ConvertVertexData(std::min(vertexCount, oldCount), oldMask & m_CurrentChannels, oldStreams, oldChannels, oldData, m_Streams, m_Channels, m_Data);
        VX_FREE(kMemVertexData, oldData);
    }
}

void VertexData::SetSingleChannel(uint32_t vertexCount, int channel, ChannelFormat format)
{
    ChannelInfo& c = m_Channels[channel];
    c.stream = 0;
    c.offset = 0;
    c.format = format.format;
    c.dimension = uint8_t((c.dimension & 0xF0) | (format.dimension & 0xF));
    m_VertexCount = vertexCount;
    m_VertexSize = c.GetSize();
    m_CurrentChannels = 1u << channel;
    m_Streams[0].channelMask = 1u << channel;
    m_Streams[0].offset = 0;
    m_Streams[0].stride = m_VertexSize;
    m_DataSize = uint64_t(m_VertexSize) * vertexCount;
}

VertexStreamsLayout VertexData::GetStreamsLayout() const
{
    VertexStreamsLayout layout{};
    int lastOffset[kMaxVertexStreams] = {-1, -1, -1, -1};
    bool ordered = true;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const ChannelInfo& c = m_Channels[i];
        if (!c.IsValid())
            continue;
        const int s = c.stream & (kMaxVertexStreams - 1);
        if (c.offset < lastOffset[s])
            ordered = false;
        lastOffset[s] = c.offset;
    }
    if (ordered)
    {
        for (int i = 0; i < kShaderChannelCount; ++i)
            layout.channels[i] = uint8_t(((m_Channels[i].IsValid() ? m_Channels[i].stream & 3 : 0) << 4) | i);
        return layout;
    }
    int order[kShaderChannelCount];
    int present = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (m_Channels[i].IsValid())
            order[present++] = i;
    auto before = [this](int a, int b) {
        const ChannelInfo& x = m_Channels[a];
        const ChannelInfo& y = m_Channels[b];
        if (x.stream != y.stream)
            return x.stream < y.stream;
        if (x.offset != y.offset)
            return x.offset < y.offset;
        return a < b;
    };
    // A handful of channels: an insertion sort.
    for (int i = 1; i < present; ++i)
        for (int j = i; j > 0 && before(order[j], order[j - 1]); --j)
            std::swap(order[j], order[j - 1]);
    int n = 0;
    for (int k = 0; k < present; ++k)
        layout.channels[n++] = uint8_t(((m_Channels[order[k]].stream & 3) << 4) | order[k]);
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (!m_Channels[i].IsValid())
            layout.channels[n++] = uint8_t(i);
    return layout;
}

void VertexData::GetChannelFormats(ChannelFormat* out) const
{
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const ChannelInfo& c = m_Channels[i];
        out[i] = c.IsValid() ? ChannelFormat{c.format, uint8_t(c.GetComponentCount())} : ChannelFormat{};
    }
}

uint8_t* VertexData::GetChannelPointer(const ChannelInfo* channels, const StreamInfo* streams, const uint8_t* data, int channel, uint32_t vertex, uint32_t* stride)
{
    *stride = 1;
    if (data == nullptr || channel < 0 || channel >= kShaderChannelCount || !channels[channel].IsValid())
        return nullptr;
    const ChannelInfo& c = channels[channel];
    const StreamInfo& s = streams[c.stream & (kMaxVertexStreams - 1)];
    *stride = s.stride;
    return const_cast<uint8_t*>(data) + s.offset + c.offset + size_t(vertex) * s.stride;
}

void VertexData::InitChannels(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask)
{
    if (m_Data == nullptr)
        return;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if (!(channelMask & (1u << i)) || !m_Channels[i].IsValid())
            continue;
        uint32_t stride;
        uint8_t* p = GetChannelPointer(m_Channels, m_Streams, m_Data, i, firstVertex, &stride);
        const uint8_t value = i == kShaderChannelColor ? 0xFF : 0;
        const uint8_t size = m_Channels[i].GetSize();
        for (uint32_t v = 0; v < vertexCount; ++v, p += stride)
            std::memset(p, value, size);
    }
}

void VertexData::SwapEndianness()
{
    if (m_Data == nullptr)
        return;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const ChannelInfo& c = m_Channels[i];
        if (!c.IsValid() || (c.format != kVertexFormatFloat && c.format != kVertexFormatFloat16))
            continue;
        const int size = GetVertexFormatSize(c.format);
        uint32_t stride;
        uint8_t* p = GetChannelPointer(m_Channels, m_Streams, m_Data, i, 0, &stride);
        for (uint32_t v = 0; v < m_VertexCount; ++v, p += stride)
            for (int k = 0; k < c.GetComponentCount(); ++k)
                std::reverse(p + k * size, p + (k + 1) * size);
    }
}

bool VertexData::SameLayout(const VertexData& other) const
{
    return std::equal(m_Channels, m_Channels + kShaderChannelCount, other.m_Channels) && std::equal(m_Streams, m_Streams + kMaxVertexStreams, other.m_Streams);
}

void VertexData::CopyLayout(const VertexData& other)
{
    std::memcpy(m_Channels, other.m_Channels, sizeof(m_Channels));
    std::memcpy(m_Streams, other.m_Streams, sizeof(m_Streams));
    m_VertexSize = other.m_VertexSize;
    m_CurrentChannels = other.m_CurrentChannels;
    m_VertexCount = other.m_VertexCount;
    m_DataSize = other.m_DataSize;
    m_IsStandardLayout = other.m_IsStandardLayout;
}

void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    std::swap(m_IsStandardLayout, other.m_IsStandardLayout);
    std::swap(m_MemLabel, other.m_MemLabel);
    std::swap(m_Data, other.m_Data);
}

void VertexData::UpdateStandardLayout()
{
    static const ChannelFormat kLeading[3] = {{kVertexFormatFloat, 3}, {kVertexFormatFloat, 3}, {kVertexFormatFloat, 4}};
    uint32_t offset = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const ChannelInfo& c = m_Channels[i];
        if (!c.IsValid())
            continue;
        if (i < 3 && (c.format != kLeading[i].format || c.GetComponentCount() != kLeading[i].dimension))
        {
            m_IsStandardLayout = false;
            return;
        }
        if (c.stream != 0 || c.offset != offset)
        {
            m_IsStandardLayout = false;
            return;
        }
        offset += c.GetSize();
    }
    m_IsStandardLayout = offset % 4 == 0;
}

bool IsVertexDataLayoutSound(const VertexData& data, bool needsBlock)
{
    // A count without channel bytes would size every channel added later, backed by nothing.
    if (data.GetVertexSize() == 0 && data.GetVertexCount() != 0)
        return false;
    uint64_t needed = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const ChannelInfo& c = data.GetChannel(i);
        if (!c.IsValid())
            continue;
        if (c.format >= kVertexFormatCount || c.stream >= kMaxVertexStreams)
            return false;
        const StreamInfo& s = data.GetStream(c.stream);
        if (uint32_t(c.offset) + c.GetSize() > s.stride)
            return false;
        // Components are read in place, so each must sit at a multiple of its own size.
        const uint32_t componentSize = GetVertexFormatSize(c.format);
        if (c.offset % componentSize != 0 || s.stride % componentSize != 0)
            return false;
        if (data.GetVertexCount() > 0)
            needed = std::max<uint64_t>(needed, uint64_t(s.offset) + uint64_t(s.stride) * data.GetVertexCount());
    }
    // The stored form counts the block's bytes in a signed 32-bit word.
    if (needed > uint64_t(INT32_MAX))
        return false;
    return !needsBlock || (data.GetDataSize() >= needed && (needed == 0 || data.GetDataPtr() != nullptr));
}

void GetDeviceCompatibleChannelFormats(const VertexFormatCaps& caps, const VertexData& data, ChannelFormat* formats, uint32_t& changedMask)
{
    data.GetChannelFormats(formats);
    changedMask = 0;
    auto supported = [&caps](int format, int count) { return count >= 1 && count <= 16 && (caps.supportedDimensions[format] >> (count - 1)) & 1u; };
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const ChannelInfo& c = data.GetChannel(i);
        if (!c.IsValid() || c.format >= kVertexFormatCount)
            continue;
        int format = c.format;
        int count = c.GetComponentCount();
        while (format != kVertexFormatFloat && !supported(format, count))
        {
            if (count <= 3 && supported(format, count + 1))
            {
                ++count;
                continue;
            }
            switch (format)
            {
                case kVertexFormatUInt8: format = kVertexFormatUInt16; continue;
                case kVertexFormatSInt8: format = kVertexFormatSInt16; continue;
                case kVertexFormatUInt16: format = kVertexFormatUInt32; continue;
                case kVertexFormatSInt16: format = kVertexFormatSInt32; continue;
                case kVertexFormatUNorm8:
                case kVertexFormatSNorm8: format = kVertexFormatFloat16; continue;
                case kVertexFormatUInt32:
                case kVertexFormatSInt32: break;
                default:
                    format = kVertexFormatFloat;
                    if (c.dimension >> 4)
                        count = c.dimension >> 4;
                    continue;
            }
            break;
        }
        if (format != formats[i].format || count != formats[i].dimension)
        {
            formats[i] = ChannelFormat{uint8_t(format), uint8_t(count)};
            changedMask |= 1u << i;
        }
    }
    if (data.HasChannel(kShaderChannelBlendIndices) && !caps.skinningKeepsPackedFormats)
    {
        for (int i = kShaderChannelVertex; i <= kShaderChannelTangent; ++i)
        {
            if (!data.HasChannel(i))
                continue;
            const ChannelFormat wanted{kVertexFormatFloat, uint8_t(i == kShaderChannelTangent ? 4 : 3)};
            if (!(formats[i] == wanted))
            {
                formats[i] = wanted;
                changedMask |= 1u << i;
            }
        }
    }
}

uint32_t BuildSingleStreamChannels(ChannelInfo* channels, const ChannelFormat* formats, uint32_t packedChannels, uint32_t aliasChannels)
{
    return BuildSingleStreamChannels(channels, formats, packedChannels, 0, aliasChannels);
}

uint32_t BuildSingleStreamChannels(ChannelInfo* channels, const ChannelFormat* formats, uint32_t formatChannels, uint32_t defaultChannels, uint32_t aliasChannels)
{
    uint32_t offset = 0;
    const ChannelInfo* last = nullptr;
    const uint32_t packed = formatChannels | defaultChannels;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const uint32_t bit = 1u << i;
        ChannelInfo& c = channels[i];
        if (packed & bit)
        {
            const ChannelFormat& f = (formatChannels & bit) ? formats[i] : kDefaultChannelFormats[i];
            c.stream = 0;
            c.offset = uint8_t(offset);
            c.format = f.format;
            c.dimension = f.dimension;
            offset += c.GetSize();
            last = &c;
        }
        else if ((aliasChannels & bit) && last != nullptr)
            c = *last;
    }
    return offset;
}
