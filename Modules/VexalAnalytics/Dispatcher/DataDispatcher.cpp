#include "Modules/VexalAnalytics/Dispatcher/DataDispatcher.h"
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <set>
#include "Modules/VexalAnalytics/Dispatcher/CloudWorker.h"
#include "Modules/VexalConnect/DeviceInfoSources.h"
#include "Modules/VexalAnalytics/Dispatcher/EngineClock.h"
#include "Runtime/Serialize/TransferFunctions/JSONWrite.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/SpookyHash.h"

namespace VexalEngine::Analytics
{
namespace
{
// The wait after a failure when the retry list gives none.
constexpr uint32_t kFallbackRetrySeconds = 60;
// How often a shutdown that waits on a request in flight aborts it.
constexpr uint64_t kAbortPollSeconds = 2;

core::string Decimal(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof(text), "%" PRIu64, value);
    return core::string(text);
}

bool IsEventLine(const core::string& line) { return !line.empty() && line[0] == '{' && line[line.size() - 1] == '}'; }

// 408 and 429 ask to come back later: they are retried like a server error.
bool IsFinalStatus(uint32_t status, bool failed)
{
    if (status == 408 || status == 429)
        return false;
    return (status >= 400 && status <= 499) || (status >= 1 && status <= 499 && !failed);
}

void Keep(uint32_t& minimum, uint32_t& maximum, uint32_t value)
{
    if (value != 0 && (minimum == 0 || value < minimum))
        minimum = value;
    maximum = std::max(maximum, value);
}
void Keep(uint64_t& minimum, uint64_t& maximum, uint64_t value)
{
    if (value != 0 && (minimum == 0 || value < minimum))
        minimum = value;
    maximum = std::max(maximum, value);
}
} // namespace

DataDispatcher::DataDispatcher() { m_Downloader.SetListener(this); }

DataDispatcher::~DataDispatcher() { m_Client.Cleanup(); }

bool DataDispatcher::Init(const core::string& archiveFolder, char* readBuffer, size_t bufferSize, CloudWorker& worker)
{
    if (m_State != kShutDown)
        return false;
    m_Client.Cleanup();
    m_Current = nullptr;
    m_LoadSlot.Reset();
    m_Archived.names.clear();
    m_Cursor = 0;
    m_Recent.clear();
    m_Completed.clear();
    m_WritingName.clear();
    m_RetryIndex = m_Wait = m_Consecutive = 0;
    m_ExpiredSinceLast = 0;
    m_WalkStarted = m_HasDeliveredIdentity = false;
    m_LastContainerIdentity = 0;
    {
        std::lock_guard<std::mutex> lock(m_StatsLock);
        m_Stats = DispatcherStatistics();
    }
    m_ArchiveFolder = archiveFolder;
    m_LoadSlot.SetBaseFolder(archiveFolder);
    m_Buffer = readBuffer;
    m_BufferSize = bufferSize;
    m_Worker = &worker;
    m_Client.SetDownloader(&m_Downloader);
    m_WalkState = 0;
    m_StepState = kStepIdle;
    m_State = kStopped;
    return true;
}

bool DataDispatcher::Start(const DispatchConfig& config, const WebRequestRestHeaderMap& extraHeaders)
{
    if (m_State == kShutDown)
        return false;
    if (m_State == kRunning)
        return true;
    m_Config = config;
    for (const HeaderHelper::Entry& header : extraHeaders.Entries())
        m_Client.SetRequestHeader(header.name.c_str(), header.value.c_str());
    m_State = kRunning;
    ScheduleStep();
    return true;
}

void DataDispatcher::Stop()
{
    int32_t running = kRunning;
    if (m_State.compare_exchange_strong(running, kStopped))
        ScheduleStep();
}

void DataDispatcher::Shutdown()
{
    if (m_State.exchange(kShutDown) == kShutDown || m_Worker == nullptr)
        return;
    if (!m_Worker->Schedule(&StepJob, this))
        return;
    uint64_t lastAbort = EngineSeconds();
    while (m_StepState != kStepFinished)
    {
        if (m_StepState == kStepInFlight && EngineSeconds() - lastAbort > kAbortPollSeconds)
        {
            lastAbort = EngineSeconds();
            m_Worker->Schedule(&AbortJob, this);
        }
        Thread::Sleep(0.001);
    }
}

