#include "Runtime/Scripting/ComponentQueries.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ManagedList.h"
#include "Runtime/Scripting/ManagedReference.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace
{
enum SearchKind
{
    kSearchEngineType = 0,
    kSearchScriptClass = 1,
    kSearchInterface = 2,
};

struct Search
{
    SearchKind kind;
    ScriptingClassPtr klass;
    const RuntimeTypeInfo* engineType;
    bool single;
    dynamic_array<Vexal::Component*> found{kMemTempAlloc};
};

ScriptingClassPtr ScriptClassOf(Vexal::Component& component)
{
    IManagedObjectHost* host = GetManagedObjectHost(component);
    return host ? host->GetManagedReference().GetClass() : nullptr;
}

bool Matches(const Search& search, const ComponentPair& pair)
{
    Vexal::Component* component = pair.component;
    if (component == nullptr)
        return false;
    switch (search.kind)
    {
        case kSearchEngineType:
            return search.engineType->IsDerivedFromIndex(pair.typeIndex);
        case kSearchScriptClass:
        {
            if (!IsManagedObjectHostType(component->GetRuntimeType()))
                return false;
            ScriptingClassPtr klass = ScriptClassOf(*component);
            return klass != nullptr && (klass == search.klass || ScriptingClassHasParent(klass, search.klass));
        }
        case kSearchInterface:
        {
            ScriptingClassPtr klass = IsManagedObjectHostType(component->GetRuntimeType())
                                          ? ScriptClassOf(*component)
                                          : GetScriptingClassForRuntimeType(component->GetRuntimeType());
            return klass != nullptr && ScriptingClassIsSubclassOf(klass, search.klass);
        }
    }
    return false;
}

// Answers true when the search is done (a single match found).
bool SearchObject(Search& search, const GameObject& go)
{
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        const ComponentPair& pair = go.GetComponentContainer()[i];
        if (!Matches(search, pair))
            continue;
        search.found.push_back(pair.component);
        if (search.single)
            return true;
    }
    return false;
}

Transform* TransformOf(const GameObject& go) { return static_cast<Transform*>(go.QueryTransform()); }

// Answers true when the search is done; a child still loading sets the exception and stops.
bool SearchChildren(Search& search, const GameObject& go, bool includeInactive, ScriptingExceptionPtr* exception)
{
    Transform* transform = TransformOf(go);
    if (transform == nullptr)
        return false;
    for (Transform* child : transform->GetChildrenInternal())
    {
        GameObject* childObject = child ? child->GetGameObjectPtr() : nullptr;
        if (childObject == nullptr)
        {
            *exception = Scripting::CreateInvalidOperationException(
                "Accessing game object transform hiearchy before loading of scene has completed. This is not allowed.");
            return true;
        }
        if (!includeInactive && !childObject->IsActive())
            continue;
        if (SearchObject(search, *childObject) || SearchChildren(search, *childObject, includeInactive, exception))
            return true;
    }
    return false;
}

void SearchParents(Search& search, GameObject& go, bool includeInactive)
{
    for (GameObject* current = &go; current != nullptr;)
    {
        if ((includeInactive || current->IsActiveInHierarchy()) && SearchObject(search, *current))
            return;
        Transform* transform = TransformOf(*current);
        Transform* parent = transform ? transform->GetParent() : nullptr;
        current = parent ? parent->GetGameObjectPtr() : nullptr;
    }
}

ScriptingClassPtr ComponentClass() { return GetScriptingClassForRuntimeType(Vexal::Component::GetTypeStatic()); }

void StoreWrappers(ScriptingArrayPtr array, const dynamic_array<Vexal::Component*>& found)
{
    for (size_t i = 0; i < found.size(); ++i)
        ScriptingArraySetObject(array, i, Scripting::ScriptingWrapperFor(found[i]));
}
} // namespace

ScriptingObjectPtr GetComponentsImplementation(const GetComponentsQuery& query, ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    ScriptingClassPtr klass = query.type ? ScriptingClassFromTypeObject(query.type) : nullptr;
    if (klass == nullptr)
    {
        *exception = Scripting::CreateArgumentException("Type cannot be null.");
        return nullptr;
    }
    Search search{kSearchScriptClass, klass, GetRuntimeTypeForScriptingClass(klass), query.single != 0};
    if (search.engineType != nullptr)
        search.kind = kSearchEngineType;
    else if (ScriptingClassIsInterface(klass))
        search.kind = kSearchInterface;

    if (query.gameObject != nullptr)
    {
        if (!query.recursive)
            SearchObject(search, *query.gameObject);
        else if (query.parents)
            SearchParents(search, *query.gameObject, query.includeInactive != 0);
        else if (!SearchObject(search, *query.gameObject))
            SearchChildren(search, *query.gameObject, query.includeInactive != 0, exception);
    }

    if (query.single)
        return search.found.empty() ? nullptr : Scripting::ScriptingWrapperFor(search.found[0]);

    ScriptingClassPtr elementClass = query.typedResult ? klass : ComponentClass();
    uint32_t count = uint32_t(search.found.size());
    if (query.resultList != nullptr)
    {
        ManagedListLayout& list = ManagedListFields(query.resultList);
        ManagedListPrepare(list, elementClass, sizeof(ScriptingObjectPtr), count);
        StoreWrappers(list.items, search.found);
        ManagedListCommit(list, count);
        return nullptr;
    }
    ScriptingArrayPtr array = ScriptingArrayNew(elementClass, sizeof(ScriptingObjectPtr), count);
    StoreWrappers(array, search.found);
    return reinterpret_cast<ScriptingObjectPtr>(array);
}

ScriptingObjectPtr GetComponentsChecked(const GetComponentsQuery& query)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = GetComponentsImplementation(query, &exception);
    if (exception != nullptr)
        ScriptingRaiseException(exception);
    return result;
}

ScriptingObjectPtr GetComponentFastPath(GameObject& gameObject, ScriptingObjectPtr type)
{
    ScriptingClassPtr klass = type ? ScriptingClassFromTypeObject(type) : nullptr;
    if (const RuntimeTypeInfo* engineType = klass ? GetRuntimeTypeForScriptingClass(klass) : nullptr)
    {
        Vexal::Component* component = gameObject.QueryComponentByType(engineType);
        return component ? Scripting::ScriptingWrapperFor(component) : nullptr;
    }
    GetComponentsQuery query;
    query.gameObject = &gameObject;
    query.type = type;
    query.single = 1;
    query.includeInactive = 1;
    query.typedResult = 1;
    return GetComponentsChecked(query);
}
