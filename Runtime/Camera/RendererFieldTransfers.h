#pragma once
// How a renderer stores its material list ("m_Materials", an array of PPtr<Material>) and its
// static-batch record ("m_StaticBatchInfo"); the renderer base's Transfer calls these.
#include <cstdint>
#include "Runtime/BaseClasses/ClassNamedPPtr.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"
#include "Runtime/Utilities/DynamicArray.h"

// The sub-meshes of a statically batched renderer.
struct StaticBatchInfo
{
    uint16_t firstSubMesh = 0;
    uint16_t subMeshCount = 0;
};

template <>
struct SerializeTraits<StaticBatchInfo>
{
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return true; }
    static const char* GetTypeString(const void* = nullptr) { return "StaticBatchInfo"; }
    template <class TransferFunction>
    static void Transfer(StaticBatchInfo& info, TransferFunction& transfer)
    {
        transfer.Transfer(info.firstSubMesh, "firstSubMesh");
        transfer.Transfer(info.subMeshCount, "subMeshCount");
    }
};

template <class TransferFunction>
void TransferRendererMaterials(TransferFunction& transfer, dynamic_array<MaterialPPtr>& materials)
{
    transfer.Transfer(materials, "m_Materials");
}

template <class TransferFunction>
void TransferStaticBatchInfo(TransferFunction& transfer, StaticBatchInfo& info)
{
    transfer.Transfer(info, "m_StaticBatchInfo");
}
