#include "Runtime/Graphics/Batching/InstancedDraw.h"
#include "Runtime/Graphics/Batching/MeshBatch.h"
#include "Runtime/Graphics/Batching/Tests/BatchingTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
class InstancedDraw : public BatchingTest
{
protected:
    RecordingGfxDevice device;
    HandQueue nodes;
    std::vector<InstanceRecord> records;
    std::vector<float> baseInstances;

    void SetUp() override
    {
        BatchingTest::SetUp();
        device.SetCopiedSheetObserver([this](const ShaderPropertySheet& sheet) {
            const int i = sheet.FindPropertyIndex(GetBaseInstanceIDName(), kShaderPropFloat);
            baseInstances.push_back(i >= 0 ? sheet.GetFloat(i) : -1.0f);
        });
    }
    // One matrix per instance, stride 64, array size 2 as reflected.
    InstancingLayoutState MatrixLayout()
    {
        GpuProgramParamTable table;
        table.constantBuffers.push_back(InstancingBuffer("VexalInstancing_PerDraw0", 128, 2, 64, {{"vexal_ObjectToWorldArray", 0, kGpuValueFloat, 4, 4}}));
        const GpuProgramParamTable* tables[6] = {nullptr, &table};
        InstancingLayoutState layout;
        BuildInstancingLayoutForStages(layout, tables, nullptr);
        return layout;
    }
    void AddInstances(uint32_t n, uint32_t subMeshChangeAt = ~0u)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            records.push_back({{uint32_t(nodes.queue.nodes.size()), i >= subMeshChangeAt ? 1u : 0u, 0, 0}});
            RenderNode& node = nodes.Add();
            node.transform.worldMatrix.MakeIdentity();
            node.transform.worldMatrix.m_Data[12] = float(i);
        }
    }
    static bool Setup(const RenderNode&, void*, uint32_t subMesh, MeshDrawBuffers& geometry, GfxDrawArgs& range)
    {
        geometry = MeshDrawBuffers();
        range = GfxDrawArgs();
        range.indexCount = 6 + subMesh;
        return true;
    }
    void Draw(const InstancingLayoutState& layout)
    {
        DrawInstancedNodes(layout, device, nodes.queue, records.data(), uint32_t(records.size()), nullptr, &Setup);
        nodes.queue.WaitForJobs();
    }
    std::vector<std::string> DrawRows() const { return device.Table({"DrawBuffers"}); }
    static std::string DrawRow(uint32_t indexCount, uint32_t instances)
    {
        return "DrawBuffers(null, 2, ptr, ptr, 0, {0,0," + std::to_string(indexCount) + ",0,0,0," + std::to_string(instances) + "}, 1, null)";
    }
};

TEST_F(InstancedDraw, ThreeHundredInstancesAtAHundredAndTwentyEightMakeThreeChunks)
{
    SetRuntimeSizing(65536, 128, kInstancingSupported); // fixed array: maxInstanceCount from the struct
    InstancingLayoutState layout = MatrixLayout();
    layout.maxInstanceCount = 128;
    AddInstances(300);
    dynamic_array<InstancedRun> runs(kMemTempAlloc);
    CutInstancedRuns(layout, nodes.queue, MakeInstancingNodeBatch(layout, nodes.queue, records.data()), 300, runs);
    ASSERT_EQ(runs.size(), 3u);
    const uint32_t expected[3][3] = {{0, 128, 0}, {128, 128, 0}, {256, 44, 0}};
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ((std::vector<uint32_t>{runs[r].first, runs[r].count, runs[r].offset}),
                  (std::vector<uint32_t>{expected[r][0], expected[r][1], expected[r][2]}));
    // A full chunk alone does not mean the renderer data changed: the run set-up is asked once.
    EXPECT_EQ((std::vector<bool>{runs[0].propertiesChanged, runs[1].propertiesChanged, runs[2].propertiesChanged}), (std::vector<bool>{true, false, false}));

    Draw(layout);
    EXPECT_EQ(device.Count("UpdateConstantBuffers"), 3);
    EXPECT_EQ(DrawRows(), (std::vector<std::string>{DrawRow(6, 128), DrawRow(6, 128), DrawRow(6, 44)}));
    EXPECT_EQ(baseInstances, (std::vector<float>{0.5f, 0.5f, 0.5f}));
    // The last chunk: instance 256's matrix at slot 0, 44 matrices written.
    const std::vector<uint8_t>& last = device.ConstantBufferBytes(layout.buffers[0]);
    ASSERT_EQ(last.size(), 44u * 64);
    float x;
    std::memcpy(&x, &last[12 * 4], 4);
    EXPECT_EQ(x, 256.0f);
    std::memcpy(&x, &last[43 * 64 + 12 * 4], 4);
    EXPECT_EQ(x, 299.0f);
}

