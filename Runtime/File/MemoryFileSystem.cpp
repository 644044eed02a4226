#include "Runtime/File/MemoryFileSystem.h"

#include <cstring>
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string_view LastComponentOf(std::string_view path)
{
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether key lies below the folder key (the root holds everything).
bool IsBelow(std::string_view key, std::string_view folder)
{
    if (folder.empty())
        return !key.empty();
    return key.size() > folder.size() && key.starts_with(folder) && key[folder.size()] == '/';
}
}

MemoryFileSystem::MemoryFileSystem(MemLabelId label, const char* root)
    : FileSystemHandler(label), m_Root(root ? root : "", kMemFile)
{
    if (!m_Root.empty() && m_Root[m_Root.size() - 1] == '/')
        m_Root = std::string_view(m_Root).substr(0, m_Root.size() - 1);
    m_Nodes.emplace(core::string(kMemFile), VX_NEW(Node, kMemFile));
}

MemoryFileSystem::~MemoryFileSystem()
{
    for (auto& item : m_Nodes)
    {
        if (item.second->data)
            item.second->data->Release();
        VX_DELETE(item.second, kMemFile);
    }
}

core::string MemoryFileSystem::RelativeOf(const char* path) const
{
    std::string_view view(path ? path : "");
    if (!m_Root.empty())
    {
        size_t at = view.find(std::string_view(m_Root));
        if (at != std::string_view::npos)
            view.remove_prefix(at + m_Root.size());
    }
    while (!view.empty() && view.front() == '/')
        view.remove_prefix(1);
    if (!view.empty() && view.back() == '/')
        view.remove_suffix(1);
    return core::string(view, kMemFile);
}

core::string MemoryFileSystem::KeyOf(const char* path) const
{
    core::string key = RelativeOf(path);
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = ToLowerAscii(key[i]);
    return key;
}

MemoryFileSystem::Node* MemoryFileSystem::FindNode(const char* path)
{
    NodeMap::iterator it = m_Nodes.find(std::string_view(KeyOf(path)));
    return it == m_Nodes.end() ? nullptr : it->second;
}

MemoryFileSystem::Node* MemoryFileSystem::CreateNode(const char* path, bool directory)
{
    core::string relative = RelativeOf(path);
    core::string key = KeyOf(path);
    Node* node = VX_NEW(Node, kMemFile);
    if (!directory)
        node->data = VX_NEW(MultiBlocksMemoryFileData, kMemFile, kMemFile);
    if (std::string_view(relative) != std::string_view(key))
        node->displayName = relative;
    m_Nodes.emplace(key, node);
    return node;
}

void MemoryFileSystem::FreeNode(NodeMap::iterator it)
{
    if (it->second->data)
        it->second->data->Release();
    VX_DELETE(it->second, kMemFile);
    m_Nodes.erase(it);
}

// ---- open files ----

bool MemoryFileSystem::Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t)
{
    MemoryFile* file = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        Node* node = FindNode(entry.GetPath());
        if (mode == kFileOpenRead)
        {
            if (!node || (node->data && node->state == kNodeOpenForWriting))
                return false;
            node->state = kNodeOpenForReading;
            ++node->openCount;
            file = VX_NEW(MemoryFile, kMemFile, kMemFile, node->data, kFileOpenRead);
        }
        else if (mode == kFileOpenWrite || mode == kFileOpenReadWrite || mode == kFileOpenAppend)
        {
            if (!node)
                node = CreateNode(entry.GetPath(), false);
            if (!node->data || node->state == kNodeOpenForWriting)
                return false;
            if (node->shared)
            {
                MemoryFileData* own = node->data->Clone();
                node->data->Release();
                node->data = own;
                node->shared = false;
            }
            node->state = kNodeOpenForWriting;
            ++node->openCount;
            file = VX_NEW(MemoryFile, kMemFile, kMemFile, node->data, mode);
            bool ready = true;
            if (mode == kFileOpenWrite)
                ready = file->SetLength(0);
            else if (mode == kFileOpenAppend)
                ready = file->Seek(0, kSeekEnd);
            if (!ready)
                file->Close();
        }
        else
            return false;
    }
    if (file->IsOpen())
    {
        entry.Bind(this, this);
        entry.SetHandle(file);
        return true;
    }
    VX_DELETE(file, kMemFile);
    entry.SetError(kFileSystemErrorFailed);
    // The node was marked open above; a file that never opened must not keep it so.
    Mutex::AutoLock lock(m_Mutex);
    if (Node* node = FindNode(entry.GetPath()))
        if (node->openCount > 0 && --node->openCount == 0)
            node->state = kNodeIdle;
    return false;
}

