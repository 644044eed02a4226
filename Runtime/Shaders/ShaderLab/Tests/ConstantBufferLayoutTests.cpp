#include <vector>
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/SerializedSubProgram.h"
#include "Runtime/Shaders/ShaderLab/ConstantBufferLayout.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabProgram.h"
#include "Runtime/Shaders/ShaderLab/Tests/LayoutTestDevice.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderLabTestSupport.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
struct Value
{
    const char* name;
    int offset;
    int type = 0;
    int columns = 4;
    int rows = 1; // above 1: a matrix
    int arraySize = 0;
};

class ConstantBufferLayoutTest : public ShaderNamesTest
{
protected:
    void SetUp() override
    {
        ShaderNamesTest::SetUp();
        StartEngineParts(); // the sub-program destroyer the device calls
        StartLayoutTestDevice();
        defaults.SetVector(Property("_Color"), Vector4f(1, 1, 1, 1), 0);
        defaults.SetFloat(Property("_Cutoff"), 0, 0.5f);
        TexturePropertyDescription texture;
        texture.dimension = kTexDim2D;
        defaults.AddTextureProperty(FastTexturePropertyName(Property("_MainTex")), &texture);
    }
    void TearDown() override
    {
        for (ShaderLabProgram* p : programs)
            p->Release();
        StopLayoutTestDevice();
        ShaderNamesTest::TearDown();
    }

    static void AddValues(dynamic_array<ShaderLab::VectorParameter>& vectors, dynamic_array<ShaderLab::MatrixParameter>& matrices,
                          const std::vector<Value>& values)
    {
        for (const Value& v : values)
            if (v.rows > 1)
            {
                ShaderLab::MatrixParameter& m = matrices.emplace_back();
                m.m_Name = v.name;
                m.m_Index = v.offset;
                m.m_Type = int8_t(v.type);
                m.m_RowCount = int8_t(v.rows);
                m.m_ArraySize = v.arraySize;
            }
            else
            {
                ShaderLab::VectorParameter& p = vectors.emplace_back();
                p.m_Name = v.name;
                p.m_Index = v.offset;
                p.m_Type = int8_t(v.type);
                p.m_Dim = int8_t(v.columns);
                p.m_ArraySize = v.arraySize;
            }
    }
    static void Buffer(SerializedSubProgram& record, const char* name, int size, const std::vector<Value>& values, int binding = -1)
    {
        ShaderLab::ConstantBuffer& cb = record.m_ConstantBuffers.emplace_back();
        cb.m_Name = name;
        cb.m_Size = size;
        AddValues(cb.m_VectorParams, cb.m_MatrixParams, values);
        if (binding >= 0)
        {
            ShaderLab::BufferBinding& b = record.m_ConstantBufferBindings.emplace_back();
            b.m_Name = name;
            b.m_Index = binding;
        }
    }
    static void Texture(SerializedSubProgram& record, const char* name, int index, int sampler)
    {
        ShaderLab::TextureParameter& t = record.m_TextureParams.emplace_back();
        t.m_Name = name;
        t.m_Index = index;
        t.m_SamplerIndex = sampler;
        t.m_Dim = 2;
    }
    ShaderLabProgram* Program(std::initializer_list<SerializedSubProgram> records)
    {
        ShaderLabProgram* program = VX_NEW(ShaderLabProgram, kMemShader, 1, 0);
        for (const SerializedSubProgram& r : records)
            program->AddVariant(ShaderLabSubProgram::CreateFromSerialized(r, &properties, nullptr));
        programs.push_back(program);
        return program;
    }
    // One sub-shader of one pass with programs in the given stages.
    SubShaderBatchLayout Analyse(std::initializer_list<std::pair<int, ShaderLabProgram*>> stages)
    {
        SubShaderBatchLayout layout;
        std::vector<LayoutSubShader> subShaders(1);
        subShaders[0].result = &layout;
        LayoutPass& pass = subShaders[0].passes.emplace_back();
        pass.name = "ThePass";
        for (const auto& [stage, program] : stages)
            pass.programs[stage] = program;
        AnalyseConstantBufferLayouts(defaults, subShaders, results);
        return layout;
    }
    // Group 0 in order from `at`, then the seven SH rows of group 2.
    static std::vector<Value> PerDrawInOrder()
    {
        return {{"vexal_ObjectToWorld", 0, 0, 4, 4}, {"vexal_WorldToObject", 64, 0, 4, 4}, {"vexal_LODFade", 128}, {"vexal_WorldTransformParams", 144}, {"vexal_RenderingLayer", 160}, {"vexal_SHAr", 176}, {"vexal_SHAg", 192}, {"vexal_SHAb", 208}, {"vexal_SHBr", 224}, {"vexal_SHBg", 240}, {"vexal_SHBb", 256}, {"vexal_SHC", 272}};
    }

