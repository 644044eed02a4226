#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
inline IFileSystemServices* FS() { return gFileSystemServices.Get(); }

enum EntryKind
{
    kNothing,
    kFileEntry,
    kFolderEntry
};
EntryKind KindOf(IFileSystemServices* fs, const core::string& absolute)
{
    if (!fs->Exists(absolute))
        return kNothing;
    return fs->IsDirectory(absolute) ? kFolderEntry : kFileEntry;
}
} // namespace

Slot<IFileSystemServices> gFileSystemServices("FileSystemServices");
Slot<void(double)> gFileOpenRetrySleep("FileOpenRetrySleep", SlotUse::kOptional);

core::string ResolveAbsolutePath(const core::string& path)
{
    IFileSystemServices* fs = FS();
    return fs ? fs->ToAbsolutePath(path) : path;
}

bool IsAbsoluteFilePath(const core::string& path)
{
    IFileSystemServices* fs = FS();
    return fs && fs->IsAbsolutePath(path);
}

bool IsDirectoryCreated(const core::string& path)
{
    IFileSystemServices* fs = FS();
    if (!fs)
        return false;
    return KindOf(fs, fs->ToAbsolutePath(path)) == kFolderEntry;
}

bool IsFileCreated(const core::string& path)
{
    IFileSystemServices* fs = FS();
    if (!fs)
        return false;
    return KindOf(fs, fs->ToAbsolutePath(path)) == kFileEntry;
}

bool FileOrDirectoryExists(const core::string& path)
{
    IFileSystemServices* fs = FS();
    return fs && !path.empty() && fs->Exists(fs->ToAbsolutePath(path));
}

uint64_t GetFileLength(const core::string& path)
{
    IFileSystemServices* fs = FS();
    return fs ? fs->Size(fs->ToAbsolutePath(path)) : 0;
}

bool SetFileFlags(const core::string& path, uint32_t mask, uint32_t values)
{
    IFileSystemServices* fs = FS();
    return fs && fs->SetFlags(fs->ToAbsolutePath(path), mask, values);
}

bool IsFileLocked(const core::string& path)
{
    IFileSystemServices* fs = FS();
    return fs && fs->IsLocked(fs->ToAbsolutePath(path));
}

uint64_t ReadFromFile(const core::string& path, void* buffer, uint64_t position, uint64_t size)
{
    IFileSystemServices* fs = FS();
    if (!fs)
        return 0;
    void* file = fs->Open(fs->ToAbsolutePath(path), 0, 0);
    if (!file)
        return 0;
    uint64_t bytesRead = 0;
    if (!fs->ReadAt(file, position, size, buffer, bytesRead))
        bytesRead = 0;
    fs->Close(file);
    return bytesRead;
}

bool CreateDirectory(const core::string& path)
{
    IFileSystemServices* fs = FS();
    if (!fs)
        return false;
    core::string absolute = fs->ToAbsolutePath(path);
    if (EntryKind kind = KindOf(fs, absolute); kind != kNothing)
        return kind == kFolderEntry;
    int error = 0;
    if (fs->CreateDirectory(absolute, error))
        return true;
    // Someone else may have made it in the meantime.
    if (error == IFileSystemServices::kErrorAlreadyExists && fs->IsDirectory(absolute))
        return true;
    core::string errorText = fs->GetLastErrorText();
    core::string current = fs->GetCurrentDirectory();
    PrintfConsole("CreateDirectory '%s' failed: %s (current dir: %s)\n", absolute.c_str(), errorText.c_str(), current.c_str());
    return false;
}

bool CreateDirectoryRecursive(const core::string& path)
{
    if (path.empty())
        return false;
    core::string parent = GetPathParent(path);
    if (!parent.empty() && !IsDirectoryCreated(parent) && !CreateDirectoryRecursive(parent))
        return false;
    return CreateDirectory(path);
}

