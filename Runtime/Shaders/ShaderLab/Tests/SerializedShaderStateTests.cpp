#include "Runtime/Shaders/ShaderLab/SerializedShaderState.h"
#include "Runtime/Shaders/ShaderLab/SerializedSubProgram.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderLabTestSupport.h"

using namespace ShaderLab;

namespace
{
class SerializedShaderStateTest : public ShaderNamesTest
{
};

TEST_F(SerializedShaderStateTest, AFloatValueCarriesItsPropertyByName)
{
    SerializedShaderFloatValue bound(2.0f);
    bound.name = Property("_Cull");
    ExpectBytes(bound, HandLaidBytes().F32(2.0f).Text("_Cull"));

    SerializedShaderFloatValue unbound(1.0f);
    HandLaidBytes noninit = HandLaidBytes().F32(1.0f).Text("<noninit>");
    ExpectBytes(unbound, noninit);

    SerializedShaderFloatValue read;
    read.name = Property("_Other");
    ReadDirectBytes(read, noninit.data.data(), noninit.data.size());
    EXPECT_EQ(read.val, 1.0f);
    EXPECT_EQ(read.name.index, -1);

    HandLaidBytes named = HandLaidBytes().F32(0.5f).Text("_ZWrite");
    ReadDirectBytes(read, named.data.data(), named.data.size());
    EXPECT_EQ(read.name, Property("_ZWrite"));
}

TEST_F(SerializedShaderStateTest, TagMapsWriteNamesInOrderAndReadAddingToWhatTheyHold)
{
    SerializedTagMap tags;
    tags.tags[ShaderTagRegistry::Intern("Flavor")] = ShaderTagRegistry::Intern("Sweet");
    tags.tags[ShaderTagRegistry::Intern("Colour")] = 0;
    tags.tags[ShaderTagRegistry::Intern("Age")] = 99999; // names nothing
    ExpectBytes(tags, HandLaidBytes().U32(3).Text("Age").Text("<unknown tag>").Text("Colour").Text("").Text("Flavor").Text("Sweet"));

    // "flavor" and "Flavor" are one tag: the later name in byte order ("flavor") gives the
    // value; of two equal stored names the first is kept.
    HandLaidBytes stored = HandLaidBytes().U32(3).Text("Flavor").Text("Sour").Text("flavor").Text("Bitter").Text("Flavor").Text("Ignored");
    SerializedTagMap read;
    const ShaderTag kept = ShaderTagRegistry::Intern("Texture");
    read.tags[kept] = ShaderTagRegistry::Intern("Rough");
    read.tags[ShaderTagRegistry::Intern("FLAVOR")] = ShaderTagRegistry::Intern("Salty");
    EXPECT_EQ(ReadDirectBytes(read, stored.data.data(), stored.data.size()), stored.data.size());
    ASSERT_EQ(read.tags.size(), 2u);
    EXPECT_EQ(ShaderTagRegistry::GetName(read.tags[ShaderTagRegistry::Intern("Flavor")]), core::string("Bitter"));
    EXPECT_EQ(ShaderTagRegistry::GetName(read.tags[kept]), core::string("Rough"));
}

TEST_F(SerializedShaderStateTest, FixedSizeRecordsOccupyTheirStreamSizes)
{
    VectorParameter vector;
    vector.m_Name = "_Color";
    vector.m_NameIndex = 2;
    vector.m_Index = 16;
    vector.m_ArraySize = 0;
    vector.m_Type = 0;
    vector.m_Dim = 4;
    ExpectBytes(vector, HandLaidBytes().U32(2).U32(16).U32(0).U8(0).U8(4).Align());

    MatrixParameter matrix;
    matrix.m_NameIndex = 1;
    matrix.m_Index = 0;
    matrix.m_ArraySize = 2;
    matrix.m_RowCount = 4;
    ExpectBytes(matrix, HandLaidBytes().U32(1).U32(0).U32(2).U8(0).U8(4).Align());

    TextureParameter texture;
    texture.m_NameIndex = 0;
    texture.m_Index = 3;
    texture.m_MultiSampled = true;
    texture.m_Dim = 2;
    ExpectBytes(texture, HandLaidBytes().U32(0).U32(3).U32(0xFFFFFFFFu).U8(1).U8(2).Align());

    UAVParameter uav;
    ExpectBytes(uav, HandLaidBytes().U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu));
    BufferBinding buffer;
    buffer.m_Index = 7;
    ExpectBytes(buffer, HandLaidBytes().U32(0xFFFFFFFFu).U32(7));
    SamplerParameter sampler;
    sampler.sampler = 5;
    ExpectBytes(sampler, HandLaidBytes().U32(5).U32(0xFFFFFFFFu));

