#pragma once
// One-off inspection textures of a single system's albedo, emission, irradiance or
// directionality, kept current by a content hash that follows the albedo and output updates.
#include <cstdint>
#include "Host/GI/GeoCore.h"
#include "Runtime/Utilities/Hash128.h"

class EnlightenRuntimeManager;
class Texture2D;

// What the debug view holds of one inspection texture.
struct RuntimeTextureEntry
{
    int32_t kind = 0;
    host::gi::Geo::GeoGuid system;
    Hash128 hash;
    Texture2D* texture = nullptr;
};

// The kind hashed with the system's identifier as seed, then the albedo update counter (albedo,
// emissive) or the output update counter (irradiance, directionality, input workspace).
Hash128 ComputeRuntimeTextureHash(const host::gi::Geo::GeoGuid& system, int32_t kind, int32_t albedoUpdates, int32_t outputUpdates);
Hash128 ComputeRuntimeTextureHash(EnlightenRuntimeManager& manager, const host::gi::Geo::GeoGuid& system, int32_t kind);
// Builds and fills the texture at once; null when the system, its data, the buffer or the atlas
// texture the kind needs is missing. Input-workspace textures and terrain-tiled systems are not
// made here.
Texture2D* CreateRuntimeTexture(EnlightenRuntimeManager& manager, const host::gi::Geo::GeoGuid& system, int32_t kind);
// Rebuilds the entry's texture when its content hash changed.
void UpdateRuntimeTexture(EnlightenRuntimeManager& manager, RuntimeTextureEntry& entry);
