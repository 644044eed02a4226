#pragma once
// A file system that asks several handlers in turn, the last added first: how the
// archive answers before the local disk once the player data is mounted.
#include "Runtime/File/FileSystem.h"

class HandlerChain : public FileSystemHandler
{
public:
    explicit HandlerChain(MemLabelId label = kMemFile);
    ~HandlerChain() override;

    // The chain keeps a reference on each handler.
    void push_back(FileSystemHandler* handler);
    size_t size() const { return m_Handlers.size(); }

    bool Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t flags) override;
    bool ReadAt(FileSystemEntry&, uint64_t, uint64_t, void*, uint64_t& bytesRead) override
    {
        bytesRead = 0;
        return false;
    }
    bool Read(FileSystemEntry&, uint64_t, void*, uint64_t& bytesRead) override
    {
        bytesRead = 0;
        return false;
    }
    bool WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t& bytesWritten) override
    {
        bytesWritten = 0;
        return false;
    }
    bool Write(FileSystemEntry&, uint64_t, const void*, uint64_t& bytesWritten) override
    {
        bytesWritten = 0;
        return false;
    }
    bool Close(FileSystemEntry&) override { return true; }
    bool Seek(FileSystemEntry&, int64_t, FileSeekOrigin) override { return false; }
    int64_t Position(FileSystemEntry&) override { return 0; }
    bool SetLength(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t Size(FileSystemEntry& entry) override;

    bool OwnsPath(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void InitEntry(FileSystemEntry& entry) override { entry.Bind(this, this); }
    void ReleaseEntry(FileSystemEntry&) override {}
    const char* GetName() override { return "Chain"; }
    bool GetParent(const char* path, core::string& parent) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool HasAttributeFlag4(FileSystemEntry& entry) override;
    bool IsSymLink(FileSystemEntry& entry) override;
    int64_t GetModificationTime(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool ReservedFlagQuery(FileSystemEntry& entry, uint32_t word) override;
    bool SetAttributes(FileSystemEntry& entry, uint32_t mask, uint32_t value) override;
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool DeleteRecursive(FileSystemEntry& entry) override { return Delete(entry, true); }
    bool Canonicalize(FileSystemEntry& entry, FileSystemEntry& result) override;
    bool Lock(FileSystemEntry& entry, int mode) override;
    bool Copy(FileSystemEntry& from, FileSystemEntry& to) override;
    bool Move(FileSystemEntry& from, FileSystemEntry& to) override;
    FileReservedRecord ReservedRecordQuery(FileSystemEntry& entry) override;
    bool CheckAccess(FileSystemEntry& entry, uint32_t flags) override;
    bool ResolveUnderlyingFile(FileSystemEntry& entry, core::string& path, uint64_t& offset, uint64_t& size) override;
    bool Enumerate(FileSystemEntry& folder, FileEntryInfoList& list, bool recursive, uint64_t& sizeSum, uint32_t flags) override;
    bool Touch(FileSystemEntry&) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

private:
    // The first handler (last added first) for which the entry exists; null when none.
    FileSystemHandler* FirstExisting(FileSystemEntry& entry);
    template <typename Call>
    bool AnyTrue(Call&& call);

    dynamic_array<FileSystemHandler*> m_Handlers;
};
