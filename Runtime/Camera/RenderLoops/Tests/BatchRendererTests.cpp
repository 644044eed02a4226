// The batcher and the per-object setters on the recording device, over nodes whose draw
// callbacks log what reaches them and a real shader pass applied through a material.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ForwardLights.h"
#include "Runtime/Camera/RenderLoops/PerObjectShadingState.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderSystemTestSupport.h"

namespace
{
std::vector<std::string> s_Draws;

void DrawOne(const RenderNode& node, int32_t subMesh, void*) { s_Draws.push_back("single " + std::to_string(node.layer) + "/" + std::to_string(subMesh)); }
void DrawOther(const RenderNode& node, int32_t, void*) { s_Draws.push_back("other " + std::to_string(node.layer)); }
void DrawRun(GfxDevice&, RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int32_t count, uint32_t, const RenderNodeBatchPass& pass)
{
    std::string text = std::string(pass.allowsBatching ? "batch" : "batch-nodyn");
    for (int32_t i = 0; i < count; ++i)
        text += " " + std::to_string(queue.nodes[entries[i].nodeIndex].layer);
    s_Draws.push_back(text);
}
// What the last batch draw was handed per instance.
std::vector<RenderNodeInstanceBuiltins> s_InstanceBuiltins;
void DrawInstancedRun(GfxDevice& d, RenderNodeQueue& q, const RenderNodeBatchEntry* e, int32_t n, uint32_t m, const RenderNodeBatchPass& p)
{
    s_InstanceBuiltins.assign(p.instanceBuiltins, p.instanceBuiltins != nullptr ? p.instanceBuiltins + n : p.instanceBuiltins);
    DrawRun(d, q, e, n, m, p);
}
void DrawRunB(GfxDevice& d, RenderNodeQueue& q, const RenderNodeBatchEntry* e, int32_t n, uint32_t m, const RenderNodeBatchPass& p)
{
    s_Draws.push_back("B:");
    DrawRun(d, q, e, n, m, p);
}

class BatchRendererTest : public ShaderSystemTest
{
protected:
    RenderNodeQueue queue{kMemTempJobAlloc};
    ShaderPropertySheet sheet{kMemTempJobAlloc};
    ShaderStateContext passContext;
    SharedMaterialData* material = nullptr;
    Shader* shader = nullptr;
    BatchRenderer batch;

    void SetUp() override
    {
        SetUpWithoutStartUpNodes();
        s_Draws.clear();
    }
    void TearDown() override
    {
        if (material != nullptr)
            material->Release();
        queue.nodeCount = 0;
        ShaderSystemTest::TearDown();
    }

