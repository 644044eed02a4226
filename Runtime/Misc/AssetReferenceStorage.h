#pragma once
// Reference counts per instance ID that keep objects alive across the unused-asset
// collection while native code holds them, and the handle that holds one count.
#include <cstdint>
#include "Runtime/Utilities/HashMap.h"

class AssetReferenceStorage
{
public:
    AssetReferenceStorage();
    ~AssetReferenceStorage();
    AssetReferenceStorage(const AssetReferenceStorage&) = delete;
    AssetReferenceStorage& operator=(const AssetReferenceStorage&) = delete;

    void Retain(int32_t instanceID);
    void Release(int32_t instanceID);
    uint32_t GetCount(int32_t instanceID) const;

private:
    static void MarkHeld(const void* storage, struct GarbageCollectorThreadState* state);

    core::hash_map<int32_t, uint32_t> m_Counts;
};

AssetReferenceStorage& GetAssetReferenceStorage();

class AssetReference
{
public:
    AssetReference() = default;
    explicit AssetReference(int32_t instanceID);
    AssetReference(const AssetReference& other);
    AssetReference& operator=(const AssetReference& other);
    ~AssetReference();

    int32_t GetInstanceID() const { return m_InstanceID; }

private:
    int32_t m_InstanceID = 0;
};
