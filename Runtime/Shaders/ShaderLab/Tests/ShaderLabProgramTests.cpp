#include <vector>
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderCompilerExtPlugin.h"
#include "Runtime/Shaders/Base/GfxDeviceRenderer.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabProgram.h"
#include "Runtime/Shaders/ShaderLab/SubProgramData.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderLabTestSupport.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/XXHash.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
// Metal vertex programs without code are the ones the device can make; with code it makes none.
constexpr int32_t kMakeable = 23;

class ShaderLabProgramTest : public ShaderNamesTest
{
protected:
    void SetUp() override
    {
        ShaderNamesTest::SetUp();
        StartEngineParts(); // the sub-program destroyer the device calls
        device.SetRenderer(kGfxRendererMetal);
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
    }
    void TearDown() override
    {
        for (ShaderLabProgram* p : programs)
            p->Release();
        for (Shader* s : shaders)
            DeleteObjectInternal(s);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        ShaderNamesTest::TearDown();
    }

    static SerializedSubProgram Record(const char* keywords, bool withCode = false)
    {
        SerializedSubProgram record;
        record.m_GpuProgramType = kMakeable;
        ShaderKeywordSet::SetFromString(core::string(keywords), record.m_KeywordSet);
        if (withCode)
            record.m_Code.resize_filled(4, uint8_t('x'));
        return record;
    }
    ShaderLabProgram* Program(std::initializer_list<SerializedSubProgram> records, int32_t gpuProgramID = 0)
    {
        SerializedProgram stored;
        for (const SerializedSubProgram& r : records)
            stored.m_SubPrograms.push_back(r);
        ShaderLabProgram* program = ShaderLabProgram::CreateFromSerialized(stored, 1, gpuProgramID, &properties, nullptr);
        programs.push_back(program);
        return program;
    }
    static ShaderKeywordSet Set(const char* names)
    {
        ShaderKeywordSet set;
        ShaderKeywordSet::SetFromString(core::string(names), set);
        return set;
    }
    static std::string Names(const ShaderKeywordSet& set)
    {
        core::string text;
        ShaderKeywordSet::ToString(set, text);
        return text.c_str();
    }
    // A shader named "Test/Blob" holding the entries as its Metal program data.
    Shader* ShaderWith(const std::vector<std::vector<uint8_t>>& entries)
    {
        const std::vector<uint8_t> blob = BlobOf(entries), segment = LiteralLz4Block(blob);
        HandLaidBytes b;
        b.Text("Test/Blob").U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U8(0).Align();
        b.U32(1).U32(14).U32(1).U32(0).U32(1).U32(uint32_t(segment.size())).U32(1).U32(uint32_t(blob.size()));
        b.U32(uint32_t(segment.size()));
        b.data.insert(b.data.end(), segment.begin(), segment.end());
        b.Align().U32(0).U32(0).U8(0).Align();
        Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetTypeStatic(), Shader::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
        shaders.push_back(shader);
        ReadDirectBytes(*shader, b.data.data(), b.data.size());
        return shader;
    }
    static std::vector<uint8_t> EntryBytes(uint32_t version, int32_t type, const char* keyword, const char* code)
    {
        HandLaidBytes b;
        b.U32(version).U32(uint32_t(type)).U32(0).U32(0).U32(0).U32(0).U32(1).Text(keyword).Text(code);
        b.U32(0).U32(0).U32(0).U32(0);
        return b.data;
    }

    // Keeps whether each program was created with a compiler plug-in handling its type.
    struct PluginSeeingDevice : RecordingGfxDevice
    {
        std::vector<int32_t> pluginFlags;
        GpuProgram* CreateGpuProgram(int32_t programType, const char* source, void* extraData) override
        {
            pluginFlags.push_back(static_cast<GpuProgramCreateInfo*>(extraData)->hasCompilerPlugin);
            return RecordingGfxDevice::CreateGpuProgram(programType, source, extraData);
        }
    };
    PluginSeeingDevice device;
    SortedIntVector properties;
    std::vector<ShaderLabProgram*> programs;
    std::vector<Shader*> shaders;
};

