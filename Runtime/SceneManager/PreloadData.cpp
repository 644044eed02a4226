#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

VX_IMPLEMENT_OBJECT(PreloadData, PreloadData, kTypeSealed, info.initCallback = &PreloadData::InitializeClass;
                    info.cleanupCallback = &PreloadData::CleanupClass);

namespace
{
void CollectPreloadAssets(Object* preloadData, dynamic_array<int32_t>& out)
{
    if (preloadData != nullptr && preloadData->Is<PreloadData>())
        static_cast<PreloadData*>(preloadData)->GetAssetInstanceIDs(out);
}
} // namespace

void PreloadData::InitializeClass() { gPreloadDataAssetCollector.Install(&CollectPreloadAssets); }

void PreloadData::CleanupClass() { gPreloadDataAssetCollector.Uninstall(&CollectPreloadAssets); }

void PreloadData::GetAssetInstanceIDs(dynamic_array<int32_t>& out) const
{
    out.resize_uninitialized(m_Assets.size());
    for (size_t i = 0; i < m_Assets.size(); ++i)
        out[i] = m_Assets[i].GetInstanceID();
}

template <class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Assets);
    transfer.Align();
    TRANSFER(m_Dependencies);
    transfer.Align();
    TRANSFER(m_ExplicitDataLayout);
}
IMPLEMENT_OBJECT_SERIALIZE(PreloadData)
