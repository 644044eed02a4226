#include <cstring>
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
// One channel per stream, each the given format and dimension.
void LayOut(VertexData& data, uint32_t vertexCount, std::initializer_list<std::tuple<int, int, ChannelFormat>> channels)
{
    ChannelFormat formats[kShaderChannelCount] = {};
    VertexStreamsLayout layout = kVertexStreamsDefault;
    uint32_t mask = 0;
    for (auto [channel, stream, format] : channels)
    {
        formats[channel] = format;
        mask |= 1u << channel;
        layout.channels[channel] = uint8_t(stream * 16 + channel);
    }
    data.Resize(vertexCount, mask, 0, layout, formats);
}

template <class T>
T At(const VertexData& data, int channel, uint32_t vertex, int component)
{
    uint32_t stride;
    const uint8_t* p = VertexData::GetChannelPointer(data.GetChannels(), data.GetStreams(), data.GetDataPtr(), channel, vertex, &stride);
    T value;
    std::memcpy(&value, p + sizeof(T) * component, sizeof(T));
    return value;
}

template <class T>
void Put(VertexData& data, int channel, uint32_t vertex, std::initializer_list<T> values)
{
    uint32_t stride;
    uint8_t* p = VertexData::GetChannelPointer(data.GetChannels(), data.GetStreams(), data.GetDataPtr(), channel, vertex, &stride);
    int k = 0;
    for (T v : values)
        std::memcpy(p + sizeof(T) * k++, &v, sizeof(T));
}
} // namespace

TEST(VertexData, StreamsStartOnSixteenByteBoundaries)
{
    VertexData data;
    EXPECT_TRUE(data.IsStandardLayout());
    // Strides 12, 8 and 20 over 3 vertices: 36 rounds up to 48, 72 to 80.
    LayOut(data, 3, {{kShaderChannelVertex, 0, {kVertexFormatFloat, 3}}, {kShaderChannelTexCoord0, 1, {kVertexFormatFloat, 2}}, {kShaderChannelTangent, 2, {kVertexFormatFloat, 5}}});
    EXPECT_EQ(data.GetStream(0).offset, 0u);
    EXPECT_EQ(data.GetStream(1).offset, 48u);
    EXPECT_EQ(data.GetStream(2).offset, 80u);
    EXPECT_EQ(data.GetStream(2).stride, 20u);
    EXPECT_EQ(data.GetDataSize(), 140u);
    EXPECT_EQ(data.GetChannelMask(), (1u << 0) | (1u << 2) | (1u << 4));
    EXPECT_FALSE(data.IsStandardLayout());
}

TEST(VertexData, ResizeKeepsValuesAndZeroFillsNewVertices)
{
    VertexData data;
    LayOut(data, 2, {{kShaderChannelVertex, 0, {kVertexFormatFloat, 3}}, {kShaderChannelColor, 0, {kVertexFormatColor, 4}}});
    Put<float>(data, kShaderChannelVertex, 1, {1.5f, 2.5f, 3.5f});
    Put<uint8_t>(data, kShaderChannelColor, 1, {9, 8, 7, 6});
    const uint32_t mask = data.GetChannelMask();
    data.Resize(4, 0, 0, data.GetStreamsLayout(), kDefaultChannelFormats);
    EXPECT_EQ(At<float>(data, kShaderChannelVertex, 1, 2), 3.5f);
    EXPECT_EQ(At<uint8_t>(data, kShaderChannelColor, 1, 3), 6);
    EXPECT_EQ(At<float>(data, kShaderChannelVertex, 3, 0), 0.0f);
    EXPECT_EQ(At<uint8_t>(data, kShaderChannelColor, 3, 0), 0);

    // Adding a channel moves the others; their values follow.
    data.Resize(4, 1u << kShaderChannelNormal, 0, kVertexStreamsDefault, kDefaultChannelFormats);
    EXPECT_EQ(data.GetChannel(kShaderChannelColor).offset, 24);
    EXPECT_EQ(At<float>(data, kShaderChannelVertex, 1, 1), 2.5f);
    EXPECT_EQ(At<uint8_t>(data, kShaderChannelColor, 1, 0), 9);
    EXPECT_EQ(At<float>(data, kShaderChannelNormal, 1, 0), 0.0f);

    data.Resize(0, 0, 0, kVertexStreamsDefault, kDefaultChannelFormats);
    EXPECT_EQ(data.GetDataPtr(), nullptr);
    EXPECT_EQ(data.GetChannelMask(), mask | (1u << kShaderChannelNormal));
}

