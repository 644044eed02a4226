#include <thread>
#include <vector>
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Base/GfxDeviceRenderer.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderBlob.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderLabTestSupport.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
void FloatValue(HandLaidBytes& b, float value) { b.F32(value).Text("<noninit>"); }

// A pass state at its defaults, from the state's field table.
void DefaultState(HandLaidBytes& b, const char* name)
{
    b.Text(name);
    for (int rt = 0; rt < 8; ++rt)
        for (float v : {1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 15.0f})
            FloatValue(b, v);
    b.U8(0).Align();                            // rtSeparateBlend
    for (int i = 0; i < 7 + 3 * 4 + 6 + 4; ++i) // zClip..alphaToMask, stencil ops, masks and fog, fogColor x-w
        FloatValue(b, 0.0f);
    b.Text("<noninit>");                 // fogColor's name
    b.U32(0xFFFFFFFFu).U32(0xFFFFFFFFu); // fogMode, gpuProgramID
    b.U32(0).U32(0).U8(0).Align();       // tags, LOD, lighting
}

// A vertex variant using "_Color" (name index 0) and keyword "FOG_EXP2" (name index 1).
void VertexSubProgram(HandLaidBytes& b)
{
    b.U32(0);                                          // m_BlobIndex
    b.U32(0).U32(0);                                   // no channels, source map 0
    b.U32(1).U8(1).U8(0).Align();                      // keyword indices [1]
    b.U8(3).U8(9).Align();                             // tier 3, program type 9
    b.U32(1).U32(0).U32(0).U32(0).U8(0).U8(4).Align(); // one vector parameter
    for (int i = 0; i < 7; ++i)
        b.U32(0); // the other lists
    b.U32(0);     // m_ShaderRequirements
}

std::vector<uint8_t> kGlesBlob = BlobOf({{'A', 'B', 'C', 'D'}});
std::vector<uint8_t> kOtherBlob = BlobOf({});

HandLaidBytes HandLaidShader()
{
    HandLaidBytes b;
    b.Text("Hand"); // object name
    // m_ParsedForm.m_PropInfo: one colour property.
    b.U32(1).Text("_Color").Text("Main Color").U32(0).U32(0).U32(0x10);
    b.F32(1.0f).F32(0.5f).F32(0.25f).F32(1.0f).Text("").U32(1);
    // One sub-shader with one normal pass.
    b.U32(1).U32(1);
    b.U32(2).Text("FOG_EXP2").U32(1).Text("_Color").U32(0); // m_NameIndices
    b.U32(0);                                               // m_Type
    DefaultState(b, "P0");
    b.U32(2); // m_ProgramMask: the vertex slot
    b.U32(1);
    VertexSubProgram(b);
    b.U32(0).U32(0).U32(0).U32(0);                       // fragment, geometry, hull, domain
    b.U8(1).U8(0).Align();                               // instancing flags
    b.Text("").Text("").Text("").U32(0);                 // use name, name, texture name, tags
    b.U32(1).Text("Queue").Text("Transparent").U32(100); // sub-shader tags and LOD
    b.Text("Custom/Hand").Text("").Text("Fallback/Other");
    b.U32(1).Text("from").Text("to");
    b.U8(0).Align();
    // The container: code 5 at 0, code 9 after it.
    std::vector<uint8_t> first = LiteralLz4Block(kOtherBlob), second = LiteralLz4Block(kGlesBlob);
    b.U32(2).U32(5).U32(9);
    b.U32(2).U32(0).U32(uint32_t(first.size()));
    b.U32(2).U32(uint32_t(first.size())).U32(uint32_t(second.size()));
    b.U32(2).U32(uint32_t(kOtherBlob.size())).U32(uint32_t(kGlesBlob.size()));
    b.U32(uint32_t(first.size() + second.size()));
    b.data.insert(b.data.end(), first.begin(), first.end());
    b.data.insert(b.data.end(), second.begin(), second.end());
    b.Align();
    b.U32(0); // m_Dependencies
    b.U32(2).Text("_MainTex").U32(7).U32(0).U32(0).Text("_MainTex").U32(8).U32(0).U32(0);
    b.U8(0).Align(); // m_ShaderIsBaked
    return b;
}

