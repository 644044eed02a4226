#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

template <class TransferFunction>
void ChannelInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(stream);
    TRANSFER(offset);
    TRANSFER(format);
    TRANSFER(dimension);
}
INSTANTIATE_TEMPLATE_TRANSFER(ChannelInfo)

// The oldest form named six channels in one interleaved stream, in this order.
void VertexData::ApplyLegacyChannels(uint32_t legacyChannels)
{
    static const int kLegacyOrder[6] = {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelColor, kShaderChannelTexCoord0, kShaderChannelTexCoord0 + 1,
                                        kShaderChannelTangent};
    for (ChannelInfo& c : m_Channels)
        c = ChannelInfo();
    uint32_t offset = 0;
    for (int bit = 0; bit < 6; ++bit)
    {
        if (!(legacyChannels & (1u << bit)))
            continue;
        const int channel = kLegacyOrder[bit];
        ChannelInfo& c = m_Channels[channel];
        c.stream = 0;
        c.offset = uint8_t(offset);
        c.format = kDefaultChannelFormats[channel].format;
        c.dimension = kDefaultChannelFormats[channel].dimension;
        offset += c.GetSize();
    }
}

template <class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER_WITH_FLAGS(m_VertexCount, kHideInEditorMask);

    dynamic_array<ChannelInfo> channels(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
        channels.assign(m_Channels, m_Channels + kShaderChannelCount);
    transfer.Transfer(channels, "m_Channels", kHideInEditorMask);
    if constexpr (TransferFunction::IsReading())
    {
        for (int i = 0; i < kShaderChannelCount; ++i)
            m_Channels[i] = i < int(channels.size()) ? channels[i] : ChannelInfo();
        if (transfer.IsOldVersion(1))
        {
            uint32_t legacyChannels = 0;
            transfer.Transfer(legacyChannels, "m_CurrentChannels", kHideInEditorMask);
            ApplyLegacyChannels(legacyChannels);
        }
        UpdateStreams();
    }
    transfer.Align();

    int32_t size = int32_t(m_Data != nullptr ? m_DataSize : 0);
    transfer.TransferTypelessDataHeader(&size, "m_DataSize", kHideInEditorMask);
    if constexpr (TransferFunction::IsReading())
    {
        m_DataSize = uint64_t(size < 0 ? 0 : size);
        AllocateBlock(m_DataSize);
        transfer.TransferTypelessData(m_DataSize, m_Data);
        if (transfer.ConvertEndianess())
            SwapEndianness();
    }
    else
        transfer.TransferTypelessData(size_t(size), m_Data);
}
INSTANTIATE_TEMPLATE_TRANSFER(VertexData)
