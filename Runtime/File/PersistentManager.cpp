#include "Runtime/File/PersistentManager.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/File/FileCacherRead.h"
#include "Runtime/File/PostLoadQueue.h"
#include "Runtime/File/PrimitiveConversions.h"
#include "Runtime/File/ResourceImage.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/Word.h"

namespace
{
PersistentManager* s_Manager = nullptr;
constexpr size_t kNormalCacheBlockSize = 7168;

core::string ToLowerASCII(const char* text)
{
    core::string out(text);
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] >= 'A' && out[i] <= 'Z')
            out[i] = char(out[i] - 'A' + 'a');
    return out;
}

bool EqualsIgnoreCaseASCII(const char* a, const char* b) { return ToLowerASCII(a) == ToLowerASCII(b); }

} // namespace

// ---- Remapper ----

void Remapper::AllocateIDs(int32_t count)
{
    if (int64_t(2147483647) - m_HighestID >= count)
    {
        m_HighestID += count;
        return;
    }
    ErrorString("The highest instance ID in the Remapper has overflown. The application will now exit.");
    std::abort();
}

bool Remapper::GetIdentifier(int32_t instanceID, SerializedObjectIdentifier& out) const
{
    if (m_RangeFile != -1 && instanceID >= m_RangeStart && instanceID <= m_RangeEnd)
    {
        out.fileIndex = m_RangeFile;
        out.localIdentifierInFile = (instanceID - m_RangeStart) / 2;
        return true;
    }
    auto it = m_ByInstanceID.find(instanceID);
    if (it == m_ByInstanceID.end())
    {
        out.fileIndex = -1;
        out.localIdentifierInFile = 0;
        return false;
    }
    out = it->second;
    return true;
}

int32_t Remapper::GetOrCreateInstanceID(int32_t fileIndex, int64_t localID)
{
    if (fileIndex == -1)
        return 0;
    // Only IDs inside the preallocated range map onto it; any other stored ID, however large,
    // gets an instance ID of its own rather than wrapping onto another object's.
    if (m_RangeFile == fileIndex && localID >= 0 && localID <= (int64_t(m_RangeEnd) - m_RangeStart) / 2)
        return int32_t(m_RangeStart + 2 * localID);
    auto it = m_ByIdentifier.find({fileIndex, localID});
    if (it != m_ByIdentifier.end())
        return it->second;
    AllocateIDs(2);
    m_ByIdentifier[{fileIndex, localID}] = m_HighestID;
    m_ByInstanceID[m_HighestID] = SerializedObjectIdentifier{fileIndex, localID};
    return m_HighestID;
}

void Remapper::Remove(int32_t instanceID)
{
    auto it = m_ByInstanceID.find(instanceID);
    if (it == m_ByInstanceID.end())
        return;
    m_ByIdentifier.erase({it->second.fileIndex, it->second.localIdentifierInFile});
    m_ByInstanceID.erase(it);
}

// ---- entries and progress ----

void StreamEntry::Close(bool freeList)
{
    if (file != nullptr)
        file->DropReference();
    file = nullptr;
    if (freeList)
    {
        delete unpersistent;
        unpersistent = nullptr;
    }
}

void LoadProgress::Step()
{
    done = std::min(done + 1.0f, total);
    if (output != nullptr)
        *output = total == 0.0f ? 1.0f : done * weight / total;
}

void LoadProgress::Loaded(Object* object)
{
    for (auto& callback : callbacks)
        callback.first(callback.second, object);
}

// ---- the manager ----

PersistentManager::PersistentManager(MemLabelId label) : m_Label(label) {}

PersistentManager::~PersistentManager()
{
    DestroyUnintegratedObjects();
    Mutex::AutoLock lock(m_FilesMutex);
    for (StreamEntry& entry : m_Streams)
        entry.Close(true);
}

void PersistentManager::Lock(int flags)
{
    if (flags & kLockFiles)
        m_FilesMutex.Lock();
    if (flags & kLockLoadingTable)
        m_LoadingMutex.Lock();
}

void PersistentManager::Unlock(int flags)
{
    if (flags & kLockLoadingTable)
        m_LoadingMutex.Unlock();
    if (flags & kLockFiles)
        m_FilesMutex.Unlock();
}

