#include <gtest/gtest.h>
#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <vector>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Base/GfxDeviceRenderer.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostMainContextGLES.h"
#include "Runtime/GfxDevice/MainContextGLES.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/ComputeBuffer.h"
#include "Runtime/Shaders/ShaderLab/ComputeShader.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/SubProgramData.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderLabTestSupport.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Tools/DataBuilder/Builder/ShaderSources.h"

namespace fs = std::filesystem;

namespace
{
TEST(GlslVariantSourceTest, DefinesFollowTheVersionLine)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> keywords;
        const char* expected;
    } cases[] = {
        {"#version 300 es\nvoid main() {}\n", {}, "#version 300 es\n#define VERTEX\nvoid main() {}\n"},
        {"#version 300 es\nx\n", {"RED", "FOG"}, "#version 300 es\n#define VERTEX\n#define RED\n#define FOG\nx\n"},
        {"// lead\n#version 300 es\nx\n", {"A"}, "// lead\n#version 300 es\n#define VERTEX\n#define A\nx\n"},
        {"x\n", {}, "#define VERTEX\nx\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlslVariantSource(c.text, "VERTEX", c.keywords), c.expected) << c.text;
}

TEST_F(ShaderNamesTest, AGlslEntryIsLaidOutAsTheReaderExpects)
{
    const std::vector<uint8_t> entry = EncodeGlslEntry({"FOG"}, "ab");
    HandLaidBytes expected;
    expected.U32(201802150).U32(4).U32(0).U32(0).U32(0).U32(0); // version, GLSL ES type, 4 unused words
    expected.U32(1).U32(3).U8('F').U8('O').U8('G').U8(0);       // one keyword, padded to 4
    expected.U32(2).U8('a').U8('b').U8(0).U8(0);                // the text, padded
    expected.U32(0).U32(0).U32(0).U32(0);                       // source mask, channels, buffers, resources
    EXPECT_EQ(entry, expected.data);

    SerializedSubProgram record;
    ASSERT_TRUE(ParseSubProgramData(entry.data(), uint32_t(entry.size()), record));
    EXPECT_EQ(record.m_GpuProgramType, 4);
    EXPECT_EQ(std::string(record.m_Code.begin(), record.m_Code.end()), "ab");
    EXPECT_TRUE(record.m_KeywordSet.IsEnabled(ShaderKeywordRegistry::RegisterUserKeyword("FOG")));
    EXPECT_TRUE(record.m_VectorParams.empty());
}

// A string of the entry format: its length, its bytes, zeros to a multiple of 4.
void LayString(HandLaidBytes& out, const std::string& text)
{
    out.U32(uint32_t(text.size()));
    for (char c : text)
        out.U8(uint8_t(c));
    while (out.data.size() % 4 != 0)
        out.U8(0);
}

// Vertex: the keyword defined ahead of the source in a version-2 envelope whose name sits at
// 36 and source at 41; attribute(0) and (4) as channels 0 and 4 bound to 13 and 17; the loose
// values empty, then "VGlobals": a float4x4 at 0 and a half4 at 64, 72 bytes rounded to 80,
// bound at buffer 1. Fragment: no channels, the texture at 2 with its sampler at 5, 2D.
TEST_F(ShaderNamesTest, MetalEntriesAreLaidOutAsTheReaderExpects)
{
    const std::string vertexText = "struct In { float4 p [[attribute(0)]]; float2 uv [[attribute(4)]]; };\n"
                                   "struct VGlobals { float4x4 m; half4 c; };\n"
                                   "vertex float4 vert(In i [[stage_in]], constant VGlobals& g [[buffer(1)]]) { return 0; }\n";
    std::string problem;
    const std::vector<uint8_t> vertex = EncodeMetalEntry(23, {"FOG"}, vertexText, problem);
    EXPECT_EQ(problem, "");
    HandLaidBytes expected;
    expected.U32(201802150).U32(23).U32(0).U32(0).U32(0).U32(0);
    expected.U32(1);
    LayString(expected, "FOG");
    HandLaidBytes envelope;
    envelope.U32(0xF00DCAFE).U32(36).U32(2).U32(41).U32(0).U32(0).U32(0).U32(0).U32(0);
    for (char c : std::string("vert") + '\0' + "#define FOG 1\n" + vertexText)
        envelope.U8(uint8_t(c));
    LayString(expected, std::string(envelope.data.begin(), envelope.data.end()));
    expected.U32(0).U32(2).U32(0).U32(13).U32(4).U32(17); // source mask, two channels
    expected.U32(2);                                      // buffers: the loose values, VGlobals
    LayString(expected, "");
    expected.U32(0).U32(0).U32(0);
    LayString(expected, "VGlobals");
    expected.U32(80).U32(2);
    LayString(expected, "m");
    expected.U32(0).U32(4).U32(4).U32(1).U32(0).U32(0); // float, 4 x 4, matrix, no array, at 0
    LayString(expected, "c");
    expected.U32(3).U32(1).U32(4).U32(0).U32(0).U32(64); // half, 4 columns, at 64
    expected.U32(0);                                     // structs
    expected.U32(1);
    LayString(expected, "VGlobals");
    expected.U32(1).U32(1).U32(0); // constant buffer at 1
    EXPECT_EQ(vertex, expected.data);

    SerializedSubProgram record;
    ASSERT_TRUE(ParseSubProgramData(vertex.data(), uint32_t(vertex.size()), record));
    EXPECT_EQ(record.m_GpuProgramType, 23);
    ASSERT_EQ(record.m_ConstantBuffers.size(), 1u);
    EXPECT_EQ(record.m_ConstantBuffers[0].m_Size, 80);
    ASSERT_EQ(record.m_ConstantBuffers[0].m_VectorParams.size(), 1u);
    EXPECT_EQ(record.m_ConstantBuffers[0].m_VectorParams[0].m_Index, 64);
    ASSERT_EQ(record.m_ConstantBufferBindings.size(), 1u);
    EXPECT_EQ(record.m_ConstantBufferBindings[0].m_Index, 1);

    const std::vector<uint8_t> fragment = EncodeMetalEntry(
        24, {}, "fragment half4 frag(float4 p [[position]], texture2d<half> _MainTex [[texture(2)]], sampler sampler_MainTex [[sampler(5)]]) { return 0; }\n",
        problem);
    EXPECT_EQ(problem, "");
    SerializedSubProgram fragmentRecord;
    ASSERT_TRUE(ParseSubProgramData(fragment.data(), uint32_t(fragment.size()), fragmentRecord));
    EXPECT_EQ(fragmentRecord.m_GpuProgramType, 24);
    EXPECT_TRUE(fragmentRecord.m_Channels.m_Channels.empty());
    EXPECT_TRUE(fragmentRecord.m_ConstantBuffers.empty());
    ASSERT_EQ(fragmentRecord.m_TextureParams.size(), 1u);
    EXPECT_EQ(fragmentRecord.m_TextureParams[0].m_Index, 2);
    EXPECT_EQ(fragmentRecord.m_TextureParams[0].m_SamplerIndex, 5);
    EXPECT_EQ(fragmentRecord.m_TextureParams[0].m_Dim, kTexDim2D);
    // The tail: one binding, the texture (kind 0, index 2, sampler 5, dimension 2 << 1).
    HandLaidBytes tail;
    tail.U32(1);
    LayString(tail, "_MainTex");
    tail.U32(0).U32(2).U32(5).U32(4);
    ASSERT_GE(fragment.size(), tail.data.size());
    EXPECT_TRUE(std::equal(tail.data.begin(), tail.data.end(), fragment.end() - std::ptrdiff_t(tail.data.size())));

    struct Refused
    {
        int32_t type;
        const char* text;
        const char* problem;
    };
    const Refused refused[] = {
        {24, "vertex float4 frag() { return 0; }", "no fragment function 'frag'"},
        {23, "fragment half4 frag() { return 0; }", "no vertex function 'vert'"},
        {23, "struct In { float4 p [[attribute(14)]]; };\nvertex float4 vert(In i [[stage_in]]) { return 0; }", "vert: attribute(14) is not a vertex channel (0-13)"},
        {23, "struct G { float4 a; };\nvertex float4 vert(constant G& g [[buffer(31)]]) { return 0; }", "vert: 'g' is bound at 31, past the 31 slots of its kind"},
        {24, "struct G { float3x3 m; };\nfragment half4 frag(constant G& g [[buffer(0)]]) { return 0; }",
         "frag: G.m has a type the engine does not write (scalars, vectors, 4-column matrices)"},
    };
    for (const Refused& r : refused)
    {
        problem.clear();
        EXPECT_TRUE(EncodeMetalEntry(r.type, {}, r.text, problem).empty()) << r.text;
        EXPECT_EQ(problem, r.problem) << r.text;
    }
}

class ShaderSourceTest : public ShaderNamesTest
{
protected:
    void SetUp() override
    {
        ShaderNamesTest::SetUp();
        device.SetRenderer(kGfxRendererOpenGLES3x);
        SetRealGfxDevice(&device);
        folder = fs::path(testing::TempDir()) / ("shader-sources-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "shaders/Tint");
    }
    void TearDown() override
    {
        SetRealGfxDevice(nullptr);
        for (Shader* s : made)
            DeleteObjectInternal(s);
        fs::remove_all(folder);
        ShaderNamesTest::TearDown();
    }
    void Write(const std::string& relative, const std::string& text) { std::ofstream(folder / relative, std::ios::binary) << text; }
    Shader* Make()
    {
        made.push_back(static_cast<Shader*>(Object::Produce(Shader::GetTypeStatic(), Shader::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default)));
        return made.back();
    }
    // Fills a shader from `description` under `root`, writes it and reads it back into another.
    Shader* BuildAndReadBack(const std::string& root, const char* description, std::string& problem)
    {
        rapidjson::Document fields;
        fields.Parse((std::string(R"({"description": ")") + description + "\"}").c_str());
        Shader* written = Make();
        if (!FillShaderFromSource(*written, fields, root, problem))
            return nullptr;
        dynamic_array<uint8_t> bytes = WriteDirectBytes(*written);
        Shader* read = Make();
        EXPECT_EQ(ReadDirectBytes(*read, bytes.data(), bytes.size()), bytes.size());
        return read;
    }
    static std::string EntryCode(const Shader& shader, uint32_t index)
    {
        const uint8_t* data;
        uint32_t length;
        SerializedSubProgram record;
        if (!shader.GetBlobEntry(index, data, length) || !ParseSubProgramData(data, length, record) || record.m_GpuProgramType != 4)
            return "<no GLSL entry>";
        return std::string(record.m_Code.begin(), record.m_Code.end());
    }

    RecordingGfxDevice device;
    std::vector<Shader*> made;
    fs::path folder;
};

const char* const kTintGlsl = "#version 300 es\n"
                              "precision mediump float;\n"
                              "uniform vec4 _Color;\n"
                              "#ifdef VERTEX\n"
                              "in vec4 in_POSITION0;\n"
                              "void main() { gl_Position = in_POSITION0; }\n"
                              "#endif\n"
                              "#ifdef FRAGMENT\n"
                              "out vec4 SV_Target0;\n"
                              "void main() {\n"
                              "#ifdef RED\n"
                              "    SV_Target0 = vec4(1.0, 0.0, 0.0, 1.0);\n"
                              "#else\n"
                              "    SV_Target0 = _Color;\n"
                              "#endif\n"
                              "}\n"
                              "#endif\n";

const char* const kTintDescription = R"({
    "name": "Test/Tint",
    "properties": [ { "name": "_Color", "description": "Tint", "type": "Color", "default": [0.5, 0.25, 1, 1] } ],
    "subShaders": [ { "tags": { "Queue": "Transparent" }, "lod": 100, "passes": [ {
        "name": "MAIN", "glsl": "tint.glsl", "state": { "zWrite": 0, "blend": [5, 10] }, "keywords": [[], ["RED"]] } ] } ]
})";

