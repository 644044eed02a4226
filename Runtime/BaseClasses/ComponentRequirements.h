#pragma once
// Each engine module's table of component requirements: a component class and the class
// of which a component must be present on the same game object.
#include <cstdint>
#include "Runtime/BaseClasses/RuntimeTypeInfo.h"

struct ComponentRequirement
{
    const RuntimeTypeInfo* component;
    const RuntimeTypeInfo* required;
};

struct ComponentRequirementTable
{
    const ComponentRequirement* rows = nullptr;
    uint64_t count = 0;
};

// A row is used only when both classes have a runtime type index.
inline bool IsComponentRequirementUsable(const ComponentRequirement& row)
{
    return row.component->runtimeTypeIndex != kRuntimeTypeIndexUnassigned && row.required->runtimeTypeIndex != kRuntimeTypeIndexUnassigned;
}

namespace Physics3DModule
{
ComponentRequirementTable* GetComponentRequirements();
}

namespace AnimationModule
{
ComponentRequirementTable* GetComponentRequirements();
}