    // Three 2-byte pairs and two bytes of padding; an empty list is its count alone.
    ParserBindChannels channels;
    channels.m_Channels.push_back({0, 13});
    channels.m_Channels.push_back({1, 14});
    channels.m_Channels.push_back({3, 15});
    channels.m_SourceMap = 0xB;
    ExpectBytes(channels, HandLaidBytes().U32(3).U8(0).U8(13).U8(1).U8(14).U8(3).U8(15).Align().U32(0xB));
    ParserBindChannels empty;
    ExpectBytes(empty, HandLaidBytes().U32(0).U32(0));
}

// A sub-program with five keyword indices, laid out from the field table.
HandLaidBytes SubProgramBytes()
{
    HandLaidBytes b;
    b.U32(4);                             // m_BlobIndex
    b.U32(1).U8(2).U8(13).Align().U32(4); // m_Channels: (2, 13), source map
    b.U32(5);                             // m_KeywordIndices
    for (uint16_t i : {7, 1, 2, 3, 4})
        b.U8(uint8_t(i)).U8(0);
    b.Align();
    b.U8(1).U8(9).Align();                             // tier, program type
    b.U32(1).U32(1).U32(0).U32(3).U8(1).U8(4).Align(); // one vector parameter
    b.U32(0);                                          // matrices
    b.U32(0);                                          // textures
    b.U32(0);                                          // buffers
    b.U32(1);                                          // one constant buffer: name, matrices, vectors, structs, size
    b.U32(0).U32(1).U32(5).U32(0).U32(0).U8(2).U8(4).Align().U32(0).U32(1);
    b.U32(2).U32(6).U32(1).U32(64).U32(0).U32(0); // a struct with no members
    b.U32(64);
    b.U32(1).U32(0).U32(2); // constant buffer bindings
    b.U32(0);               // UAVs
    b.U32(1).U32(3).U32(1); // samplers
    b.U32(0x20);            // m_ShaderRequirements
    return b;
}

TEST_F(SerializedShaderStateTest, ASubProgramLaidOutByHandReadsFieldByField)
{
    HandLaidBytes bytes = SubProgramBytes();
    SerializedSubProgram read;
    EXPECT_EQ(ReadDirectBytes(read, bytes.data.data(), bytes.data.size()), bytes.data.size());
    EXPECT_EQ(read.m_BlobIndex, 4u);
    ASSERT_EQ(read.m_Channels.m_Channels.size(), 1u);
    EXPECT_EQ(read.m_Channels.m_Channels[0].source, 2);
    EXPECT_EQ(read.m_Channels.m_Channels[0].target, 13);
    EXPECT_EQ(read.m_Channels.m_SourceMap, 4);
    ASSERT_EQ(read.m_KeywordIndices.size(), 5u);
    EXPECT_EQ(read.m_KeywordIndices[0], 7);
    EXPECT_EQ(read.m_ShaderHardwareTier, 1);
    EXPECT_EQ(read.m_GpuProgramType, 9);
    ASSERT_EQ(read.m_VectorParams.size(), 1u);
    EXPECT_EQ(read.m_VectorParams[0].m_NameIndex, 1);
    EXPECT_EQ(read.m_VectorParams[0].m_ArraySize, 3);
    EXPECT_EQ(read.m_VectorParams[0].m_Type, 1);
    EXPECT_EQ(read.m_VectorParams[0].m_Dim, 4);
    ASSERT_EQ(read.m_ConstantBuffers.size(), 1u);
    const ConstantBuffer& cb = read.m_ConstantBuffers[0];
    EXPECT_EQ(cb.m_NameIndex, 0);
    ASSERT_EQ(cb.m_MatrixParams.size(), 1u);
    EXPECT_EQ(cb.m_MatrixParams[0].m_Index, 0);
    EXPECT_EQ(cb.m_MatrixParams[0].m_Type, 2);
    EXPECT_EQ(cb.m_MatrixParams[0].m_RowCount, 4);
    EXPECT_EQ(cb.m_VectorParams.size(), 0u);
    ASSERT_EQ(cb.m_StructParams.size(), 1u);
    EXPECT_EQ(cb.m_StructParams[0].m_NameIndex, 2);
    EXPECT_EQ(cb.m_StructParams[0].m_StructSize, 64);
    EXPECT_EQ(cb.m_Size, 64);
    ASSERT_EQ(read.m_ConstantBufferBindings.size(), 1u);
    EXPECT_EQ(read.m_ConstantBufferBindings[0].m_Index, 2);
    ASSERT_EQ(read.m_Samplers.size(), 1u);
    EXPECT_EQ(read.m_Samplers[0].sampler, 3u);
    EXPECT_EQ(read.m_Samplers[0].bindPoint, 1);
    EXPECT_EQ(read.m_ShaderRequirements, 0x20);

    // Written back, the same bytes.
    ExpectBytes(read, bytes);
}

