#include "Runtime/BaseClasses/Object.h"
#include <algorithm>
#include <atomic>
#include <vector>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ComponentListEpoch.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDGenerator.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/FixedBlockAllocator.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

// A callback registered on one object; shared while a notification walks the list.
struct ObjectEventNode
{
    void* userData;
    ObjectEventNode* next;
    ObjectEventCallback* callback;
    std::atomic<int32_t> refCount;
};
static_assert(sizeof(ObjectEventNode) <= 32, "event nodes come from 32-byte pool blocks");

// ---- interface slots ----

Slot<IPersistentManager> gPersistentManager("IPersistentManager");

// ---- the registry ----

namespace
{
struct ObjectRegistry
{
    // Starts empty: a load reserves room for what it registers (ReserveLoadedObjects), so a
    // small run does not clear a map sized for tens of thousands of objects.
    ObjectRegistry() : idToObject(kMemBaseObject) {}

    InstanceIDToObjectMap idToObject;
    core::hash_set<Object*> byType[kMaxRuntimeTypeCount];
};

ObjectRegistry* s_Registry = nullptr;
Mutex s_RegistryMutex;
InstanceIDGenerator s_InstanceIDs;
std::atomic<uint32_t> s_ExecutionRestrictions{0};
}

InstanceIDToObjectMap* gInstanceIDToObjectMap = nullptr;

struct ObjectRegistryAccess
{
    static int32_t& ID(Object* o) { return o->m_InstanceID; }
    static uint32_t& Flags(Object* o) { return o->m_Flags; }
    static ObjectEventNode*& Events(Object* o) { return o->m_EventList; }
    static void SetTypeIndex(Object* o) { o->SetRuntimeTypeIndexFromType(); }
};

void LockObjectRegistry() { s_RegistryMutex.Lock(); }
void UnlockObjectRegistry() { s_RegistryMutex.Unlock(); }

bool ObjectRegistryExists() { return s_Registry != nullptr; }

size_t GetRegisteredObjectCount() { return s_Registry ? s_Registry->idToObject.size() : 0; }

int32_t GenerateInstanceID() { return s_InstanceIDs.Next(); }

void InsertObjectNoLock(Object* object)
{
    if (s_Registry == nullptr)
    {
        ErrorString("Objects cannot be registered before the object model has started.");
        return;
    }
    s_Registry->idToObject.insert(object->GetInstanceID(), object);
    uint32_t index = object->GetRuntimeTypeIndex();
    if (index < kMaxRuntimeTypeCount)
        s_Registry->byType[index].insert(object);
}

void InsertObject(Object* object)
{
    Mutex::AutoLock lock(s_RegistryMutex);
    InsertObjectNoLock(object);
}

void RegisterNewObjectNoLock(Object* object)
{
    ObjectRegistryAccess::ID(object) = GenerateInstanceID();
    // Run-time objects come in runs (instantiation, scene set-up) and the hash scatters
    // consecutive IDs over the whole map: start loading the next one's buckets now.
    if (s_Registry)
        s_Registry->idToObject.prefetch(s_InstanceIDs.Peek());
    ObjectRegistryAccess::SetTypeIndex(object);
    InsertObjectNoLock(object);
}

Object* RegisterNewObject(Object* object)
{
    Mutex::AutoLock lock(s_RegistryMutex);
    RegisterNewObjectNoLock(object);
    return object;
}

void ReserveLoadedObjects(size_t count)
{
    if (s_Registry != nullptr)
    {
        // The map grows at two thirds full.
        const size_t total = s_Registry->idToObject.size() + count;
        s_Registry->idToObject.rehash(total + total / 2 + 1);
    }
}

void RegisterLoadedObject(Object* object)
{
    ObjectRegistryAccess::SetTypeIndex(object);
    InsertObjectNoLock(object);
}

namespace
{
void ReleaseEventNode(ObjectEventNode* node);
}

void UnregisterObject(Object* object)
{
    ObjectEventNode*& events = ObjectRegistryAccess::Events(object);
    if (events != nullptr)
    {
        object->InvokeEvent(kWillDestroyEvent);
        for (ObjectEventNode* node = events; node;)
        {
            ObjectEventNode* next = node->next;
            ReleaseEventNode(node);
            node = next;
        }
        events = nullptr;
    }

    if (s_Registry)
    {
        auto it = s_Registry->idToObject.find(object->GetInstanceID());
        if (it != s_Registry->idToObject.end() && it->second == object)
            s_Registry->idToObject.erase(it);
        uint32_t index = object->GetRuntimeTypeIndex();
        if (index < kMaxRuntimeTypeCount)
            s_Registry->byType[index].erase(object);
    }

    object->CleanupBeforeDestroy();
    ObjectRegistryAccess::ID(object) = 0;

    if (GetGlobalManagerPtr(kMonoManagerSlot) != nullptr && object->GetScriptingObjectRecord().HasHandle())
        object->SetCachedScriptingObject(nullptr);
}

