#include "Runtime/Shaders/ShaderLab/SerializedSubProgram.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

using namespace ShaderLab;

template <class TransferFunction>
void ShaderLab::VectorParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_ArraySize);
    TRANSFER(m_Type);
    TRANSFER(m_Dim);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(ShaderLab::VectorParameter)

template <class TransferFunction>
void ShaderLab::MatrixParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_ArraySize);
    TRANSFER(m_Type);
    TRANSFER(m_RowCount);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(ShaderLab::MatrixParameter)

template <class TransferFunction>
void ShaderLab::TextureParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_SamplerIndex);
    TRANSFER(m_MultiSampled);
    TRANSFER(m_Dim);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(ShaderLab::TextureParameter)

template <class TransferFunction>
void ShaderLab::BufferBinding::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
}
INSTANTIATE_TEMPLATE_TRANSFER(ShaderLab::BufferBinding)

template <class TransferFunction>
void ShaderLab::StructParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_ArraySize);
    TRANSFER(m_StructSize);
    TRANSFER(m_VectorMembers);
    transfer.Align();
    TRANSFER(m_MatrixMembers);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(ShaderLab::StructParameter)

template <class TransferFunction>
void ShaderLab::ConstantBuffer::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_MatrixParams);
    transfer.Align();
    TRANSFER(m_VectorParams);
    transfer.Align();
    TRANSFER(m_StructParams);
    transfer.Align();
    TRANSFER(m_Size);
}
INSTANTIATE_TEMPLATE_TRANSFER(ShaderLab::ConstantBuffer)

template <class TransferFunction>
void ShaderLab::UAVParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_OriginalIndex);
}
INSTANTIATE_TEMPLATE_TRANSFER(ShaderLab::UAVParameter)

template <class TransferFunction>
void ShaderLab::SamplerParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(sampler);
    TRANSFER(bindPoint);
}
INSTANTIATE_TEMPLATE_TRANSFER(ShaderLab::SamplerParameter)

template <class TransferFunction>
void ShaderBindChannel::Transfer(TransferFunction& transfer)
{
    TRANSFER(source);
    TRANSFER(target);
}
INSTANTIATE_TEMPLATE_TRANSFER(ShaderBindChannel)

template <class TransferFunction>
void ParserBindChannels::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Channels);
    transfer.Align();
    transfer.Align();
    TRANSFER(m_SourceMap);
}
INSTANTIATE_TEMPLATE_TRANSFER(ParserBindChannels)

SerializedSubProgram::SerializedSubProgram()
{
    m_VectorParams.reserve(8);
    m_MatrixParams.reserve(4);
    m_TextureParams.reserve(4);
}

template <class TransferFunction>
void SerializedSubProgram::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_BlobIndex);
    TRANSFER(m_Channels);
    TRANSFER(m_KeywordIndices);
    transfer.Align();
    // Held as 32-bit values, stored as bytes.
    int8_t tier = int8_t(m_ShaderHardwareTier);
    int8_t type = int8_t(m_GpuProgramType);
    transfer.Transfer(tier, "m_ShaderHardwareTier");
    transfer.Transfer(type, "m_GpuProgramType");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        m_ShaderHardwareTier = tier;
        m_GpuProgramType = type;
    }
    TRANSFER(m_VectorParams);
    transfer.Align();
    TRANSFER(m_MatrixParams);
    transfer.Align();
    TRANSFER(m_TextureParams);
    transfer.Align();
    TRANSFER(m_BufferParams);
    transfer.Align();
    TRANSFER(m_ConstantBuffers);
    transfer.Align();
    TRANSFER(m_ConstantBufferBindings);
    transfer.Align();
    TRANSFER(m_UAVParams);
    transfer.Align();
    TRANSFER(m_Samplers);
    transfer.Align();
    TRANSFER(m_ShaderRequirements);
}
INSTANTIATE_TEMPLATE_TRANSFER(SerializedSubProgram)

template <class TransferFunction>
void SerializedProgram::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_SubPrograms);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(SerializedProgram)
