#include "Modules/VexalAnalytics/Dispatcher/DataProducer.h"
#include <cstdio>
#include "Modules/VexalAnalytics/Dispatcher/CloudWorker.h"
#include "Modules/VexalAnalytics/Dispatcher/EngineClock.h"
#include "Runtime/Serialize/TransferFunctions/JSONWrite.h"

namespace VexalEngine::Analytics
{
DataProducer::~DataProducer()
{
    for (QueuedEvent* event : m_Waiting)
        event->Release();
}

uint64_t DataProducer::NowSeconds() const { return EngineSeconds(); }

bool DataProducer::Init(const core::string& archiveFolder, CloudWorker& worker)
{
    if (m_State != kShutDown)
        return false;
    m_Worker = &worker;
    m_Current = kNoSlot;
    m_QueuedEvents = 0;
    m_ClosedContainers = 0;
    m_TimerSeconds = 0;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_QueuedNames.clear();
    }
    for (EventContainer& slot : m_Slots)
    {
        slot.Reset();
        slot.SetBaseFolder(archiveFolder);
    }
    m_State = kStopped;
    return true;
}

bool DataProducer::Start(const core::string& sessionHeader, uint32_t maxEventsPerContainer, uint32_t timeoutSeconds)
{
    if (m_State == kShutDown)
        return false;
    if (m_State == kRunning)
        return true;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_SessionHeader = sessionHeader;
        m_SessionHeaderChanged = true;
    }
    m_MaxEventsPerContainer = maxEventsPerContainer;
    m_TimeoutSeconds = timeoutSeconds;
    m_TimerSeconds = 0;
    m_State = kRunning;
    ScheduleCloseCurrent();
    return true;
}

void DataProducer::Pause()
{
    int32_t running = kRunning;
    m_State.compare_exchange_strong(running, kPaused);
}

void DataProducer::Stop()
{
    const int32_t state = m_State;
    if (state != kRunning && state != kPaused)
        return;
    m_State = kStopped;
    ScheduleCloseCurrent();
}

void DataProducer::Shutdown()
{
    if (m_State.exchange(kShutDown) == kShutDown)
        return;
    ScheduleCloseCurrent();
}

void DataProducer::ScheduleCloseCurrent()
{
    if (m_Worker)
        m_Worker->Schedule(&CloseCurrentJob, this);
}

bool DataProducer::Queue(QueuedEvent& event)
{
    const int32_t state = m_State;
    if (state != kRunning && state != kPaused && (event.flags & kEventQueuedWhileStopped) == 0)
        return false;
    if (m_Worker == nullptr)
        return false;
    event.producer = this;
    event.Retain();
    if (!m_Worker->Schedule(&AddEventJob, &event))
    {
        event.Release();
        return false;
    }
    return true;
}

void DataProducer::UpdateTimer()
{
    const uint32_t timeout = m_TimerSeconds;
    if (timeout != 0 && m_State == kRunning && NowSeconds() - m_TimerStart >= timeout)
    {
        m_TimerSeconds = 0;
        m_CloseRequested = true;
        ScheduleCloseCurrent();
    }
    if (m_WaitingCount != 0 && m_Worker)
        m_Worker->Schedule(&DrainWaitingJob, this);
}

void DataProducer::SetSessionHeader(const core::string& text)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_SessionHeader = text;
    m_SessionHeaderChanged = true;
}

void DataProducer::AddEventJob(void* userData)
{
    QueuedEvent& event = *static_cast<QueuedEvent*>(userData);
    DataProducer& producer = *event.producer;
    // Events that found no free slot go first, so the order of the queue is kept.
    producer.DrainWaiting();
    if (!producer.m_Waiting.empty() || !producer.AddEvent(event))
    {
        event.Retain();
        producer.m_Waiting.push_back(&event);
        producer.m_WaitingCount = producer.m_Waiting.size();
    }
    event.Release();
}

