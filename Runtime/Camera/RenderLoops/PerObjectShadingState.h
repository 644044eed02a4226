#pragma once
// The per-object built-in values a pass keeps current while it walks its nodes: the LOD
// cross-fade, the winding sign, the ambient SH, the light-probe proxy volume and the two
// blended reflection probes. Each setter writes the device's built-in table and, with a
// batcher, its sheet, flushing the pending nodes first so that no batch spans two values.
#include <cstdint>
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbeBlendData.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class GfxDevice;
struct ShaderStateContext;

struct LODFadeState
{
    BatchRenderer* batch = nullptr;
    BuiltinParamValues* builtins = nullptr;
    float lastFade = 0.0f;
};

// min(floor(16 f), 15) / 16
float QuantizeLODFade(float fade);
void ResetLODFade(LODFadeState& state, BatchRenderer* batch, BuiltinParamValues& builtins);
void ApplyLODFade(LODFadeState& state, float fade);
void SetLODFadeDirect(GfxDevice& device, ShaderStateContext& passContext, float fade);
void SetLODCrossFadeKeyword(ShaderStateContext& passContext, bool on);
void SetWorldTransformSign(GfxDevice& device, bool mirrored);
void SetSHConstants(BuiltinParamValues& builtins, ShaderStateContext& passContext, const Vector4f sh[7], bool enable);

struct ProxyVolumeState
{
    int32_t lastIndex = -1;
    int32_t lastMode = 4;
    BatchRenderer* batch = nullptr;
    ProxyVolumeRecord defaultRecord;
};
void ResetProxyVolumeState(ProxyVolumeState& state, BatchRenderer& batch, const ProxyVolumeRecord& defaultRecord);
void ApplyProxyVolume(BatchRenderer& batch, const ProxyVolumeRecord& record, int32_t lightingMode, bool enabled);

struct ReflectionProbeState
{
    ReflectionProbeBlendData last;
    BatchRenderer* batch = nullptr;
};
void ResetReflectionProbeState(ReflectionProbeState& state, BatchRenderer& batch);
void ApplyReflectionProbes(BatchRenderer& batch, const ReflectionProbeBlendData& data);
// Applies the data only when it differs, byte for byte, from the last applied.
void ApplyReflectionProbesIfChanged(ReflectionProbeState& state, const ReflectionProbeBlendData& data);
