// Object loading: produce, read (possibly on the loading thread) and integrate.
// Lock order: files, then loading table, then the object registry.
#include <algorithm>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/File/FileCacherRead.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/PostLoadQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Interfaces/IScriptingObjectBridge.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr size_t kLargeCacheBlockSize = 1048576;

typedef std::pair<SerializedObjectIdentifier, int32_t> IdentifiedID;

// An object whose read did not match its stored bytes, taken alone: destroyed without being
// integrated (a queue takes the others and clears their links to it first). Called with no
// loading-table lock held, as destroying may tell the files about it.
void DestroyDamaged(Object* damaged) { DeleteObjectInternal(damaged); }
bool ByFileOrder(const IdentifiedID& a, const IdentifiedID& b)
{
    if (a.first.fileIndex != b.first.fileIndex)
        return a.first.fileIndex < b.first.fileIndex;
    return a.first.localIdentifierInFile < b.first.localIdentifierInFile;
}

// Whole-file loads read through large blocks; the normal reader comes back afterwards.
class ScopedLargeReadCache
{
public:
    explicit ScopedLargeReadCache(SerializedFile& file) : m_File(file)
    {
        CacheReaderBase* large = VX_NEW(FileCacherRead, kMemSerialization, kMemTempAlloc, file.GetPathName(), kLargeCacheBlockSize, true);
        if (large->GetFileLength() == file.GetReader()->GetFileLength())
            m_Previous = file.SwapReader(large);
        else
            VX_DELETE(large, kMemSerialization);
    }
    ~ScopedLargeReadCache()
    {
        if (m_Previous != nullptr)
            VX_DELETE(m_File.SwapReader(m_Previous), kMemSerialization);
    }

private:
    SerializedFile& m_File;
    CacheReaderBase* m_Previous = nullptr;
};
} // namespace

Object* PersistentManager::ProduceObjectFromFile(SerializedFile& file, int32_t fileIndex, int64_t localID, int32_t instanceID)
{
    const RuntimeTypeInfo* type;
    ScriptTypeRef script;
    MemLabelId label;
    if (!file.GetProduceInfo(localID, type, script, label))
        return nullptr;
    Object* object = type != nullptr ? Object::Produce(type, type, instanceID, label, CreationMode::DeferredRegistration) : nullptr;
    if (object == nullptr)
    {
        if (type == nullptr)
            ErrorString("Could not produce class with NULL type.");
        else
            ErrorString(Format("Could not produce class with ID %d.\nThis could be caused by a class being stripped from the build even though it is needed. Try disabling 'Strip Engine Code' in Player Settings.", type->persistentTypeID).c_str());
        return nullptr;
    }
    IScriptingObjectBridge* bridge = gScriptingObjectBridge.Get();
    if (bridge == nullptr)
        return object;
    if (Object* loadedScript = FindReadScript(fileIndex, script))
        bridge->BindProducedHost(*object, *loadedScript);
    return object;
}

Object* PersistentManager::FindReadScript(int32_t fileIndex, const ScriptTypeRef& script)
{
    if (script.localIdentifierInFile == 0)
        return nullptr;
    // Only a script read already: reading one here would nest a read in the one under way.
    const int32_t scriptID = SerializedIDToInstanceID(fileIndex, script.localSerializedFileIndex, script.localIdentifierInFile, kLockFiles | kLockLoadingTable);
    if (scriptID == 0)
        return nullptr;
    auto it = m_Loading.find(scriptID);
    if (it != m_Loading.end())
        return it->second.completed && !it->second.damaged ? it->second.object : nullptr;
    ObjectRegistryLock registry;
    return FindObjectInMap(scriptID);
}

Object* PersistentManager::FindReadScriptOfStoredObject(int32_t instanceID)
{
    PersistentManagerLockScope lock(*this, kLockFiles | kLockLoadingTable, kLockNone);
    SerializedObjectIdentifier id;
    if (!GetRemapper().GetIdentifier(instanceID, id))
        return nullptr;
    SerializedFile* file = GetSerializedFileForObject(id.fileIndex, id.localIdentifierInFile, kLockFiles);
    const RuntimeTypeInfo* type;
    ScriptTypeRef script;
    MemLabelId label;
    if (file == nullptr || !file->GetProduceInfo(id.localIdentifierInFile, type, script, label))
        return nullptr;
    return FindReadScript(id.fileIndex, script);
}


