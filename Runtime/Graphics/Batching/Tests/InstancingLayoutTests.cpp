#include <optional>
#include "Runtime/Graphics/Batching/Tests/BatchingTestSupport.h"
#include "Runtime/Graphics/Texture/GfxDeviceQueries.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"

namespace
{
using Layout = BatchingTest;

TEST_F(Layout, SupportFlagsFollowTheRendererAndTheCapabilities)
{
    GraphicsCaps saved = GetGraphicsCaps();
    struct Case
    {
        int32_t renderer;
        bool capsBit;
        int32_t constantBufferSize;
        uint32_t flags;
    };
    const Case cases[] = {
        {16, true, 65536, 0b1011}, // Metal: exact ranges
        {11, true, 65536, 0b0111}, // OpenGL ES 3: programs per array size
        {8, true, 65536, 0b0001},  // OpenGL ES 2: no constant buffers per instance
        {11, true, 0, 0b0001},     // no constant buffers at all
        {11, false, 65536, 0},
        {17, true, 65536, 0b0111},
        {22, true, 65536, 0b1011},
        {13, true, 65536, 0b0011}, // run-time sizing with neither rounding nor exact ranges
        {9, true, 65536, 0b0001},
    };
    for (const Case& c : cases)
    {
        static int32_t renderer;
        renderer = c.renderer;
        ScopedTableEdit<GfxDeviceQueries> install(gGfxDeviceQueries, [](GfxDeviceQueries& q) { q.renderer = [] { return renderer; }; });
        GetGraphicsCaps().shaderCaps = c.capsBit ? GraphicsCaps::kShaderCapsInstancing : 0;
        GetGraphicsCaps().maxConstantBufferSize = c.constantBufferSize;
        GetGraphicsCaps().gles.instancingArraySizeLimit = -1;
        UpdateInstancingSupportFlags();
        EXPECT_EQ(InstancingSupportFlags, c.flags) << c.renderer;
    }
    EXPECT_EQ(RuntimeInstancingArraySize, 0xFFFFFFFFu);
    EXPECT_FALSE(IsRuntimeInstancingArraySizeSupported());

    // An Adreno limit is taken over on OpenGL ES 3; the buffer size is capped at 64 KiB.
    ScopedTableEdit<GfxDeviceQueries> gles3(gGfxDeviceQueries, [](GfxDeviceQueries& q) { q.renderer = [] { return 11; }; });
    GetGraphicsCaps().shaderCaps = GraphicsCaps::kShaderCapsInstancing;
    GetGraphicsCaps().maxConstantBufferSize = 0x20000;
    GetGraphicsCaps().gles.instancingArraySizeLimit = 128;
    UpdateInstancingSupportFlags();
    EXPECT_EQ(RuntimeInstancingArraySize, 128u);
    EXPECT_EQ(MaxInstancingBufferSize, 0x10000u);
    EXPECT_TRUE(IsRuntimeInstancingArraySizeSupported());
    RuntimeInstancingArraySize = 0xFFFFFFFFu;
    GetGraphicsCaps() = saved;
}

TEST_F(Layout, TheKeywordModesSetOneOfTheTwoInstancingKeywords)
{
    ShaderKeywordSet set;
    SetInstancingKeyword(set, kInstancingKeywordsOn);
    EXPECT_EQ(set.words[0], uint64_t(1) << 25);
    SetInstancingKeyword(set, kInstancingKeywordsProcedural);
    EXPECT_EQ(set.words[0], uint64_t(1) << 26);
    SetInstancingKeyword(set, 7);
    EXPECT_TRUE(set.IsEmpty());
}

TEST_F(Layout, ADynamicBufferIsLimitedByTheBufferSizeAndAFixedOneByItsArray)
{
    SetRuntimeSizing(16384, 0xFFFFFFFFu);
    GpuProgramParamTable table;
    table.constantBuffers.push_back(InstancingBuffer("VexalInstancing_PerDraw0", 128, 2, 64, {{"vexal_ObjectToWorldArray", 0, kGpuValueFloat, 4, 4}}));
    InstancingLayoutState layout = Build({&table});
    EXPECT_TRUE(layout.dynamicArraySize);
    EXPECT_EQ(layout.maxInstanceCount, 256u);
    ASSERT_EQ(layout.entries.size(), 1u);
    EXPECT_EQ(layout.entries[0].builtinIndex, kInstancedObjectToWorld);
    EXPECT_EQ(layout.entries[0].type, kInstancedFloat | kInstancedMatrix << 4);
    EXPECT_EQ(layout.buffers[0], uint64_t(128) << 32 | uint32_t(Id("VexalInstancing_PerDraw0")));

    RuntimeInstancingArraySize = 128; // Adreno
    EXPECT_EQ(Build({&table}).maxInstanceCount, 128u);

    table.constantBuffers[0].structs[0].arraySize = 500;
    layout = Build({&table});
    EXPECT_FALSE(layout.dynamicArraySize);
    EXPECT_EQ(layout.maxInstanceCount, 500u);
}

TEST_F(Layout, ABufferWhoseMembersGiveNoEntriesHasNoLastEntryAndLimitsNothing)
{
    SetRuntimeSizing(16384, 128);
    GpuProgramParamTable flagsOnly;
    flagsOnly.constantBuffers.push_back(InstancingBuffer("VexalInstancing_Flags", 32, 2, 16, {{"_Flag", 0, kGpuValueBool, 1, 1}}));
    InstancingLayoutState layout = Build({&flagsOnly});
    EXPECT_TRUE(layout.entries.empty());
    ASSERT_EQ(layout.lastEntryOfBuffer.size(), 1u);
    EXPECT_EQ(layout.lastEntryOfBuffer[0], kNoInstancedEntry);
    EXPECT_EQ(layout.maxInstanceCount, 128u) << "only the run-time array size limits it";

    GpuProgramParamTable both = flagsOnly;
    both.constantBuffers.push_back(InstancingBuffer("VexalInstancing_PerDraw0", 128, 2, 64, {{"vexal_ObjectToWorldArray", 0, kGpuValueFloat, 4, 4}}));
    SetRuntimeSizing(16384, 0xFFFFFFFFu);
    layout = Build({&both});
    EXPECT_EQ(layout.lastEntryOfBuffer[0], kNoInstancedEntry) << "not the other buffer's entry";
    EXPECT_EQ(layout.lastEntryOfBuffer[1], 0u);
    EXPECT_EQ(layout.maxInstanceCount, 256u);
}

TEST_F(Layout, EntriesAreNamedSortedAndTypedFromTheStructMembers)
{
    SetRuntimeSizing(65536, 0xFFFFFFFFu);
    GpuProgramParamTable table;
    table.constantBuffers.push_back(InstancingBuffer("VexalInstancing_PerDraw0", 352, 2, 176,
                                                     {{"_Flag", 168, kGpuValueBool, 1, 1},
                                                      {"vexal_LODFade", 160, kGpuValueFloat, 1, 2},
                                                      {"vexal_WorldToObjectArray", 64, kGpuValueFloat, 4, 4},
                                                      {"vexal_LODFadeArray", 128, kGpuValueHalf, 1, 2},
                                                      {"_Count", 144, kGpuValueInt, 1, 4},
                                                      {"vexal_ObjectToWorldArray", 0, kGpuValueFloat, 4, 4}}));
    const InstancingLayoutState layout = Build({&table});
    ASSERT_EQ(layout.entries.size(), 5u); // the bool member adds nothing, silently
    EXPECT_EQ(WarningCount(), 0);
    const int32_t expectedNames[] = {Id("vexal_ObjectToWorldArray"), Id("vexal_WorldToObjectArray"), Id("vexal_LODFade"), Id("_Count"),
                                     Id("vexal_LODFade")};
    const uint8_t expectedBuiltins[] = {14, 15, 1, 255, 255};
    const uint16_t expectedOffsets[] = {0, 64, 128, 144, 160};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(layout.entries[i].nameId, expectedNames[i]) << i;
        EXPECT_EQ(layout.entries[i].builtinIndex, expectedBuiltins[i]) << i;
        EXPECT_EQ(layout.entries[i].offset, expectedOffsets[i]) << i;
        EXPECT_EQ(layout.entries[i].stride, 176) << i;
    }
    EXPECT_EQ(layout.entries[2].type, kInstancedHalf | kInstancedVector << 4);
    EXPECT_EQ(layout.entries[3].type, kInstancedInt | kInstancedVector << 4);
    EXPECT_EQ(layout.builtinMask, (1u << 14) | (1u << 15) | (1u << 1));
    EXPECT_EQ(layout.builtinGroupMask, 1u << 14); // the two matrices touch
    // The last entry ends at 160 + 8 (the LOD-fade float2 custom member).
    EXPECT_EQ(layout.lastEntryOfBuffer[0], 4u);
    // Custom members are listed by name with their shape.
    const std::vector<std::pair<int32_t, int32_t>> kinds = {{Id("vexal_LODFade"), kInstancedVector}, {Id("_Count"), kInstancedVector}};
    std::vector<std::pair<int32_t, int32_t>> sorted = kinds;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(layout.propertyKinds, sorted);
}

