#pragma once
// The one interface of every file system (FileSystemHandler), the path bound to its
// handler (FileSystemEntry), the open-file object (FileAccessor) and IFile objects
// put behind an entry (IFileAdapter).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

enum FileSystemError : uint32_t
{
    kFileSystemErrorNone = 0,
    kFileSystemErrorNotFound = 1,
    kFileSystemErrorAlreadyExists = 7,
    kFileSystemErrorAccessDenied = 9,
    kFileSystemErrorCrossDevice = 10,
    kFileSystemErrorFailed = 14,
    kFileSystemErrorNotSupported = 15,
};

enum FileOpenMode
{
    kFileOpenRead = 0,
    kFileOpenWrite = 1,
    kFileOpenReadWrite = 2,
    kFileOpenAppend = 3,
};

enum FileSeekOrigin
{
    kSeekBegin = 1,
    kSeekCurrent = 2,
    kSeekEnd = 3,
};

enum FileLockMode
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockUnlock = 8,
};

// Bit set = leave the item out; applied in this order.
enum FileEnumerationFlags : uint32_t
{
    kEnumSkipHiddenFiles = 0x02,
    kEnumSkipHiddenDirectories = 0x04,
    kEnumSkipFiles = 0x08,
    kEnumSkipDirectories = 0x10,
    kEnumSkipIgnoredNames = 0x20,
    kEnumSkipTempFiles = 0x40,
    kEnumSumSizes = 0x80,
};

// Path buffer of an entry, terminator included.
inline constexpr size_t kFileSystemPathBufferSize = 1040;
inline constexpr size_t kMaxFileSystemPathLength = kFileSystemPathBufferSize - 1;

// Whether an enumerated item is left out: the local handler's reading of the flags.
bool IsSkippedByEnumerationFlags(const char* name, bool isDirectory, uint32_t flags);
// The reading of handlers that tell no hidden names apart (0x02, 0x04, 0x80 ignored).
bool IsSkippedByEnumerationFlagsNoHidden(const char* name, bool isDirectory, uint32_t flags);

// The walk of a folder in a map of entries ordered bytewise by path (folders without their
// trailing '/', "" for the root): visit(entry) for each entry from `it` on that lies below the
// folder, or only for its own children.
template <typename Iterator, typename Visit>
void VisitEntriesBelow(Iterator it, Iterator end, std::string_view folder, bool recursive, Visit&& visit)
{
    const size_t childStart = folder.empty() ? 0 : folder.size() + 1;
    for (; it != end; ++it)
    {
        const std::string_view key(it->first.data(), it->first.size());
        if (key.empty())
            continue;
        if (!folder.empty())
        {
            // Everything below the folder starts with its name; the first key without it ends the walk.
            if (!key.starts_with(folder))
                break;
            // A sibling that merely shares the folder's name ("ab" next to "a") is not inside it.
            if (key.size() <= folder.size() || key[folder.size()] != '/')
                continue;
        }
        if (!recursive && key.find('/', childStart) != std::string_view::npos)
            continue;
        visit(it);
    }
}

struct FileEntryInfo
{
    char path[kFileSystemPathBufferSize];
    int64_t modificationTime; // 100 ns ticks since the year 1
    bool isDirectory;
    bool isSymLink;
    bool isHidden;
};
typedef dynamic_array<FileEntryInfo> FileEntryInfoList;
// Appends a record; growth in blocks of 32. False (nothing added) when the path
// does not fit the record.
bool AppendFileEntryInfo(FileEntryInfoList& list, const char* path, int64_t modificationTime, bool isDirectory, bool isSymLink, bool isHidden);

struct FileReservedRecord
{
    uint64_t words[2];
};

class FileSystemEntry;
class FileAccessor;

// The twelve operations on an open file.
class FileAccessorHandler
{
public:
    FileAccessorHandler() = default;
    virtual ~FileAccessorHandler() {}
    FileAccessorHandler(const FileAccessorHandler&) = delete;
    FileAccessorHandler& operator=(const FileAccessorHandler&) = delete;

    // On success the handler binds the entry to itself and stores its open-file handle.
    virtual bool Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t flags) = 0;
    virtual bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) = 0;
    virtual bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t& bytesRead) = 0;
    virtual bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten) = 0;
    virtual bool Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t& bytesWritten) = 0;
    virtual bool Close(FileSystemEntry& entry) = 0;
    virtual bool Seek(FileSystemEntry& entry, int64_t offset, FileSeekOrigin origin) = 0;
    virtual int64_t Position(FileSystemEntry& entry) = 0;
    virtual bool SetLength(FileSystemEntry& entry, uint64_t length) = 0;
    virtual uint64_t Size(FileSystemEntry& entry) = 0;
};

