#include "Runtime/Shaders/ShaderLab/SubProgramData.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderLabTestSupport.h"

namespace
{
class SubProgramDataTest : public ShaderNamesTest
{
protected:
    // One stored parameter: name, type, rows, columns, is-matrix, array size, index.
    static void Parameter(HandLaidBytes& b, const char* name, int type, int rows, int columns, int matrix, int arraySize, int index)
    {
        b.Text(name).U32(type).U32(rows).U32(columns).U32(matrix).U32(arraySize).U32(index);
    }
    // An entry of the given version, laid out word by word.
    static HandLaidBytes Entry(uint32_t version)
    {
        HandLaidBytes b;
        b.U32(version).U32(4).U32(0).U32(0).U32(0).U32(0);
        b.U32(2).Text("FOG_EXP2").Text("MY_KEYWORD");
        b.Text("void main(){}"); // 13 bytes and 3 of padding
        b.U32(0x5);
        b.U32(3).U32(0).U32(13).U32(2).U32(15).U32(3).U32(13); // the third rebinds target 13
        b.U32(2);
        b.Text("").U32(0).U32(2); // the loose values
        Parameter(b, "_Color", 0, 1, 4, 0, 0, 0);
        Parameter(b, "_World", 0, 4, 4, 1, 0, 16);
        if (version > kSubProgramDataStructsVersion)
            b.U32(0);
        b.Text("CB").U32(70).U32(1);
        Parameter(b, "_Tint", 0, 1, 3, 0, 2, 0);
        if (version > kSubProgramDataStructsVersion)
        {
            b.U32(1).Text("S").U32(32).U32(2).U32(24).U32(1);
            Parameter(b, "a", 1, 1, 2, 0, 0, 8);
        }
        b.U32(6);
        b.Text("_MainTex").U32(0).U32(1).U32(version > kSubProgramDataPackedTextureVersion ? 3 : 2);
        if (version > kSubProgramDataTextureWordVersion)
            b.U32(version > kSubProgramDataPackedTextureVersion ? (2u << 1) | 1u : 1u);
        b.Text("CB").U32(1).U32(2).U32(0);
        b.Text("_Buf").U32(2).U32(6).U32(0);
        b.Text("_Out").U32(3).U32(4).U32(7);
        b.Text("").U32(4).U32(5).U32(9);
        b.Text("_Odd").U32(9).U32(1).U32(1); // an unknown kind is skipped
        return b;
    }
};

TEST_F(SubProgramDataTest, AnEntryLaidOutByHandFillsTheRecord)
{
    HandLaidBytes b = Entry(kSubProgramDataCurrentVersion);
    SerializedSubProgram record;
    ASSERT_TRUE(ParseSubProgramData(b.data.data(), uint32_t(b.data.size()), record));
    EXPECT_EQ(record.m_GpuProgramType, 4);
    core::string keywords;
    ShaderKeywordSet::ToString(record.m_KeywordSet, keywords);
    EXPECT_STREQ(keywords.c_str(), "FOG_EXP2 MY_KEYWORD");
    EXPECT_EQ(std::string(record.m_Code.begin(), record.m_Code.end()), "void main(){}");
    // Source mask 0x5 plus sources 0, 2 and 3; target 13 now fed by source 3.
    EXPECT_EQ(record.m_Channels.m_SourceMap, 0xD);
    ASSERT_EQ(record.m_Channels.m_Channels.size(), 2u);
    EXPECT_EQ(record.m_Channels.m_Channels[0].source, 3);
    EXPECT_EQ(record.m_Channels.m_Channels[0].target, 13);
    EXPECT_EQ(record.m_Channels.m_Channels[1].target, 15);

    ASSERT_EQ(record.m_VectorParams.size(), 1u);
    EXPECT_EQ(record.m_VectorParams[0].m_Name, core::string("_Color"));
    EXPECT_EQ(record.m_VectorParams[0].m_Dim, 4);
    ASSERT_EQ(record.m_MatrixParams.size(), 1u);
    EXPECT_EQ(record.m_MatrixParams[0].m_Index, 16);
    EXPECT_EQ(record.m_MatrixParams[0].m_RowCount, 4);
    ASSERT_EQ(record.m_ConstantBuffers.size(), 1u); // the loose values make none
    const ShaderLab::ConstantBuffer& cb = record.m_ConstantBuffers[0];
    EXPECT_EQ(cb.m_Name, core::string("CB"));
    EXPECT_EQ(cb.m_Size, 70);
    ASSERT_EQ(cb.m_VectorParams.size(), 1u);
    EXPECT_EQ(cb.m_VectorParams[0].m_ArraySize, 2);
    EXPECT_EQ(cb.m_VectorParams[0].m_Dim, 3);
    ASSERT_EQ(cb.m_StructParams.size(), 1u);
    EXPECT_EQ(cb.m_StructParams[0].m_Name, core::string("S"));
    EXPECT_EQ(cb.m_StructParams[0].m_Index, 32);
    EXPECT_EQ(cb.m_StructParams[0].m_ArraySize, 2);
    EXPECT_EQ(cb.m_StructParams[0].m_StructSize, 24);
    ASSERT_EQ(cb.m_StructParams[0].m_VectorMembers.size(), 1u);
    EXPECT_EQ(cb.m_StructParams[0].m_VectorMembers[0].m_Name, core::string("a"));
    EXPECT_EQ(cb.m_StructParams[0].m_VectorMembers[0].m_Type, 1);

    ASSERT_EQ(record.m_TextureParams.size(), 1u);
    EXPECT_EQ(record.m_TextureParams[0].m_Index, 1);
    EXPECT_EQ(record.m_TextureParams[0].m_SamplerIndex, 3);
    EXPECT_EQ(record.m_TextureParams[0].m_Dim, 2);
    EXPECT_TRUE(record.m_TextureParams[0].m_MultiSampled);
    ASSERT_EQ(record.m_ConstantBufferBindings.size(), 1u);
    EXPECT_EQ(record.m_ConstantBufferBindings[0].m_Index, 2);
    ASSERT_EQ(record.m_BufferParams.size(), 1u);
    EXPECT_EQ(record.m_BufferParams[0].m_Index, 6);
    ASSERT_EQ(record.m_UAVParams.size(), 1u);
    EXPECT_EQ(record.m_UAVParams[0].m_OriginalIndex, 7);
    ASSERT_EQ(record.m_Samplers.size(), 1u);
    EXPECT_EQ(record.m_Samplers[0].sampler, 9u);
    EXPECT_EQ(record.m_Samplers[0].bindPoint, 5);
    EXPECT_EQ(record.m_BlobIndex, 0xFFFFFFFFu);
    EXPECT_EQ(record.m_ShaderHardwareTier, 3);
}

TEST_F(SubProgramDataTest, OlderVersionsLayTheStructsAndTexturesOut)
{
    const struct
    {
        uint32_t version;
        bool structs;
        int sampler, dimension;
        bool multisampled;
    } cases[] = {
        {kSubProgramDataStructsVersion, false, 0, 2, false}, // bindings right after the parameters
        {kSubProgramDataStructsVersion + 1, true, 0, 2, false},
        {kSubProgramDataTextureWordVersion, true, 0, 2, false},      // no fourth texture word
        {kSubProgramDataPackedTextureVersion, true, 0, 2, true},     // the fourth word is the flag
        {kSubProgramDataPackedTextureVersion + 1, true, 3, 2, true}, // packed
    };
    for (const auto& c : cases)
    {
        HandLaidBytes b = Entry(c.version);
        SerializedSubProgram record;
        ASSERT_TRUE(ParseSubProgramData(b.data.data(), uint32_t(b.data.size()), record)) << c.version;
        EXPECT_EQ(record.m_ConstantBuffers[0].m_StructParams.size(), c.structs ? 1u : 0u) << c.version;
        ASSERT_EQ(record.m_TextureParams.size(), 1u) << c.version;
        EXPECT_EQ(record.m_TextureParams[0].m_SamplerIndex, c.sampler) << c.version;
        EXPECT_EQ(record.m_TextureParams[0].m_Dim, c.dimension) << c.version;
        EXPECT_EQ(record.m_TextureParams[0].m_MultiSampled, c.multisampled) << c.version;
        EXPECT_EQ(record.m_Samplers.size(), 1u) << c.version;
    }
}

TEST_F(SubProgramDataTest, ShortOrDamagedEntriesFail)
{
    HandLaidBytes b = Entry(kSubProgramDataCurrentVersion);
    for (size_t cut = 0; cut < b.data.size(); cut += 3)
    {
        SerializedSubProgram record;
        EXPECT_FALSE(ParseSubProgramData(b.data.data(), uint32_t(cut), record)) << cut;
    }
    // A keyword count and a code length far past the data.
    HandLaidBytes huge;
    huge.U32(kSubProgramDataCurrentVersion).U32(4).U32(0).U32(0).U32(0).U32(0).U32(0x7FFFFFFF);
    SerializedSubProgram record;
    EXPECT_FALSE(ParseSubProgramData(huge.data.data(), uint32_t(huge.data.size()), record));
    HandLaidBytes code;
    code.U32(kSubProgramDataCurrentVersion).U32(4).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0xFFFFFFF0u);
    EXPECT_FALSE(ParseSubProgramData(code.data.data(), uint32_t(code.data.size()), record));
    HandLaidBytes old = Entry(kSubProgramDataFirstVersion - 1);
    EXPECT_FALSE(ParseSubProgramData(old.data.data(), uint32_t(old.data.size()), record));
}

