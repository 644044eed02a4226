#pragma once
// Mesh particles baked into the pass buffers: every particle a transformed copy of its mesh
// (one mesh, or one of up to four picked per particle), in the renderer's vertex layout, with
// the mesh's triangles offset into the pass index buffer.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Rendering/ParticleRenderData.h"

class ParticleBuffer;
class ParticleSystemRenderer;
struct ParticleSystemModuleSet;

// A 3x3 linear part by columns and a translation: a mesh vertex v goes to t + M v.
struct MeshParticleTransform
{
    Vector3f column[3];
    Vector3f translation;
    Vector3f Apply(const Vector3f& v) const { return translation + column[0] * v.x + column[1] * v.y + column[2] * v.z; }
    Vector3f Turn(const Vector3f& v) const { return column[0] * v.x + column[1] * v.y + column[2] * v.z; }
};

// The mesh of particle i among the list's meshes; fixed over the particle's life.
int32_t ChooseParticleMeshIndex(const ParticleMeshList& list, const ParticleBuffer& particles, size_t i);

// Fills the list from the renderer's cached meshes for the particles: index sources and
// widths, and the totals under the device's vertex limit. Takes a reference on each mesh's
// data, dropped by ReleaseParticleMeshList. False when 32-bit indices are needed but the
// device takes only 16. An instanced list stops after its meshes: the renderer's
// SetupInstanceData fills the rest.
bool GatherParticleMeshData(const ParticleSystemRenderer& renderer, ParticleMeshList& list, const ParticleBuffer& particles, int32_t context,
                            bool instancing = false);
void ReleaseParticleMeshList(ParticleMeshList& list);

// The per-particle frame of the mesh: basis B, rotation, size and flip, pivot (steps of one
// particle's transform). `basis` is null for the velocity and facing alignments, which build
// it per particle.
void CalculateMeshParticleTransform(MeshParticleTransform& vertex, Vector3f normal[3], const Vector3f& pivot, const Vector3f& flip, size_t i,
                                    const Matrix4x4f& systemMatrix, const Vector3f& scale, const ParticleBuffer& p, bool negateAngles, float roll,
                                    const Vector3f* basis);
void CalculateMeshParticleTransformVelocity(MeshParticleTransform& vertex, Vector3f normal[3], const Vector3f& pivot, const Vector3f& flip, size_t i,
                                            const Matrix4x4f& systemMatrix, const Vector3f& scale, const ParticleBuffer& p, bool negateAngles, float roll);
void CalculateMeshParticleTransformFacing(MeshParticleTransform& vertex, Vector3f normal[3], const Vector3f& pivot, const Vector3f& flip, size_t i,
                                          const Matrix4x4f& systemMatrix, const Vector3f& scale, const ParticleBuffer& p, bool negateAngles, float roll,
                                          const Matrix4x4f& cameraToWorld);

// Copies whole triangles with `base` added, fills what is left of a count that is not a
// multiple of three with the last written index, and answers the output advanced by `count`.
template <class In, class Out>
Out* CopyMeshParticleIndices(Out* out, const In* in, int32_t count, uint32_t base);

// Writes every particle of the job in draw order into `vertices` and `indices`; for an
// instanced list, one instance record per particle into `vertices` (the instance buffer's
// bytes), every mesh's records one run in mesh order.
void WriteMeshParticles(const ParticleMeshList& list, const ParticleRenderData& frame, const ParticleBuffer& p, const ParticleRenderScratch& scratch,
                        const ParticleRendererSettings& settings, const ParticleSheetSettings& sheet, uint8_t* vertices, uint8_t* indices);
