#include "Runtime/GI/Enlighten/RadiosityData.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/Memory/MemoryMacros.h"

using namespace host::gi;

namespace
{
const char kTag[] = "RadiosityData";

template <class T>
void FreeKit(T*& pointer)
{
    Geo::Free(pointer, kTag);
    pointer = nullptr;
}

template <class T>
void FreeStructure(T*& structure, Enlighten::DataBlock* blocks, int count)
{
    if (structure == nullptr)
        return;
    Enlighten::FreeDataBlocks(blocks, count);
    Geo::Delete(structure, kTag);
    structure = nullptr;
}

void* AllocateKit(size_t size) { return Geo::Allocate(size, 16, kTag, __FILE__, __LINE__); }
} // namespace

void DestroyEcmGrid(EcmGrid* grid)
{
    if (grid == nullptr)
        return;
    if (grid->values != nullptr)
        VX_FREE(kMemGI, grid->values);
    grid->~EcmGrid();
    VX_FREE(kMemGI, grid);
}

void RadiosityData::Release()
{
    if (inputWorkspace != nullptr)
        FreeStructure(inputWorkspace, &inputWorkspace->m_Main, 4);
    FreeKit(visibilityData);
    if (systemCore != nullptr)
        FreeStructure(systemCore, &systemCore->m_Main, 4);
    if (materialData != nullptr)
        FreeStructure(materialData, materialData->m_Blocks, 2);
    if (rgbxTexture != nullptr)
        rgbxTexture->Release();
    rgbxTexture = nullptr;
    DestroyEcmGrid(ecmGrid);
    ecmGrid = nullptr;
    ReleaseDynamicBuffers();
}

void RadiosityData::ReleaseDynamicBuffers()
{
    FreeKit(dynamicMaterialWorkspace);
    FreeKit(albedoBuffer);
    FreeKit(emissiveBuffer);
    FreeKit(albedoTextureData);
    FreeKit(emissiveTextureData);
}

bool RadiosityData::AllocateDynamicBuffers()
{
    if (systemCore == nullptr || materialData == nullptr || inputWorkspace == nullptr)
        return false;
    FreeKit(dynamicMaterialWorkspace);
    if (void* memory = AllocateKit(size_t(std::max(0, Enlighten::CalcDynamicMaterialWorkspaceSize(materialData)))))
        dynamicMaterialWorkspace = Enlighten::CreateDynamicMaterialWorkspace(materialData, memory);
    FreeKit(albedoBuffer);
    if (void* memory = AllocateKit(Enlighten::CalcAlbedoBufferSize(inputWorkspace)))
        albedoBuffer = Enlighten::CreateAlbedoBuffer(inputWorkspace, memory);
    FreeKit(emissiveBuffer);
    if (void* memory = AllocateKit(Enlighten::CalcEmissiveBufferSize(inputWorkspace)))
        emissiveBuffer = Enlighten::CreateEmissiveBuffer(inputWorkspace, memory);
    FreeKit(albedoTextureData);
    FreeKit(emissiveTextureData);
    // A core that fails the kit's check has no size: its texel buffers are refused.
    int32_t width = 0, height = 0;
    if (Enlighten::GetTextureSize(systemCore, 1, width, height) && width > 0 && height > 0)
    {
        const size_t texels = size_t(width) * size_t(height);
        albedoTextureData = static_cast<uint8_t*>(AllocateKit(texels * 4));
        emissiveTextureData = static_cast<uint8_t*>(AllocateKit(texels * 8));
        if (albedoTextureData != nullptr)
            std::memset(albedoTextureData, 0, texels * 4);
        if (emissiveTextureData != nullptr)
            std::memset(emissiveTextureData, 0, texels * 8);
    }
    return dynamicMaterialWorkspace != nullptr && albedoBuffer != nullptr && emissiveBuffer != nullptr && albedoTextureData != nullptr && emissiveTextureData != nullptr;
}

uint8_t* RadiosityData::GetAlbedoTextureData()
{
    if (albedoTextureData == nullptr)
        AllocateDynamicBuffers();
    return albedoTextureData;
}

uint8_t* RadiosityData::GetEmissiveTextureData()
{
    if (emissiveTextureData == nullptr)
        AllocateDynamicBuffers();
    return emissiveTextureData;
}

void* RadiosityData::GetDynamicMaterialWorkspace()
{
    if (dynamicMaterialWorkspace == nullptr)
        AllocateDynamicBuffers();
    return dynamicMaterialWorkspace;
}

void* RadiosityData::GetAlbedoBuffer()
{
    if (albedoBuffer == nullptr)
        AllocateDynamicBuffers();
    return albedoBuffer;
}

void* RadiosityData::GetEmissiveBuffer()
{
    if (emissiveBuffer == nullptr)
        AllocateDynamicBuffers();
    return emissiveBuffer;
}

bool RadiosityData::GetAlbedoTextureSize(int32_t& width, int32_t& height) const
{
    if (systemCore == nullptr)
        return false;
    return Enlighten::GetTextureSize(systemCore, 1, width, height);
}

void ProbeSetData::Release()
{
    if (probeSetCore != nullptr)
        FreeStructure(probeSetCore, probeSetCore->m_Sections, 5);
    ProbeSetPositions::Destroy(positions);
    positions = nullptr;
}