// Per-instance matrices leave the device's object matrix alone and only take the first instance's
// mirroring; without them the first instance's matrix is the batch's.
TEST_F(InstancedDraw, TheFirstInstanceGivesTheMirroringOrTheWholeObjectMatrix)
{
    SetRuntimeSizing(65536, 128, kInstancingSupported);
    AddInstances(2);
    nodes.queue.nodes[0].transform.transformType = kOddNegativeScaleTransform;
    nodes.queue.nodes[0].transform.worldMatrix.m_Data[13] = 7.0f;
    Draw(MatrixLayout());
    EXPECT_EQ(device.Table({"SetOddNegativeScale", "SetWorldMatrixAndType"}), (std::vector<std::string>{"SetOddNegativeScale(true)"}));

    GpuProgramParamTable colours;
    colours.constantBuffers.push_back(InstancingBuffer("VexalInstancing_PerDraw0", 32, 2, 16, {{"_Color", 0, kGpuValueFloat, 1, 4}}));
    const GpuProgramParamTable* tables[6] = {nullptr, &colours};
    InstancingLayoutState layout;
    BuildInstancingLayoutForStages(layout, tables, nullptr);
    device.ClearLog();
    Draw(layout);
    ASSERT_EQ(device.Count("SetWorldMatrixAndType"), 1);
    EXPECT_EQ(device.GetWorldMatrix().m_Data[13], 7.0f);
}

TEST_F(InstancedDraw, AChangedPropertyBlockSplitsTheChunkIntoTwoDraws)
{
    SetRuntimeSizing(65536, 128, kInstancingSupported);
    InstancingLayoutState layout = MatrixLayout();
    layout.maxInstanceCount = 128;
    AddInstances(10, 4);
    dynamic_array<InstancedRun> runs(kMemTempAlloc);
    CutInstancedRuns(layout, nodes.queue, MakeInstancingNodeBatch(layout, nodes.queue, records.data()), 10, runs);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ((std::vector<uint32_t>{runs[1].first, runs[1].count, runs[1].offset}), (std::vector<uint32_t>{4, 6, 4}));
    EXPECT_TRUE(runs[1].propertiesChanged);
    Draw(layout);
    EXPECT_EQ(device.Count("UpdateConstantBuffers"), 1);
    EXPECT_EQ(device.ConstantBufferBytes(layout.buffers[0]).size(), 10u * 64); // one job for all ten
    EXPECT_EQ(DrawRows(), (std::vector<std::string>{DrawRow(6, 4), DrawRow(7, 6)}));
    EXPECT_EQ(baseInstances, (std::vector<float>{0.5f, 4.5f}));
}

