#pragma once
// The base of every engine object: instance ID, packed flags word, event list and
// managed wrapper, plus the object registry that maps instance IDs to live objects.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/HashMap.h"
#include "Runtime/BaseClasses/PersistentManagerInterface.h"
#include "Runtime/BaseClasses/RuntimeTypeInfo.h"
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Memory/MemoryMacros.h"

class Object;

// InitAfterLoad modes used across the object model.
enum InitAfterLoadMode : int32_t
{
    kInitAfterLoadDefault = 0,        // also: component of an inactive game object
    kInitAfterLoadForgetActivity = 3, // game object forgets its cached activity
    kInitAfterLoadInstantiate = 4,
    kInitAfterLoadActivate = 8,
};

enum ObjectEventCode : int32_t
{
    kBecameVisibleEvent = 0,
    kBecameInvisibleEvent = 1,
    kWillDestroyEvent = 2,
    kAnimatorClearEvent = 3,
};

typedef void ObjectEventCallback(void* userData, Object* sender, int32_t eventCode);

struct ObjectEventNode;

// Flags word layout.
inline constexpr uint32_t kObjectMemLabelMask = 0xFFFu;
inline constexpr uint32_t kObjectHideFlagsShift = 13;
inline constexpr uint32_t kObjectHideFlagsMask = 0x7Fu << kObjectHideFlagsShift;
inline constexpr uint32_t kObjectPersistentBit = 1u << 20;
inline constexpr uint32_t kObjectTypeIndexShift = 21;
inline constexpr uint32_t kObjectTypeIndexUntyped = 0x7FFu;
inline constexpr uint32_t kHideFlagDontUnload = 4;

class Object
{
public:
    Object(MemLabelId label, CreationMode mode);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    virtual ~Object();
    virtual void CleanupBeforeDestroy() {}
    virtual void InitAfterLoad(int32_t mode) {}
    virtual void InitAfterLoadOnLoadingThread() {}
    virtual void CheckConsistency() {}
    virtual void ResetToDefaults() {}
    virtual void ResetOnAdd() {}
    virtual bool CreatesOwnScriptingObject() const { return false; }
    virtual const RuntimeTypeInfo* GetRuntimeType() const { return GetTypeStatic(); }
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) {}
    virtual bool ExcludeFromReferenceScan() const { return false; }
    virtual void SetHideFlags(uint32_t value);
    virtual size_t GetMemoryUsage() const { return 0; }
    virtual void SetCachedScriptingObject(ScriptingObjectPtr object);
    virtual void* ReservedQuery() { return nullptr; }

    static const RuntimeTypeInfo* GetTypeStatic();

    // Object stores no fields; every class's Transfer starts with its base's.
    template <class TransferFunction>
    void Transfer(TransferFunction&) {}

    int32_t GetInstanceID() const { return m_InstanceID; }
    uint32_t GetFlagsWord() const { return m_Flags; }
    MemLabelId GetMemoryLabel() const { return MemLabelId(m_Flags & kObjectMemLabelMask); }
    uint32_t GetHideFlags() const { return (m_Flags & kObjectHideFlagsMask) >> kObjectHideFlagsShift; }
    bool IsPersistent() const { return (m_Flags & kObjectPersistentBit) != 0; }
    void SetIsPersistent(bool persistent);
    uint32_t GetRuntimeTypeIndex() const { return m_Flags >> kObjectTypeIndexShift; }
    const ScriptingGCHandle& GetScriptingObjectRecord() const { return m_ScriptingObject; }
    bool Is(const RuntimeTypeInfo* type) const { return GetRuntimeType()->IsDerivedFrom(type); }
    template <class T>
    bool Is() const { return Is(T::GetTypeStatic()); }

    static int GetOffsetOfInstanceID();

    void AddEvent(ObjectEventCallback* callback, void* userData);
    void RemoveEvent(ObjectEventCallback* callback, void* userData);
    bool HasEvent(ObjectEventCallback* callback, void* userData) const;
    void InvokeEvent(int32_t eventCode);

    // The live object of an instance ID, without loading.
    static Object* IDToPointer(int32_t instanceID);

    static Object* Produce(const RuntimeTypeInfo* baseType, const RuntimeTypeInfo* type, int32_t instanceID, MemLabelId label, CreationMode mode);

private:
    friend struct ObjectRegistryAccess;
    void SetRuntimeTypeIndexFromType();

    int32_t m_InstanceID;
    uint32_t m_Flags;
    ObjectEventNode* m_EventList;
    ScriptingGCHandle m_ScriptingObject;
};