class ShaderTransferTest : public ShaderNamesTest
{
protected:
    void SetUp() override
    {
        ShaderNamesTest::SetUp();
        StartEngineParts();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        for (Shader* s : made)
            DeleteObjectInternal(s);
        ShaderNamesTest::TearDown();
    }
    Shader* Make()
    {
        Shader* s = static_cast<Shader*>(Object::Produce(Shader::GetTypeStatic(), Shader::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
        made.push_back(s);
        return s;
    }
    Shader* Read(const HandLaidBytes& bytes)
    {
        Shader* shader = Make();
        EXPECT_EQ(ReadDirectBytes(*shader, bytes.data.data(), bytes.data.size()), bytes.data.size());
        return shader;
    }
    static std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& a) { return std::vector<uint8_t>(a.begin(), a.end()); }

    RecordingGfxDevice device;
    std::vector<Shader*> made;
};

TEST_F(ShaderTransferTest, AHandLaidShaderReadsFieldByField)
{
    device.SetRenderer(kGfxRendererOpenGLES3x);
    Shader* shader = Read(HandLaidShader());
    EXPECT_STREQ(shader->GetName(), "Hand");
    const SerializedShader& form = *shader->GetParsedForm();
    ASSERT_EQ(form.m_PropInfo.m_Props.size(), 1u);
    const SerializedProperty& prop = form.m_PropInfo.m_Props[0];
    EXPECT_EQ(prop.m_Name, core::string("_Color"));
    EXPECT_EQ(prop.m_Description, core::string("Main Color"));
    EXPECT_EQ(prop.m_Type, kSerializedPropertyColor);
    EXPECT_EQ(prop.m_Flags, 0x10u);
    EXPECT_EQ(prop.m_DefValue[2], 0.25f);
    EXPECT_EQ(prop.m_DefTexture.m_TexDim, 1);
    EXPECT_EQ(form.m_Name, core::string("Custom/Hand"));
    EXPECT_EQ(form.m_FallbackName, core::string("Fallback/Other"));
    ASSERT_EQ(form.m_Dependencies.size(), 1u);
    EXPECT_EQ(form.m_Dependencies[0].to, core::string("to"));

    ASSERT_EQ(form.m_SubShaders.size(), 1u);
    const SerializedSubShader& sub = form.m_SubShaders[0];
    EXPECT_EQ(sub.m_LOD, 100);
    EXPECT_EQ(ShaderTagRegistry::GetName(sub.m_Tags.tags.at(ShaderTagRegistry::Intern("queue"))), core::string("Transparent"));
    ASSERT_EQ(sub.m_Passes.size(), 1u);
    const SerializedPass& pass = sub.m_Passes[0];
    EXPECT_EQ(pass.m_State.m_Name, core::string("P0"));
    EXPECT_EQ(pass.m_State.rtBlend[7].colMask.val, 15.0f);
    EXPECT_EQ(pass.m_State.gpuProgramID, -1);
    EXPECT_EQ(pass.m_ProgramMask, 2u);
    EXPECT_TRUE(pass.m_HasInstancingVariant);
    ASSERT_EQ(pass.m_Programs[1].m_SubPrograms.size(), 1u);
    const SerializedSubProgram& variant = pass.m_Programs[1].m_SubPrograms[0];
    EXPECT_EQ(variant.m_GpuProgramType, 9);
    ASSERT_EQ(variant.m_VectorParams.size(), 1u);
    EXPECT_EQ(variant.m_VectorParams[0].m_Name, core::string("_Color")); // resolved through the name table
    EXPECT_EQ(variant.m_KeywordSet.Count(), 1);
    EXPECT_TRUE(variant.m_KeywordSet.IsEnabled(19)); // FOG_EXP2

    // Only the running device's segment (code 9, the second) is kept, decompressed.
    EXPECT_EQ(Bytes(shader->GetDecompressedBlob()), kGlesBlob);
    const uint8_t* entry = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(shader->GetBlobEntry(0, entry, length));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry), length), "ABCD");
    EXPECT_FALSE(shader->GetBlobEntry(1, entry, length));
    EXPECT_EQ(writes.size(), 0u);

    // Of two textures under one name the first stays.
    ASSERT_EQ(shader->GetNonModifiableTextures().size(), 1u);
    EXPECT_EQ(shader->GetNonModifiableTextures().begin()->second.GetInstanceID(), 7);
    EXPECT_FALSE(shader->IsBaked());
}

