#pragma once
// The kit's solve of one system: light on the system's input points (direct light from the
// worker's directional lights plus one bounce per solve through the precomputed point-to-point
// weights) and the output texels written through the solution space's texture updaters.
#include <cstdint>
#include <vector>

namespace host::gi::Enlighten
{
struct InputWorkspace;
struct SystemSolutionSpace;
class UpdateManagerWorker;

// The points' surface, RGB per point; an empty or short list counts as black.
struct SurfaceInputs
{
    const std::vector<float>& albedo;
    const std::vector<float>& emission;
};

// `lighting` holds the previous solve's point lighting (RGB per point) and receives this one's.
// A sending point passes on its albedo times its lighting plus its emission.
void SolveLighting(const InputWorkspace* workspace, SystemSolutionSpace* space, const UpdateManagerWorker& worker, const SurfaceInputs& surface, std::vector<float>& lighting);

struct ProbeSet;
// Each probe of the set takes the mean radiance of the set's environment as its constant
// coefficient (nine per colour channel, channel by channel); the other coefficients are 0, as
// they are everywhere without an environment.
void SolveProbeSet(ProbeSet& probeSet, const UpdateManagerWorker& worker);

// The shared-exponent form: 9-bit mantissas from bit 0, 9 and 18, the exponent (bias 15) from 27.
uint32_t EncodeRGB9E5(float r, float g, float b);
// RGBM in 8 bits with a range of 5: the colour is rgb x a x 5.
void EncodeRGBM(float r, float g, float b, uint8_t out[4]);
} // namespace host::gi::Enlighten
