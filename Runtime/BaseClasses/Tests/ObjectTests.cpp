#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/InstanceIDGenerator.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
TEST(InstanceIDs, RunTimeIDsStartAtMinus12AndStepByMinus2)
{
    InstanceIDGenerator fresh;
    EXPECT_EQ(fresh.Next(), -12);
    EXPECT_EQ(fresh.Next(), -14);
    EXPECT_EQ(fresh.Next(), -16);

    int32_t a = GenerateInstanceID();
    int32_t b = GenerateInstanceID();
    EXPECT_EQ(b, a - 2);
    EXPECT_LT(a, 0);
    EXPECT_EQ(a % 2, 0);
}

TEST(ObjectRecord, ConstructorPacksTheFlagsWordAndTheIDSitsAtOffset8)
{
    TestThing* thing = static_cast<TestThing*>(ProduceObjectOfClass<TestThing>(kMemTexture, CreationMode::Default));
    EXPECT_EQ(thing->GetInstanceID(), 0);
    EXPECT_EQ(thing->GetFlagsWord(), uint32_t(kMemTextureId) | (0x7FFu << 21));
    EXPECT_EQ(thing->GetMemoryLabel(), kMemTexture);
    EXPECT_EQ(Object::GetOffsetOfInstanceID(), 8);

    thing->SetHideFlags(0xFF); // only the low 7 bits are kept
    EXPECT_EQ(thing->GetHideFlags(), 0x7Fu);
    EXPECT_EQ(thing->GetFlagsWord() & 0x1FE000u, 0x7Fu << 13);
    thing->SetHideFlags(4);
    EXPECT_TRUE(HasDontUnloadHideFlag(thing));
    EXPECT_EQ(thing->GetFlagsWord() & (1u << 15), 1u << 15);
    thing->SetIsPersistent(true);
    EXPECT_EQ(thing->GetFlagsWord() & (1u << 20), 1u << 20);
    EXPECT_EQ(thing->GetMemoryLabel(), kMemTexture);

    RegisterNewObject(thing);
    EXPECT_EQ(thing->GetRuntimeTypeIndex(), TestThing::GetTypeStatic()->runtimeTypeIndex);
    EXPECT_EQ(thing->GetFlagsWord() & 0x1FFFFFu, uint32_t(kMemTextureId) | (4u << 13) | (1u << 20));
    // The managed side reads the ID straight out of the native object.
    int32_t raw;
    std::memcpy(&raw, reinterpret_cast<const char*>(thing) + Object::GetOffsetOfInstanceID(), sizeof(raw));
    EXPECT_EQ(raw, thing->GetInstanceID());
    DeleteObjectKeepFile(thing);
}

TEST(ObjectRegistry, CreateFindAndDestroy)
{
    int destroyedBefore = TestThing::s_Destroyed;
    int cleanupsBefore = TestThing::s_Cleanups;
    TestThing* thing = CreateObjectFromCode<TestThing>(kInitAfterLoadInstantiate);
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(thing->resets, 1);
    EXPECT_EQ(thing->lastInitMode, kInitAfterLoadInstantiate);
    int32_t id = thing->GetInstanceID();
    EXPECT_LT(id, 0);
    EXPECT_EQ(FindObjectInMap(id), thing);
    EXPECT_TRUE(IsObjectAvailable(id));

    PPtr<TestThing> ref(thing);
    EXPECT_EQ(ref.Get(), thing);
    EXPECT_EQ(PPtr<TestShape>(id).Get(), nullptr); // wrong class

    DeleteObjectInternal(thing);
    EXPECT_EQ(TestThing::s_Destroyed, destroyedBefore + 1);
    EXPECT_EQ(TestThing::s_Cleanups, cleanupsBefore + 1);
    EXPECT_EQ(FindObjectInMap(id), nullptr);
    EXPECT_EQ(ref.Get(), nullptr); // a destroyed run-time object is never loaded again
    EXPECT_FALSE(IsObjectAvailable(id));
    DeleteObjectInternal(nullptr);
}

