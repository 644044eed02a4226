#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystem.h"
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include "Host/App/PlatformFolders.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/PathNameUtility.h"

struct AssetCatalogFileSystemHandler::OpenAsset
{
    uint8_t* data = nullptr;
    uint64_t length = 0;
    uint64_t position = 0;
};

namespace
{
AssetCatalogFileSystemHandler* gMounted = nullptr;

// A name that climbs out of the catalog folder names no asset.
bool IsInsideCatalog(const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= name.size())
    {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        if (part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}
} // namespace

AssetCatalogFileSystemHandler::AssetCatalogFileSystemHandler(const char* prefix, std::string catalogFolder)
    : m_Prefix(prefix ? prefix : ""), m_Folder(std::move(catalogFolder))
{
}

AssetCatalogFileSystemHandler::~AssetCatalogFileSystemHandler() {}

std::string AssetCatalogFileSystemHandler::CatalogFolder() const
{
    return m_Folder.empty() ? host::app::GetPlatformFolder(host::app::PlatformFolder::kBundle) + "/AssetCatalog" : m_Folder;
}

std::string AssetCatalogFileSystemHandler::AssetName(const char* path) const
{
    const bool owned = path && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
    const char* rest = path + (owned ? m_Prefix.size() : 0);
    while (*rest == '/')
        ++rest;
    return rest;
}

bool AssetCatalogFileSystemHandler::LoadAsset(const std::string& name, OpenAsset*& asset) const
{
    asset = nullptr;
    if (!IsInsideCatalog(name))
        return false;
    const std::string file = CatalogFolder() + "/" + name;
    struct stat info;
    if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
        return false;
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return false;
    OpenAsset* record = VX_NEW(OpenAsset, kMemFile);
    record->length = uint64_t(info.st_size);
    record->data = static_cast<uint8_t*>(VX_MALLOC(kMemFile, size_t(record->length)));
    const bool complete = std::fread(record->data, 1, size_t(record->length), f) == record->length;
    std::fclose(f);
    if (!complete)
    {
        VX_FREE(kMemFile, record->data);
        VX_DELETE(record, kMemFile);
        return false;
    }
    asset = record;
    return true;
}

bool AssetCatalogFileSystemHandler::Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t)
{
    if (mode != kFileOpenRead)
        return false;
    OpenAsset* asset;
    if (!LoadAsset(AssetName(entry.GetPath()), asset))
        return false;
    entry.Bind(this, this);
    entry.SetHandle(asset);
    return true;
}

bool AssetCatalogFileSystemHandler::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    OpenAsset* asset = static_cast<OpenAsset*>(entry.GetHandle());
    if (!asset)
        return false;
    const uint64_t count = position >= asset->length ? 0 : std::min(size, asset->length - position);
    if (count)
        std::memcpy(buffer, asset->data + position, size_t(count));
    bytesRead = count;
    asset->position = position + count;
    return true;
}

bool AssetCatalogFileSystemHandler::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    OpenAsset* asset = static_cast<OpenAsset*>(entry.GetHandle());
    return asset && ReadAt(entry, asset->position, size, buffer, bytesRead);
}

bool AssetCatalogFileSystemHandler::Close(FileSystemEntry& entry)
{
    OpenAsset* asset = static_cast<OpenAsset*>(entry.GetHandle());
    if (!asset)
        return false;
    VX_FREE(kMemFile, asset->data);
    VX_DELETE(asset, kMemFile);
    entry.SetHandle(nullptr);
    return true;
}

bool AssetCatalogFileSystemHandler::Seek(FileSystemEntry& entry, int64_t offset, FileSeekOrigin origin)
{
    OpenAsset* asset = static_cast<OpenAsset*>(entry.GetHandle());
    if (!asset)
        return false;
    // Signed arithmetic in 64 bits; a target before the start is refused like one past the end.
    int64_t target;
    if (origin == kSeekBegin)
        target = offset;
    else if (origin == kSeekCurrent)
        target = int64_t(asset->position) + offset;
    else if (origin == kSeekEnd)
        target = int64_t(asset->length) - offset;
    else
    {
        asset->position = 0;
        return true;
    }
    if (target < 0 || uint64_t(target) > asset->length)
        return false;
    asset->position = uint64_t(target);
    return true;
}

int64_t AssetCatalogFileSystemHandler::Position(FileSystemEntry& entry)
{
    OpenAsset* asset = static_cast<OpenAsset*>(entry.GetHandle());
    return asset ? int64_t(asset->position) : 0;
}

uint64_t AssetCatalogFileSystemHandler::Size(FileSystemEntry& entry)
{
    if (OpenAsset* asset = static_cast<OpenAsset*>(entry.GetHandle()))
        return asset->length;
    const std::string name = AssetName(entry.GetPath());
    struct stat info;
    if (!IsInsideCatalog(name) || stat((CatalogFolder() + "/" + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return uint64_t(info.st_size);
}

bool AssetCatalogFileSystemHandler::OwnsPath(const char* path)
{
    return path && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

core::string AssetCatalogFileSystemHandler::ToAbsolutePath(const char* path)
{
    return JoinPath(std::string_view(m_Prefix.c_str(), m_Prefix.size()), path ? path : "");
}

bool AssetCatalogFileSystemHandler::Exists(FileSystemEntry& entry) { return Size(entry) > 0; }

void MountAssetCatalogFileSystem()
{
    if (gMounted || !GetFileSystem())
        return;
    gMounted = VX_NEW(AssetCatalogFileSystemHandler, kMemFile, "res:");
    GetFileSystem()->MountHandler(gMounted);
}

void UnmountAssetCatalogFileSystem()
{
    if (!gMounted)
        return;
    if (GetFileSystem())
        GetFileSystem()->UnmountHandler(gMounted);
    gMounted->Release();
    gMounted = nullptr;
}
