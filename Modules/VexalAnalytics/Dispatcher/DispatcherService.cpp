#include "Modules/VexalAnalytics/Dispatcher/DispatcherService.h"
#include <cstdio>
#include <cstring>
#include "Modules/VexalAnalytics/Dispatcher/StorageFiles.h"
#include "Runtime/File/LocalFileSystem.h"
#include "Modules/VexalAnalytics/Dispatcher/EngineClock.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/TransferFunctions/JSONWrite.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace VexalEngine::Analytics
{
namespace
{
const char* const kServiceTypeNames[] = {"UnknownType", "Analytics", "Editor"};
constexpr uint32_t kStatusOK = 200;
} // namespace

const char* DispatcherServiceTypeName(int32_t index) { return index >= 0 && index < 3 ? kServiceTypeNames[index] : ""; }

core::string AnalyticsStorageFolder(const core::string& persistentFolder, const core::string& cachesFolder, const core::string& appId, const char* serviceType)
{
    const core::string& root = persistentFolder.empty() ? cachesFolder : persistentFolder;
    core::string folder(kMemCloudService);
    folder.append(root).append("/").append("Vexal").append("/").append(appId).append("/").append(serviceType);
    return folder;
}

struct DispatcherService::ReadJob
{
    core::string fileName{kMemCloudService};
    DispatcherService* service = nullptr;
    std::atomic<int32_t> refCount{1};

    void Release()
    {
        if (refCount.fetch_sub(1) == 1)
            VX_DELETE(this, kMemCloudService);
    }
};

DispatcherService::~DispatcherService() { Shutdown(); }

bool DispatcherService::Init(const core::string& appId, uint32_t flags)
{
    if (m_Initialized)
        return false;
    m_AppId = appId;
    m_StorageFolder = AnalyticsStorageFolder(GetPersistentDataPath(), GetTemporaryCachePath(), appId, m_ServiceType.c_str());
    if ((flags & kDispatcherEmptyStorage) != 0)
        DeleteFileOrDirectory(m_StorageFolder, true);
    m_ArchiveFolder = JoinPath(m_StorageFolder, kArchiveFolderName);
    if ((flags & kDispatcherEmptyArchive) != 0)
        DeleteFileOrDirectory(m_ArchiveFolder, true);
    if (!IsDirectoryCreated(m_ArchiveFolder))
        CreateDirectoryRecursive(m_ArchiveFolder);
    m_Worker.Start();
    m_ReadBuffer = static_cast<char*>(VX_MALLOC(kMemCloudService, kContainerReadBufferBytes));
    m_Producer.Init(m_ArchiveFolder, m_Worker);
    m_Dispatcher.Init(m_ArchiveFolder, m_ReadBuffer, kContainerReadBufferBytes, m_Worker);
    m_Producer.SetListener(&m_Dispatcher);
    m_Dispatcher.SetListener(this);
    m_Initialized = true;
    return true;
}

void DispatcherService::Shutdown()
{
    if (!m_Initialized)
        return;
    m_Initialized = false;
    m_Producer.Shutdown();
    m_Dispatcher.Shutdown();
    m_Worker.Stop();
    VX_FREE(kMemCloudService, m_ReadBuffer);
    m_ReadBuffer = nullptr;
    DestroyConfigDownload();
}

void DispatcherService::DestroyConfigDownload()
{
    if (m_ConfigDownload == nullptr)
        return;
    m_ConfigDownload->GetClient().Abort();
    DeleteFileOrDirectory(m_ConfigDownload->GetFilePath(), false);
    VX_DELETE(m_ConfigDownload, kMemCloudService);
    m_ConfigDownload = nullptr;
}

bool DispatcherService::QueueEvent(QueuedEvent& event) { return m_Initialized && m_Producer.Queue(event); }

bool DispatcherService::StartSession(const core::string& sessionHeader, uint32_t maxEventsPerContainer, uint32_t timeoutSeconds)
{
    return m_Initialized && m_Producer.Start(sessionHeader, maxEventsPerContainer, timeoutSeconds);
}

void DispatcherService::PauseSession()
{
    if (m_Initialized)
        m_Producer.Pause();
}

void DispatcherService::StopSession()
{
    if (m_Initialized)
        m_Producer.Stop();
}

bool DispatcherService::StartDispatch(const DispatchConfig& config, const WebRequestRestHeaderMap& extraHeaders)
{
    if (!m_Initialized)
        return false;
    m_Config = config;
    return m_Dispatcher.Start(m_Config, extraHeaders);
}

void DispatcherService::StopDispatch()
{
    if (m_Initialized)
        m_Dispatcher.Stop();
}

void DispatcherService::ResetRetry()
{
    if (m_Initialized)
        m_Dispatcher.ResetRetry();
}

void DispatcherService::CloseContainerNow()
{
    if (m_Initialized && m_Producer.GetState() != DataProducer::kShutDown)
        m_Producer.ScheduleCloseCurrent();
}

void DispatcherService::Update()
{
    if (!m_Initialized)
        return;
    m_Producer.UpdateTimer();
    m_Dispatcher.UpdateTimer();
}

bool DispatcherService::RequestConfig(const core::string& fileName, const core::string& url, const WebRequestRestHeaderMap& headers, const core::string& body)
{
    if (!m_Initialized)
        return false;
    DestroyConfigDownload();
    WebRequestFileDownloader* download = VX_NEW(WebRequestFileDownloader, kMemCloudService);
    WebRequestRestClient& client = download->GetClient();
    client.SetUrl(url);
    client.SetDownloader(download);
    download->SetListener(this);
    m_ConfigFileName = fileName;
    // The last good configuration stays until a whole new one has arrived.
    if (!download->SetFilePath(TemporaryPathFor(JoinPath(m_StorageFolder, fileName))))
    {
        VX_DELETE(download, kMemCloudService);
        return false;
    }
    for (const HeaderHelper::Entry& header : headers.Entries())
        client.SetRequestHeader(header.name.c_str(), header.value.c_str());
    download->m_RequestBody = body;
    m_ConfigDownload = download;
    m_ConfigRequestStart = EngineMilliseconds();
    bool notStarted;
    if (!download->m_RequestBody.empty())
    {
        client.SetUploadData(download->m_RequestBody.data(), download->m_RequestBody.size());
        notStarted = client.Post();
    }
    else
        notStarted = client.Get();
    // No completion comes for a request that did not start: it is answered as failed now.
    if (notStarted)
    {
        m_ConfigStatus = 0;
        DeleteFileOrDirectory(download->GetFilePath(), false);
        if (m_Listener)
            m_Listener->OnConfigDownloaded(fileName, core::string(), true, 0);
    }
    return true;
}

void DispatcherService::OnRestDownloaderDone(RestDownloader& downloader)
{
    WebRequestFileDownloader& download = static_cast<WebRequestFileDownloader&>(downloader);
    WebRequestRestClient& client = download.GetClient();
    m_ConfigTime = EngineMilliseconds() - m_ConfigRequestStart;
    const uint32_t status = client.GetResponseCode();
    m_ConfigStatus = status;
    download.m_Changed = true;
    if (const core::string* etag = client.GetResponseHeader("ETag"))
    {
        download.m_EntityTag = *etag;
        if (const core::string* sent = client.GetRequestHeader("If-None-Match"))
            download.m_Changed = *sent != *etag;
    }
    const bool whole = status == kStatusOK && !download.IsFailed() && !download.OpenFailed() &&
                       (download.GetExpectedLength() == 0 || download.GetBytesWritten() == download.GetExpectedLength());
    const core::string temporary = download.GetFilePath();
    if (whole)
        ReplaceFileWith(temporary, JoinPath(m_StorageFolder, m_ConfigFileName));
    else
        DeleteFileOrDirectory(temporary, false);
    if (m_Listener)
        m_Listener->OnConfigDownloaded(m_ConfigFileName, download.m_EntityTag, download.m_Changed, status);
}

bool DispatcherService::ReadFileAsync(const core::string& fileName)
{
    if (!m_Initialized)
        return false;
    ReadJob* job = VX_NEW(ReadJob, kMemCloudService);
    job->fileName = fileName;
    job->service = this;
    if (!m_Worker.Schedule(&ReadFileJob, job))
    {
        job->Release();
        return false;
    }
    return true;
}

void DispatcherService::ReadFileJob(void* userData)
{
    ReadJob* job = static_cast<ReadJob*>(userData);
    core::string content(kMemCloudService);
    const bool read = job->service->ReadFile(job->fileName, content);
    if (job->service->m_Listener)
        job->service->m_Listener->OnFileRead(job->fileName, content, read);
    job->Release();
}

bool DispatcherService::ReadFile(const core::string& fileName, core::string& content)
{
    const core::string path = JoinPath(m_StorageFolder, fileName);
    if (m_StorageFolder.empty() || !IsFileCreated(path))
        return false;
    const uint64_t size = GetFileLength(path);
    if (size == 0)
        return false;
    content.resize(size);
    return ReadFromFile(path, content.data(), 0, size) == size;
}

bool DispatcherService::WriteFile(const core::string& fileName, const void* data, size_t length)
{
    return m_Initialized && WriteFileReplacing(JoinPath(m_StorageFolder, fileName), data, length);
}

void DispatcherService::WriteStats(JSONWrite& writer)
{
    uint32_t status = m_ConfigStatus;
    uint64_t time = m_ConfigTime;
    writer.Transfer(status, "config_response");
    writer.Transfer(time, "config_time_in_ms");
    m_Producer.WriteStats(writer);
    m_Dispatcher.WriteStats(writer);
}

void DispatcherService::OnDispatcherStopped()
{
    if (m_Listener)
        m_Listener->OnDispatcherStopped();
}

void DispatcherService::OnRequestSent(const core::string& body, const core::string& url, uint32_t attempt, uint64_t timeMs)
{
    if (m_Listener)
        m_Listener->OnRequestSent(body, url, attempt, timeMs);
}

void DispatcherService::OnResponseReceived(const core::string& body, const core::string& url, uint32_t attempt, uint32_t status)
{
    if (m_Listener)
        m_Listener->OnResponseReceived(body, url, attempt, status);
}

void DispatcherService::OnContainerReceived(const core::string& sessionHeader, const dynamic_array<core::string>& lines, const dynamic_array<uint32_t>& lineFlags)
{
    if (m_Listener)
        m_Listener->OnContainerReceived(sessionHeader, lines, lineFlags);
}
} // namespace VexalEngine::Analytics
