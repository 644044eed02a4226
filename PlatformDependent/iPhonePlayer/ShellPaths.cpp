#include "PlatformDependent/iPhonePlayer/ShellPaths.h"
#include <sys/xattr.h>
#include <cstring>
#include <string>
#include "Host/App/PlatformFolders.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"

using host::app::PlatformFolder;

namespace
{
// The copies are never freed: callers keep the pointers for the process.
const char* CachedFolder(const char*& slot, PlatformFolder folder)
{
    if (!slot)
    {
        const std::string path = host::app::GetPlatformFolder(folder);
        if (!path.empty())
            slot = strdup(path.c_str());
    }
    return slot;
}

const char* gFolders[4] = {};
// Four names and the null that ends the list.
const char* gFontNames[5] = {};
} // namespace

const char* GetBundlePath() { return CachedFolder(gFolders[0], PlatformFolder::kBundle); }
const char* GetDocumentsFolderPath() { return CachedFolder(gFolders[1], PlatformFolder::kDocuments); }
const char* GetLibraryFolderPath() { return CachedFolder(gFolders[2], PlatformFolder::kLibrary); }
const char* GetCachesFolderPath() { return CachedFolder(gFolders[3], PlatformFolder::kCaches); }

bool SetExcludeFromBackup(const char* path, bool exclude)
{
    if (!path)
        return false;
    const char* name = host::app::kExcludeFromBackupAttribute;
    if (exclude)
    {
        const char one = 1;
        return setxattr(path, name, &one, 1, 0) == 0;
    }
    return removexattr(path, name) == 0;
}

void DefaultFontNamesForLanguage(const char* language, const char* out[4])
{
    static const char* const kDefault[4] = {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo"};
    static const char* const kKorean[4] = {"Apple SD Gothic Neo", "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC"};
    static const char* const kChinese[4] = {"Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo"};
    const char* const* order = kDefault;
    if (language && std::strncmp(language, "ko", 2) == 0)
        order = kKorean;
    else if (language && std::strncmp(language, "zh", 2) == 0)
        order = kChinese;
    for (int i = 0; i < 4; ++i)
        out[i] = order[i];
}

const char* const* GetDefaultFontNames()
{
    if (!gFontNames[0])
        DefaultFontNamesForLanguage(GetPreferredLanguage(), gFontNames);
    return gFontNames;
}
