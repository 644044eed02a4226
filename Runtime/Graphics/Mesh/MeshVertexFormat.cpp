#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include <algorithm>
#include <cstring>
#include <map>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Memory/LabelledSTLAllocator.h"
#include "Runtime/Utilities/LazyStatic.h"

namespace
{
constexpr uint32_t Bit(int channel) { return 1u << channel; }
constexpr uint32_t kNormalTangentColor = 0xE; // channels 1-3
constexpr uint32_t kTexCoords = 0xFF0;        // channels 4-11
constexpr uint32_t kTexCoords2To7 = 0xFC0;
constexpr uint32_t kTexCoords4To7 = 0xF00;
constexpr uint32_t kSkin = Bit(kShaderChannelBlendWeight) | Bit(kShaderChannelBlendIndices);

bool IsTexCoord(int channel) { return channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord7; }

// Where a missing channel reads the default-channel buffer of a kind.
ChannelInfo DefaultChannelRecord(int channel, uint8_t stream, bool floatKind)
{
    ChannelInfo c;
    c.stream = stream;
    if (floatKind && channel == kShaderChannelNormal)
    {
        c.offset = 0, c.format = kVertexFormatFloat, c.dimension = 3;
        return c;
    }
    if (floatKind && channel == kShaderChannelTangent)
    {
        c.offset = 12, c.format = kVertexFormatFloat, c.dimension = 4;
        return c;
    }
    c.offset = channel == kShaderChannelNormal ? 0 : channel == kShaderChannelTangent ? 4
                                                 : channel == kShaderChannelColor     ? 8
                                                                                      : 12;
    c.format = kVertexFormatColor;
    c.dimension = 4;
    return c;
}

VertexDeclaration* DeclarationFor(GfxDevice& device, const ChannelInfo* channels, int32_t cacheKind)
{
    VertexChannelsInfo layout;
    static_assert(sizeof(layout.channels) == sizeof(ChannelInfo) * kShaderChannelCount);
    std::memcpy(static_cast<void*>(layout.channels), channels, sizeof(layout.channels));
    return device.GetInstancingVertexDeclaration(layout, cacheKind);
}

LazyStaticObject<MeshVertexFormatManager> s_FormatManager(kMemGeometry, "Managers", "MeshVertexFormatManager");
} // namespace

// ---- MeshVertexFormat ----

MeshVertexFormat::MeshVertexFormat(const ChannelInfo* channels)
{
    std::memcpy(m_Channels, channels, sizeof(m_Channels));
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if (!m_Channels[i].IsValid())
            continue;
        m_AvailableChannels |= Bit(i);
        m_StreamCount = uint8_t(std::max<int>(m_StreamCount, m_Channels[i].stream + 1));
    }
}

