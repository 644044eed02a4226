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

// The input workspace's section with flag 2 carries the points' positions, laid as the main
// block's normals.
constexpr int kPositionSection = 0;

float SampleFalloff(const float* table, float distance)
{
    if (!(distance < 1.0f))
        return 0.0f;
    if (table == nullptr)
        return 1.0f;
    const float at = (1.0f - std::max(distance, 0.0f)) * 15.0f;
    const int i = std::min(int(at), 14);
    const float t = at - float(i);
    return table[i] + (table[i + 1] - table[i]) * t;
}

// A point or spot light's falloff towards `position`: the direction towards the light and its
// scale, 0 outside its range.
float Towards(const float lightPosition[4], float range, const float* falloff, const float* position, float towards[3])
{
    if (position == nullptr || !(range > 0.0f))
        return 0.0f;
    float d[3] = {lightPosition[0] - position[0], lightPosition[1] - position[1], lightPosition[2] - position[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(length > 0.0f))
        return 0.0f;
    for (int c = 0; c < 3; ++c)
        towards[c] = d[c] / length;
    return SampleFalloff(falloff, length / range);
}

// The nine real basis functions of a unit direction, times the engine's normalisation of a probe's
// directional light, in its coefficient order.
void ProjectedBasis(const float d[3], float out[9])
{
    const float x = d[0], y = d[1], z = d[2];
    const float basis[9] = {0.2820948f,
                            -0.48860252f * y,
                            0.48860252f * z,
                            -0.48860252f * x,
                            1.0925485f * x * y,
                            -1.0925485f * y * z,
                            0.9461747f * (z * z - 0.33333334f),
                            -1.0925485f * x * z,
                            0.54627424f * (x * x - y * y)};
    const float normalisation[9] = {0.28209478f, -0.32573497f, 0.32573497f, -0.32573497f, 0.27313709f, -0.27313709f, 0.078847893f, -0.27313709f, 0.13656855f};
    for (int k = 0; k < 9; ++k)
        out[k] = basis[k] * normalisation[k];
}

// The direction of texel (u, v) of a cube face, not normalised.
void CubeDirection(int face, float u, float v, float out[3])
{
    // u runs right, v down the face, each from -1 to 1.
    switch (face)
    {
        case 0: out[0] = 1, out[1] = -v, out[2] = -u; break;
        case 1: out[0] = -1, out[1] = -v, out[2] = u; break;
        case 2: out[0] = u, out[1] = 1, out[2] = v; break;
        case 3: out[0] = u, out[1] = -1, out[2] = -v; break;
        case 4: out[0] = u, out[1] = -v, out[2] = 1; break;
        default: out[0] = -u, out[1] = -v, out[2] = -1; break;
    }
}
} // namespace

bool LightArriving(const StoredLight& light, const float* position, float colour[3], float towards[3])
{
    float scale = 0.0f;
    switch (light.m_Type)
    {
        case kDirectionalLightKind:
        {
            DirectionalLight payload;
            std::memcpy(&payload, light.m_Payload, sizeof(payload));
            // The light travels along its direction.
            for (int c = 0; c < 3; ++c)
                towards[c] = -payload.m_Direction[c];
            for (int c = 0; c < 3; ++c)
                colour[c] = payload.m_Color[c];
            return true;
        }
        case kPointLightKind:
        {
            PointLight payload;
            std::memcpy(&payload, light.m_Payload, sizeof(payload));
            scale = Towards(payload.m_Position, payload.m_Range, payload.m_Falloff, position, towards);
            for (int c = 0; c < 3; ++c)
                colour[c] = payload.m_Color[c] * scale;
            break;
        }
        case kSpotlightKind:
        {
            Spotlight payload;
            std::memcpy(&payload, light.m_Payload, sizeof(payload));
            scale = Towards(payload.m_Position, payload.m_Range, payload.m_Falloff, position, towards);
            if (scale > 0.0f)
            {
                const float* d = payload.m_Direction;
                const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                // The cosine between the spot's axis and the way from the light to the place.
                const float along = length > 0.0f ? -(d[0] * towards[0] + d[1] * towards[1] + d[2] * towards[2]) / length : -1.0f;
                const float outer = std::cos(payload.m_SpotAngle * 0.5f), inner = std::cos(payload.m_InnerSpotAngle * 0.5f);
                const float cone = inner > outer ? std::clamp((along - outer) / (inner - outer), 0.0f, 1.0f) : (along >= outer ? 1.0f : 0.0f);
                scale *= cone;
            }
            for (int c = 0; c < 3; ++c)
                colour[c] = payload.m_Color[c] * scale;
            break;
        }
        default: return false;
    }
    return scale > 0.0f;
}