TEST_F(Layout, BuiltinsGroupOnlyWhenTheyTouchWithOneStride)
{
    SetRuntimeSizing(65536, 0xFFFFFFFFu);
    const auto matrices = [](int32_t second) {
        return std::vector<Member>{{"vexal_ObjectToWorldArray", 0, kGpuValueFloat, 4, 4}, {"vexal_WorldToObjectArray", second, kGpuValueFloat, 4, 4}};
    };
    GpuProgramParamTable gap;
    gap.constantBuffers.push_back(InstancingBuffer("VexalInstancing_PerDraw0", 320, 2, 160, matrices(80)));
    InstancingLayoutState layout = Build({&gap});
    ASSERT_EQ(layout.entries.size(), 2u);
    EXPECT_EQ(layout.builtinGroupMask, 0u) << "16 bytes between the two matrices";

    // The second matrix starts where the first ends, but in a struct of another size.
    GpuProgramParamTable strides;
    ConstantBuffer cb = InstancingBuffer("VexalInstancing_PerDraw0", 384, 2, 128, {{"vexal_ObjectToWorldArray", 0, kGpuValueFloat, 4, 4}});
    cb.structs.push_back(InstancingBuffer("", 0, 2, 64, {{"vexal_WorldToObjectArray", 0, kGpuValueFloat, 4, 4}}, 64).structs[0]);
    strides.constantBuffers.push_back(cb);
    layout = Build({&strides});
    ASSERT_EQ(layout.entries.size(), 2u);
    EXPECT_EQ(layout.entries[1].offset, 64);
    EXPECT_EQ(layout.builtinGroupMask, 0u) << "strides 128 and 64";
    EXPECT_FALSE(layout.dynamicArraySize) << "run-time sizing needs a buffer of exactly one struct";
    EXPECT_EQ(layout.maxInstanceCount, 2u);
}