// A file system. Handlers are shared: whoever holds one (its creator, the mount
// list, a chain, every entry bound to it) holds a reference, and the last
// Release destroys it under the label it was created with. A handler that is
// never released (a member or a stack object) simply outlives its users.
class FileSystemHandler : public FileAccessorHandler
{
public:
    explicit FileSystemHandler(MemLabelId label = kMemFile) : m_Label(label) {}

    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_acquire); }

    virtual bool OwnsPath(const char* path) = 0;
    virtual core::string ToAbsolutePath(const char* path) = 0;
    virtual bool IsAbsolutePath(const char* path) = 0;
    virtual void InitEntry(FileSystemEntry& entry) = 0;
    virtual void ReleaseEntry(FileSystemEntry& entry) = 0;
    virtual const char* GetName() = 0;
    virtual bool GetParent(const char* path, core::string& parent) { return false; }
    virtual const char* GetFileName(const char* path) { return nullptr; }
    virtual bool IsDirectory(FileSystemEntry& entry) = 0;
    virtual bool HasAttributeFlag4(FileSystemEntry& entry);
    virtual bool IsSymLink(FileSystemEntry& entry);
    virtual bool IsReadOnly(FileSystemEntry& entry);
    virtual int64_t GetModificationTime(FileSystemEntry& entry);
    virtual bool IsLocked(FileSystemEntry& entry);
    virtual bool ReservedFlagQuery(FileSystemEntry& entry, uint32_t word) { return false; }
    virtual bool SetAttributes(FileSystemEntry& entry, uint32_t mask, uint32_t value) { return false; }
    virtual bool CreateFile(FileSystemEntry& entry) { return false; }
    virtual bool CreateDirectory(FileSystemEntry& entry) = 0;
    virtual bool Delete(FileSystemEntry& entry, bool recursive) = 0;
    // The deletion's result is not reported here; handlers that know better override.
    virtual bool DeleteRecursive(FileSystemEntry& entry);
    virtual bool Canonicalize(FileSystemEntry& entry, FileSystemEntry& result);
    virtual bool Lock(FileSystemEntry& entry, int mode) = 0;
    virtual bool SetReadOnly(FileSystemEntry& entry, bool readOnly);
    virtual bool Copy(FileSystemEntry& from, FileSystemEntry& to);
    virtual bool Move(FileSystemEntry& from, FileSystemEntry& to);
    virtual FileReservedRecord ReservedRecordQuery(FileSystemEntry& entry) { return FileReservedRecord{{0, 0}}; }
    virtual bool CheckAccess(FileSystemEntry& entry, uint32_t flags);
    // True when the entry's bytes lie contiguous and uncompressed in that local file.
    virtual bool ResolveUnderlyingFile(FileSystemEntry& entry, core::string& path, uint64_t& offset, uint64_t& size);
    virtual bool Enumerate(FileSystemEntry& folder, FileEntryInfoList& list, bool recursive, uint64_t& sizeSum, uint32_t flags) = 0;
    virtual bool Touch(FileSystemEntry& entry);
    virtual bool Exists(FileSystemEntry& entry) = 0;
    virtual bool ReservedEntryQuery(FileSystemEntry& entry);
    virtual bool ResolvesRelativePaths(const char* path) { return false; }
    virtual core::string GetLocalPath(const char* path) { return core::string(kMemString); }

protected:
    ~FileSystemHandler() override {}
    // Sets kFileSystemErrorNotSupported in the entry.
    static void NotSupported(FileSystemEntry& entry);

private:
    MemLabelId m_Label;
    std::atomic<int32_t> m_References{1};
};

// A path bound to the handler that serves it. Lives on the stack: no allocation.
class FileSystemEntry
{
public:
    FileSystemEntry();
    explicit FileSystemEntry(const char* path);
    explicit FileSystemEntry(const core::string& path) : FileSystemEntry(path.c_str()) {}
    FileSystemEntry(const FileSystemEntry& other);
    FileSystemEntry& operator=(const FileSystemEntry& other);
    ~FileSystemEntry();