    ShaderPropertySheet defaults{kMemShader};
    SortedIntVector properties;
    std::vector<ShaderLabProgram*> programs;
    ShaderLayoutResults results;
};

TEST_F(ConstantBufferLayoutTest, AContiguousPerDrawBufferBatches)
{
    SerializedSubProgram vs, fs;
    Buffer(vs, "VexalPerDraw", 288, PerDrawInOrder(), 1);
    Buffer(fs, "VexalPerDraw", 288, {{"vexal_LODFade", 128}, {"vexal_SHC", 272}}, 1);
    SubShaderBatchLayout layout = Analyse({{1, Program({vs})}, {2, Program({fs})}});
    EXPECT_EQ(layout.status, kBatchCompatible);
    EXPECT_EQ(layout.groupsMask, (1 << 0) | (1 << 2));
    EXPECT_EQ(layout.perDrawSize, 288);
    EXPECT_EQ(layout.groupOffsets[0], 0);
    EXPECT_EQ(layout.groupOffsets[1], -1);
    EXPECT_EQ(layout.groupOffsets[2], 176);
    EXPECT_TRUE(results.hasBatchCompatibleSubShader);
    EXPECT_EQ(programs[0]->GetVariants()[0]->GetLayoutSlots().perDrawBindPoint, 1);
}

