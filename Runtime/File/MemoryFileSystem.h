#pragma once
// The file system of memory files ("mem:/"): a tree of files and folders by path,
// whose content lives in shared memory-file data.
#include <map>
#include <string_view>
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/MemoryFile.h"
#include "Runtime/Threads/Mutex.h"

class MemoryFileSystem : public FileSystemHandler
{
public:
    MemoryFileSystem(MemLabelId label, const char* root);
    ~MemoryFileSystem() override;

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

    bool OwnsPath(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void InitEntry(FileSystemEntry& entry) override { entry.Bind(this, this); }
    void ReleaseEntry(FileSystemEntry&) override {}
    const char* GetName() override { return "Memory"; }
    bool GetParent(const char* path, core::string& parent) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool HasAttributeFlag4(FileSystemEntry& entry) override;
    bool IsSymLink(FileSystemEntry&) override { return false; }
    int64_t GetModificationTime(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool SetAttributes(FileSystemEntry& entry, uint32_t mask, uint32_t value) override;
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool DeleteRecursive(FileSystemEntry&) override { return false; }
    bool Canonicalize(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Lock(FileSystemEntry&, int) override { return false; }
    bool Copy(FileSystemEntry& from, FileSystemEntry& to) override;
    bool Move(FileSystemEntry& from, FileSystemEntry& to) override;
    bool CheckAccess(FileSystemEntry&, uint32_t) override { return false; }
    bool ResolveUnderlyingFile(FileSystemEntry&, core::string&, uint64_t&, uint64_t&) override { return false; }
    bool Enumerate(FileSystemEntry& folder, FileEntryInfoList& list, bool recursive, uint64_t& sizeSum, uint32_t flags) override;
    bool Touch(FileSystemEntry&) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

    // The map key of a path: root prefix and leading '/' gone, one trailing '/'
    // gone, ASCII lower case.
    core::string KeyOf(const char* path) const;

private:
    enum NodeState
    {
        kNodeOpenForReading = 1,
        kNodeOpenForWriting = 2,
        kNodeIdle = 8,
    };
    struct Node
    {
        MemoryFileData* data = nullptr; // null for a directory
        int64_t modificationTime = 0;
        int state = kNodeIdle;
        // Open files on the node; it turns idle when the last one closes.
        int openCount = 0;
        uint32_t attributes = 0;
        bool shared = false;
        core::string displayName;
    };
    // Byte order, so a folder's descendants follow it.
    struct KeyLess
    {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return a < b; }
    };
    typedef std::map<core::string, Node*, KeyLess> NodeMap;

    // The path as given, less the root prefix and leading '/' (case kept).
    core::string RelativeOf(const char* path) const;
    Node* FindNode(const char* path);
    Node* CreateNode(const char* path, bool directory);
    void FreeNode(NodeMap::iterator it);
    const core::string& NameOf(NodeMap::const_iterator it) const { return it->second->displayName.empty() ? it->first : it->second->displayName; }

    NodeMap m_Nodes;
    Mutex m_Mutex;
    core::string m_Root;
};

// The memory file system every VirtualFileSystem carries (one reference, owned by the caller).
FileSystemHandler* CreateMemoryFileSystem(MemLabelId label, const char* root);