TEST_F(ShaderTransferTest, TheConvertingReaderReadsTheSameFields)
{
    device.SetRenderer(kGfxRendererOpenGLES3x);
    Shader* layout = Make();
    TypeTree tree;
    BuildTypeTree(*layout, tree);
    HandLaidBytes bytes = HandLaidShader();
    Shader* shader = Make();
    ReadConverting(*shader, tree, bytes.data.data(), bytes.data.size());
    EXPECT_STREQ(shader->GetName(), "Hand");
    EXPECT_EQ(shader->GetParsedForm()->m_Name, core::string("Custom/Hand"));
    const SerializedSubProgram& variant = shader->GetParsedForm()->m_SubShaders[0].m_Passes[0].m_Programs[1].m_SubPrograms[0];
    EXPECT_EQ(variant.m_VectorParams[0].m_Name, core::string("_Color"));
    EXPECT_TRUE(variant.m_KeywordSet.IsEnabled(19));
    EXPECT_EQ(Bytes(shader->GetDecompressedBlob()), kGlesBlob);
    EXPECT_EQ(shader->GetNonModifiableTextures().begin()->second.GetInstanceID(), 7);
}

TEST_F(ShaderTransferTest, TheRunningDevicePicksItsPlatformsSegment)
{
    const struct
    {
        int32_t renderer;
        std::vector<uint32_t> platforms;
        uint32_t index;
        const char* message;
    } cases[] = {
        {kGfxRendererMetal, {14}, 0, nullptr},
        {kGfxRendererMetal, {5, 9}, 0, "Desired shader compiler platform 14 is not available in shader blob"},
        {kGfxRendererOpenGLES3x, {5, 9}, 1, nullptr},
        {kGfxRendererOpenGLES20, {9, 5}, 1, nullptr},
        {kGfxRendererOpenGLCore, {14, 15}, 1, nullptr},
        {kGfxRendererNull, {5, 9}, 0, nullptr},
    };
    for (const auto& c : cases)
    {
        writes.clear();
        device.SetRenderer(c.renderer);
        dynamic_array<uint32_t> platforms(kMemTempAlloc);
        platforms.assign(c.platforms.data(), c.platforms.data() + c.platforms.size());
        EXPECT_EQ(FindShaderCompilerPlatformIndex(platforms), c.index) << c.renderer;
        if (c.message == nullptr)
            EXPECT_EQ(writes.size(), 0u) << c.renderer;
        else
            EXPECT_EQ(CountLogged(c.message), 1) << c.renderer;
    }
    EXPECT_EQ(GetShaderCompilerPlatform(13), 11u);
    EXPECT_EQ(GetShaderCompilerPlatform(23), 20u);
    EXPECT_EQ(GetShaderCompilerPlatform(24), kShaderCompilerPlatformNone);

    // Metal over [5, 9]: the error, then the first segment in place of the missing one.
    device.SetRenderer(kGfxRendererMetal);
    writes.clear();
    Shader* shader = Read(HandLaidShader());
    EXPECT_EQ(Bytes(shader->GetDecompressedBlob()), kOtherBlob);
    EXPECT_EQ(CountLogged("Desired shader compiler platform 14 is not available in shader blob"), 1);
}