struct ConversionCase
{
    int channel;
    ChannelFormat from, to;
    float value;
    int component;     // destination component checked
    uint32_t expected; // its bits (float), pattern (half) or byte
};

TEST(VertexData, ConversionTableCellByCell)
{
    const ConversionCase cases[] = {
        {kShaderChannelNormal, {kVertexFormatFloat, 3}, {kVertexFormatUNorm8, 4}, 0.5f, 0, 128},
        {kShaderChannelNormal, {kVertexFormatFloat, 3}, {kVertexFormatUNorm8, 4}, 2.0f, 0, 255},
        {kShaderChannelNormal, {kVertexFormatFloat, 3}, {kVertexFormatSNorm8, 4}, -0.5f, 0, uint8_t(int8_t(-63))},
        {kShaderChannelNormal, {kVertexFormatFloat, 3}, {kVertexFormatFloat16, 4}, 0.5f, 0, 0x3800},
        {kShaderChannelNormal, {kVertexFormatFloat, 3}, {kVertexFormatFloat16, 4}, 0.5f, 3, 0},
        // Only a position's fourth component becomes 1, and only across formats.
        {kShaderChannelVertex, {kVertexFormatFloat, 3}, {kVertexFormatFloat16, 4}, 0.5f, 3, 0x3C00},
        {kShaderChannelVertex, {kVertexFormatFloat, 3}, {kVertexFormatUNorm8, 4}, 0.5f, 3, 255},
        {kShaderChannelVertex, {kVertexFormatFloat, 3}, {kVertexFormatSNorm8, 4}, 0.5f, 3, 127},
        {kShaderChannelVertex, {kVertexFormatFloat, 3}, {kVertexFormatFloat, 4}, 0.5f, 3, 0},
    };
    for (const ConversionCase& c : cases)
    {
        VertexData source;
        LayOut(source, 1, {{c.channel, 0, c.from}});
        Put<float>(source, c.channel, 0, {c.value, c.value, c.value});
        VertexData converted(kMemVertexData, source, 1u << c.channel, kVertexStreamsDefault, [&] {
            static ChannelFormat formats[kShaderChannelCount];
            std::fill(std::begin(formats), std::end(formats), ChannelFormat{});
            formats[c.channel] = c.to;
            return formats;
        }());
        uint32_t got;
        switch (GetVertexFormatSize(c.to.format))
        {
            case 1: got = At<uint8_t>(converted, c.channel, 0, c.component); break;
            case 2: got = At<uint16_t>(converted, c.channel, 0, c.component); break;
            default: got = At<uint32_t>(converted, c.channel, 0, c.component); break;
        }
        EXPECT_EQ(got, c.expected) << "channel " << c.channel << " to format " << int(c.to.format) << " component " << c.component;
    }
}

TEST(VertexData, BytesToHalvesAndBack)
{
    VertexData source;
    LayOut(source, 2, {{kShaderChannelNormal, 0, {kVertexFormatSNorm8, 4}}});
    Put<uint8_t>(source, kShaderChannelNormal, 0, {0x80, 127, 0, 0xC1});
    ChannelFormat formats[kShaderChannelCount] = {};
    formats[kShaderChannelNormal] = {kVertexFormatFloat16, 4};
    VertexData halves(kMemVertexData, source, 1u << kShaderChannelNormal, kVertexStreamsDefault, formats);
    EXPECT_EQ(At<uint16_t>(halves, kShaderChannelNormal, 0, 0), 0xBC08); // -128/127, not clamped
    EXPECT_EQ(At<uint16_t>(halves, kShaderChannelNormal, 0, 1), 0x3C00);
    formats[kShaderChannelNormal] = {kVertexFormatFloat, 4};
    VertexData floats(kMemVertexData, source, 1u << kShaderChannelNormal, kVertexStreamsDefault, formats);
    EXPECT_FLOAT_EQ(At<float>(floats, kShaderChannelNormal, 0, 0), -128 * 0.007874016f);
    EXPECT_FLOAT_EQ(At<float>(floats, kShaderChannelNormal, 0, 3), -63 * 0.007874016f);
}

