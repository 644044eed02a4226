#pragma once
// Collects queued analytics events into containers on the cloud worker: two container
// slots, one being filled; a container is closed after its event count, its time-out or
// an event that asks for it, saved to the archive and handed to the listener.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include "Modules/VexalAnalytics/Dispatcher/EventContainer.h"
#include "Modules/VexalAnalytics/Dispatcher/QueuedEvent.h"

class JSONWrite;

namespace VexalEngine::Analytics
{
class CloudWorker;

class IDataProducerListener
{
public:
    virtual void OnContainerStarted(EventContainer& container) = 0;
    virtual void OnContainerReady(EventContainer& container) = 0;

protected:
    ~IDataProducerListener() = default;
};

class DataProducer
{
public:
    enum State : int32_t
    {
        kShutDown = 0,
        kRunning = 1,
        kPaused = 2,
        kStopped = 3,
    };
    static constexpr int kNoSlot = 2;

    DataProducer() = default;
    ~DataProducer();
    DataProducer(const DataProducer&) = delete;
    DataProducer& operator=(const DataProducer&) = delete;

    bool Init(const core::string& archiveFolder, CloudWorker& worker);
    bool Start(const core::string& sessionHeader, uint32_t maxEventsPerContainer, uint32_t timeoutSeconds);
    void Pause();
    void Stop();
    void Shutdown();
    bool Queue(QueuedEvent& event);
    // Main thread, each analytics update.
    void UpdateTimer();
    void SetSessionHeader(const core::string& text);
    void SetListener(IDataProducerListener* listener) { m_Listener = listener; }
    // Closes the container being filled, on the worker.
    void ScheduleCloseCurrent();

    int32_t GetState() const { return m_State; }
    uint64_t GetQueuedEventCount() const { return m_QueuedEvents; }
    uint64_t GetClosedContainerCount() const { return m_ClosedContainers; }
    // "archived_recent_containers", "queued_events", "queued_event_names".
    void WriteStats(JSONWrite& writer);

private:
    static void AddEventJob(void* event);
    static void CloseCurrentJob(void* producer);
    static void DrainWaitingJob(void* producer);
    // False when both slots are held: the event then waits.
    bool AddEvent(QueuedEvent& event);
    void CloseCurrent();
    void DrainWaiting();
    uint64_t NowSeconds() const;

    std::atomic<int32_t> m_State{kShutDown};
    uint32_t m_MaxEventsPerContainer = 0;
    uint32_t m_TimeoutSeconds = 0;
    bool m_SessionHeaderChanged = false;
    core::string m_SessionHeader{kMemCloudService};
    std::mutex m_Lock;
    EventContainer m_Slots[2];
    int m_Current = kNoSlot;
    CloudWorker* m_Worker = nullptr;
    IDataProducerListener* m_Listener = nullptr;
    std::atomic<uint64_t> m_QueuedEvents{0};
    std::atomic<uint64_t> m_ClosedContainers{0};
    std::atomic<uint32_t> m_TimerSeconds{0};
    std::atomic<uint64_t> m_TimerStart{0};
    std::atomic<bool> m_CloseRequested{false};
    std::map<core::string, uint64_t> m_QueuedNames;
    // Events that met both slots held, oldest first, each retained.
    std::deque<QueuedEvent*> m_Waiting;
    std::atomic<size_t> m_WaitingCount{0};
};
} // namespace VexalEngine::Analytics