LoadingObjectEntry* PersistentManager::GetOrProduceLoadingEntry(SerializedFile& file, int32_t fileIndex, int64_t localID, int32_t instanceID, bool requested)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    auto it = m_Loading.find(instanceID);
    if (it != m_Loading.end())
    {
        if (requested)
            it->second.requested = 1;
        return &it->second;
    }
    Object* object = ProduceObjectFromFile(file, fileIndex, localID, instanceID);
    if (object == nullptr)
        return nullptr;
    LoadingObjectEntry entry;
    entry.instanceID = instanceID;
    entry.source = SerializedObjectIdentifier{fileIndex, localID};
    entry.object = object;
    entry.requested = requested ? 1 : 0;
    return &m_Loading.insert(instanceID, entry).first->second;
}

Object* PersistentManager::LoadFromFile(int32_t instanceID, const SerializedObjectIdentifier& id, SerializedFile* file, bool persistent)
{
    PersistentManagerLockScope lock(*this, kLockFiles, kLockNone);
    if (file == nullptr)
        file = GetSerializedFileForObject(id.fileIndex, id.localIdentifierInFile, kLockFiles);
    if (file == nullptr)
        return nullptr;
    LoadingObjectEntry* entry = GetOrProduceLoadingEntry(*file, id.fileIndex, id.localIdentifierInFile, instanceID, true);
    if (entry == nullptr)
        return nullptr;
    Object* object = entry->object;
    if (entry->damaged)
        return nullptr;
    TypeTree* tree = nullptr;
    bool converted = false;
    int32_t previousRead = m_ActiveReadFile;
    m_ActiveReadFile = id.fileIndex;
    const bool matched = file->ReadObject(id.localIdentifierInFile, 1, persistent, &tree, &converted, *object, this);
    m_ActiveReadFile = previousRead;

    Mutex::AutoLock table(m_LoadingMutex);
    if (matched)
        object->InitAfterLoadOnLoadingThread();
    // The entry may have moved while references produced more entries.
    auto it = m_Loading.find(instanceID);
    if (it != m_Loading.end())
    {
        it->second.storedTypeTree = tree;
        it->second.converted = converted ? 1 : 0;
        it->second.completed = 1;
        it->second.damaged = matched ? 0 : 1;
    }
    return matched ? object : nullptr;
}

Object* PersistentManager::FindOrProduceObject(int32_t instanceID, int held)
{
    PersistentManagerLockScope lock(*this, kLockFiles | kLockLoadingTable, held);
    {
        ObjectRegistryLock registry;
        if (Object* loaded = FindObjectInMap(instanceID))
            return loaded;
    }
    auto it = m_Loading.find(instanceID);
    if (it != m_Loading.end())
        return it->second.damaged ? nullptr : it->second.object;
    SerializedObjectIdentifier id;
    if (!GetRemapper().GetIdentifier(instanceID, id))
        return nullptr;
    SerializedFile* file = GetSerializedFileForObject(id.fileIndex, id.localIdentifierInFile, kLockFiles);
    if (file == nullptr)
        return nullptr;
    LoadingObjectEntry* entry = GetOrProduceLoadingEntry(*file, id.fileIndex, id.localIdentifierInFile, instanceID, false);
    return entry ? entry->object : nullptr;
}

Object* PersistentManager::GetCompletedLoadingObject(int32_t instanceID)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    auto it = m_Loading.find(instanceID);
    return it != m_Loading.end() && it->second.completed && !it->second.damaged ? it->second.object : nullptr;
}

Object* PersistentManager::FindLoadingObject(int32_t instanceID, int held)
{
    PersistentManagerLockScope lock(*this, kLockLoadingTable, held);
    auto it = m_Loading.find(instanceID);
    return it != m_Loading.end() && !it->second.damaged ? it->second.object : nullptr;
}

const LoadingObjectEntry* PersistentManager::PeekLoadingEntry(int32_t instanceID)
{
    Mutex::AutoLock lock(m_LoadingMutex);
    auto it = m_Loading.find(instanceID);
    return it != m_Loading.end() ? &it->second : nullptr;
}

size_t PersistentManager::GetLoadingTableSize()
{
    Mutex::AutoLock lock(m_LoadingMutex);
    return m_Loading.size();
}

Object* PersistentManager::TakeCompletedObject(int32_t instanceID, Object*& damaged)
{
    damaged = nullptr;
    auto it = m_Loading.find(instanceID);
    if (it == m_Loading.end() || !it->second.completed)
        return nullptr;
    Object* object = it->second.object;
    const bool wasDamaged = it->second.damaged != 0;
    m_Loading.erase(it);
    if (wasDamaged)
    {
        damaged = object;
        return nullptr;
    }
    ObjectRegistryLock registry;
    RegisterLoadedObject(object);
    return object;
}

