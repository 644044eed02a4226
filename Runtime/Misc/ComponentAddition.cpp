#include "Runtime/Misc/ComponentAddition.h"
#include <map>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ComponentRequirementTables.h"
#include "Runtime/Misc/ScriptClassHelpers.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Answers per script class of the attributes installed when they were asked (main thread only).
IScriptComponentAttributes* s_CachedAttributes = nullptr;
std::map<ScriptingClassPtr, ScriptingClassPtr> s_DisallowMultipleCache;

void SetError(core::string* error, const core::string& message)
{
    if (error != nullptr)
        *error = message;
}

bool IsDerived(const RuntimeTypeInfo* type, const RuntimeTypeInfo* base) { return type != nullptr && base != nullptr && type->IsDerivedFrom(base); }

const RuntimeTypeInfo* ComponentType() { return Vexal::Component::GetTypeStatic(); }

Vexal::Component* FindComponentDerivedFrom(const GameObject& gameObject, const RuntimeTypeInfo* base)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Vexal::Component* c = gameObject.GetComponentPtrAtIndex(i))
            if (IsDerived(c->GetRuntimeType(), base))
                return c;
    return nullptr;
}

bool PendingHasDerivedFrom(const ComponentPlan& pending, const RuntimeTypeInfo* base)
{
    for (const ComponentToAdd& entry : pending)
        if (IsDerived(entry.type, base))
            return true;
    return false;
}

// Is this type carried by a managed script class (its components host a managed instance)?
bool IsScriptBackedType(const RuntimeTypeInfo* type) { return type->runtimeTypeIndex != kRuntimeTypeIndexUnassigned && IsManagedObjectHostType(type); }

ScriptingClassPtr ManagedClassOfEntry(const ComponentToAdd& entry) { return entry.scriptClass != nullptr ? entry.scriptClass : GetScriptingClassForRuntimeType(entry.type); }

bool ClassIsOrDerives(ScriptingClassPtr klass, ScriptingClassPtr base) { return klass != nullptr && base != nullptr && (klass == base || ScriptingClassIsSubclassOf(klass, base)); }

const char* ScriptStateMessage(int32_t state)
{
    switch (state)
    {
        case kScriptTypeMonoBehaviour: return nullptr;
        case kScriptTypeNotInitialized: return "Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try again.";
        case kScriptTypeClassNotFound: return "Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!";
        case kScriptTypeClassIsAbstract: return "Can't add script behaviour %s. The script class can't be abstract!";
        case kScriptTypeClassIsInterface: return "Can't add script behaviour %s. The script can't be an interface!";
        case kScriptTypeClassIsGeneric: return "Can't add script behaviour %s. Generic MonoBehaviours are not supported!";
        default: return "Can't add script behaviour %s. The script needs to derive from MonoBehaviour!";
    }
}

int32_t ScriptState(MonoScript& script) { return script.GetClass() == nullptr ? int32_t(kScriptTypeNotInitialized) : script.GetScriptType(); }

ScriptingClassPtr DisallowMultipleClassOf(ScriptingClassPtr scriptClass)
{
    IScriptComponentAttributes* attributes = gScriptComponentAttributes.Get();
    if (attributes != s_CachedAttributes)
    {
        s_DisallowMultipleCache.clear();
        s_CachedAttributes = attributes;
    }
    auto it = s_DisallowMultipleCache.find(scriptClass);
    if (it != s_DisallowMultipleCache.end())
        return it->second;
    ScriptingClassPtr answer = attributes->GetParentTypeDisallowingMultipleInclusion(scriptClass);
    s_DisallowMultipleCache.emplace(scriptClass, answer);
    return answer;
}

core::string NonAbstractDerivedNames(const RuntimeTypeInfo* base)
{
    dynamic_array<const RuntimeTypeInfo*> derived(kMemTempAlloc);
    FindAllDerivedTypes(base, derived, true);
    core::string names;
    for (const RuntimeTypeInfo* type : derived)
    {
        if (!names.empty())
            names += " or ";
        names += "'";
        names += type->className;
        names += "'";
    }
    return names;
}

