#pragma once
// The engine's built-in assets (error shaders, default font, primitive meshes, splash and
// GUI-skin images): a fixed table, found by name and class in the built-in resources file.
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

class Object;
struct RuntimeTypeInfo;

class BuiltinResourceManager
{
public:
    struct Resource
    {
        const char* name;
        const RuntimeTypeInfo* type;
        int64_t fileID;
        int32_t instanceID;
        int32_t flag;
    };

    BuiltinResourceManager();

    void InitializeResources();
    bool IsInitialized() const { return m_Initialized; }
    Object* GetResource(const RuntimeTypeInfo* type, const char* name);
    int32_t GetResourceInstanceID(const RuntimeTypeInfo* type, const char* name);
    void DestroyResource(const RuntimeTypeInfo* type, const char* name);
    void UnloadAll();

    const core::string& GetResourcePath() const { return m_ResourcePath; }
    const dynamic_array<Resource>& GetResources() const { return m_Resources; }

private:
    const Resource* Find(const RuntimeTypeInfo* type, const char* name) const;

    core::string m_ResourcePath;
    bool m_Initialized = false;
    dynamic_array<Resource> m_Resources;
};

// The name the persistent manager remaps to the bundle's built-in resources file.
inline constexpr const char* kDefaultResourcesPath = "Library/vexal default resources";

BuiltinResourceManager& GetBuiltinResourceManager();
void InitializeBuiltinResources();
// The native side of the managed built-in resource lookup: by class and name.
Object* GetBuiltinResourceFromManaged(const RuntimeTypeInfo* type, const char* name);