void DataProducer::CloseCurrentJob(void* producer)
{
    DataProducer& self = *static_cast<DataProducer*>(producer);
    self.CloseCurrent();
    self.DrainWaiting();
}

void DataProducer::DrainWaitingJob(void* producer) { static_cast<DataProducer*>(producer)->DrainWaiting(); }

void DataProducer::DrainWaiting()
{
    while (!m_Waiting.empty() && AddEvent(*m_Waiting.front()))
    {
        m_Waiting.front()->Release();
        m_Waiting.pop_front();
    }
    m_WaitingCount = m_Waiting.size();
}

bool DataProducer::AddEvent(QueuedEvent& event)
{
    core::string destination(kMemCloudService);
    if (event.lineForm == kLineFormOwnUrl)
    {
        char prefix[16];
        std::snprintf(prefix, sizeof(prefix), "%u|", unsigned(kLineFormOwnUrl));
        destination = core::string(prefix) + event.url;
    }
    else if (event.lineForm == kLineFormProtocol2)
        destination = "2";

    for (;;)
    {
        if (m_Current == kNoSlot)
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            for (int i = 0; i < 2 && m_Current == kNoSlot; ++i)
                if (!m_Slots[i].m_InUse)
                {
                    m_Slots[i].m_InUse = true;
                    m_Slots[i].SetSessionHeader(m_SessionHeader);
                    m_SessionHeaderChanged = false;
                    m_Current = i;
                }
            if (m_Current == kNoSlot)
                return false;
        }
        EventContainer& container = m_Slots[m_Current];
        if (!destination.empty() || !container.GetGroupHeader().empty())
        {
            if (container.GetEventCount() != 0 && (event.lineForm == kLineFormOwnUrl || destination != container.GetGroupHeader()))
            {
                CloseCurrent();
                continue;
            }
            if (container.GetEventCount() == 0)
                container.SetGroupHeader(destination);
        }
        bool headerChanged;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            headerChanged = m_SessionHeaderChanged;
        }
        if (headerChanged)
        {
            CloseCurrent();
            continue;
        }
        break;
    }

    EventContainer& container = m_Slots[m_Current];
    ++m_QueuedEvents;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        ++m_QueuedNames[event.typeName];
    }
    container.AddEvent(event.line, event.flags);
    if (container.GetEventCount() >= m_MaxEventsPerContainer || (event.flags & kEventClosesContainer) != 0)
    {
        CloseCurrent();
        return true;
    }
    if ((event.flags & kEventSavesContainer) != 0)
    {
        container.Save();
        if (container.GetEventCount() == 1 && m_Listener)
            m_Listener->OnContainerStarted(container);
    }
    if (m_TimerSeconds == 0)
    {
        m_TimerStart = NowSeconds();
        m_TimerSeconds = m_TimeoutSeconds;
    }
    return true;
}

void DataProducer::CloseCurrent()
{
    m_TimerSeconds = 0;
    m_CloseRequested = false;
    if (m_Current == kNoSlot)
        return;
    EventContainer& container = m_Slots[m_Current];
    m_Current = kNoSlot;
    // A slot taken for an event that then went elsewhere holds nothing to hand over.
    if (container.GetEventCount() != 0)
    {
        ++m_ClosedContainers;
        if (container.m_LinesChanged)
            container.Save();
        if (m_Listener)
            m_Listener->OnContainerReady(container);
    }
    if (!container.m_HeldByDispatcher)
    {
        const core::string base = container.GetBaseFolder();
        container.Reset();
        container.SetBaseFolder(base);
    }
}

void DataProducer::WriteStats(JSONWrite& writer)
{
    uint64_t closed = m_ClosedContainers;
    uint64_t queued = m_QueuedEvents;
    writer.Transfer(closed, "archived_recent_containers");
    writer.Transfer(queued, "queued_events");
    writer.BeginNode("queued_event_names");
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (auto& entry : m_QueuedNames)
            writer.Transfer(entry.second, entry.first.c_str());
    }
    writer.EndNode();
}
} // namespace VexalEngine::Analytics