TEST(ObjectRegistry, TheInstanceIDMapStartsSmallAndALoadReservesRoomForWhatItRegisters)
{
    // This process made a handful of objects so far: no map sized for tens of thousands.
    ASSERT_NE(gInstanceIDToObjectMap, nullptr);
    EXPECT_LT(gInstanceIDToObjectMap->bucket_count(), 65536u);

    constexpr size_t kLoaded = 5000;
    std::vector<Object*> things;
    size_t reserved;
    {
        ObjectRegistryLock lock;
        ReserveLoadedObjects(kLoaded);
        reserved = gInstanceIDToObjectMap->bucket_count();
        for (size_t i = 0; i < kLoaded; ++i)
            things.push_back(Object::Produce(nullptr, TestThing::GetTypeStatic(), int32_t(2000001 + 2 * i), kMemBaseObject, CreationMode::RegistryLockHeld));
        // One growth for the whole load, none while it registers.
        EXPECT_EQ(gInstanceIDToObjectMap->bucket_count(), reserved);
    }
    EXPECT_GE(reserved, kLoaded);
    for (size_t i = 0; i < kLoaded; i += 997)
        EXPECT_EQ(FindObjectInMap(int32_t(2000001 + 2 * i)), things[i]) << i;
    for (Object* thing : things)
        DeleteObjectInternal(thing);
}

TEST(ObjectRegistry, ProduceHonoursTheIDTheModeAndTheBaseType)
{
    size_t before = GetRegisteredObjectCount();
    // Not derived from the requested base: reset, destroyed, nothing left in the map.
    EXPECT_EQ(Object::Produce(TestShape::GetTypeStatic(), TestThing::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default), nullptr);
    EXPECT_EQ(Object::Produce(TestShape::GetTypeStatic(), TestThing::GetTypeStatic(), 7001, kMemBaseObject, CreationMode::Default), nullptr);
    EXPECT_EQ(FindObjectInMap(7001), nullptr);
    EXPECT_EQ(GetRegisteredObjectCount(), before);
    // Abstract classes produce nothing.
    EXPECT_EQ(Object::Produce(Object::GetTypeStatic(), TestShape::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default), nullptr);
    EXPECT_EQ(Object::Produce(Object::GetTypeStatic(), nullptr, 0, kMemBaseObject, CreationMode::Default), nullptr);

    Object* loaded = Object::Produce(TestShape::GetTypeStatic(), TestCircle::GetTypeStatic(), 7002, kMemBaseObject, CreationMode::Default);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstanceID(), 7002);
    EXPECT_EQ(FindObjectInMap(7002), loaded);

    // An ID already in the map keeps its old entry.
    Object* twin = Object::Produce(Object::GetTypeStatic(), TestCircle::GetTypeStatic(), 7002, kMemBaseObject, CreationMode::Default);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(FindObjectInMap(7002), loaded);
    DeleteObjectInternal(twin);
    EXPECT_EQ(FindObjectInMap(7002), loaded); // destroying the twin leaves the original's entry

    // No base type constrains nothing: the object is kept and registered.
    Object* unconstrained = Object::Produce(nullptr, TestSquare::GetTypeStatic(), 7003, kMemBaseObject, CreationMode::Default);
    ASSERT_NE(unconstrained, nullptr);
    EXPECT_EQ(FindObjectInMap(7003), unconstrained);
    DeleteObjectInternal(unconstrained);

    Object* deferred = Object::Produce(Object::GetTypeStatic(), TestSquare::GetTypeStatic(), 7004, kMemBaseObject, CreationMode::DeferredRegistration);
    ASSERT_NE(deferred, nullptr);
    EXPECT_EQ(deferred->GetInstanceID(), 7004);
    EXPECT_EQ(deferred->GetRuntimeTypeIndex(), TestSquare::GetTypeStatic()->runtimeTypeIndex);
    EXPECT_EQ(FindObjectInMap(7004), nullptr);
    {
        ObjectRegistryLock lock;
        RegisterLoadedObject(deferred);
    }
    EXPECT_EQ(FindObjectInMap(7004), deferred);

    DeleteObjectInternal(loaded);
    DeleteObjectInternal(deferred);
    EXPECT_EQ(GetRegisteredObjectCount(), before);
}

