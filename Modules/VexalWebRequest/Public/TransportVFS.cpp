#include "Modules/VexalWebRequest/Public/TransportVFS.h"
#include "Modules/VexalWebRequest/Public/DownloadHandler.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Utilities/Word.h"

core::string LocalPathFromUrl(const core::string& url)
{
    if (!BeginsWithCaseInsensitive(url.c_str(), "file://"))
        return url;
    const char* rest = url.c_str() + 7;
    if (CompareCaseInsensitiveN(rest, "localhost", 9) == 0 || CompareCaseInsensitiveN(rest, "127.0.0.1", 9) == 0)
        rest += 9;
    return core::string(rest, kMemWebRequest);
}

int64_t TransportVFS::Begin(const TransferParams& params)
{
    if (m_Aborted)
        return kWebErrorAborted;
    if (params.method != kWebMethodGet)
        return kWebErrorLocalMethod;
    const core::string path = LocalPathFromUrl(params.url);
    FileAccessor file;
    if (!file.OpenPath(path.c_str(), kFileOpenRead))
    {
        m_Status = 404;
        return kWebErrorHttpStatus;
    }
    m_Status = 200;
    const uint64_t size = file.Size();
    DownloadHandler* download = params.downloadHandler;
    if (download)
        download->ReceiveContentLength(size);
    uint64_t remaining = size;
    uint8_t piece[kReadPieceSize];
    while (remaining > 0)
    {
        uint64_t read = 0;
        if (!file.Read(std::min<uint64_t>(remaining, kReadPieceSize), piece, read))
            break;
        if (m_Aborted)
        {
            file.Close();
            return kWebErrorAborted;
        }
        // A handler that takes less than it is given stops the read at the next piece.
        if (download && download->ReceiveData(piece, read) != read)
            m_Aborted = true;
        remaining -= read;
        if (read == 0)
            break;
    }
    file.Close();
    return remaining == 0 ? kWebErrorOK : kWebErrorReadData;
}
