#pragma once
// VertexData: the engine's container of vertex attributes — up to 14 channels of one vertex
// count in up to 4 streams of one 32-byte aligned block — with the layout changes that keep
// values, the conversion between component formats and the serialized form.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

enum ShaderChannel : int
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal,
    kShaderChannelTangent,
    kShaderChannelColor,
    kShaderChannelTexCoord0,
    kShaderChannelTexCoord7 = kShaderChannelTexCoord0 + 7,
    kShaderChannelBlendWeight,
    kShaderChannelBlendIndices,
    kShaderChannelCount
};

enum VertexFormat : uint8_t
{
    kVertexFormatFloat = 0,
    kVertexFormatFloat16,
    kVertexFormatColor,
    kVertexFormatUNorm8,
    kVertexFormatSNorm8,
    kVertexFormatUNorm16,
    kVertexFormatSNorm16,
    kVertexFormatUInt8,
    kVertexFormatSInt8,
    kVertexFormatUInt16,
    kVertexFormatSInt16,
    kVertexFormatUInt32,
    kVertexFormatSInt32,
    kVertexFormatCount
};

inline constexpr int kMaxVertexStreams = 4;
inline constexpr uint32_t kAllChannelsMask = (1u << kShaderChannelCount) - 1;

uint8_t GetVertexFormatSize(int format);
// The name messages about a mesh's channels use ("vertices", "uv2", ...).
const char* GetShaderChannelDisplayName(int channel);

struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0; // low nibble: components; high nibble: carried along

    bool IsValid() const { return (stream | offset | format | dimension) != 0; }
    int GetComponentCount() const { return dimension & 0xF; }
    // Computed in 8 bits, as the stride arithmetic everywhere expects.
    uint8_t GetSize() const { return uint8_t(GetVertexFormatSize(format) * GetComponentCount()); }
    bool operator==(const ChannelInfo&) const = default;

    static const char* GetTypeString() { return "ChannelInfo"; }
    static constexpr bool kAllowTransferOptimization = true;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct StreamInfo
{
    uint32_t channelMask = 0;
    uint32_t offset = 0;
    uint32_t stride = 0;
    bool operator==(const StreamInfo&) const = default;
};

typedef ChannelInfo ChannelInfoArray[kShaderChannelCount];
typedef StreamInfo StreamInfoArray[kMaxVertexStreams];

// The order in which channels are placed: low nibble the channel, high nibble its stream.
struct VertexStreamsLayout
{
    uint8_t channels[kShaderChannelCount];
};
extern const VertexStreamsLayout kVertexStreamsDefault;        // everything in stream 0
extern const VertexStreamsLayout kVertexStreamsSkinnedHotCold; // 0-2 in stream 0, the rest in 1

struct ChannelFormat
{
    uint8_t format = 0;
    uint8_t dimension = 0; // component count
    bool operator==(const ChannelFormat&) const = default;
};
typedef ChannelFormat ChannelFormatArray[kShaderChannelCount];
extern const ChannelFormat kDefaultChannelFormats[kShaderChannelCount];

// A walk over one channel: the first vertex's value and the bytes to the next.
template <class T>
struct StrideIterator
{
    uint8_t* pointer = nullptr;
    uint32_t stride = 0;

    T& operator[](size_t i) const { return *reinterpret_cast<T*>(pointer + i * stride); }
    T& operator*() const { return *reinterpret_cast<T*>(pointer); }
    StrideIterator& operator++()
    {
        pointer += stride;
        return *this;
    }
    explicit operator bool() const { return pointer != nullptr; }
};

// Which component counts a device draws per format (bit k: k + 1 components) and whether
// skinned meshes may keep non-float positions, normals and tangents.
struct VertexFormatCaps
{
    uint16_t supportedDimensions[kVertexFormatCount];
    bool skinningKeepsPackedFormats = true;
    static VertexFormatCaps AllSupported();
};

class VertexData
{
public:
    explicit VertexData(MemLabelId label = kMemVertexData) : m_MemLabel(label) {}
    // Copy-convert: the source's vertex count laid out with `channels` by the given layout.
    VertexData(MemLabelId label, const VertexData& source, uint32_t channels, const VertexStreamsLayout& layout, const ChannelFormat* formats);
    // The source's own layout and formats with another channel set.
    VertexData(MemLabelId label, const VertexData& source, uint32_t channels);
    VertexData(const VertexData& other); // a full copy, block included
    VertexData& operator=(const VertexData&) = delete;
    ~VertexData();