bool HasDontUnloadHideFlag(const Object* object) { return (object->GetHideFlags() & kHideFlagDontUnload) != 0; }

// ---- lookup ----

Object* LoadObjectByInstanceID(int32_t instanceID)
{
    if (instanceID <= 0 || GetIPersistentManager() == nullptr)
        return nullptr;
    return GetIPersistentManager()->LoadObject(instanceID);
}

Object* FindOrLoadObject(int32_t instanceID, bool threaded)
{
    if (!threaded)
        return DereferenceInstanceIDUntyped(instanceID);
    return GetIPersistentManager() ? GetIPersistentManager()->FindOrLoadObjectThreaded(instanceID) : nullptr;
}

Object* FindObjectForLoadingThread(int32_t instanceID, bool threaded)
{
    if (!threaded)
        return DereferenceInstanceIDUntyped(instanceID);
    {
        Mutex::AutoLock lock(s_RegistryMutex);
        if (Object* found = FindObjectInMap(instanceID))
            return found;
    }
    return GetIPersistentManager() ? GetIPersistentManager()->FindLoadedOnLoadingThread(instanceID) : nullptr;
}

bool IsObjectAvailable(int32_t instanceID)
{
    if (FindObjectInMap(instanceID) != nullptr)
        return true;
    return GetIPersistentManager() ? GetIPersistentManager()->IsObjectAvailable(instanceID) : false;
}