TEST_F(ShaderTransferTest, DamagedContainersLeaveTheBlobEmptyOrUntouched)
{
    device.SetRenderer(kGfxRendererOpenGLES3x);
    std::vector<uint8_t> good = LiteralLz4Block(kGlesBlob);
    std::vector<uint8_t> badTable = LiteralLz4Block(HandLaidBytes().U32(1000).U32(0).U32(0).data);
    std::vector<uint8_t> entryPast = LiteralLz4Block(HandLaidBytes().U32(1).U32(12).U32(5).U32(0).data);
    const std::vector<uint8_t> before = {9, 9, 9};
    const struct
    {
        const char* what;
        std::vector<uint8_t> blob;
        uint32_t offset, compressed, decompressed;
        bool untouched; // else emptied with an error
        const char* detail = nullptr;
    } cases[] = {
        {"runs past the data", good, 0, uint32_t(good.size()) + 1, uint32_t(kGlesBlob.size()), false},
        {"decodes short", good, 0, uint32_t(good.size()), uint32_t(kGlesBlob.size()) + 4, false},
        {"garbage", {0xFF, 0xFF, 0xFF, 0xFF}, 0, 4, 16, false, "its segment does not decompress, not the 16 expected."},
        // 4 bytes of LZ4 give at most 1020; nothing of the stored length is reserved.
        {"length past any block's reach", {0xFF, 0xFF, 0xFF, 0xFF}, 0, 4, 1021, false, "its segment of 4 bytes cannot decompress to the 1021 bytes stored as its length."},
        {"a 4 GiB length", good, 0, uint32_t(good.size()), 0xFFFFFFFFu, false, "cannot decompress to the 4294967295 bytes"},
        {"truncated block", good, 0, uint32_t(good.size()) - 3, uint32_t(kGlesBlob.size()), false},
        {"huge entry count", badTable, 0, uint32_t(badTable.size()), 12, false},
        {"entry past the end", entryPast, 0, uint32_t(entryPast.size()), 16, false},
        {"offset at the end", good, uint32_t(good.size()), 1, 16, true},
        {"no compressed bytes", good, 0, 0, 16, true},
        {"no decompressed bytes", good, 0, uint32_t(good.size()), 0, true},
    };
    for (const auto& c : cases)
    {
        writes.clear();
        dynamic_array<uint32_t> platforms{9u}, offsets{c.offset}, compressed{c.compressed}, decompressed{c.decompressed};
        dynamic_array<uint8_t> data(c.blob.data(), c.blob.data() + c.blob.size());
        dynamic_array<uint8_t> out(before.data(), before.data() + before.size());
        ReadShaderBlob(platforms, offsets, compressed, decompressed, data, out);
        if (c.untouched)
        {
            EXPECT_EQ(Bytes(out), before) << c.what;
            EXPECT_EQ(writes.size(), 0u) << c.what;
        }
        else
        {
            EXPECT_TRUE(out.empty()) << c.what;
            EXPECT_EQ(CountLogged("Shader program data is damaged"), 1) << c.what;
            if (c.detail != nullptr)
            {
                EXPECT_EQ(CountLogged(c.detail), 1) << c.what;
            }
        }
    }
    // An index the length arrays do not cover: nothing happens.
    writes.clear();
    dynamic_array<uint32_t> platforms{5u, 9u}, one{0u};
    dynamic_array<uint8_t> data(good.data(), good.data() + good.size());
    dynamic_array<uint8_t> out(before.data(), before.data() + before.size());
    ReadShaderBlob(platforms, one, one, one, data, out);
    EXPECT_EQ(Bytes(out), before);
}