    // One sub-shader with one plain pass; `disableBatching` names the tag's value.
    void MakePass(const char* disableBatching = nullptr, bool failing = false)
    {
        shader = NewShader("Test/Batch");
        SerializedPass& pass = AddPass(shader, "P");
        // Reads positions: the channel mask the application returns permits batching.
        pass.m_Programs[1].m_SubPrograms[0].m_Channels.m_SourceMap = 1;
        if (failing)
        {
            pass.m_Programs[1].m_SubPrograms.clear();
            AddVariant(pass, 1, "", true);
        }
        if (disableBatching != nullptr)
            shader->GetParsedForm()->m_SubShaders[0].m_Tags.tags[kShaderTagDisableBatching] = ShaderTagRegistry::Intern(disableBatching);
        Parse(shader);
        Material* m = Material::CreateMaterial(shader, 0);
        made.push_back(m);
        material = m->AcquireSharedMaterialData();
    }
    void MakeNodes(int count, float lodFade = 0.0f)
    {
        queue.nodes.resize_initialized(size_t(count));
        for (int i = 0; i < count; ++i)
        {
            RenderNode& n = queue.nodes[size_t(i)];
            n = RenderNode{};
            n.layer = uint32_t(i);
            n.lodFade = lodFade;
            n.transform.worldMatrix = Matrix4x4f::identity;
            n.drawCallback = &DrawOne;
            n.batchDrawCallback = &DrawRun;
            n.drawKind = kBatchRendererMayBatch;
            n.rendererData.lightmapIndex = n.rendererData.dynamicLightmapIndex = 0xFFFF;
        }
        queue.nodeCount = count;
    }
    // A pass whose instancing variant takes the SH, the probe occlusion and both lightmap
    // scale-offsets per instance, on a material that enables instancing.
    void MakeInstancedPass()
    {
        shader = NewShader("Test/Instanced");
        SerializedPass& pass = AddPass(shader, "P");
        pass.m_HasInstancingVariant = true;
        AddVariant(pass, 1, "INSTANCING_ON");
        ShaderLab::ConstantBuffer& cb = pass.m_Programs[1].m_SubPrograms.back().m_ConstantBuffers.emplace_back();
        cb.m_Name = "VexalInstancing_PerDraw0";
        ShaderLab::StructParameter& perDraw = cb.m_StructParams.emplace_back();
        perDraw.m_Name = "vexal_Instancing_PerDraw0";
        perDraw.m_Index = 0;
        perDraw.m_ArraySize = 2;
        const char* members[] = {"vexal_SHArArray", "vexal_SHAgArray", "vexal_SHAbArray", "vexal_SHBrArray", "vexal_SHBgArray", "vexal_SHBbArray", "vexal_SHCArray",
                                 "vexal_ProbesOcclusionArray", "vexal_LightmapSTArray", "vexal_DynamicLightmapSTArray"};
        for (const char* name : members)
        {
            ShaderLab::VectorParameter& v = perDraw.m_VectorMembers.emplace_back();
            v.m_Name = name;
            v.m_Index = perDraw.m_StructSize;
            v.m_Type = kGpuValueFloat;
            v.m_Dim = 4;
            perDraw.m_StructSize += 16;
        }
        cb.m_Size = perDraw.m_StructSize * perDraw.m_ArraySize;
        for (SerializedSubProgram& program : pass.m_Programs[1].m_SubPrograms)
            program.m_Channels.m_SourceMap = 1;
        Parse(shader);
        Material* m = Material::CreateMaterial(shader, 0);
        made.push_back(m);
        material = m->AcquireSharedMaterialData();
        material->flags |= kMaterialInstancing;
    }
    BatchPassKey Key() const { return BatchPassKey{material, shader, shader->GetShaderLabShader()->GetPass(0, 0), 0}; }
    void Begin(bool dynamicBatching = true)
    {
        batch.Init(sheet, queue, dynamicBatching, false, false);
        batch.ApplyShaderPass(passContext, Key(), 0, false, false);
    }
};

TEST_F(BatchRendererTest, NodesOfOnePassLeaveAsOneBatchAndALoneNodeThroughItsSingleDraw)
{
    MakePass();
    MakeNodes(10);
    Begin();
    ASSERT_NE(batch.GetPassResult(), -1);
    for (int i = 0; i < 10; ++i)
        batch.Add(i, 0);
    EXPECT_TRUE(s_Draws.empty()) << "nothing goes before the flush";
    batch.FlushAll();
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"batch 0 1 2 3 4 5 6 7 8 9"}));

    s_Draws.clear();
    device.ClearLog();
    queue.nodes[3].transform.worldMatrix.Get(0, 3) = 7.0f;
    batch.Add(3, 2);
    batch.FlushAll();
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"single 3/2"}));
    ASSERT_EQ(device.Count("SetWorldMatrixAndType"), 1) << "the lone node's matrix is set before its draw";
    EXPECT_EQ(device.GetWorldMatrix().Get(0, 3), 7.0f);
}

TEST_F(BatchRendererTest, ARunOfAnotherNodeTypeFlushesThePendingOneFirst)
{
    MakePass();
    MakeNodes(4);
    queue.nodes[2].batchDrawCallback = &DrawRunB;
    queue.nodes[3].batchDrawCallback = &DrawRunB;
    Begin(false);
    for (int i = 0; i < 4; ++i)
        batch.Add(i, 0);
    batch.FlushAll();
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"batch-nodyn 0 1", "B:", "batch-nodyn 2 3"}));
}

