#pragma once
// The process-wide registry of serialized files: global file indices, opening on demand,
// file-local to global reference translation, instance IDs of persistent objects, and
// object loading (produce, read, integrate) through the loading-object table.
#include <map>
#include <set>
#include <unordered_set>
#include <vector>
#include "Runtime/BaseClasses/PersistentManagerInterface.h"
#include "Runtime/File/SerializedFile.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/HashMap.h"

class PostLoadQueue;
class TypeTree;

enum PersistentManagerLocks
{
    kLockNone = 0,
    kLockFiles = 1,        // the first mutex
    kLockLoadingTable = 2, // the second mutex
};

// Instance IDs of file objects: positive, even, from 2.
class Remapper
{
public:
    void AllocateIDs(int32_t count);
    bool GetIdentifier(int32_t instanceID, SerializedObjectIdentifier& out) const;
    int32_t GetOrCreateInstanceID(int32_t fileIndex, int64_t localID);
    void Remove(int32_t instanceID);
    int32_t GetHighestInstanceID() const { return m_HighestID; }
    void SetPreallocatedRange(int32_t start, int32_t end, int32_t fileIndex)
    {
        m_RangeStart = start;
        m_RangeEnd = end;
        m_RangeFile = fileIndex;
    }

private:
    std::map<std::pair<int32_t, int64_t>, int32_t> m_ByIdentifier;
    core::hash_map<int32_t, SerializedObjectIdentifier> m_ByInstanceID{kMemSerialization};
    int32_t m_HighestID = 0;
    int32_t m_RangeStart = 0, m_RangeEnd = 0, m_RangeFile = -1;
};

struct StreamEntry
{
    SerializedFile* file = nullptr;
    int64_t highestLocalID = 0;
    std::unordered_set<int64_t>* unpersistent = nullptr; // asked of every object the file loads
    int32_t openResult = 0;
    void Close(bool freeList);
};

struct LoadingObjectEntry
{
    int32_t instanceID = 0;
    SerializedObjectIdentifier source; // where it was read from, for reports
    TypeTree* storedTypeTree = nullptr;
    Object* object = nullptr;
    uint8_t converted = 0;
    uint8_t completed = 0;
    uint8_t requested = 0;
    uint8_t damaged = 0; // its read did not match its stored bytes: destroyed, never integrated
};

typedef void LoadProgressCallback(void* userData, Object* object);
struct LoadProgress
{
    float* output = nullptr;
    float weight = 1.0f;
    float total = 0.0f;
    float done = 0.0f;
    std::vector<std::pair<LoadProgressCallback*, void*>> callbacks;
    void Step();
    void Loaded(Object* object);
};


class PersistentManager : public IPersistentManager, public IPPtrRemapper
{
public:
    explicit PersistentManager(MemLabelId label);
    ~PersistentManager() override;

    virtual int32_t InsertPathName(const char* path, uint32_t flags) = 0;
    virtual int32_t InsertPathNameInternal(const char* path, bool create) = 0;
    virtual core::string PathIDToPathName(int32_t index) = 0;

    void Lock(int flags);
    void Unlock(int flags);
    bool TryLockLoadingTable() { return m_LoadingMutex.TryLock(); }

    void SetPathRemap(const char* registered, const char* real);
    core::string RemapPathName(const char* path);

    StreamEntry& OpenSerializedFile(int32_t index);
    SerializedFile* GetSerializedFile(int32_t index, int held = kLockNone);
    SerializedFile* GetSerializedFileByPath(const char* path, int held = kLockNone);
    SerializedFile* GetSerializedFileForObject(int32_t index, int64_t localID, int held = kLockNone);
    int32_t GetInstanceIDFromPath(const char* path, int64_t localID);
    // Context -1: the file being read.
    int32_t SerializedIDToInstanceID(int32_t context, int32_t localFileID, int64_t localID, int held = kLockNone);
    const RuntimeTypeInfo* GetTypeOfInstanceID(int32_t instanceID);
    void ListFileObjects(const char* path, dynamic_array<int64_t>& out, dynamic_array<const RuntimeTypeInfo*>* types = nullptr);
    void UnloadSerializedFile(const char* path, bool freeList);
    bool IsPathKept(const char* path);
    Remapper& GetRemapper() { return m_Remapper; }
    int32_t GetActiveReadFile() const { return m_ActiveReadFile; }
    bool GetDemandLoad() const { return m_DemandLoad; }
    void SetDemandLoad(bool on) { m_DemandLoad = on; }
    StreamEntry* GetStreamEntry(int32_t index) { return index >= 0 && size_t(index) < m_Streams.size() ? &m_Streams[index] : nullptr; }

