#pragma once
// What loading needs of the scripting layer's tables, in one slot its execution order table
// fills: the post-load order of classes and scripts, which types carry a managed script, and
// a loaded script's name for layout messages. Empty (or a member null), the post-load queue
// keeps a small table of its own and no type is scripted.
#include <cstdint>
#include "Runtime/Utilities/Slot.h"
#include "Runtime/Utilities/CoreString.h"

class Object;
struct RuntimeTypeInfo;

struct ScriptedLoadHooks
{
    // The per-type load order table; answers kPostLoadBucketCount for a class without a
    // registered bucket.
    int32_t (*getTypeQueueIndex)(const RuntimeTypeInfo* type) = nullptr;
    void (*setTypeOrder)(const RuntimeTypeInfo* type, int32_t queueIndex, int32_t executionOrder) = nullptr;
    // Takes the instance ID, not the object: an earlier initialisation may have destroyed it.
    int32_t (*getExecutionOrder)(int32_t instanceID, const RuntimeTypeInfo* type) = nullptr;
    bool (*isScriptedType)(const RuntimeTypeInfo* type) = nullptr;
    // The full class name of the script a scripted object names, when that script is loaded or
    // its read has completed; false otherwise.
    bool (*loadedScriptName)(Object& object, core::string& name) = nullptr;
};
extern Slot<const ScriptedLoadHooks> gScriptedLoadHooks;
