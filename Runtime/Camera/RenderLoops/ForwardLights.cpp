#include "Runtime/Camera/RenderLoops/ForwardLights.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"


namespace
{
constexpr int32_t kMaxForwardVertexLights = 4, kMaxVertexLitLights = 8;
constexpr int32_t kCustomSHLightingMode = 5;
constexpr uint32_t kLightProbeUsageShift = 15;
constexpr uint32_t kProxyVolumeUsage = 2;
constexpr int kBuiltinVectorProbesOcclusion = 47;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

bool IsDirectional(const ActiveLight& light) { return light.lightType == kLightDirectional; }

float CustomOcclusion(const Vector4f& occlusion, const ActiveLight* light, float fade)
{
    const int32_t channel = light != nullptr ? light->bakingOutput.occlusionMaskChannel : -1;
    const float value = channel >= 0 && channel < 4 ? (&occlusion.x)[channel] : 1.0f;
    return Clamp01(value + fade);
}
} // namespace

void AddLightToSH(const AABB& bounds, const SharedLightData& light, SphericalHarmonicsL2& sh, float weight)
{
    Vector3f direction;
    ColorRGBAf color = light.finalColor;
    if (light.type == kLightDirectional)
        direction = -light.GetForward();
    else
    {
        const Vector3f position = light.GetPosition();
        const Vector3f v = position - bounds.center;
        const float length2 = Dot(v, v);
        direction = length2 > 1e-30f ? v / std::sqrt(length2) : Vector3f(0, 0, 0);
        const float e2 = Dot(bounds.extent, bounds.extent);
        const float range = light.GetEffectiveRange();
        const float r2 = range * range;
        float atten = 1.0f / (1.0f + 25.0f / r2 * std::max(length2, e2));
        if (e2 > r2)
            atten *= r2 / e2;
        color = color * atten;
    }
    sh.AddDirectionalLight(direction, color * weight);
}

