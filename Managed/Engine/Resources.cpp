#include "Managed/Engine/Resources.h"

namespace VexalEngine
{
Object* Resources::LoadAny(vexrt::String* path) { return Load(path, vexrt::TypeObjectOf(vexrt::ClassOf<VexalEngine::Object>())); }

Object* Resources::Load(vexrt::String* path, vexrt::Object* systemTypeInstance)
{
    return AsManaged<VexalEngine::Object>(FromScripting(icalls::Resources_Load(ToScripting(path), systemTypeInstance)));
}

Object* Resources::GetBuiltinResource(vexrt::Object* type, vexrt::String* path)
{
    return AsManaged<VexalEngine::Object>(FromScripting(icalls::Resources_GetBuiltinResource(type, ToScripting(path))));
}

AsyncOperation* Resources::UnloadUnusedAssets() { return AsManaged<AsyncOperation>(FromScripting(icalls::Resources_UnloadUnusedAssets())); }
} // namespace VexalEngine