void PersistentManager::AddStreamEntry()
{
    Mutex::AutoLock lock(m_FilesMutex);
    m_Streams.emplace_back();
    m_GlobalToLocal.emplace_back();
    m_LocalToGlobal.emplace_back();
}

void PersistentManager::SetPathRemap(const char* registered, const char* real)
{
    Mutex::AutoLock lock(m_FilesMutex);
    core::string key = ToLowerASCII(registered);
    auto it = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), key, [](const auto& e, const core::string& k) { return ToLowerASCII(e.first.c_str()) < k; });
    bool present = it != m_PathRemap.end() && ToLowerASCII(it->first.c_str()) == key;
    if (real != nullptr && real[0] != 0)
    {
        if (!present)
            m_PathRemap.insert(it, {core::string(registered), core::string(real)});
        else if (it->second != real)
            // The first remap holds: files may already be open through it. Clearing the key first
            // makes room for a new one.
            ErrorString(Format("Path remap of '%s' to '%s' refused: it already points at '%s'", registered, real, it->second.c_str()).c_str());
    }
    else if (present)
        m_PathRemap.erase(it);
}

core::string PersistentManager::RemapPathName(const char* path)
{
    Mutex::AutoLock lock(m_FilesMutex);
    for (const auto& entry : m_PathRemap)
        if (EqualsIgnoreCaseASCII(entry.first.c_str(), path))
            return entry.second;
    if (VirtualFileSystem* vfs = GetFileSystem())
        return vfs->ToAbsolutePath(path);
    return core::string(path);
}

StreamEntry& PersistentManager::OpenSerializedFile(int32_t index)
{
    Mutex::AutoLock lock(m_FilesMutex);
    StreamEntry& entry = m_Streams[index];
    if (entry.file != nullptr)
        return entry;
    core::string path = PathIDToPathName(index);
    if (path.empty())
        return entry;
    core::string real = RemapPathName(path.c_str());
    if (!FileSystemEntry(real).Exists())
    {
        // A missing file is no error here, but a link left pointing at nothing is a damaged install.
        if (WhyNotAReadableFile(real.c_str()) != nullptr)
            ReportSerializedFileError(real.c_str(), 0, kSerializedFileFailed);
        return entry;
    }
    bool builtin = EqualsIgnoreCaseASCII(path.c_str(), "library/vexal default resources") || EqualsIgnoreCaseASCII(path.c_str(), "library/vexal editor resources");
    uint32_t openFlags = builtin ? uint32_t(kBuiltinResourceFileTransfer) : 0u;

    SerializedFile* file = VX_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    ResourceImage* images[kResourceImageSlotCount] = {};
    const char* suffixes[kResourceImageSlotCount] = {"resG", "res", "resS"};
    for (int i = 0; i < kResourceImageSlotCount; ++i)
    {
        core::string side = real + "." + suffixes[i];
        if (i != kResourceImageStreamed && FileSystemEntry(side).Exists())
            images[i] = VX_NEW(ResourceImage, kMemSerialization, side);
    }
    entry.openResult = file->ReadHeaderAndMetadata(real.c_str(), images, kNormalCacheBlockSize, false, openFlags, 0, -1);
    for (ResourceImage* image : images)
        if (image != nullptr)
            VX_DELETE(image, kMemSerialization);
    if (entry.openResult != 0)
    {
        file->DropReference();
        return entry;
    }
    entry.file = file;
    RegisterExternals(entry, index);
    return m_Streams[index];
}

void PersistentManager::RegisterExternals(StreamEntry& entry, int32_t index)
{
    entry.highestLocalID = std::max(entry.highestLocalID, entry.file->GetHighestLocalID());
    SerializedFile* file = entry.file;
    for (size_t n = 0; n < file->GetExternals().size(); ++n)
    {
        int32_t global = InsertPathName(file->GetExternals()[n].pathName.c_str(), 1);
        m_GlobalToLocal[index][global] = int32_t(n + 1);
        m_LocalToGlobal[index][int32_t(n + 1)] = global;
    }
    m_GlobalToLocal[index][index] = 0;
    m_LocalToGlobal[index][0] = index;
}

SerializedFile* PersistentManager::GetSerializedFile(int32_t index, int held)
{
    PersistentManagerLockScope lock(*this, kLockFiles, held);
    if (index < 0 || size_t(index) >= m_Streams.size())
        return nullptr;
    return OpenSerializedFile(index).file;
}

