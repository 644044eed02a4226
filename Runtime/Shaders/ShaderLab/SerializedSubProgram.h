#pragma once
// The stored programs of a pass: per stage a list of compiled variants, each with its vertex
// input bindings, keywords and parameter lists. Parameter names and keywords are stored as
// indices into the pass's name table; in memory every record also holds its name and each
// variant its keyword set (the pass converts between the two forms).
#include <cstdint>
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

// The stored parameter records; the namespace keeps them apart from the device's records of
// the same names, which the loader builds from them.
namespace ShaderLab
{
struct VectorParameter
{
    core::string m_Name{kMemString};
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_ArraySize = 0;
    int8_t m_Type = 0;
    int8_t m_Dim = 0;
    DECLARE_SERIALIZE(VectorParameter)
};

struct MatrixParameter
{
    core::string m_Name{kMemString};
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_ArraySize = 0;
    int8_t m_Type = 0;
    int8_t m_RowCount = 0;
    DECLARE_SERIALIZE(MatrixParameter)
};

struct TextureParameter
{
    core::string m_Name{kMemString};
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_SamplerIndex = -1;
    bool m_MultiSampled = false;
    int8_t m_Dim = 0;
    DECLARE_SERIALIZE(TextureParameter)
};

struct BufferBinding
{
    core::string m_Name{kMemString};
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    DECLARE_SERIALIZE(BufferBinding)
};

struct StructParameter
{
    core::string m_Name{kMemString};
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_ArraySize = 0;
    int32_t m_StructSize = 0;
    dynamic_array<VectorParameter> m_VectorMembers{kMemShader};
    dynamic_array<MatrixParameter> m_MatrixMembers{kMemShader};
    DECLARE_SERIALIZE(StructParameter)
};

struct ConstantBuffer
{
    core::string m_Name{kMemString};
    int32_t m_NameIndex = -1;
    dynamic_array<MatrixParameter> m_MatrixParams{kMemShader};
    dynamic_array<VectorParameter> m_VectorParams{kMemShader};
    dynamic_array<StructParameter> m_StructParams{kMemShader};
    int32_t m_Size = 0;
    DECLARE_SERIALIZE(ConstantBuffer)
};

struct UAVParameter
{
    core::string m_Name{kMemString};
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_OriginalIndex = -1;
    DECLARE_SERIALIZE(UAVParameter)
};

struct SamplerParameter
{
    uint32_t sampler = 0;
    int32_t bindPoint = -1;
    DECLARE_SERIALIZE_OPTIMIZE_TRANSFER(SamplerParameter)
};

} // namespace ShaderLab

// A vertex data channel and the program input it feeds.
struct ShaderBindChannel
{
    int8_t source = -1;
    int8_t target = -1;
    DECLARE_SERIALIZE_OPTIMIZE_TRANSFER(ShaderBindChannel)
};

struct ParserBindChannels
{
    dynamic_array<ShaderBindChannel> m_Channels{kMemShader};
    int32_t m_SourceMap = 0; // bit per vertex source the bindings name
    DECLARE_SERIALIZE(ParserBindChannels)
};

// A variant's hardware tier above this suits every tier.
inline constexpr int kShaderHardwareTierAny = 3;

struct SerializedSubProgram
{
    typedef ShaderLab::VectorParameter VectorParameter;
    typedef ShaderLab::MatrixParameter MatrixParameter;
    typedef ShaderLab::TextureParameter TextureParameter;
    typedef ShaderLab::UAVParameter UAVParameter;
    typedef ShaderLab::BufferBinding BufferBinding;
    typedef ShaderLab::ConstantBuffer ConstantBuffer;
    typedef ShaderLab::SamplerParameter SamplerParameter;

    int32_t m_ShaderHardwareTier = kShaderHardwareTierAny;
    int32_t m_GpuProgramType = 0;
    int32_t m_ShaderRequirements = 0;
    dynamic_array<uint8_t> m_Code{kMemDynamicArray}; // filled from the variant's blob entry
    uint32_t m_BlobIndex = 0xFFFFFFFFu;
    ParserBindChannels m_Channels;
    dynamic_array<uint16_t> m_KeywordIndices{kMemShader};
    ShaderKeywordSet m_KeywordSet;
    dynamic_array<VectorParameter> m_VectorParams{kMemShader};
    dynamic_array<MatrixParameter> m_MatrixParams{kMemShader};
    dynamic_array<TextureParameter> m_TextureParams{kMemShader};
    dynamic_array<UAVParameter> m_UAVParams{kMemShader};
    dynamic_array<BufferBinding> m_BufferParams{kMemShader};
    dynamic_array<ConstantBuffer> m_ConstantBuffers{kMemShader};
    dynamic_array<BufferBinding> m_ConstantBufferBindings{kMemShader};
    dynamic_array<SamplerParameter> m_Samplers{kMemShader};

    SerializedSubProgram();
    DECLARE_SERIALIZE(SerializedSubProgram)
};

// The variants of one program stage of a pass.
struct SerializedProgram
{
    dynamic_array<SerializedSubProgram> m_SubPrograms{kMemShader};
    DECLARE_SERIALIZE(SerializedProgram)
};