TEST_F(ConstantBufferLayoutTest, FailingLayoutsGiveTheirStatus)
{
    const struct
    {
        const char* what;
        std::vector<SerializedSubProgram> a, b; // two variants of one stage
        int32_t status;
        const char* name;
    } cases[] = {
        {"group 0 out of order", {[] { SerializedSubProgram r; Buffer(r, "VexalPerDraw", 128, {{"vexal_WorldToObject", 0, 0, 4, 4}, {"vexal_ObjectToWorld", 64, 0, 4, 4}}); return r; }()}, {}, kBatchNotAnalysed, ""},
        {"object-to-world elsewhere", {[] { SerializedSubProgram r; Buffer(r, "Other", 64, {{"vexal_ObjectToWorld", 0, 0, 4, 4}}); return r; }()}, {}, kBatchPerDrawMemberElsewhere, "vexal_ObjectToWorld"},
        {"per-draw member elsewhere", {[] { SerializedSubProgram r; Buffer(r, "Other", 64, {{"vexal_LODFade", 0}}); return r; }()}, {}, kBatchPerDrawMemberElsewhere, "vexal_LODFade"},
        {"material property elsewhere", {[] { SerializedSubProgram r; Buffer(r, "Other", 64, {{"_Color", 0}}); return r; }()}, {}, kBatchMaterialPropertyElsewhere, "_Color"},
        {"integer per-draw member", {[] { SerializedSubProgram r; Buffer(r, "VexalPerDraw", 64, {{"vexal_LODFade", 0, 1}}); return r; }()}, {}, kBatchPerDrawNotFloat, "vexal_LODFade"},
        {"two columns", {[] { SerializedSubProgram r; Buffer(r, "VexalPerDraw", 64, {{"vexal_LODFade", 0, 0, 2}}); return r; }()}, {}, kBatchPerDrawWrongShape, "vexal_LODFade"},
        {"misaligned", {[] { SerializedSubProgram r; Buffer(r, "VexalPerDraw", 64, {{"vexal_LODFade", 8}}); return r; }()}, {}, kBatchPerDrawMisaligned, "vexal_LODFade"},
        {"past the size", {[] { SerializedSubProgram r; Buffer(r, "VexalPerDraw", 32, {{"vexal_LODFade", 32}}); return r; }()}, {}, kBatchPerDrawOutside, "vexal_LODFade"},
        {"half per-draw", {[] { SerializedSubProgram r; Buffer(r, "VexalPerDraw", 64, {{"vexal_LODFade", 0, 3}}); return r; }()}, {}, kBatchPerDrawBadType, "vexal_LODFade"},
        {"half per-material", {[] { SerializedSubProgram r; Buffer(r, "VexalPerMaterial", 64, {{"_Color", 0, 3}}); return r; }()}, {}, kBatchPerMaterialBadType, "_Color"},
        {"rows placed differently",
         {[] { SerializedSubProgram r; Buffer(r, "VexalPerDraw", 64, {{"vexal_LODFade", 0}}); return r; }()},
         {[] { SerializedSubProgram r; Buffer(r, "VexalPerDraw", 64, {{"vexal_LightmapST", 0}}); return r; }()},
         kBatchPerDrawRowsDiffer,
         "vexal_LightmapST"},
        {"per-draw sizes differ",
         {[] { SerializedSubProgram r; Buffer(r, "VexalPerDraw", 64, {}); return r; }()},
         {[] { SerializedSubProgram r; Buffer(r, "VexalPerDraw", 80, {}); return r; }()},
         kBatchPerDrawSizesDiffer,
         "VexalPerDraw"},
        {"per-material sizes differ",
         {[] { SerializedSubProgram r; Buffer(r, "VexalPerMaterial", 64, {{"_Color", 0}}); return r; }()},
         {[] { SerializedSubProgram r; Buffer(r, "VexalPerMaterial", 80, {{"_Color", 0}}); return r; }()},
         kBatchPerMaterialSizesDiffer,
         "ThePass"},
        {"material buffer", {[] { SerializedSubProgram r; ShaderLab::BufferBinding& b = r.m_BufferParams.emplace_back(); b.m_Name = "_Cutoff"; return r; }()}, {}, kBatchMaterialPropertyAsBuffer, "_Cutoff"},
    };
    for (const auto& c : cases)
    {
        ShaderLabProgram* program = VX_NEW(ShaderLabProgram, kMemShader, 1, 0);
        programs.push_back(program);
        for (const auto* list : {&c.a, &c.b})
            for (const SerializedSubProgram& r : *list)
                program->AddVariant(ShaderLabSubProgram::CreateFromSerialized(r, &properties, nullptr));
        SubShaderBatchLayout layout = Analyse({{1, program}});
        EXPECT_EQ(layout.status, c.status) << c.what;
        EXPECT_STREQ(layout.failingName.c_str(), c.name) << c.what;
        EXPECT_FALSE(results.hasBatchCompatibleSubShader) << c.what;
    }
}

TEST_F(ConstantBufferLayoutTest, LaterKindsOverrideTheBuildersFirstStatus)
{
    SerializedSubProgram r;
    Buffer(r, "VexalPerDraw", 64, {{"vexal_LODFade", 8}, {"vexal_LightmapST", 4}}); // 4, then the builder stops
    Buffer(r, "Other", 64, {{"_Color", 0}});                                        // 9 wins
    EXPECT_EQ(Analyse({{1, Program({r})}}).status, kBatchMaterialPropertyElsewhere);
    SerializedSubProgram s;
    Buffer(s, "VexalPerDraw", 64, {{"vexal_LODFade", 8}, {"vexal_LightmapST", 4}});
    SubShaderBatchLayout first = Analyse({{1, Program({s})}});
    EXPECT_EQ(first.status, kBatchPerDrawMisaligned);
    EXPECT_STREQ(first.failingName.c_str(), "vexal_LODFade");
}

