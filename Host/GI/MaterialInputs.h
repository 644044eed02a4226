#pragma once
// A system's surface inputs: the albedo and emissive buffers the solver reads (a 16-byte head
// with the u32 point count, then RGBA floats per point) filled from the host's albedo-space
// textures through the material data's texel map, and the dynamic emission of single instances.
//
// Material data block 1: u32 albedo width, u32 albedo height, one u32 point per texel row by row
// (all-ones: the texel feeds no point), then u32 instance count and per instance its GeoGuid,
// u32 first point and u32 point count. A block too short for its counts maps nothing.
// The dynamic material workspace holds one RGBA quadruple per point: alpha 1 marks a point whose
// emission is the instance's colour (rgb) rather than the texture's.
#include <cstdint>
#include <vector>
#include "Host/GI/GeoCore.h"

namespace host::gi::Enlighten
{
struct ClusterAlbedoWorkspaceMaterialData;

struct TextureParameters
{
    const void* m_Data = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowPitch = 0;
};

// Texel encodings the buffers are filled from.
inline constexpr int32_t kTextureRGBA8 = 1;    // albedo: bytes, 0..255 as 0..1
inline constexpr int32_t kTextureRGBAHalf = 1; // emission: four half floats

// Each point takes the mean of the covered texels (alpha above 0) that feed it; a point no
// covered texel feeds takes 0. False when the texture's size is not the map's or an input is
// missing.
bool InitialiseAlbedoBufferFromTexture(const void* materialWorkspace, const ClusterAlbedoWorkspaceMaterialData* materialData, const TextureParameters& texture,
                                       int32_t encoding, void* albedoBuffer);
// As the albedo, from half floats; points the workspace marks dynamic take its colour.
bool InitialiseEmissiveBufferFromTexture(const void* materialWorkspace, const ClusterAlbedoWorkspaceMaterialData* materialData, const TextureParameters& texture,
                                         int32_t encoding, void* emissiveBuffer);
// The workspace's dynamic colours into a buffer already filled; albedo has none to apply.
bool UpdateAlbedoBuffer(const void* materialWorkspace, const ClusterAlbedoWorkspaceMaterialData* materialData, void* albedoBuffer);
bool UpdateEmissiveBuffer(const void* materialWorkspace, const ClusterAlbedoWorkspaceMaterialData* materialData, void* emissiveBuffer);

// Room to find an instance's points: a u32 first point and u32 count.
uint32_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData);
// Marks the instance's points dynamic with emission 0. The mesh and material identifiers narrow
// the instance's points; all-ones takes all of them. False when the instance is not listed.
bool InitialiseMaterialEmissiveAsDynamic(void* materialWorkspace, const ClusterAlbedoWorkspaceMaterialData* materialData, const Geo::GeoGuid& instance,
                                         const Geo::GeoGuid& mesh, const Geo::GeoGuid& material, void* lookupWorkspace);
// The dynamic points of the instance take `rgb`; false when it is not listed or not dynamic.
bool SetMaterialEmissiveColour(void* materialWorkspace, const ClusterAlbedoWorkspaceMaterialData* materialData, const Geo::GeoGuid& instance,
                               const Geo::GeoGuid& mesh, const Geo::GeoGuid& material, const float rgb[3], void* lookupWorkspace);

// Block 1 of the material data for a texel map and instances (the precompute writes it).
struct MaterialInstanceRange
{
    Geo::GeoGuid m_Instance;
    uint32_t m_FirstPoint = 0;
    uint32_t m_PointCount = 0;
};
std::vector<uint8_t> BuildMaterialMapBlock(int32_t width, int32_t height, const std::vector<uint32_t>& texelPoints, const std::vector<MaterialInstanceRange>& instances);

// A buffer's points as RGB, three floats per point.
std::vector<float> ReadBufferRGB(const void* buffer);
} // namespace host::gi::Enlighten
