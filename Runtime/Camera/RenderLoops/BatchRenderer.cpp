#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include <cmath>
#include <cstring>
#include "Runtime/Camera/RenderLoops/ForwardLights.h"
#include "Runtime/Camera/RenderLoops/PassHelpers.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabProgram.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
constexpr uint32_t kNotApplied = 0xFFFFFFFFu;
constexpr float kProbeOcclusionEpsilon = 9.9999994e-11f;
constexpr float kLightFadeEpsilon = 1e-6f;

FastPropertyName VectorName(int32_t index) { return FastPropertyName(int32_t(kFastPropertyBuiltinVector | uint32_t(index))); }
FastPropertyName MatrixName(int32_t index) { return FastPropertyName(int32_t(kFastPropertyBuiltinMatrix | uint32_t(index))); }
FastPropertyName TextureName(int32_t index) { return FastPropertyName(int32_t(kFastPropertyBuiltinTexture | uint32_t(index))); }

// The material's keywords join the pass context for the one application only.
uint32_t ApplyMaterialPass(const SharedMaterialData& material, ShaderLabPass& pass, ShaderStateContext& context, Shader* shader, int32_t passIndex,
                           GrabPassList* grabPasses, ShaderLabSubProgram** programs)
{
    struct KeywordRestore
    {
        ShaderStateContext& context;
        ShaderKeywordSet saved;
        ~KeywordRestore() { context.keywords = saved; }
    } restore{context, context.keywords};
    for (int w = 0; w < ShaderKeywordSet::kWordCount; ++w)
        context.keywords.words[w] |= material.keywords.words[w];
    return pass.ApplyPass(material.stateKey, &material.properties, context, shader, passIndex, grabPasses, programs, nullptr);
}

uint8_t DisableBatchingOf(const Shader* shader)
{
    const ShaderLabShader* form = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    return form != nullptr ? form->disableBatching : 0;
}

bool SameVector(const Vector4f& a, const Vector4f& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// Nodes with a batch draw of their own may be batched; the rest always draw alone.
bool NodeAllowsBatching(const RenderNode& node) { return node.batchDrawCallback != nullptr; }

// The node's own say: its renderer marks whether it may join a batch at all.
bool NodeMayJoinABatch(const RenderNode& node) { return (node.drawKind & kBatchRendererMayBatch) != 0 && NodeAllowsBatching(node); }

// What a realtime lightmap reads besides the node: a mesh renderer's additional vertex streams.
const void* RealtimeLightmapSource(const RenderNode& node)
{
    if ((node.rendererData.flags & kRendererTypeMask) != kRendererMesh || node.nodeData == nullptr)
        return nullptr;
    return static_cast<const MeshNodeData*>(node.nodeData)->additionalStreams;
}

void CopyVector(float (&to)[4], const Vector4f& from) { std::memcpy(to, &from, sizeof(to)); }

const ShaderPropertySheet* NodeSheet(const RenderNode& node)
{
    if (node.HasCustomPropsArray())
        return node.materialCount > 0 ? static_cast<const CustomPropsEntry*>(node.customProperties)[0].sheet : nullptr;
    return static_cast<const ShaderPropertySheet*>(node.customProperties);
}
} // namespace

// ---- proxy volume records ----

void InitDefaultProxyVolumeRecord(ProxyVolumeRecord& record)
{
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.textureA = record.textureB = GetBuiltinDefaultTextureID(3);
    record.parameter = 1.0f;
    record.center = Vector3f(0, 0, 0);
    record.halfSize = Vector3f::infinity;
    record.worldToObject = Matrix4x4f::identity;
    record.halfResolution = 1;
    record.probeFallback = 1;
}

ProxyVolumeRecord CopyProxyVolumeRecord(const dynamic_array<ProxyVolumeRecord>& records, int32_t index)
{
    if (index >= 0 && size_t(index) < records.size())
        return records[size_t(index)];
    ProxyVolumeRecord record;
    InitDefaultProxyVolumeRecord(record);
    return record;
}

// ---- built-in writes ----

void WriteBuiltinVector(BuiltinParamValues& builtins, ShaderPropertySheet* sheet, int32_t index, const Vector4f& value)
{
    builtins.vectors[index] = value;
    builtins.changed = 1;
    if (sheet != nullptr)
        sheet->SetVector(VectorName(index), value, 0);
}