TEST_F(BatchRendererTest, AFailedPassDropsItsNodesAndItsPendingProperties)
{
    MakePass(nullptr, true);
    MakeNodes(3);
    Begin();
    EXPECT_EQ(batch.GetPassResult(), -1);
    WriteBuiltinVector(batch.GetBuiltins(), &sheet, kBuiltinVecLightmapST, Vector4f(2, 2, 0, 0));
    batch.MarkPropertiesPending();
    device.ClearLog();
    batch.Add(0, 0);
    batch.Add(1, 0);
    batch.FlushAll();
    EXPECT_TRUE(s_Draws.empty());
    EXPECT_EQ(sheet.GetPropertyCount(), 0) << "the writes are forgotten";
    EXPECT_EQ(device.Count("SetShaderPropertiesCopied"), 0);
}

TEST_F(BatchRendererTest, PendingPropertyWritesReachTheDeviceBeforeTheNextNode)
{
    MakePass();
    MakeNodes(2);
    Begin();
    device.ClearLog();
    WriteBuiltinVector(batch.GetBuiltins(), &sheet, kBuiltinVecLightmapST, Vector4f(2, 2, 0, 0));
    batch.Add(0, 0);
    EXPECT_EQ(device.Count("SetShaderPropertiesCopied"), 1);
    EXPECT_EQ(sheet.GetPropertyCount(), 0) << "committed and cleared";
    batch.Add(1, 0);
    EXPECT_EQ(device.Count("SetShaderPropertiesCopied"), 1) << "nothing new to commit";
}

TEST_F(BatchRendererTest, DisableBatchingDecidesWhoDrawsAlone)
{
    struct Case
    {
        const char* tag;
        float lodFade;
        std::vector<std::string> draws;
    } cases[] = {
        {nullptr, 0.5f, {"batch 0 1"}},
        {"True", 0.0f, {"single 0/0", "single 1/0"}},
        {"LodFading", 0.0f, {"batch 0 1"}},
        {"LodFading", 0.5f, {"single 0/0", "single 1/0"}},
    };
    for (const Case& c : cases)
    {
        if (material != nullptr)
            material->Release();
        material = nullptr;
        MakePass(c.tag);
        MakeNodes(2, c.lodFade);
        s_Draws.clear();
        Begin();
        batch.Add(0, 0);
        batch.Add(1, 0);
        batch.FlushAll();
        EXPECT_EQ(s_Draws, c.draws) << (c.tag != nullptr ? c.tag : "none") << " fade " << c.lodFade;
    }
}

// A node without a batch draw, or whose renderer leaves the may-batch bit of its draw kind clear
// (a mesh renderer drawn outside culling, a sprite not prepared), draws alone.
TEST_F(BatchRendererTest, NodesWithoutABatchDrawOrItsBitAlwaysDrawAlone)
{
    MakePass();
    struct Case
    {
        const char* what;
        bool batchDraw;
        uint32_t drawKind;
        std::vector<std::string> draws;
    } cases[] = {
        {"no batch draw", false, kBatchRendererMayBatch, {"single 0/0", "single 1/0"}},
        {"draw kind 0", true, 0, {"single 0/0", "single 1/0"}},
        {"draw kind 2", true, kBatchRendererInstancing, {"single 0/0", "single 1/0"}},
        {"draw kind 3", true, kBatchRendererMayBatch | kBatchRendererInstancing, {"batch 0 1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_Draws.clear();
        MakeNodes(2);
        for (int i : {0, 1})
        {
            queue.nodes[size_t(i)].drawKind = c.drawKind;
            if (!c.batchDraw)
                queue.nodes[size_t(i)].batchDrawCallback = nullptr;
        }
        Begin();
        batch.Add(0, 0);
        batch.Add(1, 0);
        batch.FlushAll();
        EXPECT_EQ(s_Draws, c.draws);
    }
}

TEST_F(BatchRendererTest, SecondDrawOnlyWithoutBatchingForNodesWithLastFramePositions)
{
    MakePass();
    MakeNodes(2);
    for (RenderNode& n : queue.nodes)
    {
        n.secondDrawCallback = &DrawOther;
        n.rendererData.flags |= kRendererUseSecondDrawCallback;
    }
    batch.Init(sheet, queue, true, false, true);
    batch.ApplyShaderPass(passContext, Key(), 0, false, false);
    batch.Add(0, 0);
    batch.Add(1, 0);
    batch.FlushAll();
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"other 0", "other 1"}));
    // With batching allowed a lone node keeps its usual single draw.
    s_Draws.clear();
    batch.Init(sheet, queue, true, false, false);
    batch.ApplyShaderPass(passContext, Key(), 0, false, false);
    batch.Add(0, 0);
    batch.FlushAll();
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"single 0/0"}));
}