TEST(ObjectRegistry, FindObjectsOfAnAbstractBaseReturnsAllSubclassesSortedByID)
{
    Object* square = CreateObjectFromCode<TestSquare>();
    Object* circle = CreateObjectFromCode<TestCircle>();
    Object* loadedCircle = Object::Produce(Object::GetTypeStatic(), TestCircle::GetTypeStatic(), 7010, kMemBaseObject, CreationMode::Default);
    Object* unrelated = CreateObjectFromCode<TestThing>();

    dynamic_array<Object*> found;
    FindObjectsOfType(TestShape::GetTypeStatic(), found, true);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], circle); // newest run-time ID is the lowest
    EXPECT_EQ(found[1], square);
    EXPECT_EQ(found[2], loadedCircle);

    dynamic_array<int32_t> ids;
    FindObjectIDsOfType(TestCircle::GetTypeStatic(), ids, true);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], circle->GetInstanceID());
    EXPECT_EQ(ids[1], 7010);

    dynamic_array<Object*> none;
    FindObjectsOfType(nullptr, none, true);
    EXPECT_TRUE(none.empty());

    int32_t clearIDs[] = {7010, 123456, square->GetInstanceID()};
    ClearLoadedInstanceIDs(clearIDs, 3);
    EXPECT_EQ(clearIDs[0], 0);
    EXPECT_EQ(clearIDs[1], 123456);
    EXPECT_EQ(clearIDs[2], 0);

    for (Object* o : {square, circle, loadedCircle, unrelated})
        DeleteObjectInternal(o);
    found.clear();
    FindObjectsOfType(TestShape::GetTypeStatic(), found, false);
    EXPECT_TRUE(found.empty());
}

// ---- events ----

struct EventLog
{
    std::vector<std::pair<int, int32_t>> calls;
    Object* owner = nullptr;
    void* removeOnCall = nullptr;
    ObjectEventCallback* removeCallback = nullptr;
};

EventLog* s_Events;
void RecordA(void* user, Object* sender, int32_t code)
{
    s_Events->calls.push_back({1, code});
    if (s_Events->removeOnCall)
        sender->RemoveEvent(s_Events->removeCallback, s_Events->removeOnCall);
}
void RecordB(void* user, Object*, int32_t code) { s_Events->calls.push_back({2, code}); }
void RecordC(void* user, Object* sender, int32_t code)
{
    s_Events->calls.push_back({3, code});
    sender->RemoveEvent(&RecordC, user); // removes itself
}

TEST(ObjectEvents, CallbacksMayRemoveNodesWhileTheListIsWalked)
{
    EventLog log;
    s_Events = &log;
    TestThing* thing = CreateObjectFromCode<TestThing>();
    int userA, userB, userC;
    thing->AddEvent(&RecordB, &userB);
    thing->AddEvent(&RecordC, &userC);
    thing->AddEvent(&RecordA, &userA); // list: A, C, B
    EXPECT_TRUE(thing->HasEvent(&RecordC, &userC));
    EXPECT_FALSE(thing->HasEvent(&RecordC, &userA));

    // A removes B, which comes later in the list: B must not be called.
    log.removeOnCall = &userB;
    log.removeCallback = &RecordB;
    thing->InvokeEvent(kBecameVisibleEvent);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0], std::make_pair(1, 0));
    EXPECT_EQ(log.calls[1], std::make_pair(3, 0));
    EXPECT_FALSE(thing->HasEvent(&RecordB, &userB));
    EXPECT_FALSE(thing->HasEvent(&RecordC, &userC));

    // Destruction sends code 2 to what is left.
    log.calls.clear();
    log.removeOnCall = nullptr;
    DeleteObjectInternal(thing);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0], std::make_pair(1, int32_t(kWillDestroyEvent)));
}

// What each step of unregistering sees: the destroy event still finds the object, its
// clean-up no longer does but still knows its ID, and the ID is gone afterwards.
struct UnregisterSteps
{
    int32_t id = 0;
    bool inMapAtEvent = false;
    bool inMapAtCleanup = true;
    bool listedAtCleanup = true;
    int32_t idAtCleanup = 0;
};
UnregisterSteps s_Steps;

bool Listed(Object* object)
{
    dynamic_array<Object*> all;
    FindObjectsOfType(TestThing::GetTypeStatic(), all, false);
    return std::find(all.begin(), all.end(), object) != all.end();
}