TEST_F(ShaderLabProgramTest, TheBestVariantHasTheRequestedKeywordsAndFewExtraOnes)
{
    ShaderLabProgram* program = Program({Record(""), Record("A"), Record("A B"), Record("A B C")});
    ASSERT_EQ(program->GetVariants().size(), 4u);
    const struct
    {
        const char* request;
        const char* chosen;
    } cases[] = {{"A B", "A B"}, {"A", "A"}, {"A B D", "A B"}, {"C", ""}, {"", ""}, {"A B C", "A B C"}};
    for (const auto& c : cases)
    {
        ShaderLabSubProgram* best = program->FindBestVariant(Set(c.request));
        ASSERT_NE(best, nullptr) << c.request;
        EXPECT_EQ(Names(best->GetKeywordSet()), c.chosen) << c.request;
    }
    // One missing keyword (1 point) beats one extra (1 - 16), whatever the order.
    ShaderLabProgram* other = Program({Record("A B C"), Record("A")});
    EXPECT_EQ(Names(other->FindBestVariant(Set("A B"))->GetKeywordSet()), "A");
    // Of equal scores the first.
    ShaderLabProgram* ties = Program({Record("A"), Record("B")});
    EXPECT_EQ(Names(ties->FindBestVariant(Set("A B"))->GetKeywordSet()), "A");
}

TEST_F(ShaderLabProgramTest, AChosenVariantIsCachedAndItsProgramMadeOnce)
{
    ShaderLabProgram* program = Program({Record("A"), Record("B")});
    EXPECT_EQ(device.Count("CreateGpuProgram"), 0); // lazily
    int32_t status = -1;
    ShaderLabSubProgram* first = program->FindVariant(Set("B"), nullptr, status);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(status, kShaderVariantFound);
    EXPECT_EQ(Names(first->GetKeywordSet()), "B");
    EXPECT_TRUE(first->HasValidGpuProgram());
    EXPECT_EQ(device.Count("CreateGpuProgram"), 1);
    EXPECT_EQ(device.Count("SetGpuProgramName"), 1);
    EXPECT_EQ(program->GetCache().size(), 1u);
    EXPECT_EQ(program->FindVariant(Set("B"), nullptr, status), first);
    EXPECT_EQ(device.Count("CreateGpuProgram"), 1);
    // Another request that picks the same variant is a second cache entry.
    EXPECT_EQ(program->FindVariant(Set("B C"), nullptr, status), first);
    EXPECT_EQ(program->GetCache().size(), 2u);
    EXPECT_TRUE(first->GetCode().empty());

    ShaderLabProgram* empty = Program({}, -1);
    EXPECT_EQ(empty->FindVariant(Set("B"), nullptr, status), nullptr);
    EXPECT_EQ(status, kShaderVariantFound);
    EXPECT_FALSE(empty->IsUsable());
}

TEST_F(ShaderLabProgramTest, AFailedProgramsKeywordSetsAreNeverChosenAgain)
{
    ShaderLabProgram* program = Program({Record("A", true), Record("")});
    int32_t status = -1;
    ShaderKeywordSet resolved;
    ShaderLabSubProgram* failed = program->FindVariant(Set("A"), &resolved, status);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(status, kShaderVariantFailed);
    EXPECT_EQ(Names(resolved), "A");
    EXPECT_EQ(program->GetCache().size(), 0u);
    EXPECT_TRUE(program->IsFailedKeywordSet(Set("A")));
    // Next time the other variant answers.
    ShaderLabSubProgram* next = program->FindVariant(Set("A"), nullptr, status);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(status, kShaderVariantFound);
    EXPECT_EQ(Names(next->GetKeywordSet()), "");

    dynamic_array<ShaderKeywordSet> sets(kMemTempAlloc);
    sets.push_back(Set("A"));
    EXPECT_TRUE(program->HasVariantWithFailedKeywords(sets));
    program->RemoveVariantsWithKeywords(sets);
    EXPECT_FALSE(program->HasVariantWithFailedKeywords(sets));
    EXPECT_EQ(program->GetVariants().size(), 1u);
    EXPECT_EQ(program->GetCache().size(), 0u);

    ShaderLabProgram* only = Program({Record("A", true)});
    only->FindVariant(Set("A"), nullptr, status);
    EXPECT_EQ(only->FindVariant(Set("A"), nullptr, status), nullptr);
    EXPECT_EQ(status, kShaderVariantFailed);
}

