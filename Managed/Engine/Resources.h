// Loading assets from the player's resource folders and the engine's built-in resources, and
// releasing the assets nothing references any more.
#pragma once
#include "Managed/Engine/Component.h"
#include "Managed/Engine/YieldInstructions.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Resources_Load, "VexalEngine.Resources::Load(System.String,System.Type)", ScriptingObjectPtr (*)(ScriptingStringPtr, ScriptingObjectPtr));
VX_MANAGED_ICALL(Resources_GetBuiltinResource, "VexalEngine.Resources::GetBuiltinResource(System.Type,System.String)",
                 ScriptingObjectPtr (*)(ScriptingObjectPtr, ScriptingStringPtr));
VX_MANAGED_ICALL(Resources_UnloadUnusedAssets, "VexalEngine.Resources::UnloadUnusedAssets()", ScriptingObjectPtr (*)());
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_Resources(F, S, M, X) \
    M("Load", &Resources::LoadAny, MethodAttr::Public) \
    M("Load", static_cast<VexalEngine::Object* (*)(vexrt::String*, vexrt::Object*)>(&Resources::Load), MethodAttr::Public) \
    M("GetBuiltinResource", static_cast<VexalEngine::Object* (*)(vexrt::Object*, vexrt::String*)>(&Resources::GetBuiltinResource), MethodAttr::Public) \
    M("UnloadUnusedAssets", &Resources::UnloadUnusedAssets, MethodAttr::Public)
class Resources : public vexrt::Object
{
    VX_CLASS(Resources, vexrt::Object, "VexalEngine", "Resources", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)

    // Every engine object matches the base type.
    static VexalEngine::Object* LoadAny(vexrt::String* path);
    static VexalEngine::Object* Load(vexrt::String* path, vexrt::Object* systemTypeInstance);
    static VexalEngine::Object* GetBuiltinResource(vexrt::Object* type, vexrt::String* path);
    static AsyncOperation* UnloadUnusedAssets();

    template <class T>
    static T* Load(vexrt::String* path)
    {
        return CastManaged<T>(Load(path, vexrt::TypeObjectOf(vexrt::ClassOf<T>())));
    }
    template <class T>
    static T* GetBuiltinResource(vexrt::String* path)
    {
        return CastManaged<T>(GetBuiltinResource(vexrt::TypeObjectOf(vexrt::ClassOf<T>()), path));
    }
    // A new array of T holding each object cast to T; null stays null.
    template <class T>
    static vexrt::ArrayOf<T*>* ConvertObjects(ObjectArrayOf* objects)
    {
        if (!objects)
            return nullptr;
        auto* converted = vexrt::ArrayOf<T*>::New(int32_t(objects->Length()));
        for (uint32_t i = 0; i < objects->Length(); ++i)
            converted->Elements()[i] = CastManaged<T>(objects->Elements()[i]);
        return converted;
    }
};

template <class T>
vexrt::ArrayOf<T*>* Object::FindObjectsOfType()
{
    return Resources::ConvertObjects<T>(FindObjectsOfType(vexrt::TypeObjectOf(vexrt::ClassOf<T>())));
}

// A load of one resource by path and type; its asset is the load's result once it is done.
#define VX_MEMBERS_ResourceRequest(F, S, M, X) \
    F(vexrt::String*, m_Path, FieldAttr::Assembly) \
    F(vexrt::Object*, m_Type, FieldAttr::Assembly) \
    M("get_asset", &ResourceRequest::get_asset, MethodAttr::Public | MethodAttr::SpecialName)
class ResourceRequest : public AsyncOperation
{
    VX_CLASS(ResourceRequest, AsyncOperation, "VexalEngine", "ResourceRequest", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    VexalEngine::Object* get_asset() { return Resources::Load(m_Path, m_Type); }
};

} // namespace VexalEngine
