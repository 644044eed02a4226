#include "Runtime/File/FileSystem.h"
#include <cstring>
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/Word.h"

namespace
{
bool EqualsIgnoreCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b))
            return false;
    return *a == *b;
}

bool EndsWithIgnoreCase(const char* text, const char* suffix)
{
    size_t length = std::strlen(text), suffixLength = std::strlen(suffix);
    return length >= suffixLength && EqualsIgnoreCase(text + length - suffixLength, suffix);
}

bool IsIgnoredName(const char* name)
{
    size_t length = std::strlen(name);
    return name[0] == '.' || EqualsIgnoreCase(name, "cvs") || (length > 0 && name[length - 1] == '~');
}

bool IsTempFile(const char* name, bool isDirectory)
{
    return !isDirectory && EndsWithIgnoreCase(name, ".tmp");
}
} // namespace

bool IsSkippedByEnumerationFlags(const char* name, bool isDirectory, uint32_t flags)
{
    const bool hidden = name[0] == '.';
    if ((flags & kEnumSkipHiddenFiles) && hidden && !isDirectory)
        return true;
    if ((flags & kEnumSkipHiddenDirectories) && hidden && isDirectory)
        return true;
    if ((flags & kEnumSkipFiles) && !hidden && !isDirectory)
        return true;
    if ((flags & kEnumSkipDirectories) && !hidden && isDirectory)
        return true;
    if ((flags & kEnumSkipIgnoredNames) && IsIgnoredName(name))
        return true;
    return (flags & kEnumSkipTempFiles) && IsTempFile(name, isDirectory);
}

bool IsSkippedByEnumerationFlagsNoHidden(const char* name, bool isDirectory, uint32_t flags)
{
    if ((flags & kEnumSkipFiles) && !isDirectory)
        return true;
    if ((flags & kEnumSkipDirectories) && isDirectory)
        return true;
    if ((flags & kEnumSkipIgnoredNames) && IsIgnoredName(name))
        return true;
    return (flags & kEnumSkipTempFiles) && IsTempFile(name, isDirectory);
}

bool AppendFileEntryInfo(FileEntryInfoList& list, const char* path, int64_t modificationTime, bool isDirectory, bool isSymLink, bool isHidden)
{
    size_t length = std::strlen(path);
    if (length > kMaxFileSystemPathLength)
    {
        ErrorString(Format("Path is too long to be listed (%zu characters, at most %zu): %.64s...", length, kMaxFileSystemPathLength, path).c_str());
        return false;
    }
    if (list.size() == list.capacity())
        list.reserve(list.capacity() + 32);
    FileEntryInfo info;
    std::memcpy(info.path, path, length + 1);
    info.modificationTime = modificationTime;
    info.isDirectory = isDirectory;
    info.isSymLink = isSymLink;
    info.isHidden = isHidden;
    list.push_back(info);
    return true;
}

// ---- FileSystemHandler defaults ----

void FileSystemHandler::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    MemLabelId label = m_Label;
    this->~FileSystemHandler();
    MemFree(this, label);
}

void FileSystemHandler::NotSupported(FileSystemEntry& entry) { entry.SetError(kFileSystemErrorNotSupported); }

bool FileSystemHandler::HasAttributeFlag4(FileSystemEntry& entry)
{
    NotSupported(entry);
    return false;
}
bool FileSystemHandler::IsSymLink(FileSystemEntry& entry)
{
    NotSupported(entry);
    return false;
}
bool FileSystemHandler::IsReadOnly(FileSystemEntry& entry)
{
    NotSupported(entry);
    return false;
}
int64_t FileSystemHandler::GetModificationTime(FileSystemEntry& entry)
{
    NotSupported(entry);
    return 0;
}
bool FileSystemHandler::IsLocked(FileSystemEntry& entry)
{
    NotSupported(entry);
    return false;
}
bool FileSystemHandler::DeleteRecursive(FileSystemEntry& entry)
{
    Delete(entry, true);
    return true;
}
bool FileSystemHandler::Canonicalize(FileSystemEntry& entry, FileSystemEntry&)
{
    NotSupported(entry);
    return false;
}
bool FileSystemHandler::SetReadOnly(FileSystemEntry& entry, bool)
{
    NotSupported(entry);
    return false;
}
bool FileSystemHandler::Copy(FileSystemEntry& from, FileSystemEntry&)
{
    NotSupported(from);
    return false;
}
bool FileSystemHandler::Move(FileSystemEntry& from, FileSystemEntry&)
{
    NotSupported(from);
    return false;
}
bool FileSystemHandler::CheckAccess(FileSystemEntry& entry, uint32_t)
{
    NotSupported(entry);
    return false;
}
bool FileSystemHandler::ResolveUnderlyingFile(FileSystemEntry& entry, core::string&, uint64_t&, uint64_t&)
{
    NotSupported(entry);
    return false;
}
bool FileSystemHandler::Touch(FileSystemEntry& entry)
{
    NotSupported(entry);
    return false;
}
bool FileSystemHandler::ReservedEntryQuery(FileSystemEntry& entry)
{
    NotSupported(entry);
    return false;
}

