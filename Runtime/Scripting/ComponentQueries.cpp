#include "Runtime/Scripting/ComponentQueries.h"
#include <atomic>
#include <bit>
#include <cstddef>
#include <memory>
#include <optional>
#include "Runtime/BaseClasses/ComponentListEpoch.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GlobalManagerEpoch.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ComponentSearchDate.h"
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
    Search(SearchKind k, ScriptingObjectPtr to, ScriptingClassPtr c, const RuntimeTypeInfo* t, bool one, const ScriptingManager* m)
        : kind(k), typeObject(to), klass(c), engineType(t), single(one), manager(m)
    {
    }
    SearchKind kind;
    ScriptingObjectPtr typeObject; // the query's System.Type, which names its class for good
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
std::atomic<uint32_t>& gSearchGeneration = gComponentSearchGeneration;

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
    // By the query's type object: one per class, made once and never collected, so a hit needs
    // no class look-up.
    ScriptingObjectPtr classes[kClasses] = {};
    const Vexal::Component* components[kComponents];

    // The class slot remembering the class of `typeObject`, or kClasses.
    int KnownClass(ScriptingObjectPtr typeObject) const
    {
        int known = 0;
        while (known < kClasses && classes[known] != typeObject)
            ++known;
        return known;
    }
    // Bit i: component i matched the class in slot `known`.
    uint32_t MatchesOf(int known) const { return matches >> (known * kComponents) & ((1u << kComponents) - 1); }
};
static_assert(offsetof(RememberedObject, components) + 2 * sizeof(void*) <= 64, "a hit on a two-component object reads one line");
static_assert(RememberedObject::kComponents * RememberedObject::kClasses <= 24 && RememberedObject::kComponents < 8);

// Everything a remembered match depends on, as one stamp: the search generation, the
// component-list epoch and the installed managers (which scripting manager a search uses).
// Each only moves forwards, so their sum moves whenever any of them does.
inline uint32_t DateNow() { return ComponentSearchDateNow(); }

constexpr size_t kRememberedSlots = 4096; // a screen of UI is a few hundred objects
// A search reads the plain pointer, which needs no guard; the owner frees the table when the
// thread ends and clears the pointer with it.
thread_local RememberedObject* tRememberedSlots = nullptr;

[[gnu::noinline]] RememberedObject* MakeRememberedSlots()
{
    struct Owner
    {
        std::unique_ptr<RememberedObject[]> table;
        ~Owner() { tRememberedSlots = nullptr; }
    };
    thread_local Owner owner;
    owner.table.reset(new RememberedObject[kRememberedSlots]);
    tRememberedSlots = owner.table.get();
    return tRememberedSlots;
}

// The two slots that may hold an object.
inline RememberedObject* PairFor(RememberedObject* slots, const GameObject& go)
{
    return &slots[((uintptr_t(&go) >> 4) * 0x9E3779B97F4A7C15ull >> 52 & (kRememberedSlots - 1)) & ~size_t(1)];
}

// Two slots may hold an object, so two objects whose addresses meet in the table do not take
// each other's place on every search. A new object takes a slot that holds nothing still dated,
// else the second.
inline RememberedObject& SlotFor(const GameObject& go, uint32_t dated)
{
    RememberedObject* slots = tRememberedSlots;
    if (!slots) [[unlikely]]
        slots = MakeRememberedSlots();
    RememberedObject* pair = PairFor(slots, go);
    if (pair[0].go == &go)
        return pair[0];
    if (pair[1].go == &go)
        return pair[1];
    return pair[0].go != nullptr && pair[0].dated == dated ? pair[1] : pair[0];
}

// The slot holding what is still known of the object, or null.
inline const RememberedObject* DatedSlotOf(const GameObject& go)
{
    RememberedObject* slots = tRememberedSlots;
    if (!slots)
        return nullptr;
    const RememberedObject* pair = PairFor(slots, go);
    const RememberedObject* slot = pair[0].go == &go ? &pair[0] : pair[1].go == &go ? &pair[1]
                                                                                    : nullptr;
    return slot && slot->dated == DateNow() ? slot : nullptr;
}