void WriteBuiltinMatrix(BuiltinParamValues& builtins, ShaderPropertySheet* sheet, int32_t index, const Matrix4x4f& value)
{
    builtins.matrices[index] = value;
    builtins.changed = 1;
    if (sheet != nullptr)
        sheet->SetMatrix(MatrixName(index), value, 0);
}

void WriteBuiltinTexture(BuiltinParamValues& builtins, ShaderPropertySheet* sheet, int32_t index, uint32_t textureID, int32_t dimension)
{
    BuiltinTextureEntry& entry = builtins.textures[index];
    entry.words[0] = int32_t(textureID);
    entry.words[1] = dimension;
    builtins.changed = 1;
    if (sheet != nullptr)
        sheet->SetTextureFromId(TextureName(index), TextureID{int32_t(textureID)}, TextureDimension(dimension), 0);
}

// ---- the batcher ----

BatchRenderer::BatchRenderer() : m_Pending(kMemTempJobAlloc) {}

BatchRenderer::~BatchRenderer() { ResetInstancingLayout(m_InstancingState); }

void BatchRenderer::Init(ShaderPropertySheet& properties, RenderNodeQueue& nodes, bool dynamicBatching, bool instancing, bool noBatching)
{
    m_Device = &GetGfxDevice();
    m_Builtins = &m_Device->GetBuiltinParamValues();
    m_Properties = &properties;
    m_Nodes = &nodes;
    m_Pending.clear();
    m_Pending.reserve(128);
    m_InstanceBuiltins.clear();
    m_DynamicBatching = dynamicBatching;
    m_NoBatching = noBatching;
    m_Instancing = instancing && !noBatching && IsGPUInstancingSupported();
    m_PassResult = -1;
    m_BatchFlags = kBatchPropertiesFitInstancing;
    m_InstancingActive = false;
    m_WritesPending = false;
}

void BatchRenderer::ChooseVariant(ShaderStateContext& passContext, const BatchPassKey& key, uint32_t rendererFlags)
{
    const bool instanced = m_Instancing && key.material != nullptr && (key.material->flags & kMaterialInstancing) != 0 && key.pass->hasInstancingVariant;
    const bool procedural = m_Instancing && key.pass->hasProceduralInstancingVariant;
    m_BatchFlags = uint8_t((m_BatchFlags & ~(kBatchInstancingVariant | kBatchProceduralVariant | (3 << kBatchRendererFlagsShift))) |
                           (instanced ? kBatchInstancingVariant : 0) | (procedural ? kBatchProceduralVariant : 0) |
                           (((rendererFlags >> 1) & 3u) << kBatchRendererFlagsShift));
    int32_t mode = kInstancingKeywordsOff;
    if ((rendererFlags & kBatchRendererInstancing) != 0 && instanced)
        mode = kInstancingKeywordsOn;
    else if ((rendererFlags & kBatchRendererProcedural) != 0 && procedural)
        mode = kInstancingKeywordsProcedural;
    SetInstancingKeyword(passContext.keywords, mode);
}

void BatchRenderer::ApplyPass(ShaderStateContext& passContext, const BatchPassKey& key, bool multiPass, bool proxyVolume)
{
    ShaderLabSubProgram* programs[kShaderStageCount] = {};
    const uint32_t result = key.material != nullptr && key.pass != nullptr
                                ? ApplyMaterialPass(*key.material, *key.pass, passContext, key.shader, key.passIndex, m_GrabPasses, programs)
                                : kNotApplied;
    m_PassResult = int32_t(result);
    const bool applied = result != kNotApplied;
    m_PassState = uint8_t((applied && (result & 1u) != 0 ? 1 : 0) | (multiPass ? 2 : 0) | ((DisableBatchingOf(key.shader) & 3u) << 2));

    m_InstancingActive = applied && passContext.keywords.IsEnabled(kKeywordInstancingOn);
    if (!m_InstancingActive)
    {
        ResetInstancingLayout(m_InstancingState);
        std::memset(m_StagePrograms, 0, sizeof(m_StagePrograms));
        return;
    }
    if (std::memcmp(m_StagePrograms, programs, sizeof(m_StagePrograms)) != 0 || !m_InstancingState.IsUsable())
    {
        const GpuProgramParamTable* tables[kShaderStageCount] = {};
        for (int i = 0; i < kShaderStageCount; ++i)
        {
            tables[i] = programs[i] != nullptr ? &programs[i]->GetParameters() : nullptr;
            m_StagePrograms[i] = programs[i];
        }
        ResetInstancingLayout(m_InstancingState);
        BuildInstancingLayoutForStages(m_InstancingState, tables, nullptr);
    }
    m_InstancingState.materialSheet = const_cast<ShaderPropertySheet*>(&key.material->properties);
    if (!m_InstancingState.IsUsable())
        m_InstancingActive = false;
    // This instanced draw takes no per-instance proxy volumes.
    if (proxyVolume && m_InstancingActive && m_InstancingState.builtinMask != 0)
        m_BatchFlags |= kBatchNoPerInstanceProxyVolumes;
}