#define VX_MEMORY_FILE(entry) static_cast<MemoryFile*>((entry).GetHandle())

bool MemoryFileSystem::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    MemoryFile* file = VX_MEMORY_FILE(entry);
    return file && file->ReadAt(position, size, buffer, bytesRead);
}

bool MemoryFileSystem::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    MemoryFile* file = VX_MEMORY_FILE(entry);
    return file && file->Read(size, buffer, bytesRead);
}

bool MemoryFileSystem::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    MemoryFile* file = VX_MEMORY_FILE(entry);
    return file && file->WriteAt(position, size, data, bytesWritten);
}

bool MemoryFileSystem::Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    MemoryFile* file = VX_MEMORY_FILE(entry);
    return file && file->Write(size, data, bytesWritten);
}

bool MemoryFileSystem::Seek(FileSystemEntry& entry, int64_t offset, FileSeekOrigin origin)
{
    MemoryFile* file = VX_MEMORY_FILE(entry);
    return file && file->Seek(offset, origin);
}

int64_t MemoryFileSystem::Position(FileSystemEntry& entry)
{
    MemoryFile* file = VX_MEMORY_FILE(entry);
    return file ? file->Position() : 0;
}

bool MemoryFileSystem::SetLength(FileSystemEntry& entry, uint64_t length)
{
    MemoryFile* file = VX_MEMORY_FILE(entry);
    return file && file->SetLength(length);
}

uint64_t MemoryFileSystem::Size(FileSystemEntry& entry)
{
    if (MemoryFile* file = VX_MEMORY_FILE(entry))
        return file->Size();
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(entry.GetPath());
    return node && node->data ? node->data->Size() : 0;
}

bool MemoryFileSystem::Close(FileSystemEntry& entry)
{
    MemoryFile* file = VX_MEMORY_FILE(entry);
    if (!file)
        return true;
    VX_DELETE(file, kMemFile);
    entry.SetHandle(nullptr);
    entry.SetError(kFileSystemErrorNone);
    Mutex::AutoLock lock(m_Mutex);
    // Counted rather than read off the data's references: data shared by a copy
    // has other holders, and the node would otherwise stay locked for good.
    if (Node* node = FindNode(entry.GetPath()))
        if (node->openCount > 0 && --node->openCount == 0)
            node->state = kNodeIdle;
    return true;
}

#undef VX_MEMORY_FILE

// ---- paths ----

bool MemoryFileSystem::OwnsPath(const char* path)
{
    return path && !m_Root.empty() && std::strstr(path, m_Root.c_str()) != nullptr;
}

core::string MemoryFileSystem::ToAbsolutePath(const char* path)
{
    return JoinPath(m_Root, path ? path : "");
}

bool MemoryFileSystem::IsAbsolutePath(const char* path)
{
    return path && std::string_view(path).starts_with(std::string_view(m_Root));
}

bool MemoryFileSystem::GetParent(const char* path, core::string& parent)
{
    parent = GetPathParent(path ? path : "");
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(parent.c_str()) != nullptr;
}

const char* MemoryFileSystem::GetFileName(const char* path)
{
    if (!path)
        return nullptr;
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

// ---- nodes ----

bool MemoryFileSystem::IsDirectory(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(entry.GetPath());
    return node && !node->data;
}

bool MemoryFileSystem::HasAttributeFlag4(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(entry.GetPath());
    return node && (node->attributes & 0x4) != 0;
}

int64_t MemoryFileSystem::GetModificationTime(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(entry.GetPath());
    return node ? node->modificationTime : 0;
}

bool MemoryFileSystem::IsLocked(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(entry.GetPath());
    return node && node->data && node->state == kNodeOpenForWriting;
}

bool MemoryFileSystem::SetAttributes(FileSystemEntry& entry, uint32_t mask, uint32_t value)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(entry.GetPath());
    if (!node)
        return false;
    node->attributes = value | (node->attributes & ~mask);
    return true;
}

bool MemoryFileSystem::Exists(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(entry.GetPath()) != nullptr;
}

bool MemoryFileSystem::CreateFile(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    if (!FindNode(entry.GetPath()))
        CreateNode(entry.GetPath(), false);
    return true;
}

bool MemoryFileSystem::CreateDirectory(FileSystemEntry& entry)
{
    const char* path = entry.GetPath();
    if (path[0] == '/' && path[1] != '/')
        ++path;
    Mutex::AutoLock lock(m_Mutex);
    if (FindNode(path))
    {
        entry.SetError(kFileSystemErrorAlreadyExists);
        return false;
    }
    CreateNode(path, true);
    entry.SetError(kFileSystemErrorNone);
    return true;
}

