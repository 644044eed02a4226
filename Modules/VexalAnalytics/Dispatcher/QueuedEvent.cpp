#include "Modules/VexalAnalytics/Dispatcher/QueuedEvent.h"
#include <utility>
#include "Runtime/Memory/MemoryMacros.h"

namespace VexalEngine::Analytics
{
QueuedEvent* QueuedEvent::Create(core::string typeName, core::string line, uint32_t flags, int32_t lineForm, const char* url)
{
    QueuedEvent* event = VX_NEW(QueuedEvent, kMemCloudService);
    event->typeName = std::move(typeName);
    event->line = std::move(line);
    event->url = url;
    event->flags = flags;
    event->lineForm = lineForm;
    return event;
}

void QueuedEvent::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        VX_DELETE(this, kMemCloudService);
}
} // namespace VexalEngine::Analytics