TEST_F(SerializedShaderStateTest, DamagedSubProgramCountsReadNothingOutside)
{
    HandLaidBytes bytes = SubProgramBytes();
    for (size_t cut : {size_t(3), size_t(10), size_t(30), bytes.data.size() - 1})
    {
        SerializedSubProgram read;
        ReadDirectBytes(read, bytes.data.data(), cut); // no crash, nothing read outside
    }
    HandLaidBytes huge = HandLaidBytes().U32(0).U32(0x7FFFFFFF);
    SerializedSubProgram read;
    ReadDirectBytes(read, huge.data.data(), huge.data.size());
    EXPECT_EQ(read.m_Channels.m_Channels.size(), 0u);
}

// The state as version 1 stored it: one blend state for every target, in the state itself.
struct StateVersion1
{
    core::string m_Name{"Old", kMemString};
    SerializedShaderFloatValue srcBlend{5.0f}, destBlend{10.0f}, srcBlendAlpha{1.0f}, destBlendAlpha{10.0f};
    SerializedShaderFloatValue blendOp{2.0f}, blendOpAlpha{0.0f}, colMask{7.0f};
    SerializedShaderFloatValue zTest{4.0f};
    bool lighting = true;
    static const char* GetTypeString() { return "SerializedShaderState"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Name);
        TRANSFER(srcBlend);
        TRANSFER(destBlend);
        TRANSFER(srcBlendAlpha);
        TRANSFER(destBlendAlpha);
        TRANSFER(blendOp);
        TRANSFER(blendOpAlpha);
        TRANSFER(colMask);
        TRANSFER(zTest);
        TRANSFER(lighting);
        transfer.Align();
    }
};

TEST_F(SerializedShaderStateTest, AVersion1StateGivesItsBlendToTarget0)
{
    StateVersion1 old;
    old.colMask.name = Property("_ColorMask");
    TypeTree tree;
    BuildTypeTree(old, tree);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(old);

    SerializedShaderState state;
    state.rtSeparateBlend = true;
    ReadConverting(state, tree, bytes.data(), bytes.size());
    EXPECT_EQ(state.m_Name, core::string("Old"));
    const SerializedShaderRTBlendState& rt0 = state.rtBlend[0];
    EXPECT_EQ(rt0.srcBlend.val, 5.0f);
    EXPECT_EQ(rt0.destBlend.val, 10.0f);
    EXPECT_EQ(rt0.destBlendAlpha.val, 10.0f);
    EXPECT_EQ(rt0.blendOp.val, 2.0f);
    EXPECT_EQ(rt0.colMask.val, 7.0f);
    EXPECT_EQ(rt0.colMask.name, Property("_ColorMask"));
    EXPECT_FALSE(state.rtSeparateBlend);
    EXPECT_EQ(state.zTest.val, 4.0f);
    EXPECT_TRUE(state.lighting);
    EXPECT_EQ(state.fogMode, -1);
    for (int i = 1; i < kSerializedRenderTargetCount; ++i)
    {
        const SerializedShaderRTBlendState& rt = state.rtBlend[i];
        const float values[] = {rt.srcBlend.val, rt.destBlend.val, rt.srcBlendAlpha.val, rt.destBlendAlpha.val,
                                rt.blendOp.val, rt.blendOpAlpha.val, rt.colMask.val};
        const float expected[] = {1, 0, 1, 0, 0, 0, 15};
        for (int v = 0; v < 7; ++v)
            EXPECT_EQ(values[v], expected[v]) << i << " " << v;
        EXPECT_EQ(rt.colMask.name.index, -1);
    }
}

