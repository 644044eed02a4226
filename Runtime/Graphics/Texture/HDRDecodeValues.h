#pragma once
// The four floats bound beside an HDR-encoded texture (its "_HDR" companion) that tell shaders
// how to turn its stored colour into linear radiance: x multiplier, y exponent of the
// alpha-derived scale, z offset, w whether alpha carries the scale.
#include <cstdint>
#include "Runtime/Math/Vector4.h"

// encoding: the texture's lightmap format; srgb: nonzero when the project is linear and the
// texture's colour space is 1. The shader property sheet reaches this through its slot.
Vector4f ComputeTextureDecodeValues(int32_t encoding, int32_t srgb);

// The same scaled by an intensity; colorSpace is the active colour space (1 linear). Callers
// without a texture use the values of encoding 0, sRGB 0.
Vector4f GetTextureDecodeValuesWithIntensity(int32_t encoding, int32_t srgb, int32_t colorSpace, float intensity);