TEST_F(ConstantBufferLayoutTest, ThePerMaterialBufferIsLaidOutByOffset)
{
    SerializedSubProgram a, b;
    Buffer(a, "VexalPerMaterial", 96, {{"_Color", 16}, {"_Cutoff", 0, 0, 1}, {"_M", 32, 0, 4, 4}}, 3);
    Buffer(b, "VexalPerMaterial", 96, {{"_Count", 4, 1, 1}, {"_Array", 80, 0, 4, 1, 2}, {"_Color", 16}}, 5);
    Analyse({{1, Program({a, b})}});
    EXPECT_EQ(results.perMaterialSize, 96);
    const auto& layout = results.perMaterialLayout;
    ASSERT_EQ(layout.size(), 5u);
    const struct
    {
        const char* name;
        int32_t kind, offset, size, isInteger;
    } expected[] = {{"_Cutoff", kPerMaterialScalar, 0, 1, 0}, {"_Count", kPerMaterialScalar, 4, 1, 1}, {"_Color", kPerMaterialVector, 16, 4, 0}, {"_M", kPerMaterialMatrix, 32, 16, 0}, {"_Array", kPerMaterialVector, 80, 8, 0}};
    for (size_t i = 0; i < layout.size(); ++i)
    {
        EXPECT_EQ(layout[i].nameId, Property(expected[i].name).index) << i;
        EXPECT_EQ(layout[i].kind, expected[i].kind) << i;
        EXPECT_EQ(layout[i].offset, expected[i].offset) << i;
        EXPECT_EQ(layout[i].size, expected[i].size) << i;
        EXPECT_EQ(layout[i].isInteger, expected[i].isInteger) << i;
    }
    EXPECT_EQ(programs[0]->GetVariants()[0]->GetLayoutSlots().perMaterialBindPoint, 3);
    EXPECT_EQ(programs[0]->GetVariants()[1]->GetLayoutSlots().perMaterialBindPoint, 5);

    // Without the buffer there is no layout.
    SerializedSubProgram plain;
    Buffer(plain, "Other", 16, {});
    Analyse({{1, Program({plain})}});
    EXPECT_EQ(results.perMaterialSize, -1);
    EXPECT_TRUE(results.perMaterialLayout.empty());
}

TEST_F(ConstantBufferLayoutTest, TexturesGoToTheMaterialTableOrTheBuiltinSlots)
{
    SerializedSubProgram a, b;
    Texture(a, "_MainTex", 2, 1);
    Texture(a, "vexal_Lightmap", 5, 3);
    Texture(a, "_NotAProperty", 6, 0);
    Texture(b, "_MainTex", 0, 0);
    Analyse({{2, Program({a, b})}});
    ASSERT_EQ(results.materialTextureCount, 1);
    EXPECT_EQ(results.materialTextures[0].nameId, Property("_MainTex").index);
    EXPECT_EQ(results.materialTextures[0].dimension, 2);
    const SubProgramLayoutSlots& slotsA = programs[0]->GetVariants()[0]->GetLayoutSlots();
    ASSERT_EQ(slotsA.materialTextures.size(), 1u);
    EXPECT_EQ(slotsA.materialTextures[0].tableIndex, 0);
    EXPECT_EQ(slotsA.materialTextures[0].textureIndex, 2);
    EXPECT_EQ(slotsA.materialTextures[0].samplerIndex, 1);
    EXPECT_EQ(slotsA.builtinTextureCount, 1);
    EXPECT_EQ(slotsA.builtinTextures[2], (3 << 16) | 5);
    EXPECT_EQ(slotsA.builtinTextures[0], -1);
    EXPECT_EQ(programs[0]->GetVariants()[1]->GetLayoutSlots().materialTextures.size(), 1u);

    // Built-in textures read by two stages.
    SerializedSubProgram vs, fs;
    Texture(vs, "vexal_SpecCube0", 0, 0);
    Texture(fs, "vexal_SpecCube1", 0, 0);
    EXPECT_EQ(Analyse({{1, Program({vs})}, {2, Program({fs})}}).status, kBatchBuiltinTexturesInStages);
}

TEST_F(ConstantBufferLayoutTest, TheMaterialTextureTableStopsAt64)
{
    SerializedSubProgram many;
    std::vector<std::string> names;
    for (int i = 0; i < kMaterialTextureTableSize + 1; ++i)
    {
        names.push_back("_Tex" + std::to_string(i));
        TexturePropertyDescription texture;
        defaults.AddTextureProperty(FastTexturePropertyName(Property(names.back().c_str())), &texture);
        Texture(many, names.back().c_str(), i, 0);
    }
    GetGraphicsCaps().maxTexUnits = 128;
    Analyse({{2, Program({many})}});
    EXPECT_EQ(results.materialTextureCount, kMaterialTextureTableSize);
    EXPECT_EQ(results.materialTextures[63].nameId, Property("_Tex63").index);
    EXPECT_EQ(programs[0]->GetVariants()[0]->GetLayoutSlots().materialTextures.size(), size_t(kMaterialTextureTableSize));
}
} // namespace