TEST(VertexData, IntegersWidenBySignAndNarrowToLowBits)
{
    VertexData source;
    LayOut(source, 1, {{kShaderChannelBlendIndices, 0, {kVertexFormatSInt16, 2}}});
    Put<int16_t>(source, kShaderChannelBlendIndices, 0, {-2, 0x1234});
    ChannelFormat formats[kShaderChannelCount] = {};
    formats[kShaderChannelBlendIndices] = {kVertexFormatUInt32, 2};
    VertexData wide(kMemVertexData, source, 1u << kShaderChannelBlendIndices, kVertexStreamsDefault, formats);
    EXPECT_EQ(At<uint32_t>(wide, kShaderChannelBlendIndices, 0, 0), 0xFFFFFFFEu);
    formats[kShaderChannelBlendIndices] = {kVertexFormatUInt8, 2};
    VertexData narrow(kMemVertexData, source, 1u << kShaderChannelBlendIndices, kVertexStreamsDefault, formats);
    EXPECT_EQ(At<uint8_t>(narrow, kShaderChannelBlendIndices, 0, 1), 0x34);
}

TEST(VertexData, BlendWeightsAreNudgedToSum255)
{
    VertexData source;
    LayOut(source, 1, {{kShaderChannelBlendWeight, 0, {kVertexFormatFloat, 4}}});
    Put<float>(source, kShaderChannelBlendWeight, 0, {0.5f, 0.3f, 0.2f, 0.0f});
    ChannelFormat formats[kShaderChannelCount] = {};
    formats[kShaderChannelBlendWeight] = {kVertexFormatUNorm8, 4};
    VertexData bytes(kMemVertexData, source, 1u << kShaderChannelBlendWeight, kVertexStreamsDefault, formats);
    EXPECT_EQ(At<uint8_t>(bytes, kShaderChannelBlendWeight, 0, 0), 128);
    EXPECT_EQ(At<uint8_t>(bytes, kShaderChannelBlendWeight, 0, 1), 77);
    EXPECT_EQ(At<uint8_t>(bytes, kShaderChannelBlendWeight, 0, 2), 50);
    EXPECT_EQ(At<uint8_t>(bytes, kShaderChannelBlendWeight, 0, 3), 0);
}

TEST(VertexData, UnsupportedPairIsReportedAndLeftZero)
{
    MeshLog log;
    VertexData source;
    LayOut(source, 1, {{kShaderChannelTexCoord0, 0, {kVertexFormatUNorm16, 2}}, {kShaderChannelVertex, 0, {kVertexFormatFloat, 3}}});
    Put<uint16_t>(source, kShaderChannelTexCoord0, 0, {0xFFFF, 0xFFFF});
    Put<float>(source, kShaderChannelVertex, 0, {4.0f, 0, 0});
    ChannelFormat formats[kShaderChannelCount] = {};
    formats[kShaderChannelTexCoord0] = {kVertexFormatFloat, 2};
    formats[kShaderChannelVertex] = {kVertexFormatFloat16, 3};
    VertexData converted(kMemVertexData, source, source.GetChannelMask(), kVertexStreamsDefault, formats);
    EXPECT_EQ(log.Count("Unsupported conversion of vertex data (format 5 to 0, dimensions 2 to 2)"), 1);
    EXPECT_EQ(At<float>(converted, kShaderChannelTexCoord0, 0, 0), 0.0f);
    EXPECT_EQ(At<uint16_t>(converted, kShaderChannelVertex, 0, 0), 0x4400); // the other channel still converts
}

TEST(VertexData, DeviceFallbacks)
{
    VertexFormatCaps caps = VertexFormatCaps::AllSupported();
    caps.supportedDimensions[kVertexFormatUNorm8] = 0;
    caps.supportedDimensions[kVertexFormatFloat16] = 1u << 3; // only four halves
    caps.supportedDimensions[kVertexFormatColor] = 0;
    VertexData data;
    LayOut(data, 1, {{kShaderChannelNormal, 0, {kVertexFormatUNorm8, 3}}, {kShaderChannelColor, 0, {kVertexFormatColor, 4}}, {kShaderChannelVertex, 0, {kVertexFormatFloat, 3}}});
    ChannelFormat formats[kShaderChannelCount];
    uint32_t changed = 0;
    GetDeviceCompatibleChannelFormats(caps, data, formats, changed);
    EXPECT_EQ(formats[kShaderChannelNormal], (ChannelFormat{kVertexFormatFloat16, 4})); // UNorm8 -> Float16, 3 -> 4
    EXPECT_EQ(formats[kShaderChannelColor], (ChannelFormat{kVertexFormatFloat, 4}));
    EXPECT_EQ(changed, (1u << kShaderChannelNormal) | (1u << kShaderChannelColor));
}