// ---- FileSystemEntry ----

FileSystemEntry::FileSystemEntry()
    : m_Handler(nullptr), m_AccessorHandler(nullptr), m_HandlerWord(0), m_Handle(nullptr), m_Error(0)
{
    m_Path[0] = 0;
}

FileSystemEntry::FileSystemEntry(const char* path) : FileSystemEntry()
{
    SetPath(path);
}

FileSystemEntry::FileSystemEntry(const FileSystemEntry& other) : FileSystemEntry()
{
    CopyBinding(other);
}

FileSystemEntry& FileSystemEntry::operator=(const FileSystemEntry& other)
{
    if (this != &other)
    {
        Reset();
        CopyBinding(other);
    }
    return *this;
}

FileSystemEntry::~FileSystemEntry()
{
    Reset();
}

void FileSystemEntry::Reset()
{
    if (m_Handler)
        m_Handler->ReleaseEntry(*this);
    Bind(nullptr, nullptr);
    m_HandlerWord = 0;
    m_Handle = nullptr;
    m_Error = 0;
}

void FileSystemEntry::CopyBinding(const FileSystemEntry& other)
{
    std::memcpy(m_Path, other.m_Path, std::strlen(other.m_Path) + 1);
    Bind(other.m_Handler, other.m_AccessorHandler);
    m_HandlerWord = 0;
    m_Handle = nullptr;
    m_Error = 0;
    if (m_Handler)
        m_Handler->InitEntry(*this);
}

void FileSystemEntry::Bind(FileSystemHandler* handler, FileAccessorHandler* accessorHandler)
{
    if (handler)
        handler->Retain();
    FileSystemHandler* old = m_Handler;
    m_Handler = handler;
    m_AccessorHandler = accessorHandler;
    m_HandlerWord = 0;
    if (old)
        old->Release();
}

bool FileSystemEntry::SetPathUnconverted(const char* path)
{
    Reset();
    m_Path[0] = 0;
    if (!path)
        return true;
    size_t length = std::strlen(path);
    if (length > kMaxFileSystemPathLength)
    {
        m_Error = kFileSystemErrorFailed;
        ErrorString(Format("Path is too long (%zu characters, at most %zu): %.64s...", length, kMaxFileSystemPathLength, path).c_str());
        return false;
    }
    std::memcpy(m_Path, path, length + 1);
    return true;
}

void FileSystemEntry::SetPath(const char* path)
{
    if (!SetPathUnconverted(path) || !path)
        return;
    // Searched rather than stepped through: paths are long and seldom hold a backslash.
    for (char* c = std::strchr(m_Path, '\\'); c != nullptr; c = std::strchr(c + 1, '\\'))
        *c = '/';
    if (VirtualFileSystem* fs = GetFileSystem())
    {
        HandlerRef handler = fs->FindHandler(path);
        if (handler)
            handler->InitEntry(*this);
    }
}

bool FileSystemEntry::Exists() { return m_Handler && m_Handler->Exists(*this); }
bool FileSystemEntry::IsDirectory() { return m_Handler && m_Handler->IsDirectory(*this); }
bool FileSystemEntry::IsDirectoryCreated() { return IsDirectory() && Exists(); }
bool FileSystemEntry::CreateDirectory() { return m_Handler && m_Handler->CreateDirectory(*this); }
bool FileSystemEntry::Delete(bool recursive) { return m_Handler && m_Handler->Delete(*this, recursive); }
bool FileSystemEntry::SetAttributes(uint32_t mask, uint32_t value) { return m_Handler && m_Handler->SetAttributes(*this, mask, value); }
bool FileSystemEntry::CreateFile() { return m_Handler && m_Handler->CreateFile(*this); }
bool FileSystemEntry::IsLocked() { return m_Handler && m_Handler->IsLocked(*this); }
uint64_t FileSystemEntry::Size() { return m_AccessorHandler ? m_AccessorHandler->Size(*this) : 0; }

bool FileSystemEntry::ResolveUnderlyingFile(core::string& path, uint64_t& offset, uint64_t& size)
{
    return m_Handler && m_Handler->ResolveUnderlyingFile(*this, path, offset, size);
}

bool FileSystemEntry::Lock(int mode, FileAccessor* accessor)
{
    if (!m_Handler || !m_Handler->Lock(*this, mode))
        return false;
    if (accessor && mode != kFileLockUnlock && m_Handle)
    {
        accessor->Close();
        accessor->m_Entry = *this;
        // One owner for the open file, so it is closed exactly once.
        accessor->m_Entry.SetHandle(m_Handle);
        accessor->m_IsOpen = true;
        m_Handle = nullptr;
    }
    return true;
}

