#pragma once
// The kit's solve of one system: light on the system's input points (direct light from the
// worker's lights and the system's environment plus one bounce per solve through the precomputed
// point-to-point weights) and the output texels written through the solution space's texture
// updaters; and of one probe set: the environment and the lights in each probe's coefficients.
#include <cstdint>
#include <vector>

namespace host::gi::Enlighten
{
struct InputWorkspace;
struct SystemSolutionSpace;
struct Environment;
struct StoredLight;
class UpdateManagerWorker;

// The points' surface, RGB per point; an empty or short list counts as black.
struct SurfaceInputs
{
    const std::vector<float>& albedo;
    const std::vector<float>& emission;
};

// `lighting` holds the previous solve's point lighting (RGB per point) and receives this one's.
// A sending point passes on its albedo times its lighting plus its emission. Points take the
// cosine-weighted mean of the environment (null: none) over the hemisphere they face; point
// lights and spotlights reach only points whose position the workspace carries.
void SolveLighting(const InputWorkspace* workspace, SystemSolutionSpace* space, const UpdateManagerWorker& worker, const SurfaceInputs& surface,
                   const Environment* environment, std::vector<float>& lighting);

// What one light brings to a place (`position` null for a place without one, which only a
// directional light reaches): its colour after range falloff and spot cone, and the unit
// direction towards it. False when it brings nothing. A falloff table's entry i holds the falloff
// at the normalised distance 1 - i / 15, read linearly between entries; without a table the
// light is full up to its range. The spot cone fades linearly from the inner to the outer
// half-angle.
bool LightArriving(const StoredLight& light, const float* position, float colour[3], float towards[3]);

// The cosine-weighted mean radiance of the environment's cube (faces +x, -x, +y, -y, +z, -z,
// rows from the face's top, four floats a texel) over the hemisphere about `normal`.
void EnvironmentIrradiance(const Environment& environment, const float normal[3], float out[3]);

struct ProbeSet;
// Each probe of the set takes the mean radiance of the set's environment as its constant
// coefficient (nine per colour channel, channel by channel), and each light that reaches the
// probe's position adds its colour along the direction towards it, projected on the nine basis
// functions as the engine's probes hold a directional light (basis value times its
// normalisation times the colour times 16 pi / 17).
void SolveProbeSet(ProbeSet& probeSet, const UpdateManagerWorker& worker);

// The shared-exponent form: 9-bit mantissas from bit 0, 9 and 18, the exponent (bias 15) from 27.
uint32_t EncodeRGB9E5(float r, float g, float b);
// RGBM in 8 bits with a range of 5: the colour is rgb x a x 5.
void EncodeRGBM(float r, float g, float b, uint8_t out[4]);
} // namespace host::gi::Enlighten