TEST_F(SerializedShaderStateTest, TheStateTypeTreeIsVersion2WithEightBlendStates)
{
    SerializedShaderState state;
    TypeTree tree;
    BuildTypeTree(state, tree);
    TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ(root.Type(), "SerializedShaderState");
    EXPECT_EQ(root.GetNode()->m_Version, 2);
    std::vector<std::string> topLevel;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        if (it.GetNode()->m_Level == 1)
            topLevel.push_back(std::string(it.Name()) + ":" + it.Type());
    }
    const std::vector<std::string> expected = {
        "m_Name:string", "rtBlend0:SerializedShaderRTBlendState", "rtBlend1:SerializedShaderRTBlendState",
        "rtBlend2:SerializedShaderRTBlendState", "rtBlend3:SerializedShaderRTBlendState", "rtBlend4:SerializedShaderRTBlendState",
        "rtBlend5:SerializedShaderRTBlendState", "rtBlend6:SerializedShaderRTBlendState", "rtBlend7:SerializedShaderRTBlendState",
        "rtSeparateBlend:bool", "zClip:SerializedShaderFloatValue", "zTest:SerializedShaderFloatValue",
        "zWrite:SerializedShaderFloatValue", "culling:SerializedShaderFloatValue", "offsetFactor:SerializedShaderFloatValue",
        "offsetUnits:SerializedShaderFloatValue", "alphaToMask:SerializedShaderFloatValue", "stencilOp:SerializedStencilOp",
        "stencilOpFront:SerializedStencilOp", "stencilOpBack:SerializedStencilOp", "stencilReadMask:SerializedShaderFloatValue",
        "stencilWriteMask:SerializedShaderFloatValue", "stencilRef:SerializedShaderFloatValue", "fogStart:SerializedShaderFloatValue",
        "fogEnd:SerializedShaderFloatValue", "fogDensity:SerializedShaderFloatValue", "fogColor:SerializedShaderVectorValue",
        "fogMode:int", "gpuProgramID:int", "m_Tags:SerializedTagMap", "m_LOD:int", "lighting:bool"};
    EXPECT_EQ(topLevel, expected);

    SerializedSubProgram sub;
    BuildTypeTree(sub, tree);
    EXPECT_EQ(TypeTreeIterator(&tree, 0).GetNode()->m_Version, 2);
}

TEST_F(SerializedShaderStateTest, AStateRoundTripsThroughTheDirectForm)
{
    SerializedShaderState state;
    state.m_Name = "Base";
    state.rtBlend[3].destBlend = SerializedShaderFloatValue(6.0f);
    state.rtBlend[3].destBlend.name = Property("_DstBlend");
    state.rtSeparateBlend = true;
    state.culling = SerializedShaderFloatValue(2.0f);
    state.stencilOpBack.zFail = SerializedShaderFloatValue(3.0f);
    state.fogColor.w = SerializedShaderFloatValue(0.25f);
    state.fogColor.name = Property("_FogColor");
    state.fogMode = 2;
    state.gpuProgramID = 17;
    state.m_Tags.tags[ShaderTagRegistry::Intern("LightMode")] = ShaderTagRegistry::Intern("ForwardBase");
    state.m_LOD = 300;
    state.lighting = true;
    dynamic_array<uint8_t> bytes = WriteDirectBytes(state);

    SerializedShaderState read;
    EXPECT_EQ(ReadDirectBytes(read, bytes.data(), bytes.size()), bytes.size());
    EXPECT_EQ(read.m_Name, core::string("Base"));
    EXPECT_EQ(read.rtBlend[3].destBlend.val, 6.0f);
    EXPECT_EQ(read.rtBlend[3].destBlend.name, Property("_DstBlend"));
    EXPECT_TRUE(read.rtSeparateBlend);
    EXPECT_EQ(read.culling.val, 2.0f);
    EXPECT_EQ(read.stencilOpBack.zFail.val, 3.0f);
    EXPECT_EQ(read.fogColor.w.val, 0.25f);
    EXPECT_EQ(read.fogColor.name, Property("_FogColor"));
    EXPECT_EQ(read.fogMode, 2);
    EXPECT_EQ(read.gpuProgramID, 17);
    EXPECT_EQ(read.m_Tags.tags, state.m_Tags.tags);
    EXPECT_EQ(read.m_LOD, 300);
    EXPECT_TRUE(read.lighting);
}
} // namespace