Object* PersistentManager::LoadObjectNoIntegrate(int32_t instanceID)
{
    {
        Mutex::AutoLock table(m_LoadingMutex);
        auto it = m_Loading.find(instanceID);
        if (it != m_Loading.end() && it->second.requested)
            return it->second.damaged ? nullptr : it->second.object;
    }
    SerializedObjectIdentifier id;
    if (!GetRemapper().GetIdentifier(instanceID, id))
        return nullptr;
    return LoadFromFile(instanceID, id, nullptr, true);
}

Object* PersistentManager::LoadObject(int32_t instanceID)
{
    // Only the main thread integrates. Elsewhere (a dereference on the loading thread) a completed
    // object stays in the table for it, and so does one read here.
    const bool integrates = CurrentThreadIsMainThread();
    Object* taken;
    Object* damaged = nullptr;
    if (integrates)
    {
        Mutex::AutoLock table(m_LoadingMutex);
        taken = TakeCompletedObject(instanceID, damaged);
    }
    else
        taken = GetCompletedLoadingObject(instanceID);
    if (damaged != nullptr)
    {
        DestroyDamaged(damaged);
        return nullptr;
    }
    if (taken != nullptr)
    {
        if (integrates)
            taken->InitAfterLoad(kInitAfterLoadForgetActivity);
        return taken;
    }
    Mutex::AutoLock files(m_FilesMutex);
    if (m_ActiveReadFile != -1)
    {
        ErrorString("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load objects either. See stacktrace.)");
        return nullptr;
    }
    {
        // The loading thread may have handed the object over while this thread waited.
        ObjectRegistryLock registry;
        if (Object* handedOver = FindObjectInMap(instanceID))
            return handedOver;
    }
    Object* object = LoadObjectNoIntegrate(instanceID);
    if (!integrates)
    {
        // What it refers to is read too, as a batch of the loading thread ends.
        if (object != nullptr)
            LoadRemainingPendingObjects(kLockFiles);
        return object;
    }
    if (object != nullptr)
        LoadAndIntegrateAllPending(kLockFiles);
    else
    {
        {
            Mutex::AutoLock table(m_LoadingMutex);
            TakeCompletedObject(instanceID, damaged);
        }
        if (damaged != nullptr)
            DestroyDamaged(damaged);
    }
    return object;
}

void PersistentManager::LoadAndIntegrateAllPending(int held)
{
    PersistentManagerLockScope lock(*this, kLockFiles, held);
    while (GetLoadingTableSize() != 0)
    {
        LoadRemainingPendingObjects(kLockFiles);
        IntegrateAllLoaded();
    }
}

void PersistentManager::LoadRemainingPendingObjects(int held)
{
    PersistentManagerLockScope lock(*this, kLockFiles, held);
    for (;;)
    {
        std::vector<IdentifiedID> pending;
        pending.reserve(100);
        {
            Mutex::AutoLock table(m_LoadingMutex);
            for (auto& item : m_Loading)
                if (!item.second.requested)
                    pending.push_back({SerializedObjectIdentifier{}, item.first});
        }
        if (pending.empty())
            return;
        for (IdentifiedID& p : pending)
            if (!GetRemapper().GetIdentifier(p.second, p.first))
                p.second = 0;
        std::sort(pending.begin(), pending.end(), ByFileOrder);
        for (const IdentifiedID& p : pending)
            if (p.second != 0 && LoadFromFile(p.second, p.first, nullptr, true) == nullptr)
            {
                // An entry that cannot be read is marked requested so the loop ends.
                Mutex::AutoLock table(m_LoadingMutex);
                auto it = m_Loading.find(p.second);
                if (it != m_Loading.end())
                    it->second.requested = 1;
            }
    }
}

void PersistentManager::DestroyUnintegratedObjects()
{
    std::vector<Object*> left;
    {
        Mutex::AutoLock table(m_LoadingMutex);
        for (auto& item : m_Loading)
            if (item.second.object != nullptr)
                left.push_back(item.second.object);
        m_Loading.clear();
    }
    for (Object* object : left)
        DeleteObjectInternal(object);
}

void PersistentManager::TakeAllLoadedIntoQueue(PostLoadQueue& queue)
{
    Mutex::AutoLock table(m_LoadingMutex);
    for (auto& item : m_Loading)
        if (item.second.damaged)
            queue.AddDamaged(*item.second.object);
        else
            queue.Add(*item.second.object, item.second.source);
    m_Loading.clear();
}

