#pragma once
// Persistent class IDs of the engine classes, as stored in serialized files.
// The list itself is ClassIDs.def; this header turns it into an enum and a plain table.
#include <cstddef>
#include <cstdint>

enum ClassIDType : int32_t
{
#define VX_CLASS_ID(name, id) CLASS_##name = id,
#include "Runtime/BaseClasses/ClassIDs.def"
#undef VX_CLASS_ID
    CLASS_Undefined = -1,
};

struct PersistentClassEntry
{
    const char* name;
    int32_t classID;
};

inline constexpr PersistentClassEntry kPersistentClassTable[] = {
#define VX_CLASS_ID(name, id) {#name, id},
#include "Runtime/BaseClasses/ClassIDs.def"
#undef VX_CLASS_ID
};

inline constexpr size_t kPersistentClassCount = sizeof(kPersistentClassTable) / sizeof(kPersistentClassTable[0]);

// Name of a persistent class ID from the table, or null when the ID is not in it.
inline const char* GetPersistentClassName(int32_t classID)
{
    for (const PersistentClassEntry& e : kPersistentClassTable)
        if (e.classID == classID)
            return e.name;
    return nullptr;
}
