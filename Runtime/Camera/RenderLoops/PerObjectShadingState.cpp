#include "Runtime/Camera/RenderLoops/PerObjectShadingState.h"
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
int SignClass(float f) { return f < 0.0f ? -1 : f > 0.0f ? 1
                                                         : 0; }

bool SameFadeStep(float a, float b)
{
    if (SignClass(a) != SignClass(b))
        return false;
    if (a < 0.0f)
        return std::abs(a - b) <= 0.000001f;
    if (a == 0.0f)
        return true;
    return std::floor(16.0f * a) == std::floor(16.0f * b);
}

Vector4f FadeVector(float fade)
{
    const float f = std::abs(fade);
    return Vector4f(f, QuantizeLODFade(f), 0.0f, 0.0f);
}

void WriteProxyVolume(BatchRenderer& batch, ShaderPropertySheet* sheet, const ProxyVolumeRecord& record, const Vector4f& sizeInv, float enabled,
                      uint32_t texture)
{
    BuiltinParamValues& b = batch.GetBuiltins();
    const Vector3f lo = record.center - record.halfSize;
    WriteBuiltinVector(b, sheet, kBuiltinVecProbeVolumeMin, Vector4f(lo.x, lo.y, lo.z, 0.0f));
    WriteBuiltinVector(b, sheet, kBuiltinVecProbeVolumeSizeInv, sizeInv);
    WriteBuiltinMatrix(b, sheet, kBuiltinMatProbeVolumeWorldToObject, record.worldToObject);
    WriteBuiltinVector(b, sheet, kBuiltinVecProbeVolumeParams, Vector4f(enabled, record.halfResolution != 0 ? 1.0f : 0.0f, record.parameter, 0.0f));
    WriteBuiltinTexture(b, sheet, kBuiltinTexProbeVolumeSH, texture, 3);
}

void WriteReflectionProbes(BatchRenderer& batch, ShaderPropertySheet* sheet, const ReflectionProbeBlendData& d)
{
    BuiltinParamValues& b = batch.GetBuiltins();
    for (int p = 0; p < 2; ++p)
    {
        const ReflectionProbeSlot& s = d.probes[p];
        const int32_t base = kBuiltinVecSpecCube0HDR + 4 * p; // HDR, BoxMax, BoxMin, ProbePosition
        const Vector3f lo = s.boxCenter - s.boxExtents, hi = s.boxCenter + s.boxExtents;
        WriteBuiltinVector(b, sheet, base, s.hdrDecode);
        WriteBuiltinVector(b, sheet, base + 1, Vector4f(hi.x, hi.y, hi.z, 1.0f));
        WriteBuiltinVector(b, sheet, base + 2, Vector4f(lo.x, lo.y, lo.z, p == 0 ? d.weight0 : 1.0f));
        WriteBuiltinVector(b, sheet, base + 3, s.position);
        WriteBuiltinTexture(b, sheet, p == 0 ? kBuiltinTexSpecCube0 : kBuiltinTexSpecCube1, s.cubeTexture, 4);
    }
}
} // namespace

float QuantizeLODFade(float fade) { return std::min(std::floor(16.0f * fade), 15.0f) / 16.0f; }

void ResetLODFade(LODFadeState& state, BatchRenderer* batch, BuiltinParamValues& builtins)
{
    state.batch = batch;
    state.builtins = &builtins;
    state.lastFade = 0.0f;
    Vector4f& v = builtins.vectors[kBuiltinVecLODFade];
    v = Vector4f(0.0f, 0.0f, 0.0f, v.w);
    builtins.changed = 1;
}

void ApplyLODFade(LODFadeState& state, float fade)
{
    if (SameFadeStep(state.lastFade, fade))
    {
        state.lastFade = fade;
        return;
    }
    if (state.batch != nullptr)
        state.batch->Flush(kBatchBreakGeneric);
    WriteBuiltinVector(*state.builtins, state.batch != nullptr ? &state.batch->GetProperties() : nullptr, kBuiltinVecLODFade, FadeVector(fade));
    if (state.batch != nullptr)
        state.batch->MarkPropertiesPending();
    state.lastFade = fade;
}

