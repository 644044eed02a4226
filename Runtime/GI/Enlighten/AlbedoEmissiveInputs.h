#pragma once
// A system's albedo and emission as the kit bounces them: its renderers drawn with their
// materials' Meta pass into the system's albedo texture space at twice its resolution, read
// back, dilated, reduced by one 2 x 2 downsample and turned into the kit's buffers.
#include <cstdint>
#include "Host/GI/GeoCore.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/DynamicArray.h"

struct EcmGrid;
struct RadiosityData;
class EnlightenSceneMapping;
class Image;
class MeshRenderer;

enum MetaPassMode : int32_t
{
    kMetaPassAlbedo = 1,
    kMetaPassRealtimeEmission = 2,
    kMetaPassBakedEmission = 4,
    kMetaPassFirstLightmapUVs = 8,
};

struct MetaPassInstance
{
    int32_t rendererID = 0;
    Vector4f scaleOffset{1, 1, 0, 0};
};

// One dilation pass over W x H texels (row stride `stride` texels): an uncovered texel (alpha 0)
// takes the alpha-weighted colour of its covered 3 x 3 neighbours of its own grid value (any,
// without a grid) and their mean alpha; a texel without such neighbours is copied.
void DilateRGBA32(const uint8_t* in, uint8_t* out, int32_t width, int32_t height, int32_t stride, const EcmGrid* grid);
void DilateRGBAHalf(const uint16_t* in, uint16_t* out, int32_t width, int32_t height, int32_t stride, const EcmGrid* grid);
// Halves the image in place: each texel the mean of a 2 x 2 block, output row r at r x stride / 2.
void DownsampleRGBA32(uint8_t* image, int32_t width, int32_t height, int32_t stride);
void DownsampleRGBAHalf(uint16_t* image, int32_t width, int32_t height, int32_t stride);
// `passes` dilations then `downsamples` halvings of a W x H image into `output`, which receives
// (W >> d) x (H >> d) texels. A grid not of the image's size is not used.
void PostProcessAlbedo(const uint8_t* image, int32_t width, int32_t height, int32_t downsamples, int32_t passes, uint8_t* output, const EcmGrid* grid);
void PostProcessEmissive(const uint16_t* image, int32_t width, int32_t height, int32_t downsamples, int32_t passes, uint16_t* output, const EcmGrid* grid);

// The meta renders at W x H into `output` (RGBA8 texels for albedo, four half floats for
// emission); false when the device cannot render them.
bool RenderAlbedo(int32_t width, int32_t height, const dynamic_array<MetaPassInstance>& instances, uint8_t* output, int32_t downsamples, int32_t passes,
                  int32_t mode, bool postProcess, const EcmGrid* grid);
bool RenderEmissive(int32_t width, int32_t height, const dynamic_array<MetaPassInstance>& instances, uint8_t* output, int32_t downsamples, int32_t passes,
                    int32_t mode, bool postProcess, const EcmGrid* grid);
bool RenderAlbedoOrEmissive(bool albedo, int32_t mode, const dynamic_array<MetaPassInstance>& instances, Image& image, bool byteReorder);
void DrawMetaPassInstances(int32_t mode, const dynamic_array<MetaPassInstance>& instances, bool emissive);

// The system's renderers as meta-pass instances, from its entries in the scene mapping.
void BuildMetaPassInstances(const EnlightenSceneMapping& mapping, const host::gi::Geo::GeoGuid& system, dynamic_array<MetaPassInstance>& instances);
// Renders the system's albedo (and emission, or zeros) into its radiosity data's texture data and
// fills the kit's buffers from them.
bool RenderSystemAlbedoAndEmissive(RadiosityData& data, const EnlightenSceneMapping& mapping, const host::gi::Geo::GeoGuid& system, bool withEmission);
// One instance's emission set without rendering: the kit's material workspace and emissive buffer.
bool UpdateEmissiveColourFast(const host::gi::Geo::GeoGuid& instance, RadiosityData* data, const Vector4f& colour);
// The mesh renderer of exactly that class with the instance ID; null for anything else.
MeshRenderer* GetMeshRendererFromInstanceID(int32_t instanceID);