TEST_F(ShaderSourceTest, TheStencilStateOfBothFacesBindsToProperties)
{
    Write("shaders/Tint/shader.json", R"({ "name": "Test/Masked", "subShaders": [ { "passes": [ { "glsl": "tint.glsl",
        "state": { "stencilComp": "[_StencilComp]", "stencilPass": 2, "stencilReadMask": "[_StencilReadMask]", "stencilWriteMask": 15,
                   "stencilRef": "[_Stencil]" } } ] } ] })");
    Write("shaders/Tint/tint.glsl", kTintGlsl);
    std::string problem;
    Shader* shader = BuildAndReadBack(folder.string(), "shaders/Tint/shader.json", problem);
    ASSERT_NE(shader, nullptr) << problem;
    const SerializedShaderState& state = shader->GetParsedForm()->m_SubShaders[0].m_Passes[0].m_State;
    const FastPropertyName comp = ResolveFastPropertyName("_StencilComp");
    for (const SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
    {
        EXPECT_EQ(op->comp.name, comp);
        EXPECT_EQ(op->pass.val, 2.0f);
    }
    EXPECT_EQ(state.stencilReadMask.name, ResolveFastPropertyName("_StencilReadMask"));
    EXPECT_EQ(state.stencilWriteMask.val, 15.0f);
    EXPECT_EQ(state.stencilRef.name, ResolveFastPropertyName("_Stencil"));
}