TEST_F(Layout, TheFirstOfTwoEntriesEndingAlikeIsItsBuffersLastAndAZeroStrideIsTheElementSize)
{
    SetRuntimeSizing(65536, 0xFFFFFFFFu);
    GpuProgramParamTable table;
    // _A covers bytes 0-15, _B bytes 8-15: both end at 16. No struct size: the stride is the member's own.
    table.constantBuffers.push_back(InstancingBuffer("VexalInstancing_Ends", 64, 2, 0, {{"_A", 0, kGpuValueFloat, 1, 4}, {"_B", 8, kGpuValueHalf, 1, 4}}));
    const InstancingLayoutState layout = Build({&table});
    ASSERT_EQ(layout.entries.size(), 2u);
    EXPECT_EQ(layout.lastEntryOfBuffer[0], 0u);
    EXPECT_EQ(layout.entries[0].stride, 16);
    EXPECT_EQ(layout.entries[1].stride, 8) << "four halves";
    EXPECT_EQ(layout.maxInstanceCount, (65536u - 0) / 16);
}

TEST_F(Layout, TwoStagesSharingABufferGiveOneIndexAndNoDuplicates)
{
    SetRuntimeSizing(65536, 0xFFFFFFFFu);
    GpuProgramParamTable vertex, fragment;
    vertex.constantBuffers.push_back(InstancingBuffer("VexalInstancing_PerDraw0", 160, 2, 80,
                                                      {{"vexal_ObjectToWorldArray", 0, kGpuValueFloat, 4, 4}, {"_Color", 64, kGpuValueFloat, 1, 4}}));
    fragment.constantBuffers.push_back(vertex.constantBuffers[0]);
    ValueParameter loose;
    loose.nameId = Id("_Color");
    fragment.values.push_back(loose);
    const InstancingLayoutState layout = Build({&vertex, &fragment});
    EXPECT_EQ(layout.buffers.size(), 1u);
    EXPECT_EQ(layout.entries.size(), 2u);
    // "_Color" is also read outside the buffers: the first pair of the name wins.
    ASSERT_EQ(layout.propertyKinds.size(), 1u);
    EXPECT_EQ(layout.propertyKinds[0], std::make_pair(Id("_Color"), int32_t(kInstancedVector)));
}