uint32_t MeshVertexFormat::GetStreamCount(uint32_t channelMask) const
{
    uint32_t count = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
        if ((channelMask & m_AvailableChannels & Bit(i)) != 0)
            count = std::max<uint32_t>(count, m_Channels[i].stream + 1u);
    return count;
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(GfxDevice& device, uint32_t requestedChannels, const MeshVertexFormat* additional)
{
    if (additional != nullptr)
        return BuildDeclaration(device, requestedChannels, additional);
    if (m_DeclarationsDevice != device.GetSerial())
    {
        // The declarations went with the device that made them.
        std::fill(std::begin(m_Declarations), std::end(m_Declarations), nullptr);
        m_DeclarationsDevice = device.GetSerial();
    }
    const int slot = GetDeclarationCacheSlot(requestedChannels, m_AvailableChannels);
    if (m_Declarations[slot] == nullptr)
        m_Declarations[slot] = BuildDeclaration(device, GetDeclarationSlotChannels(slot, m_AvailableChannels), nullptr);
    return m_Declarations[slot];
}

VertexDeclaration* MeshVertexFormat::BuildDeclaration(GfxDevice& device, uint32_t channelMask, const MeshVertexFormat* additional) const
{
    ChannelInfo raised[kShaderChannelCount];
    uint32_t firstFree = m_StreamCount;
    if (additional != nullptr)
    {
        const uint32_t used = GetStreamCount(channelMask);
        std::memcpy(raised, additional->m_Channels, sizeof(raised));
        for (ChannelInfo& c : raised)
        {
            if (!c.IsValid())
                continue;
            c.stream = uint8_t(c.stream + used);
            if (c.stream > 3)
                c = ChannelInfo();
        }
        firstFree = used + additional->m_StreamCount;
    }

    ChannelInfo out[kShaderChannelCount];
    const ChannelInfo* lastTexCoord = nullptr;
    int defaultStream = -1;
    for (int i = 0; i < kShaderChannelCount && Bit(i) <= channelMask; ++i)
    {
        const ChannelInfo& record = additional != nullptr && raised[i].IsValid() ? raised[i] : m_Channels[i];
        const bool present = record.IsValid();
        if ((channelMask & Bit(i)) != 0)
        {
            if (present)
                out[i] = record;
            else if (IsTexCoord(i) && lastTexCoord != nullptr)
                out[i] = *lastTexCoord;
            else
            {
                if (defaultStream < 0)
                    defaultStream = int(firstFree);
                out[i] = DefaultChannelRecord(i, uint8_t(defaultStream), false);
            }
        }
        if (IsTexCoord(i) && present)
            lastTexCoord = &record;
    }
    return DeclarationFor(device, out, 0);
}

// ---- the declaration cache slots ----

int GetDeclarationCacheSlot(uint32_t requestedChannels, uint32_t availableChannels)
{
    const uint32_t missing = requestedChannels & ~availableChannels;
    int base;
    if ((missing & kTexCoords) == 0)
        base = 1;
    else if ((missing & kTexCoords2To7) == 0)
        base = 3;
    else if ((missing & kTexCoords4To7) != 0)
        base = 7;
    else
        base = 5;
    int slot = (missing & kNormalTangentColor) == 0 ? base - 1 : base;
    if ((requestedChannels & kSkin) != 0)
        slot += 8;
    return slot;
}

uint32_t GetDeclarationSlotChannels(int slot, uint32_t availableChannels)
{
    uint32_t mask = availableChannels;
    if ((slot & 1) != 0)
        mask |= kNormalTangentColor;
    static const uint32_t kTexCoordGroups[4] = {0, 0x30, 0xF0, kTexCoords};
    mask |= kTexCoordGroups[(slot >> 1) & 3];
    if ((slot & 8) == 0)
        mask &= ~kSkin;
    return mask;
}

bool NeedsDefaultChannelStream(uint32_t requestedChannels, uint32_t availableChannels)
{
    const uint32_t missing = requestedChannels & ~availableChannels;
    if (missing == 0)
        return false;
    if ((missing & kNormalTangentColor) != 0)
        return true;
    const uint32_t availableTexCoords = availableChannels & kTexCoords;
    if (availableTexCoords == 0)
        return true;
    if ((availableChannels & Bit(kShaderChannelTexCoord0)) != 0)
        return false;
    const uint32_t missingTexCoords = missing & kTexCoords;
    // A later missing set reads an earlier present one; an earlier missing one has none.
    return missingTexCoords != 0 && __builtin_ctz(missingTexCoords) < __builtin_ctz(availableTexCoords);
}

void AddDefaultChannelStream(GfxDevice& device, MeshDrawBuffers& buffers, uint32_t vertexCount, uint32_t requestedChannels, uint32_t availableChannels)
{
    if (!NeedsDefaultChannelStream(requestedChannels, availableChannels) || buffers.streamCount >= kMaxVertexStreams)
        return;
    uint32_t stride = 0;
    GfxBuffer* buffer = device.GetDefaultChannelBuffer(0, int32_t(vertexCount), &stride);
    buffers.streams[buffers.streamCount] = buffer;
    buffers.strides[buffers.streamCount] = stride;
    buffers.streamCount += 1;
}

void AddDefaultChannelStream(GfxDevice& device, MeshDrawBuffers& buffers, const GfxDrawArgs& draw, uint32_t requestedChannels, uint32_t availableChannels)
{
    AddDefaultChannelStream(device, buffers, draw.baseVertex + draw.firstVertex + draw.vertexCount, requestedChannels, availableChannels);
}

// ---- MeshVertexFormatManager ----

struct MeshVertexFormatManager::Map
{
    std::map<VertexChannelsInfo, MeshVertexFormat, VertexChannelsInfoLess,
             LabelledSTLAllocator<std::pair<const VertexChannelsInfo, MeshVertexFormat>, kMemGeometryId>>
        formats;
};

MeshVertexFormatManager::MeshVertexFormatManager() : m_Map(VX_NEW(Map, kMemGeometry)) {}
MeshVertexFormatManager::~MeshVertexFormatManager() { VX_DELETE(m_Map, kMemGeometry); }

MeshVertexFormat* MeshVertexFormatManager::GetVertexFormat(const ChannelInfo* channels)
{
    VertexChannelsInfo key;
    std::memcpy(static_cast<void*>(key.channels), channels, sizeof(key.channels));
    auto found = m_Map->formats.find(key);
    if (found == m_Map->formats.end())
        found = m_Map->formats.emplace(key, MeshVertexFormat(channels)).first;
    return &found->second;
}

size_t MeshVertexFormatManager::GetFormatCount() const { return m_Map->formats.size(); }

MeshVertexFormatManager& GetMeshVertexFormatManager() { return *s_FormatManager.Get(); }

// ---- static formats ----

namespace
{
StaticVertexFormat* s_FirstStaticFormat = nullptr;
StaticVertexFormat** s_StaticFormatTail = &s_FirstStaticFormat;
} // namespace

void StaticVertexFormat::Register()
{
    *s_StaticFormatTail = this;
    s_StaticFormatTail = &m_NextRegistered;
}

StaticVertexFormat::StaticVertexFormat(uint32_t channelMask) : m_Kind(0), m_ChannelMask(channelMask) { Register(); }

StaticVertexFormat::StaticVertexFormat(const ChannelInfo* channels) : m_Kind(1)
{
    std::memcpy(m_Channels, channels, sizeof(m_Channels));
    Register();
}

void ResolveStaticVertexFormats()
{
    MeshVertexFormatManager& manager = GetMeshVertexFormatManager();
    for (StaticVertexFormat* handle = s_FirstStaticFormat; handle != nullptr; handle = handle->m_NextRegistered)
    {
        if (handle->m_Kind == 1)
        {
            handle->m_Format = manager.GetVertexFormat(handle->m_Channels);
            continue;
        }
        ChannelInfo channels[kShaderChannelCount];
        BuildSingleStreamChannels(channels, kDefaultChannelFormats, handle->m_ChannelMask, 0);
        handle->m_Format = manager.GetVertexFormat(channels);
    }
}

void ClearStaticVertexFormats()
{
    for (StaticVertexFormat* handle = s_FirstStaticFormat; handle != nullptr; handle = handle->m_NextRegistered)
        handle->m_Format = nullptr;
}

uint32_t GetStaticMissingChannels(uint32_t requestedChannels, uint32_t availableChannels)
{
    const uint32_t missing = requestedChannels & ~availableChannels;
    uint32_t result = missing & kNormalTangentColor;
    if ((missing & kTexCoords) != 0 && (availableChannels & Bit(kShaderChannelTexCoord0)) == 0)
        result |= Bit(kShaderChannelTexCoord0);
    return result;
}

namespace
{
int StaticDefaultKind(int channel, bool floatNormals)
{
    return floatNormals && (channel == kShaderChannelNormal || channel == kShaderChannelTangent) ? 1 : 0;
}
} // namespace

VertexDeclaration* BuildStaticVertexDeclaration(const ChannelInfo* channels, GfxDevice& device, uint32_t requestedChannels, uint32_t firstFreeStream,
                                                bool floatNormals)
{
    ChannelInfo out[kShaderChannelCount];
    int kindStream[2] = {-1, -1};
    uint32_t nextStream = firstFreeStream;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((requestedChannels & Bit(i)) == 0)
            continue;
        if (channels[i].IsValid())
        {
            out[i] = channels[i];
            continue;
        }
        const int kind = StaticDefaultKind(i, floatNormals);
        if (kindStream[kind] < 0)
            kindStream[kind] = int(nextStream++);
        out[i] = DefaultChannelRecord(i, uint8_t(kindStream[kind]), kind == 1);
    }
    return DeclarationFor(device, out, 2);
}

void AddStaticDefaultChannelStreams(GfxDevice& device, MeshDrawBuffers& buffers, uint32_t vertexCount, uint32_t requestedChannels, uint32_t availableChannels,
                                    bool floatNormals)
{
    const uint32_t missing = requestedChannels & ~availableChannels;
    bool added[2] = {};
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((missing & Bit(i)) == 0)
            continue;
        const int kind = StaticDefaultKind(i, floatNormals);
        if (added[kind] || buffers.streamCount >= kMaxVertexStreams)
            continue;
        added[kind] = true;
        uint32_t stride = 0;
        buffers.streams[buffers.streamCount] = device.GetDefaultChannelBuffer(kind, int32_t(vertexCount), &stride);
        buffers.strides[buffers.streamCount] = stride;
        buffers.streamCount += 1;
    }
}