TEST_F(ShaderSourceTest, AWrittenShaderReadsBackWithItsVariantsInTheGlesSegment)
{
    Write("shaders/Tint/shader.json", kTintDescription);
    Write("shaders/Tint/tint.glsl", kTintGlsl);
    std::string problem;
    Shader* shader = BuildAndReadBack(folder.string(), "shaders/Tint/shader.json", problem);
    ASSERT_NE(shader, nullptr) << problem;

    const SerializedShader& form = *shader->GetParsedForm();
    EXPECT_EQ(std::string(form.m_Name.c_str()), "Test/Tint");
    ASSERT_EQ(form.m_PropInfo.m_Props.size(), 1u);
    EXPECT_EQ(form.m_PropInfo.m_Props[0].m_DefValue[1], 0.25f);
    ASSERT_EQ(form.m_SubShaders.size(), 1u);
    EXPECT_EQ(form.m_SubShaders[0].m_LOD, 100);
    ASSERT_EQ(form.m_SubShaders[0].m_Passes.size(), 1u);
    const SerializedPass& pass = form.m_SubShaders[0].m_Passes[0];
    EXPECT_EQ(pass.m_ProgramMask, 6u); // vertex and fragment slots
    EXPECT_EQ(pass.m_State.zWrite.val, 0.0f);
    EXPECT_EQ(pass.m_State.rtBlend[0].destBlend.val, 10.0f);
    EXPECT_EQ(pass.m_Programs[1].m_SubPrograms.size(), 2u);
    ASSERT_EQ(pass.m_Programs[2].m_SubPrograms.size(), 2u);

    // Entries in variant order, vertex then fragment: the fragment of the RED variant is the 4th.
    const SerializedSubProgram& redFragment = pass.m_Programs[2].m_SubPrograms[1];
    EXPECT_EQ(redFragment.m_BlobIndex, 3u);
    EXPECT_EQ(redFragment.m_GpuProgramType, 4);
    EXPECT_EQ(EntryCode(*shader, 3).rfind("#version 300 es\n#define FRAGMENT\n#define RED\nprecision", 0), 0u);
    EXPECT_EQ(EntryCode(*shader, 0).rfind("#version 300 es\n#define VERTEX\nprecision", 0), 0u);
    EXPECT_EQ(EntryCode(*shader, 4), "<no GLSL entry>");
}

const char* const kTintMetal = "#include <metal_stdlib>\n"
                               "using namespace metal;\n"
                               "struct In { float4 position [[attribute(0)]]; };\n"
                               "struct FGlobals { float4 _Color; };\n"
                               "vertex float4 vert(In input [[stage_in]]) { return input.position; }\n"
                               "fragment float4 frag(constant FGlobals& fg [[buffer(0)]])\n"
                               "{\n"
                               "#ifdef RED\n"
                               "    return float4(1.0, 0.0, 0.0, 1.0);\n"
                               "#else\n"
                               "    return fg._Color;\n"
                               "#endif\n"
                               "}\n";

// With a Metal source the pass's variants also go to platform 14 at the same indices, and the
// records leave the type to the entry of the platform the device loads.
TEST_F(ShaderSourceTest, AMetalSourceWritesTheMetalSegmentIndexForIndex)
{
    std::string description = kTintDescription;
    const std::string glsl = "\"glsl\": \"tint.glsl\"";
    description.replace(description.find(glsl), glsl.size(), glsl + ", \"metal\": \"tint.metal\"");
    Write("shaders/Tint/shader.json", description);
    Write("shaders/Tint/tint.glsl", kTintGlsl);
    Write("shaders/Tint/tint.metal", kTintMetal);
    std::string problem;
    Shader* onGles = BuildAndReadBack(folder.string(), "shaders/Tint/shader.json", problem);
    ASSERT_NE(onGles, nullptr) << problem;
    const SerializedPass& pass = onGles->GetParsedForm()->m_SubShaders[0].m_Passes[0];
    const SerializedSubProgram& redFragment = pass.m_Programs[2].m_SubPrograms[1];
    EXPECT_EQ(redFragment.m_BlobIndex, 3u);
    EXPECT_EQ(redFragment.m_GpuProgramType, 0);
    EXPECT_NE(EntryCode(*onGles, 3).find("#define RED\n"), std::string::npos);

    // The same data read with a Metal device current takes the Metal segment.
    device.SetRenderer(kGfxRendererMetal);
    Shader* onMetal = BuildAndReadBack(folder.string(), "shaders/Tint/shader.json", problem);
    ASSERT_NE(onMetal, nullptr) << problem;
    const int32_t types[] = {23, 24, 23, 24};
    for (uint32_t i = 0; i < 4; ++i)
    {
        const uint8_t* data;
        uint32_t length;
        SerializedSubProgram record;
        ASSERT_TRUE(onMetal->GetBlobEntry(i, data, length)) << i;
        ASSERT_TRUE(ParseSubProgramData(data, length, record)) << i;
        EXPECT_EQ(record.m_GpuProgramType, types[i]) << i;
        const std::string code(record.m_Code.begin(), record.m_Code.end());
        const std::string name = types[i] == 23 ? "vert" : "frag";
        EXPECT_EQ(code.compare(36, name.size() + 1, name + '\0'), 0) << i;
        EXPECT_EQ(code.find("#define RED 1\n") != std::string::npos, i >= 2) << i;
        if (types[i] == 24)
        {
            ASSERT_EQ(record.m_ConstantBuffers.size(), 1u);
            EXPECT_EQ(std::string(record.m_ConstantBuffers[0].m_Name.c_str()), "FGlobals");
            EXPECT_EQ(record.m_ConstantBuffers[0].m_Size, 16);
        }
        else
            EXPECT_EQ(record.m_Channels.m_Channels.size(), 1u);
    }
    EXPECT_EQ(CountLogged("Desired shader compiler platform"), 0);

    // Without Metal source the segment is there, its entries empty: nothing to load, nothing logged.
    Write("shaders/Tint/shader.json", kTintDescription);
    Shader* gles = BuildAndReadBack(folder.string(), "shaders/Tint/shader.json", problem);
    ASSERT_NE(gles, nullptr) << problem;
    const uint8_t* data;
    uint32_t length = 1;
    EXPECT_TRUE(gles->GetBlobEntry(3, data, length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(gles->GetParsedForm()->m_SubShaders[0].m_Passes[0].m_Programs[2].m_SubPrograms[1].m_GpuProgramType, 4);
    EXPECT_EQ(CountLogged("Desired shader compiler platform"), 0);

    // A missing entry names file and entry.
    Write("shaders/Tint/shader.json", description);
    Write("shaders/Tint/tint.metal", "vertex float4 vert() { return 0; }\n");
    device.SetRenderer(kGfxRendererOpenGLES3x);
    EXPECT_EQ(BuildAndReadBack(folder.string(), "shaders/Tint/shader.json", problem), nullptr);
    EXPECT_EQ(problem, "description: shaders/Tint/tint.metal: no fragment function 'frag'");
}

// A normal pass's tags belong to its state, where the runtime reads its light mode and filter tags.
TEST_F(ShaderSourceTest, PassTagsReachTheRuntimePassesLightMode)
{
    Write("shaders/Tint/tint.glsl", kTintGlsl);
    Write("shaders/Tint/shader.json", R"({"name": "Test/Lit", "subShaders": [{"passes": [
        {"glsl": "tint.glsl", "tags": {"LightMode": "ForwardBase"}},
        {"glsl": "tint.glsl", "tags": {"LightMode": "ShadowCaster", "ShadowmapFilter": "PCF_SOFT"}}]}]})");
    std::string problem;
    Shader* shader = BuildAndReadBack(folder.string(), "shaders/Tint/shader.json", problem);
    ASSERT_NE(shader, nullptr) << problem;
    shader->Parse();
    shader->AnalyseRuntimeShader();
    ASSERT_TRUE(shader->IsSupported());
    const ShaderLabSubShader& sub = *shader->GetShaderLabShader()->subShaders[0];
    ASSERT_EQ(sub.passes.size(), 2u);
    EXPECT_EQ(sub.passes[0]->passType, kLightModeForwardBase);
    EXPECT_EQ(sub.passes[1]->passType, kLightModeShadowCaster);
    EXPECT_EQ(sub.shadowCasterPass, 1);
    const auto filter = sub.passes[1]->tags.find(ShaderTagRegistry::Intern("ShadowmapFilter"));
    ASSERT_NE(filter, sub.passes[1]->tags.end());
    EXPECT_EQ(filter->second, ShaderTagRegistry::Intern("PCF_SOFT"));
}