TEST_F(SubProgramDataTest, TheTypeOfAnEntryNeedsEightBytesAndAKnownVersion)
{
    HandLaidBytes b = HandLaidBytes().U32(kSubProgramDataFirstVersion).U32(23);
    EXPECT_EQ(GetSubProgramDataType(b.data.data(), 8), 23);
    EXPECT_EQ(GetSubProgramDataType(b.data.data(), 7), 0);
    HandLaidBytes old = HandLaidBytes().U32(kSubProgramDataFirstVersion - 1).U32(23);
    EXPECT_EQ(GetSubProgramDataType(old.data.data(), 8), 0);
}

TEST_F(SubProgramDataTest, ValidatedBindingsRefuseUnknownPairs)
{
    ParserBindChannels channels;
    core::string errors;
    const struct
    {
        int source, target;
        bool accepted;
    } cases[] = {{0, 0, true}, {5, -1, true}, {2, 20, true}, {1, 1, true}, {3, 3, true}, {6, 12, true}, {1, 2, false}, {12, 4, false}, {0, 29, false}};
    for (const auto& c : cases)
        EXPECT_EQ(AddBindChannel(channels, c.source, c.target, true, &errors), c.accepted) << c.source << " " << c.target;
    EXPECT_NE(std::string(errors.c_str()).find("Invalid channel binding (1 to 2)"), std::string::npos);
    EXPECT_EQ(channels.m_Channels.size(), 6u);
    EXPECT_EQ(channels.m_SourceMap, (1 << 0) | (1 << 5) | (1 << 2) | (1 << 1) | (1 << 3) | (1 << 6));
}
} // namespace