TEST_F(ShaderTransferTest, BlobEntriesAreFoundByTheTable)
{
    std::vector<uint8_t> bytes = BlobOf({{1, 2, 3}, {4, 5}});
    dynamic_array<uint8_t> blob(bytes.data(), bytes.data() + bytes.size());
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(FindShaderBlobEntry(blob, 1, data, length));
    EXPECT_EQ(data, blob.data() + 4 + 16 + 3);
    EXPECT_EQ(length, 2u);
    EXPECT_FALSE(FindShaderBlobEntry(blob, 2, data, length));
    EXPECT_FALSE(FindShaderBlobEntry(dynamic_array<uint8_t>(kMemTempAlloc), 0, data, length));
    EXPECT_TRUE(IsShaderBlobTableValid(blob));
    blob.resize_uninitialized(blob.size() - 1);
    EXPECT_FALSE(IsShaderBlobTableValid(blob));
    EXPECT_FALSE(FindShaderBlobEntry(blob, 1, data, length));
}

TEST_F(ShaderTransferTest, EmptyPlatformsLeaveTheBlobAsItWas)
{
    HandLaidBytes bytes;
    bytes.Text("E").U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U8(0).Align(); // empty description
    bytes.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U8(1).Align();
    Shader* shader = Read(bytes);
    EXPECT_TRUE(shader->GetDecompressedBlob().empty());
    EXPECT_TRUE(shader->IsBaked());
    EXPECT_EQ(writes.size(), 0u);
}

// A loaded shader stays unparsed, its description kept, until something asks for its runtime
// form, on a drawing device as on one that draws nothing. Another thread's ask reads the default
// shader, parses nothing and says so once.
TEST_F(ShaderTransferTest, ALoadedShaderIsParsedAtTheFirstAskOnTheMainThread)
{
    for (int32_t renderer : {kGfxRendererNull, kGfxRendererOpenGLES3x})
    {
        device.SetRenderer(renderer);
        Shader* shader = Read(HandLaidShader());
        shader->InitAfterLoadOnLoadingThread();
        shader->InitAfterLoad(0);
        EXPECT_TRUE(shader->IsParsePutOff()) << renderer;
        EXPECT_NE(shader->GetParsedForm(), nullptr) << renderer;
        EXPECT_STREQ(shader->GetShaderName(), "Custom/Hand");
        EXPECT_STREQ(shader->GetName(), "Custom/Hand") << renderer;

        const std::string offThread = "Shader 'Custom/Hand' was first asked for off the main thread";
        const int before = CountLogged(offThread);
        std::thread([&] {
            EXPECT_EQ(shader->GetShaderLabShader(), GetDefaultShaderLabShader());
            EXPECT_EQ(shader->GetShadowCasterPass(), nullptr);
        }).join();
        EXPECT_TRUE(shader->IsParsePutOff()) << renderer;
        EXPECT_EQ(CountLogged(offThread), before + 1) << renderer;

        shader->GetShaderLabShader();
        EXPECT_FALSE(shader->IsParsePutOff()) << renderer;
        EXPECT_EQ(shader->GetParsedForm(), nullptr) << renderer; // parsing drops it
        EXPECT_STREQ(shader->GetName(), "Custom/Hand") << renderer;
    }
}

TEST_F(ShaderTransferTest, AParsedShaderRefusesToBeClonedAndWritesAnEmptyDescription)
{
    device.SetRenderer(kGfxRendererOpenGLES3x);
    Shader* shader = Read(HandLaidShader());
    shader->DropParsedForm();
    dynamic_array<uint8_t> bytes = WriteDirectBytes(*shader);
    EXPECT_EQ(CountLogged("Trying to clone shader (Hand) at runtime.\nAs we unload shader source data after loading it, we cannot create a copy, so error shader will be used instead."), 1);
    ASSERT_NE(shader->GetParsedForm(), nullptr);

    HandLaidBytes expected;
    expected.Text("Hand");
    expected.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U8(0).Align(); // the 28-byte empty description
    expected.U32(0).U32(0).U32(0).U32(0).U32(0);                      // no programs
    expected.U32(0);                                                  // m_Dependencies
    expected.U32(1).Text("_MainTex").U32(7).U32(0).U32(0);            // m_NonModifiableTextures
    expected.U8(1).Align();                                           // baked
    ASSERT_EQ(Bytes(bytes), expected.data);
}

