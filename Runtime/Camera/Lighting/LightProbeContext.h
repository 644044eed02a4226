#pragma once
// The per-render snapshot through which every pass samples light probes: the scene's ambient
// probe with its seven shader vectors, the loaded light probes' arrays and the realtime
// coefficients. A render node keeps its sampling coordinates (a tetrahedron and weights, or one
// probe); blending coefficients and occlusion from them is read-only and safe on jobs.
#include <cstdint>
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/DynamicArray.h"

struct RenderNode;

struct LightProbeSamplingCoordinates
{
    Vector4f weights{0.0f, 0.0f, 0.0f, 0.0f};
    // A tetrahedron when interpolating, else a probe; -1 for none.
    int32_t index = -1;
    bool interpolate = false;
};

enum LightProbeContextFlags : uint8_t
{
    kLightProbesHavePositions = 1 << 0,
    kLightProbesHaveTetrahedra = 1 << 1,
};

// Which coefficients a probe contributes, by the node's lighting mode.
enum LightProbeSource : int32_t
{
    kLightProbeSourceBaked = 2,
    kLightProbeSourceRealtime = 3,
    kLightProbeSourceBakedAndRealtime = 4,
};

struct LightProbeContext
{
    SphericalHarmonicsL2 ambientProbe{};
    // "vexal_SHAr" .. "vexal_SHC" of the ambient probe.
    Vector4f ambientShaderVectors[SphericalHarmonicsL2::kShaderConstantCount];
    float realtimeProbeIntensity = 1.0f;
    // All four null, or all pointing into the current light probes (realtime may be null there).
    const LightProbeData* tetrahedralization = nullptr;
    const dynamic_array<SphericalHarmonicsL2>* bakedCoefficients = nullptr;
    const dynamic_array<LightProbeOcclusion>* bakedOcclusion = nullptr;
    const dynamic_array<SphericalHarmonicsL2>* realtimeCoefficients = nullptr;
    uint8_t flags = 0;

    // Once per camera render, on the main thread: the lightmap settings' light probes (none
    // for null) and the render settings' linear ambient probe.
    void Init(ILightmapLightProbes* lightmaps, const SphericalHarmonicsL2& ambientProbeForRendering);
    // Init from the installed lightmap settings and the active scene's render settings.
    void InitFromScene();

    // The cell around `position`, walked from `hint`; false (index -1) without tetrahedra.
    bool FindTetrahedron(const Vector3f& position, int32_t hint, LightProbeSamplingCoordinates& coordinates) const;
    static void SetSingleProbe(int32_t probeIndex, LightProbeSamplingCoordinates& coordinates);
    // The blended coefficients of the node.
    void InterpolateProbes(const LightProbeSamplingCoordinates& coordinates, int32_t source, SphericalHarmonicsL2& sh) const;
    void GetProbeSH(int32_t probeIndex, int32_t source, SphericalHarmonicsL2& sh) const;
    // The baked occlusion of one baked light at the node (1 where nothing is known).
    float GetLightOcclusion(const LightProbeSamplingCoordinates& coordinates, int32_t lightIndex) const;
    // Per shadow-mask channel, "vexal_ProbesOcclusion".
    Vector4f GetProbesOcclusion(const LightProbeSamplingCoordinates& coordinates) const;
};


// The coordinates a render node carries.
LightProbeSamplingCoordinates GetNodeProbeCoordinates(const RenderNode& node);
