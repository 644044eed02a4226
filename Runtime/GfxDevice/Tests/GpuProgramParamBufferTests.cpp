// Value buffers written from hand-built sheets, compared with buffers laid out word by word
// from the format: headers (count << 16) | position, terminators 0x0000FFFF and 0xFFFFFFFF.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GpuProgramParamBuffer.h"
#include "Runtime/Shaders/Base/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/Base/Tests/ShaderBaseTestSupport.h"

namespace
{
struct Layout
{
    std::vector<uint8_t> bytes;
    Layout& W(uint32_t word)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&word);
        bytes.insert(bytes.end(), p, p + 4);
        return *this;
    }
    Layout& F(std::initializer_list<float> values)
    {
        for (float v : values)
        {
            uint32_t word;
            std::memcpy(&word, &v, 4);
            W(word);
        }
        return *this;
    }
    Layout& Zeros(size_t n)
    {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
};

std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& buffer) { return std::vector<uint8_t>(buffer.begin(), buffer.end()); }

class ParamBufferTest : public PropertyNameTest
{
protected:
    void SetUp() override
    {
        PropertyNameTest::SetUp();
        CreateBuiltinParamNames();
        FindBuiltinVectorParam("_WorldSpaceCameraPos", &cameraIndex);
        builtinVectors[cameraIndex] = Vector4f(7, 8, 9, 1);
        builtins.vectors = builtinVectors;
        builtins.vectorCount = kBuiltinVectorParamCount;
        builtins.matrices = builtinMatrices;
        builtins.matrixCount = kBuiltinMatrixParamCount;
        builtins.textureWords = builtinTextures;
        builtins.textureCount = 4;
    }
    void TearDown() override
    {
        DestroyBuiltinParamNames();
        PropertyNameTest::TearDown();
    }

    // Loose: float _Cutoff, float3 built-in camera position, float4[3] _Tint, matrix _Mat;
    // an instancing buffer with one float; an ordinary buffer with _Color; one 2D texture
    // (unit 2, sampler 1), one buffer _Data and one sampler {3, 7}.
    void BuildTable()
    {
        AddVectorParam(table, "_Tint", 0, 3, kGpuValueFloat, 4, -1, -1, nullptr);
        AddSerializedMatrixParam(table, "_Mat", 0, 0, kGpuValueFloat, 4, -1, -1, nullptr);
        AddVectorParam(table, "_WorldSpaceCameraPos", 0, 0, kGpuValueFloat, 3, -1, -1, nullptr);
        AddVectorParam(table, "_Cutoff", 0, 0, kGpuValueFloat, 1, -1, -1, nullptr);
        table.constantBuffers.resize(2);
        table.constantBuffers[0].kind = kConstantBufferInstancing;
        AddVectorParam(table, "_Inst", 0, 0, kGpuValueFloat, 1, 0, -1, nullptr);
        AddVectorParam(table, "_Color", 0, 0, kGpuValueFloat, 4, 1, -1, nullptr);
        AddTextureParam(table, "_MainTex", 2, 1, false, kTexDim2D, nullptr);
        AddBufferParam(table, "_Data", 0, nullptr, -1, -1);
        table.samplers.push_back(SamplerParameter{3, 7});
        FinalizeParameterTable(table);
    }
    void FillSheets()
    {
        local.SetFloat(Id("_Cutoff"), 0, 0.5f);
        const Vector4f tint[2] = {Vector4f(1, 0, 0, 1), Vector4f(0, 1, 0, 1)};
        local.SetArrayProperty(Id("_Tint"), kShaderPropVector, tint, 2);
        local.SetTextureFromId(Id("_MainTex"), TextureID{42}, kTexDim2D, 0);
        global.SetVector(Id("_Color"), Vector4f(1, 2, 3, 4), 0);
        global.SetBuffer(Id("_Data"), 9, 0);
    }

    int cameraIndex = -1;
    Vector4f builtinVectors[kBuiltinVectorParamCount] = {};
    Matrix4x4f builtinMatrices[kBuiltinMatrixParamCount] = {};
    int32_t builtinTextures[4 * 6] = {};
    BuiltinValueView builtins;
    GpuProgramParamTable table;
    ShaderPropertySheet local{kMemShader};
    ShaderPropertySheet global{kMemShader};
    dynamic_array<uint8_t> buffer{kMemDynamicArray};
};