TEST_F(InstancedDraw, RuntimeArraySizesDeclareWholeBlocksExceptWithExactRanges)
{
    SetRuntimeSizing(65536, 0xFFFFFFFFu); // bit 2, no bit 3
    InstancingLayoutState layout = MatrixLayout();
    ASSERT_TRUE(layout.dynamicArraySize);
    const uint32_t name = uint32_t(layout.buffers[0]);
    AddInstances(33);
    Draw(layout);
    ASSERT_EQ(device.ConstantBufferSwitches().size(), 2u);
    const uint64_t declared = uint64_t(4096) << 32 | name; // 64 instances of 64 bytes
    EXPECT_EQ(device.ConstantBufferSwitches()[0].newKeys, std::vector<uint64_t>{declared});
    EXPECT_EQ(device.ConstantBufferSwitches()[0].arraySize, 64u);
    EXPECT_EQ(device.ConstantBufferBytes(declared).size(), 2112u);
    // Afterwards the declared size is the program's again.
    EXPECT_EQ(device.ConstantBufferSwitches()[1].oldKeys, std::vector<uint64_t>{declared});
    EXPECT_EQ(device.ConstantBufferSwitches()[1].newKeys, std::vector<uint64_t>{layout.buffers[0]});
    EXPECT_EQ(device.ConstantBufferSwitches()[1].arraySize, 0u);

    SetRuntimeSizing(65536, 0xFFFFFFFFu, kInstancingSupported | kInstancingDynamicArraySize | kInstancingExactBufferRange); // Metal
    device.ClearLog();
    Draw(layout);
    const uint64_t exact = uint64_t(2112) << 32 | name;
    EXPECT_EQ(device.ConstantBufferSwitches()[2].newKeys, std::vector<uint64_t>{exact});
    EXPECT_EQ(device.ConstantBufferSwitches()[2].arraySize, 33u);
    EXPECT_EQ(device.ConstantBufferBytes(exact).size(), 2112u);
}

TEST_F(InstancedDraw, ABufferWithoutEntriesGetsAnEmptyBlockAndKeepsItsDeclaredSize)
{
    SetRuntimeSizing(65536, 0xFFFFFFFFu);
    GpuProgramParamTable table;
    table.constantBuffers.push_back(InstancingBuffer("VexalInstancing_Flags", 32, 2, 16, {{"_Flag", 0, kGpuValueBool, 1, 1}}));
    table.constantBuffers.push_back(InstancingBuffer("VexalInstancing_PerDraw0", 128, 2, 64, {{"vexal_ObjectToWorldArray", 0, kGpuValueFloat, 4, 4}}));
    const GpuProgramParamTable* tables[6] = {nullptr, &table};
    InstancingLayoutState layout;
    BuildInstancingLayoutForStages(layout, tables, nullptr);
    void* blocks[2];
    uint64_t keys[2] = {layout.buffers[0], layout.buffers[1]};
    uint32_t sizes[2];
    PrepareInstancingBuffers(layout, device, blocks, keys, sizes, 33);
    EXPECT_EQ(sizes[0], 0u);
    EXPECT_EQ(sizes[1], 2112u);
    EXPECT_EQ(keys[0], layout.buffers[0]);
    EXPECT_EQ(keys[1], uint64_t(4096) << 32 | uint32_t(layout.buffers[1]));
    device.UpdateConstantBuffers(nullptr, blocks, keys, sizes, 2);
}

TEST_F(InstancedDraw, InstanceArraysDrawInChunksAndNothingWithoutMatrices)
{
    SetRuntimeSizing(65536, 128, kInstancingSupported);
    InstancingLayoutState layout = MatrixLayout();
    layout.maxInstanceCount = 128;
    auto* sheet = VX_NEW(ShaderPropertySheet, kMemDefault, kMemDefault);
    MeshDrawBuffers geometry;
    GfxDrawArgs range;
    range.indexCount = 6;
    DrawInstancedArrays(layout, device, *sheet, nullptr, nullptr, nullptr, geometry, range);
    EXPECT_EQ(device.Count("DrawBuffers"), 0);

    std::vector<Matrix4x4f> matrices(200, Matrix4x4f::identity);
    sheet->SetArrayProperty(ResolveFastPropertyName("vexal_ObjectToWorldArray"), kShaderPropMatrix, matrices.data(), 200);
    DrawInstancedArrays(layout, device, *sheet, nullptr, nullptr, nullptr, geometry, range);
    EXPECT_EQ(device.Count("UpdateConstantBuffers"), 2);
    const std::vector<std::string> draws = device.Table({"DrawBuffers"});
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NE(draws[0].find(",128}"), std::string::npos);
    EXPECT_NE(draws[1].find(",72}"), std::string::npos);
    sheet->Release();
}

