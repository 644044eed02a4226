#include "Runtime/Scripting/ComponentQueries.h"
#include <atomic>
#include <bit>
#include <cstddef>
#include <memory>
#include <optional>
#include "Runtime/BaseClasses/ComponentListEpoch.h"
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

// The matches of one search. Most game objects have a handful of components, so they are
// gathered on the stack; only a search finding more than that moves them to the heap.
class FoundComponents
{
public:
    FoundComponents() {} // leaves the stack slots unwritten until used
    void push_back(Vexal::Component* component)
    {
        if (m_Count < kOnStack)
            m_OnStack[m_Count] = component;
        else
        {
            if (!m_Spilled)
                m_Spilled.emplace(m_OnStack, m_OnStack + kOnStack, kMemTempAlloc);
            m_Spilled->push_back(component);
        }
        ++m_Count;
    }
    bool empty() const { return m_Count == 0; }
    size_t size() const { return m_Count; }
    Vexal::Component* operator[](size_t i) const { return m_Count <= kOnStack ? m_OnStack[i] : (*m_Spilled)[i]; }

private:
    static constexpr size_t kOnStack = 32;
    Vexal::Component* m_OnStack[kOnStack];
    std::optional<dynamic_array<Vexal::Component*>> m_Spilled; // made only by a search that spills
    size_t m_Count = 0;
};

struct Search
{
    Search(SearchKind k, ScriptingClassPtr c, const RuntimeTypeInfo* t, bool one, const ScriptingManager* m)
        : kind(k), klass(c), engineType(t), single(one), manager(m)
    {
    }
    SearchKind kind;
    ScriptingClassPtr klass;
    const RuntimeTypeInfo* engineType;
    bool single;
    const ScriptingManager* manager; // looked up once per search, not per component
    FoundComponents found;
};

// A script component's own class; null for a component no script backs.
ScriptingClassPtr ScriptClassOf(Vexal::Component& component)
{
    IManagedObjectHost* host = GetManagedObjectHost(component);
    return host ? host->GetManagedReference().GetClass() : nullptr;
}

// The class scripts see a component as: its script's, or its engine type's.
ScriptingClassPtr VisibleClassOf(const Search& search, Vexal::Component& component)
{
    const RuntimeTypeInfo* type = component.GetRuntimeType();
    if (IsManagedObjectHostType(type))
        return ScriptClassOf(component);
    return search.manager ? search.manager->GetScriptingClassForRuntimeType(type) : nullptr;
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
            ScriptingClassPtr klass = ScriptClassOf(*component); // null unless a script backs it
            return klass != nullptr && (klass == search.klass || ScriptingClassHasParent(klass, search.klass));
        }
        case kSearchInterface:
        {
            ScriptingClassPtr klass = VisibleClassOf(search, *component);
            return klass != nullptr && ScriptingClassIsSubclassOf(klass, search.klass);
        }
    }
    return false;
}

// Answers true when the search is done (a single match found).
bool SearchObjectUncached(Search& search, const GameObject& go)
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

// Event delivery and layout ask the same objects for the same interfaces many times a frame.
// The searches of one object are kept with the components it walked, dated by the generation of
// everything a match depends on and by the component-list epoch, which moves whenever any
// object's component list changes or a component or object is freed. A hit then reads neither
// the object nor its components: it hands back the same components in the same order as the walk.
// Anything changed walks again.
std::atomic<uint32_t> gSearchGeneration{1};

struct alignas(64) RememberedObject
{
    static constexpr int kComponents = 6;
    static constexpr int kClasses = 4;
    // What a hit reads, in one cache line for an object of up to two components.
    const GameObject* go = nullptr;
    uint32_t dated = 0; // DateNow() when the slot was filled
    uint32_t count : 3 = 0;
    uint32_t nextClass : 2 = 0; // the class slot a new class takes
    uint32_t matches : 24 = 0;  // bit 6c + i: component i matched class slot c
    ScriptingClassPtr classes[kClasses] = {};
    const Vexal::Component* components[kComponents];

    // The class slot remembering `klass`, or kClasses.
    int KnownClass(ScriptingClassPtr klass) const
    {
        int known = 0;
        while (known < kClasses && classes[known] != klass)
            ++known;
        return known;
    }
    // Bit i: component i matched the class in slot `known`.
    uint32_t MatchesOf(int known) const { return matches >> (known * kComponents) & ((1u << kComponents) - 1); }
};
static_assert(offsetof(RememberedObject, components) + 2 * sizeof(void*) <= 64, "a hit on a two-component object reads one line");
static_assert(RememberedObject::kComponents * RememberedObject::kClasses <= 24 && RememberedObject::kComponents < 8);

