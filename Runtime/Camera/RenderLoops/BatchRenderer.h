#pragma once
// The draw batcher every pass job draws its render nodes through: a pass is applied once for a
// run of nodes, nodes are added one by one, and consecutive nodes that may go together leave as
// one instanced or batched draw of their node type, else one by one. Beside it the per-object
// constant setters, which write the built-in table and the batcher's own sheet, skip values
// that do not change, and flush the pending nodes before one that does.
#include <cstdint>
#include "Runtime/Camera/LightProbeProxyVolumeRecord.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/DynamicArray.h"

class GfxDevice;
class GrabPassList;
class Shader;
class ShaderLabPass;
class ShaderPropertySheet;
class SharedMaterialData;
struct ShaderStateContext;

// Why a batch ends; it names the cause, it does not change what is drawn.
enum BatchBreakReason : int32_t
{
    kBatchBreakGeneric = 1,
    kBatchBreakMaterial = 3,
    kBatchBreakPass = 4,
    kBatchBreakMirroredTransform = 5,
    kBatchBreakShadowReceiving = 6,
    kBatchBreakLighting = 7,
    kBatchBreakShadowCaster = 9,
    kBatchBreakShadowCasterPass = 10,
    kBatchBreakLightmapScaleOffset = 14,
    kBatchBreakProbeOcclusion = 16,
    kBatchBreakReflectionProbes = 17,
};

void InitDefaultProxyVolumeRecord(ProxyVolumeRecord& record);
// The record at the index, the default for -1 (or any index the array does not hold).
ProxyVolumeRecord CopyProxyVolumeRecord(const dynamic_array<ProxyVolumeRecord>& records, int32_t index);

// What one pass application draws with.
struct BatchPassKey
{
    const SharedMaterialData* material = nullptr;
    Shader* shader = nullptr;
    ShaderLabPass* pass = nullptr;
    int32_t passIndex = 0;
};

// The layout's built-in bits whose values an instanced batch takes per instance, so a change
// between its nodes needs no flush.
enum : uint32_t
{
    kPerInstanceSH = 0x7Fu << kInstancedSHAr,
    kPerInstanceProbeOcclusion = 1u << kInstancedProbesOcclusion,
    kPerInstanceLightmapST = 3u << kInstancedLightmapST,
};

enum BatchFlagBits : uint8_t
{
    kBatchInstancingVariant = 1 << 0,
    kBatchProceduralVariant = 1 << 1,
    kBatchNoPerInstanceProxyVolumes = 1 << 3,
    kBatchRendererFlagsShift = 4, // bits 4-5: the caller's renderer flags bits 1-2
    kBatchPropertiesFitInstancing = 1 << 6,
};

class BatchRenderer
{
public:
    BatchRenderer();
    ~BatchRenderer();
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;

    void Init(ShaderPropertySheet& properties, RenderNodeQueue& nodes, bool dynamicBatching, bool instancing, bool noBatching);
    // The loop's prepared grabs, which its grab passes use instead of grabbing on their own.
    void SetGrabPasses(GrabPassList* list) { m_GrabPasses = list; }
    // Applies the pass for the nodes that follow; a pass that fails makes them dropped.
    void ApplyShaderPass(ShaderStateContext& passContext, const BatchPassKey& key, uint32_t rendererFlags, bool multiPass, bool proxyVolume);
    void Add(int32_t nodeIndex, int32_t subMesh);
    void Flush(BatchBreakReason reason);
    void FlushAll() { Flush(kBatchBreakGeneric); }
    // One node on its own (forward add lights): its instancing bit decides the variant.
    void ApplyPassAndDrawSingle(ShaderStateContext& passContext, const BatchPassKey& key, int32_t nodeIndex, int32_t subMesh, bool proxyVolume);

    bool HasPending() const { return !m_Pending.empty(); }
    int32_t GetPendingCount() const { return int32_t(m_Pending.size()); }
    bool IsInstancingActive() const { return m_InstancingActive; }
    // Whether the active instancing layout takes any of these built-ins (kPerInstance*) per instance.
    bool CollectsPerInstance(uint32_t builtins) const { return m_InstancingActive && (m_InstancingState.builtinMask & builtins) != 0; }
    int32_t GetPassResult() const { return m_PassResult; }
    uint8_t GetBatchFlags() const { return m_BatchFlags; }
    ShaderPropertySheet& GetProperties() { return *m_Properties; }
    BuiltinParamValues& GetBuiltins() { return *m_Builtins; }
    GfxDevice& GetDevice() { return *m_Device; }
    void MarkPropertiesPending() { m_WritesPending = true; }

private:
    void ChooseVariant(ShaderStateContext& passContext, const BatchPassKey& key, uint32_t rendererFlags);
    void ApplyPass(ShaderStateContext& passContext, const BatchPassKey& key, bool multiPass, bool proxyVolume);
    bool PrepareProperties();
    void DrawSingle(int32_t nodeIndex, int32_t subMesh);
    void TakeNodeType(const RenderNode& node);
    void Append(int32_t nodeIndex, int32_t subMesh);