// ---- per-object constants ----

TEST_F(BatchRendererTest, EqualSHTwiceIsOneWriteAndAChangeEndsTheBatch)
{
    MakePass();
    MakeNodes(4);
    Begin();
    PerObjectConstants state;
    InitPerObjectConstants(state);
    Vector4f a[7], b[7];
    for (int i = 0; i < 7; ++i)
        a[i] = Vector4f(float(i), 0, 0, 1), b[i] = Vector4f(float(i), 1, 0, 1);
    SetSH(batch, state, passContext, a, true);
    batch.Add(0, 0);
    SetSH(batch, state, passContext, a, true);
    batch.Add(1, 0);
    EXPECT_TRUE(s_Draws.empty()) << "no flush for equal values";
    SetSH(batch, state, passContext, b, true);
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"batch 0 1"}));
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kBuiltinVecSHAr + 3].y, 1.0f);
    EXPECT_TRUE(passContext.keywords.IsEnabled(kKeywordLightProbeSH));
    SetSH(batch, state, passContext, b, false);
    EXPECT_FALSE(passContext.keywords.IsEnabled(kKeywordLightProbeSH));
}

TEST_F(BatchRendererTest, ProbeOcclusionAndLightFadeChangeOnlyPastTheirThresholds)
{
    MakePass();
    MakeNodes(3);
    Begin();
    PerObjectConstants state;
    InitPerObjectConstants(state);
    batch.Add(0, 0);
    SetProbeOcclusion(batch, state, Vector4f(0.000005f, 0, 0, 0)); // squared distance 2.5e-11
    EXPECT_TRUE(s_Draws.empty());
    SetProbeOcclusion(batch, state, Vector4f(1, 0, 0, 0));
    EXPECT_EQ(s_Draws.size(), 1u);
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kBuiltinVecProbesOcclusion].x, 1.0f);

    const Vector4f red(1, 0, 0, 1);
    SetLightColor(batch, state, &red, 0.5f);
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kBuiltinVecLightColorPixel].x, 0.5f);
    batch.Add(1, 0);
    SetLightColor(batch, state, &red, 0.5000005f);
    EXPECT_EQ(s_Draws.size(), 1u) << "within 1e-6: skipped";
    SetLightColor(batch, state, nullptr, 0.5f);
    EXPECT_EQ(s_Draws.size(), 2u) << "another colour at the same fade is written";
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kBuiltinVecLightColorPixel].x, 0.0f);

    // Just past either threshold the value is written.
    SetProbeOcclusion(batch, state, Vector4f(1.00002f, 0, 0, 0)); // squared distance 4e-10
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kBuiltinVecProbesOcclusion].x, 1.00002f);
    SetLightColor(batch, state, &red, 0.5f);
    SetLightColor(batch, state, &red, 0.50001f);
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kBuiltinVecLightColorPixel].x, 0.50001f);
}