TEST_F(ParamBufferTest, EmptyTableWritesTheFixedWordsInTheSizeItReserves)
{
    FinalizeParameterTable(table);
    const std::vector<uint8_t> expected = Layout().W(0xFFFF).W(0).W(0xFFFFFFFF).W(0).bytes;
    WriteParameterValues(table, &local, &global, builtins, buffer, 0, nullptr, nullptr);
    EXPECT_EQ(Bytes(buffer), expected);
    EXPECT_EQ(buffer.size(), table.valueBufferSize);
    buffer.clear();
    WriteSheetParameterValues(table, local, buffer);
    EXPECT_EQ(Bytes(buffer), expected);
}

TEST_F(ParamBufferTest, FullWriterTakesLocalGlobalBuiltinAndDefaultValues)
{
    BuildTable();
    FillSheets();
    GfxValuePatchLists patches;
    bool missing = true;
    WriteParameterValues(table, &local, &global, builtins, buffer, 1000, &patches, &missing);

    const std::vector<uint8_t> expected = Layout()
                                              .W(0x10000)
                                              .F({0.5f}) // _Cutoff, local
                                              .W(0x10001)
                                              .F({7, 8, 9, 1}) // camera position, built-in
                                              .W(0x30002)
                                              .F({1, 0, 0, 1, 0, 1, 0, 1})
                                              .Zeros(16) // _Tint: 2 of 3, the rest zero
                                              .W(0x10003)
                                              .F({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}) // _Mat: not found, the identity
                                              .W(0xFFFF)
                                              .W(0xFFFF) // the instancing buffer is skipped
                                              .W(0x10000)
                                              .F({1, 2, 3, 4})
                                              .W(0xFFFF) // _Color, global
                                              .W(1)
                                              .W(2)
                                              .W(1)
                                              .W(0)
                                              .W(42) // one binding {unit, sampler, ms, id}
                                              .W(0)
                                              .W(9)
                                              .W(0xFFFFFFFF) // _Data, global
                                              .W(1)
                                              .W(3)
                                              .W(7) // samplers
                                              .bytes;
    EXPECT_EQ(Bytes(buffer), expected);
    EXPECT_EQ(MeasureParameterValues(table, buffer.data()), expected.size()) << "the walk finds the end of every section";
    EXPECT_LE(buffer.size(), table.valueBufferSize);
    EXPECT_FALSE(missing);

    // A patch points at the first value byte after its header, offset by the base.
    ASSERT_EQ(patches.lists[kPatchScalars].size(), 0u);
    ASSERT_EQ(patches.lists[kPatchVectors].size(), 2u);
    EXPECT_EQ(patches.lists[kPatchVectors][0].position, 1000u + 12u);
    EXPECT_EQ(patches.lists[kPatchVectors][0].nameId, int32_t(kFastPropertyBuiltinVector) | cameraIndex);
    EXPECT_EQ(patches.lists[kPatchVectors][0].index, cameraIndex);
    EXPECT_EQ(patches.lists[kPatchVectors][1].position, 1000u + 160u);
    EXPECT_EQ(patches.lists[kPatchVectors][1].nameId, Id("_Color").index);
    ASSERT_EQ(patches.lists[kPatchMatrices].size(), 1u);
    EXPECT_EQ(patches.lists[kPatchMatrices][0].position, 1000u + 84u);
    EXPECT_EQ(patches.lists[kPatchMatrices][0].availableCount, 1);
    EXPECT_EQ(patches.lists[kPatchMatrices][0].declaredCount, 1);
    EXPECT_EQ(patches.lists[kPatchTextures].size(), 0u); // local texture
    ASSERT_EQ(patches.lists[kPatchBuffers].size(), 1u);
    EXPECT_EQ(patches.lists[kPatchBuffers][0].position, 1000u + 204u);
    EXPECT_EQ(patches.lists[kPatchBuffers][0].index, global.FindPropertyIndex(Id("_Data"), kShaderPropBuffer));
    const uint64_t totals[kPatchKindCount] = {0, 2, 1, 0, 1};
    for (int k = 0; k < kPatchKindCount; ++k)
        EXPECT_EQ(patches.totals[k], totals[k]) << "list " << k;
}