TEST_F(ShaderSourceTest, GrabPassesKeepTheirNameTextureAndTagsAndRunAsGrabs)
{
    Write("shaders/Tint/tint.glsl", kTintGlsl);
    Write("shaders/Tint/shader.json", R"({"name": "Test/Grabs", "subShaders": [{"passes": [
        {"grab": true, "name": "BEHIND", "textureName": "_Behind", "tags": {"LightMode": "Always"}},
        {"grab": true},
        {"grab": false, "glsl": "tint.glsl"}]}]})");
    std::string problem;
    Shader* shader = BuildAndReadBack(folder.string(), "shaders/Tint/shader.json", problem);
    ASSERT_NE(shader, nullptr) << problem;
    const int32_t savedSupport = GetGraphicsCaps().renderTextureSupport;
    GetGraphicsCaps().renderTextureSupport = 2; // grab passes need render textures
    shader->Parse();
    shader->AnalyseRuntimeShader();
    GetGraphicsCaps().renderTextureSupport = savedSupport;
    ASSERT_TRUE(shader->IsSupported());
    const ShaderLabSubShader& sub = *shader->GetShaderLabShader()->subShaders[0];
    ASSERT_EQ(sub.passes.size(), 3u);
    EXPECT_EQ(sub.passes[0]->kind, kShaderLabPassGrab);
    EXPECT_STREQ(sub.passes[0]->name.c_str(), "BEHIND");
    EXPECT_EQ(sub.passes[0]->grabTextureName, Property("_Behind").index);
    EXPECT_EQ(sub.passes[0]->tags.count(ShaderTagRegistry::Intern("LIGHTMODE")), 1u);
    EXPECT_EQ(sub.passes[1]->kind, kShaderLabPassGrab);
    EXPECT_EQ(sub.passes[1]->grabTextureName, -1) << "no name: the default grab texture";
    EXPECT_EQ(sub.passes[2]->kind, kShaderLabPassNormal);

    Write("shaders/Tint/shader.json", R"({"name": "Test/Bad", "subShaders": [{"passes": [{"grab": 1}]}]})");
    EXPECT_EQ(BuildAndReadBack(folder.string(), "shaders/Tint/shader.json", problem), nullptr);
    EXPECT_NE(problem.find("grab"), std::string::npos) << problem;
}

TEST_F(ShaderSourceTest, AGlslErrorNamesFileStageKeywordsAndTheDriverLog)
{
    Write("shaders/Tint/shader.json", kTintDescription);
    std::string broken = kTintGlsl;
    broken.replace(broken.find("vec4(1.0, 0.0, 0.0, 1.0)"), 24, "undeclaredThing");
    Write("shaders/Tint/tint.glsl", broken);
    std::string problem;
    EXPECT_EQ(BuildAndReadBack(folder.string(), "shaders/Tint/shader.json", problem), nullptr);
    EXPECT_EQ(problem.rfind("description: shaders/Tint/tint.glsl: fragment stage (keywords RED): ", 0), 0u) << problem;
    EXPECT_NE(problem.find("undeclaredThing"), std::string::npos) << problem; // the driver's own words
}

TEST_F(ShaderSourceTest, BadDescriptionsNameTheMemberAndProblem)
{
    Write("shaders/Tint/tint.glsl", kTintGlsl);
    const struct
    {
        const char* description;
        const char* problem;
    } cases[] = {
        {R"({"subShaders": []})", "description: shaders/Tint/shader.json: name: missing 'name'"},
        {R"({"name": "X", "subShaders": []})", "description: shaders/Tint/shader.json: subShaders: a shader needs at least one sub-shader"},
        {R"({"name": "X", "subShaders": [{"passes": [{"glsl": "../tint.glsl"}]}]})",
         "description: shaders/Tint/shader.json: subShaders[0].passes[0].glsl: '../tint.glsl' cannot be read (paths stay inside the shader's folder)"},
        {R"({"name": "X", "subShaders": [{"passes": [{"glsl": "tint.glsl", "state": {"fog": 1}}]}]})",
         "description: shaders/Tint/shader.json: subShaders[0].passes[0].state.fog: not a pass state (zTest, zWrite, cull, colorMask, blend, stencil, stencilRef, "
         "stencilComp, stencilPass, stencilReadMask, stencilWriteMask)"},
        {R"({"name": "X", "properties": [{"name": "_T", "type": "Cube"}], "subShaders": []})",
         "description: shaders/Tint/shader.json: properties[0].type: 'Cube' is not Color, Vector, Float, Range or Texture"},
        {R"({"name": "X", "properties": [{"name": "_T", "type": "Texture", "dimension": "1D"}], "subShaders": []})",
         "description: shaders/Tint/shader.json: properties[0].dimension: '1D' is not 2D, 3D, Cube, 2DArray, CubeArray or Any"},
    };
    for (const auto& c : cases)
    {
        Write("shaders/Tint/shader.json", c.description);
        std::string problem;
        EXPECT_EQ(BuildAndReadBack(folder.string(), "shaders/Tint/shader.json", problem), nullptr) << c.description;
        EXPECT_EQ(problem, c.problem);
    }
}

