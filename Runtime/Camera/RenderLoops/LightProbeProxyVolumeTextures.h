#pragma once
// The SH volume textures of a light-probe proxy volume: the double-buffered pairs sized to the
// volume's grid, and their filling from the scene's light probes on parallel jobs. Probe
// (x, y, z) owns texels b * resolution x + x (b = 0..3) of row (y, z): three of the colour
// channels' coefficients (3, 1, 2, 0 - 6), then the four probe-occlusion values.
#include <cstdint>

class LightProbeProxyVolume;

enum : uint32_t
{
    kProxyVolumeProbesPerJob = 64,
};

// Remakes the combined pair when a texture is missing or of another size than the grid asks
// (4 x resolution x, resolution y, resolution z); the same for the realtime pair when needed,
// which is otherwise destroyed. A texture that cannot be made keeps the instance ID 0.
void PrepareProxyVolumeTextures(LightProbeProxyVolume& volume, bool realtimeNeeded);
// Flips the current texture of each pair and samples the probes into the now-current pixel
// buffers (main thread; waits for its jobs). Uploading is the caller's.
void FillProxyVolumeTextures(LightProbeProxyVolume& volume);
