#include "Runtime/Misc/ResourceManager.h"
#include <algorithm>
#include <set>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

VX_IMPLEMENT_OBJECT(ResourceManager, ResourceManager, kTypeSealed);

namespace
{
bool DependencyLess(const ResourceManager_Dependency& a, const ResourceManager_Dependency& b) { return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID(); }
bool PathLess(const StringPPtrPair& a, const StringPPtrPair& b) { return a.first < b.first; }

core::string LowerAscii(const char* text)
{
    core::string lowered(text, kMemTempAlloc);
    for (size_t i = 0; i < lowered.size(); ++i)
        if (lowered[i] >= 'A' && lowered[i] <= 'Z')
            lowered[i] = char(lowered[i] - 'A' + 'a');
    return lowered;
}

bool IsScriptClass(int32_t instanceID)
{
    const RuntimeTypeInfo* scriptType = &TypeRecords::MonoScript;
    if (Object* loaded = FindObjectInMap(instanceID))
        return loaded->GetRuntimeType()->IsDerivedFrom(scriptType);
    // Not loaded yet: the persistent manager knows the class from the file.
    const RuntimeTypeInfo* stored = HasPersistentManager() ? GetPersistentManager().GetTypeOfInstanceID(instanceID) : nullptr;
    return stored != nullptr && stored->IsDerivedFrom(scriptType);
}
}

template <class TransferFunction>
void ResourceManager_Dependency::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Object);
    TRANSFER(m_Dependencies);
}
INSTANTIATE_TEMPLATE_TRANSFER(ResourceManager_Dependency)

ResourceManager::ResourceManager(MemLabelId label, CreationMode mode) : GlobalGameManager(label, mode) {}

template <class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Container);
    TRANSFER(m_DependentAssets);
    if constexpr (TransferFunction::IsReading())
        SortTables();
}
IMPLEMENT_OBJECT_SERIALIZE(ResourceManager)

void ResourceManager::SortTables()
{
    std::stable_sort(m_Container.begin(), m_Container.end(), &PathLess);
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(), &DependencyLess);
}

ResourceManager::range ResourceManager::GetPathRange(const char* path) const
{
    StringPPtrPair key;
    key.first = LowerAscii(path);
    auto found = std::equal_range(m_Container.begin(), m_Container.end(), key, &PathLess);
    return range{&*m_Container.begin() + (found.first - m_Container.begin()), &*m_Container.begin() + (found.second - m_Container.begin())};
}

const ResourceManager_Dependency* ResourceManager::FindDependency(int32_t instanceID) const
{
    ResourceManager_Dependency key;
    key.m_Object = instanceID;
    auto it = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), key, &DependencyLess);
    return it != m_DependentAssets.end() && it->m_Object.GetInstanceID() == instanceID ? &*it : nullptr;
}

void ResourceManager::PreloadDependencyPass(int32_t instanceID, bool scriptsOnly, std::set<int32_t>& visited)
{
    if (visited.count(instanceID) != 0)
        return;
    const ResourceManager_Dependency* entry = FindDependency(instanceID);
    if (entry == nullptr)
        return;
    visited.insert(instanceID);
    for (const PPtr<Object>& dependency : entry->m_Dependencies)
    {
        const int32_t id = dependency.GetInstanceID();
        if (!scriptsOnly || IsScriptClass(id))
            DereferenceInstanceIDUntyped(id);
        PreloadDependencyPass(id, scriptsOnly, visited);
    }
}

void ResourceManager::PreloadDependencies(int32_t instanceID)
{
    // Scripts first, so the classes of what follows exist.
    std::set<int32_t> scriptsVisited;
    PreloadDependencyPass(instanceID, true, scriptsVisited);
    std::set<int32_t> allVisited;
    PreloadDependencyPass(instanceID, false, allVisited);
}

ResourceManager& GetResourceManager() { return static_cast<ResourceManager&>(GetGlobalManager(kResourceManagerSlot)); }
ResourceManager* GetResourceManagerPtr() { return static_cast<ResourceManager*>(GetGlobalManagerPtr(kResourceManagerSlot)); }

core::string NormalizeResourcePath(const char* path)
{
    core::string normalized = LowerAscii(path);
    std::replace(normalized.begin(), normalized.end(), '\\', '/');
    return normalized;
}
