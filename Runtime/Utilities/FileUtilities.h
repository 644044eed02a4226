#pragma once
// File operations over the engine's virtual file system: existence tests, folder
// creation, deletion, enumeration, whole-file reads and File, an open file with a
// position. The file system installs itself in the slot below; until it does,
// every path behaves as not existing.
#include <cstddef>
#include <cstdint>
#include <set>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

// What these operations need of the virtual file system. Paths given to the
// entry and accessor calls are absolute (from ToAbsolutePath).
class IFileSystemServices
{
public:
    enum
    {
        kErrorAlreadyExists = 7
    };

    virtual ~IFileSystemServices() {}

    virtual core::string ToAbsolutePath(const core::string& path) = 0;
    virtual bool IsAbsolutePath(const core::string& path) = 0;
    virtual core::string GetCurrentDirectory() = 0;
    // Returns the previous current directory.
    virtual core::string SetCurrentDirectory(const core::string& path) = 0;
    virtual core::string GetLastErrorText() = 0;

    virtual bool Exists(const core::string& path) = 0;
    virtual bool IsDirectory(const core::string& path) = 0;
    virtual uint64_t Size(const core::string& path) = 0;
    // One level; on failure errorCode receives the handler's error.
    virtual bool CreateDirectory(const core::string& path, int& errorCode) = 0;
    virtual bool CreateEmptyFile(const core::string& path) = 0;
    virtual bool Delete(const core::string& path, bool recursive) = 0;
    virtual bool SetFlags(const core::string& path, uint32_t mask, uint32_t values) = 0;
    virtual bool IsLocked(const core::string& path) = 0;
    virtual void Enumerate(const core::string& path, dynamic_array<core::string>& result, uint32_t flags, int depth) = 0;

    // An open file, or null.
    virtual void* Open(const core::string& path, int mode, uint32_t flags) = 0;
    virtual bool Read(void* file, uint64_t size, void* buffer, uint64_t& bytesRead) = 0;
    virtual bool ReadAt(void* file, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) = 0;
    // True when it closed cleanly.
    virtual bool Close(void* file) = 0;
};

// The virtual file system installs itself when it is created.
extern Slot<IFileSystemServices> gFileSystemServices;
inline IFileSystemServices* GetFileSystemServices() { return gFileSystemServices.Get(); }

core::string ResolveAbsolutePath(const core::string& path);
bool IsAbsoluteFilePath(const core::string& path);
bool IsDirectoryCreated(const core::string& path);
bool IsFileCreated(const core::string& path);
bool FileOrDirectoryExists(const core::string& path);
uint64_t GetFileLength(const core::string& path);
bool SetFileFlags(const core::string& path, uint32_t mask, uint32_t values);
bool IsFileLocked(const core::string& path);
// Bytes read; 0 when the file cannot be opened.
uint64_t ReadFromFile(const core::string& path, void* buffer, uint64_t position, uint64_t size);

bool CreateDirectory(const core::string& path);
bool CreateDirectoryRecursive(const core::string& path);
bool CreateDirectoryAtPath(const core::string& path, bool recursive);
bool CreateFileAtPath(const core::string& path);
bool DeleteFileOrDirectory(const core::string& path, bool recursive);

enum FolderContentsMode
{
    kFolderContentsRelativeToCurrentDirectory = 0,
    kFolderContentsRelativeToBase = 1,
    kFolderContentsFullPaths = 2,
};
bool GetFolderContentsAtPath(const core::string& path, int depth, std::set<core::string>& result, int mode, const core::string& base);
inline bool GetFolderContentsAtPath(const core::string& path, std::set<core::string>& result, int mode = kFolderContentsFullPaths)
{
    return GetFolderContentsAtPath(path, 0, result, mode, core::string());
}

core::string SetCurrentDirectory(const core::string& path);
core::string GetCurrentDirectory();

// The wait between open attempts: the thread sleep unless a test installs its own.
extern Slot<void(double seconds)> gFileOpenRetrySleep;

class File
{
public:
    enum
    {
        kRetryOpen = 2
    };
    typedef void SleepFunction(double seconds);

    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // With kRetryOpen, a failed open is tried 4 more times, 0.2 seconds apart.
    bool Open(const core::string& path, int mode, uint32_t flags = 0);
    uint64_t Read(uint64_t position, void* buffer, uint64_t size);
    uint64_t Read(void* buffer, uint64_t size);
    uint64_t GetSize();
    bool IsOpen() const { return m_Handle != nullptr; }
    bool Close();

    uint64_t GetPosition() const { return m_Position; }
    const core::string& GetPath() const { return m_Path; }


private:
    void* m_Handle;
    uint64_t m_Position;
    core::string m_Path;
    uint32_t m_State;
};
