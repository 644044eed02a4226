#include "Host/GI/Solver.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Host/GI/KitData.h"
#include "Host/GI/UpdateManager.h"

namespace host::gi::Enlighten
{
namespace
{
constexpr float kRGBMRange = 5.0f;
// The system core's section with flag 4 carries the bounce weights.
constexpr int kWeightSection = 1;

uint32_t ReadU32(const uint8_t* at)
{
    uint32_t v = 0;
    std::memcpy(&v, at, 4);
    return v;
}
float ReadF32(const uint8_t* at)
{
    float v = 0;
    std::memcpy(&v, at, 4);
    return v;
}

// Entries of `size` bytes after a u32 count that the block really holds.
uint32_t EntryCount(const DataBlock& block, uint32_t size)
{
    if (block.m_DataStart == nullptr || block.m_Length < 4)
        return 0;
    const uint32_t count = ReadU32(static_cast<const uint8_t*>(block.m_DataStart));
    return std::min(count, uint32_t(block.m_Length - 4) / size);
}

uint8_t ToByte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
} // namespace

uint32_t EncodeRGB9E5(float r, float g, float b)
{
    constexpr int kMantissaBits = 9, kBias = 15, kMaxExponent = 31;
    const float largest = float(511.0 / 512.0 * std::ldexp(1.0, kMaxExponent - kBias));
    // NaN and negative values become 0.
    auto clampChannel = [&](float v) { return v > 0.0f ? std::min(v, largest) : 0.0f; };
    const float rc = clampChannel(r), gc = clampChannel(g), bc = clampChannel(b);
    const float top = std::max({rc, gc, bc});
    int exponent = 0;
    if (top > 0.0f)
    {
        std::frexp(top, &exponent); // top = f x 2^exponent, f in [0.5, 1)
        exponent = std::max(-kBias - 1, exponent - 1) + 1 + kBias;
    }
    double step = std::ldexp(1.0, exponent - kBias - kMantissaBits);
    if (std::floor(top / step + 0.5) == double(1 << kMantissaBits))
    {
        step *= 2.0;
        ++exponent;
    }
    auto mantissa = [&](float v) { return uint32_t(std::floor(v / step + 0.5)); };
    return mantissa(rc) | (mantissa(gc) << 9) | (mantissa(bc) << 18) | (uint32_t(exponent) << 27);
}

void EncodeRGBM(float r, float g, float b, uint8_t out[4])
{
    const float top = std::max({r, g, b, 0.0f});
    const float m = std::ceil(std::clamp(top / kRGBMRange, 0.0f, 1.0f) * 255.0f) / 255.0f;
    out[3] = uint8_t(m * 255.0f + 0.5f);
    const float scale = m > 0.0f ? 1.0f / (m * kRGBMRange) : 0.0f;
    out[0] = ToByte(r * scale);
    out[1] = ToByte(g * scale);
    out[2] = ToByte(b * scale);
}

void SolveProbeSet(ProbeSet& probeSet, const UpdateManagerWorker& worker)
{
    if (probeSet.m_Output == nullptr || probeSet.m_ProbeCount <= 0)
        return;
    double mean[3] = {0, 0, 0};
    auto environment = worker.m_Environments.find(probeSet.m_EnvironmentGuid);
    if (environment != worker.m_Environments.end() && !environment->second.m_Values.empty())
    {
        const std::vector<float>& values = environment->second.m_Values;
        const size_t texels = values.size() / 4;
        for (size_t t = 0; t < texels; ++t)
            for (size_t c = 0; c < 3; ++c)
                mean[c] += values[t * 4 + c];
        for (double& m : mean)
            m /= double(texels);
    }
    constexpr size_t kCoefficients = 9, kRecord = 27;
    for (int32_t p = 0; p < probeSet.m_ProbeCount; ++p)
    {
        float* record = probeSet.m_Output + size_t(p) * kRecord;
        std::fill(record, record + kRecord, 0.0f);
        for (size_t c = 0; c < 3; ++c)
            record[c * kCoefficients] = float(mean[c]);
    }
}

void SolveLighting(const InputWorkspace* workspace, SystemSolutionSpace* space, const UpdateManagerWorker& worker, const SurfaceInputs& surface, std::vector<float>& lighting)
{
    const uint32_t points = workspace != nullptr ? EntryCount(workspace->m_Main, 16) : 0;
    const uint8_t* records = points > 0 ? static_cast<const uint8_t*>(workspace->m_Main.m_DataStart) + 4 : nullptr;
    std::vector<float> total(size_t(points) * 3, 0.0f), incoming(size_t(points) * 3, 0.0f);

    for (const auto& [id, light] : worker.m_Lights)
    {
        if (light.m_Type != kDirectionalLightKind)
            continue;
        DirectionalLight payload;
        std::memcpy(&payload, light.m_Payload, sizeof(payload));
        for (uint32_t i = 0; i < points; ++i)
        {
            // The light travels along its direction; a point facing it takes the cosine.
            const uint8_t* normal = records + size_t(i) * 16;
            const float towards[3] = {-payload.m_Direction[0], -payload.m_Direction[1], -payload.m_Direction[2]};
            const float cosine = ReadF32(normal) * towards[0] + ReadF32(normal + 4) * towards[1] + ReadF32(normal + 8) * towards[2];
            if (!(cosine > 0.0f))
                continue;
            for (int c = 0; c < 3; ++c)
            {
                total[size_t(i) * 3 + size_t(c)] += cosine * payload.m_Color[c];
                incoming[size_t(i) * 3 + size_t(c)] += cosine * towards[c];
            }
        }
    }

    // One bounce a solve: what the sending points held after the previous solve.
    const RadSystemCore* core = space != nullptr ? space->m_Core : nullptr;
    const std::vector<float>& albedo = surface.albedo;
    const bool hasAlbedo = albedo.size() == total.size() && lighting.size() == total.size();
    const bool hasEmission = surface.emission.size() == total.size();
    if (core != nullptr && (hasAlbedo || hasEmission))
    {
        const DataBlock& weights = core->m_Sections[kWeightSection];
        const uint32_t count = EntryCount(weights, 12);
        const uint8_t* entry = count > 0 ? static_cast<const uint8_t*>(weights.m_DataStart) + 4 : nullptr;
        const float bounce = worker.m_WorkerProperties.m_BounceScale;
        for (uint32_t k = 0; k < count; ++k, entry += 12)
        {
            const uint32_t to = ReadU32(entry), from = ReadU32(entry + 4);
            const float weight = ReadF32(entry + 8);
            if (to >= points || from >= points)
                continue;
            for (size_t c = 0; c < 3; ++c)
            {
                const size_t sent = size_t(from) * 3 + c;
                const float leaving = (hasAlbedo ? albedo[sent] * lighting[sent] : 0.0f) + (hasEmission ? surface.emission[sent] : 0.0f);
                total[size_t(to) * 3 + c] += bounce * weight * leaving;
            }
        }
    }
    lighting = total;

    if (space == nullptr || core == nullptr)
        return;
    const IGpuTextureUpdater* irradiance = space->m_Outputs[0] != nullptr ? space->m_Outputs[0]->GetTextureUpdater() : nullptr;
    const IGpuTextureUpdater* direction = space->m_Outputs[1] != nullptr ? space->m_Outputs[1]->GetTextureUpdater() : nullptr;
    const DataBlock& texels = core->m_Main;
    const uint64_t mapped = texels.m_DataStart != nullptr && texels.m_Length > 0 ? uint64_t(texels.m_Length) / 4 : 0;
    const float scale = worker.m_WorkerProperties.m_IndirectOutputScale;
    const bool rgb9e5 = irradiance != nullptr && irradiance->IsFormat(kGpuTextureFormatRGB9E5);
    for (int32_t y = 0; y < space->m_Height; ++y)
        for (int32_t x = 0; x < space->m_Width; ++x)
        {
            const uint64_t index = uint64_t(y) * uint64_t(space->m_Width) + uint64_t(x);
            // A texel showing no point stays black.
            uint32_t point = index < mapped ? ReadU32(static_cast<const uint8_t*>(texels.m_DataStart) + index * 4) : points;
            const bool lit = point < points;
            const float* value = lit ? &total[size_t(point) * 3] : nullptr;
            if (irradiance != nullptr)
            {
                uint8_t* row = static_cast<uint8_t*>(irradiance->GetTextureData()) + int64_t(y) * irradiance->GetRowPitch();
                const float r = lit ? value[0] * scale : 0.0f, g = lit ? value[1] * scale : 0.0f, b = lit ? value[2] * scale : 0.0f;
                if (rgb9e5)
                {
                    const uint32_t packed = EncodeRGB9E5(r, g, b);
                    std::memcpy(row + size_t(x) * 4, &packed, 4);
                }
                else
                    EncodeRGBM(r, g, b, row + size_t(x) * 4);
            }
            if (direction != nullptr)
            {
                uint8_t* out = static_cast<uint8_t*>(direction->GetTextureData()) + int64_t(y) * direction->GetRowPitch() + size_t(x) * 4;
                const float* d = lit ? &incoming[size_t(point) * 3] : nullptr;
                const float length = d != nullptr ? std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) : 0.0f;
                for (int c = 0; c < 3; ++c)
                    out[c] = ToByte(length > 0.0f ? d[c] / length * 0.5f + 0.5f : 0.5f);
                out[3] = length > 0.0f ? 255 : 0;
            }
        }
}
} // namespace host::gi::Enlighten
