#include "Host/App/RunLoop.h"
#include <algorithm>
#include <limits>

namespace host::app
{
void DisplayLink::AddToRunLoop(RunLoop& loop)
{
    if (m_Loop == &loop)
        return;
    if (m_Loop)
        m_Loop->RemoveLink(this);
    m_Loop = &loop;
    m_NextFire = loop.Now();
    loop.AddLink(this);
}

void DisplayLink::Invalidate()
{
    if (m_Loop)
        m_Loop->RemoveLink(this);
    m_Loop = nullptr;
    m_Action = nullptr;
}

void DisplayLink::SetPaused(bool paused)
{
    // A link resumed after a long pause does not owe the ticks it missed.
    if (m_Paused && !paused && m_Loop)
        m_NextFire = std::max(m_NextFire, m_Loop->Now());
    m_Paused = paused;
}

double DisplayLink::GetFrameInterval() const
{
    int rate = m_PreferredFramesPerSecond;
    if (rate <= 0 || rate > m_MaximumFramesPerSecond)
        rate = m_MaximumFramesPerSecond;
    return 1.0 / rate;
}

RunLoop::RunLoop(std::unique_ptr<Clock> clock) : m_Clock(clock ? std::move(clock) : std::make_unique<VirtualClock>()) {}

RunLoop::~RunLoop()
{
    for (DisplayLink* link : m_Links)
        link->m_Loop = nullptr;
}

void RunLoop::Perform(Block block, double delaySeconds)
{
    AddTimer(delaySeconds < 0 ? 0 : delaySeconds, false, std::move(block));
}

RunLoop::TimerId RunLoop::AddTimer(double intervalSeconds, bool repeats, Block block)
{
    if (!block)
        return 0;
    // A repeating timer of interval 0 would starve every other source.
    if (repeats && intervalSeconds <= 0)
        intervalSeconds = 1e-3;
    const TimerId id = m_NextTimerId++;
    m_Timers.push_back({id, Now() + intervalSeconds, intervalSeconds, repeats, std::move(block)});
    return id;
}

void RunLoop::InvalidateTimer(TimerId id)
{
    for (Timer& timer : m_Timers)
        if (timer.id == id)
            timer.block = nullptr;
}

void RunLoop::DispatchMain(Block block)
{
    if (!block)
        return;
    std::lock_guard<std::mutex> lock(m_MainQueueLock);
    m_MainQueue.push_back(std::move(block));
}

void RunLoop::AcceptInput(double)
{
    if (m_InputSource)
        m_InputSource();
}

void RunLoop::AddLink(DisplayLink* link)
{
    m_Links.push_back(link);
}

void RunLoop::RemoveLink(DisplayLink* link)
{
    m_Links.erase(std::remove(m_Links.begin(), m_Links.end(), link), m_Links.end());
}

bool RunLoop::RunOnce()
{
    bool ran = false;
    const double now = Now();
    // Links added by this turn's blocks and timers tick from the next turn on.
    const std::vector<DisplayLink*> links = m_Links;

    // Blocks queued while these run wait for the next turn.
    std::vector<Block> blocks;
    {
        std::lock_guard<std::mutex> lock(m_MainQueueLock);
        blocks.swap(m_MainQueue);
    }
    for (Block& block : blocks)
    {
        block();
        ran = true;
    }

    // Only timers that existed at the start of the turn (ids are ascending), earliest first.
    const TimerId lastId = m_NextTimerId - 1;
    std::vector<std::pair<double, TimerId>> due;
    for (const Timer& timer : m_Timers)
        if (timer.id <= lastId && timer.block && timer.fireTime <= now)
            due.emplace_back(timer.fireTime, timer.id);
    std::sort(due.begin(), due.end());
    for (const auto& entry : due)
    {
        const TimerId id = entry.second;
        auto it = std::find_if(m_Timers.begin(), m_Timers.end(), [id](const Timer& t) { return t.id == id; });
        if (it == m_Timers.end() || !it->block)
            continue;
        Block block = it->block;
        if (it->repeats)
            it->fireTime = std::max(it->fireTime + it->interval, now);
        else
            it->block = nullptr;
        block();
        ran = true;
    }
    m_Timers.erase(std::remove_if(m_Timers.begin(), m_Timers.end(), [](const Timer& t) { return !t.block; }), m_Timers.end());

    // A link invalidated by an earlier action in this turn is skipped.
    for (DisplayLink* link : links)
    {
        if (std::find(m_Links.begin(), m_Links.end(), link) == m_Links.end())
            continue;
        if (link->m_Paused || !link->m_Action || link->m_NextFire > now)
            continue;
        link->m_Timestamp = now;
        link->m_NextFire = std::max(link->m_NextFire + link->GetFrameInterval(), now);
        ++link->m_TickCount;
        std::function<void(DisplayLink&)> action = link->m_Action;
        action(*link);
        ran = true;
    }

    if (m_TurnObserver)
        m_TurnObserver();
    return ran;
}

double RunLoop::NextDeadline() const
{
    {
        std::lock_guard<std::mutex> lock(m_MainQueueLock);
        if (!m_MainQueue.empty())
            return Now();
    }
    double next = std::numeric_limits<double>::infinity();
    for (const Timer& timer : m_Timers)
        if (timer.block)
            next = std::min(next, timer.fireTime);
    for (const DisplayLink* link : m_Links)
        if (!link->m_Paused && link->m_Action)
            next = std::min(next, link->m_NextFire);
    return next == std::numeric_limits<double>::infinity() ? -1 : next;
}

void RunLoop::Run()
{
    m_Stopped = false;
    while (!m_Stopped)
    {
        RunOnce();
        if (m_Stopped)
            break;
        const double next = NextDeadline();
        if (next < 0)
            break; // nothing could ever run again
        m_Clock->WaitUntil(next);
    }
}

namespace
{
std::unique_ptr<RunLoop>& MainLoopStorage()
{
    static std::unique_ptr<RunLoop> loop;
    return loop;
}
} // namespace

RunLoop& GetMainRunLoop()
{
    std::unique_ptr<RunLoop>& loop = MainLoopStorage();
    if (!loop)
        loop = std::make_unique<RunLoop>();
    return *loop;
}

void ResetMainRunLoop(std::unique_ptr<Clock> clock)
{
    MainLoopStorage() = std::make_unique<RunLoop>(std::move(clock));
}
} // namespace host::app
