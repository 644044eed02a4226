#pragma once
// The loaded precomputed data of one GI system and of one probe set, and the working buffers
// a system's albedo and emissive inputs are computed in. Each record owns every block it
// names; copies move that ownership, and exactly one copy is released.
#include <cstdint>
#include "Host/GI/KitData.h"
#include "Runtime/Utilities/Hash128.h"

class ProbeSetPositions;

// The system's ECM grid: width x height 32-bit values (none when the product is not positive).
struct EcmGrid
{
    uint32_t* values = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

struct RadiosityData
{
    host::gi::Enlighten::InputWorkspace* inputWorkspace = nullptr;
    void* visibilityData = nullptr;
    host::gi::Enlighten::RadSystemCore* systemCore = nullptr;
    host::gi::Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData = nullptr;
    host::gi::Geo::GeoRGBXTexture* rgbxTexture = nullptr;
    EcmGrid* ecmGrid = nullptr;
    Hash128 key;
    uint8_t* albedoTextureData = nullptr;
    uint8_t* emissiveTextureData = nullptr;
    void* dynamicMaterialWorkspace = nullptr;
    void* albedoBuffer = nullptr;
    void* emissiveBuffer = nullptr;

    void Release();
    // Makes the five working buffers; false (with the failed ones null) when the record lacks
    // its core, material data or workspace, or the core's size is not valid.
    bool AllocateDynamicBuffers();
    void ReleaseDynamicBuffers();
    // Each getter makes the working buffers first when its own is missing; null when they
    // cannot be made.
    uint8_t* GetAlbedoTextureData();
    uint8_t* GetEmissiveTextureData();
    void* GetDynamicMaterialWorkspace();
    void* GetAlbedoBuffer();
    void* GetEmissiveBuffer();
    // The system's output size halved; false, outputs untouched, without a core.
    bool GetAlbedoTextureSize(int32_t& width, int32_t& height) const;
};

struct ProbeSetData
{
    host::gi::Enlighten::RadProbeSetCore* probeSetCore = nullptr;
    ProbeSetPositions* positions = nullptr;
    Hash128 key;

    void Release();
};

void DestroyEcmGrid(EcmGrid* grid);
