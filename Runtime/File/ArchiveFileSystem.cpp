#include "Runtime/File/ArchiveFileSystem.h"

#include <cstring>
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
bool BeginsWithString(const char* path, const core::string& prefix)
{
    return std::strncmp(path, prefix.c_str(), prefix.size()) == 0;
}

const char* LastComponent(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}

// ---- ArchiveReadFile ----

ArchiveReadFile::ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode* node) : m_Reader(reader), m_Node(node), m_Position(0)
{
    m_Reader->AddRef();
}

ArchiveReadFile::~ArchiveReadFile()
{
    Close();
}

bool ArchiveReadFile::Close()
{
    if (m_Reader)
    {
        m_Reader->CloseArchiveFile();
        m_Reader->Release();
        m_Reader = nullptr;
    }
    return true;
}

bool ArchiveReadFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    if (!m_Reader || position > m_Node->size)
        return false;
    const uint64_t wanted = std::min(size, m_Node->size - position);
    const bool ok = m_Reader->Read(m_Node->offset + position, wanted, buffer, bytesRead);
    m_Position = position + bytesRead;
    return ok;
}

bool ArchiveReadFile::Read(uint64_t size, void* buffer, uint64_t& bytesRead)
{
    return ReadAt(m_Position, size, buffer, bytesRead);
}

bool ArchiveReadFile::Seek(int64_t offset, FileSeekOrigin origin)
{
    const int64_t size = int64_t(m_Node->size);
    int64_t target;
    switch (origin)
    {
        case kSeekBegin: target = offset; break;
        case kSeekCurrent: target = int64_t(m_Position) + offset; break;
        case kSeekEnd: target = size - offset; break;
        default: return false;
    }
    if (target < 0 || target >= size)
        return false;
    m_Position = uint64_t(target);
    return true;
}

// ---- ArchiveFileSystem ----

ArchiveFileSystem::ArchiveFileSystem(MemLabelId label, const char* root)
    : FileSystemHandler(label), m_HandlerLabel(label), m_Root(root ? root : "", label), m_Readers(label)
{
    while (!m_Root.empty() && m_Root[m_Root.size() - 1] == '/')
        m_Root.resize(m_Root.size() - 1);
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    for (auto& archive : m_Archives)
        archive.second->Release();
}

bool ArchiveFileSystem::MountArchive(const char* archivePath, const char* mountPoint)
{
    ArchiveStorageReader* reader = VX_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    if (reader->Initialize(FileSystemEntry(archivePath), true, true) != kArchiveOK)
    {
        reader->Release();
        return false;
    }
    reader->SetMountPoint(mountPoint);
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!m_Archives.emplace(core::string(archivePath, m_HandlerLabel), reader).second)
        {
            reader->Release();
            return false;
        }
        reader->SetVisiblePrefix(GetPathParent(archivePath));
        RegisterArchive(reader);
    }
    reader->CloseArchiveFile();
    return true;
}

void ArchiveFileSystem::RegisterArchive(ArchiveStorageReader* reader)
{
    m_Readers.push_back(reader);
    for (const ArchiveNode& node : reader->GetDirectory())
        m_Directory[reader->GetMountPoint() + node.path] = NodeRef(reader, &node);
}

core::string ArchiveFileSystem::StripMountPrefix(const char* path) const
{
    const char* rest = path;
    if (BeginsWithString(path, m_Root))
        rest = path + m_Root.size();
    else
        for (ArchiveStorageReader* reader : m_Readers)
            if (BeginsWithString(path, reader->GetVisiblePrefix()))
            {
                rest = path + reader->GetVisiblePrefix().size();
                break;
            }
    if (*rest == '/')
        ++rest;
    return core::string(rest, kMemTempAlloc);
}

bool ArchiveFileSystem::FindNode(const char* path, NodeRef& found) const
{
    auto it = m_Directory.find(StripMountPrefix(path));
    if (it == m_Directory.end())
        return false;
    found = it->second;
    return true;
}

bool ArchiveFileSystem::Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t)
{
    if (mode != kFileOpenRead)
        return false;
    NodeRef found;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!FindNode(entry.GetPath(), found))
            return false;
    }
    ArchiveReadFile* file = VX_NEW(ArchiveReadFile, kMemFile, found.first, found.second);
    found.first->OpenArchiveFile(true);
    entry.Bind(this, this);
    entry.SetHandle(file);
    return true;
}

bool ArchiveFileSystem::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    ArchiveReadFile* file = OpenFile(entry);
    return file && file->ReadAt(position, size, buffer, bytesRead);
}

bool ArchiveFileSystem::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    ArchiveReadFile* file = OpenFile(entry);
    return file && file->Read(size, buffer, bytesRead);
}

bool ArchiveFileSystem::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    ArchiveReadFile* file = OpenFile(entry);
    return file && file->WriteAt(position, size, data, bytesWritten);
}

bool ArchiveFileSystem::Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    ArchiveReadFile* file = OpenFile(entry);
    return file && file->Write(size, data, bytesWritten);
}

bool ArchiveFileSystem::Close(FileSystemEntry& entry)
{
    ArchiveReadFile* file = OpenFile(entry);
    if (file == nullptr)
        return false;
    VX_DELETE(file, kMemFile);
    entry.SetHandle(nullptr);
    entry.SetError(kFileSystemErrorNone);
    return true;
}