void DataDispatcher::ResetRetry()
{
    std::lock_guard<std::mutex> lock(m_WaitLock);
    m_RetryIndex = 0;
    if (m_Wait != 0)
    {
        m_Wait = m_Config.retrySeconds.empty() || m_Config.retrySeconds[0] <= 0 ? kFallbackRetrySeconds : uint32_t(m_Config.retrySeconds[0]);
        m_WaitStart = EngineSeconds();
    }
}

void DataDispatcher::UpdateTimer()
{
    {
        std::lock_guard<std::mutex> lock(m_WaitLock);
        if (m_Wait == 0 || m_State != kRunning || EngineSeconds() - m_WaitStart < m_Wait)
            return;
        m_Wait = 0;
    }
    ScheduleStep();
}

uint32_t DataDispatcher::GetPendingWait()
{
    std::lock_guard<std::mutex> lock(m_WaitLock);
    return m_Wait;
}

void DataDispatcher::ScheduleStep()
{
    if (m_Worker)
        m_Worker->Schedule(&StepJob, this);
}

void DataDispatcher::StepJob(void* self) { static_cast<DataDispatcher*>(self)->Step(); }

void DataDispatcher::AbortJob(void* self)
{
    DataDispatcher& dispatcher = *static_cast<DataDispatcher*>(self);
    if (dispatcher.m_StepState != kStepInFlight || dispatcher.m_Result != kResultNone)
        return;
    // The aborted request's own completion is cut off by the client: count it failed here.
    dispatcher.m_Client.Abort();
    dispatcher.m_Result = kResultRetry;
    dispatcher.Step();
}

void DataDispatcher::Step()
{
    const int32_t state = m_State;
    const bool shutDown = state == kShutDown;
    const bool keepSending = !shutDown || m_WalkState == 2;
    switch (m_StepState.load())
    {
        case kStepIdle:
            BuildAndSend(0);
            break;
        case kStepInFlight:
            if (m_Result == kResultRetry)
            {
                if (shutDown)
                    m_StepState = kStepStopping;
                else if (state == kRunning)
                {
                    StartRetryWait();
                    m_StepState = kStepWaiting;
                }
            }
            else if (m_Result == kResultDelivered)
            {
                CountDelivered();
                if (keepSending)
                    BuildAndSend(0);
                else
                    m_StepState = kStepStopping;
            }
            break;
        case kStepWaiting:
            if (!keepSending)
                m_StepState = kStepStopping;
            else if (GetPendingWait() == 0 || state != kRunning)
                Retry();
            break;
        default:
            break;
    }
    if (m_State == kShutDown && (m_StepState == kStepIdle || m_StepState == kStepStopping))
    {
        if (m_WalkStarted && m_Listener)
            m_Listener->OnDispatcherStopped();
        m_Client.Abort();
        m_StepState = kStepFinished;
    }
}

void DataDispatcher::StartWait(uint32_t seconds)
{
    std::lock_guard<std::mutex> lock(m_WaitLock);
    m_Wait = seconds;
    m_WaitStart = EngineSeconds();
}

void DataDispatcher::StartRetryWait()
{
    std::lock_guard<std::mutex> lock(m_WaitLock);
    const dynamic_array<int32_t>& list = m_Config.retrySeconds;
    const int32_t entry = m_RetryIndex < list.size() ? list[m_RetryIndex] : 0;
    m_Wait = entry > 0 ? uint32_t(entry) : kFallbackRetrySeconds;
    m_WaitStart = EngineSeconds();
    if (!list.empty() && m_RetryIndex < list.size() - 1)
        ++m_RetryIndex;
}

bool DataDispatcher::IsExpired(const core::string& name) const
{
    const uint64_t now = EpochMilliseconds() / 1000;
    const uint64_t created = ParseContainerId(name.c_str()).seconds;
    return m_Config.archiveExpirySeconds != 0 && created > 0 && created <= now && now - created >= m_Config.archiveExpirySeconds;
}

void DataDispatcher::Retry()
{
    if (!IsExpired(m_LastName))
    {
        SendRequest();
        return;
    }
    uint32_t abandoned = 0;
    if (m_Current != nullptr)
    {
        const core::string name = m_Current->GetName();
        ReleaseCurrent();
        DropContainer(name);
        ConsumeContainer();
        ++abandoned;
    }
    for (const core::string& name : m_Completed)
        DropContainer(name);
    abandoned += uint32_t(m_Completed.size());
    m_Completed.clear();
    BuildAndSend(abandoned);
}