SerializedFile* PersistentManager::GetSerializedFileByPath(const char* path, int held)
{
    PersistentManagerLockScope lock(*this, kLockFiles, held);
    return GetSerializedFile(InsertPathName(path, 1), kLockFiles);
}

bool PersistentManager::IsUnpersistent(const StreamEntry& entry, int64_t localID) const
{
    return entry.unpersistent != nullptr && entry.unpersistent->count(localID) != 0;
}

SerializedFile* PersistentManager::GetSerializedFileForObject(int32_t index, int64_t localID, int held)
{
    PersistentManagerLockScope lock(*this, kLockFiles, held);
    SerializedFile* file = GetSerializedFile(index, kLockFiles);
    if (file == nullptr || file->FindObject(localID) == nullptr || IsUnpersistent(m_Streams[index], localID))
        return nullptr;
    return file;
}

int32_t PersistentManager::GetInstanceIDFromPath(const char* path, int64_t localID)
{
    Mutex::AutoLock lock(m_FilesMutex);
    return m_Remapper.GetOrCreateInstanceID(InsertPathName(path, 1), localID);
}

int32_t PersistentManager::SerializedIDToInstanceID(int32_t context, int32_t localFileID, int64_t localID, int held)
{
    if (localID == 0)
        return 0;
    int32_t result = 0;
    {
        PersistentManagerLockScope lock(*this, kLockFiles, held);
        if (context == -1)
            context = m_ActiveReadFile;
        if (context < 0 || size_t(context) >= m_LocalToGlobal.size())
            return 0;
        int32_t global = context;
        if (localFileID != 0)
        {
            auto it = m_LocalToGlobal[context].find(localFileID);
            if (it == m_LocalToGlobal[context].end())
                return 0;
            global = it->second;
        }
        result = m_Remapper.GetOrCreateInstanceID(global, localID);
    }
    if (result != 0 && m_DemandLoad)
        FindOrProduceObject(result, held);
    return result;
}

void PersistentManager::InstanceIDToSerializedID(int32_t instanceID, SerializedObjectIdentifier& out)
{
    Mutex::AutoLock lock(m_FilesMutex);
    out = SerializedObjectIdentifier{0, 0};
    SerializedObjectIdentifier id;
    if (instanceID == 0 || !m_Remapper.GetIdentifier(instanceID, id))
        return;
    // Nothing is written in this system: without a file being written, the global index
    // stands as it is.
    if (m_ActiveWriteFile < 0 || size_t(m_ActiveWriteFile) >= m_Streams.size())
    {
        out = id;
        return;
    }
    auto& map = m_GlobalToLocal[m_ActiveWriteFile];
    auto it = map.find(id.fileIndex);
    int32_t local;
    if (it != map.end())
        local = it->second;
    else
    {
        SerializedFile* file = m_Streams[m_ActiveWriteFile].file;
        if (file == nullptr)
            return;
        ExternalFileRef& ref = file->GetExternals().push_back();
        ref.pathName = PathIDToPathName(id.fileIndex);
        local = int32_t(file->GetExternals().size());
        map[id.fileIndex] = local;
        m_LocalToGlobal[m_ActiveWriteFile][local] = id.fileIndex;
    }
    out = SerializedObjectIdentifier{local, id.localIdentifierInFile};
}

void PersistentManager::InstanceIDToLocal(int32_t instanceID, int32_t& fileID, int64_t& pathID)
{
    SerializedObjectIdentifier id;
    InstanceIDToSerializedID(instanceID, id);
    fileID = id.fileIndex;
    pathID = id.localIdentifierInFile;
}

const RuntimeTypeInfo* PersistentManager::GetTypeOfInstanceID(int32_t instanceID)
{
    Mutex::AutoLock lock(m_FilesMutex);
    SerializedObjectIdentifier id;
    if (!m_Remapper.GetIdentifier(instanceID, id))
        return nullptr;
    SerializedFile* file = GetSerializedFile(id.fileIndex, kLockFiles);
    return file ? file->GetTypeOfObject(id.localIdentifierInFile) : nullptr;
}