    // ---- loading ----
    Object* LoadObject(int32_t instanceID) override;
    bool ReloadFromDisk(Object& object) override;
    bool IsObjectAvailable(int32_t instanceID) override;
    Object* FindOrProduceObject(int32_t instanceID, int held = kLockNone);
    Object* GetCompletedLoadingObject(int32_t instanceID);
    // The script a stored script host names in its file, once that script is read (in the
    // loading table or loaded); null otherwise.
    Object* FindReadScriptOfStoredObject(int32_t instanceID);
    Object* FindLoadingObject(int32_t instanceID, int held = kLockNone);
    void LoadObjectsThreaded(const int32_t* instanceIDs, int32_t count, LoadProgress* progress, bool sort, int held);
    int LoadFileObjects(const char* path, const int64_t* localIDs, int32_t* outIDs, int32_t count, int flags, LoadProgress* progress, int held);
    int32_t LoadFileCompletely(const char* path) override;
    void LoadRemainingPendingObjects(int held = kLockNone);
    void LoadAndIntegrateAllPending(int held = kLockNone);
    void IntegrateAllLoaded();
    void TakeLoadedIntoQueue(const int32_t* instanceIDs, int32_t count, PostLoadQueue& queue, int held = kLockNone);
    void TakeAllLoadedIntoQueue(PostLoadQueue& queue);
    // What a load left in the table that no caller took or handed on (`handedOver`): links read
    // only as targets of other objects. Those of file `fileIndex` and every damaged one go to the
    // queue as damaged; the instance IDs of the others, good assets of other files, are added to
    // `others` for the main thread to finish.
    void TakeStrayLoaded(int32_t fileIndex, const std::unordered_set<int32_t>& handedOver, PostLoadQueue& queue, dynamic_array<int32_t>& others,
                         int held = kLockNone);
    // The caller holds the loading-table lock (TryLockLoadingTable); this releases it.
    void IntegrateOneObject(int32_t instanceID);
    size_t GetLoadingTableSize();
    // Deletes what the loading table still holds (read, never integrated) and empties it: the
    // shut-down does this while the objects' classes are alive, no loading thread running.
    void DestroyUnintegratedObjects();
    const LoadingObjectEntry* PeekLoadingEntry(int32_t instanceID); // tests

    // ---- IPersistentManager ----
    Object* FindOrLoadObjectThreaded(int32_t instanceID) override { return FindOrProduceObject(instanceID); }
    Object* FindLoadedOnLoadingThread(int32_t instanceID) override { return FindLoadingObject(instanceID); }
    void MakeObjectUnpersistent(int32_t instanceID, int32_t mode) override;
    void InstanceIDToSerializedID(int32_t instanceID, SerializedObjectIdentifier& out) override;
    void SerializedIDToInstanceID(const SerializedObjectIdentifier& id, int32_t& out) override { out = SerializedIDToInstanceID(-1, id.fileIndex, id.localIdentifierInFile); }
    int32_t GetInstanceIDFromPathAndFileID(const char* path, int64_t localID) override { return GetInstanceIDFromPath(path, localID); }
    void LoadObjectsThreaded(const int32_t* instanceIDs, int32_t count) override { LoadObjectsThreaded(instanceIDs, count, nullptr, true, kLockNone); }

    // ---- IPPtrRemapper: references inside the file being read ----
    int32_t LocalToInstanceID(int32_t fileID, int64_t pathID) override { return SerializedIDToInstanceID(-1, fileID, pathID, kLockFiles); }
    void InstanceIDToLocal(int32_t instanceID, int32_t& fileID, int64_t& pathID) override;

protected:
    void AddStreamEntry();
    void UnloadStream(int32_t index, bool freeList);
    std::vector<StreamEntry> m_Streams;
    Mutex m_FilesMutex;   // first
    Mutex m_LoadingMutex; // second
    Mutex m_KeptMutex;    // third

private:
    void RegisterExternals(StreamEntry& entry, int32_t index);
    Object* ProduceObjectFromFile(SerializedFile& file, int32_t fileIndex, int64_t localID, int32_t instanceID);
    Object* FindReadScript(int32_t fileIndex, const ScriptTypeRef& script);
    LoadingObjectEntry* GetOrProduceLoadingEntry(SerializedFile& file, int32_t fileIndex, int64_t localID, int32_t instanceID, bool requested);
    Object* LoadFromFile(int32_t instanceID, const SerializedObjectIdentifier& id, SerializedFile* file, bool persistent);
    Object* LoadObjectNoIntegrate(int32_t instanceID);
    // A damaged object is taken out of the table into `damaged` for the caller to destroy.
    Object* TakeCompletedObject(int32_t instanceID, Object*& damaged);
    void ClearAlreadyLoadedIDs(int32_t* ids, size_t count);
    bool IsUnpersistent(const StreamEntry& entry, int64_t localID) const;

    MemLabelId m_Label;
    std::vector<std::map<int32_t, int32_t>> m_GlobalToLocal;
    std::vector<std::map<int32_t, int32_t>> m_LocalToGlobal;
    Remapper m_Remapper;
    std::vector<std::pair<core::string, core::string>> m_PathRemap;
    std::set<core::string> m_KeptPaths;
    int32_t m_ActiveReadFile = -1;
    int32_t m_ActiveWriteFile = -1;
    core::hash_map<int32_t, LoadingObjectEntry> m_Loading{kMemSerialization};
    bool m_DemandLoad = false;
};

class PathNamePersistentManager : public PersistentManager
{
public:
    explicit PathNamePersistentManager(MemLabelId label) : PersistentManager(label) {}
    int32_t InsertPathName(const char* path, uint32_t flags) override { return InsertPathNameInternal(path, (flags & 1) != 0); }
    int32_t InsertPathNameInternal(const char* path, bool create) override;
    core::string PathIDToPathName(int32_t index) override;
    void UnloadUnusedSerializedFiles();

private:
    std::map<core::string, int32_t> m_IndexOfPath; // lowercased
    std::vector<core::string> m_Paths;
};

// Takes the locks of `wanted` that the caller does not hold (`held`); gives them back at scope end.
class PersistentManagerLockScope
{
public:
    PersistentManagerLockScope(PersistentManager& manager, int wanted, int held) : m_Manager(manager), m_Taken(wanted & ~held) { m_Manager.Lock(m_Taken); }
    ~PersistentManagerLockScope() { m_Manager.Unlock(m_Taken); }
    PersistentManagerLockScope(const PersistentManagerLockScope&) = delete;
    PersistentManagerLockScope& operator=(const PersistentManagerLockScope&) = delete;

private:
    PersistentManager& m_Manager;
    int m_Taken;
};

PersistentManager& GetPersistentManager();
bool HasPersistentManager();
void InitPersistentManager();
void CleanupPersistentManager();