void SetLODFadeDirect(GfxDevice& device, ShaderStateContext& passContext, float fade)
{
    BuiltinParamValues& b = device.GetBuiltinParamValues();
    const float f = std::abs(fade);
    b.vectors[kBuiltinVecLODFade] = Vector4f(f, QuantizeLODFade(f), 0.0f, b.vectors[kBuiltinVecLODFade].w);
    b.changed = 1;
    SetLODCrossFadeKeyword(passContext, fade > 0.0f);
}

void SetLODCrossFadeKeyword(ShaderStateContext& passContext, bool on)
{
    if (on)
        passContext.keywords.Enable(kKeywordLODFadeCrossFade);
    else
        passContext.keywords.Disable(kKeywordLODFadeCrossFade);
}

void SetWorldTransformSign(GfxDevice& device, bool mirrored)
{
    BuiltinParamValues& b = device.GetBuiltinParamValues();
    b.vectors[kBuiltinVecWorldTransformParams].w = mirrored ? -1.0f : 1.0f;
    b.changed = 1;
}

void SetSHConstants(BuiltinParamValues& builtins, ShaderStateContext& passContext, const Vector4f sh[7], bool enable)
{
    if (enable)
        passContext.keywords.Enable(kKeywordLightProbeSH);
    else
        passContext.keywords.Disable(kKeywordLightProbeSH);
    for (int i = 0; i < 7; ++i)
        builtins.vectors[kBuiltinVecSHAr + i] = sh[i];
    builtins.changed = 1;
}

void ResetProxyVolumeState(ProxyVolumeState& state, BatchRenderer& batch, const ProxyVolumeRecord& defaultRecord)
{
    state.lastIndex = -1;
    state.lastMode = 4;
    state.batch = &batch;
    state.defaultRecord = defaultRecord;
    WriteProxyVolume(batch, nullptr, defaultRecord, Vector4f(1, 1, 1, 0), 0.0f, defaultRecord.textureA);
}

void ApplyProxyVolume(BatchRenderer& batch, const ProxyVolumeRecord& record, int32_t lightingMode, bool enabled)
{
    batch.Flush(kBatchBreakGeneric);
    const Vector3f& h = record.halfSize;
    const bool degenerate = std::abs(h.x) <= 0.00001f || std::abs(h.y) <= 0.00001f || std::abs(h.z) <= 0.00001f;
    const Vector4f sizeInv = enabled && !degenerate ? Vector4f(0.5f / h.x, 0.5f / h.y, 0.5f / h.z, 0.0f) : Vector4f(1, 1, 1, 0);
    WriteProxyVolume(batch, &batch.GetProperties(), record, sizeInv, enabled ? 1.0f : 0.0f, lightingMode == 3 ? record.textureB : record.textureA);
    batch.MarkPropertiesPending();
}

void ResetReflectionProbeState(ReflectionProbeState& state, BatchRenderer& batch)
{
    std::memset(static_cast<void*>(&state.last), 0, sizeof(state.last));
    state.batch = &batch;
    WriteReflectionProbes(batch, nullptr, state.last);
}

void ApplyReflectionProbes(BatchRenderer& batch, const ReflectionProbeBlendData& data)
{
    batch.Flush(kBatchBreakReflectionProbes);
    WriteReflectionProbes(batch, &batch.GetProperties(), data);
    batch.MarkPropertiesPending();
}

void ApplyReflectionProbesIfChanged(ReflectionProbeState& state, const ReflectionProbeBlendData& data)
{
    if (std::memcmp(&state.last, &data, sizeof(data)) == 0)
        return;
    state.last = data;
    ApplyReflectionProbes(*state.batch, data);
}
