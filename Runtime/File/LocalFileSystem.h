#pragma once
// The device's own file system over POSIX calls, with the application's special
// folders; LocalFileSystemiPhone adds the platform folders and the backup mark.
#include "Runtime/File/FileSystem.h"
#include "Runtime/Threads/Mutex.h"

// errno as a FileSystemError.
uint32_t FileSystemErrorFromErrno(int error);

class LocalFileSystemHandler : public FileSystemHandler
{
public:
    explicit LocalFileSystemHandler(MemLabelId label = kMemFile) : FileSystemHandler(label) {}

    virtual core::string GetApplicationFolder() = 0;
    virtual core::string GetApplicationContentsFolder() = 0;
    virtual core::string GetManagedFolder() = 0;
    virtual core::string GetDataFolder() = 0;
    virtual core::string GetApplicationPath() = 0;
    virtual core::string GetCachesFolder() = 0;
    virtual core::string GetLibraryFolder() = 0;
    virtual core::string GetUserConfigFolder() = 0;
    virtual core::string ReservedFolder() { return core::string(kMemString); }
    virtual core::string GetLastErrorText() { return core::string(kMemString); }
    virtual int64_t ReservedValue() { return 0; }
    virtual bool GetAvailableDiskSpace(const char* path, uint64_t& bytes) = 0;
};

class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    explicit LocalFileSystemPosix(MemLabelId label = kMemFile);
    ~LocalFileSystemPosix() override;

    bool Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t flags) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, FileSeekOrigin origin) override;
    int64_t Position(FileSystemEntry& entry) override;
    bool SetLength(FileSystemEntry& entry, uint64_t length) override;
    uint64_t Size(FileSystemEntry& entry) override;

    bool OwnsPath(const char*) override { return true; }
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override { return path && path[0] == '/'; }
    void InitEntry(FileSystemEntry& entry) override { entry.Bind(this, this); }
    void ReleaseEntry(FileSystemEntry&) override {}
    const char* GetName() override { return "Local"; }
    bool GetParent(const char* path, core::string& parent) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool HasAttributeFlag4(FileSystemEntry&) override { return false; }
    bool IsSymLink(FileSystemEntry& entry) override;
    bool IsReadOnly(FileSystemEntry& entry) override;
    int64_t GetModificationTime(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool SetAttributes(FileSystemEntry&, uint32_t, uint32_t) override { return true; }
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool Canonicalize(FileSystemEntry& entry, FileSystemEntry& result) override;
    bool Lock(FileSystemEntry& entry, int mode) override;
    bool SetReadOnly(FileSystemEntry& entry, bool readOnly) override;
    bool Copy(FileSystemEntry& from, FileSystemEntry& to) override;
    bool Move(FileSystemEntry& from, FileSystemEntry& to) override;
    bool CheckAccess(FileSystemEntry& entry, uint32_t flags) override;
    bool ResolveUnderlyingFile(FileSystemEntry& entry, core::string& path, uint64_t& offset, uint64_t& size) override;
    bool Enumerate(FileSystemEntry& folder, FileEntryInfoList& list, bool recursive, uint64_t& sizeSum, uint32_t flags) override;
    bool Touch(FileSystemEntry& entry) override;
    bool Exists(FileSystemEntry& entry) override;
    bool ResolvesRelativePaths(const char*) override { return true; }
    core::string GetLocalPath(const char* path) override { return core::string(path); }

    core::string GetApplicationFolder() override;
    core::string GetApplicationContentsFolder() override;
    core::string GetManagedFolder() override;
    core::string GetDataFolder() override;
    core::string GetApplicationPath() override { return GetApplicationFolder(); }
    core::string GetCachesFolder() override;
    core::string GetLibraryFolder() override { return GetUserConfigFolder(); }
    core::string GetUserConfigFolder() override;
    bool GetAvailableDiskSpace(const char* path, uint64_t& bytes) override;

    // HOME, else the user's password entry; cached once found.
    core::string GetHomeFolder();

private:
    bool EnumerateInto(core::string& folder, FileEntryInfoList& list, bool recursive, uint64_t& sizeSum, uint32_t flags);

    Mutex m_HomeMutex;
    core::string m_HomeFolder;
};

class LocalFileSystemiPhone : public LocalFileSystemPosix
{
public:
    explicit LocalFileSystemiPhone(MemLabelId label = kMemFile) : LocalFileSystemPosix(label) {}

    // 0x1 and 0x8 both mean excluded from the device backup.
    bool SetAttributes(FileSystemEntry& entry, uint32_t mask, uint32_t value) override;
    core::string GetApplicationFolder() override;
    core::string GetApplicationContentsFolder() override { return GetApplicationFolder(); }
    core::string GetCachesFolder() override;
    core::string GetLibraryFolder() override;
};

// The documents and caches folders, created with their parents when missing;
// empty when the platform has none or creation fails.
core::string GetPersistentDataPath();
core::string GetTemporaryCachePath();