TEST_F(ShaderLabProgramTest, RequestsWithPluginKeywordsTakeOnlyCachedVariantsThatHaveThem)
{
    GetShaderCompilerExtPluginConfigure().ReserveKeyword("PLUGIN_KW");
    ShaderLabProgram* program = Program({Record("")});
    int32_t status;
    const ShaderKeywordSet request = Set("PLUGIN_KW");
    ShaderLabSubProgram* plain = program->FindVariant(request, nullptr, status);
    ASSERT_NE(plain, nullptr);
    SerializedSubProgram withKeyword = Record("PLUGIN_KW");
    program->AddVariant(ShaderLabSubProgram::CreateFromSerialized(withKeyword, &properties, nullptr));
    // No plug-in covers the stage: the cached answer stands.
    EXPECT_EQ(program->FindVariant(request, nullptr, status), plain);
    ShaderCompilerExtEntry entry = {};
    entry.firstMask = 1u << program->GetStage();
    GetShaderCompilerExtEntries().push_back(entry);
    EXPECT_EQ(program->FindVariant(request, nullptr, status), plain) << "the first mask names program types, not stages";
    GetShaderCompilerExtEntries().back() = ShaderCompilerExtEntry{};
    GetShaderCompilerExtEntries().back().secondMask = 1u << program->GetStage();
    ShaderLabSubProgram* chosen = program->FindVariant(request, nullptr, status);
    GetShaderCompilerExtEntries().pop_back();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(Names(chosen->GetKeywordSet()), "PLUGIN_KW");
}

TEST_F(ShaderLabProgramTest, AProgramIsCreatedKnowingWhetherAPluginHandlesItsType)
{
    ShaderCompilerExtEntry entry = {};
    entry.secondMask = 1u << kMakeable;
    GetShaderCompilerExtEntries().push_back(entry);
    int32_t status;
    ASSERT_NE(Program({Record("A")})->FindVariant(Set("A"), nullptr, status), nullptr);
    GetShaderCompilerExtEntries().back() = ShaderCompilerExtEntry{};
    GetShaderCompilerExtEntries().back().firstMask = 1u << kMakeable;
    ASSERT_NE(Program({Record("A")})->FindVariant(Set("A"), nullptr, status), nullptr);
    GetShaderCompilerExtEntries().pop_back();
    EXPECT_EQ(device.pluginFlags, (std::vector<int32_t>{0, 1}));
}

TEST_F(ShaderLabProgramTest, VariantsForOtherTiersOrFeaturesAreSkipped)
{
    GetGraphicsCaps().activeTier = 1;
    GetGraphicsCaps().shaderCaps = 0x3;
    SerializedSubProgram tier1 = Record("A"), tier2 = Record("B"), needs = Record("C"), fine = Record("D");
    tier1.m_ShaderHardwareTier = 1;
    tier2.m_ShaderHardwareTier = 2;
    needs.m_ShaderRequirements = 0x4;
    fine.m_ShaderRequirements = 0x2;
    ShaderLabProgram* program = Program({tier1, tier2, needs, fine});
    std::vector<std::string> kept;
    for (ShaderLabSubProgram* v : program->GetVariants())
        kept.push_back(Names(v->GetKeywordSet()));
    EXPECT_EQ(kept, (std::vector<std::string>{"A", "D"}));
    // A type the device cannot run.
    SerializedSubProgram gl = Record("E");
    gl.m_GpuProgramType = 4;
    EXPECT_EQ(ShaderLabSubProgram::CreateFromSerialized(gl, &properties, nullptr), nullptr);
}

