#pragma once
// The process-wide file system: the mount list, the handler that serves paths no
// mounted handler owns, the local and memory file systems and the player-data
// archive, plus the current directory.
#include "Runtime/File/FileSystem.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/TestHook.h"

class LocalFileSystemiPhone;
class HandlerChain;

// A retained handler: the handler stays alive while this is held, even when it is
// unmounted meanwhile.
class HandlerRef
{
public:
    HandlerRef() : m_Handler(nullptr) {}
    explicit HandlerRef(FileSystemHandler* handler) : m_Handler(handler)
    {
        if (m_Handler) m_Handler->Retain();
    }
    HandlerRef(const HandlerRef& other) : HandlerRef(other.m_Handler) {}
    HandlerRef& operator=(const HandlerRef& other)
    {
        HandlerRef copy(other);
        std::swap(m_Handler, copy.m_Handler);
        return *this;
    }
    ~HandlerRef()
    {
        if (m_Handler) m_Handler->Release();
    }

    FileSystemHandler* Get() const { return m_Handler; }
    FileSystemHandler* operator->() const { return m_Handler; }
    explicit operator bool() const { return m_Handler != nullptr; }

private:
    FileSystemHandler* m_Handler;
};

// How the file system makes the archive handler for the player data.
struct ArchiveFileSystemFactory
{
    // A new handler (one reference, owned by the caller) serving the archive
    // content below the data folder.
    FileSystemHandler* (*create)(MemLabelId label, const char* dataFolder);
    bool (*mountArchive)(FileSystemHandler* archiveFileSystem, const char* archivePath);
};
// The archive file system's (in ArchiveFileSystem.cpp).
const ArchiveFileSystemFactory& GetArchiveFileSystemFactory();
// Tests' stand-in for it; none, no archive mounts.
extern TestHook<const ArchiveFileSystemFactory> gArchiveFileSystemFactoryHook;

class VirtualFileSystem
{
public:
    VirtualFileSystem();
    ~VirtualFileSystem();
    VirtualFileSystem(const VirtualFileSystem&) = delete;
    VirtualFileSystem& operator=(const VirtualFileSystem&) = delete;

    // The last mounted handler that owns the path, else the active handler.
    HandlerRef FindHandler(const char* path);
    // False when the handler is mounted already. The mount list holds a reference.
    bool MountHandler(FileSystemHandler* handler);
    // False when absent. Entries still bound to the handler keep it alive.
    bool UnmountHandler(FileSystemHandler* handler);

    core::string ToAbsolutePath(const char* path);
    bool IsAbsolutePath(const char* path);
    bool Enumerate(const char* path, FileEntryInfoList& list, bool recursive, uint32_t flags);
    core::string SetCurrentDirectory(const char* path);
    core::string GetLastErrorText();

    bool MountPlayerDataArchive(const char* dataFolder, const char* archivePath);

    LocalFileSystemiPhone& GetLocalFileSystem() { return *m_Local; }
    FileSystemHandler* GetMemoryFileSystem() const { return m_MemoryFileSystem; }
    FileSystemHandler* GetArchiveFileSystem() const { return m_ArchiveFileSystem; }
    size_t GetMountedHandlerCount();

private:
    LocalFileSystemiPhone* m_Local;
    FileSystemHandler* m_Active;
    FileSystemHandler* m_ArchiveFileSystem;
    HandlerChain* m_Chain;
    FileSystemHandler* m_MemoryFileSystem;
    dynamic_array<FileSystemHandler*> m_Mounted;
    ReadWriteLock m_Lock;
};

// Creates the file system and installs it behind the engine's file operations.
void CreateFileSystem();
void DestroyFileSystem();
// Null before CreateFileSystem.
VirtualFileSystem* GetFileSystem();

// The process-wide current directory (empty until start-up sets it); the engine's
// GetCurrentDirectory/SetCurrentDirectory reach it through the file system.
core::string GetFileSystemCurrentDirectory();
// A path longer than kMaxFileSystemPathLength is refused (logged, nothing
// changes). Returns the previous value.
core::string SetFileSystemCurrentDirectory(const char* path);