void PersistentManager::ListFileObjects(const char* path, dynamic_array<int64_t>& out, dynamic_array<const RuntimeTypeInfo*>* types)
{
    Mutex::AutoLock lock(m_FilesMutex);
    int32_t index = InsertPathName(path, 1);
    SerializedFile* file = GetSerializedFile(index, kLockFiles);
    if (file == nullptr)
        return;
    dynamic_array<int64_t> found(kMemTempAlloc);
    file->ListProducibleObjects(found);
    for (int64_t id : found)
    {
        if (IsUnpersistent(m_Streams[index], id))
            continue;
        out.push_back(id);
        if (types)
            types->push_back(file->GetTypeOfObject(id));
    }
}

void PersistentManager::MakeObjectUnpersistent(int32_t instanceID, int32_t mode)
{
    Mutex::AutoLock lock(m_FilesMutex);
    Object* object = nullptr;
    {
        ObjectRegistryLock registry;
        object = FindObjectInMap(instanceID);
    }
    if (object != nullptr && !object->IsPersistent())
        return;
    SerializedObjectIdentifier id;
    if (mode == 1 && m_Remapper.GetIdentifier(instanceID, id))
    {
        StreamEntry& entry = OpenSerializedFile(id.fileIndex);
        if (entry.file != nullptr)
        {
            if (entry.unpersistent == nullptr)
                entry.unpersistent = new std::unordered_set<int64_t>();
            entry.unpersistent->insert(id.localIdentifierInFile);
        }
    }
    m_Remapper.Remove(instanceID);
    if (object != nullptr)
        object->SetIsPersistent(false);
}

void PersistentManager::UnloadStream(int32_t index, bool freeList)
{
    m_Streams[index].Close(freeList);
    m_GlobalToLocal[index].clear();
    m_LocalToGlobal[index].clear();
}

void PersistentManager::UnloadSerializedFile(const char* path, bool freeList)
{
    Mutex::AutoLock lock(m_FilesMutex);
    int32_t index = InsertPathName(path, 0);
    if (index >= 0 && m_Streams[index].file != nullptr)
        UnloadStream(index, freeList);
    Mutex::AutoLock kept(m_KeptMutex);
    m_KeptPaths.erase(core::string(path));
}

bool PersistentManager::IsPathKept(const char* path)
{
    Mutex::AutoLock kept(m_KeptMutex);
    return m_KeptPaths.count(core::string(path)) != 0;
}

// ---- path names ----

int32_t PathNamePersistentManager::InsertPathNameInternal(const char* path, bool create)
{
    Mutex::AutoLock lock(m_FilesMutex);
    core::string key = ToLowerASCII(path);
    auto it = m_IndexOfPath.find(key);
    if (it != m_IndexOfPath.end())
        return it->second;
    if (!create)
        return -1;
    int32_t index = int32_t(m_Paths.size());
    m_IndexOfPath[key] = index;
    m_Paths.push_back(core::string(path));
    AddStreamEntry();
    return index;
}

core::string PathNamePersistentManager::PathIDToPathName(int32_t index)
{
    Mutex::AutoLock lock(m_FilesMutex);
    return index >= 0 && size_t(index) < m_Paths.size() ? m_Paths[index] : core::string();
}

void PathNamePersistentManager::UnloadUnusedSerializedFiles()
{
    Mutex::AutoLock lock(m_FilesMutex);
    int unloaded = 0, loaded = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        StreamEntry& entry = m_Streams[i];
        if (entry.file == nullptr)
            continue;
        if (entry.file->IsKept() || (entry.unpersistent != nullptr && !entry.unpersistent->empty()))
        {
            ++loaded;
            continue;
        }
        UnloadStream(int32_t(i), true);
        ++unloaded;
    }
    PrintfConsole("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", unloaded, loaded);
}

// ---- process-wide instance ----

PersistentManager& GetPersistentManager() { return *s_Manager; }
bool HasPersistentManager() { return s_Manager != nullptr; }

void InitPersistentManager()
{
    if (s_Manager != nullptr)
        return;
    static bool conversionsRegistered = false;
    if (!conversionsRegistered)
    {
        RegisterPrimitiveConversions();
        conversionsRegistered = true;
    }
    s_Manager = VX_NEW(PathNamePersistentManager, kMemManager, kMemManager);
    gPersistentManager.Install(s_Manager);
}

void CleanupPersistentManager()
{
    if (s_Manager == nullptr)
        return;
    gPersistentManager.Uninstall(s_Manager);
    VX_DELETE(s_Manager, kMemManager);
    s_Manager = nullptr;
}