TEST_F(ShaderSourceTest, AnIncludeLineTakesTheNamedFilesTextFromTheSourceFolder)
{
    fs::create_directories(folder / "shaders/Common");
    Write("shaders/Common/color.glsl", "#include \"shaders/Common/decl.glsl\"\nvec4 Tinted() { return _Color; }");
    Write("shaders/Common/decl.glsl", "uniform vec4 _Color;\n");
    Write("shaders/Tint/tint.glsl", "#version 300 es\n"
                                    "precision mediump float;\n"
                                    "  #include \"shaders/Common/color.glsl\"\n"
                                    "#ifdef VERTEX\n"
                                    "in vec4 in_POSITION0;\n"
                                    "void main() { gl_Position = in_POSITION0; }\n"
                                    "#endif\n"
                                    "#ifdef FRAGMENT\n"
                                    "out vec4 SV_Target0;\n"
                                    "void main() { SV_Target0 = Tinted(); }\n"
                                    "#endif\n");
    Write("shaders/Tint/shader.json", R"({"name": "Test/Included", "subShaders": [{"passes": [{"glsl": "tint.glsl"}]}]})");
    std::string problem;
    Shader* shader = BuildAndReadBack(folder.string(), "shaders/Tint/shader.json", problem);
    ASSERT_NE(shader, nullptr) << problem;
    EXPECT_EQ(EntryCode(*shader, 0), "#version 300 es\n#define VERTEX\n"
                                     "precision mediump float;\n"
                                     "uniform vec4 _Color;\n"
                                     "vec4 Tinted() { return _Color; }\n"
                                     "#ifdef VERTEX\n"
                                     "in vec4 in_POSITION0;\n"
                                     "void main() { gl_Position = in_POSITION0; }\n"
                                     "#endif\n"
                                     "#ifdef FRAGMENT\n"
                                     "out vec4 SV_Target0;\n"
                                     "void main() { SV_Target0 = Tinted(); }\n"
                                     "#endif\n");
}

TEST_F(ShaderSourceTest, AnIncludeOutsideTheSourcesMalformedOrCircularFailsTheShader)
{
    Write("shaders/Tint/shader.json", R"({"name": "X", "subShaders": [{"passes": [{"glsl": "tint.glsl"}]}]})");
    Write("shaders/Tint/self.glsl", "#include \"shaders/Tint/self.glsl\"\n");
    const struct
    {
        const char* line;
        const char* problem;
    } cases[] = {
        {"#include \"../outside.glsl\"",
         "description: shaders/Tint/shader.json: subShaders[0].passes[0].glsl: include '../outside.glsl' cannot be read (paths stay inside the source folder)"},
        {"#include \"shaders/Tint/missing.glsl\"",
         "description: shaders/Tint/shader.json: subShaders[0].passes[0].glsl: include 'shaders/Tint/missing.glsl' cannot be read (paths stay inside the "
         "source folder)"},
        {"#include <tint.glsl>", "description: shaders/Tint/shader.json: subShaders[0].passes[0].glsl: tint.glsl: '#include <tint.glsl>' is not #include \"path\""},
        {"#include \"shaders/Tint/self.glsl\"",
         "description: shaders/Tint/shader.json: subShaders[0].passes[0].glsl: shaders/Tint/self.glsl: includes nest deeper than 8 (does a file include itself?)"},
    };
    for (const auto& c : cases)
    {
        Write("shaders/Tint/tint.glsl", std::string("#version 300 es\n") + c.line + "\n");
        std::string problem;
        EXPECT_EQ(BuildAndReadBack(folder.string(), "shaders/Tint/shader.json", problem), nullptr) << c.line;
        EXPECT_EQ(problem, c.problem);
    }
}

TEST_F(ShaderSourceTest, ATexturePropertyKeepsItsDefaultTextureAndDimension)
{
    Write("shaders/Tint/tint.glsl", kTintGlsl);
    Write("shaders/Tint/shader.json", R"({"name": "Test/Textured", "properties": [
        {"name": "_MainTex", "type": "Texture", "default": "bump", "dimension": "Cube"},
        {"name": "_Plain", "type": "Texture"}],
        "subShaders": [{"passes": [{"glsl": "tint.glsl"}]}]})");
    std::string problem;
    Shader* shader = BuildAndReadBack(folder.string(), "shaders/Tint/shader.json", problem);
    ASSERT_NE(shader, nullptr) << problem;
    const auto& props = shader->GetParsedForm()->m_PropInfo.m_Props;
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(props[0].m_Type, kSerializedPropertyTexture);
    EXPECT_EQ(std::string(props[0].m_DefTexture.m_DefaultName.c_str()), "bump");
    EXPECT_EQ(props[0].m_DefTexture.m_TexDim, 4);
    EXPECT_EQ(std::string(props[1].m_DefTexture.m_DefaultName.c_str()), "");
    EXPECT_EQ(props[1].m_DefTexture.m_TexDim, 2); // 2D unless given
}

