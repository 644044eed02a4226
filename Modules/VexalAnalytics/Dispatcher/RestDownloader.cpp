#include "Modules/VexalAnalytics/Dispatcher/RestDownloader.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace VexalEngine::Analytics
{
void RestDownloader::Finish(bool failed)
{
    m_Done = true;
    m_Failed = failed;
    if (m_Listener)
        m_Listener->OnRestDownloaderDone(*this);
}

RestFileDownloader::~RestFileDownloader() { CloseFile(); }

void RestFileDownloader::CloseFile()
{
    if (m_Opened)
        m_File.Close();
    m_Opened = false;
}

uint64_t RestFileDownloader::OnReceiveData(const void* data, uint64_t size)
{
    if (m_OpenFailed)
        return 0;
    if (!m_Opened)
    {
        SetFileFlags(m_FilePath, kExcludeFromBackup, kExcludeFromBackup);
        m_Entry.SetPath(m_FilePath.c_str());
        if (!m_File.Open(m_Entry, kFileOpenWrite))
        {
            m_OpenFailed = true;
            return 0;
        }
        m_Opened = true;
    }
    uint64_t written = 0;
    if (size != 0)
        m_File.Write(size, data, written);
    m_BytesWritten += written;
    return written;
}

void RestFileDownloader::OnSucceeded()
{
    if (m_Prepared)
        CloseFile();
    RestDownloader::OnSucceeded();
}

void RestFileDownloader::OnFailed()
{
    if (m_Prepared)
        CloseFile();
    RestDownloader::OnFailed();
}

bool RestFileDownloader::SetFilePath(const core::string& path)
{
    if (m_Prepared)
        CloseFile();
    m_BytesWritten = 0;
    m_FilePath = path;
    const core::string parent = GetPathParent(path);
    if (!parent.empty() && !IsDirectoryCreated(parent) && !CreateDirectoryRecursive(parent))
        return false;
    if (IsDirectoryCreated(path))
        return false;
    if (!IsFileCreated(path) && !CreateFileAtPath(path))
        return false;
    m_Prepared = true;
    return true;
}
} // namespace VexalEngine::Analytics