bool CreateDirectoryAtPath(const core::string& path, bool recursive)
{
    IFileSystemServices* fs = FS();
    if (!fs)
        return false;
    core::string absolute = fs->ToAbsolutePath(path);
    if (EntryKind kind = KindOf(fs, absolute); kind != kNothing)
        return kind == kFolderEntry;
    if (recursive)
        return CreateDirectoryRecursive(path);
    int error = 0;
    return fs->CreateDirectory(absolute, error);
}

bool CreateFileAtPath(const core::string& path)
{
    IFileSystemServices* fs = FS();
    if (!fs)
        return false;
    core::string absolute = fs->ToAbsolutePath(path);
    if (EntryKind kind = KindOf(fs, absolute); kind != kNothing)
        return kind == kFileEntry;
    return fs->CreateEmptyFile(absolute);
}

bool DeleteFileOrDirectory(const core::string& path, bool recursive)
{
    IFileSystemServices* fs = FS();
    if (!fs)
        return false;
    core::string absolute = fs->ToAbsolutePath(path);
    return fs->Exists(absolute) && fs->Delete(absolute, recursive);
}

bool GetFolderContentsAtPath(const core::string& path, int depth, std::set<core::string>& result, int mode, const core::string& base)
{
    IFileSystemServices* fs = FS();
    if (!fs)
        return true;
    dynamic_array<core::string> entries(kMemFile);
    fs->Enumerate(fs->ToAbsolutePath(path), entries, 0, depth);
    core::string prefix = mode == kFolderContentsRelativeToCurrentDirectory ? fs->GetCurrentDirectory() : base;
    for (const core::string& entry : entries)
    {
        if (mode == kFolderContentsFullPaths)
            result.insert(entry);
        else
            result.insert(core::string(SkipPathPrefix(entry.c_str(), prefix.c_str(), prefix.size(), true)));
    }
    return true;
}

core::string SetCurrentDirectory(const core::string& path)
{
    IFileSystemServices* fs = FS();
    return fs ? fs->SetCurrentDirectory(path) : core::string();
}

core::string GetCurrentDirectory()
{
    IFileSystemServices* fs = FS();
    return fs ? fs->GetCurrentDirectory() : core::string();
}

// ---- File ----

File::File() : m_Handle(nullptr), m_Position(0), m_Path(kMemString), m_State(0)
{
}

File::~File()
{
    Close();
}

bool File::Open(const core::string& path, int mode, uint32_t flags)
{
    Close();
    IFileSystemServices* fs = FS();
    if (!fs)
        return false;
    m_Path = fs->ToAbsolutePath(path);
    const int attempts = (flags & kRetryOpen) ? 5 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt > 0)
        {
            if (SleepFunction* sleep = gFileOpenRetrySleep.Get())
                sleep(0.2);
            else
                Thread::Sleep(0.2);
        }
        m_Handle = fs->Open(m_Path, mode, flags);
        if (m_Handle)
        {
            m_Position = 0;
            return true;
        }
    }
    Close();
    return false;
}

uint64_t File::Read(uint64_t position, void* buffer, uint64_t size)
{
    IFileSystemServices* fs = FS();
    uint64_t bytesRead = 0;
    if (!fs || !m_Handle || !fs->ReadAt(m_Handle, position, size, buffer, bytesRead))
        bytesRead = 0;
    m_Position = position + bytesRead;
    return bytesRead;
}

uint64_t File::Read(void* buffer, uint64_t size)
{
    IFileSystemServices* fs = FS();
    uint64_t bytesRead = 0;
    if (!fs || !m_Handle || !fs->Read(m_Handle, size, buffer, bytesRead))
        bytesRead = 0;
    m_Position += bytesRead;
    return bytesRead;
}

uint64_t File::GetSize()
{
    IFileSystemServices* fs = FS();
    return fs && m_Handle ? fs->Size(m_Path) : 0;
}

bool File::Close()
{
    bool ok = true;
    IFileSystemServices* fs = FS();
    if (m_Handle && fs && !fs->Close(m_Handle))
    {
        core::string message = ConcatStrings("Closing file ", m_Path.c_str());
        ErrorString(message.c_str());
        ok = false;
    }
    m_Handle = nullptr;
    m_State = 0;
    return ok;
}