void DataDispatcher::CountDelivered()
{
    {
        std::lock_guard<std::mutex> lock(m_StatsLock);
        DispatcherStatistics& stats = m_Stats;
        stats.dispatchedEvents += m_Events;
        stats.dispatchedBytes += m_Body.size();
        stats.dispatchedContainers += uint32_t(m_Completed.size());
        Keep(stats.minDispatchedEvents, stats.maxDispatchedEvents, m_Events);
        Keep(stats.minDispatchedBytes, stats.maxDispatchedBytes, uint64_t(m_Body.size()));
        stats.droppedBadEvents += m_BadLines;
        if (!m_HasDeliveredIdentity || m_LastDeliveredIdentity != m_SessionIdentity)
        {
            ++stats.dispatchedSessions;
            m_LastDeliveredIdentity = m_SessionIdentity;
            m_HasDeliveredIdentity = true;
        }
        stats.maxRetries = std::max(stats.maxRetries, m_Attempt);
    }
    if (m_Current != nullptr && m_Current->m_HeldByDispatcher && m_Current->GetPosition() != 0)
        m_Current->SavePosition();
    for (const core::string& name : m_Completed)
        DropContainer(name);
    m_Completed.clear();
    std::lock_guard<std::mutex> lock(m_WaitLock);
    m_RetryIndex = 0;
    m_Wait = 0;
}

void DataDispatcher::DropContainer(const core::string& name)
{
    if (name.empty())
        return;
    EventContainer::MarkDone(m_ArchiveFolder, name);
    DeleteFileOrDirectory(JoinPath(m_ArchiveFolder, name), true);
}

void DataDispatcher::ReleaseCurrent()
{
    if (m_Current == nullptr)
        return;
    const core::string base = m_Current->GetBaseFolder();
    m_Current->Reset();
    m_Current->SetBaseFolder(base);
    m_Current = nullptr;
}

bool DataDispatcher::NextContainerName(core::string& name)
{
    if (m_WalkState == 0)
    {
        m_WalkStarted = true;
        std::set<core::string> entries;
        GetFolderContentsAtPath(m_ArchiveFolder, entries, kFolderContentsFullPaths);
        m_Archived.names.clear();
        for (const core::string& entry : entries)
        {
            if (!IsDirectoryCreated(entry))
                continue;
            const core::string folder = GetPathLastComponent(entry);
            // Handed over already: it comes again as a recent container.
            if (std::find(m_Recent.begin(), m_Recent.end(), folder) == m_Recent.end())
                m_Archived.names.push_back(folder);
        }
        m_Archived.unsorted = true;
        SortContainerNames(m_Archived);
        m_Cursor = 0;
        {
            std::lock_guard<std::mutex> lock(m_StatsLock);
            m_Stats.foundPastContainers = uint32_t(m_Archived.names.size());
        }
        m_WalkState = 1;
    }
    if (m_WalkState == 1)
    {
        if (m_Cursor < m_Archived.names.size() && m_Archived.names[m_Cursor] != m_WritingName)
        {
            name = m_Archived.names[m_Cursor];
            return true;
        }
        m_WalkState = 2;
        m_Archived.names.clear();
        m_Cursor = 0;
    }
    if (m_Recent.empty())
        return false;
    name = m_Recent.front();
    return true;
}

void DataDispatcher::ConsumeContainer()
{
    if (m_WalkState == 1)
        ++m_Cursor;
    else if (!m_Recent.empty())
        m_Recent.pop_front();
    std::lock_guard<std::mutex> lock(m_StatsLock);
    ++m_Stats.containers;
}

EventContainer* DataDispatcher::LoadNextContainer()
{
    core::string name(kMemCloudService);
    while (NextContainerName(name))
    {
        if (IsExpired(name))
        {
            ++m_ExpiredSinceLast;
            std::lock_guard<std::mutex> lock(m_StatsLock);
            ++m_Stats.expiredContainers;
        }
        else if (EventContainer::IsMarkedDone(m_ArchiveFolder, name))
        {
            std::lock_guard<std::mutex> lock(m_StatsLock);
            ++m_Stats.droppedContainers;
        }
        else
        {
            m_LoadSlot.Reset();
            m_LoadSlot.SetBaseFolder(m_ArchiveFolder);
            if (m_LoadSlot.Load(name, m_Buffer, m_BufferSize))
                return &m_LoadSlot;
            std::lock_guard<std::mutex> lock(m_StatsLock);
            ++m_Stats.badContainers;
        }
        DropContainer(name);
        ConsumeContainer();
    }
    return nullptr;
}