TEST_F(ShaderLabProgramTest, BlobEntriesFillTheVariant)
{
    std::vector<uint8_t> cut = EntryBytes(kSubProgramDataCurrentVersion, kMakeable, "CUT", "code");
    cut.resize(30);
    Shader* shader = ShaderWith({EntryBytes(kSubProgramDataCurrentVersion, kMakeable, "FROM_BLOB", "code"),
                                 {1, 2, 3, 4, 5, 6, 7},
                                 EntryBytes(kSubProgramDataFirstVersion - 1, kMakeable, "OLD", ""),
                                 cut});
    ASSERT_FALSE(shader->GetDecompressedBlob().empty());
    SerializedSubProgram record = Record("RECORD");
    record.m_BlobIndex = 0;
    ShaderLabSubProgram* variant = ShaderLabSubProgram::CreateFromSerialized(record, &properties, shader);
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(Names(variant->GetKeywordSet()), "FROM_BLOB");
    EXPECT_EQ(std::string(variant->GetCode().begin(), variant->GetCode().end()), "code");
    VX_DELETE(variant, kMemShader);

    // Seven bytes, or a version before the first, name no type: skipped.
    for (uint32_t index : {1u, 2u})
    {
        record.m_BlobIndex = index;
        EXPECT_EQ(ShaderLabSubProgram::CreateFromSerialized(record, &properties, shader), nullptr) << index;
    }
    // A damaged entry: the warning, then the record itself.
    writes.clear();
    record.m_BlobIndex = 3;
    variant = ShaderLabSubProgram::CreateFromSerialized(record, &properties, shader);
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(Names(variant->GetKeywordSet()), "RECORD");
    EXPECT_EQ(CountLogged("Failed to load GpuProgram from binary shader data in 'Test/Blob'."), 1);
    VX_DELETE(variant, kMemShader);
    // An entry the blob lacks.
    record.m_BlobIndex = 9;
    variant = ShaderLabSubProgram::CreateFromSerialized(record, &properties, shader);
    EXPECT_EQ(CountLogged("Failed to find expected binary shader data in 'Test/Blob'."), 1);
    VX_DELETE(variant, kMemShader);
    // ... which the null device does not report.
    writes.clear();
    device.SetRenderer(kGfxRendererNull);
    variant = ShaderLabSubProgram::CreateFromSerialized(record, &properties, nullptr);
    EXPECT_EQ(writes.size(), 0u);
    VX_DELETE(variant, kMemShader);
}