// A required class: planned unless the game object or the plan already has it.
bool PlanRequirement(GameObject& gameObject, const RuntimeTypeInfo* required, ScriptingClassPtr scriptClass, ComponentPlan& result, ComponentPlan& pending, core::string* error)
{
    if (required->isAbstract)
    {
        SetError(error, Format("Adding component failed. Add required component of type %s to the game object '%s' first.", NonAbstractDerivedNames(required).c_str(), gameObject.GetName()));
        return false;
    }
    return CollectComponentsToAdd(gameObject, required, scriptClass, result, pending, error);
}

bool CheckScriptRules(GameObject& gameObject, ScriptingClassPtr scriptClass, ComponentPlan& result, ComponentPlan& pending, core::string* error)
{
    if (MonoScript* script = FindScriptByClass(scriptClass))
        if (const char* message = ScriptStateMessage(ScriptState(*script)))
        {
            SetError(error, Format(message, script->GetName()));
            return false;
        }
    IScriptComponentAttributes* attributes = gScriptComponentAttributes.Get();
    if (attributes == nullptr)
        return true;

    if (ScriptingClassPtr single = DisallowMultipleClassOf(scriptClass))
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Vexal::Component* c = gameObject.GetComponentPtrAtIndex(i);
            IManagedObjectHost* host = GetManagedObjectHost(c);
            ScriptingClassPtr existing = host != nullptr ? host->GetManagedReference().GetClass() : nullptr;
            if (!ClassIsOrDerives(existing, single))
                continue;
            const char* adding = ScriptingClassGetName(scriptClass);
            const char* present = ScriptingClassGetName(existing);
            if (existing == single)
                SetError(error, Format("Can't add '%s' to %s because a '%s' is already added to the game object!", adding, gameObject.GetName(), present));
            else
                SetError(error, Format("Can't add '%s' to %s because a '%s' is already added to the game object!\nA GameObject can only contain one '%s' component.",
                                       adding, gameObject.GetName(), present, ScriptingClassGetName(single)));
            return false;
        }
    }

    dynamic_array<ScriptingClassPtr> requiredClasses(kMemTempAlloc);
    attributes->GetRequiredComponents(scriptClass, requiredClasses);
    for (ScriptingClassPtr required : requiredClasses)
    {
        bool satisfied = false;
        for (const ComponentToAdd& entry : pending)
            satisfied = satisfied || ClassIsOrDerives(ManagedClassOfEntry(entry), required);
        for (int i = 0; !satisfied && i < gameObject.GetComponentCount(); ++i)
            satisfied = ScriptClassDerivesFrom(*gameObject.GetComponentPtrAtIndex(i), required);
        if (satisfied)
            continue;

        const char* nameSpace = ScriptingClassGetNamespace(required);
        const bool engineNamespace = CompareCaseInsensitive(nameSpace, "VexalEngine") == 0 || BeginsWith(nameSpace, "VexalEngine.");
        const RuntimeTypeInfo* native = engineNamespace ? FindTypeByName(ScriptingClassGetName(required)) : nullptr;
        if (native != nullptr && native->IsDerivedFrom(ComponentType()))
        {
            if (!PlanRequirement(gameObject, native, nullptr, result, pending, error))
                return false;
        }
        else if (FindScriptByClass(required) != nullptr)
        {
            if (!PlanRequirement(gameObject, MonoBehaviour::GetTypeStatic(), required, result, pending, error))
                return false;
        }
    }
    return true;
}

