#pragma once
// The skybox drawn around a camera after the opaque geometry: a far-away world matrix at the
// camera, a projection with its far plane at infinity, the sun values the skybox shaders read,
// and either a six-sided box (one face per pass) or a generated sphere. Also the cube-face basis
// table that cube rendering and cube projections share.
#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/DynamicArray.h"

class Camera;
class GfxDevice;
class Material;

// For +X, -X, +Y, -Y, +Z, -Z: the face's right, up and back (minus forward) directions.
struct CubeFaceBasis
{
    Vector3f right, up, back;
};
extern const CubeFaceBasis kCubeFaceBasis[6];

namespace Skybox
{
inline constexpr uint32_t kVertexChannels = 25; // position, colour, first texture coordinate
inline constexpr uint32_t kBoxVertexSize = 24;
inline constexpr uint32_t kSphereVertexSize = 28;

// Nothing without a material; the device's matrices are as before afterwards.
void Draw(Material* material, Camera& camera);
void DrawSixSidedFace(Material& material, int face);
void DrawSphere(Material& material);
void SetSunParameters(Camera& camera, GfxDevice& device);
// The sun's direction (w 0) and colour as the skybox shaders read them.
void SetSunVectors(GfxDevice& device, const Vector4f& direction, const Vector4f& color);
// Six passes in the active sub-shader: one box face each.
bool IsSixSided(Material& material);
// Deletes both vertex buffers when a device exists; graphics shut-down runs it.
void ReleaseBuffers();

// The 36 box vertices (position, colour, uv) and the sphere's triangle corners, as uploaded.
void GenerateBoxVertices(dynamic_array<uint8_t>& out);
void GenerateSphereCorners(dynamic_array<Vector3f>& out);
} // namespace Skybox