void PersistentManager::IntegrateAllLoaded()
{
    PostLoadQueue queue(kMemTempAlloc);
    TakeAllLoadedIntoQueue(queue);
    queue.RegisterAllObjects();
    queue.InitAfterLoadSorted();
}

void PersistentManager::TakeLoadedIntoQueue(const int32_t* instanceIDs, int32_t count, PostLoadQueue& queue, int held)
{
    PersistentManagerLockScope lock(*this, kLockLoadingTable, held);
    queue.Reserve(size_t(count));
    ObjectRegistryLock registry;
    for (int32_t i = 0; i < count; ++i)
    {
        auto it = m_Loading.find(instanceIDs[i]);
        if (it == m_Loading.end())
            continue;
        Object* object = it->second.object;
        const bool isDamaged = it->second.damaged;
        const SerializedObjectIdentifier source = it->second.source;
        m_Loading.erase(it);
        if (isDamaged)
        {
            queue.AddDamaged(*object);
            continue;
        }
        queue.Add(*object, source);
        // Out of the table, a stored object must be in the registry at once: a main-thread load
        // of it before the queue is integrated would otherwise read a second copy from disk.
        if (object->IsPersistent())
            RegisterLoadedObject(object);
    }
}

void PersistentManager::TakeStrayLoaded(int32_t fileIndex, const std::unordered_set<int32_t>& handedOver, PostLoadQueue& queue,
                                        dynamic_array<int32_t>& others, int held)
{
    PersistentManagerLockScope lock(*this, kLockLoadingTable, held);
    dynamic_array<int32_t> taken(kMemTempAlloc);
    for (const auto& item : m_Loading)
    {
        if (handedOver.count(item.first) != 0)
            continue;
        if (item.second.damaged || item.second.source.fileIndex == fileIndex)
        {
            queue.AddDamaged(*item.second.object);
            taken.push_back(item.first);
        }
        else
            others.push_back(item.first);
    }
    for (int32_t id : taken)
        m_Loading.erase(id);
}

void PersistentManager::IntegrateOneObject(int32_t instanceID)
{
    Object* damaged;
    Object* object = TakeCompletedObject(instanceID, damaged);
    m_LoadingMutex.Unlock();
    if (damaged != nullptr)
        DestroyDamaged(damaged);
    if (object != nullptr)
        object->InitAfterLoad(kInitAfterLoadForgetActivity);
}

void PersistentManager::ClearAlreadyLoadedIDs(int32_t* ids, size_t count)
{
    {
        Mutex::AutoLock table(m_LoadingMutex);
        for (size_t i = 0; i < count; ++i)
            if (ids[i] != 0 && m_Loading.find(ids[i]) != m_Loading.end())
                ids[i] = 0;
    }
    ObjectRegistryLock registry;
    for (size_t i = 0; i < count; ++i)
        if (ids[i] != 0 && FindObjectInMap(ids[i]) != nullptr)
            ids[i] = 0;
}

void PersistentManager::LoadObjectsThreaded(const int32_t* instanceIDs, int32_t count, LoadProgress* progress, bool sort, int held)
{
    if (count <= 0)
        return;
    PersistentManagerLockScope lock(*this, kLockFiles, held);
    std::vector<int32_t> ids(instanceIDs, instanceIDs + count);
    ClearAlreadyLoadedIDs(ids.data(), ids.size());
    std::vector<IdentifiedID> order;
    for (int32_t id : ids)
    {
        IdentifiedID item{SerializedObjectIdentifier{}, id};
        if (id == 0 || !GetRemapper().GetIdentifier(id, item.first))
            item.second = 0;
        order.push_back(item);
    }
    if (sort)
        std::sort(order.begin(), order.end(), ByFileOrder);
    for (const IdentifiedID& item : order)
    {
        if (progress)
            progress->Step();
        if (item.second == 0)
            continue;
        Object* object = LoadFromFile(item.second, item.first, nullptr, true);
        if (object && progress)
            progress->Loaded(object);
    }
    LoadRemainingPendingObjects(kLockFiles);
}

