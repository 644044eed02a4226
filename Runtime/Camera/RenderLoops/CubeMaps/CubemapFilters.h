#pragma once
// The two cube filters of realtime reflection probes, drawn face by face with hidden materials:
// a blend of two cubes into a third, and the convolution that blurs a cube's mips down the
// chain (ping-ponging with a partner cube) and optionally resamples them by roughness.
#include <cstdint>

class RenderTexture;
class Texture;

// destination = lerp(b, a, factor) (factor clamped to 0..1) on every mip and face; a null `b`
// blends towards black. False without the "Hidden/CubeBlend" shader.
bool CubemapBlend(Texture& a, Texture* b, RenderTexture& destination, float factor);

enum CubemapConvolveFlags : uint32_t
{
    // The mip just below the first is not copied into the destination first.
    kConvolveSkipFirstCopy = 1u << 0,
};

// Blurs mips firstMip..lastMip (-1: to the end) of `source`, with `destination` as partner; -1
// when a cube or the "Hidden/CubeCopy" and "Hidden/CubeBlur" shaders are missing, else bit 5 of
// the face mask once the chain reached its 1 x 1 mip, else 0.
int32_t CubemapConvolve(RenderTexture* source, RenderTexture* destination, uint32_t flags, int32_t faceMask, int32_t firstMip, int32_t lastMip,
                        bool finalCopy);

// The mip level the final copy samples for destination mip `mip` of a chain that starts at
// `size` texels: the blur radius its roughness asks for, as a level.
float ConvolutionSampleLevel(int32_t size, int32_t mip);

// Forgets the cached hidden materials (they stay with the object system).
void ResetCubemapFilterMaterials();