// Everything a remembered match depends on, as one stamp: the search generation, the
// component-list epoch and the scripting manager searched with. Each only moves forwards, so
// their sum moves whenever any of them does.
uint32_t DateNow(const ScriptingManager* manager)
{
    thread_local const ScriptingManager* lastManager = nullptr;
    thread_local uint32_t managerChanges = 0;
    if (manager != lastManager)
    {
        lastManager = manager;
        ++managerChanges;
    }
    return gSearchGeneration.load(std::memory_order_acquire) + GetComponentListEpoch() + managerChanges;
}

// Two slots may hold an object, so two objects whose addresses meet in the table do not take
// each other's place on every search. A new object takes a slot that holds nothing still dated,
// else the second.
RememberedObject& SlotFor(const GameObject& go, uint32_t dated)
{
    constexpr size_t kSlots = 4096; // a screen of UI is a few hundred objects
    // A search reads the plain pointer, which needs no guard; the owner frees the table when the
    // thread ends and clears the pointer with it.
    thread_local RememberedObject* slots = nullptr;
    struct Owner
    {
        std::unique_ptr<RememberedObject[]> table;
        ~Owner() { slots = nullptr; }
    };
    if (!slots)
    {
        thread_local Owner owner;
        owner.table.reset(new RememberedObject[kSlots]);
        slots = owner.table.get();
    }
    RememberedObject* pair = &slots[((uintptr_t(&go) >> 4) * 0x9E3779B97F4A7C15ull >> 52 & (kSlots - 1)) & ~size_t(1)];
    if (pair[0].go == &go)
        return pair[0];
    if (pair[1].go == &go)
        return pair[1];
    return pair[0].go != nullptr && pair[0].dated == dated ? pair[1] : pair[0];
}