TEST_F(ParamBufferTest, GlobalFloatGivesOnePatchAndDeclaredCountsAddUp)
{
    AddVectorParam(table, "_Fade", 0, 4, kGpuValueFloat, 1, -1, -1, nullptr);
    FinalizeParameterTable(table);
    const float fade[2] = {0.25f, 0.75f};
    global.SetArrayProperty(Id("_Fade"), kShaderPropFloat, fade, 2);
    GfxValuePatchLists patches;
    WriteParameterValues(table, &local, &global, builtins, buffer, 0, &patches, nullptr);
    EXPECT_EQ(Bytes(buffer), Layout().W(0x40000).F({0.25f, 0.75f, 0, 0}).W(0xFFFF).W(0).W(0xFFFFFFFF).W(0).bytes);
    ASSERT_EQ(patches.lists[kPatchScalars].size(), 1u);
    EXPECT_EQ(patches.lists[kPatchScalars][0].position, 4u);
    EXPECT_EQ(patches.lists[kPatchScalars][0].availableCount, 2);
    EXPECT_EQ(patches.lists[kPatchScalars][0].declaredCount, 4);
    EXPECT_EQ(patches.totals[kPatchScalars], 4u);
}

TEST_F(ParamBufferTest, SheetWriterKeepsOnlyWhatTheSheetHolds)
{
    BuildTable();
    FillSheets();
    WriteSheetParameterValues(table, local, buffer);
    const std::vector<uint8_t> expected = Layout()
                                              .W(0x10000)
                                              .F({0.5f})
                                              .W(0x20002)
                                              .F({1, 0, 0, 1, 0, 1, 0, 1}) // two of three elements, no zero fill
                                              .W(0xFFFF)
                                              .W(0xFFFF) // the instancing buffer as a section of its own (none of its values held)
                                              .W(0xFFFF)
                                              .W(1)
                                              .W(2)
                                              .W(1)
                                              .W(0)
                                              .W(42)
                                              .W(0xFFFFFFFF)
                                              .W(0)
                                              .bytes;
    EXPECT_EQ(Bytes(buffer), expected);
}

TEST_F(ParamBufferTest, SheetWriterSkipsStereoBuffersAndTexturesOfAnotherDimension)
{
    table.constantBuffers.resize(1);
    table.constantBuffers[0].kind = kConstantBufferStereo;
    AddVectorParam(table, "_Eye", 0, 0, kGpuValueFloat, 4, 0, -1, nullptr);
    AddTextureParam(table, "_Volume", 0, -1, false, kTexDim3D, nullptr);
    AddTextureParam(table, "_Any", 1, -1, false, kTexDimAny, nullptr);
    FinalizeParameterTable(table);
    local.SetVector(Id("_Eye"), Vector4f(1, 1, 1, 1), 0);
    local.SetTextureFromId(Id("_Volume"), TextureID{5}, kTexDim2D, 0);
    local.SetTextureFromId(Id("_Any"), TextureID{6}, kTexDimCube, 0);
    WriteSheetParameterValues(table, local, buffer);
    EXPECT_EQ(Bytes(buffer), Layout().W(0xFFFF).W(0xFFFF).W(1).W(1).W(uint32_t(-1)).W(0).W(6).W(0xFFFFFFFF).W(0).bytes);
}

// An instancing buffer's loose values are the sheet writer's to override, never the full writer's.
TEST_F(ParamBufferTest, AnInstancingBuffersValuesAreWrittenOnlyByTheSheetWriter)
{
    table.constantBuffers.resize(1);
    table.constantBuffers[0].kind = kConstantBufferInstancing;
    AddVectorParam(table, "_Tint", 0, 0, kGpuValueFloat, 4, 0, -1, nullptr);
    FinalizeParameterTable(table);
    local.SetVector(Id("_Tint"), Vector4f(1, 2, 3, 4), 0);
    WriteSheetParameterValues(table, local, buffer);
    EXPECT_EQ(Bytes(buffer), Layout().W(0xFFFF).W(0x10000).F({1, 2, 3, 4}).W(0xFFFF).W(0).W(0xFFFFFFFF).W(0).bytes);
    buffer.clear();
    WriteParameterValues(table, &local, nullptr, BuiltinValueView(), buffer, 0, nullptr, nullptr);
    EXPECT_EQ(Bytes(buffer), Layout().W(0xFFFF).W(0xFFFF).W(0).W(0xFFFFFFFF).W(0).bytes);
}

uint32_t DefaultTextureId(int32_t dimension) { return 100u + uint32_t(dimension); }