// Every shader of the game's sources compiles on the driver, reads back and parses into a
// runtime form the GLES 3 device runs: the built-in resources' three and the five the
// ScriptMapper names.
TEST_F(ShaderSourceTest, TheGamesShadersCompileReadBackAndParse)
{
    const struct
    {
        const char* description;
        const char* name;
        size_t passes;
        size_t variants; // of the first pass
        int32_t queue;
        const char* property; // one declared property, or null
        int propertyType;
        const char* code; // a line of the first vertex text
    } cases[] = {
        {"shaders/Internal-ErrorShader/shader.json", "Hidden/InternalErrorShader", 1, 1, 2000, nullptr, 0, "SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0)"},
        {"shaders/Internal-Clear/shader.json", "Hidden/InternalClear", 8, 1, 4000, nullptr, 0, "gl_Position = vexal_MatrixVP * (vexal_ObjectToWorld * in_POSITION0)"},
        {"shaders/Internal-Colored/shader.json", "Hidden/Internal-Colored", 1, 1, 3000, "_Color", kShaderPropVector, "vs_COLOR0 = in_COLOR0 * _Color"},
        {"shaders/Unlit-Color/shader.json", "Unlit/Color", 2, 1, 2000, "_Color", kShaderPropVector, "SV_Target0 = _Color"},
        {"shaders/Unlit-Texture/shader.json", "Unlit/Texture", 1, 1, 2000, "_MainTex", kShaderPropTexture, "texture(_MainTex, vs_TEXCOORD0)"},
        {"shaders/Sprites-Default/shader.json", "Sprites/Default", 1, 2, 3000, "_RendererColor", kShaderPropVector, "vs_COLOR0 = in_COLOR0 * _Color * _RendererColor"},
        {"shaders/UI-Default/shader.json", "UI/Default", 1, 4, 3000, "_StencilComp", kShaderPropFloat, "(UI_SAMPLE(vs_TEXCOORD0) + _TextureSampleAdd) * vs_COLOR0"},
        {"shaders/BlitCopy/shader.json", "Hidden/BlitCopy", 1, 1, 2000, "_MainTex", kShaderPropTexture, "texture(_MainTex, vs_TEXCOORD0) * _Color"},
        {"shaders/Lit-Diffuse/shader.json", "Lit/Diffuse", 4, 3, 2000, "_Color", kShaderPropVector, "texture(_ShadowMapTexture, coord.xyz / coord.w)"},
        {"shaders/Internal-ScreenSpaceShadows/shader.json", "Hidden/Internal-ScreenSpaceShadows", 2, 2, 2000, "_ShadowMapTexture", kShaderPropTexture,
         "vexal_CameraToWorld * vec4(view, 1.0)"},
        {"shaders/Unlit-ColorCaster/shader.json", "Unlit/ColorCaster", 2, 1, 2000, "_Color", kShaderPropVector, "SV_Target0 = _Color"},
        {"shaders/Internal-CombineDepthNormals/shader.json", "Hidden/Internal-CombineDepthNormals", 1, 1, 2000, nullptr, 0, "mat3(vexal_WorldToCamera)"},
        {"shaders/Internal-MotionVectors/shader.json", "Hidden/Internal-MotionVectors", 3, 1, 2000, nullptr, 0, "inverse(_NonJitteredVP)"},
        {"shaders/VideoDecode/shader.json", "Hidden/VideoDecode", 8, 1, 2000, "_AlphaParam", kShaderPropFloat, "1.15625 * y + 1.59375 * cr - 0.872549"},
        {"shaders/GIDebug-TextureUV/shader.json", "Hidden/GIDebug/TextureUV", 1, 1, 2000, "_Decode_HDR", kShaderPropVector, "texture(_MainTex, vs_TEXCOORD0)"},
        {"shaders/GIDebug-UV1sAsPositions/shader.json", "Hidden/GIDebug/UV1sAsPositions", 1, 1, 2000, "_StaticUV1", kShaderPropFloat, "SV_Target0 = _Color"},
    };
    for (const auto& c : cases)
    {
        std::string problem;
        Shader* shader = BuildAndReadBack(VX_GAMEDATA_DIR, c.description, problem);
        ASSERT_NE(shader, nullptr) << c.description << ": " << problem;
        const SerializedPass& first = shader->GetParsedForm()->m_SubShaders[0].m_Passes[0];
        EXPECT_EQ(first.m_Programs[1].m_SubPrograms.size(), c.variants) << c.name;
        EXPECT_EQ(first.m_Programs[2].m_SubPrograms.size(), c.variants) << c.name;
        // Both stages of a pass share its text: the line is in the vertex or the fragment entry.
        EXPECT_NE((EntryCode(*shader, 0) + EntryCode(*shader, 1)).find(c.code), std::string::npos) << c.name;

        shader->Parse();
        shader->AnalyseRuntimeShader();
        EXPECT_STREQ(shader->GetName(), c.name);
        ASSERT_TRUE(shader->IsSupported()) << c.name;
        const ShaderLabShader& runtime = *shader->GetShaderLabShader();
        ASSERT_EQ(runtime.subShaders.size(), 1u) << c.name;
        EXPECT_EQ(runtime.subShaders[0]->passes.size(), c.passes) << c.name;
        EXPECT_EQ(runtime.renderQueue, c.queue) << c.name;
        if (c.property != nullptr)
        {
            EXPECT_GE(runtime.defaultProperties->FindPropertyIndex(ResolveFastPropertyName(c.property), c.propertyType), 0) << c.name;
        }
        // A pass's light mode comes from its "tags".
        if (std::string(c.name) == "Unlit/ColorCaster")
        {
            int32_t caster = -1;
            EXPECT_NE(shader->GetShadowCasterPass(0, caster), nullptr);
            EXPECT_EQ(caster, 1);
        }
        if (std::string(c.name) == "Hidden/Internal-MotionVectors")
        {
            EXPECT_EQ(runtime.subShaders[0]->passes[0]->passType, kLightModeMotionVectors);
        }
    }
}
// Every pass of every shader the game's sources hold has a Metal body: read with a Metal device
// current, each variant's entry is a Metal vertex or fragment program, none left empty.
TEST_F(ShaderSourceTest, EveryShaderOfTheGamesSourcesHasAMetalProgramForEachVariant)
{
    device.SetRenderer(kGfxRendererMetal);
    size_t shaders = 0;
    const fs::path root(VX_GAMEDATA_DIR);
    for (const fs::directory_entry& file : fs::recursive_directory_iterator(root / "shaders"))
    {
        if (file.path().extension() != ".json")
            continue;
        const std::string description = file.path().lexically_relative(root).generic_string();
        std::string problem;
        Shader* shader = BuildAndReadBack(VX_GAMEDATA_DIR, description.c_str(), problem);
        ASSERT_NE(shader, nullptr) << description << ": " << problem;
        ++shaders;
        const uint8_t* data;
        uint32_t length = 0;
        uint32_t entries = 0;
        for (; shader->GetBlobEntry(entries, data, length); ++entries)
        {
            SerializedSubProgram record;
            ASSERT_GT(length, 0u) << description << " entry " << entries << " has no Metal program";
            ASSERT_TRUE(ParseSubProgramData(data, length, record)) << description << " entry " << entries;
            EXPECT_TRUE(record.m_GpuProgramType == 23 || record.m_GpuProgramType == 24) << description << " entry " << entries;
        }
        EXPECT_GT(entries, 0u) << description;
    }
    EXPECT_GE(shaders, 37u);
    EXPECT_EQ(CountLogged("Desired shader compiler platform"), 0);
}