TEST(VertexData, StoredFormReadsBackAndLayoutsAreChecked)
{
    VertexData data;
    LayOut(data, 2, {{kShaderChannelVertex, 0, {kVertexFormatFloat, 3}}, {kShaderChannelColor, 1, {kVertexFormatColor, 4}}});
    Put<float>(data, kShaderChannelVertex, 1, {1, 2, 3});
    Put<uint8_t>(data, kShaderChannelColor, 1, {1, 2, 3, 4});
    dynamic_array<uint8_t> bytes = WriteDirectBytes(data);
    // count, 14 four-byte records with their count, then the block's count and bytes.
    ASSERT_EQ(bytes.size(), 4u + 4 + 14 * 4 + 4 + data.GetDataSize());
    EXPECT_EQ(bytes[8 + 3 * 4 + 0], 1); // colour: stream 1
    EXPECT_EQ(bytes[8 + 3 * 4 + 2], kVertexFormatColor);
    EXPECT_EQ(bytes[8 + 3 * 4 + 3], 4);

    VertexData read;
    ReadDirectBytes(read, bytes.data(), bytes.size());
    EXPECT_TRUE(read.SameLayout(data));
    EXPECT_EQ(At<float>(read, kShaderChannelVertex, 1, 2), 3.0f);
    EXPECT_EQ(At<uint8_t>(read, kShaderChannelColor, 1, 3), 4);
    EXPECT_TRUE(IsVertexDataLayoutSound(read));

    // A block shorter than its layout is caught by the soundness test.
    bytes[8 + 14 * 4] = 8;
    VertexData shortBlock;
    ReadDirectBytes(shortBlock, bytes.data(), 8 + 14 * 4 + 4 + 8);
    EXPECT_FALSE(IsVertexDataLayoutSound(shortBlock));

    // A vertex count with no channels would size every channel added later.
    const uint32_t countOnly[] = {0x7FFFFFFF, 0, 0};
    VertexData noChannels;
    ReadDirectBytes(noChannels, countOnly, sizeof(countOnly));
    EXPECT_EQ(noChannels.GetVertexCount(), 0x7FFFFFFFu);
    EXPECT_FALSE(IsVertexDataLayoutSound(noChannels));
}

TEST(VertexData, WideConversionsMatchTheScalarRules)
{
    // Every exponent, both signs, ties, the edges of the normal range, NaN and infinity.
    std::vector<float> values;
    for (uint32_t e = 0; e < 256; ++e)
        for (uint32_t m : {0u, 1u, 0x1000u, 0x1FFFu, 0x2000u, 0x7FFFFFu})
            for (uint32_t sign : {0u, 0x80000000u})
            {
                const uint32_t bits = sign | (e << 23) | m;
                float f;
                std::memcpy(&f, &bits, 4);
                values.push_back(f);
            }
    while (values.size() % 3)
        values.push_back(65519.0f);
    const uint32_t count = uint32_t(values.size() / 3);
    for (int channel : {int(kShaderChannelVertex), int(kShaderChannelNormal)})
    {
        VertexData source;
        LayOut(source, count, {{channel, 0, {kVertexFormatFloat, 3}}});
        for (uint32_t v = 0; v < count; ++v)
            Put<float>(source, channel, v, {values[v * 3], values[v * 3 + 1], values[v * 3 + 2]});
        ChannelFormat formats[kShaderChannelCount] = {};
        formats[channel] = {kVertexFormatFloat16, 4};
        VertexData halves(kMemVertexData, source, 1u << channel, kVertexStreamsDefault, formats);
        for (uint32_t v = 0; v < count; ++v)
        {
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(At<uint16_t>(halves, channel, v, k), FloatToHalf(values[v * 3 + k])) << "value " << values[v * 3 + k];
            ASSERT_EQ(At<uint16_t>(halves, channel, v, 3), channel == kShaderChannelVertex ? 0x3C00 : 0);
        }
    }

    VertexData colors;
    LayOut(colors, 64, {{kShaderChannelColor, 0, {kVertexFormatColor, 4}}});
    for (uint32_t v = 0; v < 64; ++v)
        Put<uint8_t>(colors, kShaderChannelColor, v, {uint8_t(v * 4), uint8_t(v * 4 + 1), uint8_t(v * 4 + 2), uint8_t(v * 4 + 3)});
    ChannelFormat formats[kShaderChannelCount] = {};
    formats[kShaderChannelColor] = {kVertexFormatFloat, 4};
    VertexData floats(kMemVertexData, colors, 1u << kShaderChannelColor, kVertexStreamsDefault, formats);
    for (uint32_t v = 0; v < 64; ++v)
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(At<float>(floats, kShaderChannelColor, v, k), float(v * 4 + k) / 255.0f);
}

