#pragma once
// Adds the light of one square cubemap face to an L2 spherical-harmonics record
// (27 floats: nine coefficients for red, then green, then blue).
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Math/Vector3.h"

// The texel at column j, row i looks along C + u U + v V, u and v in (-1, 1) at texel centres.
// Faces other than ARGB32 or ARGBFloat leave the record unchanged.
void AddCubemapFaceToSphericalHarmonics(float* sh, const ImageReference& face, int faceIndex, const Vector3f& axisU,
                                        const Vector3f& axisV, const Vector3f& centre, bool convertToLinear);