bool MemoryFileSystem::Delete(FileSystemEntry& entry, bool recursive)
{
    core::string key = KeyOf(entry.GetPath());
    if (key.empty())
        return false;
    Mutex::AutoLock lock(m_Mutex);
    NodeMap::iterator it = m_Nodes.find(std::string_view(key));
    if (it == m_Nodes.end())
        return false;
    if (!it->second->data)
    {
        core::string prefix = key;
        prefix += '/';
        NodeMap::iterator child = m_Nodes.lower_bound(std::string_view(prefix));
        if (child != m_Nodes.end() && child->first.starts_with(prefix) && !recursive)
            return false;
        while (child != m_Nodes.end() && child->first.starts_with(prefix))
            FreeNode(child++);
    }
    FreeNode(it);
    return true;
}

bool MemoryFileSystem::Copy(FileSystemEntry& from, FileSystemEntry& to)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* source = FindNode(from.GetPath());
    if (!source || !source->data || source->state == kNodeOpenForWriting)
        return false;
    Node* target = FindNode(to.GetPath());
    if (target == source)
        return true;
    if (!target)
        target = CreateNode(to.GetPath(), true);
    if (target->data)
        target->data->Release();
    source->data->AddRef();
    target->data = source->data;
    target->shared = true;
    return true;
}

bool MemoryFileSystem::Move(FileSystemEntry& from, FileSystemEntry& to)
{
    core::string sourceKey = KeyOf(from.GetPath());
    if (sourceKey.empty() || IsDirectory(to))
        return false;
    core::string targetKey = KeyOf(to.GetPath());
    core::string targetPath = RelativeOf(to.GetPath());
    Mutex::AutoLock lock(m_Mutex);
    NodeMap::iterator source = m_Nodes.find(std::string_view(sourceKey));
    if (source == m_Nodes.end())
        return false;
    NodeMap::iterator existing = m_Nodes.find(std::string_view(targetKey));
    if (existing != m_Nodes.end() && (existing == source || (existing->second->data && existing->second->state == kNodeOpenForWriting)))
        return false;
    // A folder moved below itself would overwrite nodes still to be moved.
    if (IsBelow(targetKey, sourceKey))
        return false;

    dynamic_array<NodeMap::iterator> moving(kMemFile);
    moving.push_back(source);
    if (!source->second->data)
    {
        core::string prefix = sourceKey;
        prefix += '/';
        for (NodeMap::iterator it = m_Nodes.lower_bound(std::string_view(prefix)); it != m_Nodes.end() && it->first.starts_with(prefix); ++it)
        {
            if (it->second->data && it->second->state == kNodeOpenForWriting)
                return false;
            moving.push_back(it);
        }
    }
    for (NodeMap::iterator it : moving)
    {
        core::string newPath = targetPath;
        newPath += std::string_view(NameOf(it)).substr(sourceKey.size());
        Node* moved = it->second;
        Node* target = FindNode(newPath.c_str());
        if (target)
        {
            if (target->data)
                target->data->Release();
            target->shared = false;
        }
        else
            target = CreateNode(newPath.c_str(), true);
        target->data = moved->data;
        target->modificationTime = moved->modificationTime;
        target->attributes = moved->attributes;
        target->shared = moved->shared;
        moved->data = nullptr;
        VX_DELETE(moved, kMemFile);
        m_Nodes.erase(it);
    }
    return true;
}

bool MemoryFileSystem::Enumerate(FileSystemEntry& folder, FileEntryInfoList& list, bool recursive, uint64_t&, uint32_t flags)
{
    const bool absolute = IsAbsolutePath(folder.GetPath());
    core::string key = KeyOf(folder.GetPath());
    Mutex::AutoLock lock(m_Mutex);
    NodeMap::iterator it = m_Nodes.find(std::string_view(key));
    if (it == m_Nodes.end())
        return false;
    VisitEntriesBelow(++it, m_Nodes.end(), std::string_view(key), recursive, [&](NodeMap::iterator entry) {
        const bool isDirectory = entry->second->data == nullptr;
        const std::string_view name = NameOf(entry);
        if (flags != 0 && IsSkippedByEnumerationFlagsNoHidden(core::string(LastComponentOf(name), kMemTempAlloc).c_str(), isDirectory, flags))
            return;
        core::string path(kMemFile);
        if (absolute)
        {
            path = m_Root;
            path += '/';
        }
        path += name;
        AppendFileEntryInfo(list, path.c_str(), entry->second->modificationTime, isDirectory, false, false);
    });
    return true;
}

// ---- factory ----

FileSystemHandler* CreateMemoryFileSystem(MemLabelId label, const char* root) { return VX_NEW(MemoryFileSystem, label, label, root); }