    BuiltinParamValues* m_Builtins = nullptr;
    GfxDevice* m_Device = nullptr;
    ShaderPropertySheet* m_Properties = nullptr;
    dynamic_array<RenderNodeBatchEntry> m_Pending;
    dynamic_array<RenderNodeInstanceBuiltins> m_InstanceBuiltins; // beside m_Pending while the layout takes them
    bool m_DynamicBatching = false;
    bool m_Instancing = false;
    bool m_NoBatching = false;
    bool m_InstancingActive = false;
    bool m_WritesPending = false;
    RenderNodeQueue* m_Nodes = nullptr;
    GrabPassList* m_GrabPasses = nullptr;
    RenderNodeDrawCallback* m_DrawSingle = nullptr;
    RenderNodeDrawCallback* m_DrawSecond = nullptr;
    RenderNodeBatchDrawCallback* m_DrawBatch = nullptr;
    uint32_t m_NodeFlags = 0;
    int32_t m_PassResult = -1;
    uint8_t m_PassState = 0;
    uint32_t m_CustomPropertiesHash = 0;
    const void* m_StagePrograms[6] = {};
    InstancingLayoutState m_InstancingState;
    int32_t m_CustomPropertyCount = 0;
    uint8_t m_BatchFlags = kBatchPropertiesFitInstancing;
};

// ---- per-object constants ----

// The last values written, for one pass job.
struct PerObjectConstants
{
    Vector4f lightmapST{1, 1, 0, 0};
    Vector4f dynamicLightmapST{1, 1, 0, 0};
    bool lightmapWritten = false;
    const void* lightmapSource = nullptr; // the last node's realtime-lightmap source object
    Vector4f probeOcclusion{0, 0, 0, 0};
    float lightFade = -1.0f; // none written yet
    Vector4f lightColor{0, 0, 0, 0};
    bool lightColorUnscaled = false; // written for per-instance SH: the fade travels in "vexal_SHC".w
    Vector4f sh[7] = {};
    bool shWritten = false;
    bool shUsesProbes = false;
};
void InitPerObjectConstants(PerObjectConstants& state);

void SetLightmapScaleOffset(BatchRenderer& batch, PerObjectConstants& state, const RenderNode& node);
void SetLightmapMatrix(BatchRenderer& batch, const RenderNode& node);
void SetProbeOcclusion(BatchRenderer& batch, PerObjectConstants& state, const Vector4f& occlusion);
// "_LightColor0": the colour times the fade, zero without a colour.
void SetLightColor(BatchRenderer& batch, PerObjectConstants& state, const Vector4f* color, float fade);
// The seven SH vectors and "LIGHTPROBE_SH".
void SetSH(BatchRenderer& batch, PerObjectConstants& state, ShaderStateContext& passContext, const Vector4f sh[7], bool usesProbes);
// The default SH: six zero vectors and (0, 0, 0, 1).
void GetDefaultSH(Vector4f sh[7]);

struct ForwardLightProbes;
// The node's forward lighting mode: 0 lightmapped, 1 ambient only, 2 blended probes, 3 proxy
// volume, 5 custom SH; without probe positions the probe modes light by the ambient.
int32_t CalculateNodeLightingMode(const RenderNode& node, bool hasProbePositions);
// The deferred passes' SH of a node by its lighting mode: the ambient, its blended probes (a
// proxy-volume node only when its record falls back on probes), its custom SH or the default.
void SetNodeSHForDeferred(BatchRenderer& batch, PerObjectConstants& state, ShaderStateContext& passContext, const RenderNode& node,
                          const ForwardLightProbes& probes, const dynamic_array<ProxyVolumeRecord>& proxyVolumes);
// (1, 1, 1, 1) unless occlusion is asked for a probe-lit node: then its custom value for mode 5
// when it has one, else the probe occlusion of the lights' four channels.
Vector4f GetNodeProbeOcclusionForDeferred(const RenderNode& node, const ForwardLightProbes& probes, bool askOcclusion);

// Built-in indices the setters write (the device's built-in block).
enum PerObjectBuiltin : int32_t
{
    kBuiltinVecLightColorPixel = 35,
    kBuiltinVecWorldTransformParams = 37,
    kBuiltinVecProbesOcclusion = 47,
    kBuiltinVecLODFade = 64,
    kBuiltinVecLightmapST = 66,
    kBuiltinVecDynamicLightmapST = 67,
    kBuiltinVecSHAr = 68,
    kBuiltinVecSpecCube0HDR = 100,
    kBuiltinVecProbeVolumeMin = 111,
    kBuiltinVecProbeVolumeSizeInv = 112,
    kBuiltinVecProbeVolumeParams = 113,
    kBuiltinMatLightmapMatrix = 10,
    kBuiltinMatProbeVolumeWorldToObject = 18,
    kBuiltinTexSpecCube0 = 22,
    kBuiltinTexSpecCube1 = 23,
    kBuiltinTexProbeVolumeSH = 24,
};
enum : int32_t
{
    kKeywordLightProbeSH = 16,
    kKeywordLODFadeCrossFade = 24,
};

// Writes a built-in into the table (marking it changed) and, with a batcher, into its sheet.
void WriteBuiltinVector(BuiltinParamValues& builtins, ShaderPropertySheet* sheet, int32_t index, const Vector4f& value);
void WriteBuiltinMatrix(BuiltinParamValues& builtins, ShaderPropertySheet* sheet, int32_t index, const Matrix4x4f& value);
void WriteBuiltinTexture(BuiltinParamValues& builtins, ShaderPropertySheet* sheet, int32_t index, uint32_t textureID, int32_t dimension);