void BatchRenderer::ApplyShaderPass(ShaderStateContext& passContext, const BatchPassKey& key, uint32_t rendererFlags, bool multiPass, bool proxyVolume)
{
    if (key.pass != nullptr)
        ChooseVariant(passContext, key, rendererFlags);
    ApplyPass(passContext, key, multiPass, proxyVolume);
}

bool BatchRenderer::PrepareProperties()
{
    if (m_PassResult == -1)
    {
        m_WritesPending = false;
        m_Properties->Clear(true);
        return false;
    }
    if (m_WritesPending || m_Properties->GetPropertyCount() != 0)
    {
        m_Device->SetShaderPropertiesCopied(*m_Properties);
        m_Properties->Clear(true);
        m_WritesPending = false;
    }
    return true;
}

void BatchRenderer::TakeNodeType(const RenderNode& node)
{
    m_DrawSingle = node.drawCallback;
    m_DrawSecond = node.secondDrawCallback;
    m_DrawBatch = node.batchDrawCallback;
    m_NodeFlags = node.rendererData.flags;
}

void BatchRenderer::DrawSingle(int32_t nodeIndex, int32_t subMesh)
{
    const RenderNode& node = m_Nodes->nodes[size_t(nodeIndex)];
    SetupObjectMatrix(*m_Device, node.transform.worldMatrix, node.transform.transformType);
    MeshNodePass pass{uint32_t(m_PassResult)};
    RenderNodeDrawCallback* draw = node.drawCallback;
    if (m_NoBatching && (node.rendererData.flags & kRendererUseSecondDrawCallback) != 0 && node.secondDrawCallback != nullptr)
        draw = node.secondDrawCallback;
    if (draw != nullptr)
        draw(node, subMesh, &pass);
}

void BatchRenderer::Add(int32_t nodeIndex, int32_t subMesh)
{
    if (!PrepareProperties())
        return;
    const RenderNode& node = m_Nodes->nodes[size_t(nodeIndex)];
    if (!m_Pending.empty() && (node.drawCallback != m_DrawSingle || node.secondDrawCallback != m_DrawSecond || node.batchDrawCallback != m_DrawBatch ||
                               node.rendererData.flags != m_NodeFlags))
        Flush(kBatchBreakGeneric);
    if (m_Pending.empty())
        TakeNodeType(node);

    const uint8_t disable = uint8_t((m_PassState >> 2) & 3u);
    const bool alone = m_NoBatching || (!m_InstancingActive && ((m_PassState & 1) == 0 || !NodeMayJoinABatch(node) || (disable != 0 && disable != 2) ||
                                                                (disable == 2 && node.lodFade != 0.0f)));
    if (alone)
    {
        Flush(kBatchBreakGeneric);
        DrawSingle(nodeIndex, subMesh);
        m_CustomPropertiesHash = node.customPropertiesHash;
        return;
    }
    if (m_Pending.empty())
    {
        m_CustomPropertiesHash = node.customPropertiesHash;
        if (m_InstancingActive)
        {
            const ShaderPropertySheet* sheet = NodeSheet(node);
            m_CustomPropertyCount = sheet != nullptr ? sheet->GetPropertyCount() : 0;
            m_BatchFlags |= kBatchPropertiesFitInstancing;
            if (m_CustomPropertyCount != 0 && !IsSheetInstanceable(m_InstancingState, *sheet))
            {
                m_BatchFlags &= uint8_t(~kBatchPropertiesFitInstancing);
                m_Device->SetShaderPropertiesShared(*sheet);
            }
        }
    }
    Append(nodeIndex, subMesh);
}

