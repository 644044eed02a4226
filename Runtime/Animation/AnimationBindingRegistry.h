#pragma once
// The process's animation bindings: the custom bindings other subsystems register for their
// component classes, and the property tables of the generic road, built on first use.
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/DynamicArray.h"

class IAnimationBinding;
struct RuntimeTypeInfo;

// What a property-table entry holds.
enum BoundValueKind : int32_t
{
    kBindNone = 0,
    kBindFloat = 5,
    kBindBool = 6,
    kBindGameObjectActive = 7,
    kBindObjectReference = 9,
    kBindInt = 10,
    kBindEnum = 11,
};

// One animatable field, found by the hash of its dotted path.
struct PropertyEntry
{
    uint32_t hash;
    int32_t offset;
    int32_t kind;
    const RuntimeTypeInfo* referencedType; // for object references: the engine class referred to
};

// The animatable fields of one native class or one script class, sorted by unsigned hash; one
// block holds the header and the entries.
struct PropertyTable
{
    ScriptingClassPtr scriptClass;
    const RuntimeTypeInfo* type;
    uint64_t count;
    PropertyEntry* entries;
};

struct AnimationBindingRegistry
{
    static constexpr int32_t kCustomBindingCount = 40;
    struct CustomType
    {
        const RuntimeTypeInfo* type;
        int32_t customIndex;
    };
    dynamic_array<CustomType> customTypes{kMemDynamicArray};
    dynamic_array<IAnimationBinding*> customBindings{kMemDynamicArray};
    dynamic_array<PropertyTable*> nativeTables{kMemDynamicArray}; // by runtime type index
    dynamic_array<PropertyTable*> scriptTables{kMemDynamicArray};
    uint32_t isActiveHash = 0;
};

// Null before the animation runtime starts and after it stops.
AnimationBindingRegistry* GetAnimationBindingRegistry();
// What the runtime start-up does, for a tool that compiles clips without it; nothing once it ran.
void StartAnimationBindingRegistry();

AnimationBindingRegistry* CreateAnimationBindingRegistry();
void DestroyAnimationBindingRegistry(AnimationBindingRegistry* registry);
// Frees every property table; they are built again on next use.
void FreePropertyTables(AnimationBindingRegistry& registry);

// A later binding at an index replaces the earlier one; both type entries stay. An index
// outside the table is refused with an error.
void RegisterCustomBinding(AnimationBindingRegistry& registry, const RuntimeTypeInfo* type, int32_t customIndex, IAnimationBinding* binding);
// Null beyond the table or where nothing is registered.
IAnimationBinding* GetCustomBinding(const AnimationBindingRegistry& registry, uint32_t customIndex);