TEST_F(BatchRendererTest, LightmapScaleOffsetOfLightmappedNodesOnly)
{
    MakePass();
    MakeNodes(3);
    queue.nodes[1].rendererData.lightmapIndex = 0;
    queue.nodes[1].rendererData.lightmapST = Vector4f(0.5f, 0.25f, 0.1f, 0.2f);
    queue.nodes[2].rendererData.lightmapIndex = 0;
    queue.nodes[2].rendererData.staticBatchSubMeshCount = 2; // statically batched: baked into its vertices
    queue.nodes[2].rendererData.lightmapST = Vector4f(9, 9, 9, 9);
    Begin();
    PerObjectConstants state;
    InitPerObjectConstants(state);
    const BuiltinParamValues& values = device.GetBuiltinParamValues();
    SetLightmapScaleOffset(batch, state, queue.nodes[0]);
    EXPECT_EQ(values.vectors[kBuiltinVecLightmapST].x, 1.0f);
    batch.Add(0, 0);
    SetLightmapScaleOffset(batch, state, queue.nodes[1]);
    EXPECT_EQ(s_Draws.size(), 1u);
    EXPECT_EQ(values.vectors[kBuiltinVecLightmapST].y, 0.25f);
    SetLightmapMatrix(batch, queue.nodes[1]);
    EXPECT_EQ(values.matrices[kBuiltinMatLightmapMatrix].Get(1, 1), 0.25f);
    EXPECT_EQ(values.matrices[kBuiltinMatLightmapMatrix].Get(0, 3), 0.1f);
    batch.Add(1, 0);
    SetLightmapScaleOffset(batch, state, queue.nodes[2]);
    EXPECT_EQ(values.vectors[kBuiltinVecLightmapST].x, 1.0f);
    SetLightmapMatrix(batch, queue.nodes[2]);
    EXPECT_EQ(values.matrices[kBuiltinMatLightmapMatrix].Get(0, 0), 1.0f);
}

// ---- per-object shading state ----

TEST_F(BatchRendererTest, LODFadeWritesOnlyWhenItsSixteenthStepChanges)
{
    MakePass();
    MakeNodes(3);
    Begin();
    LODFadeState state;
    ResetLODFade(state, &batch, device.GetBuiltinParamValues());
    const Vector4f& v = device.GetBuiltinParamValues().vectors[kBuiltinVecLODFade];
    ApplyLODFade(state, 0.50f);
    EXPECT_EQ(v.x, 0.5f);
    EXPECT_EQ(v.y, 0.5f);
    batch.Add(0, 0);
    ApplyLODFade(state, 0.53f);
    EXPECT_TRUE(s_Draws.empty()) << "0.50 and 0.53 share a step";
    EXPECT_EQ(v.x, 0.5f) << "and nothing is written";
    ApplyLODFade(state, 0.57f);
    EXPECT_EQ(s_Draws.size(), 1u);
    EXPECT_FLOAT_EQ(v.x, 0.57f);
    EXPECT_EQ(v.y, 9.0f / 16.0f);
    EXPECT_EQ(QuantizeLODFade(1.0f), 0.9375f);
    ApplyLODFade(state, -0.25f);
    EXPECT_EQ(v.x, 0.25f) << "the magnitude of a negative fade";
}