void DataDispatcher::FillRequest(uint32_t maxEvents, uint32_t maxBytes, core::string& sessionHeader)
{
    m_Result = kResultNone;
    m_Attempt = 0;
    m_Url.clear();
    m_Body.clear();
    m_LastName.clear();
    m_Protocol = 0;
    m_Events = 0;
    m_BadLines = 0;
    m_Completed.clear();
    sessionHeader.clear();
    bool first = true;
    core::string requestGroup(kMemCloudService);
    uint64_t bytes = 0;
    uint32_t newSessions = 0;

    while (m_Result == kResultNone)
    {
        EventContainer* container = m_Current != nullptr ? m_Current : LoadNextContainer();
        if (m_Events >= maxEvents)
            m_Result = kResultNoEventsLeft;
        else if (m_Protocol == 3)
            m_Result = kResultSingleEvent;
        else if (maxBytes != 0 && bytes >= maxBytes)
            m_Result = kResultBytesReached;
        else if (container == nullptr)
            m_Result = kResultNoContainer;
        if (container != nullptr && container != m_Current)
        {
            // Loaded but not taken yet: it waits as the current container.
            m_Current = container;
            container->m_InUse = true;
            container->m_HeldByDispatcher = true;
        }
        if (m_Result != kResultNone)
            break;

        const uint32_t identity = ParseHeaderHash(container->GetName().c_str());
        if (identity != m_LastContainerIdentity)
        {
            ++newSessions;
            m_LastContainerIdentity = identity;
        }
        if (!first && identity != m_SessionIdentity)
        {
            m_Result = kResultOtherSession;
            break;
        }
        if (!first && container->GetGroupHeader() != requestGroup)
        {
            m_Result = kResultOtherGroup;
            break;
        }
        if (first)
        {
            first = false;
            sessionHeader = container->GetSessionHeader();
            m_SessionIdentity = identity;
            requestGroup = container->GetGroupHeader();
            const char* group = requestGroup.c_str();
            size_t digits = 0;
            uint32_t protocol = 0;
            while (group[digits] >= '0' && group[digits] <= '9' && digits < 4)
                protocol = protocol * 10 + uint32_t(group[digits++] - '0');
            m_Protocol = digits != 0 && protocol <= 3 ? protocol : m_Config.defaultProtocol;
            if (const char* bar = std::strchr(group, '|'); bar != nullptr && bar[1] != 0)
                m_Url = bar + 1;
        }

        const ContainerLines& lines = container->GetLines();
        const size_t count = lines.lines.size();
        size_t position = std::min<size_t>(container->GetPosition(), count);
        uint32_t taken = 0;
        uint32_t bad = 0;
        while (position < count && m_Events + taken < maxEvents)
        {
            const core::string& line = lines.lines[position];
            if (!IsEventLine(line))
            {
                ++bad;
                ++position;
                continue;
            }
            const bool emptyRequest = m_Events + taken == 0;
            const uint64_t piece = line.size() + (m_Protocol == 1 ? (emptyRequest ? 0 : 1) : 1);
            if (!emptyRequest && int64_t(bytes + piece) > int64_t(maxBytes) - 1)
                break;
            if (m_Protocol == 1)
            {
                if (!emptyRequest)
                    m_Body.append(",");
                m_Body.append(line);
            }
            else if (m_Protocol == 3)
                m_Body.append(line);
            else
                m_Body.append(line).append("\n");
            bytes += piece;
            ++taken;
            ++position;
            if (m_Protocol == 3)
                break;
        }
        m_Events += taken;
        m_BadLines += bad;
        m_LastName = container->GetName();
        container->SetPosition(uint32_t(position));
        if (position < count)
        {
            container->m_InUse = true;
            container->m_HeldByDispatcher = true;
            m_Current = container;
            if (taken == 0 && bad == 0)
                m_Result = kResultNothingTaken;
        }
        else
        {
            m_Completed.push_back(container->GetName());
            m_Current = container;
            ReleaseCurrent();
            ConsumeContainer();
        }
    }
    std::lock_guard<std::mutex> lock(m_StatsLock);
    m_Stats.sessions += newSessions;
}