TEST_F(ShaderTransferTest, ACopyOfAnUnparsedShaderKeepsItsDescriptionAndIsBaked)
{
    device.SetRenderer(kGfxRendererOpenGLES3x);
    Shader* shader = Read(HandLaidShader());
    dynamic_array<uint8_t> bytes = WriteDirectBytes(*shader);
    EXPECT_EQ(writes.size(), 0u);
    Shader* copy = Make();
    ReadDirectBytes(*copy, bytes.data(), bytes.size());
    EXPECT_TRUE(copy->IsBaked());
    EXPECT_TRUE(copy->GetDecompressedBlob().empty());
    const SerializedShader& form = *copy->GetParsedForm();
    EXPECT_EQ(form.m_Name, core::string("Custom/Hand"));
    ASSERT_EQ(form.m_SubShaders.size(), 1u);
    const SerializedSubProgram& variant = form.m_SubShaders[0].m_Passes[0].m_Programs[1].m_SubPrograms[0];
    EXPECT_EQ(variant.m_VectorParams[0].m_Name, core::string("_Color"));
    EXPECT_TRUE(variant.m_KeywordSet.IsEnabled(19));
}

TEST_F(ShaderTransferTest, ReferenceRemappingVisitsDependenciesThenTextures)
{
    struct Collect : GenerateIDFunctor
    {
        std::vector<int32_t> seen;
        int32_t GenerateInstanceID(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            return id + 100;
        }
    } collect;
    device.SetRenderer(kGfxRendererOpenGLES3x);
    HandLaidBytes bytes;
    bytes.Text("R").U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U8(0).Align();
    bytes.U32(0).U32(0).U32(0).U32(0).U32(0);
    bytes.U32(2).U32(3).U32(0).U32(0).U32(4).U32(0).U32(0);
    bytes.U32(1).Text("_T").U32(5).U32(0).U32(0).U8(0).Align();
    Shader* shader = Read(bytes);
    ReferenceRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&collect);
    remap.Transfer(*shader, "Base");
    EXPECT_EQ(collect.seen, (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(shader->GetDependencies()[1].GetInstanceID(), 104);
    EXPECT_EQ(shader->GetNonModifiableTextures().at(core::string("_T")).GetInstanceID(), 105);
}

TEST_F(ShaderTransferTest, TheTypeTreeListsTheStoredFields)
{
    Shader* shader = Make();
    TypeTree tree;
    BuildTypeTree(*shader, tree);
    std::vector<std::string> topLevel;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        if (it.GetNode()->m_Level == 1)
            topLevel.push_back(std::string(it.Name()) + ":" + it.Type());
    }
    const std::vector<std::string> expected = {"m_Name:string", "m_ParsedForm:SerializedShader", "platforms:vector", "offsets:vector",
                                               "compressedLengths:vector", "decompressedLengths:vector", "compressedBlob:vector",
                                               "m_Dependencies:vector", "m_NonModifiableTextures:map", "m_ShaderIsBaked:bool"};
    EXPECT_EQ(topLevel, expected);
}

TEST_F(ShaderTransferTest, DamagedShadersReadWithoutCrashing)
{
    device.SetRenderer(kGfxRendererOpenGLES3x);
    HandLaidBytes bytes = HandLaidShader();
    for (size_t cut = 0; cut < bytes.data.size(); cut += 7)
    {
        Shader* shader = Make();
        ReadDirectBytes(*shader, bytes.data.data(), cut);
    }
    for (size_t flip = 0; flip < bytes.data.size(); flip += 5)
    {
        HandLaidBytes damaged = bytes;
        damaged.data[flip] ^= 0xFF;
        Shader* shader = Make();
        ReadDirectBytes(*shader, damaged.data.data(), damaged.data.size());
        EXPECT_TRUE(shader->GetDecompressedBlob().empty() || IsShaderBlobTableValid(shader->GetDecompressedBlob()));
    }
}
} // namespace
