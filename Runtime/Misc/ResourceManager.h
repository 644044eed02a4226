#pragma once
// The global manager that maps the project's resource paths to objects and records each
// such object's dependencies, so loading a resource by path loads what it needs first.
#include <set>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"
#include "Runtime/Utilities/DynamicArray.h"

struct ResourceManager_Dependency
{
    PPtr<Object> m_Object;
    dynamic_array<PPtr<Object>> m_Dependencies{kMemResource};
    DECLARE_SERIALIZE(ResourceManager_Dependency)
};

// Path to object, several objects per path allowed; kept sorted by path, equal paths in stored order.
struct ResourceContainer : dynamic_array<StringPPtrPair>
{
    ResourceContainer() : dynamic_array<StringPPtrPair>(kMemResource) {}
};
template <>
struct SerializeTraits<ResourceContainer>
{
    typedef StringPPtrPair value_type;
    static const char* GetTypeString(const void* = nullptr) { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction>
    static void Transfer(ResourceContainer& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data); }
};

class ResourceManager : public GlobalGameManager
{
    VX_DECLARE_OBJECT(ResourceManager, GlobalGameManager)
    DECLARE_SERIALIZE(ResourceManager)
public:
    typedef const StringPPtrPair* iterator;
    struct range
    {
        iterator first, second;
        iterator begin() const { return first; }
        iterator end() const { return second; }
    };

    ResourceManager(MemLabelId label, CreationMode mode);

    // The entries whose path equals `path` in ASCII lower case, in stored order.
    range GetPathRange(const char* path) const;
    // Loads the dependency closure of an object: scripts first, then everything.
    void PreloadDependencies(int32_t instanceID);

    ResourceContainer& GetContainer() { return m_Container; }
    dynamic_array<ResourceManager_Dependency>& GetDependentAssets() { return m_DependentAssets; }
    // Restores the order lookups rely on after the arrays were changed.
    void SortTables();

private:
    const ResourceManager_Dependency* FindDependency(int32_t instanceID) const;
    void PreloadDependencyPass(int32_t instanceID, bool scriptsOnly, std::set<int32_t>& visited);

    ResourceContainer m_Container;
    dynamic_array<ResourceManager_Dependency> m_DependentAssets{kMemResource};
};

ResourceManager& GetResourceManager();
ResourceManager* GetResourceManagerPtr();
// Resource path lookup of the managed Resources.Load: slashes unified, path lowered.
core::string NormalizeResourcePath(const char* path);