Vexal::Component* CreateEntry(GameObject& gameObject, const ComponentToAdd& entry, core::string* error)
{
    const RuntimeTypeInfo* type = entry.type;
    MonoScript* script = entry.scriptClass != nullptr ? FindScriptByClass(entry.scriptClass) : nullptr;
    const RuntimeTypeInfo* transformType = Transform::GetTypeStatic();

    if (type == transformType && gameObject.QueryComponentExactType(transformType) != nullptr)
    {
        SetError(error, Format("Can't add a %s component because one is already added.", transformType->className));
        return nullptr;
    }
    Object* produced = Object::Produce(ComponentType(), type, 0, kMemBaseObject, CreationMode::Default);
    if (produced == nullptr)
    {
        SetError(error, Format("Failure to create component of type '%s' (0x%08X)", type->className, uint32_t(type->persistentTypeID)));
        return nullptr;
    }
    Vexal::Component* component = static_cast<Vexal::Component*>(produced);
    const int32_t id = component->GetInstanceID();

    if (type->IsDerivedFrom(transformType))
    {
        // Reset before attaching: attaching builds the transform hierarchy from the stored values.
        component->ResetToDefaults();
        if (gameObject.QueryTransform() != nullptr)
        {
            gameObject.ReplaceTransform(component);
            static_cast<Transform*>(component)->ApplyDefaultLayout();
        }
        else
        {
            component->ResetOnAdd();
            gameObject.AddComponentAtFront(component);
        }
    }
    else
    {
        gameObject.AddComponentRaw(component);
        component->SetHideFlags(gameObject.GetHideFlags());
        gameObject.UpdateSupportedMessages();
        if (type->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
        {
            MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(*component);
            if (script != nullptr)
                behaviour.GetManagedReference().SetScript(behaviour, script->GetInstanceID(), nullptr);
            else
                behaviour.GetManagedReference().SetScriptFromClass(behaviour, entry.scriptClass, nullptr);
            if (Object::IDToPointer(id) == nullptr || behaviour.GetClass() == nullptr)
                return nullptr;
        }
        component->ResetToDefaults();
        component->ResetOnAdd();
        if (Object::IDToPointer(id) == nullptr)
            return nullptr;
    }

    MessageData data = MessageData::ObjectData(component);
    gameObject.SendMessageAny(kDidAddComponent, data);
    component->InitAfterLoad(kInitAfterLoadInstantiate);
    return component;
}

GameObject& MakeGameObject(const char* name, bool activate, uint32_t hideFlags, bool setHideFlags, const char* const* classNames)
{
    GameObject* gameObject = static_cast<GameObject*>(ProduceObjectOfClass<GameObject>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(gameObject);
    if (setHideFlags)
        gameObject->SetHideFlags(hideFlags);
    gameObject->ResetToDefaults();
    gameObject->SetName(name);
    gameObject->InitAfterLoad(kInitAfterLoadInstantiate);
    if (activate)
        gameObject->Activate();
    AddComponentsByName(*gameObject, classNames);
    return *gameObject;
}
}

Slot<IScriptComponentAttributes> gScriptComponentAttributes("IScriptComponentAttributes");

void ClearScriptComponentAttributeCache() { s_DisallowMultipleCache.clear(); }

bool CollectComponentsToAdd(GameObject& gameObject, const RuntimeTypeInfo* type, ScriptingClassPtr scriptClass, ComponentPlan& result, ComponentPlan& pending, core::string* error)
{
    const char* typeName = type->className;
    if (gameObject.IsDestroying())
    {
        SetError(error, "Can't add component to object that is being destroyed.");
        return false;
    }
    if (!type->IsDerivedFrom(ComponentType()))
    {
        SetError(error, Format("Can't add component because '%s' is not derived from Component.", typeName));
        return false;
    }
    const ComponentClassSet& conflicts = FindConflictingComponents(type);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Vexal::Component* existing = gameObject.GetComponentPtrAtIndex(i))
            for (const RuntimeTypeInfo* conflict : conflicts)
                if (IsDerived(existing->GetRuntimeType(), conflict))
                {
                    SetError(error, Format("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!", typeName, gameObject.GetName(), existing->GetRuntimeType()->className));
                    return false;
                }
    for (const ComponentToAdd& entry : pending)
        for (const RuntimeTypeInfo* conflict : conflicts)
            if (IsDerived(entry.type, conflict))
            {
                SetError(error, Format("Can't add component '%s' to %s because it conflicts with the '%s' derived component!", typeName, gameObject.GetName(), conflict->className));
                return false;
            }
    if (!AllowsMultipleComponentsOfClass(type) && FindComponentDerivedFrom(gameObject, type) != nullptr)
    {
        SetError(error, Format("Can't add component '%s' to %s because such a component is already added to the game object!", typeName, gameObject.GetName()));
        return false;
    }
    if (type->isAbstract)
    {
        SetError(error, Format("Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.", typeName, typeName));
        return false;
    }
    pending.push_back(ComponentToAdd{type, scriptClass});

    for (const RuntimeTypeInfo* required : FindComponentsRequiredBy(type))
    {
        if (FindComponentDerivedFrom(gameObject, required) != nullptr || PendingHasDerivedFrom(pending, required))
            continue;
        if (!PlanRequirement(gameObject, required, nullptr, result, pending, error))
            return false;
    }
    if (IsScriptBackedType(type) && scriptClass != nullptr && !CheckScriptRules(gameObject, scriptClass, result, pending, error))
        return false;

    result.push_back(ComponentToAdd{type, scriptClass});
    return true;
}

