#include "Runtime/File/VirtualFileSystem.h"
#include <atomic>
#include <cstring>
#include "Runtime/File/HandlerChain.h"
#include "Runtime/File/LocalFileSystem.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/Word.h"

namespace
{
std::atomic<VirtualFileSystem*> gFileSystem{nullptr};

Mutex& CurrentDirectoryMutex()
{
    static Mutex mutex;
    return mutex;
}
char gCurrentDirectory[kFileSystemPathBufferSize] = "";

// The engine's path utilities reach the file system through this.
class VirtualFileSystemServices : public IFileSystemServices
{
public:
    explicit VirtualFileSystemServices(VirtualFileSystem& fs) : m_FS(fs) {}

    core::string ToAbsolutePath(const core::string& path) override { return m_FS.ToAbsolutePath(path.c_str()); }
    bool IsAbsolutePath(const core::string& path) override { return m_FS.IsAbsolutePath(path.c_str()); }
    core::string GetCurrentDirectory() override { return GetFileSystemCurrentDirectory(); }
    core::string SetCurrentDirectory(const core::string& path) override { return m_FS.SetCurrentDirectory(path.c_str()); }
    core::string GetLastErrorText() override { return m_FS.GetLastErrorText(); }

    bool Exists(const core::string& path) override { return FileSystemEntry(path).Exists(); }
    bool IsDirectory(const core::string& path) override { return FileSystemEntry(path).IsDirectory(); }
    uint64_t Size(const core::string& path) override { return FileSystemEntry(path).Size(); }
    bool CreateDirectory(const core::string& path, int& errorCode) override
    {
        FileSystemEntry entry(path);
        bool ok = entry.CreateDirectory();
        errorCode = ok ? 0 : int(entry.GetError());
        return ok;
    }
    bool CreateEmptyFile(const core::string& path) override { return FileSystemEntry(path).CreateFile(); }
    bool Delete(const core::string& path, bool recursive) override { return FileSystemEntry(path).Delete(recursive); }
    bool SetFlags(const core::string& path, uint32_t mask, uint32_t values) override { return FileSystemEntry(path).SetAttributes(mask, values); }
    bool IsLocked(const core::string& path) override { return FileSystemEntry(path).IsLocked(); }
    void Enumerate(const core::string& path, dynamic_array<core::string>& result, uint32_t flags, int depth) override
    {
        FileEntryInfoList items(kMemFile);
        m_FS.Enumerate(path.c_str(), items, depth != 0, flags);
        for (const FileEntryInfo& item : items)
            result.push_back(core::string(item.path));
    }

    void* Open(const core::string& path, int mode, uint32_t flags) override
    {
        FileAccessor* accessor = VX_NEW(FileAccessor, kMemFile);
        if (!accessor->OpenPath(path.c_str(), FileOpenMode(mode), flags))
        {
            VX_DELETE(accessor, kMemFile);
            return nullptr;
        }
        return accessor;
    }
    bool Read(void* file, uint64_t size, void* buffer, uint64_t& bytesRead) override
    {
        return static_cast<FileAccessor*>(file)->Read(size, buffer, bytesRead);
    }
    bool ReadAt(void* file, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) override
    {
        return static_cast<FileAccessor*>(file)->ReadAt(position, size, buffer, bytesRead);
    }
    bool Close(void* file) override
    {
        FileAccessor* accessor = static_cast<FileAccessor*>(file);
        bool ok = accessor->Close();
        VX_DELETE(accessor, kMemFile);
        return ok;
    }

private:
    VirtualFileSystem& m_FS;
};

VirtualFileSystemServices* gServices = nullptr;
} // namespace

TestHook<const ArchiveFileSystemFactory> gArchiveFileSystemFactoryHook;

core::string GetFileSystemCurrentDirectory()
{
    Mutex::AutoLock lock(CurrentDirectoryMutex());
    return core::string(gCurrentDirectory);
}

core::string SetFileSystemCurrentDirectory(const char* path)
{
    Mutex::AutoLock lock(CurrentDirectoryMutex());
    core::string previous(gCurrentDirectory);
    size_t length = path ? std::strlen(path) : 0;
    if (length > kMaxFileSystemPathLength)
    {
        // A shortened current directory would send every relative path elsewhere.
        ErrorString(Format("Current directory is too long (%zu characters, at most %zu); it stays %s", length, kMaxFileSystemPathLength, gCurrentDirectory).c_str());
        return previous;
    }
    if (length)
        std::memcpy(gCurrentDirectory, path, length);
    gCurrentDirectory[length] = 0;
    return previous;
}

VirtualFileSystem::VirtualFileSystem()
    : m_Local(VX_NEW(LocalFileSystemiPhone, kMemFile, kMemFile)), m_Active(m_Local), m_ArchiveFileSystem(nullptr), m_Chain(nullptr), m_MemoryFileSystem(nullptr), m_Mounted(kMemFile)
{
    m_MemoryFileSystem = CreateMemoryFileSystem(kMemFile, "mem:/");
}

VirtualFileSystem::~VirtualFileSystem()
{
    for (FileSystemHandler* handler : m_Mounted)
        handler->Release();
    m_Mounted.clear();
    if (m_MemoryFileSystem)
        m_MemoryFileSystem->Release();
    if (m_Chain)
        m_Chain->Release();
    if (m_ArchiveFileSystem)
        m_ArchiveFileSystem->Release();
    m_Local->Release();
}