TEST_F(InstancedDraw, DefaultsFillOneInstanceOnlyWithRuntimeSizing)
{
    SetRuntimeSizing(65536, 0xFFFFFFFFu, kInstancingSupported);
    InstancingLayoutState fixed = MatrixLayout();
    EXPECT_FALSE(FillInstancingDefaults(fixed, device));
    EXPECT_EQ(device.Count("UpdateConstantBuffers"), 0);

    SetRuntimeSizing(65536, 4);
    GpuProgramParamTable table;
    table.constantBuffers.push_back(InstancingBuffer("VexalInstancing_PerDraw0", 64, 2, 32,
                                                     {{"vexal_ProbesOcclusionArray", 0, kGpuValueFloat, 1, 4}, {"_Color", 16, kGpuValueFloat, 1, 4}}));
    const GpuProgramParamTable* tables[6] = {nullptr, &table};
    InstancingLayoutState layout;
    BuildInstancingLayoutForStages(layout, tables, nullptr);
    ASSERT_EQ(layout.maxInstanceCount, 4u);
    EXPECT_TRUE(FillInstancingDefaults(layout, device));
    const uint64_t key = uint64_t(2048) << 32 | uint32_t(layout.buffers[0]);
    const std::vector<uint8_t>& bytes = device.ConstantBufferBytes(key);
    ASSERT_EQ(bytes.size(), 4u * 32); // (4 - 1) × 32 + 16 + 16
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), bytes.size());
    std::vector<float> expected(values.size(), 0.0f);
    for (int j = 0; j < 4; ++j)
        expected[j] = 1.0f; // probe occlusion defaults to ones, everything else to zeros
    EXPECT_EQ(values, expected);
}
} // namespace

// The built-ins a batch collected per instance reach each instance's slot in the buffer;
// without them every instance takes the default SH and full probe occlusion.
TEST_F(InstancedDraw, CollectedLightingReachesEachInstancesSlot)
{
    SetRuntimeSizing(65536, 128, kInstancingSupported);
    // The seven SH vectors, then the probe occlusion, one float4 after another.
    std::vector<Member> members;
    for (const char* name : {"vexal_SHArArray", "vexal_SHAgArray", "vexal_SHAbArray", "vexal_SHBrArray", "vexal_SHBgArray", "vexal_SHBbArray", "vexal_SHCArray",
                             "vexal_ProbesOcclusionArray"})
        members.push_back({name, int32_t(16 * members.size()), kGpuValueFloat, 1, 4});
    GpuProgramParamTable table;
    table.constantBuffers.push_back(InstancingBuffer("VexalInstancing_PerDraw0", 256, 2, 128, members));
    const GpuProgramParamTable* tables[6] = {nullptr, &table};
    InstancingLayoutState layout;
    BuildInstancingLayoutForStages(layout, tables, nullptr);
    ASSERT_TRUE(layout.IsUsable());
    AddInstances(2);
    const RenderNodeBatchEntry entries[2] = {{0, 0}, {1, 0}};
    RenderNodeInstanceBuiltins collected[2];
    for (int n = 0; n < 2; ++n)
        for (int k = 0; k < RenderNodeInstanceBuiltins::kCount; ++k)
            for (int c = 0; c < 4; ++c)
                collected[n].vectors[k][c] = float(100 * n + 10 * k + c);
    const auto floatAt = [](const std::vector<uint8_t>& bytes, size_t offset) {
        float f;
        std::memcpy(&f, &bytes[offset], 4);
        return f;
    };
    for (bool withCollected : {true, false})
    {
        SCOPED_TRACE(withCollected);
        device.ClearLog();
        DrawInstancedEntries(layout, device, nodes.queue, entries, 2, withCollected ? collected : nullptr, nullptr, &Setup);
        const std::vector<uint8_t>& bytes = device.ConstantBufferBytes(layout.buffers[0]);
        ASSERT_EQ(bytes.size(), 256u);
        for (size_t n = 0; n < 2; ++n)
            for (size_t k = 0; k < 8; ++k)
                for (size_t c = 0; c < 4; ++c)
                {
                    const float expected = withCollected ? float(100 * n + 10 * k + c) : (k == 7 || (k == 6 && c == 3) ? 1.0f : 0.0f);
                    EXPECT_EQ(floatAt(bytes, n * 128 + k * 16 + c * 4), expected) << "instance " << n << " vector " << k << " component " << c;
                }
    }
}
