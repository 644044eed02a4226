#include "Runtime/File/LocalFileSystem.h"
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utime.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include "Host/App/PlatformFolders.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/TimeTicks.h"

uint32_t FileSystemErrorFromErrno(int error)
{
    switch (error)
    {
        case 0: return kFileSystemErrorNone;
        case EPERM:
        case EACCES: return kFileSystemErrorAccessDenied;
        case ENOENT: return kFileSystemErrorNotFound;
        case EEXIST: return kFileSystemErrorAlreadyExists;
        case EXDEV: return kFileSystemErrorCrossDevice;
        default: return kFileSystemErrorFailed;
    }
}

namespace
{
// Never filled by this program; the device build had the bundle here.
char gApplicationFolder[kFileSystemPathBufferSize] = "";

// A positioned read leaves the descriptor's offset alone and notes where the file position
// should be; the next call that reads or moves the offset puts it there first.
struct HandleRecord
{
    int descriptor = -1;
    int64_t pendingPosition = -1;
    bool regularFile = false;
};

HandleRecord* HandleCell(FileSystemEntry& entry) { return static_cast<HandleRecord*>(entry.GetHandle()); }
int Descriptor(FileSystemEntry& entry)
{
    HandleRecord* cell = HandleCell(entry);
    return cell ? cell->descriptor : -1;
}

void SetErrno(FileSystemEntry& entry, int error) { entry.SetError(FileSystemErrorFromErrno(error)); }

int64_t StatTicks(const struct stat& info)
{
    DateTime time;
    SecondsToTimeTicks(int64_t(info.st_mtime), time);
    return time.ticks;
}

template <typename Call>
auto RetryInterrupted(Call&& call)
{
    auto result = call();
    while (result < 0 && errno == EINTR)
        result = call();
    return result;
}

// The descriptor with the offset a positioned read left pending applied.
int SyncedDescriptor(FileSystemEntry& entry)
{
    HandleRecord* cell = HandleCell(entry);
    if (cell == nullptr)
        return -1;
    if (cell->descriptor >= 0 && cell->pendingPosition >= 0)
    {
        RetryInterrupted([&] { return ::lseek(cell->descriptor, off_t(cell->pendingPosition), SEEK_SET); });
        cell->pendingPosition = -1;
    }
    return cell->descriptor;
}

core::string HostFolder(host::app::PlatformFolder folder)
{
    std::string path = host::app::GetPlatformFolder(folder);
    return core::string(path.data(), path.size());
}
} // namespace

LocalFileSystemPosix::LocalFileSystemPosix(MemLabelId label) : LocalFileSystemHandler(label), m_HomeFolder(kMemString) {}
LocalFileSystemPosix::~LocalFileSystemPosix() {}

// ---- open files ----

bool LocalFileSystemPosix::Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t)
{
    const char* path = entry.GetPath();
    int fd;
    int error = 0;
    switch (mode)
    {
        case kFileOpenWrite:
            fd = RetryInterrupted([&] { return ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666); });
            break;
        case kFileOpenReadWrite:
            fd = RetryInterrupted([&] { return ::open(path, O_RDWR); });
            if (fd < 0)
                fd = RetryInterrupted([&] { return ::open(path, O_RDWR | O_CREAT | O_TRUNC, 0666); });
            break;
        case kFileOpenAppend:
            fd = RetryInterrupted([&] { return ::open(path, O_WRONLY | O_APPEND | O_CREAT, 0666); });
            if (fd >= 0)
                ::lseek(fd, 0, SEEK_END);
            break;
        default:
            fd = RetryInterrupted([&] { return ::open(path, O_RDONLY); });
            break;
    }
    if (fd < 0)
        error = errno;
    HandleRecord* cell = new (VX_MALLOC_ALIGNED(kMemFile, sizeof(HandleRecord), 16)) HandleRecord;
    cell->descriptor = fd;
    struct stat status;
    cell->regularFile = fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    entry.Bind(this, this);
    entry.SetHandle(cell);
    SetErrno(entry, error);
    return fd >= 0;
}