// An engine-type match costs little on its own: it is remembered only for a query of one object
// (a graphic's filter walk asks each object on its way for all its components), so walks down a
// hierarchy by engine type do not push the UI's objects out of the table.
bool SearchObject(Search& search, const GameObject& go, bool oneObject = false)
{
    if (search.kind == kSearchEngineType && !oneObject)
        return SearchObjectUncached(search, go);
    const uint32_t dated = DateNow(search.manager);
    RememberedObject& slot = SlotFor(go, dated);
    if (slot.go != &go || slot.dated != dated)
    {
        if (go.GetComponentCount() > RememberedObject::kComponents)
            return SearchObjectUncached(search, go);
        slot = RememberedObject();
        slot.go = &go;
        slot.dated = dated;
        slot.count = uint32_t(go.GetComponentCount());
        for (int i = 0; i < int(slot.count); ++i)
            slot.components[i] = go.GetComponentContainer()[i].component;
    }
    int known = slot.KnownClass(search.klass);
    if (known == RememberedObject::kClasses)
    {
        // Walk every component, even past a single match, so the slot answers both kinds.
        known = int(slot.nextClass);
        slot.nextClass = uint32_t((known + 1) % RememberedObject::kClasses);
        slot.classes[known] = search.klass;
        uint32_t bits = 0;
        for (int i = 0; i < int(slot.count); ++i)
            if (Matches(search, go.GetComponentContainer()[i]))
                bits |= 1u << i;
        const int shift = known * RememberedObject::kComponents;
        slot.matches = (slot.matches & ~(((1u << RememberedObject::kComponents) - 1) << shift)) | bits << shift;
    }
    // Only the matched components are visited.
    for (uint32_t bits = slot.MatchesOf(known); bits != 0; bits &= bits - 1)
    {
        search.found.push_back(const_cast<Vexal::Component*>(slot.components[std::countr_zero(bits)]));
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


// A found component nearly always has its wrapper already, held strongly: read straight from it.
ScriptingObjectPtr WrapperOf(Vexal::Component* component)
{
    const ScriptingGCHandle& record = component->GetScriptingObjectRecord();
    if (record.weakness == kGCHandleStrong && record.object != nullptr)
        return record.object;
    return Scripting::ScriptingWrapperFor(component);
}

void StoreWrappers(ScriptingArrayPtr array, const FoundComponents& found)
{
    if (found.empty())
        return;
    auto* elements = static_cast<ScriptingObjectPtr*>(ScriptingArrayElementPtr(array, 0, sizeof(ScriptingObjectPtr)));
    for (size_t i = 0; i < found.size(); ++i)
        elements[i] = WrapperOf(found[i]);
}

// What a query's type is to the search, worked out once per class while the class tables stay
// as they were (they move the search generation) and the scripting manager is the same. The
// class scripts see a plain component as rides along, for untyped results.
struct QueryClass
{
    ScriptingClassPtr klass = nullptr;
    const ScriptingManager* manager = nullptr;
    uint32_t generation = 0;
    bool isInterface = false;
    const RuntimeTypeInfo* engineType = nullptr;
    ScriptingClassPtr componentClass = nullptr;
};

const QueryClass& ClassifyQuery(ScriptingClassPtr klass, const ScriptingManager* manager)
{
    constexpr size_t kEntries = 16; // the UI asks for a handful of interfaces and types
    thread_local QueryClass known[kEntries];
    const uint32_t generation = gSearchGeneration.load(std::memory_order_acquire);
    QueryClass& entry = known[(uintptr_t(klass) >> 4) * 0x9E3779B97F4A7C15ull >> 60 & (kEntries - 1)];
    if (entry.klass == klass && entry.manager == manager && entry.generation == generation)
        return entry;
    entry.klass = klass;
    entry.manager = manager;
    entry.generation = generation;
    // No engine type is an interface: those skip the class-to-type table.
    entry.isInterface = ScriptingClassIsInterface(klass);
    entry.engineType = manager && !entry.isInterface ? manager->GetRuntimeTypeForScriptingClass(klass) : nullptr;
    entry.componentClass = manager ? manager->GetScriptingClassForRuntimeType(Vexal::Component::GetTypeStatic()) : nullptr;
    return entry;
}

// A list query of one object whose answer is remembered fills the list straight from the slot:
// the common case of event delivery and layout, which ask the same objects every frame.
bool FillListFromRemembered(const GetComponentsQuery& query, ScriptingClassPtr klass, const ScriptingManager* manager)
{
    const GameObject& go = *query.gameObject;
    const uint32_t dated = DateNow(manager);
    const RememberedObject& slot = SlotFor(go, dated);
    if (slot.go != &go || slot.dated != dated)
        return false;
    const int known = slot.KnownClass(klass);
    if (known == RememberedObject::kClasses)
        return false;
    uint32_t bits = slot.MatchesOf(known);
    uint32_t count = 0; // at most six bits: no call to the library's bit count
    for (uint32_t rest = bits; rest != 0; rest &= rest - 1)
        ++count;
    ManagedListLayout& list = ManagedListFields(query.resultList);
    if (GetScriptingArraySizeUInt32(list.items) < count)
        ManagedListPrepare(list, query.typedResult ? klass : ClassifyQuery(klass, manager).componentClass, sizeof(ScriptingObjectPtr), count);
    if (count != 0)
    {
        auto* elements = static_cast<ScriptingObjectPtr*>(ScriptingArrayElementPtr(list.items, 0, sizeof(ScriptingObjectPtr)));
        for (; bits != 0; bits &= bits - 1)
            *elements++ = WrapperOf(const_cast<Vexal::Component*>(slot.components[std::countr_zero(bits)]));
    }
    ManagedListCommit(list, count);
    return true;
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
    const ScriptingManager* manager = GetMonoManagerPtr();
    if (query.resultList != nullptr && query.gameObject != nullptr && !query.recursive && !query.single && FillListFromRemembered(query, klass, manager))
        return nullptr;
    const QueryClass& classified = ClassifyQuery(klass, manager);
    Search search(kSearchScriptClass, klass, classified.engineType, query.single != 0, manager);
    if (search.engineType != nullptr)
        search.kind = kSearchEngineType;
    else if (classified.isInterface)
        search.kind = kSearchInterface;

    if (query.gameObject != nullptr)
    {
        if (!query.recursive)
            SearchObject(search, *query.gameObject, true);
        else if (query.parents)
            SearchParents(search, *query.gameObject, query.includeInactive != 0);
        else if (!SearchObject(search, *query.gameObject))
            SearchChildren(search, *query.gameObject, query.includeInactive != 0, exception);
    }

    if (query.single)
        return search.found.empty() ? nullptr : WrapperOf(search.found[0]);

    ScriptingClassPtr elementClass = query.typedResult ? klass : classified.componentClass;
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

void ForgetComponentSearches() { gSearchGeneration.fetch_add(1, std::memory_order_acq_rel); }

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
        return component ? WrapperOf(component) : nullptr;
    }
    GetComponentsQuery query;
    query.gameObject = &gameObject;
    query.type = type;
    query.single = 1;
    query.includeInactive = 1;
    query.typedResult = 1;
    return GetComponentsChecked(query);
}