TEST_F(BatchRendererTest, ProxyVolumeValuesFollowTheRecordAndTheLightingMode)
{
    MakePass();
    MakeNodes(1);
    Begin();
    ProxyVolumeRecord record;
    InitDefaultProxyVolumeRecord(record);
    record.textureA = 11;
    record.textureB = 12;
    record.center = Vector3f(1, 2, 3);
    record.halfSize = Vector3f(2, 4, 0.5f);
    record.parameter = 0.25f;
    record.halfResolution = 0;
    const BuiltinParamValues& values = device.GetBuiltinParamValues();
    ApplyProxyVolume(batch, record, 3, true);
    EXPECT_EQ(values.vectors[kBuiltinVecProbeVolumeMin].x, -1.0f);
    EXPECT_EQ(values.vectors[kBuiltinVecProbeVolumeMin].z, 2.5f);
    EXPECT_EQ(values.vectors[kBuiltinVecProbeVolumeSizeInv].x, 0.25f);
    EXPECT_EQ(values.vectors[kBuiltinVecProbeVolumeSizeInv].y, 0.125f);
    EXPECT_EQ(values.vectors[kBuiltinVecProbeVolumeSizeInv].z, 1.0f);
    EXPECT_EQ(values.vectors[kBuiltinVecProbeVolumeParams].x, 1.0f);
    EXPECT_EQ(values.vectors[kBuiltinVecProbeVolumeParams].z, 0.25f);
    EXPECT_EQ(values.textures[kBuiltinTexProbeVolumeSH].words[0], 12) << "mode 3 binds the second texture";
    EXPECT_EQ(values.textures[kBuiltinTexProbeVolumeSH].words[1], 3);
    ApplyProxyVolume(batch, record, 2, true);
    EXPECT_EQ(values.textures[kBuiltinTexProbeVolumeSH].words[0], 11);

    record.halfSize = Vector3f(0, 0, 0);
    ApplyProxyVolume(batch, record, 2, true);
    EXPECT_EQ(values.vectors[kBuiltinVecProbeVolumeSizeInv].x, 1.0f) << "zero half size: (1, 1, 1, 0) even when enabled";
    EXPECT_EQ(values.vectors[kBuiltinVecProbeVolumeSizeInv].w, 0.0f);

    dynamic_array<ProxyVolumeRecord> records(kMemTempAlloc);
    records.push_back(record);
    EXPECT_EQ(CopyProxyVolumeRecord(records, 0).textureB, 12u);
    EXPECT_EQ(CopyProxyVolumeRecord(records, -1).parameter, 1.0f) << "the default for -1";
    EXPECT_EQ(CopyProxyVolumeRecord(records, 5).parameter, 1.0f) << "and for an index past the array";
}

TEST_F(BatchRendererTest, ReflectionProbesAreAppliedOnlyWhenTheirDataChanges)
{
    MakePass();
    MakeNodes(2);
    Begin();
    ReflectionProbeState state;
    ResetReflectionProbeState(state, batch);
    ReflectionProbeBlendData data;
    std::memset(static_cast<void*>(&data), 0, sizeof(data));
    data.probes[0].boxCenter = Vector3f(1, 1, 1);
    data.probes[0].boxExtents = Vector3f(2, 2, 2);
    data.probes[0].cubeTexture = 40;
    data.probes[1].cubeTexture = 41;
    data.weight0 = 0.75f;
    batch.Add(0, 0);
    ApplyReflectionProbesIfChanged(state, data);
    EXPECT_EQ(s_Draws.size(), 1u);
    const BuiltinParamValues& values = device.GetBuiltinParamValues();
    EXPECT_EQ(values.vectors[kBuiltinVecSpecCube0HDR + 2].x, -1.0f) << "BoxMin";
    EXPECT_EQ(values.vectors[kBuiltinVecSpecCube0HDR + 2].w, 0.75f) << "carries the blend weight";
    EXPECT_EQ(values.vectors[kBuiltinVecSpecCube0HDR + 1].x, 3.0f) << "BoxMax";
    EXPECT_EQ(values.textures[kBuiltinTexSpecCube1].words[0], 41);
    EXPECT_EQ(values.textures[kBuiltinTexSpecCube1].words[1], 4);
    batch.Add(1, 0);
    ApplyReflectionProbesIfChanged(state, data);
    EXPECT_EQ(s_Draws.size(), 1u) << "the same bytes: nothing applied";
}

// Blended probes stand in as one known coefficient, counted.
struct CountingProbes : IForwardLightProbeSampling
{
    int calls = 0;
    void InterpolateProbes(const ForwardLightProbes&, const RenderNode&, int32_t, SphericalHarmonicsL2& inOut) override
    {
        ++calls;
        inOut.sh[0] = 0.5f; // the red constant term
    }
    float GetLightOcclusion(const ForwardLightProbes&, const RenderNode&, int32_t channel) override { return 0.25f * float(channel); }
};