Vexal::Component* AddComponent(GameObject& gameObject, const RuntimeTypeInfo* type, ScriptingClassPtr scriptClass, core::string* error)
{
    if (type == nullptr)
        return nullptr;
    ComponentPlan result(kMemTempAlloc);
    ComponentPlan pending(kMemTempAlloc);
    if (!CollectComponentsToAdd(gameObject, type, scriptClass, result, pending, error) || result.empty())
        return nullptr;
    Vexal::Component* last = nullptr;
    for (const ComponentToAdd& entry : result)
    {
        core::string entryError;
        last = CreateEntry(gameObject, entry, &entryError);
        if (!entryError.empty() && error != nullptr)
            *error += entryError;
    }
    return last;
}

Vexal::Component* AddComponentByName(GameObject& gameObject, const char* className, core::string* error)
{
    static const char kEnginePrefix[] = "VexalEngine.";
    if (BeginsWith(className, kEnginePrefix))
        className += sizeof(kEnginePrefix) - 1;
    const RuntimeTypeInfo* type = FindTypeByName(className);
    if (type != nullptr && type->IsDerivedFrom(ComponentType()))
        return AddComponent(gameObject, type, nullptr, error);
    if (GetMonoManagerPtr() != nullptr)
        if (MonoScript* script = FindScriptByName(className))
            if (ScriptingClassPtr klass = script->GetClass())
                return AddComponent(gameObject, MonoBehaviour::GetTypeStatic(), klass, error);
    if (type != nullptr)
        SetError(error, Format("Can't add component because '%s' is not derived from Component.", className));
    else
        SetError(error, Format("Can't add component because class '%s' doesn't exist!", className));
    return nullptr;
}

void AddComponentsByName(GameObject& gameObject, const char* const* classNames)
{
    if (classNames == nullptr)
        return;
    for (; *classNames != nullptr; ++classNames)
    {
        core::string error;
        if (AddComponentByName(gameObject, *classNames, &error) == nullptr)
            ErrorStringObject(error.c_str(), gameObject.GetInstanceID());
    }
}

Vexal::Component* AddComponentUnchecked(GameObject& gameObject, const RuntimeTypeInfo* type)
{
    Object* produced = Object::Produce(ComponentType(), type, 0, kMemBaseObject, CreationMode::Default);
    if (produced == nullptr)
        return nullptr;
    Vexal::Component* component = static_cast<Vexal::Component*>(produced);
    gameObject.AddComponentRaw(component);
    gameObject.UpdateSupportedMessages();
    component->ResetToDefaults();
    component->ResetOnAdd();
    component->InitAfterLoad(kInitAfterLoadInstantiate);
    return component;
}

int CountComponentsOfType(const GameObject& gameObject, const RuntimeTypeInfo* type)
{
    int count = 0;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Vexal::Component* c = gameObject.GetComponentPtrAtIndex(i))
            count += IsDerived(c->GetRuntimeType(), type) ? 1 : 0;
    return count;
}

GameObject& CreateGameObject(const char* name, const char* const* classNames) { return MakeGameObject(name, true, 0, false, classNames); }

GameObject& CreateGameObjectWithHideFlags(const char* name, bool activate, uint32_t hideFlags, const char* const* classNames)
{
    return MakeGameObject(name, activate, hideFlags, true, classNames);
}