void BatchRenderer::Append(int32_t nodeIndex, int32_t subMesh)
{
    m_Pending.push_back(RenderNodeBatchEntry{uint32_t(nodeIndex), uint32_t(subMesh)});
    if (!CollectsPerInstance(kPerInstanceSH | kPerInstanceProbeOcclusion | kPerInstanceLightmapST))
        return;
    // The setters wrote this node's values into the table only; they travel with the instance.
    const Vector4f* table = m_Builtins->vectors;
    RenderNodeInstanceBuiltins& values = m_InstanceBuiltins.emplace_back();
    for (int i = 0; i < 7; ++i)
        CopyVector(values.vectors[RenderNodeInstanceBuiltins::kSH + i], table[kBuiltinVecSHAr + i]);
    CopyVector(values.vectors[RenderNodeInstanceBuiltins::kProbeOcclusion], table[kBuiltinVecProbesOcclusion]);
    CopyVector(values.vectors[RenderNodeInstanceBuiltins::kLightmapST], table[kBuiltinVecLightmapST]);
    CopyVector(values.vectors[RenderNodeInstanceBuiltins::kLightmapST + 1], table[kBuiltinVecDynamicLightmapST]);
}

void BatchRenderer::Flush(BatchBreakReason)
{
    if (m_Pending.empty())
        return;
    if (m_Pending.size() == 1 && !m_InstancingActive)
        DrawSingle(int32_t(m_Pending[0].nodeIndex), int32_t(m_Pending[0].subMesh));
    else if (m_DrawBatch != nullptr)
    {
        MeshNodePass channels{uint32_t(m_PassResult)};
        RenderNodeBatchPass pass;
        pass.instancing = m_InstancingActive ? &m_InstancingState : nullptr;
        if (m_InstancingActive && m_InstanceBuiltins.size() == m_Pending.size())
            pass.instanceBuiltins = m_InstanceBuiltins.data();
        pass.allowsBatching = m_DynamicBatching && (m_PassState & 2) == 0;
        pass.singlePass = (m_PassState & 2) == 0;
        pass.batchFlags = uint8_t(m_BatchFlags & (1u << 2 | kBatchNoPerInstanceProxyVolumes));
        pass.drawContext = &channels;
        m_DrawBatch(*m_Device, *m_Nodes, m_Pending.data(), int32_t(m_Pending.size()), uint32_t(m_PassResult), pass);
    }
    else
        for (const RenderNodeBatchEntry& entry : m_Pending)
            DrawSingle(int32_t(entry.nodeIndex), int32_t(entry.subMesh));
    m_Pending.clear();
    m_InstanceBuiltins.clear();
}

void BatchRenderer::ApplyPassAndDrawSingle(ShaderStateContext& passContext, const BatchPassKey& key, int32_t nodeIndex, int32_t subMesh, bool proxyVolume)
{
    const RenderNode& node = m_Nodes->nodes[size_t(nodeIndex)];
    if (key.pass != nullptr)
        ChooseVariant(passContext, key, (node.drawKind & kBatchRendererInstancingAlone) != 0 ? kBatchRendererInstancing : 0u);
    ApplyPass(passContext, key, false, proxyVolume);
    if (!PrepareProperties())
        return;
    TakeNodeType(node);
    if (m_InstancingActive && m_DrawBatch != nullptr)
    {
        Append(nodeIndex, subMesh);
        Flush(kBatchBreakGeneric);
        return;
    }
    DrawSingle(nodeIndex, subMesh);
}

// ---- per-object constants ----

void GetDefaultSH(Vector4f sh[7])
{
    for (int i = 0; i < 6; ++i)
        sh[i] = Vector4f(0, 0, 0, 0);
    sh[6] = Vector4f(0, 0, 0, 1);
}

void InitPerObjectConstants(PerObjectConstants& state)
{
    state = PerObjectConstants();
    GetDefaultSH(state.sh);
}

void SetLightmapScaleOffset(BatchRenderer& batch, PerObjectConstants& state, const RenderNode& node)
{
    const RendererData& data = node.rendererData;
    const bool lightmapped = (data.lightmapIndex < 0xFFFE || data.dynamicLightmapIndex < 0xFFFE) && data.staticBatchSubMeshCount == 0;
    const Vector4f st = lightmapped ? data.lightmapST : Vector4f(1, 1, 0, 0);
    const Vector4f dynamicST = lightmapped ? data.dynamicLightmapST : Vector4f(1, 1, 0, 0);
    if (state.lightmapWritten && SameVector(st, state.lightmapST) && SameVector(dynamicST, state.dynamicLightmapST))
        return;
    const void* source = RealtimeLightmapSource(node);
    // Per instance the values travel with each node; another source of realtime lightmap data
    // still needs a draw of its own.
    const bool perInstance = batch.CollectsPerInstance(kPerInstanceLightmapST) && state.lightmapWritten && source == state.lightmapSource;
    if (!perInstance)
        batch.Flush(kBatchBreakLightmapScaleOffset);
    ShaderPropertySheet* sheet = perInstance ? nullptr : &batch.GetProperties();
    WriteBuiltinVector(batch.GetBuiltins(), sheet, kBuiltinVecLightmapST, st);
    WriteBuiltinVector(batch.GetBuiltins(), sheet, kBuiltinVecDynamicLightmapST, dynamicST);
    if (!perInstance)
        batch.MarkPropertiesPending();
    state.lightmapSource = source;
    state.lightmapST = st;
    state.dynamicLightmapST = dynamicST;
    state.lightmapWritten = true;
}

