#pragma once
// The read-only file system over mounted asset archives (ArchiveFileSystem) and one
// open file inside an archive (ArchiveReadFile).
#include <map>
#include <string_view>
#include <utility>
#include "Runtime/File/ArchiveStorageReader.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Threads/Mutex.h"

class ArchiveReadFile : public IFile
{
public:
    ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode* node);
    ~ArchiveReadFile() override;

    bool IsOpen() override { return m_Reader != nullptr; }
    bool Close() override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t& bytesWritten) override
    {
        bytesWritten = 0;
        return false;
    }
    bool Write(uint64_t, const void*, uint64_t& bytesWritten) override
    {
        bytesWritten = 0;
        return false;
    }
    // kSeekEnd counts back from the end; the target must lie inside the file.
    bool Seek(int64_t offset, FileSeekOrigin origin) override;
    int64_t Position() override { return int64_t(m_Position); }
    bool SetLength(uint64_t) override { return false; }
    uint64_t Size() override { return m_Node->size; }

private:
    ArchiveStorageReader* m_Reader;
    const ArchiveNode* m_Node;
    uint64_t m_Position;
};

class ArchiveFileSystem : public FileSystemHandler
{
public:
    ArchiveFileSystem(MemLabelId label, const char* root);
    ~ArchiveFileSystem() override;

    // Mount point null for none. False when the archive cannot be read or its path
    // is mounted already.
    bool MountArchive(const char* archivePath, const char* mountPoint);
    // The directory key of a path: root or visible prefix and one '/' cut off.
    core::string StripMountPrefix(const char* path) const;

    bool Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t flags) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, FileSeekOrigin origin) override;
    int64_t Position(FileSystemEntry& entry) override;
    bool SetLength(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t Size(FileSystemEntry& entry) override;

    bool OwnsPath(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override { return OwnsPath(path); }
    void InitEntry(FileSystemEntry& entry) override { entry.Bind(this, this); }
    void ReleaseEntry(FileSystemEntry&) override {}
    const char* GetName() override { return "Archive"; }
    bool GetParent(const char* path, core::string& parent) override;
    const char* GetFileName(const char* path) override { return path; }
    bool IsDirectory(FileSystemEntry& entry) override;
    bool HasAttributeFlag4(FileSystemEntry&) override { return false; }
    bool IsSymLink(FileSystemEntry&) override { return false; }
    int64_t GetModificationTime(FileSystemEntry&) override { return 0; }
    bool IsLocked(FileSystemEntry&) override { return false; }
    bool ReservedFlagQuery(FileSystemEntry&, uint32_t) override { return false; }
    bool SetAttributes(FileSystemEntry&, uint32_t, uint32_t) override { return false; }
    bool CreateFile(FileSystemEntry&) override { return false; }
    bool CreateDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry&, bool) override { return false; }
    bool DeleteRecursive(FileSystemEntry&) override { return false; }
    bool Canonicalize(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Lock(FileSystemEntry&, int) override { return false; }
    bool Copy(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool CheckAccess(FileSystemEntry&, uint32_t) override { return false; }
    bool ResolveUnderlyingFile(FileSystemEntry& entry, core::string& path, uint64_t& offset, uint64_t& size) override;
    bool Enumerate(FileSystemEntry& folder, FileEntryInfoList& list, bool recursive, uint64_t& sizeSum, uint32_t flags) override;
    bool Touch(FileSystemEntry&) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

private:
    struct KeyLess
    {
        bool operator()(const core::string& a, const core::string& b) const
        {
            return std::string_view(a.data(), a.size()) < std::string_view(b.data(), b.size());
        }
    };
    typedef std::pair<ArchiveStorageReader*, const ArchiveNode*> NodeRef;

    void RegisterArchive(ArchiveStorageReader* reader);
    bool FindNode(const char* path, NodeRef& found) const;
    static ArchiveReadFile* OpenFile(FileSystemEntry& entry) { return static_cast<ArchiveReadFile*>(entry.GetHandle()); }

    MemLabelId m_HandlerLabel;
    core::string m_Root;
    dynamic_array<ArchiveStorageReader*> m_Readers;
    std::map<core::string, ArchiveStorageReader*, KeyLess> m_Archives;
    std::map<core::string, NodeRef, KeyLess> m_Directory;
    mutable Mutex m_Mutex;
};