namespace
{
// Reads until `size` bytes or the end, at the descriptor's offset (position < 0) or at
// `position`; one call may deliver less than asked for large sizes. True when a byte arrived.
bool ReadFully(FileSystemEntry& entry, int fd, bool regularFile, int64_t position, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    char* out = static_cast<char*>(buffer);
    while (bytesRead < size)
    {
        uint64_t chunk = size - bytesRead;
        if (chunk > 0x40000000u)
            chunk = 0x40000000u;
        if (position >= 0 && bytesRead > uint64_t(INT64_MAX - position))
            break;
        ssize_t got = RetryInterrupted([&] {
            return position < 0 ? ::read(fd, out + bytesRead, size_t(chunk)) : ::pread(fd, out + bytesRead, size_t(chunk), off_t(position + int64_t(bytesRead)));
        });
        if (got < 0)
        {
            SetErrno(entry, errno);
            if (bytesRead == 0)
                return false;
            break;
        }
        if (got == 0)
            break;
        bytesRead += uint64_t(got);
        // A regular file gives less than asked only at its end: no read to find that out.
        if (regularFile && uint64_t(got) < chunk)
            break;
    }
    return bytesRead > 0;
}
} // namespace

bool LocalFileSystemPosix::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    int fd = SyncedDescriptor(entry);
    if (fd < 0)
        return false;
    return ReadFully(entry, fd, HandleCell(entry)->regularFile, -1, size, buffer, bytesRead);
}

bool LocalFileSystemPosix::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    HandleRecord* cell = HandleCell(entry);
    if (cell == nullptr || cell->descriptor < 0 || position > uint64_t(INT64_MAX))
        return false;
    // The same answers as a seek and a read, in one call and without moving the offset.
    const bool ok = ReadFully(entry, cell->descriptor, cell->regularFile, int64_t(position), size, buffer, bytesRead);
    cell->pendingPosition = int64_t(position + bytesRead);
    return ok;
}

bool LocalFileSystemPosix::Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    int fd = SyncedDescriptor(entry);
    if (fd < 0)
        return false;
    const char* in = static_cast<const char*>(data);
    while (bytesWritten < size)
    {
        uint64_t chunk = size - bytesWritten;
        if (chunk > 0x40000000u)
            chunk = 0x40000000u;
        ssize_t put = RetryInterrupted([&] { return ::write(fd, in + bytesWritten, size_t(chunk)); });
        if (put < 0)
        {
            SetErrno(entry, errno);
            bytesWritten = 0;
            return false;
        }
        bytesWritten += uint64_t(put);
    }
    return true;
}

bool LocalFileSystemPosix::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    if (!Seek(entry, int64_t(position), kSeekBegin))
        return false;
    return Write(entry, size, data, bytesWritten);
}

bool LocalFileSystemPosix::Close(FileSystemEntry& entry)
{
    HandleRecord* cell = HandleCell(entry);
    if (!cell)
        return true;
    int fd = cell->descriptor;
    VX_FREE(kMemFile, cell);
    entry.SetHandle(nullptr);
    if (fd < 0)
        return true;
    entry.SetError(kFileSystemErrorNone);
    // Not retried: after EINTR the descriptor is gone on this system.
    if (::close(fd) != 0)
        SetErrno(entry, errno);
    return entry.GetError() == kFileSystemErrorNone;
}

bool LocalFileSystemPosix::Seek(FileSystemEntry& entry, int64_t offset, FileSeekOrigin origin)
{
    // A move from the beginning or the end makes a pending position moot.
    if (HandleRecord* cell = HandleCell(entry); cell != nullptr && origin != kSeekCurrent)
        cell->pendingPosition = -1;
    int fd = SyncedDescriptor(entry);
    if (fd < 0)
        return false;
    int whence = origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END
                                                                        : SEEK_SET;
    off_t result = RetryInterrupted([&] { return ::lseek(fd, off_t(offset), whence); });
    return result >= 0;
}

int64_t LocalFileSystemPosix::Position(FileSystemEntry& entry)
{
    if (!HandleCell(entry))
        return 0;
    int fd = SyncedDescriptor(entry);
    return fd < 0 ? -1 : int64_t(::lseek(fd, 0, SEEK_CUR));
}

bool LocalFileSystemPosix::SetLength(FileSystemEntry& entry, uint64_t length)
{
    return ::truncate(entry.GetPath(), off_t(length)) == 0;
}

uint64_t LocalFileSystemPosix::Size(FileSystemEntry& entry)
{
    // An open file answers from its descriptor: no walk of the path.
    struct stat info;
    if (const int fd = Descriptor(entry); fd >= 0)
    {
        // After positioned reads the descriptor's own offset is moot (the next plain read or
        // write seeks first), so the end can be asked of it: a cheaper call than a stat.
        if (const HandleRecord* cell = HandleCell(entry); cell->pendingPosition >= 0)
            if (const off_t end = ::lseek(fd, 0, SEEK_END); end >= 0)
                return uint64_t(end);
        return ::fstat(fd, &info) == 0 ? uint64_t(info.st_size) : 0;
    }
    return ::stat(entry.GetPath(), &info) == 0 ? uint64_t(info.st_size) : 0;
}

