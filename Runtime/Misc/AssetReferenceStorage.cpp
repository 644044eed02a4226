#include "Runtime/Misc/AssetReferenceStorage.h"
#include <new>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"

AssetReferenceStorage::AssetReferenceStorage() : m_Counts(kMemAssetReference)
{
    GlobalCallbacks::Get().garbageCollection.Register(&MarkHeld, this);
}

AssetReferenceStorage::~AssetReferenceStorage() { GlobalCallbacks::Get().garbageCollection.Unregister(&MarkHeld, this); }

void AssetReferenceStorage::MarkHeld(const void* storage, GarbageCollectorThreadState* state)
{
    for (const auto& entry : static_cast<const AssetReferenceStorage*>(storage)->m_Counts)
        if (entry.second != 0)
            MarkInstanceID(entry.first, *state);
}

void AssetReferenceStorage::Retain(int32_t instanceID)
{
    if (instanceID != 0)
        ++m_Counts[instanceID];
}

void AssetReferenceStorage::Release(int32_t instanceID)
{
    auto it = m_Counts.find(instanceID);
    if (it == m_Counts.end() || it->second == 0)
        return;
    if (--it->second == 0)
        m_Counts.erase(it);
}

uint32_t AssetReferenceStorage::GetCount(int32_t instanceID) const
{
    auto it = m_Counts.find(instanceID);
    return it != m_Counts.end() ? it->second : 0;
}

AssetReferenceStorage& GetAssetReferenceStorage()
{
    static AssetReferenceStorage* s_Storage = new (VX_MALLOC(kMemAssetReference, sizeof(AssetReferenceStorage))) AssetReferenceStorage();
    return *s_Storage;
}

AssetReference::AssetReference(int32_t instanceID) : m_InstanceID(instanceID) { GetAssetReferenceStorage().Retain(instanceID); }

AssetReference::AssetReference(const AssetReference& other) : m_InstanceID(other.m_InstanceID) { GetAssetReferenceStorage().Retain(m_InstanceID); }

AssetReference& AssetReference::operator=(const AssetReference& other)
{
    if (this != &other)
    {
        GetAssetReferenceStorage().Release(m_InstanceID);
        m_InstanceID = other.m_InstanceID;
        GetAssetReferenceStorage().Retain(m_InstanceID);
    }
    return *this;
}

AssetReference::~AssetReference() { GetAssetReferenceStorage().Release(m_InstanceID); }