// An engine-type match costs little on its own: it is remembered only for a query of one object
// (a graphic's filter walk asks each object on its way for all its components), so walks down a
// hierarchy by engine type do not push the UI's objects out of the table.
bool SearchObject(Search& search, const GameObject& go, bool oneObject = false)
{
    if (search.kind == kSearchEngineType && !oneObject)
        return SearchObjectUncached(search, go);
    const uint32_t dated = DateNow();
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
    int known = slot.KnownClass(search.typeObject);
    if (known == RememberedObject::kClasses)
    {
        // Walk every component, even past a single match, so the slot answers both kinds.
        known = int(slot.nextClass);
        slot.nextClass = uint32_t((known + 1) % RememberedObject::kClasses);
        slot.classes[known] = search.typeObject;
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

// At most six bits: no call to the library's bit count.
inline uint32_t CountOf(uint32_t bits)
{
    uint32_t count = 0;
    for (; bits != 0; bits &= bits - 1)
        ++count;
    return count;
}

// The class a list's new items array is made of when the answer outgrows the old one.
ScriptingClassPtr ListElementClass(ScriptingObjectPtr type, bool typedResult)
{
    ScriptingClassPtr klass = ScriptingClassFromTypeObject(type);
    return typedResult ? klass : ClassifyQuery(klass, GetMonoManagerPtr()).componentClass;
}

// A remembered answer written into the list the long way: the items array replaced when too
// short, and wrappers made where a component has none held strongly.
[[gnu::noinline]] void FillListFromSlot(const RememberedObject& slot, int known, ScriptingObjectPtr type, ScriptingObjectPtr resultList, bool typedResult)
{
    uint32_t bits = slot.MatchesOf(known);
    const uint32_t count = CountOf(bits);
    ManagedListLayout& list = ManagedListFields(resultList);
    if (GetScriptingArraySizeUInt32(list.items) < count)
        ManagedListPrepare(list, ListElementClass(type, typedResult), sizeof(ScriptingObjectPtr), count);
    if (count != 0)
    {
        auto* elements = static_cast<ScriptingObjectPtr*>(ScriptingArrayElementPtr(list.items, 0, sizeof(ScriptingObjectPtr)));
        for (; bits != 0; bits &= bits - 1)
            *elements++ = WrapperOf(const_cast<Vexal::Component*>(slot.components[std::countr_zero(bits)]));
    }
    ManagedListCommit(list, count);
}

// A list search of one object (not its children or parents) answered from what was remembered
// of it, as the search would answer it; false when it must search. The common case of event
// delivery and layout, which ask the same objects every frame. It needs neither the query's
// class nor the scripting manager, and calls nothing while the list has room and every wrapper
// is held strongly.
[[gnu::always_inline]] inline bool FillListFromRemembered(const GameObject& go, ScriptingObjectPtr type, ScriptingObjectPtr resultList, bool typedResult)
{
    const RememberedObject* remembered = DatedSlotOf(go);
    if (!remembered)
        return false;
    const RememberedObject& slot = *remembered;
    // A null type matches no class slot that holds one; the search refuses it.
    const int known = type ? slot.KnownClass(type) : RememberedObject::kClasses;
    if (known == RememberedObject::kClasses)
        return false;
    ManagedListLayout& list = ManagedListFields(resultList);
    const uint32_t matches = slot.MatchesOf(known);
    const uint32_t count = CountOf(matches);
    if (count > GetScriptingArraySizeUInt32(list.items)) [[unlikely]]
    {
        FillListFromSlot(slot, known, type, resultList, typedResult);
        return true;
    }
    uint32_t written = 0;
    for (uint32_t bits = matches; bits != 0; bits &= bits - 1, ++written)
    {
        const ScriptingGCHandle& record = slot.components[std::countr_zero(bits)]->GetScriptingObjectRecord();
        if (record.weakness != kGCHandleStrong || record.object == nullptr) [[unlikely]]
        {
            FillListFromSlot(slot, known, type, resultList, typedResult);
            return true;
        }
        static_cast<ScriptingObjectPtr*>(ScriptingArrayElementPtr(list.items, 0, sizeof(ScriptingObjectPtr)))[written] = record.object;
    }
    ManagedListCommit(list, count);
    return true;
}

// Everything but a remembered list answer: the class looked up, the objects searched, the
// answer stored.
[[gnu::noinline]] ScriptingObjectPtr SearchAndAnswer(const GetComponentsQuery& query, ScriptingExceptionPtr* exception)
{
    ScriptingClassPtr klass = query.type ? ScriptingClassFromTypeObject(query.type) : nullptr;
    if (klass == nullptr)
    {
        *exception = Scripting::CreateArgumentException("Type cannot be null.");
        return nullptr;
    }
    const ScriptingManager* manager = GetMonoManagerPtr();
    const QueryClass& classified = ClassifyQuery(klass, manager);
    Search search(kSearchScriptClass, query.type, klass, classified.engineType, query.single != 0, manager);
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

// A list query of one object may be answered from what was remembered of it.
inline bool AnsweredFromRemembered(const GetComponentsQuery& query)
{
    return query.resultList != nullptr && query.gameObject != nullptr && !query.recursive && !query.single &&
           FillListFromRemembered(*query.gameObject, query.type, query.resultList, query.typedResult != 0);
}

[[gnu::noinline]] ScriptingObjectPtr SearchChecked(GameObject& gameObject, ScriptingObjectPtr type, ScriptingObjectPtr resultList, bool recursive,
                                                   bool includeInactive, int32_t parents, bool typedResult)
{
    return GetComponentsChecked(ComponentsQueryOf(gameObject, type, resultList, recursive, false, includeInactive, parents, typedResult));
}
} // namespace

ScriptingObjectPtr GetComponentsOf(GameObject& gameObject, ScriptingObjectPtr type, ScriptingObjectPtr resultList, bool recursive, bool includeInactive,
                                   int32_t parents, bool typedResult)
{
    if (resultList != nullptr && !recursive && FillListFromRemembered(gameObject, type, resultList, typedResult))
        return nullptr;
    return SearchChecked(gameObject, type, resultList, recursive, includeInactive, parents, typedResult);
}

ScriptingObjectPtr GetComponentsImplementation(const GetComponentsQuery& query, ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    return AnsweredFromRemembered(query) ? nullptr : SearchAndAnswer(query, exception);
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
