#include "Modules/GameCenter/GameCenterModule.h"
#include <deque>
#include <mutex>
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/Misc/ModuleRegistry.h"

namespace
{
bool s_Initialized = false;
const ModuleSpec kGameCenterModuleSpec{};

struct PendingCallbacks
{
    std::mutex lock;
    std::deque<std::function<void()>> queue;
};
PendingCallbacks& Pending()
{
    static PendingCallbacks pending;
    return pending;
}
} // namespace

void QueueGameCenterCallback(std::function<void()> callback)
{
    PendingCallbacks& pending = Pending();
    std::lock_guard<std::mutex> guard(pending.lock);
    pending.queue.push_back(std::move(callback));
}

void ExecuteNextGameCenterCallback()
{
    std::function<void()> next;
    {
        PendingCallbacks& pending = Pending();
        std::lock_guard<std::mutex> guard(pending.lock);
        if (pending.queue.empty())
            return;
        next = std::move(pending.queue.front());
        pending.queue.pop_front();
    }
    // Outside the lock: the callback may queue another.
    if (next)
        next();
}

void ExecuteGameCenterCallbacks() { ExecuteNextGameCenterCallback(); }

void ClearGameCenterCallbacks()
{
    PendingCallbacks& pending = Pending();
    std::lock_guard<std::mutex> guard(pending.lock);
    pending.queue.clear();
}

void InitializeGameCenterModule()
{
    if (s_Initialized)
        return;
    s_Initialized = true;
    GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PostLateUpdate_ExecuteGameCenterCallbacks) = &ExecuteGameCenterCallbacks;
}

void CleanupGameCenterModule()
{
    if (!s_Initialized)
        return;
    s_Initialized = false;
    PlayerLoopUpdateFunction*& slot = GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PostLateUpdate_ExecuteGameCenterCallbacks);
    if (slot == &ExecuteGameCenterCallbacks)
        slot = nullptr;
}

bool IsGameCenterModuleInitialized() { return s_Initialized; }

VX_REGISTER_MODULE(GameCenter)
{
    RegisterModule(
        registry, &kGameCenterModuleSpec, [] {}, &InitializeGameCenterModule, &CleanupGameCenterModule);
}
