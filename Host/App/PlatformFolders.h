#pragma once
// The application's own folders on this host (bundle, documents, library, caches)
// and the backup-exclusion mark, standing in for the device's folder services.
#include <string>

namespace host::app
{
enum class PlatformFolder
{
    kBundle = 0,
    kDocuments = 1,
    kLibrary = 2,
    kCaches = 3,
    kCount = 4,
};

// The folder's absolute path without a trailing '/'; empty when the host has none.
// Bundle: the executable's folder. Documents and library: under $XDG_DATA_HOME
// (else ~/.local/share)/brellix. Caches: $XDG_CACHE_HOME (else ~/.cache)/brellix.
// Nothing is created here.
std::string GetPlatformFolder(PlatformFolder folder);

// Replaces a folder's answer (tests, or a launcher that relocates the app); an
// empty path makes the folder missing. ClearPlatformFolderOverrides restores all.
void SetPlatformFolderOverride(PlatformFolder folder, const std::string& path);
void ClearPlatformFolderOverrides();

// Marks or unmarks a file as excluded from the device backup. The mark is an
// extended attribute; file systems without them are ignored. False only when the
// path does not exist.
bool SetExcludedFromBackup(const char* path, bool excluded);
bool IsExcludedFromBackup(const char* path);

extern const char* const kExcludeFromBackupAttribute;
} // namespace host::app