// The game's own lists, cut down to their shaders: `member` of `file` under GameData keeps the
// entries of `keptClass` only.
std::string GameShaderEntries(const char* file, const char* member, const char* keptClass)
{
    std::ifstream in(fs::path(VX_GAMEDATA_DIR) / file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rapidjson::Document document;
    document.Parse<rapidjson::kParseCommentsFlag>(text.c_str());
    rapidjson::Value kept(rapidjson::kArrayType);
    for (auto& entry : document[member].GetArray())
        if (std::string(entry["class"].GetString()) == keptClass)
            kept.PushBack(rapidjson::Value(entry, document.GetAllocator()), document.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    kept.Accept(writer);
    return buffer.GetString();
}

// What the player reads: the built-in resources hold the error, clear and coloured shaders
// under their fixed IDs, parsed when loaded, and the ScriptMapper of the global managers names
// the five shaders of the global assets.
TEST_F(ShaderSourceTest, TheGamesBuiltinShadersAndShaderNamesLoadFromTheData)
{
    fs::create_directories(folder / "GameData/levels");
    fs::copy(fs::path(VX_GAMEDATA_DIR) / "shaders", folder / "GameData/shaders", fs::copy_options::recursive);
    std::ofstream(folder / "GameData/levels/empty.json") << R"({"objects": []})";
    std::ofstream(folder / "GameData/builtin.json") << "{\"assets\": " << GameShaderEntries("builtin.json", "assets", "Shader") << "}";
    std::ofstream(folder / "GameData/project.json") << "{\"globalManagers\": " << GameShaderEntries("project.json", "globalManagers", "ScriptMapper")
                                                    << ", \"assets\": " << GameShaderEntries("project.json", "assets", "Shader")
                                                    << R"(, "builtinResources": "builtin.json", "scenes": ["levels/empty.json"]})";
    DataBuildOptions options;
    options.sourceFolder = (folder / "GameData").string();
    options.outputFolder = (folder / "Data").string();
    std::string error;
    ASSERT_TRUE(BuildGameData(options, error)) << error;

    // Absolute paths: other tests of this executable loaded files under the Data folder's names.
    const std::string data = (folder / "Data").string();
    const std::string builtin = data + "/vexal default resources", managers = data + "/globalgamemanagers";
    PersistentManager& pm = GetPersistentManager();
    const core::string previous = SetFileSystemCurrentDirectory(data.c_str());
    ASSERT_EQ(pm.LoadFileCompletely(builtin.c_str()), 0);
    const struct
    {
        int64_t localID;
        const char* name;
    } builtins[] = {{17, "Hidden/InternalErrorShader"}, {68, "Hidden/InternalClear"}, {69, "Hidden/Internal-Colored"}};
    for (const auto& b : builtins)
    {
        auto* shader = dynamic_cast<Shader*>(Object::IDToPointer(pm.GetInstanceIDFromPath(builtin.c_str(), b.localID)));
        ASSERT_NE(shader, nullptr) << b.name;
        EXPECT_STREQ(shader->GetName(), b.name); // named from its description when loaded
        EXPECT_TRUE(shader->IsSupported()) << b.name;
    }

    ASSERT_EQ(pm.LoadFileCompletely(managers.c_str()), 0);
    auto* mapper = dynamic_cast<ScriptMapper*>(Object::IDToPointer(pm.GetInstanceIDFromPath(managers.c_str(), kScriptMapperSlot + 1)));
    ASSERT_NE(mapper, nullptr);
    std::map<std::string, int32_t> named;
    for (const auto& [shader, name] : mapper->GetObjectToName())
        named[name.c_str()] = shader.GetInstanceID();
    EXPECT_EQ(named.size(), 23u);
    // The global assets start with their PreloadData; the shaders follow in the project's order.
    int64_t localID = 2;
    for (const char* name : {"Unlit/Color", "Unlit/Texture", "Sprites/Default", "UI/Default", "Hidden/BlitCopy", "Sprites/Mask", "Hidden/Internal-GUITexture",
                             "Hidden/BlitCopyDepth", "Lit/Diffuse"})
        EXPECT_EQ(named[name], pm.GetInstanceIDFromPath("globalgamemanagers.assets", localID++)) << name;
    // After the screen-space shadow shader, the deferred paths' three built-in shaders and the
    // light-halo shader, which the graphics settings name instead.
    localID += 5;
    for (const char* name : {"Hidden/Internal-StencilWrite", "Legacy Shaders/Diffuse", "Hidden/CubeBlend", "Hidden/CubeCopy", "Hidden/CubeBlur",
                             "Unlit/ColorCaster", "Hidden/Internal-CombineDepthNormals", "Hidden/Internal-MotionVectors", "UI/DefaultETC1",
                             "Hidden/Internal-GUITextureBlit", "Hidden/Internal-GUITextureClip", "Hidden/Internal-GUITextureClipText",
                             "Hidden/Internal-GUIRoundedRect", "Hidden/VideoDecode"})
        EXPECT_EQ(named[name], pm.GetInstanceIDFromPath("globalgamemanagers.assets", localID++)) << name;

    for (const std::string& name : {managers, builtin})
        pm.UnloadSerializedFile(name.c_str(), true);
    SetFileSystemCurrentDirectory(previous.c_str());
}
// ---- Compute shaders from their sources ----

const char* const kFillKernel = "#version 310 es\n"
                                "layout(local_size_x = 16) in;\n"
                                "layout(std430) buffer Values { uint values[]; };\n"
                                "uniform uint scale;\n"
                                "void main() { uint i = gl_GlobalInvocationID.x; values[i] = i * scale + 1u; }\n";

class ComputeSourceTest : public ShaderNamesTest
{
protected:
    void SetUp() override
    {
        ShaderNamesTest::SetUp();
        folder = fs::path(testing::TempDir()) / ("compute-sources-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "shaders/Fill");
        Write("shaders/Fill/Fill.glsl", kFillKernel);
        shader = static_cast<ComputeShader*>(Object::Produce(ComputeShader::GetTypeStatic(), ComputeShader::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
    }
    void TearDown() override
    {
        shader->CleanupBeforeDestroy();
        DeleteObjectInternal(shader);
        fs::remove_all(folder);
        ShaderNamesTest::TearDown();
    }
    void Write(const std::string& relative, const std::string& text) { std::ofstream(folder / relative, std::ios::binary) << text; }
    bool Fill(const std::string& description, std::string& problem)
    {
        Write("shaders/Fill/compute.json", description);
        rapidjson::Document fields;
        fields.Parse(R"({"description": "shaders/Fill/compute.json"})");
        return FillComputeShaderFromSource(*shader, fields, folder.string(), problem);
    }

    fs::path folder;
    ComputeShader* shader = nullptr;
};

TEST_F(ComputeSourceTest, AKernelIsCompiledOnTheHostAndStoredWithItsNamesAndGroupSize)
{
    std::string problem;
    ASSERT_TRUE(Fill(R"({"kernels": [{"name": "CSMain", "glsl": "Fill.glsl", "inBuffers": ["Input"], "outBuffers": ["Values"]}]})", problem)) << problem;
    ASSERT_EQ(shader->GetVariants().size(), 1u);
    const ComputeShaderVariant& v = shader->GetVariants()[0];
    EXPECT_EQ(v.targetRenderer, kGfxRendererOpenGLES3x);
    EXPECT_EQ(v.targetLevel, 3);
    EXPECT_TRUE(v.resourcesResolved);
    ASSERT_EQ(v.kernels.size(), 1u);
    const ComputeShaderKernel& k = v.kernels[0];
    EXPECT_STREQ(k.name.GetName(), "CSMain");
    EXPECT_EQ(std::string(k.code.begin(), k.code.end()), kFillKernel);
    EXPECT_EQ(k.threadGroupSize.count, 3u);
    EXPECT_EQ(k.threadGroupSize.values[0], 16u);
    EXPECT_EQ(k.threadGroupSize.values[1], 1u);
    ASSERT_EQ(k.outBuffers.size(), 1u);
    EXPECT_STREQ(k.outBuffers[0].name.GetName(), "Values");
    EXPECT_EQ(k.outBuffers[0].bindPoint, -1); // bound by name at load
    ASSERT_EQ(k.inBuffers.size(), 1u);

    // Written and read back through the stored form.
    dynamic_array<uint8_t> bytes = WriteDirectBytes(*shader);
    ComputeShader* read = static_cast<ComputeShader*>(Object::Produce(ComputeShader::GetTypeStatic(), ComputeShader::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
    EXPECT_EQ(ReadDirectBytes(*read, bytes.data(), bytes.size()), bytes.size());
    EXPECT_EQ(read->GetVariants()[0].kernels[0].code.size(), std::strlen(kFillKernel));
    EXPECT_EQ(read->GetVariants()[0].kernels[0].threadGroupSize.values[0], 16u);
    DeleteObjectInternal(read);
}

TEST_F(ComputeSourceTest, BadDescriptionsAndKernelsAreRefusedWithWhere)
{
    const struct
    {
        const char* description;
        const char* problem;
    } cases[] = {
        {R"({"kernels": []})", "description: shaders/Fill/compute.json: kernels: a compute shader needs at least one kernel"},
        {R"({"level": 2, "kernels": [{"name": "K", "glsl": "Fill.glsl"}]})",
         "description: shaders/Fill/compute.json: level: must be 3 (OpenGL ES 3.1) or 4 (3.1 with the Android extension pack)"},
        {R"({"kernels": [{"glsl": "Fill.glsl"}]})", "description: shaders/Fill/compute.json: kernels[0]: missing 'name'"},
        {R"({"kernels": [{"name": "K", "glsl": "../Fill.glsl"}]})",
         "description: shaders/Fill/compute.json: kernels[0].glsl: '../Fill.glsl' cannot be read (paths stay inside the shader's folder)"},
        {R"({"kernels": [{"name": "K", "glsl": "Fill.glsl", "outBuffers": [3]}]})",
         "description: shaders/Fill/compute.json: kernels[0].outBuffers[0]: must be a non-empty name"},
    };
    for (const auto& c : cases)
    {
        std::string problem;
        EXPECT_FALSE(Fill(c.description, problem)) << c.description;
        EXPECT_EQ(problem, c.problem);
    }
    Write("shaders/Fill/Broken.glsl", "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() { undefined(); }\n");
    std::string problem;
    EXPECT_FALSE(Fill(R"({"kernels": [{"name": "K", "glsl": "Broken.glsl"}]})", problem));
    EXPECT_EQ(problem.rfind("description: shaders/Fill/Broken.glsl: compute kernel: ", 0), 0u) << problem;
}

// The kernel written from its source, loaded on the OpenGL ES device at 3.1 and dispatched:
// what it writes reads back as computed here.
TEST_F(ComputeSourceTest, AKernelFromItsSourceDispatchesOnTheDeviceAndWritesItsBuffer)
{
    std::string problem;
    ASSERT_TRUE(Fill(R"({"kernels": [{"name": "CSMain", "glsl": "Fill.glsl", "outBuffers": ["Values"]}]})", problem)) << problem;
    const GraphicsCaps saved = GetGraphicsCaps();
    HostMainContextGLES display{16, 16};
    ScopedSlotInstall<IMainContextGLES> displayInstall{gMainContextGLES, &display};
    // Without a shell API the device stays at ES 3.1 with the extension pack, where compute is.
    ScopedSlotInstall<int32_t()> apiInstall{gSelectedRenderingAPI, [] { return int32_t(0); }};
    GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
    ASSERT_NE(device, nullptr);
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    ASSERT_TRUE(GetGraphicsCaps().SupportsComputeShaders());
    {
        shader->SetName("Fill");
        shader->InitAfterLoad(0);
        const int32_t kernel = shader->FindKernel(ResolveFastPropertyName("CSMain"));
        ASSERT_EQ(kernel, 0);
        ASSERT_NE(shader->GetKernelState(0).program, nullptr);
        ComputeBuffer values(64, 4, kComputeBufferRaw);
        const uint32_t three = 3;
        shader->SetValueParam(ResolveFastPropertyName("scale"), 4, &three, 0);
        shader->SetBufferParam(kernel, ResolveFastPropertyName("Values"), values.GetBufferID(), 0);
        EXPECT_TRUE(shader->DispatchKernel(kernel, 4, 1, 1, nullptr));
        uint32_t out[64] = {};
        device->GetComputeBufferData(values.GetBufferID(), out, sizeof(out), 0);
        int wrong = 0;
        for (uint32_t i = 0; i < 64; ++i)
            wrong += out[i] != i * 3 + 1;
        EXPECT_EQ(wrong, 0) << out[0] << " " << out[1] << " " << out[63];
        shader->CleanupBeforeDestroy();
    }
    SetRealGfxDevice(nullptr);
    SetGfxDevice(nullptr);
    VX_DELETE(device, kMemGfxDevice);
    GetGraphicsCaps() = saved;
}
} // namespace