int PersistentManager::LoadFileObjects(const char* path, const int64_t* localIDs, int32_t* outIDs, int32_t count, int flags, LoadProgress* progress, int held)
{
    PersistentManagerLockScope lock(*this, kLockFiles, held);
    bool previousDemandLoad = GetDemandLoad();
    if (flags & 2)
        SetDemandLoad(true);
    int32_t index = InsertPathName(path, 1);
    SerializedFile* file = GetSerializedFile(index, kLockFiles);
    if (file == nullptr)
    {
        SetDemandLoad(previousDemandLoad);
        return 1;
    }
    ScopedLargeReadCache largeCache(*file);

    dynamic_array<int64_t> listed(kMemTempAlloc);
    std::vector<int32_t> ownIDs;
    if (count == -1)
    {
        ListFileObjects(path, listed);
        localIDs = listed.data();
        count = int32_t(listed.size());
        if (progress)
            progress->total += float(count);
        ownIDs.assign(size_t(count), 0);
        outIDs = ownIDs.data();
    }
    else if (outIDs == nullptr)
    {
        ownIDs.assign(size_t(count), 0);
        outIDs = ownIDs.data();
    }

    bool fresh = (flags & 1) != 0;
    if (fresh)
    {
        int64_t highest = 0;
        for (int32_t i = 0; i < count; ++i)
            highest = std::max(highest, localIDs[i]);
        GetRemapper().AllocateIDs(2);
        int32_t start = GetRemapper().GetHighestInstanceID();
        // Local IDs count up from 1, so the range need not pass twice the object count; a
        // stored ID past it (damage, mostly) gets an ID of its own instead of a range that
        // would spend the instance-ID space on numbers no object has.
        highest = std::min<int64_t>(highest, 2 * int64_t(count) + 64);
        GetRemapper().AllocateIDs(int32_t(2 * highest));
        GetRemapper().SetPreallocatedRange(start, GetRemapper().GetHighestInstanceID(), index);
        for (int32_t i = 0; i < count; ++i)
            outIDs[i] = GetRemapper().GetOrCreateInstanceID(index, localIDs[i]);
    }
    else
    {
        for (int32_t i = 0; i < count; ++i)
            outIDs[i] = GetRemapper().GetOrCreateInstanceID(index, localIDs[i]);
        ClearAlreadyLoadedIDs(outIDs, size_t(count));
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (progress)
            progress->Step();
        if (outIDs[i] == 0)
            continue;
        Object* object = LoadFromFile(outIDs[i], SerializedObjectIdentifier{index, localIDs[i]}, file, !fresh);
        if (object && progress)
            progress->Loaded(object);
    }
    LoadRemainingPendingObjects(kLockFiles);
    if (fresh)
        GetRemapper().SetPreallocatedRange(0, 0, -1);
    SetDemandLoad(previousDemandLoad);
    return 0;
}

int32_t PersistentManager::LoadFileCompletely(const char* path)
{
    Mutex::AutoLock files(m_FilesMutex);
    LoadProgress progress;
    int result = LoadFileObjects(path, nullptr, nullptr, -1, 0, &progress, kLockFiles);
    IntegrateAllLoaded();
    return result;
}

bool PersistentManager::ReloadFromDisk(Object& object)
{
    Mutex::AutoLock files(m_FilesMutex);
    SerializedObjectIdentifier id;
    if (!GetRemapper().GetIdentifier(object.GetInstanceID(), id))
    {
        ErrorStringObject("Trying to reload asset from disk that is not stored on disk", object.GetInstanceID());
        return false;
    }
    SerializedFile* file = GetSerializedFileForObject(id.fileIndex, id.localIdentifierInFile, kLockFiles);
    if (file == nullptr)
    {
        ErrorStringObject("Trying to reload asset but can't find object on disk", object.GetInstanceID());
        return false;
    }
    m_ActiveReadFile = id.fileIndex;
    file->ReadObject(id.localIdentifierInFile, 1, true, nullptr, nullptr, object, this);
    object.InitAfterLoadOnLoadingThread();
    m_ActiveReadFile = -1;
    object.InitAfterLoad(kInitAfterLoadForgetActivity);
    LoadAndIntegrateAllPending(kLockFiles);
    return true;
}

bool PersistentManager::IsObjectAvailable(int32_t instanceID)
{
    Mutex::AutoLock files(m_FilesMutex);
    SerializedObjectIdentifier id;
    if (!GetRemapper().GetIdentifier(instanceID, id))
        return false;
    SerializedFile* file = GetSerializedFileForObject(id.fileIndex, id.localIdentifierInFile, kLockFiles);
    if (file == nullptr)
        return false;
    const RuntimeTypeInfo* type = file->GetTypeOfObject(id.localIdentifierInFile);
    return type != nullptr && !type->isAbstract;
}
