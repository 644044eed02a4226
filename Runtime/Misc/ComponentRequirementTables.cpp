#include "Runtime/Misc/ComponentRequirementTables.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
typedef std::map<const RuntimeTypeInfo*, ComponentClassSet, RuntimeTypeIndexLess,
                 LabelledSTLAllocator<std::pair<const RuntimeTypeInfo* const, ComponentClassSet>, kMemResourceId>>
    ComponentClassMap;

struct Tables
{
    ComponentClassMap required;
    ComponentClassMap conflicts;
    ComponentClassSet allowMultiple;
    bool built = false;
};
Tables* s_Tables = nullptr;

// Classes of the engine's own list that this build does not name; they never register.
RuntimeTypeInfo s_UnnamedComponents[7];

const ComponentRequirement s_EngineRequirements[18] = {
    {&s_UnnamedComponents[0], &TypeRecords::Transform},
    {&TypeRecords::Camera, &TypeRecords::Transform},
    {&s_UnnamedComponents[1], &TypeRecords::Camera},
    {&s_UnnamedComponents[2], &TypeRecords::Transform},
    {&s_UnnamedComponents[3], &TypeRecords::Transform},
    {&TypeRecords::GUILayer, &TypeRecords::Camera},
    {&TypeRecords::TrailRenderer, &TypeRecords::Transform},
    {&TypeRecords::LineRenderer, &TypeRecords::Transform},
    {&TypeRecords::Renderer, &TypeRecords::Transform},
    {&TypeRecords::Light, &TypeRecords::Transform},
    {&TypeRecords::Light, &TypeRecords::Transform},
    {&TypeRecords::MeshFilter, &TypeRecords::Transform},
    {&s_UnnamedComponents[4], &TypeRecords::Transform},
    {&s_UnnamedComponents[5], &TypeRecords::Transform},
    {&TypeRecords::MeshRenderer, &TypeRecords::Transform},
    {&TypeRecords::SpriteRenderer, &TypeRecords::Transform},
    {&TypeRecords::SpriteRenderer, &TypeRecords::Transform},
    {&s_UnnamedComponents[6], &TypeRecords::Transform},
};

const ComponentRequirement s_Conflicts[] = {
    {&TypeRecords::MeshFilter, &TypeRecords::SpriteRenderer},
    {&TypeRecords::MeshRenderer, &TypeRecords::SpriteRenderer},
    {&TypeRecords::SpriteRenderer, &TypeRecords::MeshFilter},
    {&TypeRecords::SpriteRenderer, &TypeRecords::MeshRenderer},
    {&TypeRecords::Rigidbody, &TypeRecords::Rigidbody2D},
    {&TypeRecords::Rigidbody, &TypeRecords::Collider2D},
    {&TypeRecords::Rigidbody, &TypeRecords::Joint2D},
    {&TypeRecords::Collider, &TypeRecords::Rigidbody2D},
    {&TypeRecords::Collider, &TypeRecords::Collider2D},
    {&TypeRecords::Collider, &TypeRecords::Joint2D},
    {&TypeRecords::Rigidbody2D, &TypeRecords::Rigidbody},
    {&TypeRecords::Rigidbody2D, &TypeRecords::Collider},
    {&TypeRecords::Collider2D, &TypeRecords::Rigidbody},
    {&TypeRecords::Collider2D, &TypeRecords::Collider},
    {&TypeRecords::Joint2D, &TypeRecords::Rigidbody},
    {&TypeRecords::Joint2D, &TypeRecords::Collider},
};

const RuntimeTypeInfo* const s_AllowMultiple[] = {
    &TypeRecords::HingeJoint2D,
    &TypeRecords::AudioSource,
    &TypeRecords::VideoPlayer,
    &TypeRecords::MonoBehaviour,
    &TypeRecords::BoxCollider,
    &TypeRecords::SphereCollider,
    &TypeRecords::CapsuleCollider,
    &TypeRecords::CircleCollider2D,
    &TypeRecords::BoxCollider2D,
    &TypeRecords::EdgeCollider2D,
    &TypeRecords::PolygonCollider2D,
    &TypeRecords::CapsuleCollider2D,
};

// Adds `value` to the set of `key` and of every class derived from it.
void AddToClassAndDerived(ComponentClassMap& map, const ComponentRequirement& pair)
{
    if (!IsComponentRequirementUsable(pair))
        return;
    dynamic_array<const RuntimeTypeInfo*> derived(kMemTempAlloc);
    FindAllDerivedTypes(pair.component, derived, false);
    for (const RuntimeTypeInfo* type : derived)
        map[type].insert(pair.required);
    map[pair.component].insert(pair.required);
}

void AddRows(ComponentClassMap& map, const ComponentRequirement* rows, uint64_t count)
{
    if (rows == nullptr)
        return;
    for (uint64_t i = 0; i < count; ++i)
        AddToClassAndDerived(map, rows[i]);
}

Tables& GetBuiltTables()
{
    if (s_Tables == nullptr)
        CreateComponentRequirementTables();
    Tables& tables = *s_Tables;
    if (tables.built)
        return tables;
    tables.required.clear();
    tables.conflicts.clear();
    tables.allowMultiple.clear();

    AddRows(tables.required, s_EngineRequirements, sizeof(s_EngineRequirements) / sizeof(s_EngineRequirements[0]));
    for (const ModuleSpec* description : GetModuleRegistry().moduleSpecs)
    {
        if (description != nullptr)
            AddRows(tables.required, description->rows, description->count);
    }
    AddRows(tables.conflicts, s_Conflicts, sizeof(s_Conflicts) / sizeof(s_Conflicts[0]));
    for (const RuntimeTypeInfo* type : s_AllowMultiple)
    {
        if (type->runtimeTypeIndex != kRuntimeTypeIndexUnassigned)
            tables.allowMultiple.insert(type);
    }
    tables.built = true;
    return tables;
}

void InitTables(void*) { CreateComponentRequirementTables(); }
void CleanupTables(void*) { DestroyComponentRequirementTables(); }
RuntimeInitCleanupNode s_TablesNode;
REGISTER_RUNTIME_INIT_CLEANUP(s_TablesNode, &InitTables, &CleanupTables, 0, nullptr);
}

void CreateComponentRequirementTables()
{
    if (s_Tables == nullptr)
        s_Tables = VX_NEW(Tables, kMemResource);
}

void DestroyComponentRequirementTables()
{
    VX_DELETE(s_Tables, kMemResource);
    s_Tables = nullptr;
}

const ComponentClassSet& FindComponentsRequiredBy(const RuntimeTypeInfo* type) { return GetBuiltTables().required[type]; }
const ComponentClassSet& FindConflictingComponents(const RuntimeTypeInfo* type) { return GetBuiltTables().conflicts[type]; }
bool AllowsMultipleComponentsOfClass(const RuntimeTypeInfo* type) { return GetBuiltTables().allowMultiple.count(type) != 0; }