    void UpdateStreams();
    void ApplyLayout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const VertexStreamsLayout& layout, const ChannelFormat* formats);
    void Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const VertexStreamsLayout& layout, const ChannelFormat* formats);
    void SetSingleChannel(uint32_t vertexCount, int channel, ChannelFormat format);
    VertexStreamsLayout GetStreamsLayout() const;
    void GetChannelFormats(ChannelFormat* out) const;
    void InitChannels(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask);
    void SwapEndianness();

    bool HasChannel(int channel) const { return channel >= 0 && channel < kShaderChannelCount && m_Channels[channel].GetComponentCount() != 0; }
    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    ChannelInfo* GetChannels() { return m_Channels; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    size_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetDataPtr() { return m_Data; }
    const uint8_t* GetDataPtr() const { return m_Data; }
    bool IsStandardLayout() const { return m_IsStandardLayout; }
    MemLabelId GetMemoryLabel() const { return m_MemLabel; }

    // (the channel's value in the vertex, its stream's stride); (null, 1) without it.
    static uint8_t* GetChannelPointer(const ChannelInfo* channels, const StreamInfo* streams, const uint8_t* data, int channel, uint32_t vertex, uint32_t* stride);
    // Shared with sprites' render data and any other channel table: a typed walk over
    // one channel from `vertex`; (null, stride 1) without data or channel.
    template <class T>
    static StrideIterator<T> MakeStrideIterator(const ChannelInfo* channels, const StreamInfo* streams, const uint8_t* data, int channel, uint32_t vertex)
    {
        StrideIterator<T> it;
        it.pointer = GetChannelPointer(channels, streams, data, channel, vertex, &it.stride);
        return it;
    }
    template <class T>
    StrideIterator<T> MakeStrideIterator(int channel) const
    {
        return MakeStrideIterator<T>(m_Channels, m_Streams, m_Data, channel, 0);
    }

    bool SameLayout(const VertexData& other) const;
    void CopyLayout(const VertexData& other); // everything but the label and the block
    void Swap(VertexData& other);
    void ReleaseBlock();
    // Points a container without a block of its own at bytes owned elsewhere, for a moment
    // (null detaches them again); such bytes are never freed here.
    void AttachExternalBlock(uint8_t* data) { m_Data = data; }
    // A data block of `size` bytes (zero-filled, 16 spare bytes), replacing any old one.
    void AllocateBlock(size_t size);
    // Clears every record and frees the block: an empty, standard-layout container.
    void Reset();

    // Stored form: see the Transfer; `serializedVersion` 2.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "VertexData"; }

private:
    void UpdateStandardLayout();
    void ApplyLegacyChannels(uint32_t legacyChannels);
    void SetDataSize(uint64_t size) { m_DataSize = size; }

    ChannelInfo m_Channels[kShaderChannelCount];
    StreamInfo m_Streams[kMaxVertexStreams];
    uint32_t m_VertexSize = 0;
    uint32_t m_CurrentChannels = 0;
    uint32_t m_VertexCount = 0;
    uint64_t m_DataSize = 0;
    bool m_IsStandardLayout = true;
    MemLabelId m_MemLabel;
    uint8_t* m_Data = nullptr;
};

// The sizes of a stored layout that CPU reads may trust: every channel within its stream's
// stride at a multiple of its component size, formats and streams in range, a block at least
// as large as the layout (which the stored 32-bit size can count), and no vertex count
// without channel bytes.
// Without `needsBlock` (a streamed layout whose bytes are elsewhere) only the records are checked.
bool IsVertexDataLayoutSound(const VertexData& data, bool needsBlock = true);

// Converts the channels of the mask for every vertex from one layout and block into another.
void ConvertVertexData(uint32_t vertexCount, uint32_t channelMask, const StreamInfo* srcStreams, const ChannelInfo* srcChannels, const uint8_t* srcData,
                       const StreamInfo* dstStreams, const ChannelInfo* dstChannels, uint8_t* dstData);

// The formats a device can draw; `changedMask` gets the channels that differ from now.
void GetDeviceCompatibleChannelFormats(const VertexFormatCaps& caps, const VertexData& data, ChannelFormat* formats, uint32_t& changedMask);

// Records for one interleaved stream 0; returns its stride.
uint32_t BuildSingleStreamChannels(ChannelInfo* channels, const ChannelFormat* formats, uint32_t packedChannels, uint32_t aliasChannels);
uint32_t BuildSingleStreamChannels(ChannelInfo* channels, const ChannelFormat* formats, uint32_t formatChannels, uint32_t defaultChannels, uint32_t aliasChannels);