// ---- FileAccessor ----

FileAccessor::FileAccessor() : m_IsOpen(false) {}

FileAccessor::~FileAccessor()
{
    if (m_IsOpen && m_Entry.GetAccessorHandler())
        m_Entry.GetAccessorHandler()->Close(m_Entry);
}

bool FileAccessor::Open(const FileSystemEntry& entry, FileOpenMode mode, uint32_t flags)
{
    if (m_IsOpen && m_Entry.GetAccessorHandler())
        m_Entry.GetAccessorHandler()->Close(m_Entry);
    m_Entry = entry;
    m_Entry.SetHandle(nullptr);
    m_IsOpen = true;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler && handler->Open(m_Entry, mode, flags);
}

bool FileAccessor::OpenPath(const char* path, FileOpenMode mode, uint32_t flags)
{
    FileSystemEntry entry(path);
    return Open(entry, mode, flags);
}

#define VX_ACCESSOR_FORWARD(fallback, call) \
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler(); \
    return handler ? handler->call : fallback

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    VX_ACCESSOR_FORWARD(false, Read(m_Entry, size, buffer, bytesRead));
}
bool FileAccessor::Write(uint64_t size, const void* data, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    VX_ACCESSOR_FORWARD(false, Write(m_Entry, size, data, bytesWritten));
}
bool FileAccessor::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    VX_ACCESSOR_FORWARD(false, ReadAt(m_Entry, position, size, buffer, bytesRead));
}
bool FileAccessor::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    VX_ACCESSOR_FORWARD(false, WriteAt(m_Entry, position, size, data, bytesWritten));
}
bool FileAccessor::Seek(int64_t offset, FileSeekOrigin origin) { VX_ACCESSOR_FORWARD(false, Seek(m_Entry, offset, origin)); }
int64_t FileAccessor::Position() { VX_ACCESSOR_FORWARD(0, Position(m_Entry)); }
uint64_t FileAccessor::Size() { VX_ACCESSOR_FORWARD(0, Size(m_Entry)); }
bool FileAccessor::SetLength(uint64_t length) { VX_ACCESSOR_FORWARD(false, SetLength(m_Entry, length)); }
#undef VX_ACCESSOR_FORWARD

bool FileAccessor::Close()
{
    if (!m_IsOpen)
        return true;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler && handler->Close(m_Entry);
}

bool ReadWholeFile(const char* path, core::string& text)
{
    FileAccessor file;
    if (!file.OpenPath(path, kFileOpenRead))
        return false;
    const uint64_t length = file.Size();
    text.resize(size_t(length));
    uint64_t count = 0;
    return length == 0 || (file.ReadAt(0, length, text.data(), count) && count == length);
}

// ---- IFileAdapter ----

bool IFileAdapter::Open(FileSystemEntry& entry, FileOpenMode, uint32_t)
{
    if (!m_File || !m_File->IsOpen())
        return false;
    entry.SetHandle(m_File);
    return true;
}

bool IFileAdapter::ReadAt(FileSystemEntry&, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) { return m_File->ReadAt(position, size, buffer, bytesRead); }
bool IFileAdapter::Read(FileSystemEntry&, uint64_t size, void* buffer, uint64_t& bytesRead) { return m_File->Read(size, buffer, bytesRead); }
bool IFileAdapter::WriteAt(FileSystemEntry&, uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten) { return m_File->WriteAt(position, size, data, bytesWritten); }
bool IFileAdapter::Write(FileSystemEntry&, uint64_t size, const void* data, uint64_t& bytesWritten) { return m_File->Write(size, data, bytesWritten); }
bool IFileAdapter::Seek(FileSystemEntry&, int64_t offset, FileSeekOrigin origin) { return m_File->Seek(offset, origin); }
int64_t IFileAdapter::Position(FileSystemEntry&) { return m_File->Position(); }
bool IFileAdapter::SetLength(FileSystemEntry&, uint64_t length) { return m_File->SetLength(length); }
uint64_t IFileAdapter::Size(FileSystemEntry&) { return m_File->Size(); }

bool IFileAdapter::Close(FileSystemEntry& entry)
{
    bool result = true;
    if (m_OwnsFile && m_File)
    {
        result = m_File->Close();
        MemLabelId label = m_Label;
        IFile* file = m_File;
        file->~IFile();
        MemFree(file, label);
    }
    entry.SetHandle(nullptr);
    entry.Bind(entry.GetHandler(), nullptr);
    MemLabelId label = m_Label;
    this->~IFileAdapter();
    MemFree(this, label);
    return result;
}

FileSystemEntry CreateFileEntryForIFile(MemLabelId label, IFile* file, bool ownsFile)
{
    FileSystemEntry entry;
    entry.Bind(nullptr, VX_NEW(IFileAdapter, label, label, file, ownsFile));
    return entry;
}