TEST(ObjectRegistry, UnregisteringRunsItsStepsInOrder)
{
    TestThing* thing = CreateObjectFromCode<TestThing>();
    s_Steps = UnregisterSteps{};
    s_Steps.id = thing->GetInstanceID();
    int user;
    thing->AddEvent([](void*, Object* o, int32_t) { s_Steps.inMapAtEvent = FindObjectInMap(s_Steps.id) == o && Listed(o); }, &user);
    TestThing::s_OnCleanup = [](TestThing& t) {
        s_Steps.inMapAtCleanup = FindObjectInMap(s_Steps.id) != nullptr;
        s_Steps.listedAtCleanup = Listed(&t);
        s_Steps.idAtCleanup = t.GetInstanceID();
    };
    UnregisterObject(thing);
    TestThing::s_OnCleanup = nullptr;
    EXPECT_TRUE(s_Steps.inMapAtEvent);
    EXPECT_FALSE(s_Steps.inMapAtCleanup);
    EXPECT_FALSE(s_Steps.listedAtCleanup);
    EXPECT_EQ(s_Steps.idAtCleanup, s_Steps.id);
    EXPECT_EQ(thing->GetInstanceID(), 0);
    DestructAndFreeObject(thing);
}

// ---- persistent manager and managed wrappers ----

TEST(PPtrDereference, LoadsFromTheFileOnceThenFindsTheMap)
{
    FakePersistentManager pm;
    pm.AddFileObject("level0", 3, TestCircle::GetTypeStatic());
    int32_t id = pm.IDFor("level0", 3);
    EXPECT_GT(id, 0);

    PPtr<TestCircle> none;
    EXPECT_EQ(none.Get(), nullptr);
    EXPECT_TRUE(pm.loadRequests.empty()); // ID 0 never reaches the manager

    PPtr<TestCircle> ref(id);
    TestCircle* circle = ref.Get();
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->GetInstanceID(), id);
    EXPECT_EQ(ref.Get(), circle);
    EXPECT_EQ(pm.loadRequests.size(), 1u);
    EXPECT_EQ(PPtr<TestSquare>(id).Get(), nullptr);

    EXPECT_EQ(PPtr<Object>(pm.IDFor("level0", 99)).Get(), nullptr);
    EXPECT_EQ(LoadObjectByInstanceID(-12), nullptr);

    // A persistent object is made unpersistent before it is destroyed.
    ASSERT_TRUE(circle->IsPersistent());
    DeleteObjectInternal(circle);
    ASSERT_EQ(pm.unpersistCalls.size(), 1u);
    EXPECT_EQ(pm.unpersistCalls[0], std::make_pair(id, 1));
}

struct FakeBridge : IScriptingObjectBridge
{
    struct Wrapper
    {
        Object* native;
    };
    void AcquireStrong(ScriptingGCHandle& r, ScriptingObjectPtr o) override
    {
        r.handle = 77;
        r.weakness = 0;
        r.object = o;
    }
    void ReleaseAndClear(ScriptingGCHandle& r) override
    {
        ++released;
        r = ScriptingGCHandle();
    }
    ScriptingObjectPtr GetTarget(int32_t) override { return nullptr; }
    void ClearCachedPtr(ScriptingObjectPtr wrapper) override { static_cast<Wrapper*>(wrapper)->native = nullptr; }
    int released = 0;
};

TEST(ManagedWrapper, DestroyingTheObjectSeversItsWrapper)
{
    FakeBridge bridge;
    ScopedSlotInstall<IScriptingObjectBridge> installedBridge(gScriptingObjectBridge, &bridge);
    TestThing scriptingManagerStandIn(kMemBaseObject, CreationMode::Default);
    SetGlobalManager(kMonoManagerSlot, &scriptingManagerStandIn);

    TestThing* thing = CreateObjectFromCode<TestThing>();
    FakeBridge::Wrapper wrapper{thing};
    thing->SetCachedScriptingObject(&wrapper);
    EXPECT_EQ(thing->GetScriptingObjectRecord().handle, 77);
    DeleteObjectInternal(thing);
    EXPECT_EQ(wrapper.native, nullptr);
    EXPECT_EQ(bridge.released, 1);

    SetGlobalManager(kMonoManagerSlot, nullptr);
}

TEST(ExecutionRestrictions, ScopeOrsBitsAndRestores)
{
    uint32_t before = GetExecutionRestrictions();
    {
        ExecutionRestrictionScope scope(kDisableSendMessage);
        EXPECT_EQ(GetExecutionRestrictions(), before | kDisableSendMessage);
        {
            ExecutionRestrictionScope inner(kDisableImmediateDestruction);
            EXPECT_EQ(GetExecutionRestrictions(), before | kDisableSendMessage | kDisableImmediateDestruction);
        }
        EXPECT_EQ(GetExecutionRestrictions(), before | kDisableSendMessage);
    }
    EXPECT_EQ(GetExecutionRestrictions(), before);
    EXPECT_TRUE(IsWorldPlaying());
}
}