void BuildForwardLightsBlock(dynamic_array<uint8_t>& buffer, const LightListEntry* slice, int32_t count, const ActiveLights& active,
                             const RenderNode& node, const ShaderPropertySheet* customProperties, bool dropSecondGroup,
                             const ForwardLightSettings& settings, float shadowFade, const ForwardProxyVolumeRecord* proxyVolumes)
{
    const bool vertexLitPass = (settings.flags & kForwardVertexLitPass) != 0;
    const bool lightmapped = (settings.flags & kForwardLightmapped) != 0;
    const int32_t lightingMode = (settings.flags >> kForwardLightingModeShift) & 7;
    const ActiveLight* records = active.lights.data();

    // 1. The kept entries.
    dynamic_array<LightListEntry> filtered(kMemTempAlloc);
    if (!vertexLitPass && dropSecondGroup)
    {
        for (int32_t i = 0; i < count; ++i)
            if (!records[slice[i].lightIndex].offScreen)
                filtered.push_back(slice[i]);
        slice = filtered.data();
        count = int32_t(filtered.size());
    }

    ForwardLightsBlock block;
    block.lightingMode = lightingMode;
    block.mainLight = nullptr;
    block.mainLightOcclusion = 1.0f;
    block.pixelLightCount = block.vertexLightCount = 0;
    block.pixelToVertexFade = block.vertexToSHFade = 1.0f;
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    dynamic_array<const ActiveLight*> pixel(kMemTempAlloc), vertex(kMemTempAlloc);

    if (vertexLitPass)
    {
        for (int32_t i = 0; i < std::min(count, kMaxVertexLitLights); ++i)
            vertex.push_back(&records[slice[i].lightIndex]);
    }
    else
    {
        // 4. The list's main light, when the node's layer sees it and it has no cookie.
        const uint32_t layerBit = 1u << (node.layer & 31);
        if (active.hasMainLight && !active.lights.empty() && (records[0].cullingMask & layerBit) != 0 && !records[0].hasCookie)
            block.mainLight = &records[0];
        // 5.
        if (lightingMode == 0 || lightingMode == 1)
            sh = settings.probes.ambientProbe;
        // 6.
        int32_t boundary = -1;
        if ((settings.flags & kForwardNoLights) == 0)
            for (int32_t i = 0; i < count; ++i)
            {
                const int32_t index = slice[i].lightIndex;
                const ActiveLight& light = records[index];
                if (index == 0 && block.mainLight != nullptr)
                    continue;
                if (block.mainLight == nullptr && light.renderMode != kLightRenderNotImportant && IsDirectional(light) && !light.hasCookie)
                    block.mainLight = &light;
                else if ((light.renderMode == kLightRenderImportant ||
                          (light.renderMode != kLightRenderNotImportant && int32_t(pixel.size()) < settings.maxPixelLights)) &&
                         (settings.flags & kForwardNoPixelLights) == 0)
                {
                    pixel.push_back(&light);
                    if (int32_t(pixel.size()) == settings.maxPixelLights && light.renderMode != kLightRenderImportant)
                        boundary = i;
                }
                else if (!lightmapped)
                {
                    if (IsDirectional(light) || int32_t(vertex.size()) >= kMaxForwardVertexLights)
                        AddLightToSH(node.transform.worldAABB, *light.lightData, sh, 1.0f);
                    else
                        vertex.push_back(&light);
                }
            }
        // 7. Pixel-to-vertex fade around the pixel boundary.
        const int32_t vertexBefore = int32_t(vertex.size());
        int32_t q = int32_t(pixel.size()) + vertexBefore - 1;
        if (boundary > 0 && boundary < count - 1)
        {
            const float d = slice[boundary - 1].score - slice[boundary + 1].score;
            if (d < 1000.0f)
            {
                block.pixelToVertexFade = Clamp01((slice[boundary].score - slice[boundary + 1].score) / (d + 0.001f));
                if (!lightmapped)
                {
                    const ActiveLight& edge = records[slice[boundary].lightIndex];
                    if (IsDirectional(edge))
                        AddLightToSH(node.transform.worldAABB, *edge.lightData, sh, 1.0f - block.pixelToVertexFade);
                    else
                    {
                        if (vertexBefore == kMaxForwardVertexLights)
                        {
                            q = int32_t(pixel.size()) + vertexBefore - 2;
                            vertex.pop_back();
                        }
                        vertex.insert(vertex.begin(), &edge);
                    }
                }
            }
        }
        // 8. Vertex-to-SH fade.
        if (!vertex.empty() && q > 0 && q < count - 1)
        {
            const float d = slice[q - 1].score - slice[q + 1].score;
            if (d < 1000.0f)
                block.vertexToSHFade = Clamp01((slice[q].score - slice[q + 1].score) / (d + 0.001f));
        }
        // 10. Blended probes.
        if (lightingMode >= 2 && lightingMode <= 4)
        {
            bool blend = true;
            if (((node.rendererData.flags >> kLightProbeUsageShift) & 7) == kProxyVolumeUsage)
            {
                static const ForwardProxyVolumeRecord kDefaultRecord;
                const ForwardProxyVolumeRecord& record =
                    node.lightProbeProxyVolumeIndex >= 0 && proxyVolumes != nullptr ? proxyVolumes[node.lightProbeProxyVolumeIndex] : kDefaultRecord;
                blend = record.probeFallback;
            }
            if (blend)
                if (IForwardLightProbeSampling* sampling = GetForwardLightProbeSampling())
                    sampling->InterpolateProbes(settings.probes, node, lightingMode, sh);
        }
    }

    block.pixelLightCount = int32_t(pixel.size());
    block.vertexLightCount = int32_t(vertex.size());
    // 11. SH output.
    sh.GetShaderConstants(block.shVectors);
    if (lightingMode == kCustomSHLightingMode && customProperties != nullptr)
        for (int i = 0; i < SphericalHarmonicsL2::kShaderConstantCount; ++i)
        {
            const int offset = customProperties->FindVectorPropertyOffset(FastPropertyName(kBuiltinVectorNameTag | (kShaderVecSHAr + i)));
            if (offset >= 0)
                block.shVectors[i] = customProperties->GetValueAt<Vector4f>(offset);
        }

    // 12. Occlusion factors.
    dynamic_array<const ActiveLight*> listed(kMemTempAlloc);
    listed.insert(listed.end(), pixel.begin(), pixel.end());
    listed.insert(listed.end(), vertex.begin(), vertex.end());
    dynamic_array<float> occlusion(kMemTempAlloc);
    occlusion.resize_initialized(listed.size(), 1.0f);
    const int customOffset = lightingMode == kCustomSHLightingMode && customProperties != nullptr
                                 ? customProperties->FindVectorPropertyOffset(FastPropertyName(kBuiltinVectorNameTag | kBuiltinVectorProbesOcclusion))
                                 : -1;
    if (!vertexLitPass && customOffset >= 0)
    {
        const Vector4f probes = customProperties->GetValueAt<Vector4f>(customOffset);
        for (size_t i = 0; i < listed.size(); ++i)
            occlusion[i] = CustomOcclusion(probes, listed[i], shadowFade);
        block.mainLightOcclusion = CustomOcclusion(probes, block.mainLight, shadowFade);
    }
    else if (!vertexLitPass && lightingMode >= 2 && settings.probes.hasTetrahedra)
    {
        IForwardLightProbeSampling* sampling = GetForwardLightProbeSampling();
        auto factor = [&](const ActiveLight* light) {
            const int32_t index = light != nullptr ? light->bakingOutput.probeOcclusionLightIndex : -1;
            const float value = sampling != nullptr ? sampling->GetLightOcclusion(settings.probes, node, index) : 1.0f;
            return Clamp01(value + shadowFade);
        };
        for (size_t i = 0; i < listed.size(); ++i)
            occlusion[i] = factor(listed[i]);
        block.mainLightOcclusion = factor(block.mainLight);
    }

    const size_t start = buffer.size();
    buffer.resize_uninitialized(start + block.GetTotalSize());
    uint8_t* out = buffer.data() + start;
    std::memcpy(out, &block, sizeof(block));
    if (!listed.empty())
    {
        std::memcpy(out + sizeof(block), listed.data(), listed.size() * sizeof(const ActiveLight*));
        std::memcpy(out + sizeof(block) + listed.size() * sizeof(const ActiveLight*), occlusion.data(), occlusion.size() * sizeof(float));
    }
}