TEST_F(ParamBufferTest, MissingAndMismatchedTexturesBindTheDefaultOfTheirDimension)
{
    ScopedSlotInstall<uint32_t(int32_t)> defaults(gDefaultTextureForDimension, &DefaultTextureId);
    AddTextureParam(table, "_Missing", 0, -1, false, kTexDim2D, nullptr);
    AddTextureParam(table, "_Flat", 1, -1, true, kTexDim2D, nullptr);
    FinalizeParameterTable(table);
    TexturePropertyValue flat{};
    flat.textureID = TextureID{55};
    flat.dimension = kTexDim2D;
    flat.declaredDimension = kTexDim2D;
    flat.multisampled = 0;
    flat.defaultTexture = FastPropertyName(-1);
    local.SetTextureRecord(FastTexturePropertyName(Id("_Flat")), flat);
    GfxValuePatchLists patches;
    bool missing = false;
    WriteParameterValues(table, &local, &global, builtins, buffer, 0, &patches, &missing);
    EXPECT_TRUE(missing);
    EXPECT_EQ(patches.lists[kPatchTextures].size(), 0u); // missing textures are flagged, not patched
    EXPECT_EQ(Bytes(buffer), Layout().W(0xFFFF).W(2).W(0).W(uint32_t(-1)).W(0).W(102).W(1).W(uint32_t(-1)).W(0).W(102).W(0xFFFFFFFF).W(0).bytes);
    EXPECT_EQ(CountLogged(LogType_Error, "A non-multisampled texture being bound to a multisampled sampler."), 1);
}

TEST_F(ParamBufferTest, AMultisampledTextureOnAPlainSamplerBindsTheDefaultAsTheTextureWas)
{
    ScopedSlotInstall<uint32_t(int32_t)> defaults(gDefaultTextureForDimension, &DefaultTextureId);
    AddTextureParam(table, "_Deep", 0, -1, false, kTexDim2D, nullptr);
    FinalizeParameterTable(table);
    TexturePropertyValue deep{};
    deep.textureID = TextureID{56};
    deep.dimension = kTexDim2D;
    deep.declaredDimension = kTexDim2D;
    deep.multisampled = 1;
    deep.defaultTexture = FastPropertyName(-1);
    local.SetTextureRecord(FastTexturePropertyName(Id("_Deep")), deep);
    WriteParameterValues(table, &local, &global, builtins, buffer, 0, nullptr, nullptr);
    EXPECT_EQ(Bytes(buffer), Layout().W(0xFFFF).W(1).W(0).W(uint32_t(-1)).W(1).W(102).W(0xFFFFFFFF).W(0).bytes);
    EXPECT_EQ(CountLogged(LogType_Error, "A multisampled texture being bound to a non-multisampled sampler."), 1);
}

TEST_F(ParamBufferTest, BuiltinTextureAndDeclaredDefaultStandIn)
{
    // Built-in slot 1 holds texture 31 (2D); "_Bump" declares it as its default.
    builtinTextures[6 + 0] = 31;
    builtinTextures[6 + 1] = kTexDim2D;
    int white = -1;
    ASSERT_TRUE(FindBuiltinTextureParam(GetBuiltinTextureParamName(1), &white));
    AddTextureParam(table, GetBuiltinTextureParamName(1), 0, -1, false, kTexDim2D, nullptr);
    AddTextureParam(table, "_Bump", 1, -1, false, kTexDim2D, nullptr);
    FinalizeParameterTable(table);
    TexturePropertyValue empty{};
    empty.dimension = kTexDim2D;
    empty.defaultTexture = FastPropertyName(int32_t(kFastPropertyBuiltinTexture | 1u));
    global.SetTextureRecord(FastTexturePropertyName(Id("_Bump")), empty);
    GfxValuePatchLists patches;
    bool missing = false;
    WriteParameterValues(table, &local, &global, builtins, buffer, 0, &patches, &missing);
    EXPECT_EQ(Bytes(buffer), Layout().W(0xFFFF).W(2).W(0).W(uint32_t(-1)).W(0).W(31).W(1).W(uint32_t(-1)).W(0).W(31).W(0xFFFFFFFF).W(0).bytes);
    ASSERT_EQ(patches.lists[kPatchTextures].size(), 1u); // the built-in one
    EXPECT_EQ(patches.lists[kPatchTextures][0].nameId, int32_t(kFastPropertyBuiltinTexture | 1u));
    EXPECT_EQ(patches.lists[kPatchTextures][0].textureUnit, 0);
    EXPECT_EQ(patches.lists[kPatchTextures][0].position, 8u);
    EXPECT_TRUE(missing); // the declared default stands in for a texture that is not there
}
} // namespace
