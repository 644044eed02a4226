#pragma once
// Which classes a component needs beside it on its game object, which it cannot share
// one with, and which may be added more than once; built on first use.
#include <functional>
#include <map>
#include <set>
#include "Runtime/BaseClasses/RuntimeTypeInfo.h"
#include "Runtime/Memory/LabelledSTLAllocator.h"

// Members ordered by runtime type index, so the order is the same on every run.
struct RuntimeTypeIndexLess
{
    bool operator()(const RuntimeTypeInfo* a, const RuntimeTypeInfo* b) const
    {
        return a->runtimeTypeIndex != b->runtimeTypeIndex ? a->runtimeTypeIndex < b->runtimeTypeIndex : std::less<const RuntimeTypeInfo*>()(a, b);
    }
};

typedef std::set<const RuntimeTypeInfo*, RuntimeTypeIndexLess, LabelledSTLAllocator<const RuntimeTypeInfo*, kMemResourceId>> ComponentClassSet;

const ComponentClassSet& FindComponentsRequiredBy(const RuntimeTypeInfo* type);
const ComponentClassSet& FindConflictingComponents(const RuntimeTypeInfo* type);
bool AllowsMultipleComponentsOfClass(const RuntimeTypeInfo* type);

// The runtime initialiser and clean-up of the tables (clean-up also clears the built flag).
void CreateComponentRequirementTables();
void DestroyComponentRequirementTables();