namespace
{
// The oldest stored form: the channel set as bits, one interleaved stream.
struct VertexDataVersion1
{
    uint32_t m_VertexCount = 0;
    dynamic_array<ChannelInfo> m_Channels{kMemTempAlloc};
    uint32_t m_CurrentChannels = 0;
    std::vector<float> bytes;
    static const char* GetTypeString() { return "VertexData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(m_VertexCount);
        TRANSFER(m_Channels);
        TRANSFER(m_CurrentChannels);
        int32_t size = int32_t(bytes.size() * 4);
        transfer.TransferTypelessDataHeader(&size, "m_DataSize");
        transfer.TransferTypelessData(size_t(size), bytes.data());
    }
};
} // namespace

TEST(VertexData, VersionOneChannelBitsBecomeChannelRecords)
{
    // Position, normal, first UV (bits 0, 1, 3) of two vertices, packed in that order.
    VertexDataVersion1 old;
    old.m_VertexCount = 2;
    old.m_CurrentChannels = 0x1 | 0x2 | 0x8;
    old.bytes = {1, 2, 3, 0, 0, 1, 0.25f, 0.75f, 4, 5, 6, 0, 1, 0, 0.5f, 0.5f};
    TypeTree tree;
    BuildTypeTree(old, tree);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(old);
    VertexData read;
    ReadConverting(read, tree, bytes.data(), bytes.size());
    EXPECT_EQ(read.GetChannelMask(), (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0));
    EXPECT_EQ(read.GetChannel(kShaderChannelTexCoord0).offset, 24);
    EXPECT_EQ(read.GetStream(0).stride, 32u);
    EXPECT_EQ(At<float>(read, kShaderChannelVertex, 1, 2), 6.0f);
    EXPECT_EQ(At<float>(read, kShaderChannelNormal, 1, 1), 1.0f);
    EXPECT_EQ(At<float>(read, kShaderChannelTexCoord0, 0, 1), 0.75f);
}

TEST(VertexData, StrideIteratorOverAHandLaidChannelTable)
{
    ChannelInfoArray channels = {};
    StreamInfoArray streams = {};
    channels[kShaderChannelVertex] = ChannelInfo{1, 4, kVertexFormatFloat, 3};
    streams[1] = StreamInfo{1u << kShaderChannelVertex, 64, 20};
    uint8_t data[160] = {};

    StrideIterator<Vector3f> it = VertexData::MakeStrideIterator<Vector3f>(channels, streams, data, kShaderChannelVertex, 2);
    EXPECT_EQ(it.pointer, data + 2 * 20 + 64 + 4);
    EXPECT_EQ(it.stride, 20u);

    struct Absent
    {
        const uint8_t* data;
        int channel;
    } absent[] = {{data, -1}, {data, kShaderChannelNormal}, {nullptr, kShaderChannelVertex}};
    for (const Absent& a : absent)
    {
        StrideIterator<Vector2f> none = VertexData::MakeStrideIterator<Vector2f>(channels, streams, a.data, a.channel, 2);
        EXPECT_EQ(none.pointer, nullptr) << a.channel;
        EXPECT_EQ(none.stride, 1u) << a.channel;
    }
}
