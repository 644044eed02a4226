#pragma once
// The analytics core's one gateway to storage and network: the storage folder with its
// event archive, the cloud worker with the data producer and dispatcher, the configuration
// download with its ETag, and the small files of the storage folder.
#include <atomic>
#include <cstdint>
#include "Modules/VexalAnalytics/Dispatcher/CloudWorker.h"
#include "Modules/VexalAnalytics/Dispatcher/DataDispatcher.h"
#include "Modules/VexalAnalytics/Dispatcher/DataProducer.h"
#include "Modules/VexalAnalytics/Dispatcher/RestClient.h"

class JSONWrite;

namespace VexalEngine::Analytics
{
class IDispatcherServiceListener
{
public:
    virtual void OnConfigDownloaded(const core::string& fileName, const core::string& etag, bool changed, uint32_t status) = 0;
    virtual void OnFileRead(const core::string& fileName, const core::string& content, bool read) = 0;
    virtual void OnDispatcherStopped() = 0;
    virtual void OnRequestSent(const core::string& body, const core::string& url, uint32_t attempt, uint64_t timeMs) = 0;
    virtual void OnResponseReceived(const core::string& body, const core::string& url, uint32_t attempt, uint32_t status) = 0;
    virtual void OnContainerReceived(const core::string& sessionHeader, const dynamic_array<core::string>& lines, const dynamic_array<uint32_t>& lineFlags) = 0;
    virtual ~IDispatcherServiceListener() = default;
};

enum DispatcherInitFlags : uint32_t
{
    kDispatcherEmptyArchive = 1,
    kDispatcherEmptyStorage = 2,
};

inline constexpr const char* kArchiveFolderName = "ArchivedEvents";
inline constexpr size_t kContainerReadBufferBytes = 2048;

// "UnknownType", "Analytics", "Editor"; empty for any other index.
const char* DispatcherServiceTypeName(int32_t index);
// root/"Vexal"/app id/service type, the root being the persistent data folder or, when
// that is empty, the caches folder.
core::string AnalyticsStorageFolder(const core::string& persistentFolder, const core::string& cachesFolder, const core::string& appId, const char* serviceType);

class DispatcherService : public IRestDownloaderListener, public IDataDispatcherListener
{
public:
    DispatcherService() = default;
    ~DispatcherService() override;
    DispatcherService(const DispatcherService&) = delete;
    DispatcherService& operator=(const DispatcherService&) = delete;

    void OnRestDownloaderDone(RestDownloader& downloader) override;
    void OnDispatcherStopped() override;
    void OnRequestSent(const core::string& body, const core::string& url, uint32_t attempt, uint64_t timeMs) override;
    void OnResponseReceived(const core::string& body, const core::string& url, uint32_t attempt, uint32_t status) override;
    void OnContainerReceived(const core::string& sessionHeader, const dynamic_array<core::string>& lines, const dynamic_array<uint32_t>& lineFlags) override;

    bool Init(const core::string& appId, uint32_t flags);
    void SetServiceType(int32_t index) { m_ServiceType = DispatcherServiceTypeName(index); }
    void SetListener(IDispatcherServiceListener* listener) { m_Listener = listener; }
    void Shutdown();

    bool QueueEvent(QueuedEvent& event);
    bool StartSession(const core::string& sessionHeader, uint32_t maxEventsPerContainer, uint32_t timeoutSeconds);
    void PauseSession();
    void StopSession();
    bool StartDispatch(const DispatchConfig& config, const WebRequestRestHeaderMap& extraHeaders);
    void StopDispatch();
    void ResetRetry();
    void CloseContainerNow();
    // Main thread, each analytics update.
    void Update();

    bool RequestConfig(const core::string& fileName, const core::string& url, const WebRequestRestHeaderMap& headers, const core::string& body);
    bool ReadFileAsync(const core::string& fileName);
    bool ReadFile(const core::string& fileName, core::string& content);
    bool WriteFile(const core::string& fileName, const void* data, size_t length);
    void WriteStats(JSONWrite& writer);

    bool IsInitialized() const { return m_Initialized; }
    const core::string& GetStorageFolder() const { return m_StorageFolder; }
    const core::string& GetArchiveFolder() const { return m_ArchiveFolder; }
    DataProducer& GetProducer() { return m_Producer; }
    DataDispatcher& GetDispatcher() { return m_Dispatcher; }
    CloudWorker& GetWorker() { return m_Worker; }

private:
    struct ReadJob;
    static void ReadFileJob(void* job);
    void DestroyConfigDownload();

    core::string m_AppId{kMemCloudService};
    core::string m_ServiceType{"UnknownType", kMemCloudService};
    core::string m_StorageFolder{kMemCloudService};
    core::string m_ArchiveFolder{kMemCloudService};
    DispatchConfig m_Config;
    CloudWorker m_Worker;
    DataProducer m_Producer;
    DataDispatcher m_Dispatcher;
    char* m_ReadBuffer = nullptr;
    bool m_Initialized = false;
    std::atomic<uint32_t> m_ConfigStatus{0};
    uint64_t m_ConfigRequestStart = 0;
    std::atomic<uint64_t> m_ConfigTime{0};
    WebRequestFileDownloader* m_ConfigDownload = nullptr;
    core::string m_ConfigFileName{kMemCloudService};
    IDispatcherServiceListener* m_Listener = nullptr;
};
} // namespace VexalEngine::Analytics