// Class declaration helpers. In the class body: VX_DECLARE_OBJECT(Class, Base).
#define VX_DECLARE_OBJECT(klass, superClass) \
public: \
    typedef superClass Super; \
    static const RuntimeTypeInfo* GetTypeStatic(); \
    const RuntimeTypeInfo* GetRuntimeType() const override { return klass::GetTypeStatic(); }

enum RuntimeTypeFlags : uint32_t
{
    kTypeFlagsNone = 0,
    kTypeAbstract = 1, // factory returns null
    kTypeSealed = 2,
    kTypeNoFactory = 4,
};

template <class T>
Object* ProduceObjectOfClass(MemLabelId label, CreationMode mode)
{
    if constexpr (std::is_abstract_v<T>)
        return nullptr;
    else
    {
        void* memory = MemAllocAligned(sizeof(T), alignof(T) > VX_DEFAULT_ALIGN ? alignof(T) : VX_DEFAULT_ALIGN, label, kAllocateOptionsNone, __FILE__, __LINE__);
        if (memory == nullptr)
            return nullptr;
        return new (memory) T(label, mode);
    }
}

inline Object* ProduceNothing(MemLabelId, CreationMode) { return nullptr; }

struct ClassRegistrationInfo
{
    RuntimeTypeInfo* record;
    const RuntimeTypeInfo* base;
    ObjectFactoryFunction* factory;
    const char* className;
    int32_t classID;
    int32_t size;
    uint32_t flags;
    const char* module;
    const TypeAttribute* attributes;
    size_t attributeCount;
    void (*initCallback)();
    void (*postInitCallback)();
    void (*cleanupCallback)();
};
void RegisterObjectClass(const ClassRegistrationInfo& info);

template <class T>
ClassRegistrationInfo MakeClassRegistration(RuntimeTypeInfo& record, const char* name, int32_t classID, uint32_t flags)
{
    ObjectFactoryFunction* factory = (flags & kTypeNoFactory) ? nullptr : (flags & kTypeAbstract) ? &ProduceNothing
                                                                                                  : &ProduceObjectOfClass<T>;
    return ClassRegistrationInfo{&record, T::Super::GetTypeStatic(), factory, name, classID, int32_t(sizeof(T)), flags, "Core", nullptr, 0, nullptr, nullptr, nullptr};
}

#define VX_OBJECT_CAT2(a, b) a##b
#define VX_OBJECT_CAT(a, b) VX_OBJECT_CAT2(a, b)

// A class's registration is a function the build's generated RegisterAllClasses calls with
// the class's module (Tools/Registration): nothing registers before main.
#define VX_REGISTER_CLASS_FUNCTION(ident) extern "C" void VxRegisterClass_##ident(const char* module)

// For a class of the persistent class table: VX_IMPLEMENT_OBJECT(Class, TableName, flags[, edit]).
// `edit` is a statement run on `info` (a ClassRegistrationInfo) before registration.
#define VX_IMPLEMENT_OBJECT_WITH_RECORD(ident, klass, record, name, classID, flags, ...) \
    const RuntimeTypeInfo* klass::GetTypeStatic() { return &(record); } \
    VX_REGISTER_CLASS_FUNCTION(ident) \
    { \
        ClassRegistrationInfo info = MakeClassRegistration<klass>((record), (name), (classID), (flags)); \
        info.module = module; \
        __VA_ARGS__; \
        RegisterObjectClass(info); \
    } \
    static_assert(true)
// For a class outside the persistent class table, with a record of its own.
#define VX_IMPLEMENT_OBJECT_OWN_RECORD(klass, name, classID, flags, ...) \
    static RuntimeTypeInfo VX_OBJECT_CAT(s_TypeRecord_, klass); \
    VX_IMPLEMENT_OBJECT_WITH_RECORD(klass, klass, VX_OBJECT_CAT(s_TypeRecord_, klass), name, classID, flags, __VA_ARGS__)
