#include "Runtime/Shaders/ShaderLab/SerializedShader.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderLabTestSupport.h"

using namespace ShaderLab;

namespace
{
class PassNameIndexTest : public ShaderNamesTest
{
protected:
    static std::string Keywords(const SerializedSubProgram& sub)
    {
        core::string text;
        ShaderKeywordSet::ToString(sub.m_KeywordSet, text);
        return text.c_str();
    }
    static ShaderKeywordSet Set(const char* names)
    {
        ShaderKeywordSet set;
        ShaderKeywordSet::SetFromString(core::string(names), set);
        return set;
    }
    template <class Record>
    static Record Named(const char* name)
    {
        Record r;
        r.m_Name = name;
        return r;
    }

    // Two stages sharing "_Color"; names of every kind of record.
    static void Fill(SerializedPass& pass)
    {
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        SerializedSubProgram& vs = pass.m_Programs[1].m_SubPrograms.emplace_back();
        vs.m_VectorParams.push_back(Named<VectorParameter>("_Color"));
        vs.m_MatrixParams.push_back(Named<MatrixParameter>("_M"));
        vs.m_UAVParams.push_back(Named<UAVParameter>("_Out"));
        ConstantBuffer& cb = vs.m_ConstantBuffers.emplace_back();
        cb.m_Name = "CB";
        cb.m_VectorParams.push_back(Named<VectorParameter>("_InCB"));
        cb.m_MatrixParams.push_back(Named<MatrixParameter>("_MInCB"));
        StructParameter& s = cb.m_StructParams.emplace_back();
        s.m_Name = "S";
        s.m_VectorMembers.push_back(Named<VectorParameter>("a"));
        s.m_MatrixMembers.push_back(Named<MatrixParameter>("b"));
        vs.m_ConstantBufferBindings.push_back(Named<BufferBinding>("CB"));
        vs.m_BufferParams.push_back(Named<BufferBinding>("_Buf"));
        vs.m_KeywordSet = Set("USER_A FOG_EXP2");
        SerializedSubProgram& fs = pass.m_Programs[2].m_SubPrograms.emplace_back();
        fs.m_TextureParams.push_back(Named<TextureParameter>("_MainTex"));
        fs.m_VectorParams.push_back(Named<VectorParameter>("_Color"));
        fs.m_KeywordSet = Set("USER_B");
        // Not in the mask: never numbered.
        pass.m_Programs[3].m_SubPrograms.emplace_back().m_VectorParams.push_back(Named<VectorParameter>("_Unused"));
    }
};

TEST_F(PassNameIndexTest, NamesAreNumberedInFirstUseOrderAcrossStages)
{
    SerializedPass pass;
    Fill(pass);
    pass.AssignNameIndices();
    // FOG_EXP2 (19) is set before USER_A (33), so it is numbered first.
    const std::vector<std::pair<std::string, int>> expected = {
        {"_Color", 0}, {"_M", 1}, {"_Out", 2}, {"CB", 3}, {"_InCB", 4}, {"_MInCB", 5}, {"S", 6}, {"a", 7}, {"b", 8}, {"_Buf", 9}, {"FOG_EXP2", 10}, {"USER_A", 11}, {"_MainTex", 12}, {"USER_B", 13}};
    ASSERT_EQ(pass.m_NameIndices.size(), expected.size());
    for (const auto& [name, index] : expected)
        EXPECT_EQ(pass.m_NameIndices.at(core::string(name.c_str())), index) << name;
    const SerializedSubProgram& vs = pass.m_Programs[1].m_SubPrograms[0];
    EXPECT_EQ(vs.m_ConstantBufferBindings[0].m_NameIndex, 3);
    EXPECT_EQ(vs.m_ConstantBuffers[0].m_StructParams[0].m_MatrixMembers[0].m_NameIndex, 8);
    ASSERT_EQ(vs.m_KeywordIndices.size(), 2u);
    EXPECT_EQ(vs.m_KeywordIndices[0], 10);
    EXPECT_EQ(vs.m_KeywordIndices[1], 11);
    EXPECT_EQ(pass.m_Programs[2].m_SubPrograms[0].m_VectorParams[0].m_NameIndex, 0);
    EXPECT_EQ(pass.m_Programs[3].m_SubPrograms[0].m_VectorParams[0].m_NameIndex, -1);
}

TEST_F(PassNameIndexTest, APassReadInAnotherRegistryOrderKeepsItsKeywordNames)
{
    SerializedPass pass;
    Fill(pass);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(pass);

    // Another process: other keywords came first, so the bits differ.
    Restart();
    ShaderKeywordRegistry::RegisterUserKeyword("EARLIER");
    ShaderKeywordRegistry::RegisterUserKeyword("USER_B");
    SerializedPass read;
    EXPECT_EQ(ReadDirectBytes(read, bytes.data(), bytes.size()), bytes.size());
    const SerializedSubProgram& vs = read.m_Programs[1].m_SubPrograms[0];
    const SerializedSubProgram& fs = read.m_Programs[2].m_SubPrograms[0];
    EXPECT_EQ(Keywords(vs), "FOG_EXP2 USER_A");
    EXPECT_EQ(Keywords(fs), "USER_B");
    EXPECT_TRUE(fs.m_KeywordSet.IsEnabled(34));
    EXPECT_TRUE(vs.m_KeywordSet.IsEnabled(35)); // USER_A, registered on read
    EXPECT_EQ(vs.m_ConstantBuffers[0].m_StructParams[0].m_VectorMembers[0].m_Name, core::string("a"));
    EXPECT_EQ(vs.m_BufferParams[0].m_Name, core::string("_Buf"));
    EXPECT_EQ(fs.m_TextureParams[0].m_Name, core::string("_MainTex"));
}

TEST_F(PassNameIndexTest, IndicesTheTableLacksAreSkippedSilently)
{
    SerializedPass pass;
    pass.m_NameIndices = {{core::string("B_KW"), 0}, {core::string("A_KW"), 0}, {core::string("C_KW"), 2}};
    pass.m_ProgramMask = 1u << 2;
    SerializedSubProgram& sub = pass.m_Programs[2].m_SubPrograms.emplace_back();
    sub.m_KeywordIndices = {0, 5, 2};
    sub.m_KeywordSet = Set("STALE");
    VectorParameter v = Named<VectorParameter>("old");
    v.m_NameIndex = 0;
    MatrixParameter m = Named<MatrixParameter>("keep");
    TextureParameter t = Named<TextureParameter>("keep too");
    t.m_NameIndex = 9;
    sub.m_VectorParams.push_back(v);
    sub.m_MatrixParams.push_back(m);
    sub.m_TextureParams.push_back(t);
    writes.clear();
    pass.ResolveNameIndices();
    EXPECT_EQ(sub.m_VectorParams[0].m_Name, core::string("A_KW")); // first in name order
    EXPECT_EQ(sub.m_MatrixParams[0].m_Name, core::string("keep"));
    EXPECT_EQ(sub.m_TextureParams[0].m_Name, core::string("keep too"));
    EXPECT_EQ(Keywords(sub), "A_KW C_KW");
    EXPECT_EQ(writes.size(), 0u);
}
} // namespace
