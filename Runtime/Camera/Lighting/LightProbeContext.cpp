#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderSettingsServices.h"


namespace
{
// The probes a set of coordinates blends, with their weights: the tetrahedron's three or four
// vertices, or the single probe at weight 1. False for a tetrahedron out of range.
struct ContributingProbes
{
    int32_t probes[4];
    float weights[4];
    int count = 0;
};

bool GetContributingProbes(const LightProbeContext& context, const LightProbeSamplingCoordinates& c, ContributingProbes& out)
{
    if (!c.interpolate)
    {
        out.probes[0] = c.index;
        out.weights[0] = 1.0f;
        out.count = 1;
        return true;
    }
    if (context.tetrahedralization == nullptr)
        return false;
    const dynamic_array<Tetrahedron>& tetrahedra = context.tetrahedralization->m_Tetrahedralization.m_Tetrahedra;
    if (c.index < 0 || size_t(c.index) >= tetrahedra.size())
        return false;
    const Tetrahedron& cell = tetrahedra[size_t(c.index)];
    out.count = cell.IsOuterCell() ? 3 : 4;
    for (int i = 0; i < out.count; ++i)
    {
        out.probes[i] = cell.indices[i];
        out.weights[i] = c.weights[i];
    }
    return true;
}

const LightProbeOcclusion* OcclusionOf(const LightProbeContext& context, int32_t probe)
{
    const dynamic_array<LightProbeOcclusion>* records = context.bakedOcclusion;
    return records != nullptr && probe >= 0 && size_t(probe) < records->size() ? &(*records)[size_t(probe)] : nullptr;
}

float ProbeLightOcclusion(const LightProbeContext& context, int32_t probe, int32_t lightIndex)
{
    if (const LightProbeOcclusion* record = OcclusionOf(context, probe))
        for (int k = 0; k < 4; ++k)
            if (record->m_ProbeOcclusionLightIndex[k] == lightIndex)
                return record->m_Occlusion[k];
    return 1.0f;
}

} // namespace

bool SearchLightProbeTetrahedron(const LightProbeContext& context, const Vector3f& position, int32_t hint, Vector4f& weights, int32_t& tetrahedron)
{
    LightProbeSamplingCoordinates c;
    const bool found = context.FindTetrahedron(position, hint, c);
    weights = c.weights;
    tetrahedron = c.index;
    return found;
}

LightProbeSamplingCoordinates GetNodeProbeCoordinates(const RenderNode& node)
{
    LightProbeSamplingCoordinates c;
    c.weights = node.lightProbeWeights;
    c.index = node.lightProbeTetrahedronIndex;
    c.interpolate = node.lightProbeInterpolationValid;
    return c;
}

void LightProbeContext::InitFromScene()
{
    SphericalHarmonicsL2 ambient;
    ambient.SetZero();
    if (auto probe = InstalledTableOrEmpty(gRenderSettingsServices).ambientProbeForRendering)
        probe(ambient);
    Init(gLightmapLightProbes.Get(), ambient);
}

void LightProbeContext::Init(ILightmapLightProbes* lightmaps, const SphericalHarmonicsL2& ambientProbeForRendering)
{
    ambientProbe = ambientProbeForRendering;
    ambientProbe.GetShaderConstants(ambientShaderVectors);
    realtimeProbeIntensity = lightmaps != nullptr ? lightmaps->GetRealtimeProbeIntensity() : 1.0f;
    const LightProbes* probes = lightmaps != nullptr ? lightmaps->GetLightProbes() : nullptr;
    flags = 0;
    if (probes != nullptr && probes->GetData().GetProbeCount() != 0)
    {
        tetrahedralization = &probes->GetData();
        bakedCoefficients = &probes->GetBakedCoefficients();
        bakedOcclusion = &probes->GetBakedLightOcclusion();
        realtimeCoefficients = probes->GetRealtimeCoefficients();
        flags = kLightProbesHavePositions;
        if (!tetrahedralization->m_Tetrahedralization.m_Tetrahedra.empty())
            flags |= kLightProbesHaveTetrahedra;
    }
    else
    {
        tetrahedralization = nullptr;
        bakedCoefficients = nullptr;
        bakedOcclusion = nullptr;
        realtimeCoefficients = nullptr;
    }
}

