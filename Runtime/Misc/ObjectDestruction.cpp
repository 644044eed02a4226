#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/ComponentRequirementTables.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

namespace
{

constexpr uint32_t kActivationInProgressMask = 0xF;
constexpr uint32_t kHideFlagDontDestroy = 64;
const char kDestroyedTwice[] = "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char kGameObjectMidActivation[] = "Cannot destroy GameObject while it is being activated or deactivated.";

void LogAgainst(const core::string& message, const Object& object) { ErrorStringObject(message.c_str(), object.GetInstanceID()); }

bool IsImmediateDestructionForbidden() { return (GetExecutionRestrictions() & kDisableImmediateDestruction) != 0; }

bool IsMidActivation(const GameObject& gameObject) { return (gameObject.GetActivationState() & kActivationInProgressMask) != 0; }

const char* ClassName(const Object& object) { return object.GetRuntimeType()->className; }

MonoBehaviour* AsScriptComponent(Vexal::Component& component)
{
    return component.GetRuntimeType() == MonoBehaviour::GetTypeStatic() ? static_cast<MonoBehaviour*>(&component) : nullptr;
}

bool ValidateComponent(Vexal::Component& component, bool skipDependencyCheck)
{
    if (component.Is<MonoBehaviour>() && static_cast<MonoBehaviour&>(component).IsDestroying())
    {
        LogAgainst(kDestroyedTwice, component);
        return false;
    }
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
        return true;
    if (IsImmediateDestructionForbidden())
    {
        LogAgainst("Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.", component);
        return false;
    }
    if (gameObject->IsDestroying())
    {
        LogAgainst(kDestroyedTwice, component);
        return false;
    }
    if (IsMidActivation(*gameObject))
    {
        LogAgainst("Cannot destroy Component while GameObject is being activated or deactivated.", component);
        return false;
    }
    if (!skipDependencyCheck)
    {
        core::string error;
        if (!CanRemoveComponent(component, &error))
        {
            if (!error.empty())
                LogAgainst(error, component);
            return false;
        }
    }
    if (component.Is<Transform>())
    {
        const char* name = ClassName(component);
        LogAgainst(Format("Can't destroy %s component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the %s component is not allowed.",
                          name, gameObject->GetName(), name),
                   component);
        return false;
    }
    return true;
}

bool ValidateGameObject(GameObject& gameObject)
{
    if (IsImmediateDestructionForbidden())
    {
        LogAgainst("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.", gameObject);
        return false;
    }
    if (gameObject.IsDestroying())
    {
        LogAgainst(kDestroyedTwice, gameObject);
        return false;
    }
    if (IsMidActivation(gameObject))
    {
        LogAgainst(kGameObjectMidActivation, gameObject);
        return false;
    }
    if (Transform* transform = gameObject.QueryComponent<Transform>())
        if (Transform* parent = transform->GetParent())
            if (GameObject* parentObject = parent->GetGameObjectPtr())
                if ((parentObject->GetActivationState() & (ActivatingChildren | DeactivatingChildren)) != 0)
                {
                    LogAgainst("Cannot destroy GameObject while it's parent is being activated or deactivated.", gameObject);
                    return false;
                }
    return true;
}

// Depth first, parents before children; a game object mid-activation is left alive with its subtree.
template <class Visit>
void WalkDestroyableHierarchy(GameObject& gameObject, Visit& visit, bool childrenFirst)
{
    if (IsMidActivation(gameObject))
    {
        LogAgainst(kGameObjectMidActivation, gameObject);
        return;
    }
    if (!childrenFirst)
        visit(gameObject);
    if (Transform* transform = gameObject.QueryComponent<Transform>())
        for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
            if (Transform* child = transform->GetChild(int(i)))
                if (GameObject* childObject = child->GetGameObjectPtr())
                    WalkDestroyableHierarchy(*childObject, visit, childrenFirst);
    if (childrenFirst)
        visit(gameObject);
}

void RemoveComponent(Vexal::Component& component)
{
    const int32_t id = component.GetInstanceID();
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        component.WillDestroyComponent();
        if (Object::IDToPointer(id) != nullptr)
            DeleteObjectInternal(&component);
        return;
    }
    if (gameObject->IsActiveInHierarchy())
    {
        component.Deactivate(DeactivateForComponentDestroy);
        if (Object::IDToPointer(id) == nullptr)
            return;
    }
    component.WillDestroyComponent();
    if (Object::IDToPointer(id) == nullptr)
        return;
    int index = gameObject->GetComponentIndex(&component);
    if (index < 0)
        ErrorString("Component Removing internal failure");
    else
        gameObject->RemoveComponentAtIndex(index);
    DeleteObjectInternal(&component);
}