void DataDispatcher::BuildAndSend(uint32_t expiredCount)
{
    const uint32_t maxEvents = m_Config.maxEventsPerRequest != 0 ? m_Config.maxEventsPerRequest : 1;
    const uint32_t maxBytes = m_Config.maxKBytesPerRequest * 1024;
    core::string sessionHeader(kMemCloudService);
    FillRequest(maxEvents, maxBytes, sessionHeader);
    m_ExpiredSinceLast += expiredCount;
    {
        std::lock_guard<std::mutex> lock(m_StatsLock);
        m_Stats.expiredContainers += expiredCount;
    }
    if (m_Events == 0)
    {
        m_Consecutive = 0;
        m_StepState = kStepIdle;
        return;
    }
    core::string lines = m_Body;
    m_Body.clear();
    if (m_Protocol == 3)
        m_Body = lines;
    else if (m_Protocol == 1)
    {
        m_Body.append("{");
        if (!sessionHeader.empty())
            m_Body.append("\"").append(m_Config.headerKey).append("\":").append(sessionHeader);
        if (!sessionHeader.empty())
            m_Body.append(",");
        m_Body.append("\"").append(m_Config.eventsKey).append("\":[").append(lines).append("]}");
    }
    else
    {
        if (!sessionHeader.empty())
            m_Body.append("{\"").append(m_Config.commonKey).append("\":").append(sessionHeader).append("}\n");
        m_Body.append(lines);
    }
    if (m_Url.empty())
        m_Url = m_Protocol == 1 ? m_Config.protocol1Url : m_Config.protocol2Url;
    {
        std::lock_guard<std::mutex> lock(m_StatsLock);
        m_Stats.events += m_Events;
        m_Stats.badEvents += m_BadLines;
    }
    ++m_Consecutive;
    PrepareRequest();
    m_ExpiredSinceLast = 0;
    if (m_State != kShutDown && m_Config.maxContinuousRequests != 0 && m_Config.continuousPauseSeconds != 0 && m_Consecutive > m_Config.maxContinuousRequests)
    {
        {
            std::lock_guard<std::mutex> lock(m_StatsLock);
            ++m_Stats.continuousLimitReached;
        }
        m_Consecutive = 1;
        StartWait(m_Config.continuousPauseSeconds);
        m_StepState = kStepWaiting;
        return;
    }
    SendRequest();
}

void DataDispatcher::PrepareRequest()
{
    m_Client.SetUrl(m_Url);
    m_Client.SetRequestHeader("Accept", "*/*");
    m_Client.SetRequestHeader("Content-Type", "application/json");
    m_Client.SetRequestHeader("event_count", Decimal(m_Events).c_str());
    m_Client.SetUploadData(m_Body.data(), m_Body.size());
    m_Client.SetRequestHeader("data_block_id", SpookyHash::Hash128Of(m_Body.data(), m_Body.size()).ToString().c_str());
    m_Client.SetRequestHeader("expired_session_dropped", Decimal(m_ExpiredSinceLast).c_str());
}

void DataDispatcher::SendRequest()
{
    ++m_Attempt;
    m_Client.SetRequestHeader("data_retry_count", Decimal(m_Attempt).c_str());
    m_Client.SetRequestHeader("continuous_request", Decimal(m_Consecutive).c_str());
    m_Client.SetRequestHeader("request_ts", Decimal(EpochMilliseconds()).c_str());
    m_SendTimeMs = EngineMilliseconds();
    {
        std::lock_guard<std::mutex> lock(m_StatsLock);
        m_Stats.maxContinuousRequest = std::max(m_Stats.maxContinuousRequest, m_Consecutive);
    }
    if (m_Listener)
        m_Listener->OnRequestSent(m_Body, m_Url, m_Attempt, m_SendTimeMs);
    m_Result = kResultNone;
    m_Downloader.Reset();
    m_StepState = kStepInFlight;
    // A request that did not start sends no completion: it is a failed attempt now.
    if (m_Client.Post())
    {
        m_Result = kResultRetry;
        ScheduleStep();
    }
}

void DataDispatcher::OnRestDownloaderDone(RestDownloader&)
{
    // On the transport's thread: the rest runs on the worker.
    if (m_Worker)
        m_Worker->Schedule(&ResponseJob, this);
}