TEST_F(ShaderLabProgramTest, VertexInputsStartAt13AndOldDataIsRenumbered)
{
    SerializedSubProgram current = Record("");
    current.m_Channels.m_Channels = {{0, 13}, {1, 14}, {3, 15}};
    ShaderLabSubProgram* a = ShaderLabSubProgram::CreateFromSerialized(current, &properties, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetVertexInputMap()[0], 0);
    EXPECT_EQ(a->GetVertexInputMap()[1], 1);
    EXPECT_EQ(a->GetVertexInputMap()[2], -1);
    EXPECT_EQ(a->GetVertexInputMap()[3], 2);
    EXPECT_EQ(writes.size(), 0u);
    VX_DELETE(a, kMemShader);

    SerializedSubProgram old = Record("");
    old.m_Channels.m_Channels = {{0, 0}, {1, 1}, {3, 2}};
    ShaderLabSubProgram* b = ShaderLabSubProgram::CreateFromSerialized(old, &properties, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(CountLogged("Encountered vertex attr 0 (expecting minimum to be 13). Assuming old AssetBundle and renumbering shader input bindings."), 1);
    EXPECT_EQ(writes.size(), 1u);
    EXPECT_EQ(b->GetVertexInputMap()[0], 0);
    EXPECT_EQ(b->GetVertexInputMap()[1], 1);
    EXPECT_EQ(b->GetVertexInputMap()[3], 2);
    VX_DELETE(b, kMemShader);
}

TEST_F(ShaderLabProgramTest, StereoAndInstancingBuffersGetTheirKinds)
{
    const struct
    {
        const char* name;
        int32_t size;
        int32_t kind;
        const char* warning;
    } cases[] = {
        {"VexalStereoEyeIndex", 32, kConstantBufferOrdinary, "Expected size of VexalStereoEyeIndex constant buffer is 16, but found 32 in shader '<unknown shader>'. Stereo rendering may not work."},
        {"VexalStereoEyeIndex", 16, kConstantBufferStereo, nullptr},
        {"VexalStereoGlobals", 1088, kConstantBufferStereo, nullptr},
        {"VexalDrawCallInfo", 20, kConstantBufferOrdinary, "Expected size of VexalDrawCallInfo constant buffer is 16, but found 20"},
        {"VexalInstancingProps", 64, kConstantBufferInstancing, nullptr},
        {"Mine", 64, kConstantBufferOrdinary, nullptr},
    };
    for (const auto& c : cases)
    {
        writes.clear();
        device.ClearLog();
        SerializedSubProgram record = Record("");
        ShaderLab::ConstantBuffer& cb = record.m_ConstantBuffers.emplace_back();
        cb.m_Name = c.name;
        cb.m_Size = c.size;
        ShaderLab::BufferBinding& binding = record.m_ConstantBufferBindings.emplace_back();
        binding.m_Name = c.name;
        binding.m_Index = 3;
        ShaderLabSubProgram* sub = ShaderLabSubProgram::CreateFromSerialized(record, &properties, nullptr);
        ASSERT_NE(sub, nullptr);
        ASSERT_EQ(sub->GetParameters().constantBuffers.size(), 1u);
        const ::ConstantBuffer& made = sub->GetParameters().constantBuffers[0];
        EXPECT_EQ(made.kind, c.kind) << c.name << " " << c.size;
        EXPECT_EQ(made.size, (c.size + 15) & ~15);
        EXPECT_EQ(made.binding, 3);
        EXPECT_EQ(device.Count("UpdateConstantBuffer"), 1);
        if (c.warning)
            EXPECT_EQ(CountLogged(c.warning), 1) << c.name;
        else
            EXPECT_EQ(writes.size(), 0u) << c.name;
        VX_DELETE(sub, kMemShader);
    }
    // Elsewhere only the instancing prefix counts.
    device.SetRenderer(kGfxRendererOpenGLES3x);
    device.Caps().gles.gpuProgramTypes[0] = 4;
    device.Caps().gles.gpuProgramTypeCount = 1;
    SerializedSubProgram record = Record("");
    record.m_GpuProgramType = 4;
    record.m_ConstantBuffers.emplace_back().m_Name = "VexalStereoEyeIndex";
    ShaderLabSubProgram* sub = ShaderLabSubProgram::CreateFromSerialized(record, &properties, nullptr);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetParameters().constantBuffers[0].kind, kConstantBufferOrdinary);
    VX_DELETE(sub, kMemShader);
}

TEST_F(ShaderLabProgramTest, DeviceWorkGoesThroughTheMainThreadsDeviceNotTheRealOne)
{
    // The device in front stands for a threaded client; the real one is the render thread's.
    RecordingGfxDevice front;
    front.SetRenderer(kGfxRendererMetal);
    SetGfxDevice(&front);
    device.ClearLog();
    SerializedSubProgram record = Record("");
    record.m_ConstantBuffers.emplace_back().m_Name = "Mine";
    ShaderLabProgram* program = Program({record});
    EXPECT_EQ(front.Count("UpdateConstantBuffer"), 1);
    program->Release();
    programs.clear();
    EXPECT_EQ(front.Count("DestroySubProgram"), 1);
    EXPECT_EQ(device.Table({"UpdateConstantBuffer", "DestroySubProgram"}), std::vector<std::string>{}) << "nothing reached the real device directly";
    SetGfxDevice(&device);
}