TEST_F(BatchRendererTest, DeferredSHFollowsTheNodesLightingMode)
{
    MakePass();
    MakeNodes(5);
    CountingProbes sampling;
    ScopedTestHook<IForwardLightProbeSampling> install(gForwardLightProbeSamplingHook, &sampling);
    ForwardLightProbes probes;
    probes.hasTetrahedra = true;
    probes.ambientProbe.SetZero();
    probes.ambientProbe.sh[0] = 0.25f;
    dynamic_array<ProxyVolumeRecord> records(kMemTempAlloc);
    ProxyVolumeRecord noFallback;
    InitDefaultProxyVolumeRecord(noFallback);
    noFallback.probeFallback = 0;
    records.push_back(noFallback);

    RenderNode* n = queue.nodes.data();
    n[0].rendererData.lightmapIndex = 3;                      // lightmapped: mode 0
    n[2].rendererData.flags = 1u << kRendererLightProbeShift; // blended probes
    n[3].rendererData.flags = 2u << kRendererLightProbeShift; // a proxy volume that does not fall back
    n[3].lightProbeProxyVolumeIndex = 0;
    n[4].rendererData.flags = 4u << kRendererLightProbeShift; // custom SH
    // The node holds the sheet's one reference; the queue releases it.
    ShaderPropertySheet* custom = VX_NEW(ShaderPropertySheet, kMemTempAlloc, kMemTempAlloc);
    custom->SetVector(FastPropertyName(int32_t(kFastPropertyBuiltinVector | (kBuiltinVecSHAr + 6))), Vector4f(0, 0, 0, 3), 0);
    custom->SetVector(FastPropertyName(int32_t(kFastPropertyBuiltinVector) | kBuiltinVecProbesOcclusion), Vector4f(0.5f, 0.5f, 0.5f, 0.5f), 0);
    n[4].customProperties = custom;
    Begin();
    PerObjectConstants state;
    InitPerObjectConstants(state);
    const BuiltinParamValues& values = device.GetBuiltinParamValues();
    Vector4f expected[7];

    SetNodeSHForDeferred(batch, state, passContext, n[0], probes, records);
    EXPECT_EQ(values.vectors[kBuiltinVecSHAr + 6].w, 1.0f) << "the default SH";
    EXPECT_FALSE(passContext.keywords.IsEnabled(kKeywordLightProbeSH));
    SetNodeSHForDeferred(batch, state, passContext, n[1], probes, records);
    probes.ambientProbe.GetShaderConstants(expected);
    ASSERT_NE(expected[0].w, 0.0f);
    EXPECT_EQ(values.vectors[kBuiltinVecSHAr].w, expected[0].w) << "the ambient";
    SetNodeSHForDeferred(batch, state, passContext, n[2], probes, records);
    EXPECT_EQ(sampling.calls, 1);
    EXPECT_TRUE(passContext.keywords.IsEnabled(kKeywordLightProbeSH));
    SphericalHarmonicsL2 blended;
    blended.SetZero();
    blended.sh[0] = 0.5f;
    blended.GetShaderConstants(expected);
    EXPECT_EQ(values.vectors[kBuiltinVecSHAr].w, expected[0].w) << "the blended probes";
    SetNodeSHForDeferred(batch, state, passContext, n[3], probes, records);
    EXPECT_EQ(sampling.calls, 1) << "no probes for a volume without fallback";
    SetNodeSHForDeferred(batch, state, passContext, n[4], probes, records);
    EXPECT_EQ(values.vectors[kBuiltinVecSHAr + 6].w, 3.0f) << "the custom SH";

    EXPECT_EQ(GetNodeProbeOcclusionForDeferred(n[2], probes, false).x, 1.0f) << "not asked";
    EXPECT_EQ(GetNodeProbeOcclusionForDeferred(n[1], probes, true).y, 1.0f) << "ambient only";
    EXPECT_EQ(GetNodeProbeOcclusionForDeferred(n[2], probes, true).w, 0.75f) << "the probes' channel 3";
    EXPECT_EQ(GetNodeProbeOcclusionForDeferred(n[4], probes, true).x, 0.5f) << "the custom value";
}