// ---- paths ----

core::string LocalFileSystemPosix::GetHomeFolder()
{
    Mutex::AutoLock lock(m_HomeMutex);
    if (!m_HomeFolder.empty())
        return m_HomeFolder;
    const char* home = std::getenv("HOME");
    if (!home)
    {
        const passwd* entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (home)
        m_HomeFolder.assign(home);
    return m_HomeFolder;
}

core::string LocalFileSystemPosix::ToAbsolutePath(const char* path)
{
    if (!path)
        return core::string(kMemString);
    if (IsAbsolutePath(path))
        return core::string(path);
    if (path[0] == '~')
    {
        core::string result = GetHomeFolder();
        result.append(path + 1);
        return result;
    }
    core::string current = GetFileSystemCurrentDirectory();
    return JoinPath(current, path);
}

bool LocalFileSystemPosix::GetParent(const char* path, core::string& parent)
{
    core::string copy(path);
    for (char& c : copy)
        if (c == '\\')
            c = '/';
    size_t end = copy.size();
    while (end > 0 && copy[end - 1] == '/')
        --end;
    size_t slash = end == 0 ? core::string::npos : copy.rfind('/', end - 1);
    if (slash == core::string::npos)
        return false;
    parent.assign(copy.c_str(), slash);
    return true;
}

const char* LocalFileSystemPosix::GetFileName(const char* path)
{
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

// ---- queries ----

bool LocalFileSystemPosix::IsDirectory(FileSystemEntry& entry)
{
    struct stat info;
    return ::stat(entry.GetPath(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool LocalFileSystemPosix::IsSymLink(FileSystemEntry& entry)
{
    struct stat info;
    return ::lstat(entry.GetPath(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool LocalFileSystemPosix::IsReadOnly(FileSystemEntry& entry)
{
    struct stat info;
    return ::lstat(entry.GetPath(), &info) == 0 && (info.st_mode & 0200) == 0;
}

int64_t LocalFileSystemPosix::GetModificationTime(FileSystemEntry& entry)
{
    struct stat info;
    return ::stat(entry.GetPath(), &info) == 0 ? StatTicks(info) : 0;
}

bool LocalFileSystemPosix::Exists(FileSystemEntry& entry) { return ::access(entry.GetPath(), F_OK) == 0; }

bool LocalFileSystemPosix::IsLocked(FileSystemEntry& entry)
{
    if (IsDirectory(entry))
    {
        FileEntryInfoList items(kMemFile);
        uint64_t sum = 0;
        Enumerate(entry, items, false, sum, 0);
        for (const FileEntryInfo& item : items)
        {
            FileSystemEntry itemEntry(item.path);
            if (!itemEntry.GetHandler())
                itemEntry.Bind(this, this);
            if (itemEntry.IsLocked())
                return true;
        }
        return false;
    }
    if (!Exists(entry))
        return false;
    FileSystemEntry file(entry);
    if (!Open(file, kFileOpenRead, 0))
    {
        Close(file);
        return true;
    }
    int fd = Descriptor(file);
    bool refused = RetryInterrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0;
    RetryInterrupted([&] { return ::flock(fd, LOCK_UN | LOCK_NB); });
    Close(file);
    return refused;
}

bool LocalFileSystemPosix::CheckAccess(FileSystemEntry& entry, uint32_t flags)
{
    return (flags & 0x1) == 0 && Exists(entry);
}

bool LocalFileSystemPosix::ResolveUnderlyingFile(FileSystemEntry& entry, core::string& path, uint64_t& offset, uint64_t& size)
{
    if (!Exists(entry))
        return false;
    path.assign(entry.GetPath());
    offset = 0;
    size = entry.GetHandler()->Size(entry);
    return true;
}

// ---- changes ----

bool LocalFileSystemPosix::CreateFile(FileSystemEntry& entry)
{
    if (Exists(entry))
        return false;
    FILE* file = std::fopen(entry.GetPath(), "w");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

bool LocalFileSystemPosix::CreateDirectory(FileSystemEntry& entry)
{
    int error = ::mkdir(entry.GetPath(), 0755) == 0 ? 0 : errno;
    SetErrno(entry, error);
    return error == 0;
}

bool LocalFileSystemPosix::Delete(FileSystemEntry& entry, bool recursive)
{
    struct stat info;
    const char* path = entry.GetPath();
    if (::stat(path, &info) == 0 && S_ISDIR(info.st_mode))
    {
        bool isLink = IsSymLink(entry);
        if (recursive && !isLink)
        {
            FileEntryInfoList items(kMemFile);
            uint64_t sum = 0;
            Enumerate(entry, items, false, sum, 0);
            for (const FileEntryInfo& item : items)
            {
                // Each item goes to the handler that serves it.
                FileSystemEntry itemEntry(item.path);
                if (itemEntry.GetHandler())
                    itemEntry.Delete(true);
                else
                {
                    itemEntry.Bind(this, this);
                    Delete(itemEntry, true);
                }
            }
        }
        if (!isLink)
            return ::rmdir(path) == 0;
    }
    return ::unlink(path) == 0;
}

bool LocalFileSystemPosix::Canonicalize(FileSystemEntry& entry, FileSystemEntry& result)
{
    // Let the system size the buffer: a fixed one can be overrun by long link targets.
    char* resolved = ::realpath(entry.GetPath(), nullptr);
    if (!resolved)
        return false;
    bool fits = std::strlen(resolved) <= kMaxFileSystemPathLength;
    if (fits)
        result.SetPath(resolved);
    std::free(resolved);
    return fits;
}

bool LocalFileSystemPosix::Lock(FileSystemEntry& entry, int mode)
{
    if (mode != kFileLockUnlock)
    {
        if (!entry.GetHandle() && !Open(entry, kFileOpenReadWrite, 1))
        {
            Close(entry);
            return false;
        }
        int fd = Descriptor(entry);
        int operation = (mode == kFileLockShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
        while (::flock(fd, operation) != 0)
        {
            if (errno != EINTR)
            {
                Close(entry);
                return false;
            }
        }
        return true;
    }
    if (!entry.GetHandle())
        return false;
    if (::flock(Descriptor(entry), LOCK_UN) != 0)
        return false;
    return Close(entry);
}

bool LocalFileSystemPosix::SetReadOnly(FileSystemEntry& entry, bool readOnly)
{
    struct stat info;
    if (::lstat(entry.GetPath(), &info) != 0)
        return false;
    mode_t mode = readOnly ? (info.st_mode & ~mode_t(0222)) : (info.st_mode | 0200);
    return ::chmod(entry.GetPath(), mode & 07777) == 0;
}

bool LocalFileSystemPosix::Copy(FileSystemEntry& from, FileSystemEntry& to)
{
    FileAccessor source, destination;
    if (!source.Open(from, kFileOpenRead) || !destination.Open(to, kFileOpenWrite))
        return false;
    uint64_t size = source.Size();
    if (size > 0)
    {
        const uint64_t bufferSize = size < 65536 ? size : 65536;
        char* buffer = static_cast<char*>(VX_MALLOC(kMemTempAlloc, size_t(bufferSize)));
        uint64_t written = 0;
        bool ok = true;
        while (ok && written != size)
        {
            uint64_t got = 0, put = 0;
            if (!source.Read(bufferSize, buffer, got))
                ok = false;
            else
            {
                ok = destination.Write(got, buffer, put);
                written += put;
            }
        }
        VX_FREE(kMemTempAlloc, buffer);
        if (!ok)
            return false;
    }
    struct stat info;
    if (::stat(from.GetPath(), &info) != 0)
    {
        SetErrno(from, errno);
        return false;
    }
    if (::chmod(to.GetPath(), info.st_mode & 07777) != 0)
    {
        SetErrno(to, errno);
        return false;
    }
    return true;
}

bool LocalFileSystemPosix::Move(FileSystemEntry& from, FileSystemEntry& to)
{
    core::string source = ToAbsolutePath(from.GetPath());
    core::string destination = ToAbsolutePath(to.GetPath());
    int error = ::rename(source.c_str(), destination.c_str()) == 0 ? 0 : errno;
    SetErrno(from, error);
    return error == 0;
}

bool LocalFileSystemPosix::Touch(FileSystemEntry& entry) { return ::utime(entry.GetPath(), nullptr) == 0; }

// ---- enumeration ----

bool LocalFileSystemPosix::Enumerate(FileSystemEntry& folder, FileEntryInfoList& list, bool recursive, uint64_t& sizeSum, uint32_t flags)
{
    core::string path(folder.GetPath(), kMemFile);
    return EnumerateInto(path, list, recursive, sizeSum, flags);
}

bool LocalFileSystemPosix::EnumerateInto(core::string& folder, FileEntryInfoList& list, bool recursive, uint64_t& sizeSum, uint32_t flags)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    if (folder.empty() || folder.back() != '/')
        folder.push_back('/');
    const size_t folderLength = folder.size();
    bool ok = true;
    while (dirent* item = ::readdir(dir))
    {
        const char* name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        folder.append(name, strnlen(name, 1024));
        struct stat info;
        bool found = ::stat(folder.c_str(), &info) == 0;
        bool isDirectory = found && S_ISDIR(info.st_mode);
        bool hidden = name[0] == '.';
        bool descend = false;
        if (!IsSkippedByEnumerationFlags(name, isDirectory, flags))
        {
            if (flags & kEnumSumSizes)
            {
                if (!isDirectory)
                    sizeSum += found ? uint64_t(info.st_size) : 0;
                descend = isDirectory && recursive;
            }
            else
            {
                // A path that does not fit a record is left out with its subtree.
                bool listed = AppendFileEntryInfo(list, folder.c_str(), found ? StatTicks(info) : 0, isDirectory, found && S_ISLNK(info.st_mode), hidden);
                descend = listed && isDirectory && recursive;
            }
        }
        if (descend && !EnumerateInto(folder, list, true, sizeSum, flags))
        {
            ok = false;
            folder.resize(folderLength);
            break;
        }
        folder.resize(folderLength);
    }
    ::closedir(dir);
    return ok;
}

// ---- folders ----

core::string LocalFileSystemPosix::GetApplicationFolder() { return core::string(gApplicationFolder); }
core::string LocalFileSystemPosix::GetApplicationContentsFolder() { return GetPathParent(GetApplicationFolder()); }
core::string LocalFileSystemPosix::GetManagedFolder() { return JoinPath(GetDataFolder(), "Managed"); }
core::string LocalFileSystemPosix::GetDataFolder() { return JoinPath(GetApplicationContentsFolder(), "Data"); }

core::string LocalFileSystemPosix::GetCachesFolder()
{
    core::string library = GetLibraryFolder();
    if (library.empty())
        return library;
    core::string caches = JoinPath(library, "Caches");
    CreateDirectoryAtPath(caches, false);
    return caches;
}

core::string LocalFileSystemPosix::GetUserConfigFolder()
{
    const char* home = std::getenv("HOME");
    if (!home)
        return core::string(kMemString);
    core::string folder = JoinPath(home, ".config/vexal3d");
    if (!IsDirectoryCreated(folder))
    {
        PrintfConsole("Creating user config folder: %s\n", folder.c_str());
        ::mkdir(folder.c_str(), 0700);
    }
    return folder;
}

bool LocalFileSystemPosix::GetAvailableDiskSpace(const char* path, uint64_t& bytes)
{
    struct statvfs info;
    if (::statvfs(path, &info) != 0)
    {
        PrintfConsole("statvfs failed with errno=%d; path was %s\n", errno, path);
        return false;
    }
    bytes = uint64_t(info.f_frsize) * uint64_t(info.f_bavail);
    return true;
}

// ---- the device's folders ----

bool LocalFileSystemiPhone::SetAttributes(FileSystemEntry& entry, uint32_t mask, uint32_t value)
{
    const uint32_t kBackupBits = 0x1 | 0x8;
    if ((mask & kBackupBits) && ((value & kBackupBits) || (mask & 0x8)))
        return host::app::SetExcludedFromBackup(entry.GetPath(), (value & kBackupBits) != 0);
    return true;
}

core::string LocalFileSystemiPhone::GetApplicationFolder() { return HostFolder(host::app::PlatformFolder::kBundle); }
core::string LocalFileSystemiPhone::GetCachesFolder() { return HostFolder(host::app::PlatformFolder::kCaches); }
core::string LocalFileSystemiPhone::GetLibraryFolder() { return HostFolder(host::app::PlatformFolder::kLibrary); }

namespace
{
core::string EnsureFolder(host::app::PlatformFolder which)
{
    core::string folder = HostFolder(which);
    if (folder.empty() || IsDirectoryCreated(folder))
        return folder;
    if (CreateDirectoryRecursive(folder))
        return folder;
    return core::string(kMemString);
}
} // namespace

core::string GetPersistentDataPath() { return EnsureFolder(host::app::PlatformFolder::kDocuments); }
core::string GetTemporaryCachePath() { return EnsureFolder(host::app::PlatformFolder::kCaches); }
