#pragma once
// A managed List seen from native code: its items array, size and version, and how native code
// fills one in place (growing the array only when it is too short).
#include <cstdint>
#include "Runtime/Scripting/ScriptingApi.h"

struct ManagedListLayout
{
    ScriptingArrayPtr items;
    int32_t size;
    int32_t version;
};

inline ManagedListLayout& ManagedListFields(ScriptingObjectPtr list) { return *static_cast<ManagedListLayout*>(ScriptingObjectUnbox(list)); }

// Makes room for `count` elements, replacing a shorter items array by one of exactly that
// count, and answers where element 0 goes.
inline void* ManagedListPrepare(ManagedListLayout& list, ScriptingClassPtr elementClass, size_t elementSize, uint32_t count)
{
    if (GetScriptingArraySizeUInt32(list.items) < count)
        list.items = ScriptingArrayNew(elementClass, elementSize, count);
    return count ? ScriptingArrayElementPtr(list.items, 0, elementSize) : nullptr;
}

// After the elements are written: the size becomes the count and the version moves on.
inline void ManagedListCommit(ManagedListLayout& list, uint32_t count)
{
    list.size = int32_t(count);
    ++list.version;
}

// Whether `list` is a managed List whose element class is `elementClass` (its items field is
// an array of exactly that class), so native code may write the array's elements as such.
bool ManagedListHoldsElementsOf(ScriptingObjectPtr list, ScriptingClassPtr elementClass);