void ClearLoadedInstanceIDs(int32_t* instanceIDs, size_t count)
{
    if (s_Registry == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
        if (s_Registry->idToObject.find(instanceIDs[i]) != s_Registry->idToObject.end())
            instanceIDs[i] = 0;
}

void FindObjectsOfType(const RuntimeTypeInfo* type, dynamic_array<Object*>& out, bool sorted)
{
    if (type == nullptr || s_Registry == nullptr)
        return;
    dynamic_array<const RuntimeTypeInfo*> types;
    FindAllDerivedTypes(type, types, false);
    for (const RuntimeTypeInfo* t : types)
        for (Object* o : s_Registry->byType[t->runtimeTypeIndex])
            out.push_back(o);
    if (sorted)
        std::sort(out.begin(), out.end(), [](Object* a, Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
}

void FindObjectIDsOfType(const RuntimeTypeInfo* type, dynamic_array<int32_t>& out, bool sorted)
{
    if (type == nullptr || s_Registry == nullptr)
        return;
    dynamic_array<const RuntimeTypeInfo*> types;
    FindAllDerivedTypes(type, types, false);
    for (const RuntimeTypeInfo* t : types)
        for (Object* o : s_Registry->byType[t->runtimeTypeIndex])
            out.push_back(o->GetInstanceID());
    if (sorted)
        std::sort(out.begin(), out.end());
}

void InstanceIDToSerializedID(int32_t instanceID, SerializedObjectIdentifier& out)
{
    if (GetIPersistentManager())
        GetIPersistentManager()->InstanceIDToSerializedID(instanceID, out);
}

void SerializedIDToInstanceID(const SerializedObjectIdentifier& id, int32_t& out)
{
    if (GetIPersistentManager())
        GetIPersistentManager()->SerializedIDToInstanceID(id, out);
}

// ---- deletion ----

void DestructAndFreeObject(Object* object)
{
    if (object == nullptr)
        return;
    MemLabelId label = object->GetMemoryLabel();
    const bool listed = object->Is<Vexal::Component>() || object->Is<GameObject>();
    object->~Object();
    if (listed)
        AdvanceComponentListEpoch(); // before the memory can be handed to another one
    MemFree(object, label);
}

void DeleteObjectNoLock(Object* object)
{
    if (object == nullptr)
        return;
    UnregisterObject(object);
    DestructAndFreeObject(object);
}

void DeleteObjectKeepFile(Object* object)
{
    if (object == nullptr)
        return;
    Mutex::AutoLock lock(s_RegistryMutex);
    DeleteObjectNoLock(object);
}

namespace
{
// The persistent manager is told before the registry lock is taken: it locks itself first.
void DetachFromFile(Object& object)
{
    if (object.IsPersistent() && GetIPersistentManager())
        GetIPersistentManager()->MakeObjectUnpersistent(object.GetInstanceID(), 1);
}

// Never freed, so what it holds is still reachable when the process ends.
std::vector<Object*>& ObjectsLeftToProcessExit()
{
    static std::vector<Object*>* objects = new std::vector<Object*>();
    return *objects;
}
} // namespace

void DeleteObjectInternal(Object* object)
{
    if (object == nullptr)
        return;
    DetachFromFile(*object);
    Mutex::AutoLock lock(s_RegistryMutex);
    DeleteObjectNoLock(object);
}

void UnregisterObjectLeavingMemoryToExit(Object* object)
{
    if (object == nullptr)
        return;
    DetachFromFile(*object);
    Mutex::AutoLock lock(s_RegistryMutex);
    UnregisterObject(object);
    ObjectsLeftToProcessExit().push_back(object);
}

size_t CountObjectsLeftToProcessExit() { return ObjectsLeftToProcessExit().size(); }

bool IsObjectLeftToProcessExit(const Object* object)
{
    const std::vector<Object*>& objects = ObjectsLeftToProcessExit();
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}

// ---- the object record ----

Object::Object(MemLabelId label, CreationMode)
    : m_InstanceID(0), m_Flags((uint32_t(label.identifier) & kObjectMemLabelMask) | (kObjectTypeIndexUntyped << kObjectTypeIndexShift)), m_EventList(nullptr)
{
}

Object::~Object() = default;

int Object::GetOffsetOfInstanceID()
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // The managed side reads instance IDs straight out of native objects at this offset.
    static_assert(offsetof(Object, m_InstanceID) == 8, "instance ID must sit right after the vtable pointer");
    return int(offsetof(Object, m_InstanceID));
#pragma GCC diagnostic pop
}

void Object::SetRuntimeTypeIndexFromType()
{
    uint32_t index = GetRuntimeType()->runtimeTypeIndex;
    if (index >= kMaxRuntimeTypeCount)
        index = kObjectTypeIndexUntyped;
    m_Flags = (m_Flags & ((1u << kObjectTypeIndexShift) - 1)) | (index << kObjectTypeIndexShift);
}

void Object::SetIsPersistent(bool persistent)
{
    if (persistent)
        m_Flags |= kObjectPersistentBit;
    else
        m_Flags &= ~kObjectPersistentBit;
}

void Object::SetHideFlags(uint32_t value)
{
    m_Flags = (m_Flags & ~kObjectHideFlagsMask) | ((value & 0x7Fu) << kObjectHideFlagsShift);
}

void Object::SetCachedScriptingObject(ScriptingObjectPtr object)
{
    IScriptingObjectBridge* bridge = GetIScriptingObjectBridge();
    if (object != nullptr)
    {
        if (bridge)
            bridge->AcquireStrong(m_ScriptingObject, object);
        return;
    }
    if (!m_ScriptingObject.HasHandle())
        return;
    if (bridge == nullptr)
    {
        m_ScriptingObject = ScriptingGCHandle();
        return;
    }
    ScriptingObjectPtr wrapper = m_ScriptingObject.object ? m_ScriptingObject.object : bridge->GetTarget(m_ScriptingObject.handle);
    if (wrapper)
        bridge->ClearCachedPtr(wrapper);
    bridge->ReleaseAndClear(m_ScriptingObject);
}

Object* Object::Produce(const RuntimeTypeInfo* baseType, const RuntimeTypeInfo* type, int32_t instanceID, MemLabelId label, CreationMode mode)
{
    if (type == nullptr || type->factory == nullptr)
        return nullptr;
    Object* object = type->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    if (instanceID != 0)
    {
        object->m_InstanceID = instanceID;
        object->SetRuntimeTypeIndexFromType();
        if (mode == CreationMode::RegistryLockHeld)
            InsertObjectNoLock(object);
        else if (mode == CreationMode::Default)
        {
            Mutex::AutoLock lock(s_RegistryMutex);
            InsertObjectNoLock(object);
        }
    }
    else if (mode == CreationMode::RegistryLockHeld)
        RegisterNewObjectNoLock(object);
    else
        RegisterNewObject(object);

    // No base type asks for no constraint: the object just made is the caller's.
    if (baseType == nullptr || object->GetRuntimeType()->IsDerivedFrom(baseType))
        return object;
    object->ResetToDefaults();
    DeleteObjectInternal(object);
    return nullptr;
}

const RuntimeTypeInfo* Object::GetTypeStatic() { return &TypeRecords::Object; }

void RegisterObjectClass(const ClassRegistrationInfo& info)
{
    TypeRegistrationDesc desc;
    desc.init.base = info.base;
    desc.init.factory = info.factory;
    desc.init.className = info.className;
    desc.init.classNamespace = "";
    desc.init.module = info.module;
    desc.init.persistentTypeID = info.classID;
    desc.init.size = info.size;
    desc.init.isAbstract = (info.flags & (kTypeAbstract | kTypeNoFactory)) != 0;
    desc.init.isSealed = (info.flags & kTypeSealed) != 0;
    desc.init.attributes = info.attributes;
    desc.init.attributeCount = info.attributeCount;
    desc.type = info.record;
    desc.initCallback = info.initCallback;
    desc.postInitCallback = info.postInitCallback;
    desc.cleanupCallback = info.cleanupCallback;
    RegisterRuntimeType(desc);
}

static void RegisterObjectType(const char* module)
{
    ClassRegistrationInfo info = {&TypeRecords::Object, nullptr, nullptr, "Object", CLASS_Object, int32_t(sizeof(Object)), kTypeAbstract | kTypeNoFactory, module, nullptr, 0, nullptr, nullptr, nullptr};
    RegisterObjectClass(info);
}

VX_REGISTER_CLASS_FUNCTION(Object) { RegisterObjectType(module); }

// ---- events ----

namespace
{
FixedBlockAllocator& GetEventNodePool()
{
    // The "EventManager" pool.
    static FixedBlockAllocator* pool = VX_NEW(FixedBlockAllocator, kMemManager, kMemManager, 32u, 4096u, 16u);
    return *pool;
}

ObjectEventNode* AllocateEventNode() { return static_cast<ObjectEventNode*>(GetEventNodePool().Allocate()); }

void ReleaseEventNode(ObjectEventNode* node)
{
    if (node->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        node->~ObjectEventNode();
        GetEventNodePool().Deallocate(node);
    }
}
}

void Object::AddEvent(ObjectEventCallback* callback, void* userData)
{
    ObjectEventNode* node = new (AllocateEventNode()) ObjectEventNode{userData, m_EventList, callback, {1}};
    m_EventList = node;
}

void Object::RemoveEvent(ObjectEventCallback* callback, void* userData)
{
    for (ObjectEventNode** link = &m_EventList; *link; link = &(*link)->next)
    {
        ObjectEventNode* node = *link;
        if (node->callback == callback && node->userData == userData)
        {
            *link = node->next;
            ReleaseEventNode(node);
            return;
        }
    }
}

bool Object::HasEvent(ObjectEventCallback* callback, void* userData) const
{
    for (ObjectEventNode* node = m_EventList; node; node = node->next)
        if (node->callback == callback && node->userData == userData)
            return true;
    return false;
}

void Object::InvokeEvent(int32_t eventCode)
{
    // Pin every node first so a callback may unlink nodes safely; an unlinked node
    // keeps only our reference and is skipped.
    for (ObjectEventNode* node = m_EventList; node; node = node->next)
        node->refCount.fetch_add(1, std::memory_order_relaxed);
    for (ObjectEventNode* node = m_EventList; node;)
    {
        // Pinned nodes stay valid, and an unlinked node keeps its old successor.
        ObjectEventNode* next = node->next;
        if (node->refCount.load(std::memory_order_acquire) > 1)
            node->callback(node->userData, this, eventCode);
        ReleaseEventNode(node);
        node = next;
    }
}

// ---- global flags and start-up ----

uint32_t GetExecutionRestrictions() { return s_ExecutionRestrictions.load(std::memory_order_relaxed); }
uint32_t SetExecutionRestrictions(uint32_t mask) { return s_ExecutionRestrictions.exchange(mask, std::memory_order_relaxed); }
bool IsWorldPlaying() { return true; }

namespace
{
RuntimeInitCleanupNode s_ObjectModelNode;
}

void InitializeObjectModel()
{
    // Started directly, the model belongs to whoever started it, not to a start-up scope.
    MarkRuntimeNodeInitialised(s_ObjectModelNode);
    if (s_Registry != nullptr)
        return;
    GetTypeRegistry();
    if (FindTypeByPersistentTypeID(CLASS_Object) == nullptr)
        RegisterObjectType("Core");
    s_Registry = VX_NEW(ObjectRegistry, kMemBaseObject);
    gInstanceIDToObjectMap = &s_Registry->idToObject;
}

void CleanupObjectModel()
{
    gInstanceIDToObjectMap = nullptr;
    VX_DELETE(s_Registry, kMemBaseObject);
    s_Registry = nullptr;
    DestroyTypeRegistry();
}

REGISTER_RUNTIME_INIT_CLEANUP(
    s_ObjectModelNode, [](void*) { InitializeObjectModel(); }, [](void*) { CleanupObjectModel(); }, 0, nullptr);
