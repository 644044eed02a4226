#pragma once
// The main run loop: delayed performs, timers, main-queue blocks and display links,
// turned one pass at a time on a virtual or real clock.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include "Host/App/Clock.h"

namespace host::app
{
class RunLoop;

// Fires its action once per frame interval while it is added to a run loop and not
// paused. The interval is 1 / preferred rate, capped by the screen's maximum rate.
class DisplayLink
{
public:
    explicit DisplayLink(std::function<void(DisplayLink&)> action) : m_Action(std::move(action)) {}
    ~DisplayLink() { Invalidate(); }
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    void AddToRunLoop(RunLoop& loop);
    // Detaches from the run loop for good; the action is dropped.
    void Invalidate();
    bool IsValid() const { return m_Loop != nullptr; }

    bool IsPaused() const { return m_Paused; }
    void SetPaused(bool paused);

    // 0 asks for the screen's maximum rate.
    int GetPreferredFramesPerSecond() const { return m_PreferredFramesPerSecond; }
    void SetPreferredFramesPerSecond(int rate) { m_PreferredFramesPerSecond = rate < 0 ? 0 : rate; }
    int GetMaximumFramesPerSecond() const { return m_MaximumFramesPerSecond; }
    void SetMaximumFramesPerSecond(int rate) { m_MaximumFramesPerSecond = rate > 0 ? rate : 60; }
    double GetFrameInterval() const;

    // Time of the tick being delivered (or the last one), and ticks delivered so far.
    double GetTimestamp() const { return m_Timestamp; }
    uint64_t GetTickCount() const { return m_TickCount; }

private:
    friend class RunLoop;
    std::function<void(DisplayLink&)> m_Action;
    RunLoop* m_Loop = nullptr;
    bool m_Paused = false;
    int m_PreferredFramesPerSecond = 0;
    int m_MaximumFramesPerSecond = 60;
    double m_NextFire = 0;
    double m_Timestamp = 0;
    uint64_t m_TickCount = 0;
};

class RunLoop
{
public:
    typedef std::function<void()> Block;
    typedef uint64_t TimerId;

    explicit RunLoop(std::unique_ptr<Clock> clock = nullptr);
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    Clock& GetClock() { return *m_Clock; }
    double Now() const { return m_Clock->Now(); }

    // Runs the block on a later turn once the delay has passed; delay 0 means the
    // next turn, never the current one.
    void Perform(Block block, double delaySeconds = 0);
    // A timer firing every interval (once when repeats is false); 0 when the block is empty.
    TimerId AddTimer(double intervalSeconds, bool repeats, Block block);
    void InvalidateTimer(TimerId id);
    // Main-queue blocks run in queue order at the start of the next turn; any thread may queue one.
    void DispatchMain(Block block);

    // Something that takes pending input (touches, keys) without waiting.
    void SetInputSource(Block source) { m_InputSource = std::move(source); }
    // Handles only input that is already pending; the limit is ignored because
    // nothing here waits for input.
    void AcceptInput(double limitDate);

    // One turn: the main-queue blocks, the due timers and performs, then the due display links.
    // Returns false when nothing ran.
    bool RunOnce();
    // Turns until Stop, or until nothing is left that could ever run. Between turns the
    // clock waits for the next deadline.
    void Run();
    void Stop() { m_Stopped = true; }
    bool IsStopped() const { return m_Stopped; }
    // Called after every turn (the application's frame budget).
    void SetTurnObserver(Block observer) { m_TurnObserver = std::move(observer); }

    // The earliest time at which something can run; negative when nothing is scheduled.
    double NextDeadline() const;
    size_t GetDisplayLinkCount() const { return m_Links.size(); }

private:
    friend class DisplayLink;
    struct Timer
    {
        TimerId id;
        double fireTime;
        double interval;
        bool repeats;
        Block block;
    };
    void AddLink(DisplayLink* link);
    void RemoveLink(DisplayLink* link);

    std::unique_ptr<Clock> m_Clock;
    std::vector<Timer> m_Timers;
    std::vector<Block> m_MainQueue;
    mutable std::mutex m_MainQueueLock;
    std::vector<DisplayLink*> m_Links;
    Block m_InputSource;
    Block m_TurnObserver;
    TimerId m_NextTimerId = 1;
    bool m_Stopped = false;
};

// The process's main run loop (virtual clock until replaced).
RunLoop& GetMainRunLoop();
// Replaces the main run loop with a fresh one over the clock (start-up, tests).
void ResetMainRunLoop(std::unique_ptr<Clock> clock);
} // namespace host::app
