#pragma once
// Read-only file system over the application's data assets: "res:<name>" reads the
// catalog asset of that name (on this host the file <bundle>/AssetCatalog/<name>).
#include <string>
#include "Runtime/File/FileSystem.h"

class AssetCatalogFileSystemHandler : public FileSystemHandler
{
public:
    // catalogFolder: where the assets lie; empty means "<bundle>/AssetCatalog".
    explicit AssetCatalogFileSystemHandler(const char* prefix, std::string catalogFolder = std::string());
    ~AssetCatalogFileSystemHandler() override;

    bool Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t flags) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t&) override { return false; }
    bool Write(FileSystemEntry&, uint64_t, const void*, uint64_t&) override { return false; }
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
    const char* GetName() override { return "AssetCatalog"; }
    bool IsDirectory(FileSystemEntry&) override { return false; }
    bool CreateDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry&, bool) override { return false; }
    bool Lock(FileSystemEntry&, int) override { return true; }
    bool Enumerate(FileSystemEntry&, FileEntryInfoList&, bool, uint64_t&, uint32_t) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

    // The asset name of a path: after the prefix, without the '/' that follow it.
    std::string AssetName(const char* path) const;

private:
    struct OpenAsset;
    // The asset's bytes; false when it is missing, empty or names a place outside the catalog.
    bool LoadAsset(const std::string& name, OpenAsset*& asset) const;
    std::string CatalogFolder() const;

    core::string m_Prefix;
    std::string m_Folder;
};

// The shell's "res:" handler: mounted before the engine starts, unmounted at clean-up.
void MountAssetCatalogFileSystem();
void UnmountAssetCatalogFileSystem();