#define VX_IMPLEMENT_OBJECT(klass, tableName, flags, ...) \
    VX_IMPLEMENT_OBJECT_WITH_RECORD(tableName, klass, TypeRecords::tableName, #tableName, CLASS_##tableName, flags, __VA_ARGS__)

// ---- registration and lookup ----

int32_t GenerateInstanceID();

Object* RegisterNewObject(Object* object);
void RegisterNewObjectNoLock(Object* object);
void RegisterLoadedObject(Object* object);
// Grows the instance-ID map once for `count` objects about to be registered; under the registry lock.
void ReserveLoadedObjects(size_t count);
void InsertObjectNoLock(Object* object);
void InsertObject(Object* object);
void UnregisterObject(Object* object);

void LockObjectRegistry();
void UnlockObjectRegistry();
struct ObjectRegistryLock
{
    ObjectRegistryLock() { LockObjectRegistry(); }
    ~ObjectRegistryLock() { UnlockObjectRegistry(); }
    ObjectRegistryLock(const ObjectRegistryLock&) = delete;
    ObjectRegistryLock& operator=(const ObjectRegistryLock&) = delete;
};

bool HasDontUnloadHideFlag(const Object* object);

// The instance-ID map; null before the object-model start-up.
typedef core::hash_map<int32_t, Object*> InstanceIDToObjectMap;
extern InstanceIDToObjectMap* gInstanceIDToObjectMap;

// Map lookup without lock; null when the map does not hold the ID (main thread).
inline Object* FindObjectInMap(int32_t instanceID)
{
    if (gInstanceIDToObjectMap == nullptr)
        return nullptr;
    auto it = gInstanceIDToObjectMap->find(instanceID);
    return it != gInstanceIDToObjectMap->end() ? it->second : nullptr;
}
bool ObjectRegistryExists();
size_t GetRegisteredObjectCount();

Object* LoadObjectByInstanceID(int32_t instanceID);
Object* FindOrLoadObject(int32_t instanceID, bool threaded);
Object* FindObjectForLoadingThread(int32_t instanceID, bool threaded);
bool IsObjectAvailable(int32_t instanceID);
void ClearLoadedInstanceIDs(int32_t* instanceIDs, size_t count);
void FindObjectsOfType(const RuntimeTypeInfo* type, dynamic_array<Object*>& out, bool sorted);
void FindObjectIDsOfType(const RuntimeTypeInfo* type, dynamic_array<int32_t>& out, bool sorted);
void InstanceIDToSerializedID(int32_t instanceID, SerializedObjectIdentifier& out);
void SerializedIDToInstanceID(const SerializedObjectIdentifier& id, int32_t& out);

inline Object* Object::IDToPointer(int32_t instanceID) { return FindObjectInMap(instanceID); }

// ---- deletion ----

void DeleteObjectInternal(Object* object);
void DeleteObjectKeepFile(Object* object);
void DeleteObjectNoLock(Object* object);
void DestructAndFreeObject(Object* object);
// Unregisters like DeleteObjectInternal but leaves the memory to the process's exit: for
// objects whose destructor would only free memory, at shut-down. They stay reachable here.
void UnregisterObjectLeavingMemoryToExit(Object* object);
size_t CountObjectsLeftToProcessExit();
bool IsObjectLeftToProcessExit(const Object* object);

// ---- run-time creation: allocate, construct, register, reset, InitAfterLoad ----

template <class T>
T* CreateObjectFromCode(int32_t initAfterLoadMode = kInitAfterLoadDefault, MemLabelId label = kMemBaseObject)
{
    T* object = static_cast<T*>(ProduceObjectOfClass<T>(label, CreationMode::Default));
    if (object == nullptr)
        return nullptr;
    RegisterNewObject(object);
    object->ResetToDefaults();
    object->InitAfterLoad(initAfterLoadMode);
    return object;
}

// ---- global flags ----

enum ExecutionRestrictions : uint32_t
{
    kNoRestriction = 0,
    kDisableImmediateDestruction = 1,
    kDisableSendMessage = 4,
};
uint32_t GetExecutionRestrictions();
uint32_t SetExecutionRestrictions(uint32_t mask); // returns the previous mask

class ExecutionRestrictionScope
{
public:
    explicit ExecutionRestrictionScope(uint32_t bits) : m_Previous(SetExecutionRestrictions(GetExecutionRestrictions() | bits)) {}
    ~ExecutionRestrictionScope() { SetExecutionRestrictions(m_Previous); }
    ExecutionRestrictionScope(const ExecutionRestrictionScope&) = delete;
    ExecutionRestrictionScope& operator=(const ExecutionRestrictionScope&) = delete;

private:
    uint32_t m_Previous;
};

bool IsWorldPlaying();

// Object-model start-up and shut-down (the runtime init node of order 0 runs them).
void InitializeObjectModel();
void CleanupObjectModel();
