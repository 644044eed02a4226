#include "Host/App/PlatformFolders.h"
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace host::app
{
const char* const kExcludeFromBackupAttribute = "user.brellix.exclude-from-backup";

namespace
{
struct Overrides
{
    std::mutex mutex;
    bool set[int(PlatformFolder::kCount)] = {};
    std::string path[int(PlatformFolder::kCount)];
};

Overrides& GetOverrides()
{
    static Overrides overrides;
    return overrides;
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return std::string();
}

// $variable, else ~/fallback; empty without either.
std::string XdgFolder(const char* variable, const char* fallback)
{
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return value;
    std::string home = HomeFolder();
    return home.empty() ? home : home + "/" + fallback;
}

std::string ExecutableFolder()
{
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return std::string();
    std::string path(buffer, size_t(length));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string DefaultFolder(PlatformFolder folder)
{
    switch (folder)
    {
        case PlatformFolder::kBundle:
            return ExecutableFolder();
        case PlatformFolder::kDocuments:
        case PlatformFolder::kLibrary:
        {
            std::string data = XdgFolder("XDG_DATA_HOME", ".local/share");
            if (data.empty())
                return data;
            return data + (folder == PlatformFolder::kDocuments ? "/brellix/Documents" : "/brellix/Library");
        }
        case PlatformFolder::kCaches:
        {
            std::string caches = XdgFolder("XDG_CACHE_HOME", ".cache");
            return caches.empty() ? caches : caches + "/brellix";
        }
        default:
            return std::string();
    }
}
} // namespace

std::string GetPlatformFolder(PlatformFolder folder)
{
    int index = int(folder);
    if (index < 0 || index >= int(PlatformFolder::kCount))
        return std::string();
    {
        Overrides& overrides = GetOverrides();
        std::lock_guard<std::mutex> lock(overrides.mutex);
        if (overrides.set[index])
            return overrides.path[index];
    }
    return DefaultFolder(folder);
}

void SetPlatformFolderOverride(PlatformFolder folder, const std::string& path)
{
    int index = int(folder);
    if (index < 0 || index >= int(PlatformFolder::kCount))
        return;
    Overrides& overrides = GetOverrides();
    std::lock_guard<std::mutex> lock(overrides.mutex);
    overrides.set[index] = true;
    overrides.path[index] = path;
}

void ClearPlatformFolderOverrides()
{
    Overrides& overrides = GetOverrides();
    std::lock_guard<std::mutex> lock(overrides.mutex);
    for (int i = 0; i < int(PlatformFolder::kCount); ++i)
    {
        overrides.set[i] = false;
        overrides.path[i].clear();
    }
}

bool SetExcludedFromBackup(const char* path, bool excluded)
{
    struct stat info;
    if (!path || lstat(path, &info) != 0)
        return false;
    // Not every file system keeps user attributes; the mark is advisory.
    if (excluded)
        (void)setxattr(path, kExcludeFromBackupAttribute, "1", 1, 0);
    else
        (void)removexattr(path, kExcludeFromBackupAttribute);
    return true;
}

bool IsExcludedFromBackup(const char* path)
{
    char value[4];
    return path && getxattr(path, kExcludeFromBackupAttribute, value, sizeof(value)) > 0;
}
} // namespace host::app