TEST(PerObjectShadingState, WindingSignAndDirectFade)
{
    RecordingGfxDevice device;
    ShaderStateContext context;
    SetWorldTransformSign(device, true);
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kBuiltinVecWorldTransformParams].w, -1.0f);
    SetWorldTransformSign(device, false);
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kBuiltinVecWorldTransformParams].w, 1.0f);
    SetLODFadeDirect(device, context, 1.0f);
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kBuiltinVecLODFade].y, 0.9375f);
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordLODFadeCrossFade));
    SetLODFadeDirect(device, context, 0.0f);
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordLODFadeCrossFade));
}
} // namespace

// With instancing active the SH, probe occlusion and lightmap scale-offset of each node travel
// with its instance: changes between nodes end no batch, and the draw gets every node's values.
// The main light's fade then rides in the instance's "vexal_SHC".w, its colour unscaled.
TEST_F(BatchRendererTest, WithInstancingActiveTheLightingIsAppendedPerInstance)
{
    const uint32_t support = InstancingSupportFlags;
    InstancingSupportFlags |= kInstancingSupported;
    MakeInstancedPass();
    MakeNodes(3);
    for (RenderNode& n : queue.nodes)
        n.batchDrawCallback = &DrawInstancedRun;
    RendererData& lightmapped = queue.nodes[2].rendererData;
    lightmapped.lightmapIndex = 0;
    lightmapped.lightmapST = Vector4f(0.5f, 0.25f, 0.125f, 0);
    lightmapped.dynamicLightmapST = Vector4f(1, 1, 0, 0);
    batch.Init(sheet, queue, true, true, false);
    batch.ApplyShaderPass(passContext, Key(), kBatchRendererMayBatch | kBatchRendererInstancing, false, false);
    ASSERT_TRUE(batch.IsInstancingActive());
    ASSERT_TRUE(batch.CollectsPerInstance(kPerInstanceSH));

    PerObjectConstants state;
    InitPerObjectConstants(state);
    const Vector4f color(2, 4, 6, 1);
    Vector4f sh[3][7];
    for (int n = 0; n < 3; ++n)
    {
        for (int i = 0; i < 7; ++i)
            sh[n][i] = Vector4f(float(n + 1), float(i), 0, 1);
        SetLightmapScaleOffset(batch, state, queue.nodes[size_t(n)]);
        SetSH(batch, state, passContext, sh[n], true);
        SetProbeOcclusion(batch, state, Vector4f(0.25f * float(n), 1, 1, 1));
        SetLightColor(batch, state, &color, 0.5f + 0.25f * float(n));
        batch.Add(n, 0);
    }
    EXPECT_TRUE(s_Draws.empty()) << "no value change split the batch";
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kBuiltinVecLightColorPixel], color) << "unscaled";
    batch.FlushAll();
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"batch 0 1 2"}));
    ASSERT_EQ(s_InstanceBuiltins.size(), 3u);
    const auto vector = [](const RenderNodeInstanceBuiltins& b, int k) { return Vector4f(b.vectors[k][0], b.vectors[k][1], b.vectors[k][2], b.vectors[k][3]); };
    for (int n = 0; n < 3; ++n)
    {
        SCOPED_TRACE(n);
        const RenderNodeInstanceBuiltins& b = s_InstanceBuiltins[size_t(n)];
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(vector(b, RenderNodeInstanceBuiltins::kSH + i), sh[n][i]) << i;
        EXPECT_EQ(vector(b, RenderNodeInstanceBuiltins::kSH + 6), Vector4f(float(n + 1), 6, 0, 0.5f + 0.25f * float(n))) << "the fade in w";
        EXPECT_EQ(vector(b, RenderNodeInstanceBuiltins::kProbeOcclusion), Vector4f(0.25f * float(n), 1, 1, 1));
        EXPECT_EQ(vector(b, RenderNodeInstanceBuiltins::kLightmapST), n == 2 ? lightmapped.lightmapST : Vector4f(1, 1, 0, 0));
    }
    InstancingSupportFlags = support;
}