bool ArchiveFileSystem::Seek(FileSystemEntry& entry, int64_t offset, FileSeekOrigin origin)
{
    ArchiveReadFile* file = OpenFile(entry);
    return file && file->Seek(offset, origin);
}

int64_t ArchiveFileSystem::Position(FileSystemEntry& entry)
{
    ArchiveReadFile* file = OpenFile(entry);
    return file ? file->Position() : 0;
}

uint64_t ArchiveFileSystem::Size(FileSystemEntry& entry)
{
    if (ArchiveReadFile* file = OpenFile(entry))
        return file->Size();
    Mutex::AutoLock lock(m_Mutex);
    NodeRef found;
    return FindNode(entry.GetPath(), found) ? found.second->size : 0;
}

bool ArchiveFileSystem::OwnsPath(const char* path)
{
    if (BeginsWithString(path, m_Root))
        return true;
    for (ArchiveStorageReader* reader : m_Readers)
        if (BeginsWithString(path, reader->GetVisiblePrefix()))
            return true;
    return false;
}

core::string ArchiveFileSystem::ToAbsolutePath(const char* path)
{
    return JoinPath(std::string_view(m_Root.data(), m_Root.size()), path);
}

bool ArchiveFileSystem::GetParent(const char* path, core::string& parent)
{
    parent = GetPathParent(path);
    Mutex::AutoLock lock(m_Mutex);
    NodeRef found;
    return FindNode(parent.c_str(), found);
}

bool ArchiveFileSystem::IsDirectory(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    NodeRef found;
    return FindNode(entry.GetPath(), found) && (found.second->flags & kNodeDirectory);
}

bool ArchiveFileSystem::Exists(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    NodeRef found;
    return FindNode(entry.GetPath(), found);
}

bool ArchiveFileSystem::ResolveUnderlyingFile(FileSystemEntry& entry, core::string& path, uint64_t& offset, uint64_t& size)
{
    NodeRef found;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!FindNode(entry.GetPath(), found))
            return false;
    }
    ArchiveStorageReader* reader = found.first;
    const ArchiveNode& node = *found.second;
    FileSystemEntry archiveEntry(reader->GetEntry());
    uint64_t archiveOffset = 0, archiveSize = 0;
    if (!archiveEntry.ResolveUnderlyingFile(path, archiveOffset, archiveSize))
        return false;
    uint32_t first, last;
    const uint64_t end = node.size ? node.offset + node.size - 1 : node.offset;
    if (!reader->FindBlock(node.offset, first) || !reader->FindBlock(end, last))
        return false;
    for (uint32_t block = first; block <= last; ++block)
        if (reader->GetBlocks()[block].flags & kBlockCompressionMask)
            return false;
    offset = archiveOffset + reader->GetDataOffset() + node.offset + (reader->GetCompressedOffset(first) - reader->GetUncompressedOffset(first));
    size = node.size;
    return true;
}

bool ArchiveFileSystem::Enumerate(FileSystemEntry& folder, FileEntryInfoList& list, bool recursive, uint64_t&, uint32_t flags)
{
    core::string rel = StripMountPrefix(folder.GetPath());
    if (!rel.empty() && rel[rel.size() - 1] == '/')
        rel.resize(rel.size() - 1);
    const bool absolute = IsAbsolutePath(folder.GetPath());

    Mutex::AutoLock lock(m_Mutex);
    auto it = m_Directory.begin();
    if (!rel.empty())
    {
        it = m_Directory.find(rel);
        if (it == m_Directory.end())
            return false;
        ++it;
    }
    else if (it == m_Directory.end())
        return false;

    VisitEntriesBelow(it, m_Directory.end(), std::string_view(rel.data(), rel.size()), recursive, [&](auto entry) {
        const bool isDirectory = (entry->second.second->flags & kNodeDirectory) != 0;
        core::string name(kMemTempAlloc);
        if (absolute)
        {
            name = entry->second.first->GetVisiblePrefix();
            name += "/";
        }
        name += entry->first;
        if (IsSkippedByEnumerationFlagsNoHidden(LastComponent(name.c_str()), isDirectory, flags))
            return;
        if (name.size() > kMaxFileSystemPathLength)
            name.resize(kMaxFileSystemPathLength);
        AppendFileEntryInfo(list, name.c_str(), 0, isDirectory, false, false);
    });
    return true;
}

// ---- player-data factory ----

namespace
{
FileSystemHandler* CreateArchiveFileSystem(MemLabelId label, const char* dataFolder)
{
    return VX_NEW(ArchiveFileSystem, label, label, dataFolder);
}

bool MountArchiveInto(FileSystemHandler* archiveFileSystem, const char* archivePath)
{
    return static_cast<ArchiveFileSystem*>(archiveFileSystem)->MountArchive(archivePath, nullptr);
}

const ArchiveFileSystemFactory kArchiveFactory = {CreateArchiveFileSystem, MountArchiveInto};
}

const ArchiveFileSystemFactory& GetArchiveFileSystemFactory() { return kArchiveFactory; }