    // A path longer than kMaxFileSystemPathLength is refused: the entry stays
    // empty with no handler (every operation answers false) and an error is logged,
    // because a shortened path names another file.
    void SetPath(const char* path);
    const char* GetPath() const { return m_Path; }
    // Unbinds the entry and stores the path exactly as given; refused like SetPath.
    bool SetPathUnconverted(const char* path);

    FileSystemHandler* GetHandler() const { return m_Handler; }
    FileAccessorHandler* GetAccessorHandler() const { return m_AccessorHandler; }
    // Binds the entry, holding a reference on the handler while bound.
    void Bind(FileSystemHandler* handler, FileAccessorHandler* accessorHandler);

    void* GetHandle() const { return m_Handle; }
    void SetHandle(void* handle) { m_Handle = handle; }
    uint64_t GetHandlerWord() const { return m_HandlerWord; }
    void SetHandlerWord(uint64_t word) { m_HandlerWord = word; }
    uint32_t GetError() const { return m_Error; }
    void SetError(uint32_t error) { m_Error = error; }

    bool Exists();
    bool IsDirectory();
    bool IsDirectoryCreated();
    bool CreateDirectory();
    bool Delete(bool recursive);
    bool SetAttributes(uint32_t mask, uint32_t value);
    bool CreateFile();
    bool IsLocked();
    uint64_t Size();
    bool ResolveUnderlyingFile(core::string& path, uint64_t& offset, uint64_t& size);
    // On success the accessor (when given) takes over the open file: it can read,
    // write and close it, and this entry no longer holds the handle.
    bool Lock(int mode, FileAccessor* accessor);

private:
    // Drops the binding (ReleaseEntry, then the reference) and zeroes the words.
    void Reset();
    void CopyBinding(const FileSystemEntry& other);

    char m_Path[kFileSystemPathBufferSize];
    FileSystemHandler* m_Handler;
    FileAccessorHandler* m_AccessorHandler;
    uint64_t m_HandlerWord;
    void* m_Handle;
    uint32_t m_Error;
};

// An open file: a copy of the entry, whose handle is the accessor's.
class FileAccessor
{
public:
    FileAccessor();
    ~FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    bool Open(const FileSystemEntry& entry, FileOpenMode mode, uint32_t flags = 0);
    bool OpenPath(const char* path, FileOpenMode mode, uint32_t flags = 0);
    bool Read(uint64_t size, void* buffer, uint64_t& bytesRead);
    bool Write(uint64_t size, const void* data, uint64_t& bytesWritten);
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead);
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten);
    bool Seek(int64_t offset, FileSeekOrigin origin);
    int64_t Position();
    uint64_t Size();
    bool SetLength(uint64_t length);
    // True when never opened. The open mark stays, so a second Close reaches the
    // handler again, which treats an entry without a handle as closed.
    bool Close();

    bool IsOpen() const { return m_IsOpen; }
    FileSystemEntry& GetEntry() { return m_Entry; }

private:
    friend class FileSystemEntry;
    FileSystemEntry m_Entry;
    bool m_IsOpen;
};

// The whole file through one open; false when it cannot be opened or read whole.
bool ReadWholeFile(const char* path, core::string& text);

// One open file object.
class IFile
{
public:
    virtual ~IFile() {}
    virtual bool IsOpen() = 0;
    virtual bool Close() = 0;
    virtual bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) = 0;
    virtual bool Read(uint64_t size, void* buffer, uint64_t& bytesRead) = 0;
    virtual bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten) = 0;
    virtual bool Write(uint64_t size, const void* data, uint64_t& bytesWritten) = 0;
    virtual bool Seek(int64_t offset, FileSeekOrigin origin) = 0;
    virtual int64_t Position() = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    virtual bool CanSeek() { return true; }
};

// The file operations over an IFile. Lives until the first Close, which destroys it.
class IFileAdapter : public FileAccessorHandler
{
public:
    IFileAdapter(MemLabelId label, IFile* file, bool ownsFile) : m_File(file), m_Label(label), m_OwnsFile(ownsFile) {}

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

private:
    IFile* m_File;
    MemLabelId m_Label;
    bool m_OwnsFile;
};

// An entry with an empty path, no handler and an adapter (allocated under the
// label) around the file as its accessor handler.
FileSystemEntry CreateFileEntryForIFile(MemLabelId label, IFile* file, bool ownsFile);