TEST_F(Layout, BuffersThatCannotBePackedAreWarnedAboutAndLeftOut)
{
    SetRuntimeSizing(65536, 0xFFFFFFFFu);
    GpuProgramParamTable table;
    ConstantBuffer loose = InstancingBuffer("VexalInstancing_Loose", 64, 2, 32, {{"_A", 0, kGpuValueFloat, 1, 4}});
    ValueParameter v;
    v.nameId = Id("_B");
    loose.values.push_back(v);
    table.constantBuffers.push_back(loose);
    table.constantBuffers.push_back(InstancingBuffer("VexalInstancing_Plain", 64, 0, 32, {{"_C", 0, kGpuValueFloat, 1, 4}}));
    const InstancingLayoutState layout = Build({&table});
    EXPECT_EQ(Warnings("Instancing: CB 'VexalInstancing_Loose' has non-struct arrays. Ignoring."), 1);
    EXPECT_EQ(Warnings("Instancing: Ignore non-array property 'vexal_Instancing_PerDraw0' declared in CB 'VexalInstancing_Plain'."), 1);
    EXPECT_TRUE(layout.entries.empty());
    EXPECT_FALSE(layout.IsUsable());
}

TEST_F(Layout, ASheetIsInstanceableWhenItsPropertiesMatchThePerInstanceMembers)
{
    SetRuntimeSizing(65536, 0xFFFFFFFFu);
    GpuProgramParamTable table;
    table.constantBuffers.push_back(InstancingBuffer("VexalInstancing_PerDraw0", 64, 2, 32, {{"_Color", 0, kGpuValueFloat, 1, 4}, {"_Gloss", 16, kGpuValueFloat, 1, 1}}));
    ValueParameter loose;
    loose.nameId = Id("_Tint");
    table.values.push_back(loose);
    const InstancingLayoutState layout = Build({&table});
    struct Case
    {
        const char* what;
        void (*fill)(ShaderPropertySheet&);
        bool instanceable;
    };
    const Case cases[] = {
        {"empty", [](ShaderPropertySheet&) {}, true},
        {"matching vector", [](ShaderPropertySheet& s) { s.SetVector(ResolveFastPropertyName("_Color"), Vector4f(1, 0, 0, 1), 0); }, true},
        {"unlisted name", [](ShaderPropertySheet& s) { s.SetFloat(ResolveFastPropertyName("_Other"), 0, 1.0f); }, true},
        {"wrong kind", [](ShaderPropertySheet& s) { s.SetFloat(ResolveFastPropertyName("_Color"), 0, 1.0f); }, false},
        {"read outside the buffers", [](ShaderPropertySheet& s) { s.SetVector(ResolveFastPropertyName("_Tint"), Vector4f(), 0); }, false},
        {"array", [](ShaderPropertySheet& s) { const float v[2] = {1, 2}; s.SetArrayProperty(ResolveFastPropertyName("_Gloss"), kShaderPropFloat, v, 2); }, false},
        {"buffer", [](ShaderPropertySheet& s) { s.SetBuffer(ResolveFastPropertyName("_Data"), 7, 0); }, false},
    };
    for (const Case& c : cases)
    {
        ShaderPropertySheet sheet(kMemTempAlloc);
        c.fill(sheet);
        EXPECT_EQ(IsSheetInstanceable(layout, sheet), c.instanceable) << c.what;
    }
}

TEST_F(Layout, APropertyIsFoundInTheRendererSheetThenTheMaterial)
{
    ShaderPropertySheet renderer(kMemTempAlloc), material(kMemTempAlloc);
    material.SetVector(ResolveFastPropertyName("_Color"), Vector4f(1, 2, 3, 4), 0);
    material.SetFloat(ResolveFastPropertyName("_Gloss"), 0, 0.5f);
    renderer.SetFloat(ResolveFastPropertyName("_Gloss"), 0, 0.25f);
    int32_t index = 0, offset = 0;
    EXPECT_EQ(FindInstancedProperty(Id("_Gloss"), kShaderPropFloat, &renderer, material, index, offset), 0);
    EXPECT_EQ(renderer.GetValueAt<float>(offset), 0.25f);
    EXPECT_EQ(FindInstancedProperty(Id("_Color"), kShaderPropVector, &renderer, material, index, offset), 1);
    EXPECT_EQ(material.GetValueAt<Vector4f>(offset).z, 3.0f);
    EXPECT_EQ(FindInstancedProperty(Id("_Color"), kShaderPropFloat, nullptr, material, index, offset), 2);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(offset, 0);
}
} // namespace
