#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ManagedReference.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/Word.h"

void FindActiveGameObjectsWithTag(uint16_t tag, dynamic_array<GameObject*>& out)
{
    const GameObjectListNode& list = GetActiveGameObjectLists().tagged;
    for (const GameObjectListNode* n = list.begin(); n != list.end(); n = n->GetNext())
        if (n->GetOwner()->GetTag() == tag)
            out.push_back(n->GetOwner());
}

namespace
{
const uint16_t kMainCameraTag = 5;
}

Slot<const RuntimeTypeInfo> gCameraType("CameraType");

Vexal::Component* FindMainCamera()
{
    const RuntimeTypeInfo* cameraType = gCameraType.Get();
    if (!cameraType)
        return nullptr;
    dynamic_array<GameObject*> tagged(kMemDynamicArray);
    FindActiveGameObjectsWithTag(kMainCameraTag, tagged);
    for (GameObject* go : tagged)
        if (Vexal::Component* camera = go->QueryComponentByType(cameraType); camera && camera->GetEnabled())
            return camera;
    return nullptr;
}

int32_t StringToTagChecked(const core::string& name, const Object* context)
{
    int32_t contextID = context ? context->GetInstanceID() : 0;
    if (name.empty())
    {
        ErrorStringObject("Tag: tag name is null or empty.", contextID);
        return -1;
    }
    TagManager* tags = GetTagManagerPtr();
    int32_t tag = tags ? tags->StringToTag(name) : -1;
    if (tag == -1)
        ErrorStringObject(Format("Tag: %s is not defined.", name.c_str()).c_str(), contextID);
    return tag;
}

core::string DescribeObject(const Object* object)
{
    if (!object)
        return core::string("null");
    if (IManagedObjectHost* host = GetManagedObjectHost(const_cast<Object&>(*object)))
    {
        core::string className = host->GetManagedReference().GetScriptFullClassName();
        if (!className.empty())
            return Format("%s (%s)", object->GetName(), className.c_str());
    }
    return Format("%s (VexalEngine.%s)", object->GetName(), object->GetRuntimeType()->className);
}

namespace
{
GameObject* GameObjectOf(const Object* object)
{
    if (!object)
        return nullptr;
    if (object->Is(GameObject::GetTypeStatic()))
        return const_cast<GameObject*>(static_cast<const GameObject*>(object));
    if (object->Is(Vexal::Component::GetTypeStatic()))
        return static_cast<const Vexal::Component*>(object)->GetGameObjectPtr();
    return nullptr;
}
}

core::string GetHierarchyPath(const Object* object)
{
    GameObject* go = GameObjectOf(object);
    core::string path;
    if (!go)
        return path;
    for (Transform* t = go->QueryComponent<Transform>(); t; t = t->GetParent())
    {
        core::string name(t->GetGameObject().GetName());
        if (!path.empty())
            name += "/";
        path = name + path;
    }
    return path;
}

core::string GetSceneHierarchyPathText(const Object* object)
{
    core::string path = GetHierarchyPath(object);
    if (path.empty())
        return path;
    return Format("Scene hierarchy path \"%s\"", path.c_str());
}

Transform* GetTransformOfObject(Object* object)
{
    GameObject* go = GameObjectOf(object);
    return go ? go->QueryComponent<Transform>() : nullptr;
}

Vexal::Component* FindAncestorComponent(GameObject& gameObject, const RuntimeTypeInfo* type)
{
    for (Transform* t = gameObject.QueryComponent<Transform>(); t; t = t->GetParent())
        if (Vexal::Component* c = t->GetGameObject().QueryComponentByType(type))
            return c;
    return nullptr;
}

Vexal::Component* FindComponentByTypeOrScript(GameObject& gameObject, const RuntimeTypeInfo* type, MonoScript* script)
{
    if (type != MonoBehaviour::GetTypeStatic())
        return gameObject.QueryComponentByType(type);
    ScriptingClassPtr wanted = script ? script->GetClass() : nullptr;
    if (!wanted)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Vexal::Component* c = gameObject.GetComponentPtrAtIndex(i);
        IManagedObjectHost* host = GetManagedObjectHost(*c);
        if (!host)
            continue;
        ScriptingClassPtr klass = host->GetManagedReference().GetClass();
        if (klass && (klass == wanted || ScriptingClassIsSubclassOf(klass, wanted)))
            return c;
    }
    return nullptr;
}

void CollectComponentsInChildren(GameObject& gameObject, bool includeInactive, const RuntimeTypeInfo* type, dynamic_array<Vexal::Component*>& out)
{
    if (includeInactive || gameObject.IsActiveInHierarchy())
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            if (Vexal::Component* c = gameObject.GetComponentPtrAtIndex(i); c->Is(type))
                out.push_back(c);
    Transform* t = gameObject.QueryComponent<Transform>();
    if (!t)
        return;
    for (Transform* child : t->GetChildrenInternal())
        CollectComponentsInChildren(child->GetGameObject(), includeInactive, type, out);
}


const char* GetPrimitiveName(int kind)
{
    static const char* const kNames[] = {"Sphere", "Capsule", "Cylinder", "Cube", "Plane", "Quad"};
    return kind >= 0 && kind < int(sizeof(kNames) / sizeof(kNames[0])) ? kNames[kind] : nullptr;
}

Slot<PrimitiveFactory> gPrimitiveFactory("PrimitiveFactory");

GameObject* CreatePrimitive(int kind)
{
    const char* name = GetPrimitiveName(kind);
    PrimitiveFactory* factory = gPrimitiveFactory.Get();
    if (!name || !factory)
        return nullptr;
    return factory(kind, name);
}