void SetLightmapMatrix(BatchRenderer& batch, const RenderNode& node)
{
    const RendererData& data = node.rendererData;
    Matrix4x4f m = Matrix4x4f::identity;
    if (data.lightmapIndex < 0xFFFE && data.staticBatchSubMeshCount == 0)
    {
        m.Get(0, 0) = data.lightmapST.x;
        m.Get(1, 1) = data.lightmapST.y;
        m.Get(0, 3) = data.lightmapST.z;
        m.Get(1, 3) = data.lightmapST.w;
    }
    WriteBuiltinMatrix(batch.GetBuiltins(), nullptr, kBuiltinMatLightmapMatrix, m);
}

void SetProbeOcclusion(BatchRenderer& batch, PerObjectConstants& state, const Vector4f& occlusion)
{
    if (batch.CollectsPerInstance(kPerInstanceProbeOcclusion))
    {
        WriteBuiltinVector(batch.GetBuiltins(), nullptr, kBuiltinVecProbesOcclusion, occlusion);
        state.probeOcclusion = occlusion;
        return;
    }
    const Vector4f d(occlusion.x - state.probeOcclusion.x, occlusion.y - state.probeOcclusion.y, occlusion.z - state.probeOcclusion.z,
                     occlusion.w - state.probeOcclusion.w);
    if (d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w <= kProbeOcclusionEpsilon)
        return;
    batch.Flush(kBatchBreakProbeOcclusion);
    WriteBuiltinVector(batch.GetBuiltins(), &batch.GetProperties(), kBuiltinVecProbesOcclusion, occlusion);
    batch.MarkPropertiesPending();
    state.probeOcclusion = occlusion;
}

void SetLightColor(BatchRenderer& batch, PerObjectConstants& state, const Vector4f* color, float fade)
{
    if (batch.CollectsPerInstance(kPerInstanceSH))
    {
        // The fade goes with each instance's SH; only a change of colour ends the batch.
        BuiltinParamValues& builtins = batch.GetBuiltins();
        builtins.vectors[kBuiltinVecSHAr + 6].w = fade;
        builtins.changed = 1;
        state.shWritten = false; // the table's "vexal_SHC" no longer holds the last SH written
        const Vector4f unscaled = color != nullptr ? *color : Vector4f(0, 0, 0, 0);
        const bool same = state.lightFade >= 0.0f && state.lightColorUnscaled && SameVector(state.lightColor, unscaled);
        state.lightFade = fade;
        if (same)
            return;
        batch.Flush(kBatchBreakGeneric);
        WriteBuiltinVector(builtins, &batch.GetProperties(), kBuiltinVecLightColorPixel, unscaled);
        batch.MarkPropertiesPending();
        state.lightColor = unscaled;
        state.lightColorUnscaled = true;
        return;
    }
    const Vector4f value = color != nullptr ? Vector4f(color->x * fade, color->y * fade, color->z * fade, color->w * fade) : Vector4f(0, 0, 0, 0);
    // The fade alone would miss a change of light at an equal fade.
    if (state.lightFade >= 0.0f && !state.lightColorUnscaled && std::abs(fade - state.lightFade) <= kLightFadeEpsilon &&
        (color == nullptr ? SameVector(state.lightColor, value) : SameVector(state.lightColor, *color)))
        return;
    batch.Flush(kBatchBreakGeneric);
    WriteBuiltinVector(batch.GetBuiltins(), &batch.GetProperties(), kBuiltinVecLightColorPixel, value);
    batch.MarkPropertiesPending();
    state.lightFade = fade;
    state.lightColor = color != nullptr ? *color : value;
    state.lightColorUnscaled = false;
}

