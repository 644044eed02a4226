#pragma once
// Shared fixtures of the object-model tests: a few test classes, a log capture and
// fakes of the persistent manager and the scripting bridge.
#include <cstdarg>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PersistentManagerInterface.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/HashMap.h"

// Test class IDs stay clear of the engine's table.
enum : int32_t
{
    kTestThingClassID = 900001,
    kTestShapeClassID = 900002,
    kTestCircleClassID = 900003,
    kTestSquareClassID = 900004,
    kTestManagerClassID = 900005,
    kTestOtherManagerClassID = 900006,
    kTestNamedClassID = 900007,
};

class TestThing : public EditorExtension
{
    VX_DECLARE_OBJECT(TestThing, EditorExtension)
public:
    TestThing(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    ~TestThing() override { ++s_Destroyed; }
    void CleanupBeforeDestroy() override
    {
        ++s_Cleanups;
        if (s_OnCleanup)
            s_OnCleanup(*this);
    }
    void ResetToDefaults() override { ++resets; }
    void InitAfterLoad(int32_t mode) override { lastInitMode = mode; }

    int resets = 0;
    int32_t lastInitMode = -1;
    static int s_Destroyed;
    static int s_Cleanups;
    static void (*s_OnCleanup)(TestThing&);
};

class TestShape : public EditorExtension
{
    VX_DECLARE_OBJECT(TestShape, EditorExtension)
public:
    TestShape(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
};

class TestCircle : public TestShape
{
    VX_DECLARE_OBJECT(TestCircle, TestShape)
public:
    TestCircle(MemLabelId label, CreationMode mode) : TestShape(label, mode) {}
};

class TestSquare : public TestShape
{
    VX_DECLARE_OBJECT(TestSquare, TestShape)
public:
    TestSquare(MemLabelId label, CreationMode mode) : TestShape(label, mode) {}
};

class TestManager : public GlobalGameManager
{
    VX_DECLARE_OBJECT(TestManager, GlobalGameManager)
public:
    TestManager(MemLabelId label, CreationMode mode) : GlobalGameManager(label, mode) {}
};

class TestOtherManager : public GlobalGameManager
{
    VX_DECLARE_OBJECT(TestOtherManager, GlobalGameManager)
public:
    TestOtherManager(MemLabelId label, CreationMode mode) : GlobalGameManager(label, mode) {}
};

class TestNamed : public NamedObject
{
    VX_DECLARE_OBJECT(TestNamed, NamedObject)
public:
    TestNamed(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}
};

// Collects every log text written while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    int Count(const std::string& fragment) const;
    std::vector<std::string> lines;
};

// A persistent manager that knows a fixed set of (path, local ID) -> object factories.
class FakePersistentManager : public IPersistentManager
{
public:
    FakePersistentManager();
    ~FakePersistentManager() override;

    // The object to hand out for (path, localID); produced and registered on first load.
    void AddFileObject(const char* path, int64_t localID, const RuntimeTypeInfo* type);
    int32_t IDFor(const char* path, int64_t localID);

    Object* LoadObject(int32_t instanceID) override;
    Object* FindOrLoadObjectThreaded(int32_t instanceID) override { return LoadObject(instanceID); }
    Object* FindLoadedOnLoadingThread(int32_t) override { return nullptr; }
    bool IsObjectAvailable(int32_t instanceID) override;
    void MakeObjectUnpersistent(int32_t instanceID, int32_t mode) override;
    void InstanceIDToSerializedID(int32_t, SerializedObjectIdentifier&) override {}
    void SerializedIDToInstanceID(const SerializedObjectIdentifier&, int32_t&) override {}
    int32_t GetInstanceIDFromPathAndFileID(const char* path, int64_t localID) override { return IDFor(path, localID); }
    void LoadObjectsThreaded(const int32_t* ids, int32_t count) override { loadedThreaded.assign(ids, ids + count); }
    int32_t LoadFileCompletely(const char* path) override
    {
        completelyLoaded.push_back(path);
        return loadFileStatus;
    }

    struct FileObject
    {
        std::string path;
        int64_t localID;
        const RuntimeTypeInfo* type;
        int32_t instanceID;
    };
    // In the slot for the fake's life; the previous holder comes back after it.
    ScopedSlotInstall<IPersistentManager> installed{gPersistentManager, this};
    std::vector<FileObject> objects;
    std::vector<int32_t> loadRequests;
    std::vector<int32_t> unreadable; // listed in their file, but their reads fail
    std::vector<std::pair<int32_t, int32_t>> unpersistCalls;
    std::vector<int32_t> loadedThreaded;
    std::vector<std::string> completelyLoaded;
    int32_t loadFileStatus = 0;
    int32_t nextID = 2;
};

// Deletes every live object of the given fake's files.
void DestroyLoadedFileObjects(FakePersistentManager& pm);
