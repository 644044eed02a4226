#pragma once
// The hashes that decide when realtime GI captures its environment again, and the conversion
// of captured faces into the kit's linear floats.
#include <cstdint>
#include "Host/GI/UpdateManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/Hash128.h"

class Material;
class RenderSettings;

enum EnvironmentImageFormat : int32_t
{
    kEnvironmentImageBytes = 5,  // four bytes per texel, alpha first
    kEnvironmentImageFloats = 6, // four floats per texel, alpha first
};

// One captured face as read back: resolution^2 texels in the given format.
struct EnvironmentFaceImage
{
    int32_t format;
    const uint8_t* bytes;
    const float* floats;
};

// The three quantised components hashed from (0, 0).
Hash128 HashQuantizedVector3(const Vector3f& v);
// Saved properties in any order, lightmap flags, keywords, colour space and albedo boost;
// zero for no material.
Hash128 ComputeMaterialHash(const Material* material);
Hash128 HashSkyboxAndSun(const Material* material, const Vector3f& sunDirection);
// Never zero.
Hash128 ComputeEnvironmentHash(const RenderSettings& settings);
// The face's linear RGB into its block of the buffer; alpha 1.
void ConvertEnvironmentFace(float* buffer, int32_t resolution, float scale, const EnvironmentFaceImage& image, int32_t face, bool gammaEncoded);
// Every texel of the six faces: the colour's RGB made linear, its alpha kept.
void FillEnvironmentColor(float* buffer, int32_t resolution, const ColorRGBAf& gammaColor);
bool ProcessTrilight(float* buffer, int32_t resolution, const RenderSettings& settings);
// The skybox material rendered into the six faces through a temporary target, the device's
// targets, matrices and built-ins put back after; false when nothing could be rendered.
bool CaptureSkybox(float* buffer, int32_t resolution, const RenderSettings& settings);
// The setter every probe set gets, binding it to the runtime's one environment.
void SetProbeSetEnvironmentGuid(host::gi::Enlighten::ProbeSet& probeSet, const host::gi::Geo::GeoGuid& value);
// Stores the environment a new system is lit by, only when it differs.
void SetSystemEnvironmentGuid(host::gi::Enlighten::CpuSystem& system, const host::gi::Geo::GeoGuid& value);
