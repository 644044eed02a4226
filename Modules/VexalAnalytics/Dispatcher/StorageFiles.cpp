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

bool WriteFileReplacing(const core::string& path, const void* data, size_t size)
{
    const core::string temporary = TemporaryPathFor(path);
    uint64_t written = 0;
    {
        RestFileDownloader file;
        if (!file.SetFilePath(temporary))
            return false;
        written = file.OnReceiveData(data, size);
        const bool opened = !file.OpenFailed();
        file.OnSucceeded();
        if (!opened || written != size)
        {
            DeleteFileOrDirectory(temporary, false);
            return false;
        }
    }
    return ReplaceFileWith(temporary, path);
}
} // namespace VexalEngine::Analytics
