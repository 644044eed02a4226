#include "Runtime/Misc/BuiltinResourceManager.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
bool ResourceLess(const BuiltinResourceManager::Resource& a, const BuiltinResourceManager::Resource& b)
{
    int byName = std::strcmp(a.name, b.name);
    if (byName != 0)
        return byName < 0;
    const int32_t aID = a.type != nullptr ? a.type->persistentTypeID : -1;
    const int32_t bID = b.type != nullptr ? b.type->persistentTypeID : -1;
    return aID < bID;
}

// Asked for before the table exists (the splash and the default material).
bool MayBeAskedEarly(const char* name) { return std::strcmp(name, "Soft.psd") == 0 || std::strcmp(name, "Default-Material.mat") == 0; }
}

BuiltinResourceManager::BuiltinResourceManager() : m_ResourcePath(kDefaultResourcesPath, kMemResource), m_Resources(kMemResource) {}

void BuiltinResourceManager::InitializeResources()
{
    m_Resources.clear();
    IPersistentManager* persistent = GetIPersistentManager();
#define VX_BUILTIN_RESOURCE(fileID, name, klass, flag) \
    m_Resources.push_back(Resource{name, &TypeRecords::klass, fileID, \
                                   persistent != nullptr ? persistent->GetInstanceIDFromPathAndFileID(m_ResourcePath.c_str(), fileID) : 0, flag});
#include "Runtime/Misc/BuiltinResources.def"
#undef VX_BUILTIN_RESOURCE
    std::stable_sort(m_Resources.begin(), m_Resources.end(), &ResourceLess);
    m_Initialized = true;
}

const BuiltinResourceManager::Resource* BuiltinResourceManager::Find(const RuntimeTypeInfo* type, const char* name) const
{
    Resource key{name, type, 0, 0, 0};
    auto it = std::lower_bound(m_Resources.begin(), m_Resources.end(), key, &ResourceLess);
    if (it == m_Resources.end() || std::strcmp(it->name, name) != 0 || it->type != type)
        return nullptr;
    return &*it;
}

Object* BuiltinResourceManager::GetResource(const RuntimeTypeInfo* type, const char* name)
{
    if (!m_Initialized && !MayBeAskedEarly(name))
        return nullptr;
    const Resource* resource = Find(type, name);
    Object* object = nullptr;
    if (resource != nullptr && resource->instanceID != 0)
    {
        object = FindObjectInMap(resource->instanceID);
        if (object == nullptr)
            object = LoadObjectByInstanceID(resource->instanceID);
    }
    if (object != nullptr && object->GetRuntimeType()->IsDerivedFrom(type))
        return object;
    core::string message("The resource ", kMemTempAlloc);
    message += name;
    message += " could not be loaded from the resource file!";
    ErrorString(message.c_str());
    return nullptr;
}

int32_t BuiltinResourceManager::GetResourceInstanceID(const RuntimeTypeInfo* type, const char* name)
{
    const Resource* resource = Find(type, name);
    return resource != nullptr ? resource->instanceID : 0;
}

void BuiltinResourceManager::DestroyResource(const RuntimeTypeInfo* type, const char* name)
{
    const Resource* resource = Find(type, name);
    if (resource == nullptr)
        return;
    if (Object* object = FindObjectInMap(resource->instanceID))
        DeleteObjectInternal(object);
}

void BuiltinResourceManager::UnloadAll()
{
    for (const Resource& resource : m_Resources)
        if (Object* object = FindObjectInMap(resource.instanceID))
            DeleteObjectInternal(object);
    m_Resources.clear();
    m_Initialized = false;
}

BuiltinResourceManager& GetBuiltinResourceManager()
{
    static BuiltinResourceManager* s_Manager = new (VX_MALLOC(kMemResource, sizeof(BuiltinResourceManager))) BuiltinResourceManager();
    return *s_Manager;
}

void InitializeBuiltinResources() { GetBuiltinResourceManager().InitializeResources(); }

Object* GetBuiltinResourceFromManaged(const RuntimeTypeInfo* type, const char* name)
{
    return type != nullptr && name != nullptr ? GetBuiltinResourceManager().GetResource(type, name) : nullptr;
}
