#pragma once
// The native search behind the scripts' component queries: by engine type, script class or
// interface, on one game object, down its children or up its parents.
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

class GameObject;

struct GetComponentsQuery
{
    GameObject* gameObject = nullptr;
    ScriptingObjectPtr type = nullptr;       // System.Type
    ScriptingObjectPtr resultList = nullptr; // a List whose content is replaced, or null for an array
    uint8_t recursive = 0;
    uint8_t single = 0;
    uint8_t includeInactive = 0;
    int32_t parents = 0;
    uint8_t typedResult = 0;
};

inline GetComponentsQuery ComponentsQueryOf(GameObject& gameObject, ScriptingObjectPtr type, ScriptingObjectPtr resultList, bool recursive, bool single,
                                            bool includeInactive, int32_t parents, bool typedResult)
{
    GetComponentsQuery query;
    query.gameObject = &gameObject;
    query.type = type;
    query.resultList = resultList;
    query.recursive = recursive;
    query.single = single;
    query.includeInactive = includeInactive;
    query.parents = parents;
    query.typedResult = typedResult;
    return query;
}

// A single match, a new array, or null (single miss, or the result went into the list).
ScriptingObjectPtr GetComponentsImplementation(const GetComponentsQuery& query, ScriptingExceptionPtr* exception);
// As above, raising the exception the search produced.
ScriptingObjectPtr GetComponentsChecked(const GetComponentsQuery& query);
ScriptingObjectPtr GetComponentFastPath(GameObject& gameObject, ScriptingObjectPtr type);
// The scripts' list and array searches (GetComponentsChecked without the single form), quickest
// for a list search of one object whose answer is remembered.
ScriptingObjectPtr GetComponentsOf(GameObject& gameObject, ScriptingObjectPtr type, ScriptingObjectPtr resultList, bool recursive, bool includeInactive,
                                   int32_t parents, bool typedResult);

// The searches of one object by interface or script class are remembered while that object
// keeps the same components. What else decides a match calls this when it changes: a script
// bound to or dropped from a component, the class tables, the registered host types.
void ForgetComponentSearches();
