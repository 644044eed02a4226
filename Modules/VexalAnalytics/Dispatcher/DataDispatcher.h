#pragma once
// Sends closed analytics containers from the cloud worker, oldest first: archived ones
// from an earlier run, then those the producer hands over. Their lines are packed into
// POST requests within count and size limits; failures wait and retry, too-old
// containers are dropped, delivered ones are marked and deleted, and every outcome is
// counted for the "dispatcherStats" event.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include "Modules/VexalAnalytics/Dispatcher/DataProducer.h"
#include "Modules/VexalAnalytics/Dispatcher/RestClient.h"

class JSONWrite;

namespace VexalEngine::Analytics
{
class CloudWorker;

struct DispatchConfig
{
    uint32_t defaultProtocol = 1;
    uint32_t maxKBytesPerRequest = 1;
    uint32_t maxEventsPerRequest = 1;
    uint32_t archiveExpirySeconds = 2592000;
    uint32_t maxContinuousRequests = 20;
    uint32_t continuousPauseSeconds = 60;
    core::string headerKey{"header", kMemCloudService};
    core::string commonKey{"common", kMemCloudService};
    core::string eventsKey{"events", kMemCloudService};
    core::string protocol1Url{kMemCloudService};
    core::string protocol2Url{kMemCloudService};
    dynamic_array<int32_t> retrySeconds{kMemCloudService};
};

class IDataDispatcherListener
{
public:
    virtual void OnDispatcherStopped() = 0;
    virtual void OnRequestSent(const core::string& body, const core::string& url, uint32_t attempt, uint64_t timeMs) = 0;
    virtual void OnResponseReceived(const core::string& body, const core::string& url, uint32_t attempt, uint32_t status) = 0;
    virtual void OnContainerReceived(const core::string& sessionHeader, const dynamic_array<core::string>& lines, const dynamic_array<uint32_t>& lineFlags) = 0;

protected:
    ~IDataDispatcherListener() = default;
};

// What "dispatcherStats" reports of the dispatcher.
struct DispatcherStatistics
{
    uint32_t foundPastContainers = 0;
    uint32_t receivedRecentContainers = 0;
    uint64_t dispatchedBytes = 0;
    uint64_t minDispatchedBytes = 0;
    uint64_t maxDispatchedBytes = 0;
    uint32_t dispatchedEvents = 0;
    uint32_t minDispatchedEvents = 0;
    uint32_t maxDispatchedEvents = 0;
    uint32_t dispatchedContainers = 0;
    uint32_t dispatchedSessions = 0;
    uint32_t maxRetries = 0;
    uint32_t sessions = 0;
    uint32_t containers = 0;
    uint32_t events = 0;
    uint32_t badContainers = 0;
    uint32_t expiredContainers = 0;
    uint32_t badEvents = 0;
    uint32_t droppedBadEvents = 0;
    uint32_t droppedContainers = 0;
    uint32_t maxContinuousRequest = 0;
    uint32_t continuousLimitReached = 0;
    struct Timing
    {
        uint32_t count = 0;
        uint32_t minMs = 0;
        uint32_t maxMs = 0;
    };
    // By HTTP status.
    std::map<uint32_t, Timing> responses;
    uint32_t lastResponse = 0;
};

class DataDispatcher : public IDataProducerListener, public IRestDownloaderListener
{
public:
    enum State : int32_t
    {
        kShutDown = 0,
        kRunning = 1,
        kStopped = 3,
    };
    enum StepState : int32_t
    {
        kStepIdle = 0,
        kStepInFlight = 1,
        kStepWaiting = 2,
        kStepStopping = 3,
        kStepFinished = 4,
    };

    DataDispatcher();
    ~DataDispatcher() override;

    bool Init(const core::string& archiveFolder, char* readBuffer, size_t bufferSize, CloudWorker& worker);
    bool Start(const DispatchConfig& config, const WebRequestRestHeaderMap& extraHeaders);
    void Stop();
    // Blocks until the worker has run the last step.
    void Shutdown();
    void ResetRetry();
    // Main thread: a wait that has run out schedules the next step.
    void UpdateTimer();
    void WriteStats(JSONWrite& writer);
    void SetListener(IDataDispatcherListener* listener) { m_Listener = listener; }

    void OnContainerStarted(EventContainer& container) override;
    void OnContainerReady(EventContainer& container) override;
    void OnRestDownloaderDone(RestDownloader& downloader) override;

    int32_t GetState() const { return m_State; }
    int32_t GetStepState() const { return m_StepState; }
    // Seconds of the wait that is pending, 0 when none.
    uint32_t GetPendingWait();

private:
    enum RequestResult : int32_t
    {
        kResultNone = 0,
        kResultDelivered = 1,
        kResultRetry = 2,
        kResultNoEventsLeft = 3,
        kResultSingleEvent = 4,
        kResultBytesReached = 5,
        kResultNoContainer = 6,
        kResultOtherSession = 7,
        kResultOtherGroup = 8,
        kResultNothingTaken = 9,
    };
    static void StepJob(void* self);
    static void ResponseJob(void* self);
    static void AbortJob(void* self);
    void ScheduleStep();
    void Step();
    void BuildAndSend(uint32_t expiredCount);
    void FillRequest(uint32_t maxEvents, uint32_t maxBytes, core::string& sessionHeader);
    EventContainer* LoadNextContainer();
    bool NextContainerName(core::string& name);
    void ConsumeContainer();
    void DropContainer(const core::string& name);
    bool IsExpired(const core::string& name) const;
    void PrepareRequest();
    void SendRequest();
    void Retry();
    void StartRetryWait();
    void StartWait(uint32_t seconds);
    void CountDelivered();
    void ReleaseCurrent();

    std::atomic<int32_t> m_State{kShutDown};
    int32_t m_WalkState = 0;
    std::atomic<int32_t> m_StepState{kStepIdle};
    std::atomic<int32_t> m_Result{kResultNone};
    uint32_t m_Protocol = 0;
    core::string m_Url{kMemCloudService};
    core::string m_Body{kMemCloudService};
    core::string m_LastName{kMemCloudService};
    uint32_t m_Attempt = 0;
    uint32_t m_Events = 0;
    uint32_t m_BadLines = 0;
    uint32_t m_SessionIdentity = 0;
    uint32_t m_ExpiredSinceLast = 0;
    DispatchConfig m_Config;
    core::string m_ArchiveFolder{kMemCloudService};
    core::string m_WritingName{kMemCloudService};
    ContainerNameList m_Archived;
    size_t m_Cursor = 0;
    std::deque<core::string> m_Recent;
    dynamic_array<core::string> m_Completed{kMemCloudService};
    EventContainer* m_Current = nullptr;
    EventContainer m_LoadSlot;
    char* m_Buffer = nullptr;
    size_t m_BufferSize = 0;
    WebRequestRestClient m_Client;
    RestDownloader m_Downloader;
    // The wait fields are read by the main thread's timer.
    std::mutex m_WaitLock;
    uint32_t m_RetryIndex = 0;
    uint32_t m_Wait = 0;
    uint64_t m_WaitStart = 0;
    uint32_t m_Consecutive = 0;
    uint64_t m_SendTimeMs = 0;
    uint32_t m_LastContainerIdentity = 0;
    uint32_t m_LastDeliveredIdentity = 0;
    bool m_HasDeliveredIdentity = false;
    bool m_WalkStarted = false;
    CloudWorker* m_Worker = nullptr;
    IDataDispatcherListener* m_Listener = nullptr;
    std::mutex m_StatsLock;
    DispatcherStatistics m_Stats;
};
} // namespace VexalEngine::Analytics
