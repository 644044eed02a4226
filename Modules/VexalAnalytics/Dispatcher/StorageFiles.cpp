#include "Modules/VexalAnalytics/Dispatcher/StorageFiles.h"
#include "Modules/VexalAnalytics/Dispatcher/RestDownloader.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace VexalEngine::Analytics
{
core::string TemporaryPathFor(const core::string& path) { return path + ".part"; }

bool ReplaceFileWith(const core::string& from, const core::string& to)
{
    FileSystemEntry source(from);
    FileSystemEntry destination(to);
    FileSystemHandler* handler = source.GetHandler();
    if (handler != nullptr && handler == destination.GetHandler() && handler->Move(source, destination))
        return true;
    DeleteFileOrDirectory(from, false);
    return false;
}

namespace
{
// Into a fresh file beside an existing folder: one open, the flag, the write. False, with
// nothing opened, when the folder is not there.
bool WriteNewFile(const core::string& path, const void* data, size_t size, bool& written)
{
    FileAccessor file;
    if (!file.OpenPath(path.c_str(), kFileOpenWrite))
        return false;
    SetFileFlags(path, kExcludeFromBackup, kExcludeFromBackup);
    uint64_t count = 0;
    written = size == 0 || (file.Write(size, data, count) && count == size);
    written = file.Close() && written;
    return true;
}
} // namespace

bool WriteFileReplacing(const core::string& path, const void* data, size_t size)
{
    const core::string temporary = TemporaryPathFor(path);
    bool written = false;
    if (!WriteNewFile(temporary, data, size, written))
    {
        // The folders are made, or the path found to name one, as a downloader's file is.
        RestFileDownloader file;
        if (!file.SetFilePath(temporary))
            return false;
        const uint64_t count = file.OnReceiveData(data, size);
        written = !file.OpenFailed() && count == size;
        file.OnSucceeded();
    }
    if (!written)
    {
        DeleteFileOrDirectory(temporary, false);
        return false;
    }
    return ReplaceFileWith(temporary, path);
}
} // namespace VexalEngine::Analytics