void SetSH(BatchRenderer& batch, PerObjectConstants& state, ShaderStateContext& passContext, const Vector4f sh[7], bool usesProbes)
{
    if (usesProbes)
        passContext.keywords.Enable(kKeywordLightProbeSH);
    else
        passContext.keywords.Disable(kKeywordLightProbeSH);
    bool same = state.shWritten && state.shUsesProbes == usesProbes;
    for (int i = 0; same && i < 7; ++i)
        same = SameVector(sh[i], state.sh[i]);
    // Instanced, the table must hold this node's values when it joins, even unchanged ones.
    if (same && !batch.IsInstancingActive())
        return;
    const bool perInstance = batch.CollectsPerInstance(kPerInstanceSH);
    if (!same && !perInstance)
        batch.Flush(kBatchBreakLighting);
    ShaderPropertySheet* sheet = perInstance ? nullptr : &batch.GetProperties();
    for (int i = 0; i < 7; ++i)
    {
        WriteBuiltinVector(batch.GetBuiltins(), sheet, kBuiltinVecSHAr + i, sh[i]);
        state.sh[i] = sh[i];
    }
    if (!perInstance)
        batch.MarkPropertiesPending();
    state.shWritten = true;
    state.shUsesProbes = usesProbes;
}

int32_t CalculateNodeLightingMode(const RenderNode& node, bool hasProbePositions)
{
    if (node.rendererData.lightmapIndex < 0xFFFE)
        return 0;
    switch ((node.rendererData.flags & kRendererLightProbeMask) >> kRendererLightProbeShift)
    {
        case 1: return hasProbePositions ? 2 : 1;
        case 2: return hasProbePositions ? 3 : 1;
        case 4: return 5;
        default: return 1;
    }
}

namespace
{
// The node's custom vector of a built-in index, when its sheet has one.
bool CustomBuiltinVector(const RenderNode& node, int32_t index, Vector4f& out)
{
    const ShaderPropertySheet* sheet = NodeSheet(node);
    const int offset = sheet != nullptr ? sheet->FindVectorPropertyOffset(VectorName(index)) : -1;
    if (offset < 0)
        return false;
    out = sheet->GetValueAt<Vector4f>(offset);
    return true;
}
} // namespace

void SetNodeSHForDeferred(BatchRenderer& batch, PerObjectConstants& state, ShaderStateContext& passContext, const RenderNode& node,
                          const ForwardLightProbes& probes, const dynamic_array<ProxyVolumeRecord>& proxyVolumes)
{
    const int32_t mode = CalculateNodeLightingMode(node, probes.hasTetrahedra);
    bool useProbes = true;
    if (((node.rendererData.flags & kRendererLightProbeMask) >> kRendererLightProbeShift) == 2)
        useProbes = CopyProxyVolumeRecord(proxyVolumes, node.lightProbeProxyVolumeIndex).probeFallback != 0;
    Vector4f sh[7];
    GetDefaultSH(sh);
    if (mode == 1)
        probes.ambientProbe.GetShaderConstants(sh);
    else if (mode >= 2 && mode <= 4)
    {
        SphericalHarmonicsL2 blended;
        blended.SetZero();
        if (useProbes)
            if (IForwardLightProbeSampling* sampling = GetForwardLightProbeSampling())
                sampling->InterpolateProbes(probes, node, mode, blended);
        blended.GetShaderConstants(sh);
    }
    else if (mode == 5)
        for (int i = 0; i < 7; ++i)
            CustomBuiltinVector(node, kBuiltinVecSHAr + i, sh[i]);
    SetSH(batch, state, passContext, sh, mode >= 2 && mode <= 5 && useProbes);
}

Vector4f GetNodeProbeOcclusionForDeferred(const RenderNode& node, const ForwardLightProbes& probes, bool askOcclusion)
{
    const int32_t mode = CalculateNodeLightingMode(node, probes.hasTetrahedra);
    if (!askOcclusion || mode < 2)
        return Vector4f(1, 1, 1, 1);
    Vector4f occlusion(1, 1, 1, 1);
    if (mode == 5 && CustomBuiltinVector(node, kBuiltinVecProbesOcclusion, occlusion))
        return occlusion;
    if (IForwardLightProbeSampling* sampling = GetForwardLightProbeSampling())
        for (int channel = 0; channel < 4; ++channel)
            (&occlusion.x)[channel] = sampling->GetLightOcclusion(probes, node, channel);
    return occlusion;
}