void DataDispatcher::ResponseJob(void* self)
{
    DataDispatcher& dispatcher = *static_cast<DataDispatcher*>(self);
    if (dispatcher.m_StepState != kStepInFlight || dispatcher.m_Result != kResultNone)
        return;
    const uint32_t status = dispatcher.m_Client.GetResponseCode();
    const uint64_t elapsed = EngineMilliseconds() - dispatcher.m_SendTimeMs;
    {
        std::lock_guard<std::mutex> lock(dispatcher.m_StatsLock);
        DispatcherStatistics::Timing& timing = dispatcher.m_Stats.responses[status];
        ++timing.count;
        Keep(timing.minMs, timing.maxMs, uint32_t(std::min<uint64_t>(elapsed, UINT32_MAX)));
        dispatcher.m_Stats.lastResponse = status;
    }
    dispatcher.m_Result = IsFinalStatus(status, dispatcher.m_Downloader.IsFailed()) ? kResultDelivered : kResultRetry;
    if (dispatcher.m_Listener)
        dispatcher.m_Listener->OnResponseReceived(dispatcher.m_Body, dispatcher.m_Url, dispatcher.m_Attempt, status);
    dispatcher.Step();
}

void DataDispatcher::OnContainerStarted(EventContainer& container) { m_WritingName = container.GetName(); }

void DataDispatcher::OnContainerReady(EventContainer& container)
{
    if (m_Listener)
        m_Listener->OnContainerReceived(container.GetSessionHeader(), container.GetLines().lines, container.GetLines().lineFlags);
    m_WritingName.clear();
    {
        std::lock_guard<std::mutex> lock(m_StatsLock);
        ++m_Stats.receivedRecentContainers;
    }
    m_Recent.push_back(container.GetName());
    if (m_StepState != kStepIdle || m_State == kShutDown)
        return;
    if (m_WalkState == 2 && m_Recent.size() == 1 && m_Current == nullptr)
    {
        // Sent from memory: no need to read back what was just written.
        m_Current = &container;
        container.m_InUse = true;
        container.m_HeldByDispatcher = true;
        BuildAndSend(0);
    }
    else if (m_State == kRunning)
        BuildAndSend(0);
}

void DataDispatcher::WriteStats(JSONWrite& writer)
{
    std::lock_guard<std::mutex> lock(m_StatsLock);
    DispatcherStatistics& s = m_Stats;
    writer.Transfer(s.foundPastContainers, "found_past_containers");
    writer.Transfer(s.receivedRecentContainers, "received_recent_containers");
    writer.Transfer(s.dispatchedBytes, "dispatched_bytes");
    writer.Transfer(s.minDispatchedBytes, "min_dispatched_bytes");
    writer.Transfer(s.maxDispatchedBytes, "max_dispatched_bytes");
    writer.Transfer(s.dispatchedEvents, "dispatched_events");
    writer.Transfer(s.minDispatchedEvents, "min_dispatched_events");
    writer.Transfer(s.maxDispatchedEvents, "max_dispatched_events");
    writer.Transfer(s.dispatchedContainers, "dispatched_containers");
    writer.Transfer(s.dispatchedSessions, "dispatched_sessions");
    writer.Transfer(s.maxRetries, "max_retries");
    writer.Transfer(s.sessions, "sessions");
    writer.Transfer(s.containers, "containers");
    writer.Transfer(s.events, "events");
    writer.Transfer(s.badContainers, "bad_containers");
    writer.Transfer(s.expiredContainers, "expired_containers");
    writer.Transfer(s.badEvents, "bad_events");
    writer.Transfer(s.droppedBadEvents, "dropped_bad_events");
    writer.Transfer(s.droppedContainers, "dropped_containers");
    writer.Transfer(s.maxContinuousRequest, "max_continuous_request");
    writer.Transfer(s.continuousLimitReached, "continuous_limit_reached");
    const char* const kTimingObjects[] = {"response", "min_response_in_ms", "max_response_in_ms"};
    for (int which = 0; which < 3; ++which)
    {
        writer.BeginNode(kTimingObjects[which]);
        for (auto& entry : s.responses)
        {
            uint32_t value = which == 0 ? entry.second.count : which == 1 ? entry.second.minMs
                                                                          : entry.second.maxMs;
            writer.Transfer(value, Decimal(entry.first).c_str());
        }
        writer.EndNode();
    }
    writer.Transfer(s.lastResponse, "last_response");
}
} // namespace VexalEngine::Analytics
