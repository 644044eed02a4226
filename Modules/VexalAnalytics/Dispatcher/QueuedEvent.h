#pragma once
// One analytics event on its way to a container: its JSON line, where it goes and how it
// is grouped. Counted: the admission gate makes it, each holder retains it, the last
// release frees it.
#include <atomic>
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

namespace VexalEngine::Analytics
{
class DataProducer;

enum QueuedEventFlags : uint32_t
{
    // The container is closed right after this event.
    kEventClosesContainer = 1,
    // The container is written to disk at once.
    kEventSavesContainer = 2,
    // Taken even while the producer is stopped.
    kEventQueuedWhileStopped = 4,
};

enum QueuedEventLineForm : int32_t
{
    kLineFormDefault = 0,
    kLineFormProtocol1 = 1,
    kLineFormProtocol2 = 2,
    // The event has a destination of its own and a container to itself.
    kLineFormOwnUrl = 3,
};

struct QueuedEvent
{
    core::string typeName{kMemCloudService};
    core::string line{kMemCloudService};
    core::string url{kMemCloudService};
    uint32_t flags = 0;
    DataProducer* producer = nullptr;
    int32_t lineForm = kLineFormDefault;
    std::atomic<int32_t> refCount{1};

    // Takes the texts over: a caller done with them moves them in.
    static QueuedEvent* Create(core::string typeName, core::string line, uint32_t flags = 0, int32_t lineForm = kLineFormDefault, const char* url = "");
    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
};
} // namespace VexalEngine::Analytics