void EnvironmentIrradiance(const Environment& environment, const float normal[3], float out[3])
{
    out[0] = out[1] = out[2] = 0.0f;
    const int32_t n = environment.m_Resolution;
    if (n <= 0 || environment.m_Values.size() < size_t(n) * size_t(n) * 6 * 4)
        return;
    // Each texel weighs its solid angle times the cosine; the weights' own sum divides, so an
    // even environment gives its radiance exactly.
    double sum[3] = {0, 0, 0}, weights = 0;
    for (int face = 0; face < 6; ++face)
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x)
            {
                float d[3];
                const float u = (float(x) + 0.5f) / float(n) * 2.0f - 1.0f, v = (float(y) + 0.5f) / float(n) * 2.0f - 1.0f;
                CubeDirection(face, u, v, d);
                const float r2 = u * u + v * v + 1.0f, r = std::sqrt(r2);
                const float cosine = (d[0] * normal[0] + d[1] * normal[1] + d[2] * normal[2]) / r;
                if (!(cosine > 0.0f))
                    continue;
                const double w = double(cosine) / double(r2 * r);
                const float* texel = &environment.m_Values[((size_t(face) * size_t(n) + size_t(y)) * size_t(n) + size_t(x)) * 4];
                for (int c = 0; c < 3; ++c)
                    sum[c] += w * double(texel[c]);
                weights += w;
            }
    if (weights > 0.0)
        for (int c = 0; c < 3; ++c)
            out[c] = float(sum[c] / weights);
}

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
    // 16 pi / 17 in single precision, as the engine's probes take a directional light.
    constexpr float kDirectionalFactor = 2.9567931f;
    for (int32_t p = 0; p < probeSet.m_ProbeCount; ++p)
    {
        // Made whole aside and then copied: the host reads the output between solves.
        float record[kRecord] = {};
        for (size_t c = 0; c < 3; ++c)
            record[c * kCoefficients] = float(mean[c]);
        const float* position = probeSet.m_Positions != nullptr ? probeSet.m_Positions + size_t(p) * 4 : nullptr;
        for (const auto& [id, light] : worker.m_Lights)
        {
            float colour[3], towards[3], basis[kCoefficients];
            if (!LightArriving(light, position, colour, towards))
                continue;
            ProjectedBasis(towards, basis);
            for (size_t c = 0; c < 3; ++c)
                for (size_t k = 0; k < kCoefficients; ++k)
                    record[c * kCoefficients + k] += basis[k] * colour[c] * kDirectionalFactor;
        }
        std::memcpy(probeSet.m_Output + size_t(p) * kRecord, record, sizeof(record));
    }
}

void SolveLighting(const InputWorkspace* workspace, SystemSolutionSpace* space, const UpdateManagerWorker& worker, const SurfaceInputs& surface,
                   const Environment* environment, std::vector<float>& lighting)
{
    const uint32_t points = workspace != nullptr ? EntryCount(workspace->m_Main, 16) : 0;
    const uint8_t* records = points > 0 ? static_cast<const uint8_t*>(workspace->m_Main.m_DataStart) + 4 : nullptr;
    const uint32_t placed = workspace != nullptr ? std::min(points, EntryCount(workspace->m_Sections[kPositionSection], 16)) : 0;
    const uint8_t* positions = placed > 0 ? static_cast<const uint8_t*>(workspace->m_Sections[kPositionSection].m_DataStart) + 4 : nullptr;
    std::vector<float> total(size_t(points) * 3, 0.0f), incoming(size_t(points) * 3, 0.0f);

    // Points of one surface share a normal: the environment is summed once for each.
    float lastNormal[3] = {0, 0, 0}, ambient[3] = {0, 0, 0};
    bool haveAmbient = false;
    for (uint32_t i = 0; i < points; ++i)
    {
        const uint8_t* record = records + size_t(i) * 16;
        const float normal[3] = {ReadF32(record), ReadF32(record + 4), ReadF32(record + 8)};
        float position[3];
        if (i < placed)
            for (int c = 0; c < 3; ++c)
                position[c] = ReadF32(positions + size_t(i) * 16 + size_t(c) * 4);
        for (const auto& [id, light] : worker.m_Lights)
        {
            // A point facing the light takes the cosine.
            float colour[3], towards[3];
            if (!LightArriving(light, i < placed ? position : nullptr, colour, towards))
                continue;
            const float cosine = normal[0] * towards[0] + normal[1] * towards[1] + normal[2] * towards[2];
            if (!(cosine > 0.0f))
                continue;
            for (int c = 0; c < 3; ++c)
            {
                total[size_t(i) * 3 + size_t(c)] += cosine * colour[c];
                incoming[size_t(i) * 3 + size_t(c)] += cosine * towards[c];
            }
        }
        if (environment != nullptr)
        {
            if (!haveAmbient || std::memcmp(normal, lastNormal, sizeof(normal)) != 0)
            {
                EnvironmentIrradiance(*environment, normal, ambient);
                std::memcpy(lastNormal, normal, sizeof(normal));
                haveAmbient = true;
            }
            for (int c = 0; c < 3; ++c)
                total[size_t(i) * 3 + size_t(c)] += ambient[c];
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