TEST_F(ShaderLabProgramTest, TooManyTexturesDropTheVariantWithOneWarning)
{
    GetGraphicsCaps().maxTexUnits = 1;
    Shader* shader = ShaderWith({});
    SerializedSubProgram record = Record("");
    record.m_TextureParams.resize_initialized(2);
    record.m_TextureParams[0].m_Name = "_A";
    record.m_TextureParams[1].m_Name = "_B";
    ExecuteRuntimeInitializations();
    ClearLogMessagesOnce();
    writes.clear();
    EXPECT_EQ(ShaderLabSubProgram::CreateFromSerialized(record, &properties, shader), nullptr);
    EXPECT_EQ(ShaderLabSubProgram::CreateFromSerialized(record, &properties, shader), nullptr);
    EXPECT_EQ(CountLogged("Shader 'Test/Blob' uses 2 texture parameters, more than the 1 supported by the current graphics device."), 1);
    GetGraphicsCaps().maxTexUnits = 8;
    ShaderLabSubProgram* sub = ShaderLabSubProgram::CreateFromSerialized(record, &properties, shader);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetParameters().textures.size(), 2u);
    EXPECT_TRUE(properties.Contains(ResolveFastPropertyName("_A").index));
    VX_DELETE(sub, kMemShader);

    // The same for random-write textures past the device's count.
    const int32_t randomWrites = GetGraphicsCaps().maxRandomWriteTargetCount;
    GetGraphicsCaps().maxRandomWriteTargetCount = 1;
    record.m_TextureParams.clear();
    record.m_UAVParams.resize_initialized(2);
    record.m_UAVParams[0].m_Name = "_Out";
    record.m_UAVParams[1].m_Name = "_Counts";
    EXPECT_EQ(ShaderLabSubProgram::CreateFromSerialized(record, &properties, shader), nullptr);
    EXPECT_EQ(ShaderLabSubProgram::CreateFromSerialized(record, &properties, shader), nullptr);
    EXPECT_EQ(CountLogged("Shader 'Test/Blob' uses 2 random write textures, more than the 1 supported by the current graphics device."), 1);
    GetGraphicsCaps().maxRandomWriteTargetCount = 2;
    sub = ShaderLabSubProgram::CreateFromSerialized(record, &properties, shader);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetParameters().uavs.size(), 2u);
    VX_DELETE(sub, kMemShader);
    GetGraphicsCaps().maxRandomWriteTargetCount = randomWrites;
    ClearLogMessagesOnce();
}

TEST_F(ShaderLabProgramTest, ShadowKeywordsMarkTheProgram)
{
    EXPECT_FALSE(Program({Record("A"), Record("SHADOWS_SOFT")})->HasShadowVariant());
    EXPECT_TRUE(Program({Record("A"), Record("SHADOWS_CUBE")})->HasShadowVariant());
}

TEST_F(ShaderLabProgramTest, TheCacheGrowsAndShrinksButKeepsItsFloor)
{
    ShaderVariantCache cache;
    EXPECT_EQ(cache.bucket_count(), 32u);
    std::vector<ShaderLabSubProgram*> fakes(100);
    std::vector<ShaderKeywordSet> sets(100);
    for (int i = 0; i < 100; ++i)
    {
        fakes[i] = reinterpret_cast<ShaderLabSubProgram*>(uintptr_t(0x1000 + 16 * i));
        sets[i].Enable(i);
        sets[i].Enable(200);
        cache.Insert(sets[i], fakes[i]);
    }
    EXPECT_EQ(cache.size(), 100u);
    EXPECT_GE(cache.bucket_count(), 200u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(cache.Find(sets[i]), fakes[i]) << i;
    EXPECT_EQ(cache.Find(ShaderKeywordSet()), nullptr);
    for (int i = 0; i < 95; ++i)
        cache.Erase(sets[i]);
    EXPECT_EQ(cache.size(), 5u);
    EXPECT_LT(cache.bucket_count(), 200u);
    for (int i = 95; i < 100; ++i)
        EXPECT_EQ(cache.Find(sets[i]), fakes[i]) << i;
    EXPECT_EQ(cache.Find(sets[0]), nullptr);
    cache.Clear();
    EXPECT_EQ(cache.bucket_count(), 32u);
    EXPECT_EQ(cache.Find(sets[99]), nullptr);
    // The hash is xxHash32 of the 32 bytes with the cache's seed.
    EXPECT_EQ(ShaderVariantCache::Hash(sets[3]), ComputeXXHash32(sets[3].words, 32, 0x8f37154bu));
}
} // namespace