void DestroyGameObjectHierarchy(GameObject& root)
{
    root.Deactivate(DeactivateForGameObjectDestroy);
    // Detached before it is marked: a game object being destroyed refuses parent changes.
    if (Transform* transform = root.QueryComponent<Transform>())
        if (transform->GetParent() != nullptr)
            transform->SetParent(nullptr, kWorldPositionStays);

    size_t count = 0;
    auto mark = [&count](GameObject& gameObject) {
        if (GameObjectDestroyHook* hook = gGameObjectDestroyHook.Get())
            hook(gameObject);
        gameObject.WillDestroyGameObject();
        count += 1 + size_t(gameObject.GetComponentCount());
    };
    WalkDestroyableHierarchy(root, mark, false);
    if (count == 0)
        return;

    // Listed before anything is committed: a commit takes its transforms off their parents,
    // which would shift the child lists under a walk still going through them.
    dynamic_array<GameObject*> order(kMemTempAlloc);
    order.reserve(count);
    auto list = [&order](GameObject& gameObject) { order.push_back(&gameObject); };
    WalkDestroyableHierarchy(root, list, true);
    BatchDeleteCommand command = BatchDelete::CreateCommand(count);
    for (GameObject* gameObject : order)
    {
        // A link to a component that never loaded (missing, or refused as damaged) is empty.
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            if (Vexal::Component* component = gameObject->GetComponentPtrAtIndex(i))
                AddToBatchDelete(component, command);
        AddToBatchDelete(gameObject, command);
    }
    BatchDelete::Commit(command);
}

void DestroyHighLevelForObjectModel(Object* object, bool forceDestroy) { DestroyObjectHighLevel(object, forceDestroy); }
}

Slot<GameObjectDestroyHook> gGameObjectDestroyHook("GameObjectDestroyHook", SlotUse::kOptional);
Slot<IAssetBundleDestruction> gAssetBundleDestruction("IAssetBundleDestruction");

bool IsDestroyAllowedNow(Object* object)
{
    if (object == nullptr || (object->GetHideFlags() & kHideFlagDontDestroy) == 0)
        return true;
    LogAgainst(Format("Destroying object \"%s\" is not allowed at this time.", object->GetName()), *object);
    return false;
}

bool ValidateDestroyObject(Object* object, bool skipDependencyCheck)
{
    if (object == nullptr)
        return true;
    if (object->Is<Vexal::Component>())
        return ValidateComponent(static_cast<Vexal::Component&>(*object), skipDependencyCheck);
    if (object->Is<GameObject>())
        return ValidateGameObject(static_cast<GameObject&>(*object));
    IAssetBundleDestruction* bundles = gAssetBundleDestruction.Get();
    if (bundles != nullptr && bundles->IsAssetBundleClass(object->GetRuntimeType()))
    {
        LogAgainst("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.", *object);
        return false;
    }
    return true;
}

bool CanRemoveComponent(Vexal::Component& component, core::string* error)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) < 0)
        return false;
    const RuntimeTypeInfo* type = component.GetRuntimeType();
    if (type == Transform::GetTypeStatic())
    {
        if (error != nullptr)
            *error = Format("Can't destroy Transform component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.", gameObject->GetName());
        return false;
    }
    const RuntimeTypeInfo* ignored = component.Is<Transform>() ? Transform::GetTypeStatic() : nullptr;
    MonoBehaviour* removedScript = AsScriptComponent(component);
    ScriptingClassPtr removedClass = removedScript != nullptr ? removedScript->GetClass() : nullptr;

    core::string dependents;
    int equivalents = 0;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Vexal::Component* other = gameObject->GetComponentPtrAtIndex(i);
        if (other == nullptr)
            continue;
        for (const RuntimeTypeInfo* required : FindComponentsRequiredBy(other->GetRuntimeType()))
        {
            if (type->IsDerivedFrom(required) && !(ignored != nullptr && ignored->IsDerivedFrom(required)))
            {
                if (!dependents.empty())
                    dependents += ", ";
                dependents += ClassName(*other);
                break;
            }
        }
        if (removedScript != nullptr)
        {
            MonoBehaviour* otherScript = AsScriptComponent(*other);
            if (otherScript != nullptr && (otherScript == removedScript || (removedClass != nullptr && otherScript->GetClass() == removedClass)))
                ++equivalents;
        }
        else if (other->GetRuntimeType() == type)
            ++equivalents;
    }
    if (equivalents < 2 && !dependents.empty())
    {
        if (error != nullptr)
        {
            core::string name = removedClass != nullptr ? core::string(ScriptingClassGetName(removedClass)) + " (Script)" : core::string(type->className);
            *error = Format("Can't remove %s because %s depends on it", name.c_str(), dependents.c_str());
        }
        return false;
    }
    if (error != nullptr)
        error->clear();
    return true;
}

void RemoveAndDeleteObject(Object& object)
{
    if (object.Is<Vexal::Component>())
        RemoveComponent(static_cast<Vexal::Component&>(object));
    else if (object.Is<GameObject>())
        DestroyGameObjectHierarchy(static_cast<GameObject&>(object));
    else if (IAssetBundleDestruction* bundles = gAssetBundleDestruction.Get(); bundles == nullptr || !bundles->DestroyObject(object))
        DeleteObjectInternal(&object);
}

void DestroyObjectHighLevel(Object* object, bool skipDependencyCheck)
{
    if (object == nullptr)
        return;
    if (ValidateDestroyObject(object, skipDependencyCheck))
        RemoveAndDeleteObject(*object);
}

void SendMessageToEveryone(const EngineMessage& message, MessageData& argument)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindObjectIDsOfType(GameObject::GetTypeStatic(), ids, false);
    for (int32_t id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || !object->Is<GameObject>())
            continue;
        GameObject& gameObject = static_cast<GameObject&>(*object);
        if (gameObject.IsActiveInHierarchy())
            gameObject.SendMessageAny(message, argument);
    }
}

void InstallDestroyObjectHighLevel() { gDestroyObjectHighLevel.Install(&DestroyHighLevelForObjectModel); }