bool LightProbeContext::FindTetrahedron(const Vector3f& position, int32_t hint, LightProbeSamplingCoordinates& c) const
{
    if (tetrahedralization == nullptr || tetrahedralization->m_Tetrahedralization.m_Tetrahedra.empty())
    {
        c.index = -1;
        return false;
    }
    int32_t tetrahedron = hint;
    tetrahedralization->FindTetrahedron(position, tetrahedron, c.weights);
    c.index = tetrahedron;
    c.interpolate = true;
    return true;
}

void LightProbeContext::SetSingleProbe(int32_t probeIndex, LightProbeSamplingCoordinates& c)
{
    c.weights = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    c.index = probeIndex;
    c.interpolate = false;
}

void LightProbeContext::GetProbeSH(int32_t probe, int32_t source, SphericalHarmonicsL2& sh) const
{
    sh.SetZero();
    if (probe < 0)
        return;
    const bool baked = source == kLightProbeSourceBaked || source == kLightProbeSourceBakedAndRealtime;
    const bool realtime = source == kLightProbeSourceRealtime || source == kLightProbeSourceBakedAndRealtime;
    if (baked && bakedCoefficients != nullptr && size_t(probe) < bakedCoefficients->size())
        sh = (*bakedCoefficients)[size_t(probe)];
    if (realtime && realtimeCoefficients != nullptr && size_t(probe) < realtimeCoefficients->size())
        sh.AddWeighted((*realtimeCoefficients)[size_t(probe)], realtimeProbeIntensity);
}

void LightProbeContext::InterpolateProbes(const LightProbeSamplingCoordinates& c, int32_t source, SphericalHarmonicsL2& sh) const
{
    if (!c.interpolate)
    {
        GetProbeSH(c.index, source, sh);
        return;
    }
    sh.SetZero();
    ContributingProbes probes;
    if (!GetContributingProbes(*this, c, probes))
        return;
    for (int i = 0; i < probes.count; ++i)
    {
        SphericalHarmonicsL2 one;
        GetProbeSH(probes.probes[i], source, one);
        sh.AddWeighted(one, probes.weights[i]);
    }
}

float LightProbeContext::GetLightOcclusion(const LightProbeSamplingCoordinates& c, int32_t lightIndex) const
{
    ContributingProbes probes;
    if (lightIndex < 0 || bakedOcclusion == nullptr || bakedOcclusion->empty() || !GetContributingProbes(*this, c, probes))
        return 1.0f;
    if (!c.interpolate)
        return ProbeLightOcclusion(*this, c.index, lightIndex);
    float sum = 0.0f;
    for (int i = 0; i < probes.count; ++i)
        sum += probes.weights[i] * ProbeLightOcclusion(*this, probes.probes[i], lightIndex);
    return sum;
}

Vector4f LightProbeContext::GetProbesOcclusion(const LightProbeSamplingCoordinates& c) const
{
    ContributingProbes probes;
    if (bakedOcclusion == nullptr || bakedOcclusion->empty() || !GetContributingProbes(*this, c, probes))
        return Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    float sums[4] = {};
    bool marked[4] = {};
    for (int i = 0; i < probes.count; ++i)
        if (const LightProbeOcclusion* record = OcclusionOf(*this, probes.probes[i]))
            for (int k = 0; k < 4; ++k)
            {
                const int channel = record->m_OcclusionMaskChannel[k];
                if (channel >= 0 && channel < 4)
                {
                    sums[channel] += probes.weights[i] * record->m_Occlusion[k];
                    marked[channel] = true;
                }
            }
    return Vector4f(marked[0] ? sums[0] : 1.0f, marked[1] ? sums[1] : 1.0f, marked[2] ? sums[2] : 1.0f, marked[3] ? sums[3] : 1.0f);
}