HandlerRef VirtualFileSystem::FindHandler(const char* path)
{
    // The reference is taken under the lock, so an unmount meanwhile cannot free it.
    ReadWriteLock::AutoReadLock lock(m_Lock);
    for (size_t i = m_Mounted.size(); i-- > 0;)
        if (m_Mounted[i]->OwnsPath(path))
            return HandlerRef(m_Mounted[i]);
    return HandlerRef(m_Active);
}

bool VirtualFileSystem::MountHandler(FileSystemHandler* handler)
{
    if (!handler)
        return false;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    for (FileSystemHandler* mounted : m_Mounted)
        if (mounted == handler)
            return false;
    handler->Retain();
    m_Mounted.push_back(handler);
    return true;
}

bool VirtualFileSystem::UnmountHandler(FileSystemHandler* handler)
{
    {
        ReadWriteLock::AutoWriteLock lock(m_Lock);
        auto it = m_Mounted.begin();
        for (; it != m_Mounted.end() && *it != handler; ++it)
        {
        }
        if (it == m_Mounted.end())
            return false;
        m_Mounted.erase(it);
    }
    handler->Release();
    return true;
}

size_t VirtualFileSystem::GetMountedHandlerCount()
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return m_Mounted.size();
}

core::string VirtualFileSystem::ToAbsolutePath(const char* path)
{
    {
        ReadWriteLock::AutoReadLock lock(m_Lock);
        for (size_t i = m_Mounted.size(); i-- > 0;)
        {
            FileSystemHandler* handler = m_Mounted[i];
            if (handler->IsAbsolutePath(path))
                return core::string(path);
            if (handler->ResolvesRelativePaths(path))
                return handler->ToAbsolutePath(path);
        }
    }
    return m_Local->ToAbsolutePath(path);
}

bool VirtualFileSystem::IsAbsolutePath(const char* path)
{
    {
        ReadWriteLock::AutoReadLock lock(m_Lock);
        for (size_t i = m_Mounted.size(); i-- > 0;)
            if (m_Mounted[i]->IsAbsolutePath(path))
                return true;
    }
    return m_Local->IsAbsolutePath(path);
}

bool VirtualFileSystem::Enumerate(const char* path, FileEntryInfoList& list, bool recursive, uint32_t flags)
{
    // The path as given: no separator conversion here.
    FileSystemEntry entry;
    if (!path || !entry.SetPathUnconverted(path))
        return false;
    HandlerRef handler = FindHandler(path);
    handler->InitEntry(entry);
    uint64_t sum = 0;
    return entry.GetHandler() && entry.GetHandler()->Enumerate(entry, list, recursive, sum, flags);
}

core::string VirtualFileSystem::SetCurrentDirectory(const char* path) { return SetFileSystemCurrentDirectory(path); }

core::string VirtualFileSystem::GetLastErrorText() { return m_Local->GetLastErrorText(); }

bool VirtualFileSystem::MountPlayerDataArchive(const char* dataFolder, const char* archivePath)
{
    {
        FileSystemEntry entry(archivePath);
        if (!entry.GetHandler() || !entry.Exists())
            return false;
    }
    PrintfConsole("Loading player data from %s\n", archivePath);
    const ArchiveFileSystemFactory* factory = gArchiveFileSystemFactoryHook.Resolve(&GetArchiveFileSystemFactory());
    FileSystemHandler* archive = nullptr;
    {
        ReadWriteLock::AutoWriteLock lock(m_Lock);
        if (!m_ArchiveFileSystem && factory && factory->create)
        {
            m_ArchiveFileSystem = factory->create(m_Mounted.get_memory_label(), dataFolder);
            if (m_ArchiveFileSystem)
            {
                m_Chain = VX_NEW(HandlerChain, kMemFile, kMemFile);
                m_Chain->push_back(m_Local);
                m_Chain->push_back(m_ArchiveFileSystem);
                m_Active = m_Chain;
            }
        }
        archive = m_ArchiveFileSystem;
        if (archive)
            archive->Retain();
    }
    bool mounted = archive && factory && factory->mountArchive && factory->mountArchive(archive, archivePath);
    if (archive)
        archive->Release();
    if (!mounted)
    {
        PrintfConsole("Failed to install Player data archive: %s!\n", archivePath);
        return false;
    }
    return true;
}

void CreateFileSystem()
{
    if (gFileSystem.load())
        return;
    VirtualFileSystem* fs = VX_NEW(VirtualFileSystem, kMemFile);
    gFileSystem.store(fs);
    gServices = VX_NEW(VirtualFileSystemServices, kMemFile, *fs);
    gFileSystemServices.Install(gServices);
}

void DestroyFileSystem()
{
    VirtualFileSystem* fs = gFileSystem.exchange(nullptr);
    if (!fs)
        return;
    gFileSystemServices.Uninstall(gServices);
    VX_DELETE(gServices, kMemFile);
    gServices = nullptr;
    VX_DELETE(fs, kMemFile);
}

VirtualFileSystem* GetFileSystem() { return gFileSystem.load(std::memory_order_acquire); }
